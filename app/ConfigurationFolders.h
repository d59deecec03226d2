// Configuration folders: one folder per configuration in the application
// folder, named after the configuration with the extension ".cfg", holding
// info.cfg (name and description, one line each, code page 850) and the
// configuration's own record files.
//
// Every operation here addresses configuration folders by a path relative to
// the application folder, which must be the working directory when it is
// called. Names and descriptions are UTF-8, as the interface shows them.
#pragma once

#include <string>
#include <vector>

#include <glibmm/ustring.h>

extern const char* const ConfigExtension;    // ".cfg"
extern const char* const ConfigInfoFile;     // "info.cfg"
extern const char* const NewConfigPrefix;    // "nueva"
extern const char* const CopyConfigPrefix;   // "copia"
extern const char* const DefaultConfigName;  // "Default"

// The longest line of info.cfg, in characters of code page 850.
constexpr size_t ConfigInfoLineLimit = 511;

// Letters and digits of the name that code page 850 has are kept, every
// other character becomes '_', and ".cfg" is appended: "Local 1" gives
// "Local_1.cfg".
std::string ConfigFolderName(const Glib::ustring& name);

// Whether a folder entry may be a configuration: longer than ".cfg" and
// ending in it exactly.
bool HasConfigExtension(const std::string& entry);

// Reads the two lines of folder/info.cfg; false when the file cannot be read,
// has fewer than two lines, or a line is longer than ConfigInfoLineLimit.
// Lines end in CR LF or a bare LF.
bool ReadConfigInfo(const std::string& folder, Glib::ustring& name, Glib::ustring& description);

// Writes folder/info.cfg whole (a temporary file renamed over the old one).
// When it cannot be written the error box "No se pudo crear" with the path is
// shown, the old file is left as it was and the result is false.
bool WriteConfigInfo(const std::string& folder, const Glib::ustring& name,
                     const Glib::ustring& description);

// Copies one file byte for byte; false after showing the reason. A folder
// counts as a source that cannot be opened.
bool CopyConfigFile(const std::string& source, const std::string& target);

// Makes the configuration `target` as a copy of the files of sourceFolder
// (relative to the application folder), with target as both its name and
// description. The shared record files are closed first. False, after an
// error box, when the source folder cannot be read or the target folder
// cannot be made (it exists already, for one) — nothing is then changed on
// disk — or when the new info.cfg cannot be written, in which case the new
// folder is removed again. A file of the source that cannot be copied shows
// its own message and the copy goes on. The application folder is the
// working directory afterwards, in every case.
bool CopyConfiguration(const std::string& sourceFolder, const Glib::ustring& target);

// Renames the configuration of folder (relative to the application folder)
// to newName with its description: its folder moves to newName's, unless
// that exists already, and its info.cfg names it. False after an error box
// when it cannot be done; the configuration is then as it was.
bool RenameConfiguration(const std::string& folder, const Glib::ustring& oldName, const Glib::ustring& newName,
                         const Glib::ustring& description);

// The first "nueva<N>" (N from 1) whose folder is not among the entries.
Glib::ustring NewConfigName(const std::vector<std::string>& entries);
// The first "copia <N> de <source>" (N from 1) whose folder is not among the
// entries.
Glib::ustring CopyConfigName(const Glib::ustring& source, const std::vector<std::string>& entries);
