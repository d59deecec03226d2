// The configuration manager: lists the configuration folders of the
// application folder, opens one, and makes new ones, copies, new names and
// descriptions, and deletes. Built with a name it only opens that
// configuration and is never shown.
#pragma once

#include <string>

#include <gdkmm/color.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/buttonbox.h>
#include <gtkmm/liststore.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/treeview.h>

#include "ui/uiGridColumns.h"
#include "ui/uiWindow.h"

class uiOpenConfiguration : public uiWindow
{
public:
    // With a name: opens that configuration at once. With an empty name, or a
    // name whose folder cannot be entered (after saying so): prepares the
    // manager window for the caller to run.
    uiOpenConfiguration(const Glib::ustring& name, const Glib::ustring& description);
    ~uiOpenConfiguration() override;

    // The configuration opened, UTF-8; empty while none was.
    Glib::ustring ChosenName;
    Glib::ustring ChosenDescription;

    bool IsPrepared() const { return prepared; }

    class ModelColumns : public Gtk::TreeModelColumnRecord
    {
    public:
        ModelColumns()
        {
            add(Name);
            add(Description);
            add(IsDefault);
            add(TextColor);
            add(Filler);
            add(Folder);
        }
        Gtk::TreeModelColumn<Glib::ustring> Name;
        Gtk::TreeModelColumn<Glib::ustring> Description;
        Gtk::TreeModelColumn<bool> IsDefault;
        Gtk::TreeModelColumn<Gdk::Color> TextColor;
        Gtk::TreeModelColumn<Glib::ustring> Filler;
        // The folder the row was read from: every operation on the row acts
        // on it, whatever its info.cfg says.
        Gtk::TreeModelColumn<std::string> Folder;
    };

private:
    struct Selection
    {
        Glib::ustring name;
        Glib::ustring description;
        std::string folder;
    };

    void Prepare();
    void SetupColumns();
    void LoadList();
    void AddRow(const Glib::ustring& name, const Glib::ustring& description, const std::string& folder);
    Selection GetSelected();
    // Opens the configuration of the folder (relative to the application
    // folder); false, after an error box, when the folder cannot be entered.
    bool Select(const std::string& folder, const Glib::ustring& name, const Glib::ustring& description);
    // Whether the folder is that of the configuration in use.
    bool InUse(const std::string& folder) const;

    void OnSelect();
    void OnClose();
    void OnDelete();
    void OnNew();
    void OnCopy();
    void OnSelectionChanged();
    void OnRowActivated(const Gtk::TreeModel::Path& path, Gtk::TreeViewColumn* column);
    void OnNameEdited(const Glib::ustring& path, const Glib::ustring& oldName, Glib::ustring& newName);
    void OnDescriptionEdited(const Glib::ustring& path, const Glib::ustring& oldDescription,
                             Glib::ustring& newDescription);

    Gtk::ScrolledWindow scrolled;
    Gtk::TreeView view;
    Glib::RefPtr<Gtk::ListStore> store;
    ModelColumns columns;
    uiTextColumn nameColumn;
    uiTextColumn descriptionColumn;
    Gtk::TreeViewColumn fillerColumn;
    Gdk::Color blue;
    Gdk::Color black;
    Gtk::VBox box;
    Gtk::HButtonBox buttons;
    Gtk::Button selectButton;
    Gtk::Button closeButton;
    Gtk::Button deleteButton;
    Gtk::Button newButton;
    Gtk::Button copyButton;
    std::string PreviousFolder;
    bool prepared = false;
};
