// Reads the pieces of a file one after another, each into a buffer of its
// own, a piece ahead of the caller on a thread of its own: while the caller
// works on one piece the next is being read. The record files open this way
// (the keys of one piece are taken in while the next is read). The thread
// only reads; it ends before the object does. A piece takes some tens of
// microseconds, so either side waits for the other by spinning a little
// before it sleeps.
#ifndef QVX_PLATFORM_PIECEREADER_H
#define QVX_PLATFORM_PIECEREADER_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace platform {

class PieceReader {
public:
    struct Piece {
        int64_t offset;
        size_t length;
    };

    // ahead false, or a single piece: each piece is read when it is asked for.
    PieceReader(int fd, std::vector<Piece> pieces, bool ahead);
    ~PieceReader();
    PieceReader(const PieceReader&) = delete;
    PieceReader& operator=(const PieceReader&) = delete;

    // The next piece: its bytes, and how many were read (fewer at the end of
    // the file). False when the read failed. The bytes stay until the next call.
    bool Next(const unsigned char*& bytes, size_t& count);

private:
    struct Buffer {
        std::unique_ptr<unsigned char[]> bytes;  // not cleared: every piece is read over it
        std::atomic<bool> full{false};
        bool ok = false;
        size_t count = 0;
    };

    void ReadInto(size_t piece, Buffer& buffer);
    void Run();

    int fd_;
    std::vector<Piece> pieces_;
    Buffer buffers_[2];
    size_t next_ = 0;  // the piece Next gives
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace platform

#endif
