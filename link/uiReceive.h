// Whole record files between the back-office and one register: the shape
// that the file reception and the register reinstallation dialogs share (a
// list of the files sent to the registers with a tick each, a status label
// fed by the link, "_Marcar Todo", "_Cerrar" and an action button), and the
// reception dialog "Recepción de archivos" itself.
#ifndef QVX_LINK_UIRECEIVE_H
#define QVX_LINK_UIRECEIVE_H

#include "link/LinkFrame.h"
#include "ui/uiGridColumns.h"
#include "ui/uiWindow.h"

#include <cstdarg>
#include <functional>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/buttonbox.h>
#include <gtkmm/label.h>
#include <gtkmm/liststore.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/treeview.h>

class uiFileTransferDialog : public uiWindow
{
public:
    class ModelColumns : public Gtk::TreeModel::ColumnRecord
    {
    public:
        ModelColumns()
        {
            add(description);
            add(tick);
            add(result);
            add(empty);
        }
        Gtk::TreeModelColumn<Glib::ustring> description;  // UTF-8
        Gtk::TreeModelColumn<bool> tick;
        Gtk::TreeModelColumn<Glib::ustring> result;
        Gtk::TreeModelColumn<Glib::ustring> empty;
    };

    // The texts are code page 850.
    uiFileTransferDialog(const char* title, const char* tickTitle, const char* actionLabel);
    ~uiFileTransferDialog() override;

    void SetupColumns();
    void FillFiles();
    void OnMarkAll();
    void OnClose();

protected:
    // The register of a run: the lowest node of the single-mode chooser's
    // result, once the question was answered Yes; 0 when the run is off.
    unsigned ChooseRegister(const char* question);
    // Calls transfer, in list order, for each row whose tick is set when the
    // run reaches it, with the row's file code.
    void ForEachTickedFile(const std::function<void(Gtk::TreeModel::Row&, int)>& transfer);
    // The link's message into the status label (formatted into 1024 bytes).
    void ShowStatusV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
    void SetResult(const Gtk::TreeModel::Row& row, const Glib::ustring& text);
    // The last error of the back-office's own side (a record file, the
    // journal), as a row shows it.
    static Glib::ustring LocalFailureText();

    // Widgets, in the order of construction.
    Gtk::ScrolledWindow scrolledWindow;
    Gtk::TreeView treeView;
    Glib::RefPtr<Gtk::ListStore> model;
    ModelColumns columns;
    uiBoolColumn tickColumn;
    Gtk::VBox mainBox;
    Gtk::HBox bottomBox;
    Gtk::Label statusLabel;
    Gtk::HButtonBox buttonBox;
    Gtk::Button markAllButton;
    Gtk::Button actionButton;
    Gtk::Button closeButton;
    uiWidgetSet keepSensitive;
};

class uiReceive : public uiFileTransferDialog
{
public:
    uiReceive();
    ~uiReceive() override;

    void OnReceive();
    // Fetches the whole file from the register into the configuration: the
    // row's result text (UTF-8).
    Glib::ustring ReceiveFile(NodeMask node, unsigned filecode);

    static void ShowStatus(const char* format, ...) __attribute__((format(printf, 1, 2)));
};

#endif
