// A serial line over a Linux tty (a real port, a USB adapter or a
// pseudo-terminal): raw mode, no modem control (CLOCAL), exclusive use
// through flock() while open, reads that wait with poll().
//
// Failures return false (or -1) and leave the reason in errno; the driver
// above turns them into the program's own error codes.
#ifndef QVX_PLATFORM_SERIALPORT_H
#define QVX_PLATFORM_SERIALPORT_H

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

enum class SerialParity { None, Even, Odd, Mark, Space };

// What a line is set to. Linux cannot send one and a half stop bits: callers
// give 2 for it.
struct SerialLineSettings {
    unsigned baudRate = 9600;  // bits per second; 0 is refused (it hangs up)
    unsigned dataBits = 8;     // 5 to 8
    SerialParity parity = SerialParity::None;
    unsigned stopBits = 1;     // 1 or 2
    bool ctsOutputFlow = false;   // hold our output while CTS is low (CRTSCTS)
    bool xonXoffOutput = false;   // obey XON/XOFF from the other end (IXON)
    bool xonXoffInput = false;    // send XOFF/XON as our input fills (IXOFF)
    bool dtrOn = false;           // levels of the two control lines we drive
    bool rtsOn = false;
};

class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the device for reading and writing and takes it for this process
    // alone; EBUSY when another holder has it. The line is put in raw mode.
    bool Open(const std::string& path);
    // Releases the device; nothing happens when it is not open.
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }

    // True when the device's line state can be read (it is a working tty).
    bool HasLineState() const;

    // Sets speed, framing and flow control; EINVAL for a value the line
    // cannot take. The control lines are set where the device has them.
    bool Configure(const SerialLineSettings& settings);
    // The settings last given to Configure successfully.
    const SerialLineSettings& Settings() const { return settings_; }

    // Writes every byte, waiting as long as the line needs.
    bool Write(const void* data, size_t length);

    // Waits at most waitMs milliseconds for a first byte, then returns at
    // once with what has arrived (at most count bytes): 0 when nothing came
    // in time, -1 on an error of the device.
    long Read(void* buffer, size_t count, int waitMs);

    // Bytes received and not read yet; 0 when that cannot be told.
    size_t Pending() const;

    int Descriptor() const { return fd_; }

private:
    int fd_ = -1;
    std::string path_;
    SerialLineSettings settings_;
};

// The serial devices present, to offer as a port's device: the serial ports
// (ttyS<n>) that the kernel found a UART behind (its type in sysFolder is not
// 0), then USB adapters (ttyUSB<n>, ttyACM<n>), each kind in number order,
// as paths in devFolder.
std::vector<std::string> SerialDevicesPresent(const std::string& devFolder = "/dev",
                                              const std::string& sysFolder = "/sys/class/tty");

// Sets an exact rate with the kernel's termios2 call (BOTHER), for rates
// that have no Bnnn constant.
bool SetCustomSpeed(int fd, unsigned rate);
// The output rate a tty is set to, whichever way it was set.
bool ReadLineSpeed(int fd, unsigned& rate);

}  // namespace platform

#endif
