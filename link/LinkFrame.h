// Frames of the register link, the receiver, and the link state that the
// whole program shares (one link talks at a time).
//
// A frame, in the order of transmission:
//
//   offset  width  escaped  field
//   0       1      no       STX 0x02
//           1      yes      sequence (0 in status polls)
//           1      yes      source node (1 to 32)
//           4      yes      destination NodeMask, least significant byte first
//           1      yes      command letter
//           n      yes      data
//           1      no       ETX 0x03
//           2      yes      checksum, low byte first
//
// Escaping: 0x02, 0x03 and 0x1B go as 0x1B followed by the byte itself. The
// checksum is the 16-bit sum of the data bytes alone, each taken as a signed
// byte (01 FF sums to 0x0000, 80 to 0xFF80). Worked example, command E
// without data, sequence 5, from node 32 to node 1:
//
//   02 05 20 01 00 00 00 45 03 00 00
#ifndef QVX_LINK_LINKFRAME_H
#define QVX_LINK_LINKFRAME_H

#include <cstddef>
#include <cstdint>

class Driver;

// Registers and the back-office are nodes 1 to 32; bit n-1 stands for node n.
using NodeMask = uint32_t;

// The mask of node n alone; 0 for a number outside 1..32.
NodeMask NodeBit(unsigned node);
// The node whose bit the mask is; 0 when the mask is not a single node.
unsigned NodeFromMask(NodeMask mask);

// Progress texts of a link (fixed texts without conversions); may be null.
using LinkLog = void (*)(const char* format, ...);

constexpr unsigned char FrameSTX = 0x02;
constexpr unsigned char FrameETX = 0x03;
constexpr unsigned char FrameESC = 0x1B;

// The longest data field the link sends or takes: a received one must fit the
// reply buffer, and a register keeps no more either.
constexpr size_t LinkMaxData = 1024;
// The longest frame: every escapable byte escaped.
constexpr size_t LinkMaxFrame = 20 + 2 * LinkMaxData;
// Milliseconds every byte after the first of a frame may take.
constexpr int LinkByteWait = 1000;
// Milliseconds a receive may go on passing over frames it does not want: as
// long as its three waits could last, so that a register that keeps talking
// cannot hold it.
constexpr int LinkPassOverTime = 3 * LinkByteWait;

// Process-wide state, shared by one link after another and never reset.
extern uint8_t LinkSequence;                      // next command's sequence, starts at 1
extern unsigned char LinkFrameBuffer[LinkMaxFrame];   // outgoing command frames
extern unsigned char LinkReplyBuffer[LinkMaxData];    // data of the last received frame

// Bytes read from the line and not yet taken by the receiver. Nothing empties
// it: what follows a frame is the start of the next receive, by any link.
struct LinkInput {
    unsigned char bytes[1024];
    size_t count;     // unread bytes
    size_t position;  // next unread byte
};
extern LinkInput LinkInputChunk;

uint16_t FrameChecksum(const unsigned char* data, size_t length);
bool NeedsEscape(unsigned char byte);
// Writes ESC first when the byte needs it; returns the position after.
unsigned char* PutEscaped(unsigned char byte, unsigned char* out);

// Builds a frame into out (capacity bytes) and returns its length; 0, with
// nothing built, when a frame of that much data might not fit.
size_t BuildFrame(const unsigned char* data, size_t length, uint8_t sequence, uint8_t source,
                  NodeMask mask, char letter, unsigned char* out, size_t capacity);

// The next received byte; refills the input chunk from the driver when it is
// empty, waiting at most wait milliseconds for the first byte.
bool ReadLinkByte(Driver& driver, unsigned char& byte, int wait);

// The frame a poll waits for: one register's, with one command letter.
struct FrameWanted {
    unsigned source;
    char command;
};

// Receives one frame addressed to hostNode with a good checksum, its data
// into data (capacity bytes). A frame whose data would not fit is dropped
// like one with a bad checksum. The third time a byte fails to come within
// its wait ends the call with false.
// With wanted, a sound frame for the host from another source or with
// another letter is passed over as well, within the same time-outs; once the
// call has run LinkPassOverTime, the next frame passed over ends it as its
// third time-out would.
bool ReceiveFrame(Driver& driver, unsigned char* data, size_t capacity, int firstWait,
                  unsigned hostNode, uint8_t& sequence, uint8_t& source, char& command,
                  size_t& length, LinkLog log, const FrameWanted* wanted = nullptr);

// Copies text into a field of n bytes: at most n-1 characters and a NUL in
// the last byte.
void CopyText(char* destination, const char* source, size_t n);

#endif
