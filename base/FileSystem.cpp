#include "base/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileTrees.h"
#include "platform/PosixFile.h"

namespace {

// Tells of a failed removal as the program always did: the system's message
// for the entry that failed (the path itself when it is the folder given),
// then "Falla borrar" for each folder below the one given that could
// therefore not be removed, innermost first. A folder that could not be
// entered has no message of its own.
void ReportFailure(const std::string& folder, const platform::TreeFailure& failure) {
    if (failure.path.size() <= folder.size()) {
        if (!failure.entering) {
            errno = failure.reason;
            std::perror(folder.c_str());
        }
        return;
    }
    std::vector<std::string> below;
    const std::string relative = failure.path.substr(folder.size() + 1);
    for (size_t start = 0; start <= relative.size();) {
        size_t slash = relative.find('/', start);
        if (slash == std::string::npos) slash = relative.size();
        below.push_back(relative.substr(start, slash - start));
        start = slash + 1;
    }
    if (!failure.entering) {
        errno = failure.reason;
        std::perror(below.back().c_str());
    }
    if (!failure.folder) below.pop_back();
    std::fflush(stderr);
    for (auto name = below.rbegin(); name != below.rend(); ++name)
        std::printf("Falla borrar %s\n", name->c_str());
    std::fflush(stdout);
}

}  // namespace

std::vector<std::string> ListDirectory(const std::string& filter) {
    std::vector<std::string> names;
    DIR* dir = opendir(".");
    if (!dir) return names;
    while (const dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.find(filter) != std::string::npos) names.push_back(name);
    }
    closedir(dir);
    return names;
}

std::string CurrentDirectory() {
    std::string path(256, '\0');
    while (!getcwd(path.data(), path.size())) {
        if (errno != ERANGE) return std::string();
        path.resize(path.size() * 2);
    }
    path.resize(path.find('\0'));
    return path;
}

bool ChangeDirectory(const std::string& path) {
    return chdir(path.c_str()) == 0;
}

bool RenamePath(const std::string& oldPath, const std::string& newPath) {
    // A rename never replaces what stands at the new path (Linux's rename
    // would silently replace a file or an empty folder).
    return platform::RenameEntry(oldPath, newPath, false);
}

bool MakeDirectory(const std::string& path) {
    return platform::MakeFolder(path);
}

bool RemoveTree(const std::string& path) {
    // "link/" would make the system follow the link: drop trailing slashes.
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    platform::TreeFailure failure;
    if (platform::DeleteFolderTree(folder, failure)) return true;
    ReportFailure(folder, failure);
    return false;
}
