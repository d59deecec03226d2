// The toolkit is set up once, before any test: every test of this program may
// build real windows on the X display that scripts/with-display provides.
#include <gtest/gtest.h>
#include <gtkmm/main.h>
#include <clocale>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    Gtk::Main kit(argc, argv);
    // Numbers use '.' whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
