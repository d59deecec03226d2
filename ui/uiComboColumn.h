// A grid column in which the user picks one of a fixed list of texts, each
// standing for a value of type T (as a rule the code a record field stores).
// The row holds the chosen text; the column keeps the drop-down's texts and a
// map from each text to its value. After a pick that changes the text, once
// the cell's editing has ended, it emits signal_changed(path, old text, new
// text by reference, old value, new value), then stores the new text, as the
// handlers left it, in the row.
#pragma once

#include <map>
#include <string>

#include <glibmm/main.h>
#include <gtkmm/cellrenderercombo.h>

#include "ui/uiGridColumns.h"

template <typename T>
class uiComboColumn : public Gtk::TreeViewColumn
{
public:
    class ModelColumnsCombo : public Gtk::TreeModelColumnRecord
    {
    public:
        ModelColumnsCombo() { add(text); }
        ~ModelColumnsCombo() override = default;
        Gtk::TreeModelColumn<Glib::ustring> text;
    };

    uiComboColumn(const Glib::ustring& title, Glib::RefPtr<Gtk::ListStore>& store,
                  Gtk::TreeModelColumn<Glib::ustring>& column)
        : model(store), modelColumn(column), current()
    {
        SetUpEditableText(*this, renderer, title, sigc::mem_fun(*this, &uiComboColumn::OnCellData),
                          sigc::mem_fun(*this, &uiComboColumn::OnEditingStarted),
                          sigc::mem_fun(*this, &uiComboColumn::OnEdited));
        // Only listed texts can be chosen.
        renderer.property_has_entry() = false;
        choices = Gtk::ListStore::create(comboColumns);
        renderer.property_model() = choices;
        renderer.property_text_column() = 0;
        renderer.signal_editing_canceled().connect(sigc::mem_fun(*this, &uiComboColumn::OnEditingCanceled));
        set_expand(true);
    }
    ~uiComboColumn() override
    {
        pending.disconnect();
        focusBack.disconnect();
        LeaveTreeView(*this);
    }

    // A text appended twice is listed twice; the map keeps the later value.
    void Append(const Glib::ustring& text, const T& value)
    {
        (*choices->append())[comboColumns.text] = text;
        textToValue[text.raw()] = value;
    }

    // Empties the drop-down; the texts keep their values for TextOf.
    void Clear() { choices->clear(); }

    // The first text (in text order) of the value; else the last text of the
    // fallback; else "?".
    Glib::ustring TextOf(const T& value, const T& fallback) const
    {
        Glib::ustring result("?");
        for (const auto& entry : textToValue) {
            if (entry.second == value)
                return Glib::ustring(entry.first);
            if (entry.second == fallback)
                result = Glib::ustring(entry.first);
        }
        return result;
    }

    // The value of the text that the column showed last.
    T Value() const { return current; }

    // Shows the first text of the value; nothing when no text has it.
    void ShowValue(const T& value)
    {
        for (const auto& entry : textToValue)
            if (entry.second == value) {
                renderer.property_text() = Glib::ustring(entry.first);
                return;
            }
    }

    // (path, old text, new text, old value, new value)
    sigc::signal<void, const Glib::ustring&, const Glib::ustring&, Glib::ustring&, const T&, const T&>
        signal_changed;

private:
    // The value of a text; a text without one stands for T's default value.
    // Looking a text up never adds it.
    T Lookup(const Glib::ustring& text) const
    {
        auto found = textToValue.find(text.raw());
        return found == textToValue.end() ? T() : found->second;
    }

    void OnCellData(Gtk::CellRenderer*, const Gtk::TreeModel::iterator& row)
    {
        if (!row)
            return;
        Glib::ustring text = (*row)[modelColumn];
        renderer.property_text() = text;
        current = Lookup(text);
    }

    // The editable handed here is null in this toolkit version for combo
    // renderers, so it is never looked at.
    void OnEditingStarted(Gtk::CellEditable*, const Glib::ustring&)
    {
        startText = renderer.property_text().get_value();
    }

    // A pick is handed on only once the cell's editing has ended: the
    // drop-down is still in the cell while it reports the pick, and a message
    // box opened by a handler from in there would run its own loop under it,
    // where the drop-down pops up, keeps the pointer grabbed after it is
    // gone, and no window takes a click any more. The handlers run before
    // anything else the main loop has waiting.
    void OnEdited(const Glib::ustring& path, const Glib::ustring& chosen)
    {
        if (pending.connected()) {
            pending.disconnect();
            HandOnPick();
        }
        pickPath = path;
        pickText = chosen;
        pickStartText = startText;
        pending = Glib::signal_idle().connect(
            [this]() {
                HandOnPick();
                return false;
            },
            Glib::PRIORITY_HIGH);
    }

    void HandOnPick()
    {
        ReturnFocus();
        Glib::ustring newText = pickText;
        if (newText.raw() != pickStartText.raw()) {
            T newValue = Lookup(newText);
            T oldValue = Lookup(pickStartText);
            signal_changed.emit(pickPath, pickStartText, newText, oldValue, newValue);
        }
        StoreInRowAt(model, pickPath, modelColumn, newText);
    }

    void OnEditingCanceled()
    {
        focusBack.disconnect();
        focusBack = Glib::signal_idle().connect(
            [this]() {
                ReturnFocus();
                return false;
            },
            Glib::PRIORITY_HIGH);
    }

    // The drop-down that had the keyboard focus is gone with the cell's
    // editing, and the tree view does not take it back as it does from a
    // text cell: without it the selection greys and no key moves in the list.
    void ReturnFocus()
    {
        Gtk::TreeView* view = get_tree_view();
        Gtk::Window* window = view ? dynamic_cast<Gtk::Window*>(view->get_toplevel()) : nullptr;
        if (window != nullptr && window->get_focus() == nullptr)
            view->grab_focus();
    }

    Glib::RefPtr<Gtk::ListStore>& model;
    Gtk::TreeModelColumn<Glib::ustring>& modelColumn;
    Gtk::CellRendererCombo renderer;
    Glib::ustring startText;
    // The pick waiting for the cell's editing to end.
    Glib::ustring pickPath, pickText, pickStartText;
    sigc::connection pending;
    sigc::connection focusBack;
    Glib::RefPtr<Gtk::ListStore> choices;
    // Ordered by the texts' bytes, the same whatever the locale.
    std::map<std::string, T> textToValue;
    T current;
    ModelColumnsCombo comboColumns;
};
