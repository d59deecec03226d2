// The file object under every record file: a low-level binary file with its
// path and a position of its own. Every failure leaves code 1 to 5 and a
// context naming the file in the last-error record.
#ifndef QVX_BASE_RAWFILE_H
#define QVX_BASE_RAWFILE_H

#include "platform/PosixFile.h"

#include <cstdint>
#include <string>

class RawFile {
public:
    // Open modes.
    enum : int {
        ReadOnly = 1,           // reading the source of a copy
        WriteOnly = 2,          // creates a missing file
        ReadWrite = 3,          // opening a record file; creates a missing one
        WriteTruncate = 4,      // writing a copy: created or emptied
        ReadWriteTruncate = 5,  // creating a record file: created or emptied
    };

    // Seek origins.
    enum : int { FromStart = 0, FromCurrent = 1, FromEnd = 2 };

    RawFile();
    ~RawFile();  // closes an open descriptor silently
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;

    bool IsOpen() const { return descriptor_ >= 0; }
    const std::string& Path() const { return path_; }
    uint32_t Position() const { return position_; }
    int Descriptor() const { return descriptor_; }

    // On success the position is 0. A failed open leaves the object as it was.
    bool Open(const std::string& path, int mode);

    // Transfers at the kept position and advances it by the count moved.
    // Reading at the end of the file succeeds with length 0. A write that
    // cannot put every byte on the file fails (code 2) with length set to the
    // bytes that did reach it.
    bool Read(void* buffer, uint32_t* length);
    bool Read(void* buffer, uint32_t length);
    bool Write(const void* data, uint32_t* length);
    bool Write(const void* data, uint32_t length);

    // The same at an offset from the start, as one positioned call: the
    // kept position stays where it is. The record files read and write this
    // way, knowing each record's offset.
    bool ReadAt(uint32_t offset, void* buffer, uint32_t* length) const;
    bool WriteAt(uint32_t offset, const void* data, uint32_t* length);
    // Reads from offset on into pieces laid end to end, those without a
    // buffer passed over; *length gets the bytes read.
    bool ReadPiecesAt(uint32_t offset, const platform::ReadPiece* pieces, size_t n, uint32_t* length) const;

    // Moves to the position counted from the origin; the offset from the
    // start becomes the kept position and is written back.
    bool Seek(int32_t* position, int origin);
    bool Seek(int32_t position, int origin = FromStart);

    bool Truncate(int32_t size);
    // Puts what was written (also stored through the mapped start) on the
    // disk before anything that follows; code 2 when it cannot.
    bool Flush();
    bool Close();

    // Keeps the file's first length bytes mapped into
    // memory until the close or the next open, so that StoreAt writes them
    // by a store, without a system call: seen by every reader of the file at
    // once, as a write is. False when the file cannot be mapped.
    bool MapStart(uint32_t length);
    bool StartMapped() const { return mapped_ != nullptr; }
    // Writes bytes within the mapped start (false, nothing written, when
    // they are not). The caller keeps them within the file's size: a store
    // past its end is lost.
    bool StoreAt(uint32_t offset, const void* data, uint32_t length);

    // Reads at most *size - 1 bytes, terminated; when a line feed is among
    // them the text ends just after it and so does the kept position.
    // *size receives the length of the text.
    bool ReadLine(char* buffer, uint32_t* size);

private:
    bool SeekToKeptPosition();
    void Unmap();

    int descriptor_;
    std::string path_;
    uint32_t position_;
    unsigned char* mapped_ = nullptr;
    uint32_t mappedLength_ = 0;
    bool mapRefused_ = false;
};

// Whether the operating system's access check of the path succeeds; mode 0
// asks whether it exists, 2 write, 4 read, 6 both.
bool FileExists(const std::string& path, int accessMode = 0);

#endif
