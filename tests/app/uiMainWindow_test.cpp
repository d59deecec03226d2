// The main window over a real application folder under Xvfb: its menus
// against the menu table, the first display, the about box, saving the
// configuration under a new name, zeroing stock and consolidated sales on
// real record files, the printer set-up and the manual.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <gtkmm/accellabel.h>
#include <gtkmm/image.h>
#include <gtkmm/menubar.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/separatormenuitem.h>

#include "app/AppFolder.h"
#include "app/ConfigurationFolders.h"
#include "app/uiMainWindow.h"
#include "app/uiOpenConfiguration.h"
#include "base/IniFile.h"
#include "sales/ArticleConsolidation.h"
#include "sales/FamilyConsolidation.h"
#include "store/DataFile.h"
#include "store/Records.h"
#include "support/CrashChild.h"
#include "support/Files.h"
#include "support/GuiTest.h"
#include "support/RecordStore.h"
#include "support/ReopenedFile.h"

namespace
{

// Reads a file of the source tree by its path under QVX_SOURCE_DIR; the fixture uses it to put the
// program's icon into the application folder.
std::string SourceFile(const std::string& relative)
{
    return FileBytes(std::string(QVX_SOURCE_DIR) + "/" + relative);
}

// The accelerator a menu item carries, as GTK names it; empty without one.
std::string AcceleratorOf(Gtk::MenuItem& item)
{
    std::string name;
    // Each of the widget's accelerator closures is looked up in the group that owns it. The loop
    // stops at the first closure for which a key is found, so an item with several accelerators
    // yields only the first one.
    GList* closures = gtk_widget_list_accel_closures(GTK_WIDGET(item.gobj()));
    for (GList* node = closures; node != nullptr && name.empty(); node = node->next) {
        GClosure* closure = static_cast<GClosure*>(node->data);
        GtkAccelGroup* group = gtk_accel_group_from_accel_closure(closure);
        // gtk_accel_group_find walks the group's entries and returns the first one whose closure
        // is this very pointer. A closure with no group gives null, and the loop goes on to the
        // next closure.
        GtkAccelKey* key = group ? gtk_accel_group_find(
                                       group,
                                       [](GtkAccelKey*, GClosure* candidate, gpointer wanted) -> gboolean {
                                           return candidate == wanted;
                                       },
                                       closure)
                                 : nullptr;
        if (key != nullptr) {
            // gtk_accelerator_name returns a newly allocated string, so it is copied into name and
            // then freed.
            gchar* text = gtk_accelerator_name(key->accel_key, key->accel_mods);
            name = text;
            g_free(text);
        }
    }
    // Only the list is freed; the closures in it belong to their widget and groups.
    g_list_free(closures);
    return name;
}

// GTK's name of an accelerator written as the menu table writes it.
std::string AcceleratorName(const char* written)
{
    // The table's spelling is parsed and then named again by GTK, so the table and the item's
    // accelerator compare equal whenever they mean the same key and modifiers, however differently
    // they are written.
    guint key = 0;
    GdkModifierType mods = GdkModifierType(0);
    gtk_accelerator_parse(written, &key, &mods);
    gchar* text = gtk_accelerator_name(key, mods);
    std::string name = text;
    g_free(text);
    return name;
}

std::string LabelOf(Gtk::MenuItem& item)
{
    // An item's child is its label (an accelerator label is a Gtk::Label too). get_label keeps the
    // mnemonic underscore, which is why the table writes "_Salir". A child that is not a label
    // shows as "?", so it cannot match any table line.
    Gtk::Label* label = dynamic_cast<Gtk::Label*>(item.get_child());
    return label ? label->get_label().raw() : "?";
}

// The menu table, in order: menu, item (null for the separator), the
// accelerator as written there, and whether the item's dialog is built yet.
struct TableLine
{
    // The top-level menu's label, underscore included, exactly as LabelOf reads it.
    const char* menu;
    // Null marks a separator, dumped as "-".
    const char* item;
    // Written the way the table writes it; AcceleratorName turns it into GTK's own name before it
    // is compared.
    const char* accelerator;
    // Lines with false are left out of what the menus must hold; every line shown here is true.
    bool built;
};
// Order matters: MenuDump is compared as one whole vector, so an item moved, added or dropped
// anywhere fails the test. The single null item is the separator between "_Volver Consolidados a
// Cero" and "Valores de _Stock".
const TableLine MenuTablePart[] = {
    {"_Archivo", "_Configuraciones...", nullptr, true},
    {"_Archivo", "_Guardar configuraci\xC3\xB3n como...", nullptr, true},
    {"_Archivo", "Configurar _Impresora", nullptr, true},
    {"_Archivo", "_Salir", "<control>x", true},
    {"_Comunicaciones", "_Configurar Comunicaciones", nullptr, true},
    {"_Comunicaciones", "_Actualizar cajas", nullptr, true},
    {"_Comunicaciones", "_Recibir desde cajas", nullptr, true},
    {"_Comunicaciones", "_Reinstalar cajas", nullptr, true},
    {"_Comunicaciones", "Consolidar _Familias (Zeta)", nullptr, true},
    {"_Comunicaciones", "Consolidar Ar_t\xC3\xAD" "culos", nullptr, true},
    {"_Bases de Datos", "_Art\xC3\xAD" "culos", nullptr, true},
    {"_Bases de Datos", "_Envases", nullptr, true},
    {"_Bases de Datos", "_Departamentos", nullptr, true},
    {"_Bases de Datos", "Tabla de _IVA", nullptr, true},
    {"_Bases de Datos", "_Cajeros", nullptr, true},
    {"_Bases de Datos", "C_lientes", nullptr, true},
    {"_Bases de Datos", "_Reportes", nullptr, true},
    {"C_onfiguraci\xC3\xB3n", "_Preferencias", nullptr, true},
    {"C_onfiguraci\xC3\xB3n", "_Encabezados", nullptr, true},
    {"C_onfiguraci\xC3\xB3n", "_Teclado", nullptr, true},
    {"C_onfiguraci\xC3\xB3n", "_Mensajes", nullptr, true},
    {"C_onfiguraci\xC3\xB3n", "_Controlador Fiscal", nullptr, true},
    {"_Ventas/Stock", "_Reporte diario de familias", nullptr, true},
    {"_Ventas/Stock", "R_eporte diario de art\xC3\xAD" "culos", nullptr, true},
    {"_Ventas/Stock", "_Volver Consolidados a Cero", nullptr, true},
    {"_Ventas/Stock", nullptr, nullptr, true},
    {"_Ventas/Stock", "Valores de _Stock", nullptr, true},
    {"_Ventas/Stock", "_Ordenes de Compra", nullptr, true},
    {"_Ventas/Stock", "_Volver Stock a Cero", nullptr, true},
    {"A_yuda", "_Manual", nullptr, true},
    {"A_yuda", "_Acerca de...", nullptr, true},
};

// Every test starts on the same laid-out folder: host.a naming Centro, the icon, the
// configurations Default and Centro, and preferences at the top and in each configuration.
class MainWindowTest : public AppFolderTest
{
protected:
    void SetUp() override
    {
        AppFolderTest::SetUp();
        // Written without a trailing blank line. Tests that expect the file back with "\n\n" at
        // its end therefore show that the window saved host.a again.
        folder.Write("host.a", "[Configuration]\nCurrent=Centro\nCurrentDescription=Local del centro\n");
        folder.Write("qvx.ico", SourceFile("data/qvx.ico"));
        MakeConfiguration("Default.cfg", Info("Default", "Modelo"));
        MakeConfiguration("Centro.cfg", Info("Centro", "Local del centro"));
        for (const char* relative : {".", "Default.cfg", "Centro.cfg"})
            MakePreferences(relative);
        // HostSettings is shared, so it is replaced by an empty IniFile and nothing loaded by an
        // earlier test carries into this one.
        HostSettings = IniFile();
    }
    void TearDown() override
    {
        // The window is closed and destroyed before the base fixture tears down the folder it
        // works in.
        if (window) {
            window->Close();
            window.reset();
        }
        AppFolderTest::TearDown();
    }

