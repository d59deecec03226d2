// The serial driver on a real pseudo-terminal: what CreateDriver makes of the
// host.a settings is read back from the terminal with tcgetattr.
#include "LinkTestSupport.h"

#include "base/Errors.h"
#include "link/cserial.h"
#include "platform/SerialPort.h"
#include "platform/SerialTermios.h"
#include "support/Pty.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>

using namespace linktest;

namespace {

// Points host.a's section `name` at the pseudo-terminal, then writes each test key into that
// section before CreateDriver reads it. A driver that is not a cserial comes back null from the
// dynamic_cast, as does a failed CreateDriver, so callers' ASSERT_TRUE(driver) catches both.
std::unique_ptr<cserial> MakeDriver(const Pty& pty, const std::map<std::string, std::string>& keys,
                                    const char* name = "Serial1") {
    PointHostSettingsAt(pty.device, name);
    for (const auto& key : keys)
        HostSettings.SetString(name, key.first, key.second);
    std::unique_ptr<Driver> driver = CreateDriver(name);
    return std::unique_ptr<cserial>(dynamic_cast<cserial*>(driver.release()));
}

}  // namespace

// Each row is the keys written and what the terminal or port must then show. The rows pin the
// fallbacks: an unknown rate (12345) gives 9600, StopBits 3 gives one stop bit, WordLength 9 gives
// 8, an empty Parity gives None, and the single letters "O" and "X" are taken as Odd and Xon/Xoff.
TEST(CreateDriverSettings, ReadBackFromTheTerminal) {
    using P = platform::SerialParity;
    const struct {
        std::map<std::string, std::string> keys;
        unsigned rate;
        bool twoStopBits;
        P parity;
        unsigned dataBits;
        int flow;  // 0 none, 3 software, 7 hardware
        bool rs485;
    } cases[] = {
        {{}, 9600, false, P::None, 8, 0, false},
        {{{"BaudRate", "4800"}}, 4800, false, P::None, 8, 0, false},
        {{{"BaudRate", "12345"}}, 9600, false, P::None, 8, 0, false},
        {{{"BaudRate", "14400"}}, 14400, false, P::None, 8, 0, false},
        {{{"BaudRate", "230400"}}, 230400, false, P::None, 8, 0, false},
        {{{"BaudRate", "110"}}, 110, false, P::None, 8, 0, false},
        {{{"StopBits", "2"}}, 9600, true, P::None, 8, 0, false},
        {{{"StopBits", "15"}}, 9600, true, P::None, 8, 0, false},  // 1.5 sent as 2
        {{{"StopBits", "3"}}, 9600, false, P::None, 8, 0, false},
        {{{"Parity", "even"}}, 9600, false, P::Even, 8, 0, false},
        {{{"Parity", "Odd"}}, 9600, false, P::Odd, 8, 0, false},
        {{{"Parity", "mark"}}, 9600, false, P::Mark, 8, 0, false},
        {{{"Parity", "Space"}}, 9600, false, P::Space, 8, 0, false},
        {{{"Parity", ""}}, 9600, false, P::None, 8, 0, false},
        {{{"WordLength", "7"}}, 9600, false, P::None, 7, 0, false},
        {{{"WordLength", "5"}}, 9600, false, P::None, 5, 0, false},
        {{{"WordLength", "9"}}, 9600, false, P::None, 8, 0, false},
        {{{"FlowControl", "RTS/CTS"}}, 9600, false, P::None, 8, 7, false},
        {{{"FlowControl", "dtr"}}, 9600, false, P::None, 8, 7, false},
        {{{"FlowControl", "Xon/Xoff"}}, 9600, false, P::None, 8, 3, false},
        {{{"FlowControl", "None"}}, 9600, false, P::None, 8, 0, false},
        {{{"485", "Si"}}, 9600, false, P::None, 8, 0, true},
        {{{"BaudRate", "19200"}, {"Parity", "O"}, {"StopBits", "2"}, {"FlowControl", "X"}},
         19200, true, P::Odd, 8, 3, false},
    };
    // The trace names the keys, for example "BaudRate=4800 Parity=even ", so a failure shows its
    // row; the default row traces as empty.
    for (const auto& c : cases) {
        std::string name;
        for (const auto& k : c.keys)
            name += k.first + "=" + k.second + " ";
        SCOPED_TRACE(name);
        // A fresh terminal for every row, since a driver holds its port alone and the previous one
        // is only destroyed when `driver` is replaced.
        Pty pty;
        std::unique_ptr<cserial> driver = MakeDriver(pty, c.keys);
        ASSERT_TRUE(driver);
        ASSERT_TRUE(driver->Port().IsOpen());
        termios t = pty.Settings();

        // Speed: the B constants where Linux has them, else termios2.
        speed_t standard;
        // 14400 has no B constant, so the output speed reads as BOTHER and only ReadLineSpeed
        // below shows the real rate.
        if (c.rate == 14400) {
            const speed_t customSpeed = 0010000;  // the kernel's BOTHER
            EXPECT_EQ(customSpeed, cfgetospeed(&t));
        } else {
            // StandardSpeed fills `standard` with the B constant for the rate; a false return
            // means the row names a rate the test cannot check this way.
            ASSERT_TRUE(platform::StandardSpeed(c.rate, standard));
            EXPECT_EQ(standard, cfgetospeed(&t));
        }
        unsigned rate = 0;
        // The speed is read back from the master side, which also covers the BOTHER case where
        // cfgetospeed says nothing about the rate.
        EXPECT_TRUE(platform::ReadLineSpeed(pty.master, rate));
        EXPECT_EQ(c.rate, rate);

        // Raw mode, no modem control.
        EXPECT_EQ(0u, t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
        EXPECT_EQ(0u, t.c_oflag & OPOST);
        EXPECT_EQ(0u, t.c_iflag & (ICRNL | INLCR | ISTRIP));
        EXPECT_NE(0u, t.c_cflag & CLOCAL);

        EXPECT_EQ(c.twoStopBits, (t.c_cflag & CSTOPB) != 0);
        // Hardware flow (7) alone sets CRTSCTS, but the IXON and IXOFF checks below expect both
        // software and hardware rows to set the Xon/Xoff bits.
        EXPECT_EQ(c.flow == 7, (t.c_cflag & CRTSCTS) != 0);
        EXPECT_EQ(c.flow != 0, (t.c_iflag & IXON) != 0);
        EXPECT_EQ(c.flow != 0, (t.c_iflag & IXOFF) != 0);
        // A pseudo-terminal keeps the odd and stick bits of the parity but
        // always reports 8 data bits and parity off; those two are read from
        // what the port asked for.
        EXPECT_EQ(c.parity == P::Odd || c.parity == P::Mark, (t.c_cflag & PARODD) != 0);
        EXPECT_EQ(c.parity == P::Mark || c.parity == P::Space, (t.c_cflag & CMSPAR) != 0);
        EXPECT_EQ(c.parity, driver->Port().Settings().parity);
        EXPECT_EQ(c.dataBits, driver->Port().Settings().dataBits);
        EXPECT_EQ(c.rs485, driver->Get485());
        // The driver reports "Serial" whatever numbered section created it.
        EXPECT_STREQ("Serial", driver->Name());
    }
}

// The section name is matched without regard to case, names of other drivers and the empty name
// give no driver, and a failed open records the port in its context. A bare "Serial" reports COM0,
// while Serial77 reports /dev/ttyS76, one below its number.
TEST(CreateDriverNames, OnlySerialPortsThatOpen) {
    Pty pty;
    PointHostSettingsAt(pty.device, "SERIAL1");
    EXPECT_TRUE(CreateDriver("SERIAL1")) << "the name in any case";

    EXPECT_FALSE(CreateDriver("Modem1"));
    EXPECT_FALSE(CreateDriver(""));

    EXPECT_FALSE(CreateDriver("Serial"));
    EXPECT_EQ(3, LastErrorRecord().code);
    EXPECT_STREQ("Can't open COM0", LastErrorRecord().context);

    EXPECT_FALSE(CreateDriver("Serial77"));
    EXPECT_STREQ("Can't open /dev/ttyS76", LastErrorRecord().context);
    EXPECT_STREQ("Error de apertura", LastErrorRecord().text);
}

// Opening the same port a second time fails with code 3 while the first driver lives; destroying
// it frees the port for the next CreateDriver.
TEST(CreateDriverNames, PortIsHeldAloneUntilTheDriverIsDestroyed) {
    Pty pty;
    PointHostSettingsAt(pty.device);
    std::unique_ptr<Driver> first = CreateDriver("Serial1");
    ASSERT_TRUE(first);
    EXPECT_FALSE(CreateDriver("Serial1"));
    EXPECT_EQ(3, LastErrorRecord().code);
    first.reset();
    EXPECT_TRUE(CreateDriver("Serial1"));
}

TEST(SerialDriver, ReadsTakeWhatIsQueuedAndTimeOutWithTwelve) {
    Pty pty;
    std::unique_ptr<cserial> driver = MakeDriver(pty, {});
    ASSERT_TRUE(driver);

    const char sent[] = "\x02\x41\x00\x03";
    ASSERT_EQ(4, write(pty.master, sent, 4));
    // The bytes are there: the read hands them over without waiting for more.
    unsigned char got[16];
    size_t total = 0;
    // A pseudo-terminal may hand the four bytes over in several pieces, so reads are repeated
    // until all are in, and each read must return something within its 1000 ms.
    while (total < 4) {
        size_t n = driver->ReadBytes(got + total, sizeof got - total, 1000);
        ASSERT_GT(n, 0u);
        total += n;
    }
    EXPECT_EQ(0, std::memcmp(sent, got, 4));

    // With nothing queued, the read waits its 50 ms, returns 0 and records code 12.
    EXPECT_EQ(0u, driver->ReadBytes(got, sizeof got, 50));
    EXPECT_EQ(12, LastErrorRecord().code);
    EXPECT_STREQ("Timeout reading from Serial Port", LastErrorRecord().context);
    unsigned char byte;
    // The error record is cleared first so that code 12 afterwards can only have come from GetByte
    // itself.
    SetError(0, nullptr);
    EXPECT_FALSE(driver->GetByte(byte, 20));
    EXPECT_EQ(12, LastErrorRecord().code);

    ASSERT_EQ(3, write(pty.master, "abc", 3));
    // The bytes cross the pseudo-terminal asynchronously, so the test polls BytesPending every
    // millisecond for up to about five seconds before counting them.
    for (int i = 0; i < 5000 && driver->BytesPending() < 3; ++i)
        usleep(1000);
    EXPECT_EQ(3u, driver->BytesPending());
    EXPECT_TRUE(driver->GetByte(byte, 1000));
    EXPECT_EQ('a', byte);
}

TEST(SerialDriver, SendStringOfLengthZeroStopsAtTheNul) {
    Pty pty;
    std::unique_ptr<cserial> driver = MakeDriver(pty, {});
    ASSERT_TRUE(driver);
    const unsigned char text[] = "ABC\0DEF";
    // Each send is followed by a marker byte, so a longer send would show.
    EXPECT_TRUE(driver->SendString(text, 0));
    EXPECT_TRUE(driver->PutByte('#'));
    EXPECT_EQ("ABC#", pty.Read(4));
    // An explicit length of 7 sends the embedded NUL and "DEF" as well.
    EXPECT_TRUE(driver->SendString(text, 7));
    EXPECT_TRUE(driver->PutByte(0x1B));
    EXPECT_EQ(std::string("ABC\0DEF\x1B", 8), pty.Read(8));
}

TEST(SerialDriver, InvalidParametersAreRefusedWithThirteen) {
    Pty pty;
    std::unique_ptr<cserial> driver = MakeDriver(pty, {});
    ASSERT_TRUE(driver);
    // The messages show the field order: baud id, stop bits, parity and word length, with one more
    // field after them. Each row spoils a single field and keeps id 15 otherwise.
    const struct {
        SerialParams params;
        const char* context;
    } cases[] = {
        {{4, 1, 0, 8, 0}, "Invalid BaudRate (4)"},
        {{15, 1, 0, 9, 0}, "Invalid WordLength (9)"},
        {{15, 1, 5, 8, 0}, "Invalid Parity (5)"},
        {{15, 0, 0, 8, 0}, "Invalid StopBits (0)"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(driver->SetSerialParams(c.params));
        EXPECT_EQ(13, LastErrorRecord().code);
        EXPECT_STREQ(c.context, LastErrorRecord().context);
        EXPECT_TRUE(driver->Port().IsOpen()) << "a refused value leaves the port as it was";
    }

    // GetSerialParams always fails, here with code 11.
    SerialParams params;
    EXPECT_FALSE(driver->GetSerialParams(params));
    EXPECT_EQ(11, LastErrorRecord().code);
    EXPECT_STREQ("GetSerialParams not implemented", LastErrorRecord().context);
}

TEST(SerialDriver, PortThatRefusesTheSettingsStaysClosed) {
    Pty pty;
    std::unique_ptr<cserial> driver = MakeDriver(pty, {});
    ASSERT_TRUE(driver);
    // Id 22 is the end row, rate 0, which the port refuses.
    EXPECT_FALSE(driver->SetSerialParams({22, 1, 0, 8, 0}));
    EXPECT_EQ(13, LastErrorRecord().code);
    EXPECT_STREQ("Error setting serial params, ErrNo 22", LastErrorRecord().context);
    EXPECT_FALSE(driver->Port().IsOpen());

    // With the port closed, a write fails with code 2 and a read times out.
    EXPECT_FALSE(driver->PutByte('x'));
    EXPECT_EQ(2, LastErrorRecord().code);
    EXPECT_STREQ("Error writing. ErrNo 9", LastErrorRecord().context);
    unsigned char byte;
    EXPECT_FALSE(driver->GetByte(byte, 10));
    EXPECT_STREQ("Timeout reading from Serial Port", LastErrorRecord().context);
    // A valid id is now refused with code 3 because the closed port has no settings to start from.
    EXPECT_FALSE(driver->SetSerialParams({15, 1, 0, 8, 0}));
    EXPECT_EQ(3, LastErrorRecord().code);
    EXPECT_STREQ("Can't GetCommState", LastErrorRecord().context);
}

TEST(SerialDriver, BaudRateTable) {
    // Every row but the last must map its rate to its id and back; the last row is the end row and
    // is left out.
    for (size_t i = 0; i + 1 < sizeof BaudRateTable / sizeof BaudRateTable[0]; ++i) {
        const BaudRateRow& row = BaudRateTable[i];
        int32_t id = 0;
        double rate = 0;
        EXPECT_TRUE(BaudIdFromRate(row.rateValue, id));
        EXPECT_EQ(row.id, id);
        EXPECT_TRUE(BaudRateFromId(row.id, rate));
        EXPECT_EQ(row.rate, rate);
    }
    int32_t id = 0;
    double rate = 1;
    // An unknown rate returns false but leaves the end row's id, 22, in `id`.
    EXPECT_FALSE(BaudIdFromRate(12345, id));
    EXPECT_EQ(22, id);
    // Rate 0 is the end row's own rate, yet it is still not found, because the search stops before
    // that row.
    EXPECT_FALSE(BaudIdFromRate(0, id)) << "the end row is not searched";
    // Asking for the end row's rate fails and sets `rate` to 0.0, overwriting the 1 it started
    // with.
    EXPECT_FALSE(BaudRateFromId(22, rate));
    EXPECT_EQ(0.0, rate);
    // Id 4 is in no row, which is also why the invalid-parameters test uses it.
    EXPECT_FALSE(BaudRateFromId(4, rate));
}
