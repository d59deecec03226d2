// A date entered as a caption, a day, a month chosen by name and a year, in
// one row; the day is kept within the length of the chosen month.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/combo.h>
#include <gtkmm/label.h>
#include <gtkmm/spinbutton.h>

#include "base/DateTime.h"

class uiDate : public Gtk::HBox
{
public:
    // The caption is UTF-8.
    uiDate(const Glib::ustring& caption, const Date& date);

    void SetDate(const Date& date);
    Date GetDate() const;
    // 1 to 12 by the month's name; 1 when the month field shows none.
    unsigned Month() const;
    // The fields only; the caption stays as it is.
    void SetSensitive(bool sensitive);

private:
    void OnChanged();

    Gtk::SpinButton day;
    Gtk::Combo month;
    Gtk::SpinButton year;
    Gtk::Label caption;
    // Set while SetDate fills the fields, which then fixes the day once.
    bool settingDate = false;
};
