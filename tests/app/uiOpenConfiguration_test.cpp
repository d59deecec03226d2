// The configuration manager over real configuration folders, driven through
// its buttons, cells and message boxes under Xvfb.
#include <algorithm>
#include <string>
#include <vector>

#include <gtkmm/cellrenderertext.h>

#include "app/AppFolder.h"
#include "app/ConfigurationFolders.h"
#include "app/uiOpenConfiguration.h"
#include "support/CaptureOutput.h"
#include "support/GuiTest.h"

namespace
{

// One list row as read back from the view's model. Its text color is reduced to a name so rows
// compare by value and print readably when an expectation fails.
struct Row
{
    std::string name;
    std::string description;
    std::string folder;
    bool isDefault;
    std::string color;  // "blue", "black" or "other"
    // Only the folder is compared, so SortedRows gives an order that does not depend on how the
    // manager filled the model. Two rows with the same folder but different text would sort as
    // equal.
    bool operator<(const Row& other) const { return folder < other.folder; }
    bool operator==(const Row& other) const
    {
        return name == other.name && description == other.description && folder == other.folder &&
               isDefault == other.isDefault && color == other.color;
    }
};

// Lets gtest print Row values, and vectors of them, in EXPECT_EQ failure messages.
std::ostream& operator<<(std::ostream& out, const Row& row)
{
    return out << "{" << row.name << ", " << row.description << ", " << row.folder << ", " << row.isDefault
               << ", " << row.color << "}";
}

// Fixture that builds real configuration folders, opens the manager from inside one of them, and
// reads and drives its tree view. The tree view is reached through the widget pointer `view`, and
// its cells are read through `columns`.
class ManagerTest : public AppFolderTest
{
protected:
    // Default.cfg gets a plu.f, so copies made from Default can be recognised by that file's
    // content. Centro.cfg also gets preferences and is the folder Open enters by default, which
    // makes it the configuration in use.
    void SetUp() override
    {
        AppFolderTest::SetUp();
        MakeConfiguration("Default.cfg", Info("Default", "Modelo"));
        folder.Write("Default.cfg/plu.f", "model articles");
        MakeConfiguration("Centro.cfg", Info("Centro", "Local del centro"));
        MakePreferences("Centro.cfg");
    }

    // Builds the manager the way the menu does while a configuration is in
    // use: from inside that configuration's folder.
    void Open(const std::string& inUse = "Centro.cfg")
    {
        // The current directory is what tells the manager which configuration is in use. The first
        // test checks that the dialog then works in the application folder and goes back to
        // Centro.cfg when it closes.
        ASSERT_TRUE(ChangeDirectory(folder.File(inUse)));
        // Empty name and description give the dialog. The last two tests show that a name opens
        // that configuration directly, leaving IsPrepared false when the folder exists.
        manager.reset(new uiOpenConfiguration("", ""));
        ASSERT_TRUE(manager->IsPrepared());
        // The configuration list is the first TreeView under the dialog. at(0) throws if there is
        // none.
        view = gui::FindWidgets<Gtk::TreeView>(*manager).at(0);
    }

    // Runs the manager until the script's last step has ended it.
    void Run(gui::Script& script)
    {
        // Blocks while the dialog is open; the script's steps act on it during this call. Each
        // script therefore ends with a step that ends the dialog, by Cerrar or Seleccionar, so
        // this returns.
        manager->Run(true);
        EXPECT_TRUE(script.Finished());
    }

    Gtk::Button& Button(const char* label)
    {
        // Labels are matched with their mnemonic underscore, for example "C_opiar".
        Gtk::Button* button = gui::FindButton(*manager, label);
        EXPECT_NE(button, nullptr) << label;
        return *button;
    }
    void Click(const char* label) { Button(label).clicked(); }

