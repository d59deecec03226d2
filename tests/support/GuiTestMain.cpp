// The main() of every test program that drives real windows: the toolkit is
// set up once, before any test, so every test may build real windows on the
// X display that scripts/with-display provides.
#include <gtest/gtest.h>
#include <gtkmm/main.h>
#include <clocale>

#include "support/GuiTest.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (the build does it to register them with CTest) needs
    // no display, and the build has none.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    // Death tests run their statement in a fresh copy of this program, so the
    // child has a toolkit of its own rather than a forked X connection.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Gtk::Main kit(argc, argv);
    // Numbers use '.' whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    ::testing::UnitTest::GetInstance()->listeners().Append(new gui::WatchEveryTest);
    return RUN_ALL_TESTS();
}
