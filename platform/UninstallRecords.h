// The uninstall records of installed products, as a small text file in the
// XDG data places: per user ($XDG_DATA_HOME, default ~/.local/share), or for
// the whole system (the first folder of $XDG_DATA_DIRS, default
// /usr/local/share) when written by root.
//
// The file ("qvx-setup/uninstall-records") holds one section per product,
// each with named text values:
//
//   [Vuduzav Corvana Tenzo]
//   DisplayName=Vuduzav Corvana Tenzo
//   UninstallString="/home/ana/QVX/setup" /u
//
// A backslash, a control character and DEL are written as "\\" or "\xHH"
// everywhere, and so are '=' in a value's name and '[' opening one, so that
// any product, name and value reads back exactly. Reading takes any bytes:
// lines that are neither a section nor a named value, values before the
// first section and values without a name are skipped, a "\" that opens no
// escape stands for itself, and a later value of the same name wins. The
// file is rewritten whole through a flushed temporary file renamed over it,
// and its folder is flushed then: after a power cut it holds the old content
// or the new, and a change saved is on the disk before what comes next.
#pragma once

#include <map>
#include <string>

namespace platform {

class UninstallRecords
{
public:
    using Values = std::map<std::string, std::string>;
    using Products = std::map<std::string, Values>;

    explicit UninstallRecords(std::string path) : path_(std::move(path)) {}

    // Reads the file; a file that is not there holds no products.
    bool Load();
    // Writes every product, making the file's folder when missing.
    bool Save() const;

    const std::string& Path() const { return path_; }
    const Products& All() const { return products_; }
    Products& All() { return products_; }

private:
    std::string path_;
    Products products_;
};

// The text of a file, and the products it holds.
UninstallRecords::Products ParseUninstallRecords(const std::string& text);
std::string FormatUninstallRecords(const UninstallRecords::Products& products);

// Where the records of this user and of the whole system are kept.
std::string UserUninstallRecordsPath();
std::string SystemUninstallRecordsPath();
// The store this process writes to: the system's for root, else the user's.
std::string OwnUninstallRecordsPath();

// $XDG_DATA_HOME, else ~/.local/share.
std::string UserDataFolder();
// $XDG_CONFIG_HOME, else ~/.config.
std::string UserConfigFolder();
// $HOME ("" when unset).
std::string HomeFolder();

}  // namespace platform
