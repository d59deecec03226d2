/*
 * Wraps one descriptor and a position kept in the object: Read, Write and ReadLine seek to that
 * position before each transfer and advance it by what moved, while ReadAt, ReadPiecesAt and
 * WriteAt take an explicit offset and leave it alone. The start of the file may also be
 * memory-mapped, and StoreAt writes through that mapping. Each failure goes through SetError with
 * a code by kind (1 read, 2 write, 3 open, 4 seek, 5 close) and the path, and its result is
 * returned.
 */
#include "base/RawFile.h"

#include "base/Errors.h"
#include "base/TextConversion.h"
#include "platform/PosixFile.h"

#include <cstdint>
#include <cstring>

RawFile::RawFile() : descriptor_(-1), position_(0) {}

RawFile::~RawFile()
{
    // The mapping is released before the descriptor it came from.
    Unmap();
    if (descriptor_ >= 0)
        platform::CloseFile(descriptor_);
}

bool RawFile::Open(const std::string& path, int mode)
{
    using platform::FileAccess;
    struct ModeFlags {
        FileAccess access;
        bool create;
        bool truncate;
    };
    // Indexed by mode - 1, so modes 1 to 5 take these rows in order; the range check keeps the
    // index inside the table.
    static const ModeFlags modes[] = {
        {FileAccess::Read, false, false},      // 1
        {FileAccess::Write, true, false},      // 2
        {FileAccess::ReadWrite, true, false},  // 3
        {FileAccess::Write, true, true},       // 4
        {FileAccess::ReadWrite, true, true},   // 5
    };
    if (mode < ReadOnly || mode > ReadWriteTruncate)
        return SetError(3, "Invalid access mode (mode = 0x%02X)", static_cast<unsigned>(mode));

    const ModeFlags& flags = modes[mode - 1];
    int fd = platform::OpenFile(path, flags.access, flags.create, flags.truncate);
    if (fd < 0)
        return SetError(3, "Can't open \"%s\"", InMessage(path).c_str());
    // The old file is closed only once the new one is open, so a failed Open leaves the object on
    // its old file.
    Unmap();
    if (descriptor_ >= 0)
        platform::CloseFile(descriptor_);
    descriptor_ = fd;
    path_ = path;
    position_ = 0;
    return true;
}

// A transfer never goes on at another offset than the kept one: when the
// seek fails, the transfer fails with the seek's error.
bool RawFile::SeekToKeptPosition()
{
    int64_t offset = 0;
    // position_ is applied before every transfer, so the descriptor's own offset never decides
    // where Read or Write lands.
    if (descriptor_ < 0 || !platform::SeekFile(descriptor_, position_, FromStart, offset))
        return SetError(4, "Error seeking on \"%s\"", InMessage(path_).c_str());
    return true;
}

bool RawFile::Read(void* buffer, uint32_t* length)
{
    if (!SeekToKeptPosition()) {
        *length = 0;
        return false;
    }
    size_t count = 0;
    // A short count is success: asking 4096 with 100 bytes left gives 100, and the next call gives
    // 0.
    if (!platform::ReadFile(descriptor_, buffer, *length, count)) {
        *length = 0;
        return SetError(1, "Error reading on \"%s\"", InMessage(path_).c_str());
    }
    *length = static_cast<uint32_t>(count);
    position_ += *length;
    return true;
}

bool RawFile::Read(void* buffer, uint32_t length)
{
    return Read(buffer, &length);
}

bool RawFile::Write(const void* data, uint32_t* length)
{
    if (!SeekToKeptPosition()) {
        *length = 0;
        return false;
    }
    // A short write is completed; what cannot be written is reported with
    // the count that did reach the file.
    size_t count = 0;
    bool written = platform::WriteFile(descriptor_, data, *length, count);
    *length = static_cast<uint32_t>(count);
    // The position moves by the bytes that reached the file, even when the write then fails.
    position_ += *length;
    if (!written)
        return SetError(2, "Error writing on \"%s\"", InMessage(path_).c_str());
    // A complete write has been handed to the file system by write(2)
    // itself; that is all the commit has to give.
    return true;
}

bool RawFile::Write(const void* data, uint32_t length)
{
    return Write(data, &length);
}

bool RawFile::ReadAt(uint32_t offset, void* buffer, uint32_t* length) const
{
    size_t count = 0;
    // position_ is neither used nor moved, so this can be const.
    if (descriptor_ < 0 || !platform::ReadFileAt(descriptor_, buffer, *length, offset, count)) {
        *length = 0;
        return SetError(1, "Error reading on \"%s\"", InMessage(path_).c_str());
    }
    *length = static_cast<uint32_t>(count);
    return true;
}

bool RawFile::ReadPiecesAt(uint32_t offset, const platform::ReadPiece* pieces, size_t n, uint32_t* length) const
{
    size_t count = 0;
    if (descriptor_ < 0 || !platform::ReadFilePiecesAt(descriptor_, pieces, n, offset, count)) {
        *length = 0;
        return SetError(1, "Error reading on \"%s\"", InMessage(path_).c_str());
    }
    *length = static_cast<uint32_t>(count);
    return true;
}

