/*
 * These tests check the disk recording layer: StartDiskRecording opens a log, each change made
 * through the platform file functions is appended to it as one operation, StopDiskRecording ends
 * it, and ReadDiskRecording parses the log back into DiskOperation values. Each record carries a
 * kind, the file's inode where there is one, an offset, absolute paths and the written bytes.
 * Recording must be started before the changes and stopped before the log is read back. A process
 * forked while recording writes to the log path followed by a dot and its pid.
 */
#include "platform/DiskRecording.h"
#include "platform/FileTrees.h"
#include "platform/PosixFile.h"

#include "support/Files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Op = platform::DiskOperation;

// Inodes identify files in the records; 0 stands for a path that lstat cannot reach, and lstat
// gives a link's own inode.
uint64_t Inode(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

std::vector<Op> Recorded(const std::string& log)
{
    std::vector<Op> operations;
    // EXPECT is used because ASSERT cannot stand in a function that returns a value; a failed read
    // leaves the vector empty, so the size checks of the callers fail.
    EXPECT_TRUE(platform::ReadDiskRecording(log, operations));
    return operations;
}

}  // namespace

// Every kind of change, made through each door of the layer, comes back in
// its order with its file, offset, names and bytes; relative paths are made
// absolute from the working folder of the moment.
TEST(DiskRecording, EveryChangeComesBackInOrderWithItsBytes)
{
    TempFolder temp, logs;
    const std::string d = temp.Path(), log = logs.File("ops");
    const std::string old = temp.Write("old", std::string(600, 'o'));
    const uint64_t oldInode = Inode(old);
    // getcwd with a null buffer allocates the name, which is freed at the end; the change of
    // folder makes the relative paths below test how they are made absolute.
    char* here = ::getcwd(nullptr, 0);
    ASSERT_EQ(::chdir(d.c_str()), 0);

    ASSERT_TRUE(platform::StartDiskRecording(log));
    ASSERT_TRUE(platform::MakeFolder("sub"));
    // The third argument creates the file, which is recorded as CreateFile; at the later opening
    // of "old" the fourth empties it, which is recorded as a Truncate to 0.
    int fd = platform::OpenFile("sub/new", platform::FileAccess::ReadWrite, true, false);
    ASSERT_GE(fd, 0);
    // Read right after creation, because every later record for this file must carry this inode.
    const uint64_t newInode = Inode(d + "/sub/new");
    size_t count = 0;
    ASSERT_TRUE(platform::WriteFile(fd, "abc", 3, count));
    // Writing at offset 10, past the 3 bytes written so far, and then truncating to 8 checks that
    // each record keeps its own offset, although XY no longer survives in the file.
    ASSERT_TRUE(platform::WriteFileAt(fd, "XY", 2, 10, count));
    ASSERT_TRUE(platform::TruncateFile(fd, 8));
    void* start = platform::MapFileStart(fd, 8);
    ASSERT_NE(start, nullptr);
    // A store through the mapping is recorded as a Write of 'M' at offset 5 of the file.
    platform::StoreIntoMappedFile(static_cast<char*>(start) + 5, "M", 1);
    platform::UnmapFileStart(start, 8);
    platform::CloseFile(fd);
    ASSERT_TRUE(platform::SyncFile("sub/new"));
    fd = platform::OpenFile("old", platform::FileAccess::Write, false, true);  // emptied
    platform::CloseFile(fd);
    // A read-only opening changes nothing and leaves no record.
    fd = platform::OpenFile("old", platform::FileAccess::Read, false, false);  // no change
    platform::CloseFile(fd);
    std::string temporary;
    // The name comes back relative, as the expected path d + "/" + temporary shows.
    ASSERT_TRUE(platform::CreateTemporaryBeside("old", temporary));
    const uint64_t temporaryInode = Inode(temporary);
    // A replacement is recorded as a flush of the temporary file followed by its rename onto
    // "old".
    ASSERT_TRUE(platform::ReplaceFile(temporary, "old"));
    ASSERT_TRUE(platform::SyncFolder("sub"));
    // A rename that fails because the target exists leaves no record.
    ASSERT_FALSE(platform::RenameEntry("sub/new", "old", false));  // never replaces
    ASSERT_TRUE(platform::RenameEntry("sub/new", "moved", false));
    ASSERT_TRUE(platform::DeleteFile("moved"));
    ASSERT_TRUE(platform::RemoveFolder("sub"));
    // Each level created is recorded parent first, and DeleteTree removes them deepest first.
    ASSERT_TRUE(platform::MakeFolders(d + "/t/u"));
    std::string failed;
    ASSERT_TRUE(platform::DeleteTree(d + "/t", failed));
    platform::StopDiskRecording();
    ASSERT_TRUE(platform::MakeFolder("after"));  // not recorded
    ASSERT_EQ(::chdir(here), 0);
    std::free(here);

    const std::vector<Op> ops = Recorded(log);
    struct Expected {
        Op::Kind kind;
        uint64_t file;
        int64_t offset;
        std::string path, to, bytes;
    };
    const std::vector<Expected> expected = {
        {Op::MakeFolder, 0, 0, d + "/sub", "", ""},
        {Op::CreateFile, newInode, 0, d + "/sub/new", "", ""},
        {Op::Write, newInode, 0, d + "/sub/new", "", "abc"},
        {Op::Write, newInode, 10, d + "/sub/new", "", "XY"},
        {Op::Truncate, newInode, 8, d + "/sub/new", "", ""},
        {Op::Write, newInode, 5, d + "/sub/new", "", "M"},
        {Op::FlushFile, newInode, 0, d + "/sub/new", "", ""},
        {Op::Truncate, oldInode, 0, d + "/old", "", ""},
        {Op::CreateFile, temporaryInode, 0, d + "/" + temporary, "", ""},
        {Op::FlushFile, temporaryInode, 0, d + "/" + temporary, "", ""},
        {Op::Rename, temporaryInode, 0, d + "/" + temporary, d + "/old", ""},
        {Op::FlushFolder, 0, 0, d + "/sub", "", ""},
        {Op::Rename, newInode, 0, d + "/sub/new", d + "/moved", ""},
        {Op::Unlink, newInode, 0, d + "/moved", "", ""},
        {Op::RemoveFolder, 0, 0, d + "/sub", "", ""},
        {Op::MakeFolder, 0, 0, d + "/t", "", ""},
        {Op::MakeFolder, 0, 0, d + "/t/u", "", ""},
        {Op::RemoveFolder, 0, 0, d + "/t/u", "", ""},
        {Op::RemoveFolder, 0, 0, d + "/t", "", ""},
    };
    // ASSERT keeps the loop from indexing past either vector.
    ASSERT_EQ(ops.size(), expected.size());
    for (size_t i = 0; i < ops.size(); ++i) {
        SCOPED_TRACE("operation " + std::to_string(i));
        EXPECT_EQ(ops[i].kind, expected[i].kind);
        EXPECT_EQ(ops[i].file, expected[i].file);
        EXPECT_EQ(ops[i].offset, expected[i].offset);
        EXPECT_EQ(ops[i].path, expected[i].path);
        EXPECT_EQ(ops[i].to, expected[i].to);
        EXPECT_EQ(ops[i].bytes, expected[i].bytes);
    }
}

// A child forked while recording keeps its own order in a log of its own;
// the parent's log holds only its own changes.
TEST(DiskRecording, AForkedChildRecordsIntoALogOfItsOwn)
{
    TempFolder temp, logs;
    const std::string log = logs.File("ops");
    ASSERT_TRUE(platform::StartDiskRecording(log));
    ASSERT_TRUE(platform::MakeFolder(temp.File("parent")));
    const pid_t child = ::fork();
    // The child must not return into the test, which would run the rest of it and gtest a second
    // time in another process.
    if (child == 0) {
        platform::MakeFolder(temp.File("child"));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(platform::RemoveFolder(temp.File("parent")));
    platform::StopDiskRecording();

    // The child's log is the parent's path followed by "." and the child's pid.
    const std::vector<Op> own = Recorded(log), childs = Recorded(log + "." + std::to_string(child));
    // The parent's log holds only its own two changes, none of the child's.
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(own[0].path, temp.File("parent"));
    EXPECT_EQ(own[1].kind, Op::RemoveFolder);
    ASSERT_EQ(childs.size(), 1u);
    EXPECT_EQ(childs[0].path, temp.File("child"));
}
