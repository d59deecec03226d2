#include "link/cserial.h"

#include "base/Errors.h"
#include "base/IniFile.h"
#include "base/TextConversion.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <strings.h>
#include <thread>

const BaudRateRow BaudRateTable[14] = {
    {3, 110, 110.0},       {7, 300, 300.0},       {8, 600, 600.0},
    {9, 1200, 1200.0},     {11, 2400, 2400.0},    {13, 4800, 4800.0},
    {15, 9600, 9600.0},    {16, 14400, 14400.0},  {17, 19200, 19200.0},
    {18, 38400, 38400.0},  {19, 57600, 57600.0},  {20, 115200, 115200.0},
    {21, 230400, 230400.0}, {22, 0, 0.0},
};

namespace {

constexpr size_t BaudRows = sizeof BaudRateTable / sizeof BaudRateTable[0];
constexpr int32_t BaudEndId = 22;
constexpr int32_t Baud9600Id = 15;

}  // namespace

bool BaudIdFromRate(double rate, int32_t& id)
{
    for (size_t i = 0; i + 1 < BaudRows; ++i) {
        if (BaudRateTable[i].rateValue == rate) {
            id = BaudRateTable[i].id;
            return true;
        }
    }
    id = BaudEndId;
    return false;
}

bool BaudRateFromId(int32_t id, double& rate)
{
    for (size_t i = 0; i + 1 < BaudRows; ++i) {
        if (BaudRateTable[i].id == id) {
            rate = BaudRateTable[i].rateValue;
            return true;
        }
    }
    rate = 0.0;
    return false;
}

cserial::cserial() : Driver("Serial") {}

cserial::~cserial()
{
    Close();
}

std::string DefaultSerialDevice(unsigned port)
{
    return port >= 1 ? "/dev/ttyS" + std::to_string(port - 1) : std::string();
}

bool cserial::Open(unsigned portNumber, const std::string& device)
{
    std::string path = device;
    if (path.empty() && portNumber >= 1)
        path = DefaultSerialDevice(portNumber);
    if (path.empty() || !port.Open(path)) {
        std::string shown = path.empty() ? "COM" + std::to_string(portNumber) : path;
        return SetError(3, "Can't open %s", InMessage(shown).c_str());
    }
    SerialParams params = {Baud9600Id, 1, 0, 8, FlowSoftware};
    SetSerialParams(params);
    readTimeout = 0;
    return true;
}

void cserial::Close()
{
    port.Close();
}

bool cserial::SetSerialParams(const SerialParams& p)
{
    // 1. The port's current state must be readable.
    if (!port.HasLineState()) {
        Close();
        return SetError(3, "Can't GetCommState");
    }
    platform::SerialLineSettings line;

    // 2. Baud rate by id; the end row's rate 0 is left for the port to refuse.
    const BaudRateRow* row = nullptr;
    for (const BaudRateRow& candidate : BaudRateTable) {
        if (candidate.id == p.baudId)
            row = &candidate;
    }
    if (!row)
        return SetError(13, "Invalid BaudRate (%d)", p.baudId);
    line.baudRate = static_cast<unsigned>(row->rate);

    // 4-6. Word length, parity, stop bits. Linux has no one and a half stop
    // bits: two are the nearest.
    if (p.wordLength < 5 || p.wordLength > 8)
        return SetError(13, "Invalid WordLength (%d)", p.wordLength);
    line.dataBits = static_cast<unsigned>(p.wordLength);
    static const platform::SerialParity Parities[] = {
        platform::SerialParity::None, platform::SerialParity::Even, platform::SerialParity::Odd,
        platform::SerialParity::Mark, platform::SerialParity::Space};
    if (p.parity < 0 || p.parity > 4)
        return SetError(13, "Invalid Parity (%d)", p.parity);
    line.parity = Parities[p.parity];
    if (p.stopBits < 1 || p.stopBits > 3)
        return SetError(13, "Invalid StopBits (%d)", p.stopBits);
    line.stopBits = p.stopBits == 1 ? 1 : 2;

    // 7. Flow control. DSR flow and DSR sensitivity have no Linux equivalent;
    // DTR and RTS handshaking become lines that are held up.
    const int32_t f = p.flowControl;
    line.ctsOutputFlow = (f & 4) != 0;
    line.xonXoffOutput = (f & 2) != 0;
    line.xonXoffInput = (f & 1) != 0;
    line.dtrOn = (f & 5) != 0;
    line.rtsOn = (f & 3) != 0;

    // 8. Apply; a refusing port is closed for good.
    if (!port.Configure(line)) {
        int error = errno;
        Close();
        return SetError(13, "Error setting serial params, ErrNo %d", error);
    }
    return true;
}

