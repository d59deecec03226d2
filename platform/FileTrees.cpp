/*
 * Makes, flushes, copies and removes whole folder trees, built on the single-entry calls of the
 * file layer (MakeFolder, RemoveEntryAt, SyncFolder, CreateTemporaryBeside, ReplaceFile). Removal
 * works through descriptors. DeleteFolderAt opens a folder with O_NOFOLLOW and lists it once with
 * EntriesOf. It then hands each name, relative to that descriptor, to DeleteEntryAt, which
 * recurses back into DeleteFolderAt for subfolders. The first failure is written into a
 * TreeFailure and ends the walk. Copies go entry by entry: each file is written to a temporary
 * beside its destination and renamed over it only when complete.
 */
#include "platform/FileTrees.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/PosixFile.h"

namespace platform {

namespace {

// Entry names of an open folder, without "." and "..". The descriptor stays
// the caller's.
bool EntriesOf(int folderFd, std::vector<std::string>& names)
{
    // fdopendir takes over the descriptor it is given, and closedir closes it. Working on a
    // duplicate leaves folderFd open for the caller.
    int copy = ::dup(folderFd);
    DIR* folder = copy < 0 ? nullptr : ::fdopendir(copy);
    if (folder == nullptr) {
        if (copy >= 0)
            ::close(copy);
        return false;
    }
    // readdir returns null both at the end and on an error. Only a change in errno, cleared here
    // first, tells the two apart.
    errno = 0;
    while (const dirent* entry = ::readdir(folder)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    // Read before closedir, which may set errno itself.
    bool ok = errno == 0;
    ::closedir(folder);
    return ok;
}

bool Failed(TreeFailure& failure, const std::string& path, int reason, bool folder, bool entering)
{
    // Returns false so that callers can write `return Failed(...)` or `errno == ENOENT ||
    // Failed(...)` in one expression.
    failure = TreeFailure{path, reason, folder, entering};
    return false;
}

// Declared ahead because DeleteFolderAt and DeleteEntryAt call each other.
bool DeleteEntryAt(int parentFd, const std::string& name, const std::string& path, TreeFailure& failure,
                   bool durable);

// Removes the folder name of the folder open as parentFd, with everything in
// it. A link in its place is refused by O_NOFOLLOW, never entered. With
// durable, the emptied folder is flushed before it goes, so that no removal
// in it can come back after a power cut.
bool DeleteFolderAt(int parentFd, const std::string& name, const std::string& path, TreeFailure& failure,
                    bool durable)
{
    // O_DIRECTORY fails with ENOTDIR on a file, and O_NOFOLLOW fails on a link. Either failure is
    // reported as a folder that could not be entered.
    int fd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    std::vector<std::string> names;
    if (fd < 0 || !EntriesOf(fd, names)) {
        // Saved before close, which could overwrite errno.
        int reason = errno;
        if (fd >= 0)
            ::close(fd);
        return Failed(failure, path, reason, true, true);
    }
    // Each level appends "/" and the name, so a failure deep down reports its full path, for
    // example "root/a/b".
    for (const std::string& entry : names)
        if (!DeleteEntryAt(fd, entry, path + "/" + entry, failure, durable)) {
            ::close(fd);
            return false;
        }
    ::close(fd);
    // A folder that was empty had no removals to make lasting, so it is not flushed. The result of
    // the flush is not checked.
    if (durable && !names.empty())
        SyncFolder(path);
    // A folder already gone, for instance removed by someone else meanwhile, counts as removed.
    if (RemoveEntryAt(parentFd, name, true) || errno == ENOENT)
        return true;
    return Failed(failure, path, errno, true, false);
}

bool DeleteEntryAt(int parentFd, const std::string& name, const std::string& path, TreeFailure& failure,
                   bool durable)
{
    struct stat info;
    // AT_SYMLINK_NOFOLLOW describes a link itself, so a link to a folder is not S_ISDIR. It is
    // unlinked below like a file.
    if (::fstatat(parentFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT || Failed(failure, path, errno, false, false);
    if (S_ISDIR(info.st_mode))
        return DeleteFolderAt(parentFd, name, path, failure, durable);
    // Files, links and any other non-folder entries are all removed by unlinking the name.
    if (RemoveEntryAt(parentFd, name, false) || errno == ENOENT)
        return true;
    return Failed(failure, path, errno, false, false);
}

// "link/" would make the system follow the link: trailing slashes go.
std::string WithoutTrailingSlashes(const std::string& path)
{
    std::string target = path;
    // Stops at one character, so "/" stays "/"; "a//" becomes "a".
    while (target.size() > 1 && target.back() == '/')
        target.pop_back();
    return target;
}

}  // namespace

bool MakeFolders(const std::string& path, bool durable)
{
    std::vector<std::string> made;
    // The search starts at 1 so an absolute path does not produce an empty first prefix. For
    // "/a/b" the prefixes are "/a" then "/a/b"; an empty path gives only an empty part, which is
    // skipped, and then fails at stat.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (!part.empty()) {
            // Folders that were already there are skipped. Only the ones made by this call are
            // kept, for flushing.
            if (MakeFolder(part))
                made.push_back(part);
            else if (errno != EEXIST)
                return false;
        }
        if (slash == std::string::npos)
            break;
    }
    // EEXIST also comes from a file at the path, so the final path is checked. stat follows links,
    // so a link to a folder is accepted.
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    if (durable)
        for (const std::string& folder : made) {
            // A new folder's name lives in its parent, so the parent is what gets flushed. Making
            // "/a/b" and "/a/b/c" flushes "/a" and then "/a/b".
            if (!SyncFolder(FolderOf(folder)))
                return false;
        }
    return true;
}

bool SyncFolderTree(const std::string& path)
{
    // O_NOFOLLOW makes a link at the top of the tree a failure instead of a tree to walk.
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    std::vector<std::string> names;
    bool listed = fd >= 0 && EntriesOf(fd, names);
    if (fd >= 0)
        ::close(fd);
    if (!listed)
        return false;
    for (const std::string& name : names) {
        struct stat info;
        const std::string below = path + "/" + name;
        // lstat so links are never descended. An entry whose lstat fails is skipped. Each
        // subfolder is flushed before this folder.
        if (::lstat(below.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && !SyncFolderTree(below))
            return false;
    }
    return SyncFolder(path);
}

bool CopyFileReplacing(const std::string& from, const std::string& to, std::string& failedPath)
{
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    // info starts zeroed, so the checks below read defined values even when the open failed.
    bool statFailed = in >= 0 && ::fstat(in, &info) != 0;
    if (in >= 0 && (statFailed || !S_ISREG(info.st_mode))) {
        // A folder gives EISDIR; any other non-regular file, such as a pipe or device, gives
        // EINVAL.
        int reason = statFailed ? errno : S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(in);
        in = -1;
        errno = reason;
    }
    if (in < 0) {
        failedPath = from;
        return false;
    }
    std::string temporary;
    // The temporary sits in the destination's folder, so the final rename stays within one folder.
    if (!CreateTemporaryBeside(to, temporary)) {
        int reason = errno;
        ::close(in);
        failedPath = to;
        errno = reason;
        return false;
    }
    int out = OpenFile(temporary, FileAccess::Write, false, true);
    // The owner's write bit is added so the copy can be written and replaced later even when the
    // source is read-only.
    bool ok = out >= 0 && ::fchmod(out, (info.st_mode & 07777) | S_IWUSR) == 0;
    // Blames the destination unless a read of the source fails.
    std::string failed = to;
    char buffer[65536];
    size_t count = 0, written = 0;
    while (ok) {
        // ReadFile fills the buffer or stops at the end of the file. A count of 0 means the whole
        // source has been read.
        if (!ReadFile(in, buffer, sizeof buffer, count)) {
            ok = false;
            failed = from;
        } else if (count == 0)
            break;
        else
            ok = WriteFile(out, buffer, count, written);
    }
    // Saved before the closes below can change errno.
    int reason = errno;
    // A failed close counts only when the copy had gone well, so an earlier reason is not
    // replaced.
    if (out >= 0 && !CloseFile(out) && ok) {
        ok = false;
        reason = errno;
    }
    ::close(in);
    // ReplaceFile flushes the temporary and renames it over to, so to holds either the old
    // contents or the whole copy.
    if (ok && ReplaceFile(temporary, to))
        return true;
    if (ok)
        reason = errno;
    // On any failure the temporary goes, and the destination keeps what it had.
    DeleteFile(temporary);
    failedPath = failed;
    errno = reason;
    return false;
}

bool CopyTree(const std::string& from, const std::string& to, std::string& failedPath)
{
    // O_NOFOLLOW: a source folder that is itself a link is refused.
    int fd = ::open(from.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    std::vector<std::string> names;
    if (fd < 0 || !EntriesOf(fd, names)) {
        int reason = errno;
        if (fd >= 0)
            ::close(fd);
        failedPath = from;
        errno = reason;
        return false;
    }
    struct stat info;
    bool ok = ::fstat(fd, &info) == 0;
    ::close(fd);
    // The owner gets full rights on the new folder so it can be filled. An existing folder is
    // merged into.
    if (!ok || (!MakeFolder(to, (info.st_mode & 07777) | S_IRWXU) && errno != EEXIST)) {
        failedPath = ok ? to : from;
        return false;
    }
    for (const std::string& name : names) {
        std::string source = from + "/" + name;
        struct stat entry;
        // Links inside the source are refused with ELOOP rather than copied or followed.
        if (::lstat(source.c_str(), &entry) != 0 || S_ISLNK(entry.st_mode)) {
            if (S_ISLNK(entry.st_mode))
                errno = ELOOP;
            failedPath = source;
            return false;
        }
        // Folders recurse and everything else is copied as a file. The first failure stops the
        // copy, and entries already copied stay.
        bool copied = S_ISDIR(entry.st_mode) ? CopyTree(source, to + "/" + name, failedPath)
                                             : CopyFileReplacing(source, to + "/" + name, failedPath);
        if (!copied)
            return false;
    }
    return true;
}

bool DeleteTree(const std::string& path, std::string& failedPath, bool durable)
{
    // AT_FDCWD makes a relative path count from the working folder.
    std::string target = WithoutTrailingSlashes(path);
    TreeFailure failure;
    if (DeleteEntryAt(AT_FDCWD, target, target, failure, durable))
        return true;
    failedPath = failure.path;
    errno = failure.reason;
    return false;
}

bool DeleteFolderTree(const std::string& path, TreeFailure& failure)
{
    std::string target = WithoutTrailingSlashes(path);
    // No fstatat first: openat with O_DIRECTORY | O_NOFOLLOW refuses a file, a link or a missing
    // path as an entering failure, before anything is removed.
    return DeleteFolderAt(AT_FDCWD, target, target, failure, false);
}

}  // namespace platform
