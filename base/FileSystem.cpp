#include "base/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Names of a folder open as fd, without "." and "..". The fd stays open.
bool ReadEntries(int fd, std::vector<std::string>& names) {
    int listFd = dup(fd);
    if (listFd < 0) return false;
    DIR* dir = fdopendir(listFd);
    if (!dir) {
        close(listFd);
        return false;
    }
    while (const dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    return true;
}

// Removes the folder name inside the folder open as parentFd. Everything is
// reached through open folder descriptors, so the working directory stays
// where it is and no symbolic link on the way is followed.
bool RemoveTreeAt(int parentFd, const std::string& name) {
    // Enter the folder; a link or a non-folder is refused and nothing removed.
    int fd = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;

    std::vector<std::string> entries;
    if (!ReadEntries(fd, entries)) {
        close(fd);
        return false;
    }
    for (const std::string& entry : entries) {
        struct stat info;
        bool isFolder = fstatat(fd, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISDIR(info.st_mode);
        if (isFolder) {
            if (!RemoveTreeAt(fd, entry)) {
                std::printf("Falla borrar %s\n", entry.c_str());
                std::fflush(stdout);
                close(fd);
                return false;
            }
        } else if (unlinkat(fd, entry.c_str(), 0) != 0) {
            std::perror(entry.c_str());
            close(fd);
            return false;
        }
    }
    close(fd);

    if (unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0) {
        std::perror(name.c_str());
        return false;
    }
    return true;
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
    if (renameat2(AT_FDCWD, oldPath.c_str(), AT_FDCWD, newPath.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without the no-replace flag: check first.
    struct stat existing;
    if (lstat(newPath.c_str(), &existing) == 0 || errno != ENOENT)
        return false;
    return std::rename(oldPath.c_str(), newPath.c_str()) == 0;
}

bool MakeDirectory(const std::string& path) {
    return mkdir(path.c_str(), 0777) == 0;
}

bool RemoveTree(const std::string& path) {
    // "link/" would make the system follow the link: drop trailing slashes.
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return RemoveTreeAt(AT_FDCWD, folder);
}
