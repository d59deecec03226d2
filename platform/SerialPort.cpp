/*
 * Drives a Linux tty as a raw serial line. MakeLineTermios turns SerialLineSettings into a termios
 * record and uses StandardSpeed to find a Bnnn constant. Open applies the stored settings_ and
 * holds an flock until Close. Configure applies new settings, uses SetCustomSpeed for rates
 * outside the table, then drives DTR and RTS. Write and Read do their waiting in poll() on the
 * non-blocking descriptor, Read against a monotonic deadline. SerialDevicesPresent lists device
 * paths from a folder, sorted by kind and then by number.
 */
#include "platform/SerialPort.h"
#include "platform/SerialTermios.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

namespace {

struct SpeedRow {
    unsigned rate;
    speed_t speed;
};

// Searched in order by StandardSpeed. A rate missing here keeps the record's old speed in
// MakeLineTermios and reaches the line only through SetCustomSpeed in Configure.
const SpeedRow SpeedTable[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},
    {150, B150},       {200, B200},       {300, B300},       {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

long MillisecondsSince(const timespec& start)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Start at 5.9 s and now at 6.1 s give 1000 from the seconds and -800 from the nanoseconds, so
    // 200 ms. The two parts are summed, so the borrow needs no special case.
    return (now.tv_sec - start.tv_sec) * 1000L + (now.tv_nsec - start.tv_nsec) / 1000000L;
}

// Raises or lowers one control line; a device without control lines (a
// pseudo-terminal) refuses, which does not matter to the line itself.
void SetControlLine(int fd, int line, bool on)
{
    ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line);
}

}  // namespace

bool StandardSpeed(unsigned rate, speed_t& speed)
{
    for (const SpeedRow& row : SpeedTable) {
        if (row.rate == rate) {
            speed = row.speed;
            return true;
        }
    }
    return false;
}

bool MakeLineTermios(const SerialLineSettings& s, termios& t)
{
    // Checked before any flag is touched, so t is unchanged on failure. The range also keeps
    // SizeFlags[s.dataBits - 5] within its four entries.
    if (s.baudRate == 0 || s.dataBits < 5 || s.dataBits > 8 || s.stopBits < 1 || s.stopBits > 2) {
        errno = EINVAL;
        return false;
    }

    // Raw mode: every byte passes untouched in both directions.
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                   IXANY | INPCK);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;  // reads wait in poll(), never in read()
    t.c_cc[VTIME] = 0;

    static const tcflag_t SizeFlags[] = {CS5, CS6, CS7, CS8};
    // dataBits 7 picks SizeFlags[2], CS7. CSIZE was cleared above, so no old size bits remain.
    t.c_cflag |= SizeFlags[s.dataBits - 5];

    switch (s.parity) {
    case SerialParity::None: break;
    case SerialParity::Even: t.c_cflag |= PARENB; break;
    case SerialParity::Odd: t.c_cflag |= PARENB | PARODD; break;
    // Linux mark and space parity use CMSPAR, where PARODD selects mark and its absence selects
    // space.
    case SerialParity::Mark: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case SerialParity::Space: t.c_cflag |= PARENB | CMSPAR; break;
    }
    // INPCK was cleared with the raw-mode flags, so input parity is checked only when a parity bit
    // is framed.
    if (s.parity != SerialParity::None)
        t.c_iflag |= INPCK;
    if (s.stopBits == 2)
        t.c_cflag |= CSTOPB;

    if (s.ctsOutputFlow)
        t.c_cflag |= CRTSCTS;
    if (s.xonXoffOutput)
        t.c_iflag |= IXON;
    if (s.xonXoffInput)
        t.c_iflag |= IXOFF;

    speed_t speed;
    // For a rate outside the table, the record keeps whatever speed tcgetattr returned.
    if (StandardSpeed(s.baudRate, speed)) {
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
    }
    return true;
}

SerialPort::~SerialPort()
{
    Close();
}

bool SerialPort::Open(const std::string& path)
{
    Close();
    int fd;
    do {
        // O_NONBLOCK lets Write and Read wait in poll() rather than in the call. O_NOCTTY keeps
        // the tty from becoming the process's controlling terminal.
        fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    if (!isatty(fd)) {
        ::close(fd);
        errno = ENOTTY;
        return false;
    }
    // flock is advisory: it only excludes other flock users, and that case reaches the caller as
    // EBUSY.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        errno = EBUSY;
        return false;
    }
    fd_ = fd;
    path_ = path;
    termios t;
    // Only the termios part of settings_ is applied here; a rate outside SpeedTable and the DTR
    // and RTS levels are set by Configure alone.
    if (tcgetattr(fd_, &t) != 0 || !MakeLineTermios(settings_, t) ||
        tcsetattr(fd_, TCSANOW, &t) != 0) {
        int saved = errno;
        Close();
        errno = saved;
        return false;
    }
    return true;
}