bool RawFile::WriteAt(uint32_t offset, const void* data, uint32_t* length)
{
    size_t count = 0;
    bool written = descriptor_ >= 0 && platform::WriteFileAt(descriptor_, data, *length, offset, count);
    *length = static_cast<uint32_t>(count);
    if (!written)
        return SetError(2, "Error writing on \"%s\"", InMessage(path_).c_str());
    return true;
}

bool RawFile::Seek(int32_t* position, int origin)
{
    if (origin < FromStart || origin > FromEnd)
        return SetError(4, "Invalid lseek operation (from = 0x%02X)", static_cast<unsigned>(origin));
    int64_t offset = 0;
    // Offsets stay signed 32-bit, as the record files need.
    if (descriptor_ < 0 || !platform::SeekFile(descriptor_, *position, origin, offset) ||
        offset > INT32_MAX)
        return SetError(4, "Error seeking on \"%s\"", InMessage(path_).c_str());
    // Seek with 0 from FromEnd leaves the file's size in *position and makes it the kept position;
    // a result above INT32_MAX is refused and nothing moves.
    position_ = static_cast<uint32_t>(offset);
    *position = static_cast<int32_t>(offset);
    return true;
}

bool RawFile::Seek(int32_t position, int origin)
{
    return Seek(&position, origin);
}

bool RawFile::Truncate(int32_t size)
{
    if (descriptor_ < 0 || size < 0 || !platform::TruncateFile(descriptor_, size))
        return SetError(2, "Error truncating \"%s\"", InMessage(path_).c_str());
    return true;
}

bool RawFile::Flush()
{
    if (descriptor_ < 0 || !platform::FlushFile(descriptor_))
        return SetError(2, "Error flushing \"%s\"", InMessage(path_).c_str());
    return true;
}

bool RawFile::Close()
{
    // Closing with no file open is itself an error.
    if (descriptor_ < 0)
        return SetError(5, "Error closing file \"%s\"", InMessage(path_).c_str());
    Unmap();
    // Linux releases the descriptor even when close reports an error; keeping
    // it would close some later file's descriptor in the destructor.
    bool closed = platform::CloseFile(descriptor_);
    descriptor_ = -1;
    if (!closed)
        return SetError(5, "Error closing file \"%s\"", InMessage(path_).c_str());
    path_.clear();
    return true;
}

bool RawFile::MapStart(uint32_t length)
{
    // A mapping that covers length is reused; a longer one unmaps first, so a failed growth leaves
    // none.
    if (mapped_ != nullptr && mappedLength_ >= length)
        return true;
    if (descriptor_ < 0 || length == 0 || mapRefused_)
        return false;
    Unmap();
    mapped_ = static_cast<unsigned char*>(platform::MapFileStart(descriptor_, length));
    mappedLength_ = mapped_ != nullptr ? length : 0;
    // Unmap clears the flag, so a refusal holds until the next Open or Close.
    mapRefused_ = mapped_ == nullptr;  // not asked again for this descriptor
    return mapped_ != nullptr;
}

bool RawFile::StoreAt(uint32_t offset, const void* data, uint32_t length)
{
    // Written so offset + length cannot wrap: with 4096 mapped, offset 4000 and length 100 fail
    // since 100 > 96.
    if (mapped_ == nullptr || offset > mappedLength_ || length > mappedLength_ - offset)
        return false;
    platform::StoreIntoMappedFile(mapped_ + offset, data, length);
    return true;
}

void RawFile::Unmap()
{
    if (mapped_ != nullptr)
        platform::UnmapFileStart(mapped_, mappedLength_);
    mapped_ = nullptr;
    mappedLength_ = 0;
    mapRefused_ = false;
}

bool RawFile::ReadLine(char* buffer, uint32_t* size)
{
    uint32_t start = position_;
    // One byte is kept for the terminator; a size of 0 reads nothing.
    uint32_t length = *size > 0 ? *size - 1 : 0;
    if (!Read(buffer, &length)) {
        if (*size > 0)
            buffer[0] = '\0';
        *size = 0;
        return false;
    }
    if (*size > 0)
        buffer[length] = '\0';
    // Size 16 on "ab\ncd" reads 5 bytes, finds the line feed at 2, keeps "ab\n" with *size 3 and
    // sets the position to start + 3, so the next call begins at "cd"; without a line feed the
    // whole chunk is returned.
    const void* lineFeed = std::memchr(buffer, '\n', length);
    if (lineFeed != nullptr) {
        length = static_cast<uint32_t>(static_cast<const char*>(lineFeed) - buffer) + 1;
        buffer[length] = '\0';
        position_ = start + length;
    }
    *size = length;
    return true;
}

bool FileExists(const std::string& path, int accessMode)
{
    return platform::PathAccessible(path, accessMode);
}
