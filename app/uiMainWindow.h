// The program's only top-level window: a menu bar over an empty area. Its
// first redraw opens the configuration that host.a names, or lets the user
// choose one; its title then names the configuration in use.
#pragma once

#include <string>

#include <glibmm/ustring.h>
#include <gtkmm/box.h>
#include <gtkmm/menu.h>
#include <gtkmm/menubar.h>

#include "ui/uiWindow.h"

// First part of every title of the main window: "QVX".
extern const Glib::ustring AppTitle;

class uiMainWindow : public uiWindow
{
public:
    uiMainWindow();
    ~uiMainWindow() override;

    void AfterExpose() override;

    // Opens the named configuration, or runs the configuration manager when
    // name is empty (or names a configuration that cannot be opened).
    void OpenConfiguration(const Glib::ustring& name, const Glib::ustring& description);

    // The name of the configuration in use, UTF-8; empty until one is open.
    const Glib::ustring& ConfigurationName() const { return configurationName; }

    // The menu handlers; none takes arguments.
    void OnConfigurations();
    void OnSaveConfigurationAs();
    void OnPrinterSetup();
    void OnZeroConsolidated();
    void OnZeroStock();
    void OnManual();

    // Constructs the dialog, runs it modally and destroys it.
    template <class T>
    void RunDialog()
    {
        T dialog;
        dialog.Run(true);
    }

    // The menus in the order the menu bar shows them.
    enum MenuIndex { Archivo, Comunicaciones, BasesDeDatos, Configuracion, VentasStock, Ayuda, MenuCount };

private:
    // The configuration host.a names, or the manager; once, after the first
    // redraw.
    bool OpenStartupConfiguration();
    // Enters the configuration's title, name and host.a record.
    void ShowConfiguration(const Glib::ustring& name, const Glib::ustring& description);

    Gtk::VBox box;
    Gtk::MenuBar menuBar;
    Gtk::Menu menus[MenuCount];
    Glib::ustring configurationName;
    bool firstDisplay;
};
