/*
 * Lets the user choose, create, copy, rename, describe and delete configuration folders kept in
 * the application folder, and opens the chosen one by making its folder the working directory. The
 * constructor either opens a named configuration at once through Select, leaving the window
 * unbuilt, or calls Prepare. Prepare records the working directory in PreviousFolder, moves to the
 * application folder, fills the list store and connects the handlers. Each row keeps the folder it
 * was read from, and every handler acts on that folder relative to the application folder. InUse
 * and OnClose both read PreviousFolder equal to the application folder as meaning no configuration
 * is in use.
 */
#include "app/uiOpenConfiguration.h"

#include <cstdlib>
#include <filesystem>

#include "app/ConfigurationFolders.h"
#include "base/FileSystem.h"
#include "base/TextConversion.h"
#include "store/DatafileRegistry.h"
#include "store/StartupSettings.h"
#include "ui/MessageBoxes.h"
#include "ui/WidgetHelpers.h"

namespace
{

// The rows the list shows when the dialog opens, before it scrolls.
constexpr int FirstRowsShown = 8;

}  // namespace

uiOpenConfiguration::uiOpenConfiguration(const Glib::ustring& name, const Glib::ustring& description)
    : nameColumn("Nombre", store, columns.Name),
      descriptionColumn(OemToUtf8("Descripci\xA2" "n"), store, columns.Description),  // Descripción
      box(false, 5),
      selectButton("_Seleccionar", true),
      closeButton("_Cerrar", true),
      deleteButton("_Borrar", true),
      newButton("_Nueva", true),
      copyButton("C_opiar", true)
{
    // ConfigFolderName maps the name to its folder. On success ChosenName is set and the window is
    // never built, so IsPrepared stays false. On failure Select has already shown its error, and
    // the manager is prepared instead.
    if (!name.empty() && Select(ConfigFolderName(name), name, description))
        return;
    Prepare();
}

uiOpenConfiguration::~uiOpenConfiguration() = default;

void uiOpenConfiguration::Prepare()
{
    // Read back through IsPrepared, which tells the caller whether there is a window to run.
    prepared = true;

    // Window: title, border and the box that holds everything.
    set_title(OemToUtf8("Abrir configuraci\xA2" "n"));  // configuración
    set_border_width(5);
    add(box);

    // List: a scrolled tree view over the list store.
    scrolled.set_shadow_type(Gtk::SHADOW_ETCHED_IN);
    scrolled.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
    box.pack_start(scrolled, Gtk::PACK_EXPAND_WIDGET, 0);
    // The store exists only from here on, so LoadList and every handler must run after Prepare.
    store = Gtk::ListStore::create(columns);
    view.set_model(store);
    view.set_rules_hint(true);
    view.get_selection()->set_mode(Gtk::SELECTION_SINGLE);

    // The dialog works in the application folder while it is open.
    PreviousFolder = CurrentDirectory();
    // PreviousFolder, taken just before this, is the folder of the configuration in use, or the
    // application folder itself at start-up. From here on the listing and each row's relative
    // folder assume the application folder.
    ChangeDirectory(ApplicationFolder);

    // AddRow uses these row text colours, blue for the default configuration and black for the
    // others, so they must be set before LoadList fills the rows.
    blue.set("blue");
    black.set("black");
    SetupColumns();
    LoadList();

    // Buttons below the list.
    scrolled.add(view);
    box.pack_start(buttons, Gtk::PACK_SHRINK, 0);
    buttons.set_layout(Gtk::BUTTONBOX_END);
    buttons.set_spacing(5);
    buttons.pack_start(newButton);
    buttons.pack_start(deleteButton);
    buttons.pack_start(copyButton);
    buttons.pack_start(selectButton);
    buttons.pack_start(closeButton);

    // Connections.
    view.get_selection()->signal_changed().connect(sigc::mem_fun(*this, &uiOpenConfiguration::OnSelectionChanged));
    view.signal_row_activated().connect(sigc::mem_fun(*this, &uiOpenConfiguration::OnRowActivated));
    selectButton.signal_clicked().connect(sigc::mem_fun(*this, &uiOpenConfiguration::OnSelect));
    closeButton.signal_clicked().connect(sigc::mem_fun(*this, &uiOpenConfiguration::OnClose));
    deleteButton.signal_clicked().connect(sigc::mem_fun(*this, &uiOpenConfiguration::OnDelete));
    newButton.signal_clicked().connect(sigc::mem_fun(*this, &uiOpenConfiguration::OnNew));
    copyButton.signal_clicked().connect(sigc::mem_fun(*this, &uiOpenConfiguration::OnCopy));

    // Only the buttons end the dialog.
    selectButton.set_flags(Gtk::CAN_DEFAULT);
    set_default(selectButton);
    SetClosable(false);
    // Nothing is selected yet, so this starts with selecting, deleting and copying disabled.
    OnSelectionChanged();

    // 320 by 200 at least, and large enough for the title, both columns and
    // the first rows.
    OpenLargeEnough(*this, 320, 200, &view, FirstRowsShown);
}

