/*
 * Builds the window shared by the received-sales kinds: the tree in a scrolled list, the register
 * and status labels and the four buttons wired to handlers that each kind overrides. The
 * constructor writes this window into the kind's status slot, and the destructor clears the slot
 * only while it still names this window, so a newer window of the same kind keeps its slot.
 * ShowLinkStatus, given that slot's window, formats a progress text into the status label and does
 * nothing when the slot is empty.
 */
#include "sales/uiReceivedSalesWindow.h"

#include "base/TextConversion.h"
#include "ui/WidgetHelpers.h"

#include <cstdio>

uiReceivedSalesWindow::uiReceivedSalesWindow(const char* title, const char* confirmLabel,
                                             Gtk::SelectionMode selection, uiReceivedSalesWindow*& statusSlot)
    : mainBox(false, 5),
      bottomBox(false, 5),
      confirmButton(confirmLabel, true),
      receiveButton("_Recibir", true),
      closeButton("_Cerrar", true),
      printButton("_Imprimir", true),
      statusWindow(statusSlot)
{
    // Window.
    set_title(OemToUtf8(title));
    set_border_width(5);
    set_default_size(800, 500);
    maximize();

    // The tree of what was received, taking the spare height; its model and
    // columns are the kind's.
    add(mainBox);
    PackScrolledList(mainBox, scrolledWindow);
    // Each kind chooses whether one row, several or none can be selected.
    treeView.get_selection()->set_mode(selection);
    scrolledWindow.add(treeView);

    // Bottom row: the register and the link's progress, then the buttons.
    mainBox.pack_start(bottomBox, Gtk::PACK_SHRINK);
    // Texts of the link are cut short rather than widening the window; the
    // register's has room for "999 (Z #99999)".
    registerLabel.set_ellipsize(Pango::ELLIPSIZE_END);
    registerLabel.set_width_chars(15);
    statusLabel.set_ellipsize(Pango::ELLIPSIZE_END);
    statusLabel.set_width_chars(10);
    statusLabel.set_alignment(0.0, 0.5);
    bottomBox.pack_start(registerLabel, Gtk::PACK_SHRINK);
    bottomBox.pack_start(statusLabel, Gtk::PACK_EXPAND_WIDGET);
    bottomBox.pack_start(buttonBox, Gtk::PACK_SHRINK);
    FillButtonRow(buttonBox, {&closeButton, &printButton, &receiveButton, &confirmButton});

    // Handlers.
    receiveButton.signal_clicked().connect(sigc::mem_fun(*this, &uiReceivedSalesWindow::OnReceive));
    // The handlers are virtual and are called only on clicks, after the object is fully built, so
    // each click reaches the kind's override.
    confirmButton.signal_clicked().connect(sigc::mem_fun(*this, &uiReceivedSalesWindow::OnConfirm));
    closeButton.signal_clicked().connect(sigc::mem_fun(*this, &uiReceivedSalesWindow::OnClose));
    printButton.signal_clicked().connect(sigc::mem_fun(*this, &uiReceivedSalesWindow::OnPrint));

    // Everything here but the button row stays sensitive while the window is busy, so the tree can
    // still be scrolled.
    keepSensitive = {&mainBox, &bottomBox, &registerLabel, &statusLabel, &scrolledWindow, &treeView};
    // The last window of a kind to be built takes the slot.
    statusWindow = this;
}

uiReceivedSalesWindow::~uiReceivedSalesWindow()
{
    // A newer window may already hold the slot, so it is cleared only when it still points here.
    if (statusWindow == this)
        statusWindow = nullptr;
}

void uiReceivedSalesWindow::OnClose()
{
    Close();
}

void uiReceivedSalesWindow::ShowLinkStatus(uiReceivedSalesWindow* window, const char* format, va_list args)
{
    if (window == nullptr)
        return;
    char text[1024];
    // The text is cut at 1023 bytes; the args list is consumed here and cannot be read again by
    // the caller.
    std::vsnprintf(text, sizeof text, format, args);
    window->statusLabel.set_text(text);
    // The events are flushed right after the text is set, so the new text is handled before
    // control goes back to the link code.
    FlushEvents();
}

void uiReceivedSalesWindow::AppendTextColumn(const Glib::ustring& title,
                                             const Gtk::TreeModelColumn<Glib::ustring>& text, float xalign)
{
    const int number = treeView.append_column(title, text);
    // append_column returns the new number of columns, so number - 1 is the index of the column
    // just added.
    treeView.get_column_cell_renderer(number - 1)->property_xalign() = xalign;
}

std::string uiReceivedSalesWindow::AnsiOf(const Glib::ustring& utf8)
{
    return Utf8ToAnsi(utf8).raw();
}
