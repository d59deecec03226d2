// A recording mode of the file layer, for the tests of power cuts. Once
// started, every change this process makes to the disk through the layer
// (files made, written, cut, renamed and removed, folders made and removed)
// and every flush of a file or a folder is appended, in order and with its
// bytes, to a log that ReadDiskRecording reads back. The program never starts
// it; while it is off a change costs the test of one flag.
#ifndef QVX_PLATFORM_DISKRECORDING_H
#define QVX_PLATFORM_DISKRECORDING_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct DiskOperation {
    enum Kind : uint8_t {
        CreateFile = 1,  // a new empty file at path
        Write,           // bytes at offset of the file
        Truncate,        // the file cut or grown to offset bytes
        Rename,          // path renamed to to, replacing what stood there
        Unlink,          // the name path of the file removed
        MakeFolder,      // a new empty folder at path
        RemoveFolder,    // the empty folder at path removed
        FlushFile,       // fsync of the file: its bytes and size on the disk
        FlushFolder,     // fsync of the folder at path: its names on the disk
    };
    Kind kind = CreateFile;
    uint64_t file = 0;    // the file's inode number (0 for folders)
    int64_t offset = 0;   // Write: where; Truncate: the new size
    std::string path;     // absolute, through no link of its folder
    std::string to;       // Rename: the new name
    std::string bytes;    // Write
};

// Starts recording into a new log at logPath (outside what is recorded). A
// child forked while recording goes on in a log of its own, logPath followed
// by "." and its process number, so each log holds one process's order.
bool StartDiskRecording(const std::string& logPath);
void StopDiskRecording();

// The operations of a log, in their order; false when it cannot be read whole.
bool ReadDiskRecording(const std::string& logPath, std::vector<DiskOperation>& operations);

// For the file layer itself.
namespace recording {
extern bool on;
void Note(DiskOperation::Kind kind, uint64_t file, int64_t offset, const std::string& path,
          const std::string& to = std::string(), const void* bytes = nullptr, size_t length = 0);
// The absolute path, its folder resolved through links; "" when the folder
// is not there.
std::string Absolute(const std::string& path);
// The path and the inode of an open descriptor.
std::string PathOf(int fd);
uint64_t InodeOf(int fd);
// The inode at the path (a link itself, not followed), 0 when there is none.
uint64_t InodeAt(const std::string& path);
}  // namespace recording

}  // namespace platform

#endif
