// The recording's names of operations first: after the functions of the
// same names, clang takes them for shadows of those.
#include "platform/DiskRecording.h"

#include "platform/PosixFile.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace platform {

using recording::Note;

namespace {

// The count of changes at which the process exits with CrashExitCode; 0 lets it run on.
unsigned long crashAt = 0;
unsigned long changes = 0;
std::atomic<unsigned long> flushes{0};
std::atomic<void (*)()> flushObserver{nullptr};
// The first offset whose reads fail; -1 lets every read through.
std::atomic<int64_t> failReadsAt{-1};
std::atomic<int64_t> failReadsLength{1};
std::mutex failFlushesMutex;
std::vector<std::string> failFlushesOf;  // "/<name>" each

// Whether a read of length bytes at offset takes in a byte whose reads fail.
bool ReadFails(int64_t offset, size_t length)
{
    // The read covers [offset, offset + length) and the failing range covers [failing, failing +
    // failReadsLength); they fail when the two overlap. With failing 100 and length 1, 50 bytes at
    // 60 fail, but a read at 101 succeeds.
    const int64_t failing = failReadsAt.load(std::memory_order_relaxed);
    return failing >= 0 && failing < offset + static_cast<int64_t>(length) &&
           offset < failing + failReadsLength.load(std::memory_order_relaxed);
}

void CountFileChange()
{
    // Counted before the change is made, so CrashAtFileChange(3) exits just before the third
    // counted change reaches the disk. _exit runs no exit handlers and flushes no stdio buffers.
    ++changes;
    if (crashAt != 0 && changes == crashAt)
        ::_exit(CrashExitCode);
}

void CountFlush()
{
    // Counted whether or not the fsync succeeded. The observer runs on the thread that flushed.
    flushes.fetch_add(1, std::memory_order_relaxed);
    if (void (*observer)() = flushObserver.load(std::memory_order_relaxed))
        observer();
}

}  // namespace

void CrashAtFileChange(unsigned long k)
{
    crashAt = k;
    // Restarting the count makes k count from this call.
    changes = 0;
}

unsigned long FileChangesCounted()
{
    return changes;
}

unsigned long FlushesCounted()
{
    return flushes.load(std::memory_order_relaxed);
}

void ObserveFlushes(void (*observer)())
{
    flushObserver.store(observer, std::memory_order_relaxed);
}

void FailReadsAt(int64_t offset, int64_t length)
{
    // An offset of -1 turns failing reads off again.
    failReadsLength.store(length, std::memory_order_relaxed);
    failReadsAt.store(offset, std::memory_order_relaxed);
}

void FailFlushesOf(const std::string& name)
{
    // An empty name clears the list.
    FailFlushesOf(name.empty() ? std::vector<std::string>{} : std::vector<std::string>{name});
}

void FailFlushesOf(const std::vector<std::string>& names)
{
    std::lock_guard<std::mutex> lock(failFlushesMutex);
    failFlushesOf.clear();
    for (const std::string& name : names)
        failFlushesOf.push_back("/" + name);
}

int OpenFile(const std::string& path, FileAccess access, bool create, bool truncate)
{
    int flags = O_CLOEXEC;
    switch (access) {
    case FileAccess::Read: flags |= O_RDONLY; break;
    case FileAccess::Write: flags |= O_WRONLY; break;
    case FileAccess::ReadWrite: flags |= O_RDWR; break;
    }
    if (create)
        flags |= O_CREAT;
    if (truncate)
        flags |= O_TRUNC;
    // Looked up before open, so a file made by O_CREAT is recorded as made. When not recording,
    // nothing is looked up.
    const bool existed = !recording::on || recording::InodeAt(path) != 0;
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    // Read-only opens record nothing. An existing file opened for writing without truncation
    // records nothing either.
    if (recording::on && fd >= 0 && access != FileAccess::Read) {
        const std::string absolute = recording::Absolute(path);
        if (!existed)
            Note(DiskOperation::CreateFile, recording::InodeOf(fd), 0, absolute);
        else if (truncate)
            Note(DiskOperation::Truncate, recording::InodeOf(fd), 0, absolute);
    }
    return fd;
}

