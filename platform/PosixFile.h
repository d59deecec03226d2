// Low-level binary files over POSIX descriptors. New files get 0666 less the
// umask. Calls interrupted by a signal are repeated.
#ifndef QVX_PLATFORM_POSIXFILE_H
#define QVX_PLATFORM_POSIXFILE_H

// Before the calls below: the recorded operations' kinds bear their names,
// and clang's -Wshadow warns of kinds declared after the calls they name.
#include "platform/DiskRecording.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class FileAccess { Read, Write, ReadWrite };

// The descriptor, or -1.
int OpenFile(const std::string& path, FileAccess access, bool create, bool truncate);

// Reads until length bytes or the end of the file; count gets what was read.
bool ReadFile(int fd, void* buffer, size_t length, size_t& count);

// Writes until every byte is written; count gets what reached the file,
// also when a later part fails.
bool WriteFile(int fd, const void* data, size_t length, size_t& count);

// The same at an offset, without moving the descriptor's own position.
bool ReadFileAt(int fd, void* buffer, size_t length, int64_t offset, size_t& count);
bool WriteFileAt(int fd, const void* data, size_t length, int64_t offset, size_t& count);

// Reads the bytes from offset on into pieces laid end to end over the file;
// a piece without a buffer is passed over (its bytes read into scratch
// space), so that records scattered over a stretch of the file come in a few
// calls (up to a thousand pieces each) without a buffer as large as the
// stretch. count gets the bytes read, fewer at the end of the file.
struct ReadPiece {
    void* buffer;  // or nullptr
    size_t length;
};
bool ReadFilePiecesAt(int fd, const ReadPiece* pieces, size_t n, int64_t offset, size_t& count);

// origin 0 start, 1 current, 2 end; offset gets the new offset from the start.
bool SeekFile(int fd, int64_t distance, int origin, int64_t& offset);

bool TruncateFile(int fd, int64_t size);
bool CloseFile(int fd);

// The file's first length bytes mapped shared into memory, or nullptr when
// the file cannot be mapped. What is stored there is the file's own bytes:
// every reader sees it at once, as it sees a write. A store past the file's
// end is lost, and one into a file cut to nothing ends the process (SIGBUS):
// the caller keeps its stores within the file.
void* MapFileStart(int fd, size_t length);
void UnmapFileStart(void* start, size_t length);
// Stores bytes into a mapped file: a change of the file, counted as a write
// is, without a system call.
void StoreIntoMappedFile(void* at, const void* data, size_t length);

// access(2): 0 exists, 2 write, 4 read.
bool PathAccessible(const std::string& path, int mode);

// Creates a new empty file with an unused name in the folder of path, for a
// whole rewrite of path that ReplaceFile then puts in its place.
bool CreateTemporaryBeside(const std::string& path, std::string& temporaryPath);

// Flushes from to the disk and renames it over to.
bool ReplaceFile(const std::string& from, const std::string& to);

bool DeleteFile(const std::string& path);

// Renames a file or a folder. With replace, what stands at to is replaced as
// rename(2) does; without, it is never replaced (EEXIST).
bool RenameEntry(const std::string& from, const std::string& to, bool replace);

// Makes a folder (mode less the umask) or removes an empty one.
bool MakeFolder(const std::string& path, unsigned mode = 0777);
bool RemoveFolder(const std::string& path);

// unlinkat(2): removes the entry name of the folder open as folderFd
// (AT_FDCWD: of the working folder), a folder when folder is set.
bool RemoveEntryAt(int folderFd, const std::string& name, bool folder);

// Flushes what was written through the descriptor (its bytes and its size)
// to the disk: fsync(2).
bool FlushFile(int fd);

// Flushes a folder's entries to the disk, so that a rename or a new file in
// it outlasts a power cut.
bool SyncFolder(const std::string& path);
// The folder that holds path: "." for a bare name, "/" at the root.
std::string FolderOf(const std::string& path);
// Flushes what was written to a file, through whatever descriptor, to the
// disk.
bool SyncFile(const std::string& path);

// Crash injection, for the tests of interrupted operations: once armed with
// k > 0, the process ends at once with CrashExitCode at its k-th change of a
// file from then on (a write, a store into a mapped file, a truncate, the
// rename of ReplaceFile or a deletion), before that change is made, as a power cut would end it. 0
// disarms.
constexpr int CrashExitCode = 86;
void CrashAtFileChange(unsigned long k);
// Changes of files counted since the last CrashAtFileChange.
unsigned long FileChangesCounted();
// Flushes to the disk (of files and folders) the process made, for the
// benchmarks.
unsigned long FlushesCounted();
// Flush observation, for the tests that interrupt a run at the ends of its
// durable steps (each ends at a flush): once set, observer runs after every
// flush of a file or a folder, on the thread that made it. nullptr unsets.
void ObserveFlushes(void (*observer)());

// Read failure injection, for the tests of failed reads: once armed with an
// offset, every positioned read of a range that holds one of the length
// bytes from there fails (EIO), from whatever thread. -1 disarms.
void FailReadsAt(int64_t offset, int64_t length = 1);

// Flush failure injection, for the tests of failed flushes: once armed with
// a file name, every flush of a file of that name fails (EIO), from whatever
// thread. "" (or no name) disarms.
void FailFlushesOf(const std::string& name);
void FailFlushesOf(const std::vector<std::string>& names);

}  // namespace platform

#endif
