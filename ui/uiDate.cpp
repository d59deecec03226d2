#include "ui/uiDate.h"

#include <vector>

namespace
{
const unsigned FirstYear = 1950;
const unsigned LastYear = 2100;

void SetUpNumberField(Gtk::SpinButton& field, double low, double high)
{
    field.set_digits(0);
    field.set_increments(1, 3);
    field.set_range(low, high);
}
}  // namespace

uiDate::uiDate(const Glib::ustring& captionText, const Date& date)
    : Gtk::HBox(false, 5), caption(captionText)
{
    // Day and year fields; the month by name only, from the list.
    SetUpNumberField(day, 1, 31);
    SetUpNumberField(year, FirstYear, LastYear);
    month.set_popdown_strings(std::vector<Glib::ustring>(MonthNames, MonthNames + 12));
    month.set_value_in_list(true, false);
    month.get_entry()->set_editable(false);

    // Row: the caption takes the spare width, the fields their own.
    caption.set_alignment(0, 1);
    pack_start(caption, Gtk::PACK_EXPAND_WIDGET);
    pack_start(day, Gtk::PACK_SHRINK);
    pack_start(month, Gtk::PACK_SHRINK);
    pack_start(year, Gtk::PACK_SHRINK);

    month.get_entry()->signal_changed().connect(sigc::mem_fun(*this, &uiDate::OnChanged));
    year.signal_value_changed().connect(sigc::mem_fun(*this, &uiDate::OnChanged));

    SetDate(date);
}

void uiDate::SetDate(const Date& date)
{
    // Month and year first, then the day within their length: setting the
    // day first would let the range of the month shown before cut it.
    settingDate = true;
    year.set_value(date.year);
    if (date.month >= 1 && date.month <= 12)
        month.get_entry()->set_text(MonthNames[date.month - 1]);
    settingDate = false;
    OnChanged();
    day.set_value(date.day);
}

Date uiDate::GetDate() const
{
    return Date(static_cast<unsigned>(year.get_value()), Month(), static_cast<unsigned>(day.get_value()));
}

unsigned uiDate::Month() const
{
    const Glib::ustring& shown = month.get_entry()->get_text();
    for (unsigned i = 0; i < 12; ++i)
        if (shown.raw() == MonthNames[i])
            return i + 1;
    return 1;
}

void uiDate::SetSensitive(bool sensitive)
{
    day.set_sensitive(sensitive);
    month.set_sensitive(sensitive);
    year.set_sensitive(sensitive);
}

void uiDate::OnChanged()
{
    if (settingDate)
        return;
    unsigned days = Date::DaysInMonth(static_cast<unsigned>(year.get_value()), Month());
    if (day.get_value() > days)
        day.set_value(days);
    day.set_range(1, days);
}
