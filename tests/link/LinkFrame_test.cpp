/*
 * Tests the link's frame layer: the data checksum, node bits and masks, byte-exact frame building,
 * the frame receiver and text copying. Receiver tests feed ReceiveFrame from a ScriptedDriver
 * whose reads are prepared ahead. Frames come from Encode, the test's own encoder, or from
 * BuildFrame. LinkInputChunk keeps bytes that one ReceiveFrame call read past its frame, and the
 * next call uses them first. So every receive case first resets that chunk and the shared log
 * through SetUp, then checks the delivered data and how many time-outs were logged.
 */
#include "link/Driver.h"
#include "link/LinkFrame.h"

#include "LinkTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// A line that hands out prepared reads: each step is what one read returns,
// an empty step a read that times out. Past the script every read times out.
class ScriptedDriver : public Driver {
public:
    ScriptedDriver() : Driver("Scripted") {}
    std::deque<Bytes> reads;
    Bytes written;
    int readCalls = 0;

    bool PutByte(unsigned char byte) override {
        written.push_back(byte);
        return true;
    }
    bool GetByte(unsigned char& byte, int wait) override {
        return ReadBytes(&byte, 1, wait) == 1;
    }
    // Each call takes up to count bytes from the front step and drops the step once it is used up.
    // For example, a 10-byte step read with count 4 returns 4 bytes and leaves 6 for the next
    // read.
    size_t ReadBytes(unsigned char* buffer, size_t count, int) override {
        ++readCalls;
        if (reads.empty())
            return 0;
        Bytes& step = reads.front();
        size_t n = std::min(count, step.size());
        if (n > 0)
            std::memcpy(buffer, step.data(), n);
        step.erase(step.begin(), step.begin() + static_cast<long>(n));
        // An empty step gives n of 0 and is removed here, so each scripted time-out happens once
        // and the script moves on.
        if (step.empty() || n == 0)
            reads.pop_front();
        return n;
    }
    size_t BytesPending() override { return 0; }
};

// The test's own encoder, written from the frame layout, so that the
// receiver is not only checked against the builder it shares code with.
void Escaped(Bytes& out, unsigned char b) {
    // The three bytes 0x02, 0x03 and 0x1B get a 0x1B prefix wherever they occur in the escaped
    // part of the frame.
    if (b == 0x02 || b == 0x03 || b == 0x1B)
        out.push_back(0x1B);
    out.push_back(b);
}

// Layout: STX 0x02, then escaped fields for sequence, source, four mask bytes low first and
// letter, then the escaped data, a bare ETX 0x03, and the checksum low byte then high byte, both
// escaped. A nonzero checksumDelta corrupts the sum so that a test can build a frame the receiver
// must reject.
Bytes Encode(uint8_t sequence, uint8_t source, NodeMask mask, char letter, const Bytes& data,
             int checksumDelta = 0) {
    Bytes out{0x02};
    Escaped(out, sequence);
    Escaped(out, source);
    for (int i = 0; i < 4; ++i)
        Escaped(out, static_cast<unsigned char>(mask >> (8 * i)));
    Escaped(out, static_cast<unsigned char>(letter));
    int sum = 0;
    for (unsigned char b : data) {
        Escaped(out, b);
        // Data bytes count as signed, so 0xFF adds -1 and {0x01, 0xFF} sums to 0. The cast below
        // wraps negatives, so {0x80} gives -128, which becomes 0xFF80.
        sum += b >= 0x80 ? b - 256 : b;
    }
    out.push_back(0x03);
    uint16_t checksum = static_cast<uint16_t>(sum + checksumDelta);
    Escaped(out, static_cast<unsigned char>(checksum & 0xFF));
    Escaped(out, static_cast<unsigned char>(checksum >> 8));
    return out;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

using linktest::Logged;
using linktest::RecordLog;

constexpr unsigned Host = 32;
const NodeMask ToHost = NodeBit(Host);

class LinkFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Bytes left in the input chunk by an earlier receive would otherwise be handed to this
        // test's receive before any read.
        LinkInputChunk.count = 0;
        LinkInputChunk.position = 0;
        Logged().clear();
    }

    struct Received {
        bool ok;
        uint8_t sequence, source;
        char command;
        Bytes data;
    };
    // A null wanted accepts any frame for Host. The data is copied out of LinkReplyBuffer only
    // when the frame was accepted.
    Received Receive(const FrameWanted* wanted = nullptr) {
        Received r{};
        size_t length = 0;
        r.ok = ReceiveFrame(line, LinkReplyBuffer, sizeof LinkReplyBuffer, 1000, Host, r.sequence,
                            r.source, r.command, length, RecordLog, wanted);
        if (r.ok)
            r.data.assign(LinkReplyBuffer, LinkReplyBuffer + length);
        return r;
    }

    ScriptedDriver line;
};

