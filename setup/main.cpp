// setup: installs qvx from the folder it is started from, and uninstalls it
// again when started with "/u" as its recorded uninstall command says.
#include <cstdio>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <gtkmm/main.h>
#include <unistd.h>

#include "setup/CSetupApp.h"

namespace
{

// The folder of this program's own file.
std::string ProgramFolder()
{
    std::string path(4096, '\0');
    ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    path.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return path.substr(0, path.rfind('/'));
}

}  // namespace

int main(int argc, char** argv)
{
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "setup: no display\n");
        return 1;
    }
    Gtk::Main kit(argc, argv);
    CSetupApp app;
    return app.InitInstance(std::vector<std::string>(argv + 1, argv + argc), ProgramFolder());
}
