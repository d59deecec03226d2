// The byte stream under the register link: writes of bytes and frames, reads
// that wait at most a given time, and the count of bytes waiting. The link
// knows the line only through this interface; cserial puts a serial port
// behind it and tests can put a scripted line behind it.
#ifndef QVX_LINK_DRIVER_H
#define QVX_LINK_DRIVER_H

#include <cstddef>
#include <memory>

class Driver {
public:
    // kind: at most 29 characters are kept ("Serial" for cserial).
    explicit Driver(const char* kind);
    virtual ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    virtual bool PutByte(unsigned char byte) = 0;
    // A whole frame; a length of 0 sends up to the first NUL. True when
    // WriteBytes gives non-zero.
    virtual bool SendString(const unsigned char* buffer, size_t length);
    // Non-zero when every byte was written. By default byte by byte, stopping
    // at the first failure.
    virtual int WriteBytes(const unsigned char* buffer, size_t length);
    // One byte, waiting at most wait milliseconds.
    virtual bool GetByte(unsigned char& byte, int wait) = 0;
    // Up to count bytes; the number read, 0 when none came. By default the
    // first byte waits as GetByte does and the others are taken only when
    // already there.
    virtual size_t ReadBytes(unsigned char* buffer, size_t count, int wait);
    virtual size_t BytesPending() = 0;

    const char* Name() const { return name; }

protected:
    char name[30];
};

// The driver named by host.a [Communications] Driver ("Serial<n>", any
// case), opened and set up from the host.a section of the same name; none
// for another name or a port that cannot be opened.
std::unique_ptr<Driver> CreateDriver(const char* name);

#endif
