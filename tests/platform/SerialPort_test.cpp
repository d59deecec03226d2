/*
 * Tests the serial layer on a pseudo-terminal from Pty, whose device side the port opens while the
 * test reads and writes its master side. MakeLineTermios turns SerialLineSettings into raw-mode
 * termios flags and refuses impossible settings with EINVAL. SerialPort opens a device for one
 * holder at a time, then configures, reads and writes it, and reports failures through errno.
 * SerialDevicesPresent lists usable devices from a dev folder, checked against a sys folder.
 */
#include "platform/SerialPort.h"
#include "platform/SerialTermios.h"
#include "support/Files.h"
#include "support/Pty.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>

using namespace platform;

namespace {

TEST(SerialTermios, SettingsBecomeTermiosFlags) {
    const struct {
        const char* name;
        // The first four fields are rate, data bits, parity and stop bits; in the two flow cases,
        // the first later boolean set gives CRTSCTS, and unset leaves only IXON and IXOFF.
        SerialLineSettings settings;
        tcflag_t size;
        tcflag_t parity;  // PARENB, PARODD, CMSPAR as set
        bool twoStopBits;
        tcflag_t flow;    // CRTSCTS
        tcflag_t input;   // IXON, IXOFF, INPCK as set
        speed_t speed;
    } cases[] = {
        {"9600 8N1", {9600, 8, SerialParity::None, 1}, CS8, 0, false, 0, 0, B9600},
        {"7E1", {4800, 7, SerialParity::Even, 1}, CS7, PARENB, false, 0, INPCK, B4800},
        {"8O2", {19200, 8, SerialParity::Odd, 2}, CS8, PARENB | PARODD, true, 0, INPCK, B19200},
        {"6M1", {1200, 6, SerialParity::Mark, 1}, CS6, PARENB | PARODD | CMSPAR, false, 0, INPCK,
         B1200},
        {"5S1", {110, 5, SerialParity::Space, 1}, CS5, PARENB | CMSPAR, false, 0, INPCK, B110},
        {"hardware flow", {9600, 8, SerialParity::None, 1, true, true, true, true, true}, CS8, 0,
         false, CRTSCTS, IXON | IXOFF, B9600},
        {"software flow", {230400, 8, SerialParity::None, 1, false, true, true, true, true}, CS8,
         0, false, 0, IXON | IXOFF, B230400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        termios t;
        std::memset(&t, 0xFF, sizeof t);  // every flag set: raw mode must clear what it needs
        ASSERT_TRUE(MakeLineTermios(c.settings, t));
        EXPECT_EQ(c.size, t.c_cflag & CSIZE);
        EXPECT_EQ(c.parity, t.c_cflag & (PARENB | PARODD | CMSPAR));
        EXPECT_EQ(c.twoStopBits, (t.c_cflag & CSTOPB) != 0);
        EXPECT_EQ(c.flow, t.c_cflag & CRTSCTS);
        EXPECT_EQ(c.input, t.c_iflag & (IXON | IXOFF | INPCK));
        // Every case must also set CLOCAL and CREAD and turn off line editing, echo, signals,
        // output processing and input translation, so bytes pass untouched.
        EXPECT_EQ(CLOCAL | CREAD, t.c_cflag & (CLOCAL | CREAD));
        EXPECT_EQ(0u, t.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN));
        EXPECT_EQ(0u, t.c_oflag & OPOST);
        EXPECT_EQ(0u, t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXANY | BRKINT | PARMRK));
        // VMIN and VTIME both 0 make a termios read return at once with whatever is there.
        EXPECT_EQ(0, t.c_cc[VMIN]);
        EXPECT_EQ(0, t.c_cc[VTIME]);
        EXPECT_EQ(c.speed, cfgetospeed(&t));
        EXPECT_EQ(c.speed, cfgetispeed(&t));
    }
}

TEST(SerialTermios, ImpossibleSettingsAreRefused) {
    // Each default settings value gets one field made impossible (rate 0, 4 or 9 data bits, 3 stop
    // bits), and each must fail with errno EINVAL.
    SerialLineSettings bad[4];
    bad[0].baudRate = 0;
    bad[1].dataBits = 4;
    bad[2].dataBits = 9;
    bad[3].stopBits = 3;
    for (const SerialLineSettings& s : bad) {
        termios t{};
        errno = 0;
        EXPECT_FALSE(MakeLineTermios(s, t));
        EXPECT_EQ(EINVAL, errno);
    }
}

TEST(SerialPortOpen, OnlyTerminalsAndOneHolderAtATime) {
    SerialPort port;
    // errno tells the failures apart: ENOENT for a missing path, ENOTTY for a device that is not a
    // terminal.
    EXPECT_FALSE(port.Open("/nonexistent/ttyS0"));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_FALSE(port.Open("/dev/null"));
    EXPECT_EQ(ENOTTY, errno);
    EXPECT_FALSE(port.IsOpen());

    Pty pty;
    ASSERT_TRUE(port.Open(pty.device));
    SerialPort other;
    // While one SerialPort holds the device a second open fails with EBUSY, and after Close the
    // same open succeeds.
    EXPECT_FALSE(other.Open(pty.device));
    EXPECT_EQ(EBUSY, errno);
    port.Close();
    EXPECT_TRUE(other.Open(pty.device)) << "closing gives the device back";
}

