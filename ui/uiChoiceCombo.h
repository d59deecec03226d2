// A choice of one value among texts, in the older combo widget: the entry
// shows the chosen text and cannot be typed into, and the value always comes
// from the list. The texts of the list are all different: a text that stands
// in the list already is shown with its place in the list beside it, so two
// choices that would look alike are told apart and each keeps its own value.
// The entry is wide enough for the widest choice.
#pragma once

#include <utility>
#include <vector>

#include <glibmm/ustring.h>
#include <gtkmm/combo.h>

class uiChoiceCombo : public Gtk::Combo
{
public:
    uiChoiceCombo();
    ~uiChoiceCombo() override;

    // Appends a choice (UTF-8); returns the text the list shows for it.
    Glib::ustring Add(const Glib::ustring& text, unsigned value);
    // Empties the list and the entry, to fill it anew.
    void Clear();
    // Shows the first choice of the value; with none the entry is left empty
    // and false is returned.
    bool Select(unsigned value);
    // The value of the shown choice; fallback when none is shown.
    unsigned Value(unsigned fallback) const;
    // The shown texts, in list order.
    std::vector<Glib::ustring> Texts() const;

private:
    std::vector<std::pair<Glib::ustring, unsigned>> choices;
};
