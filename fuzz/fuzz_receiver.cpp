// The frame receiver fed arbitrary bytes from a scripted line. Every frame it
// accepts fits the data buffer, and built again from its fields it is a frame
// that the receiver accepts with the same fields.
#include "FuzzSupport.h"

#include "link/Driver.h"
#include "link/LinkFrame.h"

#include <cstring>
#include <deque>
#include <vector>

namespace {

// A line that gives the bytes it was loaded with and then nothing: every wait
// ends at once.
class ScriptedLine : public Driver {
public:
    ScriptedLine(const unsigned char* bytes, size_t size) : Driver("Fuzz"), bytes_(bytes, bytes + size) {}
    bool PutByte(unsigned char) override { return true; }
    bool GetByte(unsigned char& byte, int) override
    {
        if (bytes_.empty())
            return false;
        byte = bytes_.front();
        bytes_.pop_front();
        return true;
    }
    size_t BytesPending() override { return bytes_.size(); }

private:
    std::deque<unsigned char> bytes_;
};

struct Frame {
    uint8_t sequence;
    uint8_t source;
    char command;
    std::vector<unsigned char> data;
};

// The receiver's input is process-wide and outlives a line: each line starts
// with none.
void ForgetInput()
{
    LinkInputChunk.count = 0;
    LinkInputChunk.position = 0;
}

bool Receive(Driver& line, unsigned host, size_t capacity, Frame& frame)
{
    std::vector<unsigned char> data(capacity + 1, 0xEE);
    size_t length = 0;
    frame.command = 0;
    if (!ReceiveFrame(line, data.data(), capacity, 0, host, frame.sequence, frame.source,
                      frame.command, length, nullptr))
        return false;
    FUZZ_CHECK(length <= capacity, "length %zu in a buffer of %zu", length, capacity);
    FUZZ_CHECK(data[capacity] == 0xEE, "the receiver wrote past its buffer");
    frame.data.assign(data.begin(), data.begin() + static_cast<long>(length));
    return true;
}

}  // namespace

void MakeSeeds(SeedWriter& seeds)
{
    // Host node, capacity choice, then the line: frames as the link builds them.
    std::vector<unsigned char> frame(LinkMaxFrame);
    const unsigned char record[] = {0x0B, 0x02, 0x03, 0x1B, 'P', 'L', 'U', 0x00, 0xFF, 0x80};
    std::string line;
    size_t n = BuildFrame(nullptr, 0, 5, 32, NodeBit(1), 'E', frame.data(), frame.size());
    line.append(reinterpret_cast<char*>(frame.data()), n);
    n = BuildFrame(record, sizeof record, 0x1B, 2, NodeBit(1) | NodeBit(32), 'U', frame.data(), frame.size());
    line.append(reinterpret_cast<char*>(frame.data()), n);
    seeds.Add(std::string("\x01\x00", 2) + line);
    seeds.Add(std::string("\x20\x01", 2) + line.substr(3) + "\x03\x00\x00" + line);
    std::vector<unsigned char> big(LinkMaxData, 0x03);
    n = BuildFrame(big.data(), big.size(), 1, 3, ~0u, 'F', frame.data(), frame.size());
    seeds.Add(std::string("\x03\x02", 2) + std::string(reinterpret_cast<char*>(frame.data()), n));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const unsigned host = 1 + data[0] % 32;
    // The reply buffer's size, or a small one so that frames overflow it.
    const size_t capacities[] = {LinkMaxData, 0, 1, 16};
    const size_t capacity = capacities[data[1] % 4];
    data += 2, size -= 2;

    ForgetInput();
    ScriptedLine line(data, size);
    std::vector<Frame> frames;
    Frame frame;
    while (frames.size() < 1000 && Receive(line, host, capacity, frame))
        frames.push_back(frame);

    std::vector<unsigned char> built(LinkMaxFrame);
    for (const Frame& f : frames) {
        size_t n = BuildFrame(f.data.data(), f.data.size(), f.sequence, f.source, NodeBit(host),
                              f.command, built.data(), built.size());
        FUZZ_CHECK(n > 0, "an accepted frame of %zu bytes can be built", f.data.size());
        ForgetInput();
        ScriptedLine again(built.data(), n);
        Frame back;
        FUZZ_CHECK(Receive(again, host, capacity, back), "a built frame is accepted");
        FUZZ_CHECK(back.sequence == f.sequence && back.source == f.source &&
                       back.command == f.command && back.data == f.data,
                   "the frame comes back with the same fields");
    }
    ForgetInput();
    return 0;
}