TEST(SerialPortLine, RatesWithoutAConstantAreSetExactly) {
    Pty pty;
    SerialPort port;
    ASSERT_TRUE(port.Open(pty.device));
    // 14400 is the rate without a B constant, set between two that have one; each must read back
    // exactly on the master side and in Settings().
    for (unsigned rate : {14400u, 9600u, 115200u}) {
        SerialLineSettings s;
        s.baudRate = rate;
        ASSERT_TRUE(port.Configure(s));
        unsigned got = 0;
        ASSERT_TRUE(ReadLineSpeed(pty.master, got));
        EXPECT_EQ(rate, got);
        EXPECT_EQ(rate, port.Settings().baudRate);
    }
    // A rate of 0 is refused, and Settings() keeps the last rate accepted, 115200.
    SerialLineSettings zero;
    zero.baudRate = 0;
    EXPECT_FALSE(port.Configure(zero));
    EXPECT_EQ(115200u, port.Settings().baudRate) << "a refused setting is not recorded";
}

TEST(SerialPortLine, ReadsReturnWhatIsThereOrNothingAfterTheWait) {
    Pty pty;
    SerialPort port;
    ASSERT_TRUE(port.Open(pty.device));
    unsigned char buffer[64];
    // With nothing written, a read with a wait of 20 returns 0 and nothing is pending.
    EXPECT_EQ(0, port.Read(buffer, sizeof buffer, 20));
    EXPECT_EQ(0u, port.Pending());

    // Every byte value passes untouched in both directions.
    unsigned char all[256];
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<unsigned char>(i);
    ASSERT_EQ(256, write(pty.master, all, sizeof all));
    std::string got;
    // A read may return fewer bytes than were written, at most 64 per call here, so the loop
    // gathers until all 256 arrived; any read giving 0 or less within its wait fails the test.
    while (got.size() < 256) {
        long n = port.Read(buffer, sizeof buffer, 1000);
        ASSERT_GT(n, 0);
        got.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
    }
    EXPECT_EQ(std::string(reinterpret_cast<char*>(all), 256), got);

    ASSERT_TRUE(port.Write(all, sizeof all));
    std::string back;
    pollfd p = {pty.master, POLLIN, 0};
    // poll ends the loop if no byte comes within 1000 ms, and a short result then fails the
    // comparison below.
    while (back.size() < 256 && poll(&p, 1, 1000) > 0) {
        char chunk[256];
        ssize_t n = read(pty.master, chunk, sizeof chunk);
        ASSERT_GT(n, 0);
        back.append(chunk, static_cast<size_t>(n));
    }
    EXPECT_EQ(got, back);

    port.Close();
    // After Close, Read returns -1 and Write returns false with errno EBADF.
    EXPECT_EQ(-1, port.Read(buffer, sizeof buffer, 10));
    EXPECT_FALSE(port.Write(all, 1));
    EXPECT_EQ(EBADF, errno);
}

// The devices a user may pick for a port: real serial ports and USB
// adapters, in kind and number order; ttyS entries without a UART behind
// them, other ttys and names that only begin alike are left out.
TEST(SerialDevicesPresent, PortsWithAUartThenUsbAdapters) {
    // dev holds plain files named like devices; sys gets one folder per port listed below, each
    // with a type file.
    TempFolder dev, sys;
    for (const char* name : {"ttyS0", "ttyS1", "ttyS10", "ttyS2", "ttyUSB1", "ttyUSB0", "ttyACM0", "ttyUSB",
                             "tty0", "null", "ttySx", "ttyS3"})
        dev.Write(name, "");
    const struct {
        const char* port;
        const char* type;
    } uarts[] = {{"ttyS0", "4\n"}, {"ttyS1", "0\n"}, {"ttyS2", "0\n"}, {"ttyS10", "4\n"}};
    for (const auto& uart : uarts) {
        std::filesystem::create_directory(sys.File(uart.port));
        sys.Write(std::string(uart.port) + "/type", uart.type);
    }
    // ttyS3 has no type to read: it is offered.
    const std::vector<std::string> expected = {dev.File("ttyS0"), dev.File("ttyS3"), dev.File("ttyS10"),
                                               dev.File("ttyUSB0"), dev.File("ttyUSB1"), dev.File("ttyACM0")};
    EXPECT_EQ(SerialDevicesPresent(dev.Path(), sys.Path()), expected);
    // A dev folder that does not exist gives an empty list.
    EXPECT_TRUE(SerialDevicesPresent(dev.File("missing"), sys.Path()).empty());
}

}  // namespace
