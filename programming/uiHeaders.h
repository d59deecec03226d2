// "Programación de Encabezados": the trade-name, ticket header and ticket
// trailer lines (prefs.f sections 4, 2 and 3) in three grids. Each cell edit
// stores its line at once, through dbPreferences, which journals it; a store
// that fails is said in one box, and when the write was refused or may not be
// on the disk the row shows the line as prefs.f holds it. "_Aceptar" only
// closes the window.
#pragma once

#include <memory>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/buttonbox.h>
#include <gtkmm/label.h>
#include <gtkmm/liststore.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/treeview.h>

#include "store/Preferences.h"
#include "ui/uiGridColumns.h"
#include "ui/uiWindow.h"

// One grid row taken apart.
struct HeaderLine
{
    unsigned number = 0;  // the line, from 1: the preference variable
    unsigned panel = 0;   // 0 trade name, 1 header, 2 trailer
    bool Doble = false;
    bool Centrada = false;
    bool Visible = false;
    std::string text;  // code page 850
};

class uiHeaders : public uiWindow
{
public:
    struct HeaderTrailerModelColumns : public Gtk::TreeModelColumnRecord
    {
        HeaderTrailerModelColumns();
        ~HeaderTrailerModelColumns() override;
        Gtk::TreeModelColumn<Glib::ustring> line;
        Gtk::TreeModelColumn<Glib::ustring> text;
        Gtk::TreeModelColumn<bool> doubleWidth;
        Gtk::TreeModelColumn<bool> centred;
        Gtk::TreeModelColumn<bool> visible;
        Gtk::TreeModelColumn<Glib::ustring> filler;
    };

    // One grid.
    struct HeaderTrailerPanel
    {
        HeaderTrailerPanel(unsigned number, HeaderTrailerModelColumns& columns);
        unsigned number;
        Gtk::Label title;
        Gtk::ScrolledWindow scroller;
        Gtk::TreeView view;
        Glib::RefPtr<Gtk::ListStore> store;
        uiTextColumn text;
        uiBoolColumn doubleWidth;
        uiBoolColumn centred;
        uiBoolColumn visible;
    };

    static constexpr unsigned PanelCount = 3;

    uiHeaders();
    ~uiHeaders() override;

    HeaderTrailerPanel& Panel(unsigned panel) { return *panels[panel]; }
    const HeaderTrailerModelColumns& Columns() const { return columns; }
    Gtk::Button& AcceptButton() { return accept; }

private:
    void SetupColumns(HeaderTrailerPanel& panel);
    void Load();

    HeaderLine GetLine(const Glib::ustring& path, unsigned panel);
    // Stores the line and says what failed; false when the row must show
    // the line as prefs.f holds it (the write was refused, or its flush
    // failed).
    bool PutLine(const HeaderLine& line);
    // The row of the line as prefs.f holds it now.
    HeaderLine ShowStoredLine(unsigned panel, unsigned number, const Gtk::TreeRow& row);

    void OnTextEdited(const Glib::ustring& path, const Glib::ustring& oldText, Glib::ustring& newText,
                      unsigned panel);
    void OnDoubleToggled(const Glib::ustring& path, bool& state, unsigned panel);
    void OnCentredToggled(const Glib::ustring& path, bool& state, unsigned panel);
    void OnVisibleToggled(const Glib::ustring& path, bool& state, unsigned panel);

    HeaderTrailerModelColumns columns;
    std::unique_ptr<HeaderTrailerPanel> panels[PanelCount];
    Gtk::VBox box;
    Gtk::HButtonBox buttons;
    Gtk::Button accept;
    dbPreferences preferences;
};
