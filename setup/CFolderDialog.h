// The folder browser: GTK's file chooser in folder mode, for local folders
// only, with a status line under it. CFolderDialog runs one browser and
// turns its events into two virtual operations; CStartFolderDialog opens it
// on a given folder and shows the path of the selected folder on the status
// line.
#pragma once

#include <string>

#include <gtkmm/filechooserdialog.h>
#include <gtkmm/label.h>

class CFolderDialog
{
public:
    // owner: the window the browser stays over (may be null); title, UTF-8.
    CFolderDialog(Gtk::Window* owner, const std::string& title);
    virtual ~CFolderDialog() = 0;
    CFolderDialog(const CFolderDialog&) = delete;
    CFolderDialog& operator=(const CFolderDialog&) = delete;

    // Ignored while the browser is open.
    void SetOwner(Gtk::Window* owner);
    void SetTitle(const std::string& title);

    // Runs the browser; true when a folder was chosen.
    bool Browse();
    // The folder chosen by the last Browse that returned true.
    std::string GetFolderPath() const { return chosenPath; }

    // Only while the browser is open: selects the folder (or, when it does
    // not exist, shows the nearest folder above it that does), and sets the
    // status line.
    void SetSelection(const std::string& path);
    void SetStatusText(const std::string& text);

protected:
    virtual void OnInitialized() {}
    // path: the selected folder, "" when the selection is not a folder of
    // the file system.
    virtual void OnSelChanged(const std::string& path) {}

private:
    Gtk::Window* owner;
    std::string title;
    std::string chosenPath;
    Gtk::FileChooserDialog* browser = nullptr;  // while open
    Gtk::Label* statusLine = nullptr;           // while open
};

class CStartFolderDialog : public CFolderDialog
{
public:
    CStartFolderDialog(Gtk::Window* owner, const std::string& title);
    ~CStartFolderDialog() override;

    void SetInitialFolder(const std::string& folder) { initialFolder = folder; }

protected:
    void OnInitialized() override;
    void OnSelChanged(const std::string& path) override;

private:
    std::string initialFolder;
};
