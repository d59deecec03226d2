/*
 * Builds and receives the register link's frames and holds the link state shared by the whole
 * process. BuildFrame passes every header, data and checksum byte through PutEscaped and adds STX
 * and ETX bare. ReceiveFrame runs a state machine over bytes from ReadLinkByte, which takes them
 * from LinkInputChunk and refills it from the driver only when it is empty. Bytes left in the
 * chunk after one frame are therefore the start of whatever the next receive reads.
 */
#include "link/LinkFrame.h"

#include "link/Driver.h"

#include <chrono>
#include <cstring>

uint8_t LinkSequence = 1;
unsigned char LinkFrameBuffer[LinkMaxFrame];
unsigned char LinkReplyBuffer[LinkMaxData];
// A count of 0 makes the first ReadLinkByte read from the driver.
LinkInput LinkInputChunk = {{}, 0, 0};

NodeMask NodeBit(unsigned node)
{
    // Checking the range first keeps the shift below 32, where shifting a 32-bit value would be
    // undefined.
    if (node < 1 || node > 32)
        return 0;
    return NodeMask(1) << (node - 1);
}

unsigned NodeFromMask(NodeMask mask)
{
    // A zero mask or one with several bits matches no node and gives 0; 0x00000004 gives node 3.
    for (unsigned node = 1; node <= 32; ++node) {
        if (NodeBit(node) == mask)
            return node;
    }
    return 0;
}

uint16_t FrameChecksum(const unsigned char* data, size_t length)
{
    uint16_t sum = 0;
    for (size_t i = 0; i < length; ++i)
        sum = static_cast<uint16_t>(sum + static_cast<int8_t>(data[i]));
    return sum;
}

bool NeedsEscape(unsigned char byte)
{
    return byte == FrameSTX || byte == FrameETX || byte == FrameESC;
}

unsigned char* PutEscaped(unsigned char byte, unsigned char* out)
{
    if (NeedsEscape(byte))
        *out++ = FrameESC;
    *out++ = byte;
    return out;
}

size_t BuildFrame(const unsigned char* data, size_t length, uint8_t sequence, uint8_t source,
                  NodeMask mask, char letter, unsigned char* out, size_t capacity)
{
    // 20 covers STX and ETX plus the seven header and two checksum bytes, each doubled if escaped;
    // for 10 data bytes at least 40 bytes must be free.
    if (length > LinkMaxData || capacity < 20 + 2 * length)
        return 0;
    unsigned char* at = out;
    *at++ = FrameSTX;
    at = PutEscaped(sequence, at);
    at = PutEscaped(source, at);
    // Shifts 0, 8, 16 and 24 send the mask least significant byte first.
    for (int shift = 0; shift < 32; shift += 8)
        at = PutEscaped(static_cast<unsigned char>(mask >> shift), at);
    at = PutEscaped(static_cast<unsigned char>(letter), at);
    for (size_t i = 0; i < length; ++i)
        at = PutEscaped(data[i], at);
    *at++ = FrameETX;
    uint16_t sum = FrameChecksum(data, length);
    at = PutEscaped(static_cast<unsigned char>(sum & 0xFF), at);
    at = PutEscaped(static_cast<unsigned char>(sum >> 8), at);
    return static_cast<size_t>(at - out);
}

bool ReadLinkByte(Driver& driver, unsigned char& byte, int wait)
{
    LinkInput& in = LinkInputChunk;
    // The driver returns 0 when nothing comes within wait, and that is reported as false.
    if (in.count == 0) {
        in.count = driver.ReadBytes(in.bytes, sizeof in.bytes, wait);
        in.position = 0;
        if (in.count == 0)
            return false;
    }
    byte = in.bytes[in.position++];
    // Count and position move together, so count always holds the bytes still unread.
    --in.count;
    return true;
}

namespace {

enum class RxState {
    Hunting, Sequence, Source, Mask0, Mask1, Mask2, Mask3, Command, Data, ChecksumLow,
    ChecksumHigh
};

}  // namespace

