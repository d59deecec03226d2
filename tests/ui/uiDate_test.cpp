// The date entry: the day kept within the chosen month, the year's limits,
// and SetDate over any date shown before.
#include <gtkmm/combo.h>
#include <gtkmm/spinbutton.h>

#include <string>
#include <vector>

#include "support/GuiTest.h"
#include "ui/uiDate.h"
#include "ui/uiWindow.h"

namespace
{
// The entry in a shown window, with its fields found as the user sees them.
class uiDateTest : public ::testing::Test
{
protected:
    // Drives a uiDate date entry inside a shown uiWindow and checks its three fields. The day's
    // range follows the chosen month and whether the year is a leap year, the year is held between
    // 1950 and 2100, and SetDate lands on any date whatever was shown before. Each test first
    // calls Build, which shows the entry and picks out its widgets in the order they are found:
    // the first spin button is the day, the second the year, and the single combo the month.
    // Helpers then act on those widgets as a user would and read the result back through GetDate,
    // Month and the day's range.
    void Build(const Date& date)
    {
        entry.reset(new uiDate("Desde: ", date));
        window.add(*entry);
        // Run(false) shows the window and returns at once, so the widgets can be searched and
        // driven from the test itself.
        window.Run(false);
        std::vector<Gtk::SpinButton*> spins = gui::FindWidgets<Gtk::SpinButton>(*entry);
        ASSERT_EQ(spins.size(), 2u);
        day = spins[0];
        year = spins[1];
        std::vector<Gtk::Combo*> combos = gui::FindWidgets<Gtk::Combo>(*entry);
        ASSERT_EQ(combos.size(), 1u);
        month = combos[0];
    }
    // Closes the window first, and detaches the entry only when Build made one.
    void TearDown() override
    {
        window.Close();
        if (entry)
            window.remove();
    }

    // Picks a month from the drop-down list (0 for "Enero").
    void ChooseMonth(int index) { gtk_list_select_item(GTK_LIST(GTK_COMBO(month->gobj())->list), index); }
    // Types a year and leaves the field, which commits it.
    void TypeYear(const char* text)
    {
        year->set_text(text);
        year->update();
    }
    // Returns the highest day the day field allows, checking along the way that its lowest is 1.
    double DayMax()
    {
        double low = 0, high = 0;
        day->get_range(low, high);
        EXPECT_EQ(low, 1);
        return high;
    }
    std::string MonthShown() { return month->get_entry()->get_text().raw(); }

    uiWindow window;
    std::unique_ptr<uiDate> entry;
    // Widgets owned by the entry, set by Build and used until TearDown.
    Gtk::SpinButton* day = nullptr;
    Gtk::SpinButton* year = nullptr;
    Gtk::Combo* month = nullptr;
};

// Compares field by field, so a failure names which of year, month or day is off.
void ExpectDate(const Date& got, unsigned y, unsigned m, unsigned d)
{
    EXPECT_EQ(got.year, y);
    EXPECT_EQ(got.month, m);
    EXPECT_EQ(got.day, d);
}
}  // namespace

TEST_F(uiDateTest, ChoosingAMonthKeepsTheDayWithinIt)
{
    Build(Date(2004, 1, 31));
    EXPECT_EQ(MonthShown(), "Enero");
    EXPECT_EQ(DayMax(), 31);

    // Index 1 is February and 2004 is a leap year, so the day 31 is cut to 29 and the range ends
    // at 29.
    ChooseMonth(1);
    EXPECT_EQ(MonthShown(), "Febrero");
    ExpectDate(entry->GetDate(), 2004, 2, 29);
    EXPECT_EQ(DayMax(), 29);

    // A longer month widens the range but leaves the day where it is.
    ChooseMonth(2);
    ExpectDate(entry->GetDate(), 2004, 3, 29);
    EXPECT_EQ(DayMax(), 31);

    // Index 3 is April, so the range shrinks to 30 while Month reports 4: the combo counts from 0,
    // Month from 1.
    ChooseMonth(3);
    EXPECT_EQ(DayMax(), 30);
    EXPECT_EQ(entry->Month(), 4u);
}

