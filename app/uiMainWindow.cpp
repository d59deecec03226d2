#include "app/uiMainWindow.h"

#include <sys/wait.h>

#include <glib.h>
#include <gtkmm/accelkey.h>
#include <gtkmm/menu_elems.h>

#include "app/ConfigurationFolders.h"
#include "app/uiAbout.h"
#include "app/uiOpenConfiguration.h"
#include "base/Errors.h"
#include "base/FileSystem.h"
#include "base/IniFile.h"
#include "base/RawFile.h"
#include "base/TextConversion.h"
#include "editors/uiCajeros.h"
#include "editors/uiClientes.h"
#include "editors/uiDepartamentos.h"
#include "editors/uiEnvases.h"
#include "editors/uiIVA.h"
#include "editors/uiPLU.h"
#include "link/uiCommPreferences.h"
#include "link/uiReceive.h"
#include "link/uiReinstall.h"
#include "link/uiUpdate.h"
#include "programming/uiFiscalConfig.h"
#include "programming/uiHeaders.h"
#include "programming/uiKeyboard.h"
#include "programming/uiMensajes.h"
#include "programming/uiPreferences.h"
#include "programming/uiReporte.h"
#include "sales/InterruptedBookings.h"
#include "sales/uiConsolidacionFamilias.h"
#include "sales/uiConsolidacionPLU.h"
#include "sales/uiOrdenesCompra.h"
#include "sales/uiReporteAcumuladoFamilias.h"
#include "sales/uiReporteAcumuladoPLU.h"
#include "sales/uiStock.h"
#include "store/Catalogue.h"
#include "store/DataFile.h"
#include "store/DatafileRegistry.h"
#include "store/StartupSettings.h"
#include "ui/MessageBoxes.h"
#include "ui/Printer.h"
#include "ui/uiGetString.h"

const Glib::ustring AppTitle = "QVX";