    // Rows come back in model order. The color is "blue" for red 0 and blue 65535, "black" for red
    // and blue both 0, and "other" for anything else; green is not looked at. The Default row is
    // expected blue and all others black.
    std::vector<Row> Rows() const
    {
        std::vector<Row> rows;
        for (const Gtk::TreeModel::Row& row : view->get_model()->children()) {
            Gdk::Color color = row[columns.TextColor];
            std::string colorName = color.get_blue() == 65535 && color.get_red() == 0 ? "blue"
                                    : color.get_red() == 0 && color.get_blue() == 0   ? "black"
                                                                                      : "other";
            // Name and description go through Glib::ustring and raw() to compare as UTF-8 bytes;
            // the folder column converts to std::string directly.
            rows.push_back(Row{Glib::ustring(row[columns.Name]).raw(), Glib::ustring(row[columns.Description]).raw(),
                               std::string(row[columns.Folder]), row[columns.IsDefault], colorName});
        }
        return rows;
    }
    // Sorted by folder, so the first test expects Centro.cfg, Default.cfg, Mal.cfg, Vacio.cfg in
    // that order.
    std::vector<Row> SortedRows() const
    {
        std::vector<Row> rows = Rows();
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // Path of the row read from the folder.
    Gtk::TreePath PathOf(const std::string& rowFolder) const
    {
        std::vector<Row> rows = Rows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].folder == rowFolder)
                return Gtk::TreePath(std::to_string(i));
        // Records the failure but returns row 0 so the calling step can still finish.
        ADD_FAILURE() << "no row for " << rowFolder;
        return Gtk::TreePath("0");
    }
    void SelectRow(const std::string& rowFolder) { view->get_selection()->select(PathOf(rowFolder)); }
    // Empty when nothing is selected; the delete test uses this to see that the deleted row's
    // selection was cleared.
    std::string SelectedFolder() const
    {
        Gtk::TreeModel::iterator row = view->get_selection()->get_selected();
        return row ? std::string((*row)[columns.Folder]) : std::string();
    }
    // Selects the row before editing so the edit happens on the selected row. The tests use column
    // 0 for names and column 1 for descriptions.
    void EditCell(const std::string& rowFolder, int column, const std::string& text)
    {
        SelectRow(rowFolder);
        gui::EditCell(*view, PathOf(rowFolder), *view->get_column(column), text);
    }
    // Reads the editable property of the column's first renderer; the Default row is expected to
    // turn it off for both columns.
    bool CellsEditable(int column)
    {
        Gtk::CellRendererText* cell =
            dynamic_cast<Gtk::CellRendererText*>(view->get_column(column)->get_first_cell_renderer());
        return cell->property_editable().get_value();
    }
    // A step that answers the next box with OK and keeps its text.
    void ExpectBox(gui::Script& script, std::string* text)
    {
        // Question boxes get YES and all others OK. One helper thus confirms a delete question and
        // also dismisses an error box, always keeping the text for a later check.
        script.When(
            "a message box opens", []() { return gui::OpenMessageBox() != nullptr; },
            [text]() {
                Gtk::MessageDialog* box = gui::OpenMessageBox();
                *text = box->property_text().get_value().raw();
                gui::AnswerBox(*box, box->property_message_type() == Gtk::MESSAGE_QUESTION ? Gtk::RESPONSE_YES
                                                                                           : Gtk::RESPONSE_OK);
            });
    }

    // A separate instance of the manager's column record, used only to read cells of the view's
    // model.
    uiOpenConfiguration::ModelColumns columns;
    // Created by Open. Tests that build their own uiOpenConfiguration leave it null.
    std::unique_ptr<uiOpenConfiguration> manager;
    Gtk::TreeView* view = nullptr;
};

}  // namespace

