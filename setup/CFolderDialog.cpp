/*
 * Runs a modal GTK folder chooser during one Browse call, with a label under it for a subclass to
 * fill. While the chooser runs, browser and statusLine point at objects local to Browse. So only
 * then do SetSelection and SetStatusText act, and owner and title stay fixed. OnInitialized is
 * called once before the chooser runs, and OnSelChanged on each selection change, with an empty
 * path for a non-folder.
 */
#include "setup/CFolderDialog.h"

#include <gtkmm/stock.h>

#include "setup/SetupServices.h"

CFolderDialog::CFolderDialog(Gtk::Window* ownerWindow, const std::string& titleText)
    : owner(ownerWindow), title(titleText)
{
}

CFolderDialog::~CFolderDialog() = default;

void CFolderDialog::SetOwner(Gtk::Window* ownerWindow)
{
    if (browser == nullptr)
        owner = ownerWindow;
}

void CFolderDialog::SetTitle(const std::string& titleText)
{
    if (browser == nullptr)
        title = titleText;
}

bool CFolderDialog::Browse()
{
    Gtk::FileChooserDialog dialog(title, Gtk::FILE_CHOOSER_ACTION_SELECT_FOLDER);
    if (owner != nullptr)
        dialog.set_transient_for(*owner);
    dialog.set_local_only(true);
    dialog.add_button(Text("Cancelar"), Gtk::RESPONSE_CANCEL);
    dialog.add_button(Text("Aceptar"), Gtk::RESPONSE_OK);
    dialog.set_default_response(Gtk::RESPONSE_OK);
    Gtk::Label status;
    status.set_alignment(0.0, 0.5);
    status.set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
    dialog.set_extra_widget(status);
    status.show();
    dialog.signal_selection_changed().connect([this, &dialog] {
        std::string path = dialog.get_filename();
        OnSelChanged(IsFolder(path) ? path : std::string());
    });

    browser = &dialog;
    statusLine = &status;
    OnInitialized();
    bool chosen = false;
    if (dialog.run() == Gtk::RESPONSE_OK) {
        // With nothing selected, the folder shown is the one chosen.
        std::string path = dialog.get_filename();
        if (path.empty())
            path = dialog.get_current_folder();
        // A path that is not a folder makes Browse return false and leaves chosenPath as it was.
        chosen = IsFolder(path);
        if (chosen)
            chosenPath = path;
    }
    // Both pointers are cleared before returning, because the objects they name end with this
    // call.
    browser = nullptr;
    statusLine = nullptr;
    return chosen;
}

void CFolderDialog::SetSelection(const std::string& path)
{
    if (browser == nullptr)
        return;
    if (IsFolder(path)) {
        browser->select_filename(path);
        return;
    }
    std::string above = path;
    // Walks up one component at a time: for a missing /a/b/c with /a present, it tries /a/b, then
    // /a; a path under the root reaches "/", and one without a slash ends empty and changes
    // nothing.
    while (!above.empty() && !IsFolder(above)) {
        size_t slash = above.rfind('/');
        above = slash == std::string::npos ? std::string() : slash == 0 ? "/" : above.substr(0, slash);
    }
    if (!above.empty())
        browser->set_current_folder(above);
}

void CFolderDialog::SetStatusText(const std::string& text)
{
    if (statusLine != nullptr)
        statusLine->set_text(text);
}

CStartFolderDialog::CStartFolderDialog(Gtk::Window* ownerWindow, const std::string& titleText)
    : CFolderDialog(ownerWindow, titleText)
{
}

CStartFolderDialog::~CStartFolderDialog() = default;

void CStartFolderDialog::OnInitialized()
{
    SetSelection(initialFolder);
    SetStatusText(initialFolder);
}

void CStartFolderDialog::OnSelChanged(const std::string& path)
{
    SetStatusText(path);
}
