// The program's entry: the toolkit, the main window, its run. The program has
// no options of its own; the arguments go to gtkmm.
#include <clocale>
#include <csignal>

#include <glib-unix.h>
#include <gtkmm/main.h>

#include "app/uiMainWindow.h"
#include "store/DatafileRegistry.h"

namespace
{

// Asked to end (the session ends, its terminal closes, Ctrl-C), the program
// leaves its record files whole, as "_Salir" does, then ends as asked. This
// runs between two events, never inside a change of a file.
gboolean EndOnSignal(gpointer number)
{
    StoreSharedCounts();
    const int signal = GPOINTER_TO_INT(number);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv)
{
    Gtk::Main kit(argc, argv);
    // Numbers in files, on the line and in grids use '.' whatever the locale.
    std::setlocale(LC_NUMERIC, "C");
    for (int signal : {SIGHUP, SIGINT, SIGTERM})
        g_unix_signal_add(signal, EndOnSignal, GINT_TO_POINTER(signal));
    {
        uiMainWindow window;
        window.Run(true);
    }
    // The shared record files are closed before the program ends, as when
    // another configuration is opened.
    CloseAllDatafiles();
    return 0;
}