namespace
{

typedef void (uiMainWindow::*MenuHandler)();

// One line of a menu: a null label is a separator. Labels are code page 850
// with the mnemonic's underscore. A dialog takes its line here when it is
// built.
struct MenuLine
{
    uiMainWindow::MenuIndex menu;
    const char* label;
    const char* accelerator;
    MenuHandler handler;
};

const MenuLine MenuTable[] = {
    {uiMainWindow::Archivo, "_Configuraciones...", nullptr, &uiMainWindow::OnConfigurations},
    {uiMainWindow::Archivo, "_Guardar configuraci\xA2" "n como...", nullptr,  // configuración
     &uiMainWindow::OnSaveConfigurationAs},
    {uiMainWindow::Archivo, "Configurar _Impresora", nullptr, &uiMainWindow::OnPrinterSetup},
    {uiMainWindow::Archivo, "_Salir", "<control>x", &uiWindow::Close},
    {uiMainWindow::Comunicaciones, "_Configurar Comunicaciones", nullptr, &uiMainWindow::RunDialog<uiCommPreferences>},
    {uiMainWindow::Comunicaciones, "_Actualizar cajas", nullptr, &uiMainWindow::RunDialog<uiUpdate>},
    {uiMainWindow::Comunicaciones, "_Recibir desde cajas", nullptr, &uiMainWindow::RunDialog<uiReceive>},
    {uiMainWindow::Comunicaciones, "_Reinstalar cajas", nullptr, &uiMainWindow::RunDialog<uiReinstall>},
    {uiMainWindow::Comunicaciones, "Consolidar _Familias (Zeta)", nullptr, &uiMainWindow::RunDialog<uiConsolidacionFamilias>},
    {uiMainWindow::Comunicaciones, "Consolidar Ar_t\xA1" "culos", nullptr,  // artículos
     &uiMainWindow::RunDialog<uiConsolidacionPLU>},
    {uiMainWindow::BasesDeDatos, "_Art\xA1" "culos", nullptr, &uiMainWindow::RunDialog<uiPLU>},  // Artículos
    {uiMainWindow::BasesDeDatos, "_Envases", nullptr, &uiMainWindow::RunDialog<uiEnvases>},
    {uiMainWindow::BasesDeDatos, "_Departamentos", nullptr, &uiMainWindow::RunDialog<uiDepartamentos>},
    {uiMainWindow::BasesDeDatos, "Tabla de _IVA", nullptr, &uiMainWindow::RunDialog<uiIVA>},
    {uiMainWindow::BasesDeDatos, "_Cajeros", nullptr, &uiMainWindow::RunDialog<uiCajeros>},
    {uiMainWindow::BasesDeDatos, "C_lientes", nullptr, &uiMainWindow::RunDialog<uiClientes>},
    {uiMainWindow::BasesDeDatos, "_Reportes", nullptr, &uiMainWindow::RunDialog<uiReporte>},
    {uiMainWindow::Configuracion, "_Preferencias", nullptr, &uiMainWindow::RunDialog<uiPreferences>},
    {uiMainWindow::Configuracion, "_Encabezados", nullptr, &uiMainWindow::RunDialog<uiHeaders>},
    {uiMainWindow::Configuracion, "_Teclado", nullptr, &uiMainWindow::RunDialog<uiKeyboard>},
    {uiMainWindow::Configuracion, "_Mensajes", nullptr, &uiMainWindow::RunDialog<uiMensajes>},
    {uiMainWindow::Configuracion, "_Controlador Fiscal", nullptr, &uiMainWindow::RunDialog<uiFiscalConfig>},
    {uiMainWindow::VentasStock, "_Reporte diario de familias", nullptr, &uiMainWindow::RunDialog<uiReporteAcumuladoFamilias>},
    {uiMainWindow::VentasStock, "R_eporte diario de art\xA1" "culos", nullptr,  // artículos
     &uiMainWindow::RunDialog<uiReporteAcumuladoPLU>},
    {uiMainWindow::VentasStock, "_Volver Consolidados a Cero", nullptr, &uiMainWindow::OnZeroConsolidated},
    {uiMainWindow::VentasStock, nullptr, nullptr, nullptr},
    {uiMainWindow::VentasStock, "Valores de _Stock", nullptr, &uiMainWindow::RunDialog<uiStock>},
    {uiMainWindow::VentasStock, "_Ordenes de Compra", nullptr, &uiMainWindow::RunDialog<uiOrdenesCompra>},
    {uiMainWindow::VentasStock, "_Volver Stock a Cero", nullptr, &uiMainWindow::OnZeroStock},
    {uiMainWindow::Ayuda, "_Manual", nullptr, &uiMainWindow::OnManual},
    {uiMainWindow::Ayuda, "_Acerca de...", nullptr, &uiMainWindow::RunDialog<uiAbout>},
};

// Labels of the menu bar, by MenuIndex.
const char* const MenuLabels[uiMainWindow::MenuCount] = {
    "_Archivo", "_Comunicaciones", "_Bases de Datos",
    "C_onfiguraci\xA2" "n",  // Configuración
    "_Ventas/Stock", "A_yuda",
};

const char* const ManualError =
    "No se pudo mostrar el manual. Aseg\xA3" "rese de tener instalado el Acrobat Reader "  // Asegúrese
    "para tal efecto";

// The opener ran to its end: anything but a clean exit means the manual was
// not shown.
void ManualOpenerEnded(GPid pid, gint status, gpointer)
{
    g_spawn_close_pid(pid);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        ShowError("%s", ManualError);
}

}  // namespace

uiMainWindow::uiMainWindow()
    : box(false, 0),
      firstDisplay(false)
{
    // Settings first: the title, menus and icon all come after them.
    LoadStartupSettings();
    firstDisplay = true;

    set_title(AppTitle);
    set_default_size(640, 480);
    add(box);

    // Menus: every line of the table on its menu, bound to this window.
    for (const MenuLine& line : MenuTable) {
        Gtk::Menu::MenuList& items = menus[line.menu].items();
        if (line.label == nullptr) {
            items.push_back(Gtk::Menu_Helpers::SeparatorElem());
            continue;
        }
        sigc::slot<void> slot = sigc::mem_fun(*this, line.handler);
        Glib::ustring label = OemToUtf8(line.label);
        if (line.accelerator != nullptr)
            items.push_back(Gtk::Menu_Helpers::MenuElem(label, Gtk::AccelKey(line.accelerator), slot));
        else
            items.push_back(Gtk::Menu_Helpers::MenuElem(label, slot));
    }
    // A menu none of whose dialogs is built yet stays off the bar.
    for (int menu = 0; menu < MenuCount; ++menu)
        if (!menus[menu].items().empty())
            menuBar.items().push_back(Gtk::Menu_Helpers::MenuElem(OemToUtf8(MenuLabels[menu]), menus[menu]));
    box.pack_start(menuBar, Gtk::PACK_SHRINK, 0);

    // The icon, also for every window made later.
    std::string icon = CurrentDirectory() + "/qvx.ico";
    uiWindow::SetDefaultIcon(icon);
    SetWindowIcon(*this, icon);

    show_all_children();
}

uiMainWindow::~uiMainWindow() = default;

