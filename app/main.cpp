// The program's entry: the toolkit, the main window, its run. The program has
// no options of its own; the arguments go to gtkmm.
#include <clocale>

#include <gtkmm/main.h>

#include "app/EndingSignals.h"
#include "app/uiMainWindow.h"
#include "store/DatafileRegistry.h"

int main(int argc, char** argv)
{
    // First, while the signals are as the program was started with them.
    EndOnSignals();
    Gtk::Main kit(argc, argv);
    // Numbers in files, on the line and in grids use '.' whatever the locale.
    std::setlocale(LC_NUMERIC, "C");
    {
        uiMainWindow window;
        window.Run(true);
    }
    // The shared record files are closed before the program ends, as when
    // another configuration is opened.
    CloseAllDatafiles();
    return 0;
}
