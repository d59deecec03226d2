// "Actualización de cajas": what the change journal holds for each register,
// and the run that sends it. An entry of one record names its key: what the
// file holds for it goes out (U), or its deletion (D) when the file holds
// nothing, once, in one frame, to every register with an entry of that key;
// a whole-file entry goes as the whole file (c, M blocks). A register that
// takes a change has its entry removed once it has also taken the closing E;
// a register that fails is shown its error, is left out of the rest of the
// run and keeps its entries.
#ifndef QVX_LINK_UIUPDATE_H
#define QVX_LINK_UIUPDATE_H

#include <cstdint>
#include <functional>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/buttonbox.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/treestore.h>
#include <gtkmm/treeview.h>

#include "link/LinkFrame.h"
#include "store/Updates.h"
#include "ui/uiWindow.h"

// What a run of the journal tells whoever shows it. Texts are code page 850.
struct JournalRunView {
    LinkLog log = nullptr;
    // The result of a register for a file: "OK" or an error text (the
    // register's, or the local file's when it could not be read).
    std::function<void(unsigned node, int fileCode, const char* text)> result;
    // Whole-file progress ("Artículos: 45%"); empty text when a file is done.
    std::function<void(const char* text)> progress;
};

// Sends the journal entries, in the given order, grouped across registers
// by key (or whole file). True when no register failed and every key's
// state could be read.
bool SendJournal(Updates& journal, const std::vector<uint32_t>& entries, const JournalRunView& view);

class uiUpdate : public uiWindow
{
public:
    uiUpdate();
    ~uiUpdate() override;

    struct ModelColumns : public Gtk::TreeModelColumnRecord {
        ModelColumns()
        {
            add(node);
            add(description);
            add(changes);
            add(deletions);
            add(wholeFiles);
            add(result);
            add(empty);
        }
        Gtk::TreeModelColumn<unsigned> node;
        Gtk::TreeModelColumn<Glib::ustring> description;
        Gtk::TreeModelColumn<Glib::ustring> changes;     // additions and changes
        Gtk::TreeModelColumn<Glib::ustring> deletions;
        Gtk::TreeModelColumn<Glib::ustring> wholeFiles;
        Gtk::TreeModelColumn<Glib::ustring> result;
        Gtk::TreeModelColumn<Glib::ustring> empty;
    };

    void Refresh();
    void SetResult(unsigned node, unsigned fileCode, const Glib::ustring& text);
    static void ShowStatus(const char* format, ...) __attribute__((format(printf, 1, 2)));

    Gtk::TreeView& View() { return view; }
    Glib::RefPtr<Gtk::TreeStore> Model() { return model; }
    const ModelColumns& Columns() const { return columns; }
    Gtk::Label& ProgressLabel() { return progressLabel; }
    Gtk::Label& StatusLabel() { return statusLabel; }
    Gtk::Button& TransmitButton() { return transmit; }
    Gtk::Button& CloseButton() { return close; }
    const std::vector<uint32_t>& ShownEntries() const { return shown; }

private:
    void OnTransmit();
    void OnClose();
    void SetupColumns();
    void ShowProgress(const char* text);

    Gtk::ScrolledWindow scroller;
    Gtk::TreeView view;
    Glib::RefPtr<Gtk::TreeStore> model;
    ModelColumns columns;
    Gtk::VBox mainBox;
    Gtk::HBox bottomBox;
    Gtk::HButtonBox buttonBox;
    Gtk::Button transmit;
    Gtk::Button close;
    Gtk::Label progressLabel;
    Gtk::Label statusLabel;
    std::vector<uint32_t> shown;
    Updates journal;
};

#endif