// Worked cases: {0x7F, 0x7F} gives 254, which is 0x00FE. Three 0xFF bytes give -3, which wraps to
// 0xFFFD.
TEST(LinkFrameChecksum, SumsSignedDataBytes) {
    const struct {
        Bytes data;
        uint16_t sum;
    } cases[] = {
        {{}, 0x0000}, {{0x01, 0xFF}, 0x0000}, {{0x80}, 0xFF80},
        {{0x7F, 0x7F}, 0x00FE}, {{0xFF, 0xFF, 0xFF}, 0xFFFD},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.sum, FrameChecksum(c.data.data(), c.data.size()));
}

TEST(LinkFrameNodes, BitsAndMasks) {
    // Nodes 1 to 32 map to bits 0 to 31. Node 0 and node 33 have no bit. A mask with no bit set,
    // or with more than one, maps to node 0.
    for (unsigned node = 1; node <= 32; ++node) {
        EXPECT_EQ(NodeMask(1) << (node - 1), NodeBit(node));
        EXPECT_EQ(node, NodeFromMask(NodeBit(node)));
    }
    EXPECT_EQ(0u, NodeBit(0));
    EXPECT_EQ(0u, NodeBit(33));
    EXPECT_EQ(0u, NodeFromMask(0));
    EXPECT_EQ(0u, NodeFromMask(NodeBit(1) | NodeBit(2)));
}

// The second case escapes sequence 0x1B, data 0x02 and checksum low byte 0x02. The third has data
// 0x80, whose sum -128 gives checksum bytes 0x80 then 0xFF. Source 32 appears as 0x20.
TEST(LinkFrameBuild, ExampleFramesByteForByte) {
    const unsigned char two = 0x02;
    const unsigned char polled = 0x80;
    const struct {
        const unsigned char* data;
        size_t length;
        uint8_t sequence;
        NodeMask mask;
        char letter;
        Bytes expected;
    } cases[] = {
        {nullptr, 0, 5, NodeBit(1), 'E',
         {0x02, 0x05, 0x20, 0x01, 0x00, 0x00, 0x00, 0x45, 0x03, 0x00, 0x00}},
        {&two, 1, 0x1B, NodeBit(3), 'F',
         {0x02, 0x1B, 0x1B, 0x20, 0x04, 0x00, 0x00, 0x00, 0x46, 0x1B, 0x02, 0x03, 0x1B, 0x02,
          0x00}},
        {&polled, 1, 0, NodeBit(1), 'S',
         {0x02, 0x00, 0x20, 0x01, 0x00, 0x00, 0x00, 0x53, 0x80, 0x03, 0x80, 0xFF}},
    };
    for (const auto& c : cases) {
        unsigned char out[64];
        size_t size = BuildFrame(c.data, c.length, c.sequence, 32, c.mask, c.letter, out,
                                 sizeof out);
        EXPECT_EQ(c.expected, Bytes(out, out + size)) << c.letter;
    }
}