// Binds each text column's foreground to the row's TextColor, so AddRow's colour choice shows.
// In-place edits go to OnNameEdited and OnDescriptionEdited.
void uiOpenConfiguration::SetupColumns()
{
    view.append_column(nameColumn);
    view.append_column(descriptionColumn);
    for (uiTextColumn* column : {&nameColumn, &descriptionColumn}) {
        Gtk::CellRendererText* cell = dynamic_cast<Gtk::CellRendererText*>(column->get_first_cell_renderer());
        column->add_attribute(cell->property_foreground_gdk(), columns.TextColor);
    }
    fillerColumn.pack_start(columns.Filler);
    view.append_column(fillerColumn);
    nameColumn.signal_changed.connect(sigc::mem_fun(*this, &uiOpenConfiguration::OnNameEdited));
    descriptionColumn.signal_changed.connect(sigc::mem_fun(*this, &uiOpenConfiguration::OnDescriptionEdited));
}

// Rebuilds the list from scratch. Only entries that pass HasConfigExtension, and whose info
// ReadConfigInfo can read, become rows, in the order the directory yields them, and each row
// remembers the entry it came from.
void uiOpenConfiguration::LoadList()
{
    store->clear();
    for (const std::string& entry : ListDirectory("")) {
        Glib::ustring name, description;
        if (HasConfigExtension(entry) && ReadConfigInfo(entry, name, description))
            AddRow(name, description, entry);
    }
}

void uiOpenConfiguration::AddRow(const Glib::ustring& name, const Glib::ustring& description,
                                 const std::string& folder)
{
    Gtk::TreeModel::Row row = *store->append();
    // The default configuration is recognised by its name alone. Its IsDefault flag later keeps it
    // from being opened, deleted or edited, though it can still be copied.
    bool isDefault = name == DefaultConfigName;
    row[columns.Name] = name;
    row[columns.Description] = description;
    row[columns.IsDefault] = isDefault;
    row[columns.TextColor] = isDefault ? blue : black;
    row[columns.Folder] = folder;
}

uiOpenConfiguration::Selection uiOpenConfiguration::GetSelected()
{
    // The fields stay empty when no row is selected; OnSelect tests the name and OnCopy the folder
    // for that case.
    Selection selected;
    Gtk::TreeModel::iterator row = view.get_selection()->get_selected();
    if (row) {
        selected.name = (*row)[columns.Name];
        selected.description = (*row)[columns.Description];
        selected.folder = static_cast<std::string>((*row)[columns.Folder]);
    }
    return selected;
}