    // The window shown, with host.a's configuration opened by its first
    // redraw.
    void Show(const std::string& title = "QVX - Centro")
    {
        // The title changes only once the configuration named in host.a has been opened, so
        // waiting for it is waiting for that first redraw. For example, the default title "QVX -
        // Centro" comes from the host.a that SetUp writes.
        window.reset(new uiMainWindow);
        window->Run(false);
        gui::RunUntil([&]() { return window->get_title() == title; }, "the title " + title);
    }

    // Every menu of the bar with its items: "menu|item|accelerator", a
    // separator as "menu|-|".
    std::vector<std::string> MenuDump()
    {
        std::vector<std::string> lines;
        // .at(0) throws when the window has no menu bar, which fails the test.
        Gtk::MenuBar* bar = gui::FindWidgets<Gtk::MenuBar>(*window).at(0);
        for (Gtk::Widget* child : bar->get_children()) {
            // Each child of the bar is taken to be a menu item with a submenu.
            Gtk::MenuItem* top = dynamic_cast<Gtk::MenuItem*>(child);
            std::string menu = LabelOf(*top);
            for (Gtk::Widget* entry : top->get_submenu()->get_children()) {
                // A separator is a MenuItem too, but it has no label, so it is tested for before
                // the cast below.
                if (dynamic_cast<Gtk::SeparatorMenuItem*>(entry) != nullptr) {
                    lines.push_back(menu + "|-|");
                    continue;
                }
                Gtk::MenuItem* item = dynamic_cast<Gtk::MenuItem*>(entry);
                // An item without an accelerator ends in "|", just as a table line with a null
                // accelerator does.
                lines.push_back(menu + "|" + LabelOf(*item) + "|" + AcceleratorOf(*item));
            }
        }
        return lines;
    }

    Gtk::MenuItem* FindItem(const std::string& label)
    {
        // Searches every menu of the window, so labels are found in any menu. The first match
        // wins, and the label must include its mnemonic underscore. Separators are skipped.
        for (Gtk::MenuItem* item : gui::FindWidgets<Gtk::MenuItem>(*window))
            if (item->get_submenu() != nullptr)
                for (Gtk::Widget* entry : item->get_submenu()->get_children()) {
                    Gtk::MenuItem* candidate = dynamic_cast<Gtk::MenuItem*>(entry);
                    if (candidate != nullptr && dynamic_cast<Gtk::SeparatorMenuItem*>(entry) == nullptr &&
                        LabelOf(*candidate) == label)
                        return candidate;
                }
        // Null comes back after the failure is recorded.
        ADD_FAILURE() << "no menu item " << label;
        return nullptr;
    }

    // A step that answers the next box and keeps its text.
    void AnswerBox(gui::Script& script, int response, std::string* text)
    {
        // The box's text is copied before it is answered, because the box is gone afterwards.
        // Steps run in the order they were added. For example, two AnswerBox calls answer a
        // question and then the error box that follows it. With a null text the box is only
        // answered.
        script.When(
            "a message box opens", []() { return gui::OpenMessageBox() != nullptr; },
            [response, text]() {
                Gtk::MessageDialog* box = gui::OpenMessageBox();
                if (text != nullptr)
                    *text = box->property_text().get_value().raw();
                gui::AnswerBox(*box, response);
            });
    }

    std::unique_ptr<uiMainWindow> window;
};

}  // namespace

TEST_F(MainWindowTest, TheMenusHoldTheTableItemsBuiltSoFarInOrder)
{
    // Show() waits until Centro is open, so the menus are the ones of a window that has a
    // configuration.
    Show();
    std::vector<std::string> expected;
    for (const TableLine& line : MenuTablePart)
        if (line.built)
            expected.push_back(std::string(line.menu) + "|" + (line.item ? line.item : "-") + "|" +
                               (line.accelerator ? AcceleratorName(line.accelerator) : ""));
    EXPECT_EQ(MenuDump(), expected);
    // The table's accelerator is Control and x.
    guint key = 0;
    GdkModifierType mods = GdkModifierType(0);
    // The name AcceleratorName produced is parsed back, so the comparison above is not between two
    // spellings that are equally wrong.
    gtk_accelerator_parse(AcceleratorName("<control>x").c_str(), &key, &mods);
    EXPECT_EQ(key, static_cast<guint>(GDK_x));
    EXPECT_EQ(mods, GDK_CONTROL_MASK);
}