TEST(LinkFrameBuild, LongestFrameFitsAndLongerDataIsRefused) {
    // Every byte escaped, checksum 0x1B1B included: the worst case the frame
    // buffer is sized for.
    Bytes data(813, 0x02);
    // The data totals 813 + 16 + 195 = 1024 bytes. Its sum is 813·2 + 16·3 + 195·27 = 6939, which
    // is 0x1B1B. The frame then takes 1 STX, 2 bytes each for sequence, source and letter, 8 for
    // the mask, 2048 for the data, 1 ETX and 4 for the checksum: 2068 bytes in all.
    data.insert(data.end(), 16, 0x03);
    data.insert(data.end(), 195, 0x1B);
    ASSERT_EQ(LinkMaxData, data.size());
    ASSERT_EQ(0x1B1B, FrameChecksum(data.data(), data.size()));
    size_t size = BuildFrame(data.data(), data.size(), 0x02, 0x03, 0x1B1B1B1B, 0x1B,
                             LinkFrameBuffer, sizeof LinkFrameBuffer);
    EXPECT_EQ(LinkMaxFrame, size);

    Bytes tooLong(LinkMaxData + 1, 0);
    EXPECT_EQ(0u, BuildFrame(tooLong.data(), tooLong.size(), 1, 32, 1, 'M', LinkFrameBuffer,
                             sizeof LinkFrameBuffer));
    unsigned char small[16];
    // BuildFrame returns 0 here even though the empty E frame above came to 11 bytes, so with this
    // 16-byte output it yields no frame.
    EXPECT_EQ(0u, BuildFrame(nullptr, 0, 1, 32, 1, 'E', small, sizeof small));
}

TEST_F(LinkFrameTest, ReceiverTakesBackWhatTheBuilderEscapes) {
    // Data, sequence and checksum bytes that all need escaping.
    Bytes data{0x02, 0x03, 0x1B, 0x41, 0x1B, 0x1B};
    unsigned char out[64];
    size_t size = BuildFrame(data.data(), data.size(), 0x03, 0x02, ToHost | NodeBit(2), 'U',
                             out, sizeof out);
    // Matching Encode's bytes first means the receiver below is fed a frame whose layout is fixed
    // independently of BuildFrame.
    ASSERT_EQ(Encode(0x03, 0x02, ToHost | NodeBit(2), 'U', data), Bytes(out, out + size));
    line.reads.push_back(Bytes(out, out + size));
    Received r = Receive();
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(0x03, r.sequence);
    EXPECT_EQ(0x02, r.source);
    EXPECT_EQ('U', r.command);
    EXPECT_EQ(data, r.data);
}