namespace {

// Moves length bytes through transfer(done), which moves some of what is
// left after done and returns what the call returned; an interrupted call is
// made again. A call that moves nothing is the end of a read, and an error
// of a write.
template <class Transfer>
bool MoveAll(size_t length, size_t& count, bool writing, Transfer transfer)
{
    count = 0;
    while (count < length) {
        ssize_t n = transfer(count);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A read of 0 bytes is the end of the file and stops with a short count; a write of 0
        // bytes fails with EIO.
        if (n == 0) {
            if (!writing)
                break;
            errno = EIO;
            return false;
        }
        count += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool ReadFile(int fd, void* buffer, size_t length, size_t& count)
{
    char* at = static_cast<char*>(buffer);
    return MoveAll(length, count, false, [&](size_t done) { return ::read(fd, at + done, length - done); });
}

bool WriteFile(int fd, const void* data, size_t length, size_t& count)
{
    CountFileChange();
    const char* at = static_cast<const char*>(data);
    // The position is taken before the write moves it, and only while recording.
    const off_t from = recording::on ? ::lseek(fd, 0, SEEK_CUR) : 0;
    const bool written = MoveAll(length, count, true, [&](size_t done) { return ::write(fd, at + done, length - done); });
    // Whatever part was written is recorded, even when the write then failed.
    if (recording::on && count > 0)
        Note(DiskOperation::Write, recording::InodeOf(fd), from, recording::PathOf(fd), {}, data, count);
    return written;
}

bool ReadFileAt(int fd, void* buffer, size_t length, int64_t offset, size_t& count)
{
    // The injected failure comes before any read and leaves count at 0.
    if (ReadFails(offset, length)) {
        count = 0;
        errno = EIO;
        return false;
    }
    char* at = static_cast<char*>(buffer);
    return MoveAll(length, count, false, [&](size_t done) {
        return ::pread(fd, at + done, length - done, static_cast<off_t>(offset + done));
    });
}

bool ReadFilePiecesAt(int fd, const ReadPiece* pieces, size_t n, int64_t offset, size_t& count)
{
    // Pieces without a buffer are read into a scratch area of this thread and thrown away. They
    // are split into 16 KiB vectors, and each preadv is given at most 1024 vectors.
    constexpr size_t MostVectors = 1024;  // IOV_MAX on Linux
    constexpr size_t ScratchSize = 16 * 1024;
    static thread_local char scratch[ScratchSize];
    struct iovec vectors[MostVectors];
    count = 0;
    size_t length = 0;
    for (size_t p = 0; p < n; ++p)
        length += pieces[p].length;
    if (ReadFails(offset, length)) {
        errno = EIO;
        return false;
    }
    // Pieces {10 bytes into a buffer} and {40000 bytes with no buffer} give vectors of 10, 16384,
    // 16384 and 7232 bytes.
    size_t piece = 0, into = 0;  // where the next byte goes: a piece and an offset in it
    while (piece < n) {
        size_t used = 0;
        for (size_t p = piece, at = into; p < n && used < MostVectors; ++p, at = 0) {
            size_t left = pieces[p].length - at;
            while (left > 0 && used < MostVectors) {
                const size_t part = pieces[p].buffer != nullptr ? left : std::min(left, ScratchSize);
                vectors[used].iov_base = pieces[p].buffer != nullptr ? static_cast<char*>(pieces[p].buffer) + at : scratch;
                vectors[used].iov_len = part;
                ++used;
                at += part;
                left -= part;
            }
        }
        // Nothing to read from here on; every remaining piece is empty.
        if (used == 0) {
            ++piece;  // empty pieces
            into = 0;
            continue;
        }
        const ssize_t got = ::preadv(fd, vectors, static_cast<int>(used), static_cast<off_t>(offset + count));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // The end of the file stops the read with a short count, and it still succeeds.
        if (got == 0)
            break;
        count += static_cast<size_t>(got);
        // Moves piece and into past the bytes read. A return of 20 from the example above leaves
        // the next byte at offset 10 of the second piece, and empty pieces are stepped over.
        for (size_t moved = static_cast<size_t>(got); moved > 0;) {
            const size_t step = std::min(moved, pieces[piece].length - into);
            into += step;
            moved -= step;
            if (into == pieces[piece].length) {
                ++piece;
                into = 0;
            }
        }
    }
    return true;
}

bool WriteFileAt(int fd, const void* data, size_t length, int64_t offset, size_t& count)
{
    // Counted before the write, as in WriteFile, so a crash at this change loses the whole write.
    CountFileChange();
    const char* at = static_cast<const char*>(data);
    const bool written = MoveAll(length, count, true, [&](size_t done) {
        return ::pwrite(fd, at + done, length - done, static_cast<off_t>(offset + done));
    });
    if (recording::on && count > 0)
        Note(DiskOperation::Write, recording::InodeOf(fd), offset, recording::PathOf(fd), {}, data, count);
    return written;
}

bool SeekFile(int fd, int64_t distance, int origin, int64_t& offset)
{
    // Any origin other than 0 or 1 means from the end.
    int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    off_t result = ::lseek(fd, static_cast<off_t>(distance), whence);
    if (result < 0)
        return false;
    offset = static_cast<int64_t>(result);
    return true;
}

bool TruncateFile(int fd, int64_t size)
{
    CountFileChange();
    int rc;
    do {
        rc = ::ftruncate(fd, static_cast<off_t>(size));
    } while (rc < 0 && errno == EINTR);
    if (recording::on && rc == 0)
        Note(DiskOperation::Truncate, recording::InodeOf(fd), size, recording::PathOf(fd));
    return rc == 0;
}

namespace {

// The mapped starts of files, for recording the stores into them.
struct Mapping {
    // The start of the mapping is offset 0 of the file, since MapFileStart maps from there.
    const char* start;
    size_t length;
    uint64_t file;
    std::string path;
};
std::mutex mappingsLock;
std::vector<Mapping> mappings;

}  // namespace

// Mapped shared, so stores through it reach the file.
void* MapFileStart(int fd, size_t length)
{
    void* start = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (start == MAP_FAILED)
        return nullptr;
    // Only mappings made while recording are listed. A store into any other mapping while
    // recording ends in abort below.
    if (recording::on) {
        std::lock_guard<std::mutex> hold(mappingsLock);
        mappings.push_back({static_cast<const char*>(start), length, recording::InodeOf(fd), recording::PathOf(fd)});
    }
    return start;
}

void UnmapFileStart(void* start, size_t length)
{
    ::munmap(start, length);
    // The entry is dropped even when recording is off; a mapping that was never listed is simply
    // not found.
    std::lock_guard<std::mutex> hold(mappingsLock);
    mappings.erase(std::remove_if(mappings.begin(), mappings.end(),
                                  [&](const Mapping& m) { return m.start == start; }),
                   mappings.end());
}

void StoreIntoMappedFile(void* at, const void* data, size_t length)
{
    CountFileChange();
    // The store is made before it is recorded. Its file offset is its distance from the start of
    // the mapping.
    std::memcpy(at, data, length);
    if (recording::on) {
        const char* into = static_cast<const char*>(at);
        std::lock_guard<std::mutex> hold(mappingsLock);
        const auto m = std::find_if(mappings.begin(), mappings.end(), [&](const Mapping& each) {
            return into >= each.start && into < each.start + each.length;
        });
        // Recording is on but no listed mapping holds this address.
        if (m == mappings.end())
            std::abort();  // a store the recording cannot place
        Note(DiskOperation::Write, m->file, into - m->start, m->path, {}, data, length);
    }
}

bool CloseFile(int fd)
{
    // A close interrupted by a signal has still released the descriptor on
    // Linux; trying again could close another file's.
    return ::close(fd) == 0 || errno == EINTR;
}

bool PathAccessible(const std::string& path, int mode)
{
    return ::access(path.c_str(), mode) == 0;
}

// Names are path + ".tmp<pid>.<n>". n keeps rising across calls within one process, and O_EXCL
// refuses a name already taken, so up to 100 names are tried. The file is closed again, and the
// caller opens it by name.
bool CreateTemporaryBeside(const std::string& path, std::string& temporaryPath)
{
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".tmp%ld.%u", static_cast<long>(::getpid()), ++counter);
        std::string candidate = path + suffix;
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            if (recording::on)
                Note(DiskOperation::CreateFile, recording::InodeOf(fd), 0, recording::Absolute(candidate));
            // The new file takes the permissions of the one it will replace.
            struct stat old;
            // If nothing stands at path yet, the temporary keeps 0666 less the umask.
            if (::stat(path.c_str(), &old) == 0)
                ::fchmod(fd, old.st_mode & 07777);
            ::close(fd);
            temporaryPath = candidate;
            return true;
        }
        if (errno != EEXIST && errno != EINTR)
            return false;
    }
    return false;
}