TEST_F(uiDateTest, ChangingTheYearKeepsTheDayWithinFebruary)
{
    Build(Date(2004, 2, 29));
    // One step forward turns 2004 into 2005, which is not a leap year, so 29 February drops to 28.
    year->spin(Gtk::SPIN_STEP_FORWARD, 1);
    ExpectDate(entry->GetDate(), 2005, 2, 28);
    EXPECT_EQ(DayMax(), 28);
    // Back in a leap year the range widens to 29, but the day stays 28.
    TypeYear("2008");
    ExpectDate(entry->GetDate(), 2008, 2, 28);
    EXPECT_EQ(DayMax(), 29);
}

TEST_F(uiDateTest, ChangingTheDayNeverChangesTheRange)
{
    Build(Date(2005, 2, 10));
    // Setting 31 in February 2005 is held to 28 by the spin button's own range, and the range
    // itself stays at 28.
    for (double value : {1.0, 28.0, 31.0}) {
        day->set_value(value);
        EXPECT_EQ(DayMax(), 28);
    }
    EXPECT_EQ(entry->GetDate().day, 28u);
}

TEST_F(uiDateTest, YearStaysWithin1950And2100)
{
    Build(Date(2004, 6, 15));
    struct Case
    {
        const char* typed;
        unsigned year;
    };
    // Years below 1950 rise to 1950 and years above 2100 fall to 2100; both limits and a year
    // between them are kept as typed.
    for (const Case& c : {Case{"1900", 1950}, Case{"2200", 2100}, Case{"1950", 1950}, Case{"2100", 2100},
                          Case{"1999", 1999}}) {
        SCOPED_TRACE(c.typed);
        TypeYear(c.typed);
        EXPECT_EQ(entry->GetDate().year, c.year);
    }
}

TEST_F(uiDateTest, TodayComesBackAfterConstruction)
{
    Date today = Today();
    Build(today);
    ExpectDate(entry->GetDate(), today.year, today.month, today.day);
}

TEST_F(uiDateTest, SetDateWidensTheDayBeforeSettingIt)
{
    struct Case
    {
        Date before;
        Date set;
        Date expected;
        unsigned days;
    };
    // Each case first shows `before`, often a shorter month, then sets a 31st or a 29 February.
    // Going from 1 February 2005 (range 28) to 31 January 2006, the day must land as 31, so the
    // range has to be widened before the day is set.
    const std::vector<Case> cases = {
        {Date(2005, 2, 1), Date(2006, 1, 31), Date(2006, 1, 31), 31},
        {Date(2004, 2, 29), Date(2005, 1, 31), Date(2005, 1, 31), 31},
        {Date(2004, 4, 30), Date(2004, 12, 31), Date(2004, 12, 31), 31},
        {Date(2005, 1, 31), Date(2004, 2, 29), Date(2004, 2, 29), 29},
        {Date(2004, 3, 31), Date(2005, 4, 30), Date(2005, 4, 30), 30},
        // A day past the month's end is cut to its last day.
        {Date(2004, 1, 1), Date(2005, 2, 31), Date(2005, 2, 28), 28},
    };
    Build(Date(2004, 1, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.set.day) + "/" + std::to_string(c.set.month) + "/" + std::to_string(c.set.year));
        entry->SetDate(c.before);
        entry->SetDate(c.set);
        ExpectDate(entry->GetDate(), c.expected.year, c.expected.month, c.expected.day);
        EXPECT_EQ(DayMax(), c.days);
        // MonthNames is indexed from 0, hence the month minus 1.
        EXPECT_EQ(MonthShown(), MonthNames[c.expected.month - 1]);
    }
}

TEST_F(uiDateTest, SetSensitiveLeavesTheCaptionAlone)
{
    Build(Date(2004, 1, 1));
    std::vector<Gtk::Label*> labels = gui::FindWidgets<Gtk::Label>(*entry);
    ASSERT_FALSE(labels.empty());
    // The first label found is taken as the caption and checked against the text passed to the
    // constructor.
    Gtk::Label* caption = labels.front();
    EXPECT_EQ(caption->get_text(), "Desde: ");
    for (bool sensitive : {false, true}) {
        entry->SetSensitive(sensitive);
        EXPECT_EQ(day->get_sensitive(), sensitive);
        EXPECT_EQ(month->get_sensitive(), sensitive);
        EXPECT_EQ(year->get_sensitive(), sensitive);
        EXPECT_TRUE(caption->get_sensitive());
    }
}