bool ReceiveFrame(Driver& driver, unsigned char* data, size_t capacity, int firstWait,
                  unsigned hostNode, uint8_t& sequence, uint8_t& source, char& command,
                  size_t& length, LinkLog log, const FrameWanted* wanted)
{
    const auto start = std::chrono::steady_clock::now();
    RxState state = RxState::Hunting;
    bool escaped = false;
    NodeMask mask = 0;
    size_t position = 0;     // data bytes stored so far
    bool overflow = false;   // the frame's data did not fit: it is dropped
    unsigned char checksumLow = 0;
    // Three missed bytes in all end the call, whether or not they come one after another.
    int allowance = 3;

    for (;;) {
        // 1-2. One byte; a missing one costs the allowance and restarts the hunt.
        unsigned char byte;
        // Only the wait for a frame's start uses firstWait; once a frame has begun, each byte gets
        // LinkByteWait.
        int wait = state == RxState::Hunting ? firstWait : LinkByteWait;
        if (!ReadLinkByte(driver, byte, wait)) {
            if (log)
                log("Tiempo de espera agotado.");
            // A time-out drops any part-built frame.
            state = RxState::Hunting;
            if (--allowance == 0)
                return false;
            continue;
        }

        // 3-4. Framing bytes, unless escaped.
        if (escaped) {
            // An escaped byte skips the framing checks, so an escaped 0x02, 0x03 or 0x1B goes to
            // the current field as data.
            escaped = false;
        } else if (byte == FrameETX) {
            state = RxState::ChecksumLow;
            continue;
        } else if (byte == FrameSTX) {
            state = RxState::Sequence;
            continue;
        } else if (byte == FrameESC) {
            escaped = true;
            continue;
        }

        // 5. The byte goes to the current state.
        switch (state) {
        // Bytes outside a frame are thrown away until an STX comes.
        case RxState::Hunting: break;
        case RxState::Sequence:
            sequence = byte;
            state = RxState::Source;
            break;
        case RxState::Source:
            source = byte;
            mask = 0;
            state = RxState::Mask0;
            break;
        case RxState::Mask0:
            mask |= NodeMask(byte);
            state = RxState::Mask1;
            break;
        case RxState::Mask1:
            mask |= NodeMask(byte) << 8;
            state = RxState::Mask2;
            break;
        case RxState::Mask2:
            mask |= NodeMask(byte) << 16;
            state = RxState::Mask3;
            break;
        case RxState::Mask3:
            mask |= NodeMask(byte) << 24;
            state = RxState::Command;
            break;
        case RxState::Command:
            command = static_cast<char>(byte);
            position = 0;
            overflow = false;
            state = RxState::Data;
            break;
        case RxState::Data:
            // Bytes past capacity are still read until ETX, so the frame is drained, then rejected
            // at its checksum.
            if (position < capacity)
                data[position++] = byte;
            else
                overflow = true;
            break;
        case RxState::ChecksumLow:
            checksumLow = byte;
            state = RxState::ChecksumHigh;
            break;
        case RxState::ChecksumHigh: {
            // 6. Accept a sound frame for us; drop anything else and hunt on.
            uint16_t received = static_cast<uint16_t>(checksumLow | (byte << 8));
            if (!overflow && received == FrameChecksum(data, position) &&
                (mask & NodeBit(hostNode)) != 0) {
                if (!wanted || (source == wanted->source && command == wanted->command)) {
                    length = position;
                    return true;
                }
                // Not the one awaited (another register's late answer, say):
                // passed over, but it never buys the call more time.
                if (std::chrono::steady_clock::now() - start >=
                    std::chrono::milliseconds(LinkPassOverTime)) {
                    if (log)
                        log("Tiempo de espera agotado.");
                    return false;
                }
            }
            // Bad or unwanted frames cost nothing from the allowance; the hunt simply starts
            // again.
            state = RxState::Hunting;
            break;
        }
        }
    }
}

void CopyText(char* destination, const char* source, size_t n)
{
    if (n == 0)
        return;
    // strncpy pads the field with NULs, and a null source copies as an empty text.
    std::strncpy(destination, source ? source : "", n - 1);
    // strncpy leaves no NUL when the source has n-1 characters or more, so the last byte is set
    // here.
    destination[n - 1] = '\0';
}