TEST_F(MainWindowTest, TheFirstRedrawOpensTheConfigurationOfHostA)
{
    Show();
    EXPECT_EQ(window->ConfigurationName(), "Centro");
    // The configuration's folder is the one the window now works in.
    EXPECT_EQ(Here(), folder.File("Centro.cfg"));
    EXPECT_EQ(ApplicationFolder, folder.Path());
    // The extra blank line shows that host.a was written again by the window, not left as SetUp
    // wrote it.
    EXPECT_EQ(Read("host.a"), "[Configuration]\nCurrent=Centro\nCurrentDescription=Local del centro\n\n");
    int width = 0, height = 0;
    window->get_default_size(width, height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    // Later redraws leave it alone.
    window->queue_draw();
    gui::Flush();
    EXPECT_EQ(window->get_title(), "QVX - Centro");
}

TEST_F(MainWindowTest, ANameOutsideAsciiComesBackFromHostAUnchanged)
{
    // The folder name and the name inside info.cfg are written as different bytes. The checks
    // below take the title and the stored description in the folder's form.
    MakeConfiguration("Ca\xC3\xB1" "ada.cfg", Info("Ca\xA4" "ada", "Dep\xA2" "sito"));
    MakePreferences("Ca\xC3\xB1" "ada.cfg");
    // An empty host.a names no configuration, so the window keeps the bare title "QVX" and shows
    // the manager.
    folder.Write("host.a", "");
    Show("QVX");
    gui::Script script;
    // The step picks the row whose Folder column is the new folder and presses Seleccionar, as a
    // user would.
    script.When("the manager", []() { return gui::FindWindow("Abrir configuraci\xC3\xB3n") != nullptr; }, [&]() {
        Gtk::Window* manager = gui::FindWindow("Abrir configuraci\xC3\xB3n");
        Gtk::TreeView* view = gui::FindWidgets<Gtk::TreeView>(*manager).at(0);
        uiOpenConfiguration::ModelColumns columns;
        for (const Gtk::TreeModel::Row& row : view->get_model()->children())
            if (std::string(row[columns.Folder]) == "Ca\xC3\xB1" "ada.cfg")
                view->get_selection()->select(row);
        gui::FindButton(*manager, "_Seleccionar")->clicked();
    });
    // Both must hold: the step ran, and the window's title moved off the bare "QVX".
    gui::RunUntil([&]() { return script.Finished() && window->get_title() != "QVX"; }, "a configuration");
    EXPECT_EQ(window->get_title(), "QVX - Ca\xC3\xB1" "ada");
    window->Close();
    window.reset();

    // The next start reads the same name back and opens it at once.
    HostSettings = IniFile();
    ChangeDirectory(folder.Path());
    Show("QVX - Ca\xC3\xB1" "ada");
    EXPECT_EQ(Here(), folder.File("Ca\xC3\xB1" "ada.cfg"));
    // The description comes back from host.a as the window stored it, in the same form as the
    // title.
    EXPECT_EQ(HostSettings.GetString("Configuration", "CurrentDescription", ""), "Dep\xC3\xB3" "sito");
}

TEST_F(MainWindowTest, TheConfigurationsItemClosedWithoutAChoiceChangesNothing)
{
    Show();
    // Taken after Show, since opening Centro has already rewritten host.a once.
    std::string hostBefore = Read("host.a");
    gui::Script script;
    script.When("the manager", []() { return gui::FindWindow("Abrir configuraci\xC3\xB3n") != nullptr; }, []() {
        gui::FindButton(*gui::FindWindow("Abrir configuraci\xC3\xB3n"), "_Cerrar")->clicked();
    });
    // The script's step must have run by the time activate() returns, as the next line checks.
    FindItem("_Configuraciones...")->activate();
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(window->get_title(), "QVX - Centro");
    EXPECT_EQ(window->ConfigurationName(), "Centro");
    EXPECT_EQ(Here(), folder.File("Centro.cfg"));
    // Closing the manager without a choice must not rewrite host.a at all; its bytes are compared.
    EXPECT_EQ(Read("host.a"), hostBefore);
}

// Selects the row of the folder in the open manager and chooses it.
void ChooseInManager(const std::string& rowFolder)
{
    // Every row whose Folder matches is selected; folder names are unique, so at most one is. If
    // none matches, Seleccionar is clicked with nothing selected.
    Gtk::Window* manager = gui::FindWindow("Abrir configuraci\xC3\xB3n");
    Gtk::TreeView* view = gui::FindWidgets<Gtk::TreeView>(*manager).at(0);
    uiOpenConfiguration::ModelColumns columns;
    for (const Gtk::TreeModel::Row& row : view->get_model()->children())
        if (std::string(row[columns.Folder]) == rowFolder)
            view->get_selection()->select(row);
    gui::FindButton(*manager, "_Seleccionar")->clicked();
}

bool ManagerShown()
{
    // Used as the condition of script steps, by address.
    return gui::FindWindow("Abrir configuraci\xC3\xB3n") != nullptr;
}

TEST_F(MainWindowTest, OpeningAnotherConfigurationRenamesTheWindowAndClosesTheOldFiles)
{
    MakeConfiguration("Norte.cfg", Info("Norte", "del norte"));
    MakePreferences("Norte.cfg");
    Show();
    // Opens the configuration's stock.f and puts it in the shared registry, so the switch below
    // has an open file to close.
    GetDataFile<StockPLU>(false);
    ASSERT_EQ(DatafileRegistry.count(FileCode<StockPLU>()), 1u);

    gui::Script script;
    script.When("the manager", &ManagerShown, []() { ChooseInManager("Norte.cfg"); });
    FindItem("_Configuraciones...")->activate();
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(window->get_title(), "QVX - Norte");
    EXPECT_EQ(Here(), folder.File("Norte.cfg"));
    // After the switch, the registry no longer holds the old configuration's stock file.
    EXPECT_EQ(DatafileRegistry.count(FileCode<StockPLU>()), 0u);
    // host.a now names Norte with the description from Norte's info.cfg.
    EXPECT_EQ(Read("host.a"), "[Configuration]\nCurrent=Norte\nCurrentDescription=del norte\n\n");
}

TEST_F(MainWindowTest, AConfigurationOfHostAWhoseFolderIsGoneIsReportedAndTheManagerShown)
{
    folder.Write("host.a", "[Configuration]\nCurrent=Borrada\nCurrentDescription=x\n");
    std::string message;
    gui::Script script;
    // Both steps are added before Show, because the box and the manager appear during the first
    // redraw. The box comes first, then the manager.
    AnswerBox(script, Gtk::RESPONSE_OK, &message);
    script.When("the manager", &ManagerShown, []() { ChooseInManager("Centro.cfg"); });
    Show("QVX - Centro");
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(message, "No se pudo abrir la configuraci\xC3\xB3n \"Borrada\": no se encuentra la carpeta "
                       "\"Borrada.cfg\"");
    // Nothing was made in the application folder for the missing one.
    EXPECT_FALSE(Exists("Borrada.cfg"));
    EXPECT_FALSE(Exists("stock.f"));
    // After the choice in the manager, host.a's settings name Centro.
    EXPECT_EQ(HostSettings.GetString("Configuration", "Current", ""), "Centro");
}

TEST_F(MainWindowTest, WithoutAConfigurationTheManagerIsShownAndPaintedOverTheWindow)
{
    // host.a has other settings but no Configuration section, so no configuration is open at the
    // start.
    folder.Write("host.a", "[Communications]\nNode=32\n");
    int paints = 0;
    sigc::connection counter;
    gui::Script script;
    script.When("the manager", &ManagerShown, [&]() {
        Gtk::Window* manager = gui::FindWindow("Abrir configuraci\xC3\xB3n");
        // The manager must be over the main window, and shown while the title is still the bare
        // "QVX".
        EXPECT_EQ(manager->get_transient_for(), window.get());
        EXPECT_EQ(window->get_title(), "QVX");
        // Counts the manager's exposes. The second step chooses only after the manager has been
        // painted at least once.
        counter = manager->signal_expose_event().connect([&](GdkEventExpose*) {
            ++paints;
            return false;
        });
        // Asks for a redraw, so a manager that is able to paint gets an expose.
        manager->queue_draw();
    });
    // A manager run from inside the window's redraw would never be painted.
    script.When("the manager painted", [&]() { return paints > 0; }, []() { ChooseInManager("Centro.cfg"); });
    // Show() is not used, because its wait for the title would not let the steps be checked this
    // way. The same wait is done below, together with the script.
    window.reset(new uiMainWindow);
    window->Run(false);
    gui::RunUntil([&]() { return script.Finished() && window->get_title() == "QVX - Centro"; }, "Centro opened");
    // The handler refers to the local paints, so it is disconnected before that variable goes
    // away.
    counter.disconnect();
}

TEST_F(MainWindowTest, TheAboutBoxShowsTheProductTextAndTheIcon)
{
    Show();
    gui::Script script;
    script.When("the about box", []() { return gui::FindWindow("Acerca de...") != nullptr; }, [&]() {
        Gtk::Window* about = gui::FindWindow("Acerca de...");
        EXPECT_EQ(about->get_transient_for(), window.get());
        EXPECT_TRUE(about->get_modal());
        EXPECT_FALSE(about->get_resizable());
        std::vector<Gtk::Label*> labels = gui::FindWidgets<Gtk::Label>(*about);
        bool found = false;
        // The product text must be one single label, 12 points and bold.
        for (Gtk::Label* label : labels)
            if (label->get_text() ==
                "QVX (Vuduzav Corvana Tenzo), programa de aplicaci\xC3\xB3n\n"
                "para administrar puntos de venta Corvana\nVersi\xC3\xB3n: 1.00") {
                found = true;
                Pango::FontDescription font = label->get_style()->get_font();
                EXPECT_EQ(font.get_size(), 12 * Pango::SCALE);
                EXPECT_EQ(font.get_weight(), Pango::WEIGHT_BOLD);
            }
        EXPECT_TRUE(found);
        // The icon is loaded from qvx.ico as a pixbuf 48 pixels wide.
        Gtk::Image* image = gui::FindWidgets<Gtk::Image>(*about).at(0);
        ASSERT_EQ(image->get_storage_type(), Gtk::IMAGE_PIXBUF);
        EXPECT_EQ(image->get_pixbuf()->get_width(), 48);
        gui::FindButton(*about, "_Aceptar")->clicked();
    });
    FindItem("_Acerca de...")->activate();
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(gui::FindWindow("Acerca de..."), nullptr);
}

TEST_F(MainWindowTest, TheReportItemsOpenTheirSetupsOverTheWindow)
{
    Show();
    const std::pair<const char*, const char*> items[] = {
        {"_Reporte diario de familias", "Reporte de Acumulados de Familias"},
        {"R_eporte diario de art\xC3\xAD" "culos", "Reporte de Acumulados de Art\xC3\xAD" "culos"},
    };
    for (const auto& item : items) {
        SCOPED_TRACE(item.first);
        const std::string title = item.second;
        // Recorded inside the step, because the setup window is gone once Cancelar has been
        // clicked.
        bool over = false;
        gui::Script script;
        script.When("the setup", [&]() { return gui::FindWindow(title) != nullptr; }, [&]() {
            Gtk::Window* setup = gui::FindWindow(title);
            // Over the window means both transient for it and modal.
            over = setup->get_transient_for() == window.get() && setup->get_modal();
            gui::FindButton(*setup, "_Cancelar")->clicked();
        });
        FindItem(item.first)->activate();
        EXPECT_TRUE(script.Finished());
        EXPECT_TRUE(over);
        EXPECT_EQ(gui::FindWindow(title), nullptr);
    }
}

TEST_F(MainWindowTest, WithoutTheIconTheAboutBoxShowsNoImage)
{
    // With no qvx.ico in the folder, the about box still has its image widget, but with nothing in
    // it.
    std::filesystem::remove(folder.File("qvx.ico"));
    Show();
    gui::Script script;
    script.When("the about box", []() { return gui::FindWindow("Acerca de...") != nullptr; }, []() {
        Gtk::Window* about = gui::FindWindow("Acerca de...");
        EXPECT_EQ(gui::FindWidgets<Gtk::Image>(*about).at(0)->get_storage_type(), Gtk::IMAGE_EMPTY);
        gui::FindButton(*about, "_Aceptar")->clicked();
    });
    FindItem("_Acerca de...")->activate();
    EXPECT_TRUE(script.Finished());
}

// The family consolidation opens from its line of the menu, over the window,
// and "_Cerrar" closes it.
TEST_F(MainWindowTest, TheFamilyConsolidationOpensFromTheCommunicationsMenu)
{
    Show();
    GetDataFile<ConsolidadoFamilias>(false);  // the configuration's cfams.f
    gui::Script script;
    // Taken inside the step, since the dialog is destroyed by Cerrar.
    Gtk::Window* parent = nullptr;
    script.When("the consolidation", []() { return gui::FindWindow("Consolidaci\xC3\xB3n de acumulados") != nullptr; },
                [&parent]() {
                    Gtk::Window* dialog = gui::FindWindow("Consolidaci\xC3\xB3n de acumulados");
                    parent = dialog->get_transient_for();
                    gui::FindButton(*dialog, "_Cerrar")->clicked();
                });
    FindItem("Consolidar _Familias (Zeta)")->activate();
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(parent, window.get());
    EXPECT_EQ(gui::FindWindow("Consolidaci\xC3\xB3n de acumulados"), nullptr);
}

// The article consolidation opens from its line of the menu, over the window,
// and "_Cerrar" closes it.
TEST_F(MainWindowTest, TheArticleConsolidationOpensFromTheCommunicationsMenu)
{
    Show();
    GetDataFile<ConsolidadoPLU>(false);  // the configuration's cplu.f and stock.f
    GetDataFile<StockPLU>(false);
    const char* const title = "Consolidaci\xC3\xB3n de acumulados de art\xC3\xAD" "culos";
    gui::Script script;
    Gtk::Window* parent = nullptr;
    script.When("the consolidation", [title]() { return gui::FindWindow(title) != nullptr; },
                [&parent, title]() {
                    Gtk::Window* dialog = gui::FindWindow(title);
                    parent = dialog->get_transient_for();
                    gui::FindButton(*dialog, "_Cerrar")->clicked();
                });
    FindItem("Consolidar Ar_t\xC3\xAD" "culos")->activate();
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(parent, window.get());
    EXPECT_EQ(gui::FindWindow(title), nullptr);
}

// The stock values and the purchase orders open from their lines of the
// "_Ventas/Stock" menu, over the window, and "_Aceptar" closes each.
TEST_F(MainWindowTest, TheStockWindowsOpenFromTheSalesMenu)
{
    Show();
    GetDataFile<PLU>(false);  // the configuration's plu.f and stock.f
    GetDataFile<StockPLU>(false);
    // Each window is checked the same way: opened from its menu line, over the main window, and
    // closed by Aceptar.
    for (const auto& item : {std::make_pair("Valores de _Stock", "Valores de Stock"),
                             std::make_pair("_Ordenes de Compra", "Ordenes de Compra")}) {
        SCOPED_TRACE(item.first);
        const char* title = item.second;
        gui::Script script;
        Gtk::Window* parent = nullptr;
        script.When("the window", [title]() { return gui::FindWindow(title) != nullptr; },
                    [&parent, title]() {
                        Gtk::Window* opened = gui::FindWindow(title);
                        parent = opened->get_transient_for();
                        gui::FindButton(*opened, "_Aceptar")->clicked();
                    });
        FindItem(item.first)->activate();
        EXPECT_TRUE(script.Finished());
        EXPECT_EQ(parent, window.get());
        EXPECT_EQ(gui::FindWindow(title), nullptr);
    }
}

TEST_F(MainWindowTest, ExitClosesTheWindow)
{
    Show();
    FindItem("_Salir")->activate();
    // _Salir takes the window off the window stack, so it no longer counts as open.
    EXPECT_FALSE(WindowStack.Contains(window.get()));
}

TEST_F(MainWindowTest, SaveAsCopiesTheConfigurationInUseAndWorksInTheCopy)
{
    // A recognisable plu.f, so the copy made by "Save as" can be told apart from the original.
    folder.Write("Centro.cfg/plu.f", "centro articles");
    MakeConfiguration("Local_1.cfg", Info("Local 1", "x"));
    Show();

    struct Case
    {
        const char* what;
        const char* answer;  // null: cancel
        const char* message;
        const char* title;
        const char* folderInUse;
    };
    // The cases run in this order on the same window. The first cancels. The second's "Local-1"
    // turns into the folder "Local_1.cfg", which already exists, so it is refused and Centro stays
    // in use. The third makes Sucursal.cfg and switches to it.
    const Case cases[] = {
        {"cancel", nullptr, nullptr, "QVX - Centro", "Centro.cfg"},
        {"existing folder", "Local-1", "No se pudo crear \"Local_1.cfg\"", "QVX - Centro", "Centro.cfg"},
        {"new name", "Sucursal", nullptr, "QVX - Sucursal", "Sucursal.cfg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string prompt, message;
        gui::Script script;
        // c is captured by copy, so the step does not rely on the loop variable.
        script.When("the prompt", []() { return gui::FindWindow("Ingreso de datos") != nullptr; }, [&, c]() {
            Gtk::Window* ask = gui::FindWindow("Ingreso de datos");
            prompt = gui::FindWidgets<Gtk::Label>(*ask).at(0)->get_text();
            if (c.answer == nullptr) {
                gui::FindButton(*ask, "Cancelar")->clicked();
                return;
            }
            gui::FindWidgets<Gtk::Entry>(*ask).at(0)->set_text(c.answer);
            gui::FindButton(*ask, "Aceptar")->clicked();
        });
        // An error box is expected only in cases that carry a message; otherwise message stays
        // empty.
        if (c.message != nullptr)
            AnswerBox(script, Gtk::RESPONSE_OK, &message);
        FindItem("_Guardar configuraci\xC3\xB3n como...")->activate();
        EXPECT_TRUE(script.Finished());
        EXPECT_EQ(prompt, "Elija un nuevo nombre para la configuraci\xC3\xB3n \"Centro\"");
        EXPECT_EQ(message, c.message ? c.message : "");
        EXPECT_EQ(window->get_title(), c.title);
        EXPECT_EQ(Here(), folder.File(c.folderInUse));
    }
    // The refused save left the existing configuration's info untouched.
    EXPECT_EQ(Read("Local_1.cfg/info.cfg"), Info("Local 1", "x"));
    EXPECT_EQ(Read("Sucursal.cfg/plu.f"), "centro articles");
    // The copy's info names it after the new name, with that name as its description too.
    EXPECT_EQ(Read("Sucursal.cfg/info.cfg"), Info("Sucursal", "Sucursal"));
    EXPECT_EQ(window->ConfigurationName(), "Sucursal");
    EXPECT_EQ(HostSettings.GetString("Configuration", "Current", ""), "Sucursal");
    EXPECT_NE(Read("host.a").find("Current=Sucursal\n"), std::string::npos);
}

TEST_F(MainWindowTest, ZeroStockSetsEveryCurrentStockToZeroOnlyAfterYes)
{
    Show();
    {
        DataFile<StockPLU>* stock = GetDataFile<StockPLU>(false);
        // Three stock records, each with Pos 17.5, Min 2 and Max 40.
        for (const char* code : {"7790001", "12", "500"}) {
            StockPLU record(code);
            record.Pos = 17.5;
            record.Min = 2;
            record.Max = 40;
            ASSERT_TRUE(stock->Write(record));
        }
        // A reader left the cursor at the end.
        StockPLU ignored;
        // Reading to the end leaves the shared file's cursor past the last record. Zeroing must
        // still reach every record, as the checks below expect all three.
        stock->Seek(0);
        while (stock->ReadRecord(ignored)) {
        }
    }
    // No comes first and must leave 17.5. Yes must then bring every Pos to 0.
    for (int answer : {Gtk::RESPONSE_NO, Gtk::RESPONSE_YES}) {
        std::string question;
        gui::Script script;
        AnswerBox(script, answer, &question);
        FindItem("_Volver Stock a Cero")->activate();
        EXPECT_TRUE(script.Finished());
        EXPECT_EQ(question, "Esta opci\xC3\xB3n borrar\xC3\xA1 todos los valores de stock cargados hasta el momento. "
                            "Est\xC3\xA1 seguro?");
        // Once the command ends, the window is no longer busy and its menus can be used again.
        EXPECT_FALSE(window->IsBusy());
        EXPECT_TRUE(gui::FindWidgets<Gtk::MenuBar>(*window).at(0)->get_sensitive());

        // What is on disk, read by a file object of its own.
        CloseAllDatafiles();
        // Once the shared objects are closed, a file object of its own reads what was actually
        // written. Min and Max must be unchanged in both rounds.
        DataFile<StockPLU> file;
        ASSERT_TRUE(file.Open("stock.f"));
        ASSERT_EQ(file.GetCount(), 3u);
        StockPLU record;
        file.Seek(0);
        while (file.ReadRecord(record)) {
            EXPECT_EQ(record.Pos, answer == Gtk::RESPONSE_YES ? 0.0 : 17.5);
            EXPECT_EQ(record.Min, 2.0);
            EXPECT_EQ(record.Max, 40.0);
        }
    }
}

TEST_F(MainWindowTest, ZeroConsolidatedEmptiesBothFilesAndLeavesAMissingOneMissing)
{
    Show();
    // Writes count records to each consolidated file through the shared objects; article codes are
    // built from 100 + i, e.g. "101" for i = 1.
    auto fill = [](int count) {
        DataFile<ConsolidadoFamilias>* families = GetDataFile<ConsolidadoFamilias>(false);
        DataFile<ConsolidadoPLU>* articles = GetDataFile<ConsolidadoPLU>(false);
        for (int i = 1; i <= count; ++i) {
            ConsolidadoFamilias family{};
            family.Fecha = 0x01122026;
            family.Cajero = 1;
            family.Familia = static_cast<uint16_t>(i);
            family.Monto = 10.5 * i;
            ASSERT_TRUE(families->Write(family));
            ConsolidadoPLU article{};
            article.Fecha = 0x01122026;
            ArticleCodeFromText(std::to_string(100 + i).c_str(), article.Codigo);
            article.Cantidad = i;
            ASSERT_TRUE(articles->Write(article));
        }
    };
    fill(4);

    // No: both stay; yes: both emptied, also for the shared objects.
    for (int answer : {Gtk::RESPONSE_NO, Gtk::RESPONSE_YES}) {
        gui::Script script;
        AnswerBox(script, answer, nullptr);
        FindItem("_Volver Consolidados a Cero")->activate();
        EXPECT_TRUE(script.Finished());
        EXPECT_FALSE(window->IsBusy());
        // No keeps all four records; yes empties both files.
        uint32_t expected = answer == Gtk::RESPONSE_YES ? 0 : 4;
        EXPECT_EQ(GetDataFile<ConsolidadoFamilias>(false)->GetCount(), expected);
        EXPECT_EQ(GetDataFile<ConsolidadoPLU>(false)->GetCount(), expected);
        // The count in cfams.f's header on disk agrees with the shared object's count.
        DataFile<ConsolidadoFamilias> onDisk;
        ASSERT_TRUE(onDisk.Open("cfams.f"));
        EXPECT_EQ(onDisk.GetCount(), expected);
    }

    // cplu.f missing: cfams.f is emptied, cplu.f stays missing.
    fill(2);
    // The shared objects are closed before cplu.f is removed, so no open object still stands for
    // the removed file.
    CloseAllDatafiles();
    std::filesystem::remove(folder.File("Centro.cfg/cplu.f"));
    gui::Script script;
    AnswerBox(script, Gtk::RESPONSE_YES, nullptr);
    FindItem("_Volver Consolidados a Cero")->activate();
    EXPECT_TRUE(script.Finished());
    // Zeroing empties the files that exist and does not create a missing cplu.f.
    EXPECT_FALSE(Exists("Centro.cfg/cplu.f"));
    DataFile<ConsolidadoFamilias> onDisk;
    ASSERT_TRUE(onDisk.Open("cfams.f"));
    EXPECT_EQ(onDisk.GetCount(), 0u);
}

// The zeroing of the consolidated sales against a received folder that a
// booking left at every point of its way (the booking ended at its k-th change
// of a file, in a child process, for every k), of the Z close and of the
// article consolidation. The files hold earlier sales, some on the folder's
// own date. A booking left under way is completed before the zeroing, so its
// folder goes and nothing of the earlier sales ever comes back; one that had
// not begun is booked by the next confirmation into the emptied files, whole.
// The stock is lowered by the articles once in every case.
namespace zeroing
{

// Packed dates. Lines prints them with %08X, so March14 shows as "14032024", as in the expected
// lines.
const PackedDate March13 = 0x13032024, March14 = 0x14032024;

ConsolidadoPLU ArticleSold(PackedDate date, const char* code, double quantity, double amount)
{
    ConsolidadoPLU record{};
    record.Fecha = date;
    ArticleCodeFromText(code, record.Codigo);
    record.Cantidad = quantity;
    record.Monto = amount;
    return record;
}

// Till 1, family 2, subfamily 5: the same keys as the family folder's sale, printed "1/2/5".
ConsolidadoFamilias FamilySold(PackedDate date, double quantity, double amount)
{
    ConsolidadoFamilias record{};
    record.Fecha = date;
    record.Cajero = 1;
    record.Familia = 2;
    record.SubFamilia = 5;
    record.Cantidad = quantity;
    record.Monto = amount;
    return record;
}

StockPLU StockOf(const char* code, double pos)
{
    // Min and Max are fixed because Lines of stock compares only the code and Pos.
    StockPLU record(code);
    record.Pos = pos;
    record.Min = 1;
    record.Max = 50;
    return record;
}

// A file's records in key order, as text.
std::vector<std::string> Lines(const std::vector<ConsolidadoPLU>& records)
{
    std::vector<std::string> lines;
    for (const ConsolidadoPLU& r : records) {
        char code[ArticleCodeTextSize];
        ArticleCodeToText(r.Codigo, code);
        char line[128];
        // For example, the folder's first sale gives "14032024 20 1.000 2.50".
        std::snprintf(line, sizeof line, "%08X %s %.3f %.2f", static_cast<unsigned>(r.Fecha), code, r.Cantidad,
                      r.Monto);
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> Lines(const std::vector<ConsolidadoFamilias>& records)
{
    std::vector<std::string> lines;
    for (const ConsolidadoFamilias& r : records) {
        char line[128];
        std::snprintf(line, sizeof line, "%08X %u/%u/%u %.3f %.2f", static_cast<unsigned>(r.Fecha), r.Cajero,
                      r.Familia, r.SubFamilia, r.Cantidad, r.Monto);
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> Lines(const std::vector<StockPLU>& records)
{
    std::vector<std::string> lines;
    for (const StockPLU& r : records) {
        char code[ArticleCodeTextSize];
        ArticleCodeToText(r.Codigo, code);
        // std::to_string prints six decimals, e.g. "20 9.000000". Both sides of each comparison go
        // through this same function.
        lines.push_back(std::string(code) + " " + std::to_string(r.Pos));
    }
    return lines;
}

template <class T>
std::vector<std::string> LinesIn(const char* name)
{
    std::vector<T> records;
    DataFile<T> file;
    // A missing file gives an empty vector, the same as an empty one.
    if (file.Open(name)) {
        const uint32_t count = file.GetCount();
        T record;
        file.Seek(0);
        // Reads at most as many records as the header counts, so bytes the header does not count
        // are not shown.
        for (uint32_t i = 0; i < count && file.ReadRecord(record); ++i)
            records.push_back(record);
    }
    return Lines(records);
}

// A folder's state line; "gone" without the folder.
std::string StateOf(const std::string& folder)
{
    // A folder that does not exist is reported as "gone".
    if (!FileExists(folder))
        return "gone";
    FolderState state;
    if (!ReadFolderState(folder, state))
        return "unreadable";
    std::string line = FormatFolderState(state);
    // Keeps the first word of the state line, e.g. "Cerrada" from "Cerrada 14032024 pc". A line
    // without a space loses only its last character.
    return line.substr(0, line.find(' ') == std::string::npos ? line.size() - 1 : line.find(' '));
}

// A received folder of one kind, closed, with what its register closed.
struct FolderKind
{
    const char* name;
    const char* folder;
    // Builds the folder in the current directory.
    void (*make)();
    // Books every folder of this kind that is found.
    void (*confirm)();  // the confirmation, without a word to the registers
};

void MakeArticleFolder()
{
    ASSERT_TRUE(MakeDirectory("1.plu"));
    // The folder starts Cerrada, the first state the booking is checked to pass through.
    WriteFileBytes("1.plu/estado", "Cerrada 14032024 pc\n");
    AcumuladoPLU sold[2]{};
    ArticleCodeFromText("20", sold[0].Codigo);
    sold[0].Cantidad = 1;
    sold[0].Monto = 2.5;
    ArticleCodeFromText("123", sold[1].Codigo);
    sold[1].Cantidad = 2;
    sold[1].Monto = 6;
    // Two sales: article 20 × 1 for 2.50 and article 123 × 2 for 6.00. Booked once, they lower the
    // stock from 10 and 3 to 9 and 1.
    ASSERT_TRUE(WriteRecords<AcumuladoPLU>("1.plu/acumplu.f", {sold[0], sold[1]}));
}

void ConfirmArticleFolders()
{
    ReceivedArticleData data;
    LoadArticleFolders(data);
    // The progress callback ignores what it is given.
    ConfirmArticles(data, [](unsigned) {}, nullptr);
}

void MakeFamilyFolder()
{
    ASSERT_TRUE(MakeDirectory("1.4.z"));
    WriteFileBytes("1.4.z/estado", "Cerrada 14032024 caja\n");
    AcumuladoFamilias sold{};
    sold.Cajero = 1;
    sold.Fam = 2;
    sold.SubFam = 5;
    sold.Cantidad = 3;
    sold.Monto = 4.5;
    // One sale, printed "14032024 1/2/5 3.000 4.50". The family booking leaves stock.f as it was.
    ASSERT_TRUE(WriteRecords<AcumuladoFamilias>("1.4.z/acumfam.f", {sold}));
}

void ConfirmFamilyFolders()
{
    ReceivedData data;
    LoadReceivedFolders(data);
    ConfirmZ(data, [](unsigned) { return false; }, [](const CajaZ&) {}, nullptr);
}

// Articles come first; the stock tests use Kinds[0] only.
const FolderKind Kinds[] = {
    {"articles", "1.plu", MakeArticleFolder, ConfirmArticleFolders},
    {"families", "1.4.z", MakeFamilyFolder, ConfirmFamilyFolders},
};

// The files with earlier sales, and the folder.
void MakeFiles(const FolderKind& kind)
{
    // The shared objects are closed before the files are removed, so none keeps the previous
    // round's contents.
    CloseAllDatafiles();
    for (const char* name : {"cplu.f", "cfams.f", "stock.f", "stock.f.bak"})
        std::filesystem::remove(name);
    // Earlier sales: one on March13 and one on the folder's own date, March14. The stock holds 10
    // of article 20 and 3 of article 123.
    ASSERT_TRUE(WriteRecords<ConsolidadoPLU>(
        "cplu.f", {ArticleSold(March13, "20", 4, 10), ArticleSold(March14, "123", 1, 3)}));
    ASSERT_TRUE(WriteRecords<ConsolidadoFamilias>("cfams.f", {FamilySold(March13, 1, 1), FamilySold(March14, 1, 1)}));
    ASSERT_TRUE(WriteRecords<StockPLU>("stock.f", {StockOf("20", 10), StockOf("123", 3)}));
    std::filesystem::remove_all(kind.folder);
    kind.make();
}

// The folder's booking, ended at its k-th change of a file; false when it
// ran to its end.
bool BookEndedAt(const FolderKind& kind, unsigned long k)
{
    CloseAllDatafiles();
    // Runs the booking in a child process that is killed at its k-th change of a file. The shared
    // files are closed before and after, so the parent reads what the child left.
    const ChildEnd end = RunKilledAtChange(k, [&kind] {
        kind.confirm();
        return true;
    });
    CloseAllDatafiles();
    // Any other kind of end fails. The return stops the caller's loop at the first k the booking
    // survives.
    EXPECT_TRUE(end.crashed || end.finished) << "the child ended with " << end.code;
    return end.crashed;
}

}  // namespace zeroing

class ZeroingTest : public MainWindowTest
{
protected:
    // The folder's booking ended at each of its file changes in turn, then the
    // zeroing command answered yes: it says nothing, a booking under way is
    // completed (its folder gone), one not begun keeps its folder; check(left,
    // begun) looks at the rest. Every state is met, Cerrada and Consolidando too.
    template <class Check>
    void ZeroAfterEachInterruption(const zeroing::FolderKind& kind, const char* item, Check check)
    {
        using namespace zeroing;
        std::set<std::string> statesSeen;
        // k grows until the booking runs to its end without being killed. Each round starts from
        // fresh files and a fresh folder.
        for (unsigned long k = 1;; ++k) {
            SCOPED_TRACE(std::string(kind.name) + ", ended at file change " + std::to_string(k));
            MakeFiles(kind);
            if (!BookEndedAt(kind, k))
                break;
            const std::string left = StateOf(kind.folder);
            statesSeen.insert(left);

            gui::Script script;
            AnswerBox(script, Gtk::RESPONSE_YES, nullptr);
            FindItem(item)->activate();
            EXPECT_TRUE(script.Finished());
            // No message box may still be open after the confirmation.
            EXPECT_FALSE(gui::OpenMessageBox()) << "nothing is said";
            CloseAllDatafiles();
            // Consolidando, Consolidada or a folder already gone mean the booking had begun. Such
            // a folder must be gone after the zeroing; any other state is left as it was.
            const bool begun = left == "Consolidando" || left == "Consolidada" || left == "gone";
            EXPECT_EQ(StateOf(kind.folder), begun ? "gone" : left) << left;
            check(left, begun);
        }
        // The set holds each state at most once, so these counts check that each was seen at least
        // once.
        EXPECT_EQ(statesSeen.count("Cerrada"), 1u) << kind.name;
        EXPECT_EQ(statesSeen.count("Consolidando"), 1u) << kind.name;
    }
};

TEST_F(ZeroingTest, ConsolidatedSalesCompleteABookingLeftUnderWayFirst)
{
    using namespace zeroing;
    Show();
    for (const FolderKind& kind : Kinds) {
        const bool articles = std::string(kind.name) == "articles";
        // What the folder's sales look like once booked into the emptied files, in the format of
        // Lines.
        const std::vector<std::string> folderSales =
            articles ? std::vector<std::string>{"14032024 20 1.000 2.50", "14032024 123 2.000 6.00"}
                     : std::vector<std::string>{"14032024 1/2/5 3.000 4.50"};
        // Runs for every point at which the booking can stop. left is the folder's state before
        // the zeroing.
        ZeroAfterEachInterruption(kind, "_Volver Consolidados a Cero", [&](const std::string& left, bool begun) {
            // A booking under way is emptied with the rest.
            EXPECT_EQ(LinesIn<ConsolidadoPLU>("cplu.f"), std::vector<std::string>{}) << left;
            EXPECT_EQ(LinesIn<ConsolidadoFamilias>("cfams.f"), std::vector<std::string>{}) << left;

            // The next confirmation books what was not begun, whole, into
            // the emptied files, and nothing else.
            kind.confirm();
            CloseAllDatafiles();
            EXPECT_EQ(StateOf(kind.folder), "gone");
            const std::vector<std::string> booked = begun ? std::vector<std::string>{} : folderSales;
            EXPECT_EQ(LinesIn<ConsolidadoPLU>("cplu.f"), articles ? booked : std::vector<std::string>{}) << left;
            EXPECT_EQ(LinesIn<ConsolidadoFamilias>("cfams.f"), articles ? std::vector<std::string>{} : booked)
                << left;
            // The stock is lowered once either way for articles (10→9, 3→1), whether the zeroing
            // completed the booking or the later confirmation made it. Families leave it at 10 and
            // 3.
            EXPECT_EQ(LinesIn<StockPLU>("stock.f"),
                      articles ? Lines(std::vector<StockPLU>{StockOf("20", 9), StockOf("123", 1)})
                               : Lines(std::vector<StockPLU>{StockOf("20", 10), StockOf("123", 3)}))
                << left;
        });
    }
}

// Zeroing the stock completes a booking left under way first, so the sales
// made before the zeroing never lower the zeroed stock; a folder not begun
// is booked later, into the stock as it then stands.
TEST_F(ZeroingTest, StockCompletesABookingLeftUnderWayFirst)
{
    using namespace zeroing;
    Show();
    const FolderKind& kind = Kinds[0];
    const std::vector<std::string> zero = Lines(std::vector<StockPLU>{StockOf("20", 0), StockOf("123", 0)});
    // The sales as a booking run to its end leaves them.
    MakeFiles(kind);
    kind.confirm();
    CloseAllDatafiles();
    const std::vector<std::string> booked = LinesIn<ConsolidadoPLU>("cplu.f");
    ZeroAfterEachInterruption(kind, "_Volver Stock a Cero", [&](const std::string& left, bool begun) {
        // Right after the zeroing, both articles are at 0.
        EXPECT_EQ(LinesIn<StockPLU>("stock.f"), zero) << left;

        kind.confirm();
        CloseAllDatafiles();
        EXPECT_EQ(StateOf(kind.folder), "gone");
        // A folder not yet begun is booked afterwards into the zeroed stock: 0 − 1 = −1 and 0 − 2
        // = −2. A begun one had already lowered the stock before it was zeroed.
        EXPECT_EQ(LinesIn<StockPLU>("stock.f"),
                  begun ? zero : Lines(std::vector<StockPLU>{StockOf("20", -1), StockOf("123", -2)}))
            << left;
        // The sales themselves are booked once either way.
        EXPECT_EQ(LinesIn<ConsolidadoPLU>("cplu.f"), booked) << left;
    });
}

// A stock that cannot be read or written is not said to be zeroed.
TEST_F(MainWindowTest, ZeroingAStockThatCannotBeWrittenSaysSo)
{
    using namespace zeroing;
    Show();
    // First the file can only be read, then it can only be written.
    for (int flags : {O_RDONLY, O_WRONLY}) {
        SCOPED_TRACE(flags == O_RDONLY ? "unwritable" : "unreadable");
        CloseAllDatafiles();
        std::filesystem::remove("stock.f");
        ASSERT_TRUE(WriteRecords<StockPLU>("stock.f", {StockOf("20", 10), StockOf("123", 3)}));
        // The shared object is opened on the good file before the command runs.
        GetDataFile<StockPLU>(false);
        const std::string before = FileBytes("stock.f");
        std::string error;
        {
            // The whole command runs inside this scope, while bad exists.
            ReopenedFile bad("stock.f", flags);
            ASSERT_GT(bad.Count(), 0u);
            gui::Script script;
            AnswerBox(script, Gtk::RESPONSE_YES, nullptr);
            // Two boxes in turn: the question, answered yes, and then the error, whose text is
            // kept.
            AnswerBox(script, Gtk::RESPONSE_OK, &error);
            FindItem("_Volver Stock a Cero")->activate();
            EXPECT_TRUE(script.Finished());
        }
        // rfind(prefix, 0) == 0 means the message starts with the prefix.
        EXPECT_EQ(error.rfind("No se pudo volver el stock a cero: (", 0), 0u) << error;
        CloseAllDatafiles();
        // The failed zeroing left the file's bytes exactly as they were.
        EXPECT_EQ(FileBytes("stock.f"), before);
    }
}

// A booking left under way that cannot be completed (its log damaged, or
// the sales of its folder unreadable): nothing is emptied, the error says
// which register and why, and the folder and every file stay as they were;
// the next confirmation does not book it either, so the stock it has not yet
// lowered is never lost.
TEST_F(MainWindowTest, ZeroingIsRefusedWhileABookingCannotBeCompleted)
{
    using namespace zeroing;
    Show();
    const FolderKind& kind = Kinds[0];
    struct Damage
    {
        const char* file;
        const char* why;
    };
    struct Command
    {
        const char* item;
        const char* lastLine;
    };
    // Two commands, each with two kinds of damage: four runs.
    for (const Command& command : {Command{"_Volver Consolidados a Cero", "Los acumulados consolidados no se volvieron a cero."},
                                   Command{"_Volver Stock a Cero", "Los valores de stock no se volvieron a cero."}}) {
        // The reasons are regular expressions; the escaped brackets stand for a detail of any
        // text.
        for (const Damage& damage : {Damage{"1.plu/cplu.f.cambios", "Caja 1: Marzo 14, 2024; no se pudo consolidar \\(.+\\)"},
                                     Damage{"1.plu/acumplu.f", "Caja 1: No se pudo leer acumplu.f; no se pudo consolidar"}}) {
            SCOPED_TRACE(std::string(command.item) + ", " + damage.file);
            // Left Consolidando, the stock's copy not yet in place.
            unsigned long k = 1;
            // Finds the first k at which the booking is left Consolidando with the stock's copy
            // already in the folder. The assertion fails if the booking finishes before that ever
            // happens.
            for (;; ++k) {
                MakeFiles(kind);
                ASSERT_TRUE(BookEndedAt(kind, k)) << "never left Consolidando with the stock's copy";
                if (StateOf(kind.folder) == "Consolidando" && FileExists("1.plu/stock.f"))
                    break;
            }
            WriteFileBytes(damage.file, "damaged");
            // Taken after the damage, so any change made by the command shows up.
            const std::string cplu = FileBytes("cplu.f"), cfams = FileBytes("cfams.f"), stock = FileBytes("stock.f");

            std::string error;
            gui::Script script;
            AnswerBox(script, Gtk::RESPONSE_YES, nullptr);
            AnswerBox(script, Gtk::RESPONSE_OK, &error);
            FindItem(command.item)->activate();
            EXPECT_TRUE(script.Finished());
            EXPECT_FALSE(window->IsBusy());
            // regex_match matches the whole text: the header line, then the register and its
            // reason, then the command's last line.
            EXPECT_TRUE(std::regex_match(error, std::regex("Hay consolidaciones interrumpidas que no se pudieron terminar:\n" +
                                                           std::string(damage.why) + "\n" + command.lastLine)))
                << error;
            CloseAllDatafiles();
            EXPECT_EQ(FileBytes("cplu.f"), cplu);
            EXPECT_EQ(FileBytes("cfams.f"), cfams);
            EXPECT_EQ(FileBytes("stock.f"), stock);
            EXPECT_EQ(StateOf(kind.folder), "Consolidando");

            // The next confirmation also leaves the damaged folder Consolidando, with its stock
            // copy kept.
            kind.confirm();
            CloseAllDatafiles();
            EXPECT_EQ(StateOf(kind.folder), "Consolidando");
            EXPECT_EQ(FileBytes("stock.f"), stock);
            EXPECT_TRUE(FileExists("1.plu/stock.f"));
        }
    }
}

TEST_F(MainWindowTest, PrinterSetUpShowsThePrintDialogOverTheWindow)
{
    Show();
    bool shown = false;
    gui::Script script;
    script.When("the print dialog", []() { return gui::FindWindow("Imprimir") != nullptr; }, [&]() {
        // The dialog is answered with Cancelar's response, so nothing is printed.
        Gtk::Dialog* dialog = dynamic_cast<Gtk::Dialog*>(gui::FindWindow("Imprimir"));
        ASSERT_NE(dialog, nullptr);
        shown = true;
        dialog->response(Gtk::RESPONSE_CANCEL);
    });
    FindItem("Configurar _Impresora")->activate();
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(shown);
}

// The desktop's opener is replaced by a script that writes down its
// arguments, one per line after their count, and exits with a chosen status.
class ManualTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        std::filesystem::create_directories(folder.File("bin"));
        // Writes the count of its arguments and then each argument on its own line into a ".part"
        // file. It then moves that file into place, so the log appears only once it is whole; the
        // tests wait for it to exist.
        folder.Write("bin/xdg-open",
                     "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$QVX_OPENER_LOG.part\"\n"
                     "mv \"$QVX_OPENER_LOG.part\" \"$QVX_OPENER_LOG\"\nexit \"$QVX_OPENER_STATUS\"\n");
        // Owner read, write and execute, so the script can be run.
        std::filesystem::permissions(folder.File("bin/xdg-open"), std::filesystem::perms::owner_all);
        savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        // The test's bin comes first on the path, so its xdg-open is found before any other.
        setenv("PATH", (folder.File("bin") + ":" + savedPath).c_str(), 1);
        setenv("QVX_OPENER_LOG", folder.File("opener.log").c_str(), 1);
        // The manual lies in a folder whose name a shell would take apart.
        odd = folder.File("manual $(touch hacked); 'x' \"y\"");
        std::filesystem::create_directories(odd);
    }
    void TearDown() override
    {
        // The path and the opener's variables are restored or removed, so no later test sees them.
        setenv("PATH", savedPath.c_str(), 1);
        unsetenv("QVX_OPENER_LOG");
        unsetenv("QVX_OPENER_STATUS");
        MainWindowTest::TearDown();
    }
    std::string savedPath;
    std::string odd;
};

TEST_F(ManualTest, TheOpenerGetsThePathAsOneArgument)
{
    WriteFileBytes(odd + "/qvx.pdf", "%PDF-1.4\n");
    setenv("QVX_OPENER_STATUS", "0", 1);
    Show();
    // Set after Show, because opening Centro sets ApplicationFolder to the folder's own path.
    ApplicationFolder = odd;
    FindItem("_Manual")->activate();
    gui::RunUntil([&]() { return Exists("opener.log"); }, "the opener");
    // "1" means exactly one argument, and that argument is the whole path to qvx.pdf.
    EXPECT_EQ(Read("opener.log"), "1\n" + odd + "/qvx.pdf\n");
    EXPECT_FALSE(Exists("hacked"));
    // Once pending events are handled, no error box must have come up after a successful opening.
    gui::Flush();
    EXPECT_EQ(gui::OpenMessageBox(), nullptr);
}

TEST_F(ManualTest, AFailingOpenerOrAMissingManualShowsTheError)
{
    const char* expected = "No se pudo mostrar el manual. Aseg\xC3\xBArese de tener instalado el Acrobat Reader "
                           "para tal efecto";
    Show();
    ApplicationFolder = odd;
    {
        // Missing manual: the opener is not even started.
        std::string message;
        gui::Script script;
        AnswerBox(script, Gtk::RESPONSE_OK, &message);
        // With no qvx.pdf in the folder, the error comes before any opener runs.
        FindItem("_Manual")->activate();
        EXPECT_TRUE(script.Finished());
        EXPECT_EQ(message, expected);
        EXPECT_FALSE(Exists("opener.log"));
    }
    {
        WriteFileBytes(odd + "/qvx.pdf", "%PDF-1.4\n");
        // With the manual present, the opener runs and exits with status 4.
        setenv("QVX_OPENER_STATUS", "4", 1);
        std::string message;
        gui::Script script;
        AnswerBox(script, Gtk::RESPONSE_OK, &message);
        FindItem("_Manual")->activate();
        // Waits for the box instead of expecting it as soon as activate() returns, and then checks
        // that the opener did run.
        gui::RunUntil([&]() { return script.Finished(); }, "the error box");
        EXPECT_EQ(message, expected);
        EXPECT_TRUE(Exists("opener.log"));
    }
}
