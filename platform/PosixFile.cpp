#include "platform/PosixFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace platform {

namespace {

unsigned long crashAt = 0;
unsigned long changes = 0;
std::atomic<int64_t> failReadsAt{-1};

void CountFileChange()
{
    ++changes;
    if (crashAt != 0 && changes == crashAt)
        ::_exit(CrashExitCode);
}

}  // namespace

void CrashAtFileChange(unsigned long k)
{
    crashAt = k;
    changes = 0;
}

unsigned long FileChangesCounted()
{
    return changes;
}

void FailReadsAt(int64_t offset)
{
    failReadsAt.store(offset, std::memory_order_relaxed);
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
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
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
    return MoveAll(length, count, true, [&](size_t done) { return ::write(fd, at + done, length - done); });
}

bool ReadFileAt(int fd, void* buffer, size_t length, int64_t offset, size_t& count)
{
    if (const int64_t failing = failReadsAt.load(std::memory_order_relaxed);
        failing >= offset && failing - offset < static_cast<int64_t>(length)) {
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
    constexpr size_t MostVectors = 1024;  // IOV_MAX on Linux
    constexpr size_t ScratchSize = 16 * 1024;
    static thread_local char scratch[ScratchSize];
    struct iovec vectors[MostVectors];
    count = 0;
    size_t length = 0;
    for (size_t p = 0; p < n; ++p)
        length += pieces[p].length;
    if (const int64_t failing = failReadsAt.load(std::memory_order_relaxed);
        failing >= offset && failing - offset < static_cast<int64_t>(length)) {
        errno = EIO;
        return false;
    }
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
        if (got == 0)
            break;
        count += static_cast<size_t>(got);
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
    CountFileChange();
    const char* at = static_cast<const char*>(data);
    return MoveAll(length, count, true, [&](size_t done) {
        return ::pwrite(fd, at + done, length - done, static_cast<off_t>(offset + done));
    });
}

bool SeekFile(int fd, int64_t distance, int origin, int64_t& offset)
{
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
    return rc == 0;
}

void* MapFileStart(int fd, size_t length)
{
    void* start = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return start == MAP_FAILED ? nullptr : start;
}

void UnmapFileStart(void* start, size_t length)
{
    ::munmap(start, length);
}

void StoreIntoMappedFile(void* at, const void* data, size_t length)
{
    CountFileChange();
    std::memcpy(at, data, length);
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

bool CreateTemporaryBeside(const std::string& path, std::string& temporaryPath)
{
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".tmp%ld.%u", static_cast<long>(::getpid()), ++counter);
        std::string candidate = path + suffix;
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // The new file takes the permissions of the one it will replace.
            struct stat old;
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
    int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool synced = ::fsync(fd) == 0;
    ::close(fd);
    CountFileChange();
    return synced && ::rename(from.c_str(), to.c_str()) == 0;
}

bool DeleteFile(const std::string& path)
{
    CountFileChange();
    return ::unlink(path.c_str()) == 0;
}

namespace {

bool Sync(const std::string& path, int flags)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0)
        return false;
    bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

}  // namespace

bool SyncFolder(const std::string& path)
{
    return Sync(path, O_DIRECTORY);
}

bool SyncFile(const std::string& path)
{
    return Sync(path, 0);
}

}  // namespace platform
