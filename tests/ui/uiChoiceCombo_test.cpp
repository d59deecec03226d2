// The choice list: every text shown once, each choice giving back its own
// value, a value outside the list choosing nothing.
#include "ui/uiChoiceCombo.h"

#include <gtest/gtest.h>
#include <gtkmm/entry.h>

TEST(uiChoiceCombo, ChoicesThatLookAlikeAreToldApartAndKeepTheirValues)
{
    uiChoiceCombo combo;
    EXPECT_EQ(combo.Add("05/05/24", 5), "05/05/24");
    EXPECT_EQ(combo.Add("05/05/2024", 6), "05/05/2024");
    EXPECT_EQ(combo.Add("05/05/24", 7), "05/05/24 (3)");
    EXPECT_EQ(combo.Texts(), (std::vector<Glib::ustring>{"05/05/24", "05/05/2024", "05/05/24 (3)"}));
    EXPECT_EQ(combo.get_entry()->get_text(), "");

    for (unsigned value : {7u, 5u, 6u}) {
        ASSERT_TRUE(combo.Select(value));
        EXPECT_EQ(combo.Value(0), value);
    }
    // As the list's drop-down sets it.
    combo.get_entry()->set_text("05/05/24 (3)");
    EXPECT_EQ(combo.Value(0), 7u);

    EXPECT_FALSE(combo.Select(9));
    EXPECT_EQ(combo.get_entry()->get_text(), "");
    EXPECT_EQ(combo.Value(42), 42u);
    EXPECT_FALSE(combo.get_entry()->get_editable());

    // Emptied, the list takes new choices from the start.
    combo.Select(6);
    combo.Clear();
    EXPECT_TRUE(combo.Texts().empty());
    EXPECT_EQ(combo.get_entry()->get_text(), "");
    EXPECT_EQ(combo.Value(42), 42u);
    EXPECT_EQ(combo.Add("05/05/24", 8), "05/05/24");
    EXPECT_EQ(combo.Texts(), std::vector<Glib::ustring>{"05/05/24"});
}
