// The main() of every test program that drives real windows: the toolkit is
// set up once, before any test, so every test may build real windows on the
// X display that scripts/with-display provides; a toolkit critical or warning
// fails the test during which it is logged.
#include <gtest/gtest.h>
#include <gtkmm/main.h>
#include <clocale>
#include <string>

#include "support/GuiTest.h"
#include "support/TestRun.h"

namespace
{

// A critical or a warning of the toolkit (GTK, GDK, GLib, pango...) fails the
// test under way: each stands for a fault of ours that the window may well
// survive on screen, such as an event sent to a widget that is gone. The
// message is still printed as the toolkit prints it. Excused are only the
// complaints about the machine the tests run on: GTK's print dialog looks for
// network printers on a system bus that a test machine need not have, and
// its file chooser for an icon theme that need not be installed.
void FailOnToolkitComplaints(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer)
{
    g_log_default_handler(domain, level, message, nullptr);
    if (!(level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)))
        return;
    const std::string said = message != nullptr ? message : "";
    for (const char* machine : {"Couldn't connect to D-Bus system bus", "Could not find the icon "})
        if (said.rfind(machine, 0) == 0)
            return;
    ADD_FAILURE() << "the toolkit complained: " << (domain != nullptr ? domain : "") << ": " << said;
}

}  // namespace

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
    g_log_set_default_handler(FailOnToolkitComplaints, nullptr);
    Gtk::Main kit(argc, argv);
    // Numbers use '.' whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    ::testing::UnitTest::GetInstance()->listeners().Append(new gui::WatchEveryTest);
    return RunEveryNamedTest();
}