// The receiver over byte streams: each case is what successive reads of the
// line return (an empty read is a time-out) and the data of the frame it
// must deliver, or none.
TEST_F(LinkFrameTest, ReceiverOverByteStreams) {
    const Bytes ours = Encode(7, 3, ToHost, 'U', {0x00, 0x41, 0x1B, 0x02});
    const Bytes ourData{0x00, 0x41, 0x1B, 0x02};
    const Bytes other = Encode(7, 3, NodeBit(5), 'U', {0x55});
    const Bytes badSum = Encode(7, 3, ToHost, 'U', {0x66}, 1);
    const Bytes garbage{0x41, 0x42, 0xFF, 0x00};
    Bytes cut = Encode(9, 3, ToHost, 'U', {0x10, 0x11, 0x12});
    cut.resize(6);  // stops inside the mask: the next STX restarts the frame
    // These 1100 data bytes exceed LinkMaxData, which the build test shows is 1024, so the
    // receiver has to drop the frame and keep hunting.
    Bytes oversized(1100, 0x20);
    const Bytes huge = Encode(7, 3, ToHost, 'M', oversized);

    const struct {
        const char* name;
        std::vector<Bytes> reads;
        bool ok;
        Bytes data;
        // The count of "Tiempo de espera agotado." entries the call must log. Three time-outs end
        // a call even when bytes arrive between them. Once the script runs out every read times
        // out, so "nothing at all" logs three.
        size_t timeoutsLogged;
    } cases[] = {
        {"plain frame", {ours}, true, ourData, 0},
        {"frame split over reads", {Bytes(ours.begin(), ours.begin() + 5),
                                    Bytes(ours.begin() + 5, ours.end())}, true, ourData, 0},
        {"frame for another node, then ours", {Join({other, ours})}, true, ourData, 0},
        {"bad checksum, then ours", {badSum, ours}, true, ourData, 0},
        {"time-outs with garbage between", {{}, garbage, {}, Join({garbage, ours})}, true,
         ourData, 2},
        {"three time-outs end the call despite bytes between", {{}, badSum, {}, garbage, {}},
         false, {}, 3},
        {"time-out inside a frame restarts the hunt",
         {Bytes(ours.begin(), ours.begin() + 4), {}, ours}, true, ourData, 1},
        {"truncated frame, then ours", {Join({cut, ours})}, true, ourData, 0},
        {"oversized frame dropped, then ours", {Join({huge, ours})}, true, ourData, 0},
        {"nothing at all", {}, false, {}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp is called again by hand so that each case starts with an empty input chunk and
        // log. The line object and its readCalls carry over from case to case.
        SetUp();
        line.reads.assign(c.reads.begin(), c.reads.end());
        Received r = Receive();
        EXPECT_EQ(c.ok, r.ok);
        if (c.ok) {
            EXPECT_EQ(c.data, r.data);
        }
        EXPECT_EQ(c.timeoutsLogged, Logged().size());
        for (const std::string& text : Logged())
            EXPECT_EQ("Tiempo de espera agotado.", text);
    }
}

// A poll waits for the status reply of register 3: the other frames for the
// host are passed over within the call's own time-outs, never given back.
TEST_F(LinkFrameTest, ReceiverPassesOverFramesItDoesNotWaitFor) {
    // Only a frame from source 3 with letter 'S' is delivered. Other frames for the host are read
    // and discarded, and the time-outs between them still count toward the call's three.
    const FrameWanted wanted{3, 'S'};
    const Bytes ours = Encode(0, 3, ToHost, 'S', {7, 0, 7});
    const Bytes otherSource = Encode(0, 4, ToHost, 'S', {7, 0, 7});
    const Bytes otherLetter = Encode(7, 3, ToHost, 'U', {0});
    const struct {
        const char* name;
        std::vector<Bytes> reads;
        bool ok;
        size_t timeoutsLogged;
    } cases[] = {
        {"another register's reply, then ours", {Join({otherSource, ours})}, true, 0},
        {"another letter, then ours", {otherLetter, ours}, true, 0},
        {"two time-outs and a frame passed over, then ours", {{}, {}, otherSource, ours}, true,
         2},
        {"frames passed over between time-outs: the third ends the call",
         {{}, otherSource, {}, otherLetter, {}, ours}, false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        line.reads.assign(c.reads.begin(), c.reads.end());
        Received r = Receive(&wanted);
        EXPECT_EQ(c.ok, r.ok);
        if (c.ok) {
            EXPECT_EQ(3, r.source);
            EXPECT_EQ('S', r.command);
            EXPECT_EQ((Bytes{7, 0, 7}), r.data);
        }
        EXPECT_EQ(c.timeoutsLogged, Logged().size());
    }
}

// Another register talks to the host without a pause: each read brings one
// more of its frames, for far longer than a receive may wait.
class ChatteringDriver : public ScriptedDriver {
public:
    Bytes frame;
    int limit = 0;
    // Every read delivers one whole frame after 10 ms, up to limit calls, so the line is never
    // quiet. A read returns 0 when the frame does not fit in count.
    size_t ReadBytes(unsigned char* buffer, size_t count, int) override {
        if (++readCalls > limit || frame.size() > count)
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::memcpy(buffer, frame.data(), frame.size());
        return frame.size();
    }
};

TEST_F(LinkFrameTest, RegisterThatKeepsTalkingCannotHoldTheReceive) {
    ChatteringDriver chatter;
    chatter.frame = Encode(0, 4, ToHost, 'S', {7, 0, 7});
    chatter.limit = 3000;  // thirty seconds of talk, ten times what a receive waits
    const FrameWanted wanted{3, 'S'};
    uint8_t sequence, source;
    char command;
    size_t length = 0;
    EXPECT_FALSE(ReceiveFrame(chatter, LinkReplyBuffer, sizeof LinkReplyBuffer, 1000, Host,
                              sequence, source, command, length, RecordLog, &wanted));
    // The frames never match wanted, so the receive can end only by itself, logging a single
    // time-out, before the 3000 reads are used up.
    EXPECT_LT(chatter.readCalls, chatter.limit) << "the receive ended only when the talk did";
    EXPECT_EQ(std::vector<std::string>{"Tiempo de espera agotado."}, Logged());
}

TEST_F(LinkFrameTest, TwoFramesInOneReadComeOneCallEach) {
    const Bytes first = Encode(1, 4, ToHost, 'S', {0x10, 0x00, 0x10});
    const Bytes second = Encode(0x10, 4, ToHost, 'V', {0x02, 0x05});
    line.reads.push_back(Join({first, second}));

    Received r1 = Receive();
    ASSERT_TRUE(r1.ok);
    EXPECT_EQ((Bytes{0x10, 0x00, 0x10}), r1.data);
    // The single read held both frames. After the first is delivered, exactly the second frame's
    // bytes are left waiting in the chunk.
    EXPECT_EQ(second.size(), LinkInputChunk.count);

    int callsBefore = line.readCalls;
    Received r2 = Receive();
    ASSERT_TRUE(r2.ok);
    EXPECT_EQ(0x10, r2.sequence);
    EXPECT_EQ('V', r2.command);
    EXPECT_EQ((Bytes{0x02, 0x05}), r2.data);
    EXPECT_EQ(callsBefore, line.readCalls) << "the second frame came from the input chunk";
}

TEST_F(LinkFrameTest, EmptyDataGivesLengthZero) {
    line.reads.push_back(Encode(0, 1, ToHost, 'E', {}));
    Received r = Receive();
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.data.empty());
}

TEST_F(LinkFrameTest, OversizedFrameNeverWritesPastTheBuffer) {
    // A capacity smaller than the frame's data: the bytes past it are not
    // stored and the frame is dropped.
    unsigned char guarded[16 + 8];
    std::memset(guarded, 0xEE, sizeof guarded);
    line.reads.push_back(Encode(1, 2, ToHost, 'R', Bytes(20, 0x30)));
    uint8_t sequence, source;
    char command;
    size_t length = 0;
    EXPECT_FALSE(ReceiveFrame(line, guarded, 16, 1000, Host, sequence, source, command, length,
                              nullptr));
    for (size_t i = 16; i < sizeof guarded; ++i)
        EXPECT_EQ(0xEE, guarded[i]) << i;
}

TEST(LinkFrameText, CopyTextKeepsRoomForTheNul) {
    const struct {
        const char* text;
        size_t n;
        std::string expected;
    } cases[] = {{"abc", 5, "abc"}, {"abcdef", 5, "abcd"}, {"", 3, ""}, {"abcd", 5, "abcd"}};
    for (const auto& c : cases) {
        char field[8];
        std::memset(field, 'x', sizeof field);
        CopyText(field, c.text, c.n);
        EXPECT_EQ(c.expected, std::string(field));
        EXPECT_EQ('\0', field[c.n - 1]);
        EXPECT_EQ('x', field[c.n]) << "nothing written past the field";
    }
}

}  // namespace