bool ReplaceFile(const std::string& from, const std::string& to)
{
    // The source's bytes are flushed before the rename, so after a power cut the name never points
    // at bytes that did not reach the disk.
    int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool synced = ::fsync(fd) == 0;
    CountFlush();
    if (recording::on && synced)
        Note(DiskOperation::FlushFile, recording::InodeOf(fd), 0, recording::Absolute(from));
    ::close(fd);
    // The rename is the counted change, so a crash test can stop after the flush and before the
    // rename.
    CountFileChange();
    return synced && RenameEntry(from, to, true);
}

bool DeleteFile(const std::string& path)
{
    CountFileChange();
    // The inode and path are taken before unlink, because afterwards the name no longer leads to
    // them.
    const uint64_t file = recording::on ? recording::InodeAt(path) : 0;
    const std::string absolute = recording::on ? recording::Absolute(path) : std::string();
    if (::unlink(path.c_str()) != 0)
        return false;
    if (recording::on)
        Note(DiskOperation::Unlink, file, 0, absolute);
    return true;
}

bool RenameEntry(const std::string& from, const std::string& to, bool replace)
{
    const uint64_t file = recording::on ? recording::InodeAt(from) : 0;
    const std::string absolute = recording::on ? recording::Absolute(from) : std::string();
    bool renamed = false;
    if (replace) {
        renamed = ::rename(from.c_str(), to.c_str()) == 0;
    } else if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        renamed = true;
    } else if (errno == EINVAL || errno == ENOSYS) {
        // File systems without the no-replace flag: check first.
        struct stat existing;
        if (::lstat(to.c_str(), &existing) == 0) {
            errno = EEXIST;
            return false;
        }
        // An lstat failure other than a missing target ends here with that errno.
        if (errno != ENOENT)
            return false;
        renamed = ::rename(from.c_str(), to.c_str()) == 0;
    }
    if (recording::on && renamed)
        Note(DiskOperation::Rename, file, 0, absolute, recording::Absolute(to));
    return renamed;
}