bool cserial::GetSerialParams(SerialParams&)
{
    return SetError(11, "GetSerialParams not implemented");
}

void cserial::SetReadTimeout(int milliseconds)
{
    // Every read passes its wait to poll(); only the value is kept.
    if (milliseconds != readTimeout)
        readTimeout = milliseconds;
}

bool cserial::PutByte(unsigned char byte)
{
    if (!port.Write(&byte, 1))
        return SetError(2, "Error writing. ErrNo %d", errno);
    return true;
}

int cserial::WriteBytes(const unsigned char* buffer, size_t length)
{
    if (!port.Write(buffer, length)) {
        SetError(2, "Error writing. ErrNo %d", errno);
        return 0;
    }
    return 1;
}

bool cserial::SendString(const unsigned char* buffer, size_t length)
{
    if (rs485)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return Driver::SendString(buffer, length);
}

bool cserial::GetByte(unsigned char& byte, int wait)
{
    SetReadTimeout(wait);
    if (port.Read(&byte, 1, wait) != 1)
        return SetError(12, "Timeout reading from Serial Port");
    return true;
}

size_t cserial::ReadBytes(unsigned char* buffer, size_t count, int wait)
{
    SetReadTimeout(wait);
    long got = port.Read(buffer, count, wait);
    if (got <= 0) {
        SetError(12, "Timeout reading from Serial Port");
        return 0;
    }
    return static_cast<size_t>(got);
}

size_t cserial::BytesPending()
{
    return port.Pending();
}

namespace {

// The first character of a setting, in upper case; 0 for an empty one.
char FirstLetter(const IniFile& settings, const char* section, const char* key,
                 const char* defaultValue)
{
    char text[10];
    settings.GetText(section, key, defaultValue, text, sizeof text);
    return static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
}

}  // namespace

std::unique_ptr<Driver> CreateDriver(const char* name)
{
    // 1-2. "Serial<n>" in any case; no digits give port 0.
    if (!name || strncasecmp(name, "serial", 6) != 0)
        return nullptr;
    unsigned portNumber = 0;
    if (std::isdigit(static_cast<unsigned char>(name[6])))
        portNumber = static_cast<unsigned>(std::strtoul(name + 6, nullptr, 10));

    // 3. Open the port.
    std::unique_ptr<cserial> serial(new cserial);
    if (!serial->Open(portNumber, HostSettings.GetString(name, "Device", "")))
        return nullptr;

    // 4. Settings of the section named like the driver; every value maps to a
    // valid one.
    SerialParams params;
    if (!BaudIdFromRate(HostSettings.GetInt(name, "BaudRate", 9600), params.baudId))
        params.baudId = Baud9600Id;
    int stopBits = HostSettings.GetInt(name, "StopBits", 1);
    params.stopBits = stopBits == 2 ? 3 : stopBits == 15 ? 2 : 1;
    switch (FirstLetter(HostSettings, name, "Parity", "None")) {
    case 'E': params.parity = 1; break;
    case 'O': params.parity = 2; break;
    case 'M': params.parity = 3; break;
    case 'S': params.parity = 4; break;
    default: params.parity = 0; break;
    }
    int wordLength = HostSettings.GetInt(name, "WordLength", 8);
    params.wordLength = wordLength >= 5 && wordLength <= 7 ? wordLength : 8;
    switch (FirstLetter(HostSettings, name, "FlowControl", "None")) {
    case 'D':
    case 'R': params.flowControl = FlowHardware; break;
    case 'X': params.flowControl = FlowSoftware; break;
    default: params.flowControl = FlowNone; break;
    }
    serial->Set485(HostSettings.GetBool(name, "485", false));

    // 5-6. A port that refuses the settings is left closed: its reads and
    // writes fail from then on.
    serial->SetSerialParams(params);
    return serial;
}