bool uiOpenConfiguration::Select(const std::string& folder, const Glib::ustring& name,
                                 const Glib::ustring& description)
{
    // The data files of the configuration in use are closed before leaving its folder, even when
    // the new folder then cannot be entered.
    CloseAllDatafiles();
    // Entered from the application folder; a folder that has gone would
    // otherwise leave every record file to be made there.
    std::string from = CurrentDirectory();
    // The working directory may be the folder of the configuration in use, and the folder name is
    // relative to the application folder, so both steps are needed. On failure the directory goes
    // back to where it was.
    if (!ChangeDirectory(ApplicationFolder) || !ChangeDirectory(folder)) {
        ChangeDirectory(from);
        ShowError("No se pudo abrir la configuraci\xA2" "n \"%s\": no se encuentra la carpeta \"%s\"",  // configuración
                  InMessage(name).c_str(), InMessage(folder).c_str());
        return false;
    }
    // Preferences are read from the newly entered folder, which is now the working directory.
    LoadGeneralPreferences();
    ChosenName = name;
    ChosenDescription = description;
    return true;
}

bool uiOpenConfiguration::InUse(const std::string& folder) const
{
    // At start-up no configuration is in use, so no folder is held back.
    if (PreviousFolder == ApplicationFolder)
        return false;
    std::error_code failed;
    // equivalent compares the file system entries themselves, so a different spelling of the same
    // path still counts. A missing folder or any other error sets failed and yields false.
    bool same = std::filesystem::equivalent(ApplicationFolder + "/" + folder, PreviousFolder, failed);
    return same && !failed;
}

void uiOpenConfiguration::OnSelectionChanged()
{
    Gtk::TreeModel::iterator row = view.get_selection()->get_selected();
    // Column editability is left as it was when nothing is selected.
    if (!row) {
        selectButton.set_sensitive(false);
        deleteButton.set_sensitive(false);
        copyButton.set_sensitive(false);
        return;
    }
    bool isDefault = (*row)[columns.IsDefault];
    selectButton.set_sensitive(!isDefault);
    deleteButton.set_sensitive(!isDefault);
    // Copying stays allowed even for the default row.
    copyButton.set_sensitive(true);
    nameColumn.SetEditable(!isDefault);
    descriptionColumn.SetEditable(!isDefault);
}

void uiOpenConfiguration::OnRowActivated(const Gtk::TreeModel::Path&, Gtk::TreeViewColumn*)
{
    // A row is opened on activation only when the select button would open it, so activation
    // cannot open the default row either.
    if (selectButton.get_sensitive())
        OnSelect();
}

void uiOpenConfiguration::OnSelect()
{
    Selection selected = GetSelected();
    if (selected.name.empty())
        return;
    // host.a keeps only the name, and the next start opens the name's own
    // folder: a row read from another folder would then open a configuration
    // other than the one chosen. A new name moves the folder to match.
    if (ConfigFolderName(selected.name) != selected.folder) {
        ShowError("No se puede abrir la configuraci\xA2" "n \"%s\": su carpeta \"%s\" no corresponde a su "  // configuración
                  "nombre; c\xA0mbiele el nombre para abrirla",  // cámbiele
                  InMessage(selected.name).c_str(), InMessage(selected.folder).c_str());
        return;
    }
    // On success the working directory is the chosen folder, and the dialog closes with ChosenName
    // set.
    if (Select(selected.folder, selected.name, selected.description)) {
        Close();
        return;
    }
    // The folder has gone since the list was read: show what is there now.
    LoadList();
    // The buttons are reset to match the reloaded list, where nothing is selected.
    OnSelectionChanged();
}

void uiOpenConfiguration::OnNew()
{
    std::vector<std::string> entries = ListDirectory("");
    // The new name is chosen against the current entries of the working directory. The new
    // configuration is a copy of the default configuration's folder, and its description starts as
    // the name.
    Glib::ustring candidate = NewConfigName(entries);
    if (CopyConfiguration(ConfigFolderName(DefaultConfigName), candidate))
        AddRow(candidate, candidate, ConfigFolderName(candidate));
}

