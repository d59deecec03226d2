/*
 * Carries out the read-ahead described in its header. The constructor sizes every buffer to the
 * largest piece and, when ahead and there are at least two pieces, starts Run on a thread. Run
 * reads piece k into buffers_[k % 2] once that buffer's full flag is clear, then sets the flag.
 * Next clears the flag of the previous piece's buffer and waits for its own piece's flag. Without
 * the thread, Next reads every piece itself into buffers_[0].
 */
#include "platform/PieceReader.h"

#include "platform/PosixFile.h"

#include <algorithm>
#include <system_error>

namespace platform {

namespace {

// Waits until the condition holds: spinning first, then giving the
// processor away between looks.
template <class Condition>
void WaitUntil(const Condition& holds)
{
    // Spins with the processor's pause hint for 4096 looks, then yields on each later look.
    for (int spin = 0; !holds(); ++spin) {
        if (spin >= 4096)
            std::this_thread::yield();
#if defined(__x86_64__) || defined(__i386__)
        else
            __builtin_ia32_pause();
#endif
    }
}

}  // namespace

PieceReader::PieceReader(int fd, std::vector<Piece> pieces, bool ahead) : fd_(fd), pieces_(std::move(pieces))
{
    size_t largest = 0;
    for (const Piece& piece : pieces_)
        largest = std::max(largest, piece.length);
    buffers_[0].bytes.reset(new unsigned char[largest]);
    if (!ahead || pieces_.size() < 2)
        return;
    buffers_[1].bytes.reset(new unsigned char[largest]);
    try {
        // If the thread cannot start, buffers_[1] is freed and thread_ stays not joinable. Next
        // then reads each piece itself.
        thread_ = std::thread(&PieceReader::Run, this);
    } catch (const std::system_error&) {
        // No thread to be had: each piece is read when it is asked for.
        buffers_[1].bytes.reset();
    }
}

PieceReader::~PieceReader()
{
    if (!thread_.joinable())
        return;
    // Run sees stop_ inside its wait or between pieces and returns, so join does not wait for the
    // remaining pieces.
    stop_.store(true, std::memory_order_release);
    thread_.join();
}

void PieceReader::ReadInto(size_t piece, Buffer& buffer)
{
    size_t count = 0;
    // count may fall short of the length at the end of the file, with ok still true.
    buffer.ok = ReadFileAt(fd_, buffer.bytes.get(), pieces_[piece].length, pieces_[piece].offset, count);
    buffer.count = count;
}

void PieceReader::Run()
{
    for (size_t piece = 0; piece < pieces_.size(); ++piece) {
        // Pieces alternate between the two buffers, so this one is free again once Next has moved
        // past the piece two before.
        Buffer& buffer = buffers_[piece % 2];
        WaitUntil([&] {
            return stop_.load(std::memory_order_acquire) || !buffer.full.load(std::memory_order_acquire);
        });
        if (stop_.load(std::memory_order_acquire))
            return;
        ReadInto(piece, buffer);
        // The release store publishes ok, count and the bytes to Next's acquire load of the same
        // flag.
        buffer.full.store(true, std::memory_order_release);
    }
}

bool PieceReader::Next(const unsigned char*& bytes, size_t& count)
{
    if (next_ >= pieces_.size())
        return false;
    const size_t piece = next_++;
    if (!thread_.joinable()) {
        ReadInto(piece, buffers_[0]);
        bytes = buffers_[0].bytes.get();
        count = buffers_[0].count;
        return buffers_[0].ok;
    }
    // The caller is done with the piece before this one.
    if (piece > 0)
        buffers_[(piece - 1) % 2].full.store(false, std::memory_order_release);
    Buffer& buffer = buffers_[piece % 2];
    WaitUntil([&] { return buffer.full.load(std::memory_order_acquire); });
    bytes = buffer.bytes.get();
    count = buffer.count;
    return buffer.ok;
}

}  // namespace platform