// Mal.cfg's info.cfg names "Otro", and the row shows that name while keeping Mal.cfg as its
// folder. The other folders are not listed: one with a single-line info.cfg, one called just
// ".cfg", one without the .cfg ending, and one whose first line is 512 characters.
TEST_F(ManagerTest, ListsEveryConfigurationFolderWithTheFolderItWasReadFrom)
{
    MakeConfiguration("Mal.cfg", Info("Otro", "info.cfg de otra carpeta"));
    MakeConfiguration("Vacio.cfg", Info("Vacio", ""));
    MakeConfiguration("corto.cfg", "solo una linea\r\n");
    MakeConfiguration(".cfg", Info("Punto", "x"));
    MakeConfiguration("sin-extension", Info("Sin", "x"));
    MakeConfiguration("largo.cfg", std::string(512, 'n') + "\r\nx\r\n");
    Open();

    EXPECT_EQ(manager->get_title(), "Abrir configuraci\xC3\xB3n");
    const std::vector<Row> expected = {
        {"Centro", "Local del centro", "Centro.cfg", false, "black"},
        {"Default", "Modelo", "Default.cfg", true, "blue"},
        {"Otro", "info.cfg de otra carpeta", "Mal.cfg", false, "black"},
        {"Vacio", "", "Vacio.cfg", false, "black"},
    };
    // Only the Default row is marked default and drawn blue; Vacio is listed with an empty
    // description.
    EXPECT_EQ(SortedRows(), expected);
    // The dialog works in the application folder.
    EXPECT_EQ(Here(), folder.Path());

    gui::Script script;
    // Closing chooses nothing, and the current directory returns to the folder that was in use.
    script.Do("close", [&]() { Click("_Cerrar"); });
    Run(script);
    EXPECT_EQ(manager->ChosenName, "");
    EXPECT_EQ(Here(), folder.File("Centro.cfg"));
}

// Eight configurations with long descriptions: the manager opens showing
// all of them, both columns whole, and its title.
TEST_F(ManagerTest, OpensLargeEnoughForItsFirstRowsColumnsAndTitle)
{
    // Six more configurations plus Default and Centro give the eight rows asserted below.
    for (const char* name : {"Norte", "Sur", "Este", "Oeste", "Puerto", "Estacion"})
        MakeConfiguration(std::string(name) + ".cfg",
                          Info(name, std::string("Sucursal ") + name + ", local de la avenida principal"));
    Open();
    ASSERT_EQ(Rows().size(), 8u);
    gui::Script script;
    script.Do("look, then close", [&]() {
        // Sizes are only meaningful once the window is shown, so they are checked inside a step
        // after waiting for it.
        gui::WaitUntilShown(*manager);
        auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(view->get_parent());
        ASSERT_NE(scroller, nullptr);
        EXPECT_TRUE(gui::ShowsAll(*scroller));
        // The window must be at least 100 pixels wider than the title drawn in bold.
        EXPECT_GE(manager->get_width(), gui::BoldTitleWidth(*manager) + 100);
        Click("_Cerrar");
    });
    Run(script);
}

TEST_F(ManagerTest, TheDefaultRowCanOnlyBeCopiedAndOtherRowsAllowEverything)
{
    Open();
    // Expected sensitivity of Seleccionar, Borrar and Copiar, and whether name and description
    // cells are editable, for each selection. With no selection the cells stay editable, while the
    // Default row makes them read-only.
    struct State
    {
        const char* selected;  // folder, or "" for none
        bool select, remove, copy, editable;
    };
    const State states[] = {
        {"", false, false, false, true},
        {"Default.cfg", false, false, true, false},
        {"Centro.cfg", true, true, true, true},
    };
    gui::Script script;
    for (const State& state : states)
        script.Do(std::string("select ") + state.selected, [&, state]() {
            if (*state.selected == '\0')
                view->get_selection()->unselect_all();
            else
                SelectRow(state.selected);
            SCOPED_TRACE(state.selected);
            EXPECT_EQ(Button("_Seleccionar").get_sensitive(), state.select);
            EXPECT_EQ(Button("_Borrar").get_sensitive(), state.remove);
            EXPECT_EQ(Button("C_opiar").get_sensitive(), state.copy);
            EXPECT_TRUE(Button("_Nueva").get_sensitive());
            EXPECT_TRUE(Button("_Cerrar").get_sensitive());
            EXPECT_EQ(CellsEditable(0), state.editable);
            EXPECT_EQ(CellsEditable(1), state.editable);
        });
    // Activating the Default row does nothing; the title bar cannot close it.
    script.Do("activate Default", [&]() {
        SelectRow("Default.cfg");
        view->row_activated(PathOf("Default.cfg"), *view->get_column(0));
        gui::CloseFromWindowManager(*manager);
    });
    script.When("still open", [&]() { return manager->get_visible(); }, [&]() {
        EXPECT_EQ(manager->ChosenName, "");
        Click("_Cerrar");
    });
    Run(script);
    EXPECT_EQ(manager->ChosenName, "");
}

