// The serial port driver of the register link. A port is COM<n>: the device
// named by Device in the driver's host.a section, else /dev/ttyS<n-1>.
// Failures go to the last-error record: 3 opening, 13 settings, 2 writing,
// 12 reads that bring nothing, 11 what the driver does not offer.
#ifndef QVX_LINK_CSERIAL_H
#define QVX_LINK_CSERIAL_H

#include "link/Driver.h"
#include "platform/SerialPort.h"

#include <cstdint>
#include <string>

// The device of COM<port> when its host.a section names none:
// /dev/ttyS<port-1>; empty for port 0.
std::string DefaultSerialDevice(unsigned port);

// Line settings in the codes of the settings tables below.
struct SerialParams {
    int32_t baudId;       // an id of BaudRateTable
    int32_t stopBits;     // 1 one, 2 one and a half (sent as two), 3 two
    int32_t parity;       // 0 none, 1 even, 2 odd, 3 mark, 4 space
    int32_t wordLength;   // 5 to 8
    int32_t flowControl;  // bit 0 XON/XOFF in, bit 1 XON/XOFF out, bit 2 CTS out
};

struct BaudRateRow {
    int32_t id;
    int32_t rate;
    double rateValue;
};
// Ends with the row of id 22 and rate 0.
extern const BaudRateRow BaudRateTable[14];

// Flow-control bits that CreateDriver gives.
constexpr int32_t FlowNone = 0;
constexpr int32_t FlowSoftware = 3;
constexpr int32_t FlowHardware = 7;

// The id of the rate; id 22 and false when the table lacks it.
bool BaudIdFromRate(double rate, int32_t& id);
// The rate of the id; 0 and false when the table lacks it.
bool BaudRateFromId(int32_t id, double& rate);

class cserial : public Driver {
public:
    cserial();
    ~cserial() override;

    // Opens COM<port> (device empty) or the given device, alone, and sets it
    // to 9600 baud, 8 data bits, no parity, one stop bit, flow bits 3.
    bool Open(unsigned port, const std::string& device = std::string());
    void Close();

    bool SetSerialParams(const SerialParams& params);
    bool GetSerialParams(SerialParams& params);  // not offered: always false
    void SetReadTimeout(int milliseconds);

    bool PutByte(unsigned char byte) override;
    int WriteBytes(const unsigned char* buffer, size_t length) override;
    // Waits 1 ms first in RS-485 mode, so the bus can turn round.
    bool SendString(const unsigned char* buffer, size_t length) override;
    bool GetByte(unsigned char& byte, int wait) override;
    size_t ReadBytes(unsigned char* buffer, size_t count, int wait) override;
    size_t BytesPending() override;

    void Set485(bool flag) { rs485 = flag; }
    bool Get485() const { return rs485; }

    const platform::SerialPort& Port() const { return port; }

private:
    bool rs485 = false;
    platform::SerialPort port;
    int readTimeout = 0;
};

#endif