void uiOpenConfiguration::OnCopy()
{
    Selection selected = GetSelected();
    if (selected.folder.empty())
        return;
    std::vector<std::string> entries = ListDirectory("");
    // The copy's name comes from the selected name, checked against the current entries. The
    // source is the row's own folder, so a row whose folder does not match its name is still
    // copied from where it was read.
    Glib::ustring candidate = CopyConfigName(selected.name, entries);
    if (CopyConfiguration(selected.folder, candidate))
        AddRow(candidate, candidate, ConfigFolderName(candidate));
}

void uiOpenConfiguration::OnNameEdited(const Glib::ustring& path, const Glib::ustring& oldName,
                                       Glib::ustring& newName)
{
    Gtk::TreeModel::Row row = *store->get_iter(path);
    std::string folder = row[columns.Folder];
    Glib::ustring description = row[columns.Description];

    // Refusals put the old name back.
    if (newName.empty()) {
        ShowError("La configuraci\xA2" "n debe tener un nombre");  // configuración
        newName = oldName;
        return;
    }
    // A new name moves the folder, so the folder of the configuration in use is not renamed.
    if (InUse(folder)) {
        ShowError("No se puede cambiar el nombre de la configuraci\xA2" "n en uso \"%s\"",  // configuración
                  InMessage(oldName).c_str());
        newName = oldName;
        return;
    }
    if (!RenameConfiguration(folder, oldName, newName, description)) {
        newName = oldName;
        return;
    }
    // The row now points at the folder that matches the new name, so OnSelect's folder check
    // passes for it.
    row[columns.Folder] = ConfigFolderName(newName);
}

void uiOpenConfiguration::OnDescriptionEdited(const Glib::ustring& path, const Glib::ustring& oldDescription,
                                              Glib::ustring& newDescription)
{
    Gtk::TreeModel::Row row = *store->get_iter(path);
    std::string folder = row[columns.Folder];
    Glib::ustring name = row[columns.Name];
    // The description is stored under the row's own folder; on failure the cell keeps the old
    // text.
    if (!WriteConfigInfo(folder, name, newDescription))
        newDescription = oldDescription;
}

void uiOpenConfiguration::OnDelete()
{
    Gtk::TreeModel::iterator row = view.get_selection()->get_selected();
    if (!row)
        return;
    Glib::ustring name = (*row)[columns.Name];
    std::string folder = (*row)[columns.Folder];
    // The folder of the configuration in use is never removed.
    if (InUse(folder)) {
        ShowError("No se puede borrar la configuraci\xA2" "n en uso \"%s\"", InMessage(name).c_str());  // configuración
        return;
    }
    if (!AskYesNo("Est\xA0 seguro de querer borrar la configuraci\xA2" "n \"%s\"?",  // Está, configuración
                  InMessage(name).c_str()))
        return;
    // RemoveTree prints the system's reasons itself; the box adds a single summary.
    if (!RemoveTree(folder)) {
        ShowError("No se pudo eliminar \"%s\"", InMessage(name).c_str());
        return;
    }
    // The row goes only after its folder is removed. The buttons are then reset, since the
    // selection is gone.
    store->erase(row);
    OnSelectionChanged();
}

void uiOpenConfiguration::OnClose()
{
    // None in use yet (start-up): closing without a choice ends the program.
    if (PreviousFolder == ApplicationFolder) {
        // Data files are closed before the process ends, as no configuration will be opened.
        CloseAllDatafiles();
        std::exit(0);
    }
    // Returning to the previous folder makes the configuration in use the working directory again.
    // If that folder has gone, the dialog stays open so another can be chosen.
    if (!ChangeDirectory(PreviousFolder)) {
        ShowError("No se encuentra la carpeta de la configuraci\xA2" "n en uso; elija otra");  // configuración
        return;
    }
    Close();
}
