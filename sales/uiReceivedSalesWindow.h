// The window of the sales received from the registers, as the family and the
// article consolidations show them: the tree of what was received taking the
// spare height; below it the register being talked to, the link's progress
// and "_Cerrar", "_Imprimir", "_Recibir" and the confirm button. Each kind
// keeps its own columns, files and handlers.
#ifndef QVX_SALES_UIRECEIVEDSALESWINDOW_H
#define QVX_SALES_UIRECEIVEDSALESWINDOW_H

#include "ui/uiWindow.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/buttonbox.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/treeview.h>

#include <cstdarg>
#include <string>

class uiReceivedSalesWindow : public uiWindow
{
public:
    ~uiReceivedSalesWindow() override;

    virtual void OnReceive() = 0;
    virtual void OnConfirm() = 0;
    virtual void OnPrint() = 0;
    void OnClose();

    Gtk::TreeView& View() { return treeView; }
    Gtk::Label& RegisterLabel() { return registerLabel; }
    Gtk::Label& StatusLabel() { return statusLabel; }

protected:
    // The title is in the DOS character set. statusSlot is the kind's own
    // slot for its link's progress texts: it names this window until the
    // window is destroyed.
    uiReceivedSalesWindow(const char* title, const char* confirmLabel, Gtk::SelectionMode selection,
                          uiReceivedSalesWindow*& statusSlot);

    // Puts a progress text of the link in the status label of the window, if
    // there is one.
    static void ShowLinkStatus(uiReceivedSalesWindow* window, const char* format, va_list args)
        __attribute__((format(printf, 2, 0)));

    // A text column of the tree, its cells aligned by xalign.
    void AppendTextColumn(const Glib::ustring& title, const Gtk::TreeModelColumn<Glib::ustring>& text,
                          float xalign);
    // A cell's text in the DOS character set, as the printed listing wants it.
    static std::string AnsiOf(const Glib::ustring& utf8);

    // Widgets, in the order of construction.
    Gtk::ScrolledWindow scrolledWindow;
    Gtk::TreeView treeView;
    Gtk::VBox mainBox;
    Gtk::HBox bottomBox;
    Gtk::HButtonBox buttonBox;
    Gtk::Button confirmButton;
    Gtk::Button receiveButton;
    Gtk::Button closeButton;
    Gtk::Button printButton;
    Gtk::Label registerLabel;
    Gtk::Label statusLabel;
    // While busy only the buttons are off.
    uiWidgetSet keepSensitive;

private:
    uiReceivedSalesWindow*& statusWindow;
};

#endif