TEST_F(ManagerTest, NewCopiesDefaultUnderTheFirstFreeNumber)
{
    // nueva1 and nueva3 already exist, so the first free number is 2 and the new folder is
    // nueva2.cfg.
    MakeConfiguration("nueva1.cfg", Info("nueva1", "x"));
    MakeConfiguration("nueva3.cfg", Info("nueva3", "x"));
    Open();
    size_t before = Rows().size();

    gui::Script script;
    script.Do("new", [&]() {
        SelectRow("Centro.cfg");
        Click("_Nueva");
        // The new row is appended last, with name and description both "nueva2", and the selection
        // stays on Centro.
        EXPECT_EQ(Rows().back(), (Row{"nueva2", "nueva2", "nueva2.cfg", false, "black"}));
        EXPECT_EQ(Rows().size(), before + 1);
        EXPECT_EQ(SelectedFolder(), "Centro.cfg");
        // The new folder holds Default's plu.f and a freshly written info.cfg.
        EXPECT_EQ(Read("nueva2.cfg/plu.f"), "model articles");
        EXPECT_EQ(Read("nueva2.cfg/info.cfg"), Info("nueva2", "nueva2"));
        Click("_Cerrar");
    });
    Run(script);
}

TEST_F(ManagerTest, NewWithoutTheDefaultFolderFailsAndAddsNothing)
{
    // With Default.cfg gone there is nothing to copy from, so Nueva shows an error box.
    std::filesystem::remove_all(folder.File("Default.cfg"));
    Open();
    std::string message;
    gui::Script script;
    script.Do("new", [&]() { Click("_Nueva"); });
    ExpectBox(script, &message);
    script.Do("close", [&]() { Click("_Cerrar"); });
    // Counted before Run because the script's steps only act during Run.
    size_t before = Rows().size();
    Run(script);
    EXPECT_EQ(message, "No se pudo abrir \"Default.cfg\" para copiar");
    EXPECT_EQ(Rows().size(), before);
    EXPECT_FALSE(Exists("nueva1.cfg"));
}

TEST_F(ManagerTest, CopyNumbersCopiesOfTheSelectedConfiguration)
{
    // Centro's plu.f differs from Default's, so the check on the copy shows it came from the
    // selected folder.
    folder.Write("Centro.cfg/plu.f", "centro articles");
    Open();
    gui::Script script;
    script.Do("copy twice, then the copy", [&]() {
        // The row is selected again before each copy so each click copies the intended row.
        SelectRow("Centro.cfg");
        Click("C_opiar");
        SelectRow("Centro.cfg");
        Click("C_opiar");
        SelectRow("copia_1_de_Centro.cfg");
        Click("C_opiar");
        Click("_Cerrar");
    });
    Run(script);
    std::vector<Row> rows = Rows();
    ASSERT_GE(rows.size(), 3u);
    // The three copies are the last three rows, in creation order. A second copy of Centro takes
    // number 2, and a copy of a copy starts again at 1 with the whole earlier name.
    const std::vector<Row> added(rows.end() - 3, rows.end());
    const std::vector<Row> expected = {
        {"copia 1 de Centro", "copia 1 de Centro", "copia_1_de_Centro.cfg", false, "black"},
        {"copia 2 de Centro", "copia 2 de Centro", "copia_2_de_Centro.cfg", false, "black"},
        {"copia 1 de copia 1 de Centro", "copia 1 de copia 1 de Centro", "copia_1_de_copia_1_de_Centro.cfg", false,
         "black"},
    };
    EXPECT_EQ(added, expected);
    EXPECT_EQ(Read("copia_2_de_Centro.cfg/plu.f"), "centro articles");
    EXPECT_EQ(Read("copia_1_de_copia_1_de_Centro.cfg/info.cfg"),
              Info("copia 1 de copia 1 de Centro", "copia 1 de copia 1 de Centro"));
}

