/*
 * Records disk operations as binary entries in a log file and reads such a log back.
 * StartDiskRecording truncates and opens the log and turns recording::on; Note encodes an entry
 * before taking logLock, then writes it in one call under the lock. A forked child that calls Note
 * switches to its own log named after its pid. ReadDiskRecording parses entries in the layout
 * above. Absolute, PathOf, InodeOf and InodeAt name the files that callers pass to Note.
 */
#include "platform/DiskRecording.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

// The log is a run of entries, each:
//   0  u8   kind
//   1  u64  file
//   9  i64  offset
//  17  u32  length of path, then its bytes
//       u32  length of to, then its bytes
//       u32  length of bytes, then the bytes
// little-endian, as the host writes them.

namespace platform {

namespace recording {
bool on = false;
}

namespace {

std::mutex logLock;
std::string logBase;
// Compared with getpid in Note to notice that it runs in a forked child.
pid_t logOwner = 0;  // the process whose log logFd is
int logFd = -1;

// Loops over partial writes and retries on EINTR; a zero-byte write or any other error gives
// false.
bool WriteAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

template <class T>
void Put(std::string& out, T value)
{
    // Raw host bytes, so a log is read back correctly only by a host with the same byte order.
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void PutText(std::string& out, const char* data, size_t length)
{
    Put(out, static_cast<uint32_t>(length));
    out.append(data, length);
}

int OpenLog(const std::string& path)
{
    // O_TRUNC empties an old log on each start, and O_APPEND puts each entry at the end.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
}

}  // namespace

bool StartDiskRecording(const std::string& logPath)
{
    std::lock_guard<std::mutex> hold(logLock);
    // Starting again closes the previous log; if the new open fails, recording stays off.
    if (logFd >= 0)
        ::close(logFd);
    logFd = OpenLog(logPath);
    // Kept so that forked children can name their logs "<logPath>.<pid>".
    logBase = logPath;
    logOwner = ::getpid();
    recording::on = logFd >= 0;
    return recording::on;
}

void StopDiskRecording()
{
    std::lock_guard<std::mutex> hold(logLock);
    recording::on = false;
    if (logFd >= 0)
        ::close(logFd);
    logFd = -1;
}

bool ReadDiskRecording(const std::string& logPath, std::vector<DiskOperation>& operations)
{
    operations.clear();
    int fd = ::open(logPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string log;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        log.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    size_t at = 0;
    // Written as size minus at because at never passes size, so the sum at + length cannot
    // overflow.
    auto take = [&](void* into, size_t length) {
        if (log.size() - at < length)
            return false;
        std::memcpy(into, log.data() + at, length);
        at += length;
        return true;
    };
    auto takeText = [&](std::string& text) {
        uint32_t length = 0;
        if (!take(&length, sizeof length) || log.size() - at < length)
            return false;
        text.assign(log, at, length);
        at += length;
        return true;
    };
    // A truncated or malformed tail returns false, but operations keeps the entries read before
    // it.
    while (at < log.size()) {
        DiskOperation operation;
        uint8_t kind = 0;
        // Kinds outside CreateFile..FlushFolder reject the log, which relies on the enum's
        // declared order.
        if (!take(&kind, 1) || kind < DiskOperation::CreateFile || kind > DiskOperation::FlushFolder ||
            !take(&operation.file, sizeof operation.file) || !take(&operation.offset, sizeof operation.offset) ||
            !takeText(operation.path) || !takeText(operation.to) || !takeText(operation.bytes))
            return false;
        operation.kind = static_cast<DiskOperation::Kind>(kind);
        operations.push_back(std::move(operation));
    }
    return true;
}

namespace recording {

void Note(DiskOperation::Kind kind, uint64_t file, int64_t offset, const std::string& path,
          const std::string& to, const void* bytes, size_t length)
{
    // The entry is built before locking so the lock covers only the check and the write; its fixed
    // part is 1+8+8+3*4 = 29 bytes.
    std::string entry;
    entry.reserve(32 + path.size() + to.size() + length);
    Put(entry, static_cast<uint8_t>(kind));
    Put(entry, file);
    Put(entry, offset);
    PutText(entry, path.data(), path.size());
    PutText(entry, to.data(), to.size());
    // A null bytes pointer is logged with length 0, whatever length says.
    PutText(entry, static_cast<const char*>(bytes), bytes != nullptr ? length : 0);
    std::lock_guard<std::mutex> hold(logLock);
    if (!on)
        return;
    // Example: a child with pid 4242 of a process recording to /tmp/r.log writes to
    // /tmp/r.log.4242, which it truncates first.
    if (::getpid() != logOwner) {
        // A forked child: its own order in its own log.
        if (logFd >= 0)
            ::close(logFd);
        logOwner = ::getpid();
        logFd = OpenLog(logBase + "." + std::to_string(logOwner));
    }
    if (logFd < 0 || !WriteAll(logFd, entry))
        std::abort();  // a recording with a hole would prove nothing
}

// Only the folder goes through realpath, so a symbolic link as the last name stays itself. From
// working folder /w, "a/b/" becomes /w/a/b; the folder /w/a must exist, or the result is "".
std::string Absolute(const std::string& path)
{
    std::string whole = path;
    if (whole.empty() || whole[0] != '/') {
        char* here = ::getcwd(nullptr, 0);
        if (here == nullptr)
            return std::string();
        whole = std::string(here) + "/" + whole;
        std::free(here);
    }
    while (whole.size() > 1 && whole.back() == '/')
        whole.pop_back();
    const size_t slash = whole.rfind('/');
    const std::string folder = slash == 0 ? "/" : whole.substr(0, slash);
    const std::string name = whole.substr(slash + 1);
    char* resolved = ::realpath(folder.c_str(), nullptr);
    if (resolved == nullptr)
        return std::string();
    std::string absolute = resolved;
    std::free(resolved);
    if (name == "." || name.empty())
        return absolute;
    // Avoids "//name" when the folder resolves to the root.
    return (absolute == "/" ? "" : absolute) + "/" + name;
}

std::string PathOf(int fd)
{
    char link[64], target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    // readlink writes no terminator, so the string is built from the length it returns; failure
    // gives "".
    ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

uint64_t InodeOf(int fd)
{
    struct stat info;
    // 0 when fstat fails.
    return ::fstat(fd, &info) == 0 ? static_cast<uint64_t>(info.st_ino) : 0;
}

uint64_t InodeAt(const std::string& path)
{
    struct stat info;
    // lstat gives the inode of a symbolic link itself, not of its target; 0 when nothing is there.
    return ::lstat(path.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_ino) : 0;
}

}  // namespace recording

}  // namespace platform
