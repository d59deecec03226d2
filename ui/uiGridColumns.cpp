/*
 * Editable tree-view columns for bools, text, money amounts and plain doubles, with the helpers
 * they share. When editing starts, each text-drawn column records the value the cell shows. When
 * editing ends, it parses the confirmed text, emits signal_changed with the new value by
 * reference, and then stores that value through StoreInRowAt. The bool column has no start step
 * and reads the renderer's state when toggled. Typed numbers, including those with a decimal
 * comma, are read through ReadTypedNumber, and each column removes itself from its tree view in
 * its destructor.
 */
#include "ui/uiGridColumns.h"

#include <charconv>
#include <cmath>
#include <climits>

void SetUpEditableText(Gtk::TreeViewColumn& column, Gtk::CellRendererText& renderer,
                       const Glib::ustring& title,
                       const Gtk::TreeViewColumn::SlotCellData& cellData,
                       const sigc::slot<void, Gtk::CellEditable*, const Glib::ustring&>& started,
                       const sigc::slot<void, const Glib::ustring&, const Glib::ustring&>& edited)
{
    column.set_title(title);
    column.pack_start(renderer, true);
    renderer.property_editable() = true;
    column.set_cell_data_func(renderer, cellData);
    renderer.signal_editing_started().connect(started);
    renderer.signal_edited().connect(edited);
}

void LeaveTreeView(Gtk::TreeViewColumn& column)
{
    // The C call returns null when the column is in no view, so a column that was never added is
    // left alone.
    if (GtkWidget* view = gtk_tree_view_column_get_tree_view(column.gobj()))
        gtk_tree_view_remove_column(GTK_TREE_VIEW(view), column.gobj());
}

double ParseTypedNumber(const Glib::ustring& text)
{
    double value = 0;
    ReadTypedNumber(text, value);
    return value;
}

bool ReadTypedNumber(const Glib::ustring& text, double& value)
{
    // The text is copied because the mark may be rewritten, and only the first mark counts. "1,5"
    // becomes "1.5" and reads 1.5. In "1.000,5" the point comes first, so the comma stays and
    // reading stops there, at 1.
    std::string typed = text.raw();
    const size_t mark = typed.find_first_of(".,");
    if (mark != std::string::npos && typed[mark] == ',')
        typed[mark] = '.';
    char* end = nullptr;
    value = Numerics::ParseNumber(typed.c_str(), &end);
    // If the end pointer is still at the start, nothing was read, as with "" or "abc".
    return end != typed.c_str();
}

// ---- uiBoolColumn

uiBoolColumn::uiBoolColumn(const Glib::ustring& title, Glib::RefPtr<Gtk::ListStore>& store,
                           Gtk::TreeModelColumn<bool>& column)
    : model(store), modelColumn(column)
{
    set_title(title);
    pack_start(renderer, true);
    renderer.property_activatable() = true;
    set_cell_data_func(renderer, sigc::mem_fun(*this, &uiBoolColumn::OnCellData));
    renderer.signal_toggled().connect(sigc::mem_fun(*this, &uiBoolColumn::OnToggled));
}

uiBoolColumn::~uiBoolColumn()
{
    LeaveTreeView(*this);
}

void uiBoolColumn::OnCellData(Gtk::CellRenderer*, const Gtk::TreeModel::iterator& row)
{
    if (row)
        renderer.property_active() = static_cast<bool>((*row)[modelColumn]);
}

void uiBoolColumn::OnToggled(const Glib::ustring& path)
{
    // The view has just drawn the clicked row, so the renderer holds its state.
    bool state = !renderer.property_active().get_value();
    // Handlers get the state by reference and may change it before it is stored.
    signal_changed.emit(path, state);
    StoreInRowAt(model, path, modelColumn, state);
}

// ---- uiTextColumn

uiTextColumn::uiTextColumn(const Glib::ustring& title, Glib::RefPtr<Gtk::ListStore>& store,
                           Gtk::TreeModelColumn<Glib::ustring>& column)
    : model(store), modelColumn(column)
{
    SetUpEditableText(*this, renderer, title, sigc::mem_fun(*this, &uiTextColumn::OnCellData),
                      sigc::mem_fun(*this, &uiTextColumn::OnEditingStarted),
                      sigc::mem_fun(*this, &uiTextColumn::OnEdited));
}

uiTextColumn::~uiTextColumn()
{
    LeaveTreeView(*this);
}

void uiTextColumn::SetEditable(bool editable)
{
    renderer.property_editable() = editable;
}

void uiTextColumn::AlignRight()
{
    renderer.property_xalign() = 1.0;
}

Glib::ustring uiTextColumn::FromUnsigned(unsigned value) const
{
    return Glib::ustring(std::to_string(value));
}

unsigned uiTextColumn::ToUnsigned(const Glib::ustring& text) const
{
    const char* c = text.c_str();
    // Leading blanks are the space and the control characters from tab through carriage return.
    while (*c == ' ' || (*c >= '\t' && *c <= '\r'))
        ++c;
    bool negative = *c == '-';
    if (*c == '-' || *c == '+')
        ++c;
    // Accumulated as a negative number, whose range holds INT_MIN.
    long long value = 0;
    for (; *c >= '0' && *c <= '9'; ++c) {
        // Each digit is subtracted, so the accumulator stays negative. One step past INT_MIN ends
        // the loop with the value clamped: to INT_MIN after a minus sign, and to -INT_MAX
        // otherwise.
        value = value * 10 - (*c - '0');
        if (value < INT_MIN) {
            value = negative ? INT_MIN : -static_cast<long long>(INT_MAX);
            break;
        }
    }
    if (!negative)
        value = value < -static_cast<long long>(INT_MAX) ? INT_MAX : -value;
    return static_cast<unsigned>(static_cast<int>(value));
}