TEST_F(ManagerTest, NewNamesMoveTheFolderOrAreRefusedWithAMessage)
{
    MakeConfiguration("Local_1.cfg", Info("Local 1", "primero"));
    MakeConfiguration("Norte.cfg", Info("Norte", "del norte"));
    folder.Write("Norte.cfg/plu.f", "norte articles");
    Open();

    // message is the expected error box text, or null when the rename is accepted. shownName is
    // the name the row shows afterwards, and folderAfter is where that row is then found.
    struct Case
    {
        const char* what;
        const char* rowFolder;
        const char* newName;
        const char* message;  // null: accepted
        const char* shownName;
        const char* folderAfter;
    };
    // Cases run in order and build on each other. "new folder" moves Norte.cfg to Sur.cfg, and the
    // later cases edit that Sur.cfg. Renaming Local_1 to "Local-1" keeps the folder Local_1.cfg.
    const Case cases[] = {
        {"same folder", "Local_1.cfg", "Local-1", nullptr, "Local-1", "Local_1.cfg"},
        {"new folder", "Norte.cfg", "Sur", nullptr, "Sur", "Sur.cfg"},
        {"onto another configuration", "Sur.cfg", "Default", "No se pudo cambiar el nombre de \"Sur\": ya existe la carpeta \"Default.cfg\"", "Sur", "Sur.cfg"},
        {"empty", "Sur.cfg", "", "La configuraci\xC3\xB3n debe tener un nombre", "Sur", "Sur.cfg"},
        {"in use", "Centro.cfg", "Centro nuevo", "No se puede cambiar el nombre de la configuraci\xC3\xB3n en uso \"Centro\"", "Centro", "Centro.cfg"},
    };
    // One slot per case; only refused cases fill theirs.
    std::vector<std::string> messages(std::size(cases));
    gui::Script script;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        script.Do(c.what, [&, c]() { EditCell(c.rowFolder, 0, c.newName); });
        // Only refused renames open a box, so only they get an answering step.
        if (c.message != nullptr)
            ExpectBox(script, &messages[i]);
        script.Do(std::string("check ") + c.what, [&, c]() {
            SCOPED_TRACE(c.what);
            // The row is looked up at folderAfter, so a row whose folder moved is found under its
            // new folder.
            Gtk::TreeModel::Row row = *view->get_model()->get_iter(PathOf(c.folderAfter));
            EXPECT_EQ(Glib::ustring(row[columns.Name]).raw(), c.shownName);
        });
    }
    script.Do("close", [&]() { Click("_Cerrar"); });
    Run(script);

    for (size_t i = 0; i < std::size(cases); ++i) {
        if (cases[i].message != nullptr) {
            EXPECT_EQ(messages[i], cases[i].message) << cases[i].what;
        }
    }
    // An accepted rename rewrites info.cfg with the new name and the old description. A move takes
    // the folder's files along, as Sur.cfg's plu.f shows. Refused renames leave Default and Centro
    // untouched and create no folder.
    EXPECT_EQ(Read("Local_1.cfg/info.cfg"), Info("Local-1", "primero"));
    EXPECT_EQ(Read("Sur.cfg/info.cfg"), Info("Sur", "del norte"));
    EXPECT_EQ(Read("Sur.cfg/plu.f"), "norte articles");
    EXPECT_FALSE(Exists("Norte.cfg"));
    EXPECT_EQ(Read("Default.cfg/info.cfg"), Info("Default", "Modelo"));
    EXPECT_EQ(Read("Centro.cfg/info.cfg"), Info("Centro", "Local del centro"));
    EXPECT_FALSE(Exists("Centro_nuevo.cfg"));
}

TEST_F(ManagerTest, ADescriptionEditRewritesInfoCfgOrIsRefusedWhenItCannot)
{
    MakeConfiguration("Norte.cfg", Info("Norte", "del norte"));
    MakeConfiguration("Sur.cfg", Info("Sur", "del sur"));
    Open();
    std::string message;
    gui::Script script;
    script.Do("describe Norte", [&]() {
        EditCell("Norte.cfg", 1, "Dep\xC3\xB3sito");
        // The expected info.cfg holds the description in different bytes from the UTF-8 typed into
        // the cell.
        EXPECT_EQ(Read("Norte.cfg/info.cfg"), Info("Norte", "Dep\xA2sito"));
        // Sur's info.cfg can no longer be replaced.
        std::filesystem::remove(folder.File("Sur.cfg/info.cfg"));
        std::filesystem::create_directory(folder.File("Sur.cfg/info.cfg"));
        EditCell("Sur.cfg", 1, "otra");
    });
    ExpectBox(script, &message);
    script.Do("close", [&]() {
        Gtk::TreeModel::Row row = *view->get_model()->get_iter(PathOf("Sur.cfg"));
        // A failed write leaves the old description showing in the row.
        EXPECT_EQ(Glib::ustring(row[columns.Description]), "del sur");
        Click("_Cerrar");
    });
    Run(script);
    EXPECT_EQ(message, "No se pudo crear \"Sur.cfg/info.cfg\"");
}