bool MakeFolder(const std::string& path, unsigned mode)
{
    if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0)
        return false;
    if (recording::on)
        Note(DiskOperation::MakeFolder, 0, 0, recording::Absolute(path));
    return true;
}

bool RemoveFolder(const std::string& path)
{
    const std::string absolute = recording::on ? recording::Absolute(path) : std::string();
    if (::rmdir(path.c_str()) != 0)
        return false;
    if (recording::on)
        Note(DiskOperation::RemoveFolder, 0, 0, absolute);
    return true;
}

bool RemoveEntryAt(int folderFd, const std::string& name, bool folder)
{
    std::string absolute;
    uint64_t file = 0;
    if (recording::on) {
        // A name relative to the working folder, or an absolute one, is resolved by Absolute. Any
        // other name gets the path of the folder descriptor in front of it.
        absolute = folderFd == AT_FDCWD || (!name.empty() && name[0] == '/')
                       ? recording::Absolute(name)
                       : recording::PathOf(folderFd) + "/" + name;
        // Folders are recorded with inode 0, as the log format says.
        file = folder ? 0 : recording::InodeAt(absolute);
    }
    if (::unlinkat(folderFd, name.c_str(), folder ? AT_REMOVEDIR : 0) != 0)
        return false;
    if (recording::on)
        Note(folder ? DiskOperation::RemoveFolder : DiskOperation::Unlink, file, 0, absolute);
    return true;
}

namespace {

bool Sync(const std::string& path, int flags)
{
    // A folder is opened with O_DIRECTORY so that fsync writes out its names.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0)
        return false;
    bool synced = ::fsync(fd) == 0;
    CountFlush();
    if (recording::on && synced) {
        if (flags & O_DIRECTORY)
            Note(DiskOperation::FlushFolder, 0, 0, recording::PathOf(fd));
        else
            Note(DiskOperation::FlushFile, recording::InodeOf(fd), 0, recording::PathOf(fd));
    }
    ::close(fd);
    return synced;
}

}  // namespace

bool FlushFile(int fd)
{
    {
        // An injected failure returns EIO before any fsync, so it is neither counted nor recorded.
        std::lock_guard<std::mutex> lock(failFlushesMutex);
        if (!failFlushesOf.empty()) {
            const std::string path = recording::PathOf(fd);
            for (const std::string& failing : failFlushesOf)
                if (path.size() >= failing.size() &&
                    path.compare(path.size() - failing.size(), failing.size(), failing) == 0) {
                    errno = EIO;
                    return false;
                }
        }
    }
    int rc;
    do {
        // An fsync interrupted by a signal is tried again.
        rc = ::fsync(fd);
    } while (rc < 0 && errno == EINTR);
    CountFlush();
    if (recording::on && rc == 0)
        Note(DiskOperation::FlushFile, recording::InodeOf(fd), 0, recording::PathOf(fd));
    return rc == 0;
}

bool SyncFolder(const std::string& path)
{
    return Sync(path, O_DIRECTORY);
}

std::string FolderOf(const std::string& path)
{
    // "a" gives ".", "/a" gives "/", "/a/b" gives "/a", and "a/" gives "a".
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool SyncFile(const std::string& path)
{
    return Sync(path, 0);
}

}  // namespace platform