void uiTextColumn::OnCellData(Gtk::CellRenderer*, const Gtk::TreeModel::iterator& row)
{
    if (row)
        renderer.property_text() = static_cast<Glib::ustring>((*row)[modelColumn]);
}

void uiTextColumn::OnEditingStarted(Gtk::CellEditable*, const Glib::ustring&)
{
    // The cell-data function has just drawn the row being edited, so the renderer holds that row's
    // shown text, which becomes the old text passed to the signal.
    startText = renderer.property_text().get_value();
}

void uiTextColumn::OnEdited(const Glib::ustring& path, const Glib::ustring& text)
{
    Glib::ustring newText = text;
    // Byte comparison: the texts need not be valid UTF-8.
    if (newText.raw() != startText.raw())
        signal_changed.emit(path, startText, newText);
    // The text is stored even when it is unchanged, in the form the handlers left it.
    StoreInRowAt(model, path, modelColumn, newText);
}

// ---- uiAmountColumn

uiAmountColumn::uiAmountColumn(const Glib::ustring& title, Glib::RefPtr<Gtk::ListStore>& store,
                               Gtk::TreeModelColumn<Numerics::uiAmount>& column)
    : model(store), modelColumn(column)
{
    SetUpEditableText(*this, renderer, title, sigc::mem_fun(*this, &uiAmountColumn::OnCellData),
                      sigc::mem_fun(*this, &uiAmountColumn::OnEditingStarted),
                      sigc::mem_fun(*this, &uiAmountColumn::OnEdited));
    renderer.property_xalign() = 1.0;
}

uiAmountColumn::~uiAmountColumn()
{
    LeaveTreeView(*this);
}

void uiAmountColumn::OnCellData(Gtk::CellRenderer*, const Gtk::TreeModel::iterator& row)
{
    if (row) {
        Numerics::uiAmount value = (*row)[modelColumn];
        renderer.property_text() = value.amount.ToString();
    }
}

void uiAmountColumn::OnEditingStarted(Gtk::CellEditable*, const Glib::ustring&)
{
    // The start amount is read back from the shown text, which is the amount's ToString, so the
    // comparison is against what the user saw.
    startValue = Numerics::uiAmount(ParseTypedNumber(renderer.property_text().get_value()));
}

void uiAmountColumn::OnEdited(const Glib::ustring& path, const Glib::ustring& text)
{
    // Whatever follows the number is ignored.
    double typed = 0;
    const bool number = ReadTypedNumber(text, typed);
    Numerics::uiAmount newValue(number ? typed : std::nan(""));
    // A NaN compares equal to every amount; the handlers see it all the
    // same, so that they can refuse it.
    if (newValue.amount != startValue.amount || std::isnan(newValue.amount.Value()))
        signal_changed.emit(path, startValue, newValue);
    // The method returns without storing only when the text was no number and the handlers left
    // the NaN in place; if a handler put a number in, that number is stored.
    if (!number && std::isnan(newValue.amount.Value()))
        return;
    StoreInRowAt(model, path, modelColumn, newValue);
}

// ---- uiDoubleColumn

uiDoubleColumn::uiDoubleColumn(const Glib::ustring& title, Glib::RefPtr<Gtk::ListStore>& store,
                               Gtk::TreeModelColumn<double>& column)
    : model(store), modelColumn(column)
{
    SetUpEditableText(*this, renderer, title, sigc::mem_fun(*this, &uiDoubleColumn::OnCellData),
                      sigc::mem_fun(*this, &uiDoubleColumn::OnEditingStarted),
                      sigc::mem_fun(*this, &uiDoubleColumn::OnEdited));
    renderer.property_xalign() = 1.0;
}

uiDoubleColumn::~uiDoubleColumn()
{
    LeaveTreeView(*this);
}

Glib::ustring uiDoubleColumn::Format(double value)
{
    // The cell's buffer holds 72 characters with the terminating NUL; '.'
    // whatever the locale.
    char buffer[72];
    char* last = buffer + sizeof buffer - 1;
    // At most 71 characters are written, leaving the last byte for the NUL. For example, 1.5 gives
    // "1.500000". For 1e80, fixed notation needs 81 digits before the point, so it fails with
    // value_too_large, and scientific notation gives "1.000000e+80".
    std::to_chars_result done = std::to_chars(buffer, last, value, std::chars_format::fixed, 6);
    if (done.ec != std::errc())
        done = std::to_chars(buffer, last, value, std::chars_format::scientific, 6);
    *done.ptr = '\0';
    return Glib::ustring(buffer);
}

void uiDoubleColumn::OnCellData(Gtk::CellRenderer*, const Gtk::TreeModel::iterator& row)
{
    if (row)
        renderer.property_text() = Format((*row)[modelColumn]);
}

void uiDoubleColumn::OnEditingStarted(Gtk::CellEditable*, const Glib::ustring&)
{
    // The start value comes from the 6-decimal text rather than the stored double, so a stored
    // 0.1234567 starts as 0.123457.
    startValue = ParseTypedNumber(renderer.property_text().get_value());
}

void uiDoubleColumn::OnEdited(const Glib::ustring& path, const Glib::ustring& text)
{
    double newValue = 0;
    const bool number = ReadTypedNumber(text, newValue);
    if (!number)
        newValue = std::nan("");
    // Exact: a NaN on either side counts as a change.
    if (!(newValue == startValue))
        signal_changed.emit(path, startValue, newValue);
    // As in the amount column, text that is no number is dropped unless a handler replaced the
    // NaN.
    if (!number && std::isnan(newValue))
        return;
    StoreInRowAt(model, path, modelColumn, newValue);
}