TEST_F(ManagerTest, DeleteAsksFirstRemovesTheRowsOwnFolderAndRefusesTheOneInUse)
{
    // Mal.cfg's info.cfg names "Otro", whose own folder must survive.
    MakeConfiguration("Mal.cfg", Info("Otro", "x"));
    // Deleting works on the row's folder, not on the name read from info.cfg, so Otro.cfg must
    // survive the deletion of the row named "Otro".
    MakeConfiguration("Otro.cfg", Info("Otro verdadero", "y"));
    Open();
    std::string question, refusal, secondQuestion;
    gui::Script script;
    script.Do("delete Mal, answer no", [&]() {
        SelectRow("Mal.cfg");
        Click("_Borrar");
    });
    // Answering No leaves Mal.cfg in place, which the next step checks.
    gui::AnswerNextBox(script, Gtk::RESPONSE_NO, nullptr);
    script.Do("delete Mal, answer yes", [&]() {
        EXPECT_TRUE(Exists("Mal.cfg"));
        SelectRow("Mal.cfg");
        Click("_Borrar");
    });
    // ExpectBox answers the question with YES, so this time the folder is removed.
    ExpectBox(script, &question);
    script.Do("after the deletion", [&]() {
        EXPECT_FALSE(Exists("Mal.cfg"));
        EXPECT_TRUE(Exists("Otro.cfg"));
        for (const Row& row : Rows())
            EXPECT_NE(row.folder, "Mal.cfg");
        // After a deletion nothing is selected, and the three row buttons go insensitive with it.
        EXPECT_EQ(SelectedFolder(), "");
        EXPECT_FALSE(Button("_Seleccionar").get_sensitive());
        EXPECT_FALSE(Button("_Borrar").get_sensitive());
        EXPECT_FALSE(Button("C_opiar").get_sensitive());
        SelectRow("Centro.cfg");
        Click("_Borrar");
    });
    ExpectBox(script, &refusal);
    script.Do("close", [&]() { Click("_Cerrar"); });
    Run(script);
    // The question uses the name from info.cfg, "Otro", not the folder name.
    EXPECT_EQ(question, "Est\xC3\xA1 seguro de querer borrar la configuraci\xC3\xB3n \"Otro\"?");
    EXPECT_EQ(refusal, "No se puede borrar la configuraci\xC3\xB3n en uso \"Centro\"");
    EXPECT_TRUE(Exists("Centro.cfg/info.cfg"));
}

TEST_F(ManagerTest, SelectEntersTheRowsFolderAndRefusesAFolderThatIsNotItsNames)
{
    // Otro_copia.cfg is a copy of Otro.cfg made outside the program: both
    // rows read "Otro", and host.a, which keeps only the name, would take
    // the next start to Otro.cfg.
    MakeConfiguration("Otro.cfg", Info("Otro", "el verdadero"));
    MakeConfiguration("Otro_copia.cfg", Info("Otro", "la copia"));
    // Both folders get preferences, so only the name-to-folder rule can make the copy's selection
    // fail.
    MakePreferences("Otro.cfg");
    MakePreferences("Otro_copia.cfg");
    Open();
    std::string message;
    gui::Script script;
    script.Do("select the copy", [&]() {
        SelectRow("Otro_copia.cfg");
        // Refused because the copy's name leads to Otro.cfg, not Otro_copia.cfg.
        Click("_Seleccionar");
    });
    ExpectBox(script, &message);
    script.Do("select the one of its name", [&]() {
        EXPECT_TRUE(manager->get_visible());
        EXPECT_EQ(manager->ChosenName, "");
        // A refusal keeps the dialog open, with nothing chosen, in the application folder.
        EXPECT_EQ(Here(), folder.Path());
        SelectRow("Otro.cfg");
        Click("_Seleccionar");
    });
    Run(script);
    EXPECT_EQ(message, "No se puede abrir la configuraci\xC3\xB3n \"Otro\": su carpeta \"Otro_copia.cfg\" no "
                       "corresponde a su nombre; c\xC3\xA1mbiele el nombre para abrirla");
    // A successful selection ends the dialog with the row's name and description chosen and the
    // current directory inside its folder.
    EXPECT_EQ(manager->ChosenName, "Otro");
    EXPECT_EQ(manager->ChosenDescription, "el verdadero");
    EXPECT_EQ(Here(), folder.File("Otro.cfg"));
}

