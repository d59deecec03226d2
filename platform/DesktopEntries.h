// Starters of programs for the desktop and its programs menu: XDG desktop
// entries (freedesktop.org Desktop Entry files) in the user's XDG folders.
#pragma once

#include <string>

namespace platform {

// The user's desktop folder: XDG_DESKTOP_DIR of the user's XDG folders
// ($XDG_CONFIG_HOME/user-dirs.dirs), else ~/Desktop; "" without a home.
std::string DesktopFolder();

// Where the programs menu takes its entries from: $XDG_DATA_HOME/applications
// (default ~/.local/share/applications); "" without a home.
std::string ProgramsMenuFolder();

// What a desktop entry starts.
struct DesktopEntry
{
    std::string name;         // shown under the icon and in the menu
    std::string comment;      // the tooltip
    std::string program;      // absolute path, started without arguments
    std::string workingFolder;
    std::string icon;         // absolute path of the icon file
};

// The text of the entry (UTF-8 fields), with every field quoted and escaped
// as the desktop entry standard asks.
std::string DesktopEntryText(const DesktopEntry& entry);

// Writes the entry to path (replacing a file there through a temporary
// file, flushed with its folder), readable by all and executable, as
// desktops want of a launcher.
bool WriteDesktopEntry(const std::string& path, const DesktopEntry& entry);

}  // namespace platform