void uiMainWindow::AfterExpose()
{
    if (!firstDisplay)
        return;
    // Cleared first: the manager's modal run redraws this window again.
    firstDisplay = false;
    // Run just after this redraw rather than inside it: GDK paints nothing
    // while a redraw is in progress, so a manager run from in here would
    // stay blank.
    Glib::signal_idle().connect(sigc::mem_fun(*this, &uiMainWindow::OpenStartupConfiguration));
}

bool uiMainWindow::OpenStartupConfiguration()
{
    OpenConfiguration(HostSettings.GetString("Configuration", "Current", ""),
                      HostSettings.GetString("Configuration", "CurrentDescription", ""));
    return false;
}

void uiMainWindow::OpenConfiguration(const Glib::ustring& name, const Glib::ustring& description)
{
    uiOpenConfiguration manager(name, description);
    // A named configuration that could not be opened leaves the manager
    // prepared, so the user chooses another.
    if (manager.ChosenName.empty() && manager.IsPrepared())
        manager.Run(true);
    if (!manager.ChosenName.empty())
        ShowConfiguration(manager.ChosenName, manager.ChosenDescription);
}

void uiMainWindow::ShowConfiguration(const Glib::ustring& name, const Glib::ustring& description)
{
    set_title(AppTitle + " - " + name);
    configurationName = name;
    HostSettings.SetString("Configuration", "Current", name.raw());
    HostSettings.SetString("Configuration", "CurrentDescription", description.raw());
    HostSettings.Save();
}

void uiMainWindow::OnConfigurations()
{
    OpenConfiguration("", "");
}

void uiMainWindow::OnSaveConfigurationAs()
{
    // 1-2: the new name; empty (or cancelled) changes nothing.
    Glib::ustring prompt = std::string("Elija un nuevo nombre para la configuraci\xA2" "n \"") +  // configuración
                           InMessage(configurationName) + "\"";
    Glib::ustring answer = AskString(prompt, false);
    if (answer.empty())
        return;

    // 3-4: copy the folder in use. A copy that fails has said why; the
    // configuration in use stays as it was.
    std::string inUse = CurrentDirectory();
    if (!CopyConfiguration(inUse, answer)) {
        ChangeDirectory(inUse);
        return;
    }

    // 5: the copy becomes the configuration in use, and the one the next
    // start opens.
    if (!ChangeDirectory(ConfigFolderName(answer))) {
        ShowError("No se pudo abrir \"%s\"", InMessage(ConfigFolderName(answer)).c_str());
        ChangeDirectory(inUse);
        return;
    }
    ShowConfiguration(answer, answer);
}

void uiMainWindow::OnPrinterSetup()
{
    ReportPrinter.Choose(true);
}

void uiMainWindow::OnZeroStock()
{
    if (!AskYesNo("Esta opci\xA2" "n borrar\xA0 todos los valores de stock cargados hasta el momento. "  // opción borrará
                  "Est\xA0 seguro?"))  // Está
        return;
    BeginBusy(uiWidgetSet());
    bool zeroed = true;
    const std::string unfinished = ZeroStock(zeroed);
    EndBusy(uiWidgetSet());
    if (!unfinished.empty()) {
        ShowError("Hay consolidaciones interrumpidas que no se pudieron terminar:\n%s"
                  "Los valores de stock no se volvieron a cero.",
                  unfinished.c_str());
    } else if (!zeroed) {
        const ErrorRecord& error = LastErrorRecord();
        ShowError("No se pudo volver el stock a cero: (%s: %s)", error.context, error.text);
    }
}

void uiMainWindow::OnZeroConsolidated()
{
    if (!AskYesNo("Esta opci\xA2" "n borrar\xA0 todos los acumulados de ventas consolidados hasta el "  // opción borrará
                  "momento. Est\xA0 seguro?"))  // Está
        return;
    BeginBusy(uiWidgetSet());
    const std::string unfinished = ZeroConsolidated();
    EndBusy(uiWidgetSet());
    if (!unfinished.empty())
        ShowError("Hay consolidaciones interrumpidas que no se pudieron terminar:\n%s"
                  "Los acumulados consolidados no se volvieron a cero.",
                  unfinished.c_str());
}

void uiMainWindow::OnManual()
{
    // The desktop's opener, the path as one argument and no shell between.
    std::string path = ApplicationFolder + "/qvx.pdf";
    if (!FileExists(path, 4)) {
        ShowError("%s", ManualError);
        return;
    }
    gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(path.c_str()), nullptr};
    GPid pid;
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, argv, nullptr,
                       GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr,
                       &pid, &error)) {
        g_error_free(error);
        ShowError("%s", ManualError);
        return;
    }
    g_child_watch_add(pid, &ManualOpenerEnded, nullptr);
}