void SerialPort::Close()
{
    if (fd_ < 0)
        return;
    flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

bool SerialPort::HasLineState() const
{
    termios t;
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    return tcgetattr(fd_, &t) == 0;
}

bool SerialPort::Configure(const SerialLineSettings& settings)
{
    termios t;
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    if (tcgetattr(fd_, &t) != 0 || !MakeLineTermios(settings, t))
        return false;
    if (tcsetattr(fd_, TCSANOW, &t) != 0)
        return false;
    speed_t standard;
    // A rate in SpeedTable was already set by tcsetattr. A rate such as 250000 needs the termios2
    // call, and if that fails the framing stays applied.
    if (!StandardSpeed(settings.baudRate, standard) && !SetCustomSpeed(fd_, settings.baudRate))
        return false;
    SetControlLine(fd_, TIOCM_DTR, settings.dtrOn);
    SetControlLine(fd_, TIOCM_RTS, settings.rtsOn);
    // Stored only after every step that can fail, so Settings() holds only accepted settings.
    settings_ = settings;
    return true;
}

bool SerialPort::Write(const void* data, size_t length)
{
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    const char* at = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t n = ::write(fd_, at, length);
        if (n > 0) {
            at += n;
            length -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // EAGAIN means the output queue is full. A zero-byte write falls through here too, and
        // both wait in poll().
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        // The line's queue is full: wait until it takes more.
        pollfd p = {fd_, POLLOUT, 0};
        // After an interrupted poll, revents is still the 0 it was initialised with, so the loop
        // retries the write.
        if (poll(&p, 1, -1) < 0 && errno != EINTR)
            return false;
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
            errno = EIO;
            return false;
        }
    }
    return true;
}

long SerialPort::Read(void* buffer, size_t count, int waitMs)
{
    if (fd_ < 0) {
        errno = EBADF;
        return -1;
    }
    if (count == 0)
        return 0;
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        // With waitMs 100 and 30 ms gone, poll waits 70 ms. Past the deadline, left is clamped to
        // 0 so poll only checks. A negative waitMs waits without end. Recomputing on each pass
        // keeps retries within the first deadline.
        long left = waitMs < 0 ? -1 : waitMs - MillisecondsSince(start);
        if (waitMs >= 0 && left < 0)
            left = 0;
        pollfd p = {fd_, POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (ready == 0)
            return 0;
        // POLLIN is tested before hang-up, so data still queued on a hung-up line is read first.
        if (p.revents & POLLIN) {
            ssize_t n = ::read(fd_, buffer, count);
            if (n > 0)
                return n;
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            // read() returning 0 sets no errno, so EIO is given.
            if (n == 0)
                errno = EIO;
            return -1;
        }
        // Hung up or in error with nothing to read.
        errno = EIO;
        return -1;
    }
}

size_t SerialPort::Pending() const
{
    int queued = 0;
    if (fd_ < 0 || ioctl(fd_, FIONREAD, &queued) != 0 || queued < 0)
        return 0;
    return static_cast<size_t>(queued);
}

std::vector<std::string> SerialDevicesPresent(const std::string& devFolder, const std::string& sysFolder)
{
    static const char* const Kinds[] = {"ttyS", "ttyUSB", "ttyACM"};
    // Keyed by kind index and then number, so ttyS comes before ttyUSB, which comes before ttyACM,
    // and ttyUSB2 comes before ttyUSB10.
    std::vector<std::pair<std::pair<size_t, unsigned long>, std::string>> found;
    std::error_code failed;
    // With the error_code form, an unreadable folder gives no entries and an empty result.
    for (const auto& entry : std::filesystem::directory_iterator(devFolder, failed)) {
        const std::string name = entry.path().filename().string();
        for (size_t kind = 0; kind < std::size(Kinds); ++kind) {
            const std::string prefix = Kinds[kind];
            // The name must be the prefix plus one or more digits, so ttyS alone and ttySAC0 are
            // skipped.
            if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
                name.find_first_not_of("0123456789", prefix.size()) != std::string::npos)
                continue;
            // Linux makes every ttyS<n> it has room for; a UART type of 0
            // means no port stands behind it.
            if (kind == 0) {
                std::ifstream type(sysFolder + "/" + name + "/type");
                int uart = -1;
                // An unreadable type file leaves uart at -1 and keeps the port.
                if (type >> uart && uart == 0)
                    continue;
            }
            found.push_back({{kind, std::strtoul(name.c_str() + prefix.size(), nullptr, 10)}, entry.path().string()});
        }
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    for (const auto& device : found)
        paths.push_back(device.second);
    return paths;
}

}  // namespace platform
