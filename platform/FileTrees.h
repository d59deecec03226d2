// Whole files and folder trees: copies that replace what stands at the
// destination only once complete, and removal of a tree that never follows a
// symbolic link.
#pragma once

#include <string>

namespace platform {

// Makes the folder and those above it that are missing. With durable, each
// folder made is flushed into the folder above it, so that it outlasts a
// power cut.
bool MakeFolders(const std::string& path, bool durable = false);

// Flushes the names in the folder and in every folder below it (links are
// not followed), so that the files made, renamed or removed there outlast a
// power cut; the files' bytes are their own flushes.
bool SyncFolderTree(const std::string& path);

// Copies the file to a temporary file beside to, then renames it over to;
// the copy gets the source's permission bits plus the owner's write
// permission. failedPath gets the path that failed (from or to) and errno
// stays the reason.
bool CopyFileReplacing(const std::string& from, const std::string& to, std::string& failedPath);

// Copies a folder and everything in it into to (made when missing, merged
// with what is there), file by file as above. Symbolic links in the source
// are not followed: they are refused as failures (ELOOP).
bool CopyTree(const std::string& from, const std::string& to, std::string& failedPath);

// Removes the path: a file or link itself, or a folder with everything in
// it. Links are removed, never followed, and a folder reached through a link
// is not entered. A path that is not there is removed already. failedPath
// gets the entry that could not be removed and errno stays the reason. With
// durable, each folder emptied is flushed before it is removed; the caller
// flushes the folder of path.
bool DeleteTree(const std::string& path, std::string& failedPath, bool durable = false);

// Where a removal stopped: the entry (the path given, then "/" and the names
// below it), the reason (an errno value), whether the entry is a folder and
// whether it could not even be entered and listed. Each folder between the
// path given and the entry could then not be removed either.
struct TreeFailure
{
    std::string path;
    int reason = 0;
    bool folder = false;
    bool entering = false;
};

// Removes the folder and everything in it, as DeleteTree does, but only a
// folder: a link, a file or a path that is not there is refused, as a folder
// that cannot be entered, and nothing is removed. Everything is reached
// through open folders, so the working folder never changes.
bool DeleteFolderTree(const std::string& path, TreeFailure& failure);

}  // namespace platform