TEST_F(ManagerTest, AFolderGoneSinceTheListWasReadIsReportedAndTheManagerStays)
{
    MakeConfiguration("Norte.cfg", Info("Norte", "x"));
    // A configuration whose info.cfg has an empty name.
    MakeConfiguration("Anonimo.cfg", Info("", "sin nombre"));
    Open();
    std::string message;
    gui::Script script;
    // No ExpectBox follows this step, and the next step expects the dialog still open, so
    // selecting a nameless row neither ends the dialog nor opens a box.
    script.Do("select a row without a name", [&]() {
        SelectRow("Anonimo.cfg");
        Click("_Seleccionar");
    });
    script.Do("select Norte after its folder went", [&]() {
        EXPECT_TRUE(manager->get_visible());
        // The folder is removed after the list was read, so the row still exists when it is
        // selected.
        std::filesystem::remove_all(folder.File("Norte.cfg"));
        SelectRow("Norte.cfg");
        Click("_Seleccionar");
    });
    ExpectBox(script, &message);
    script.Do("the list without Norte", [&]() {
        EXPECT_TRUE(manager->get_visible());
        EXPECT_EQ(manager->ChosenName, "");
        EXPECT_EQ(Here(), folder.Path());
        // The row of the missing folder is dropped from the list.
        for (const Row& row : Rows())
            EXPECT_NE(row.folder, "Norte.cfg");
        Click("_Cerrar");
    });
    Run(script);
    EXPECT_EQ(message,
              "No se pudo abrir la configuraci\xC3\xB3n \"Norte\": no se encuentra la carpeta \"Norte.cfg\"");
    // The failed opening writes no prefs.f, neither in the missing folder nor in the application
    // folder.
    EXPECT_FALSE(Exists("Norte.cfg/prefs.f"));
    EXPECT_FALSE(Exists("prefs.f"));
}

TEST_F(ManagerTest, BuiltWithANameItOpensThatConfigurationWithoutAWindow)
{
    // With a name whose folder exists, the constructor enters that folder and fills the chosen
    // fields without preparing a dialog.
    uiOpenConfiguration opened("Centro", "Local del centro");
    EXPECT_FALSE(opened.IsPrepared());
    EXPECT_EQ(opened.ChosenName, "Centro");
    EXPECT_EQ(opened.ChosenDescription, "Local del centro");
    EXPECT_EQ(Here(), folder.File("Centro.cfg"));
}

TEST_F(ManagerTest, BuiltWithTheNameOfAFolderThatIsGoneItSaysSoAndPreparesTheManager)
{
    // Collects what is written to descriptor 2, standard error, while it lives.
    CaptureOutput errors(2);
    uiOpenConfiguration opened("Borrada", "x");
    EXPECT_EQ(errors.Text(),
              "No se pudo abrir la configuraci\xA2n \"Borrada\": no se encuentra la carpeta \"Borrada.cfg\"");
    // When the named folder is missing, the constructor falls back to preparing the dialog, stays
    // in the application folder and creates nothing.
    EXPECT_TRUE(opened.IsPrepared());
    EXPECT_EQ(opened.ChosenName, "");
    EXPECT_EQ(Here(), folder.Path());
    EXPECT_FALSE(Exists("Borrada.cfg"));
}
