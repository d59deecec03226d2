/*
 * Tests RawFile against real files in a fresh temporary folder: its open modes, reads and writes
 * at its kept position or at a given offset, seeking, truncating, stores into a mapped start, and
 * closing. Each failure is checked through LastErrorRecord and LastContext, which give the code
 * and message of the latest error. In these cases code 1 goes with reads, 2 with writes and
 * truncation, 3 with opening, 4 with seeking and 5 with closing. FileSizeLimit and
 * RunKilledAtChange are used to force a short write and to stop the process part way through a
 * series of changes.
 */
#include "base/RawFile.h"

#include "base/Errors.h"
#include "platform/PosixFile.h"
#include "support/CrashChild.h"
#include "support/FileSizeLimit.h"
#include "support/Files.h"
#include "support/LastError.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads up to count bytes and trims the string to the count that Read sends back through the
// pointer.
std::string ReadBytes(RawFile& file, uint32_t count)
{
    std::string bytes(count, '\0');
    EXPECT_TRUE(file.Read(&bytes[0], &count));
    bytes.resize(count);
    return bytes;
}

class RawFileTest : public testing::Test {
protected:
    // Each test gets its own folder, so file names can repeat between tests.
    TempFolder folder;
};

}  // namespace

// Each mode on a file holding 0123456789: read one byte, then write "x" at
// the kept position.
TEST_F(RawFileTest, ModesOpenCreateEmptyAndAllowAsTheyShould)
{
    struct Case {
        int mode;
        bool createsMissing;
        bool reads;
        bool writes;
        const char* after;
    };
    // Read-write reads "0", so its write lands at position 1. Write-only fails the read and writes
    // at 0. The truncating modes empty the file first, so only "x" is left.
    const Case cases[] = {
        {RawFile::ReadOnly, false, true, false, "0123456789"},
        {RawFile::WriteOnly, true, false, true, "x123456789"},
        {RawFile::ReadWrite, true, true, true, "0x23456789"},
        {RawFile::WriteTruncate, true, false, true, "x"},
        {RawFile::ReadWriteTruncate, true, true, true, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        std::string name = "existing" + std::to_string(c.mode);
        std::string existing = folder.Write(name, "0123456789");
        {
            RawFile file;
            ASSERT_TRUE(file.Open(existing, c.mode));
            EXPECT_TRUE(file.IsOpen());
            EXPECT_EQ(file.Path(), existing);
            EXPECT_EQ(file.Position(), 0u);
            char byte;
            uint32_t length = 1;
            EXPECT_EQ(file.Read(&byte, &length), c.reads);
            if (!c.reads) {
                EXPECT_EQ(LastErrorRecord().code, 1);
            }
            EXPECT_EQ(file.Write("x", 1u), c.writes);
            if (!c.writes) {
                EXPECT_EQ(LastErrorRecord().code, 2);
            }
        }
        EXPECT_EQ(folder.Read(name), c.after);

        // Only ReadOnly declines to create a missing file.
        std::string missing = folder.File("missing" + std::to_string(c.mode));
        RawFile file;
        EXPECT_EQ(file.Open(missing, c.mode), c.createsMissing);
        EXPECT_EQ(FileExists(missing), c.createsMissing);
        if (!c.createsMissing) {
            EXPECT_FALSE(file.IsOpen());
            EXPECT_EQ(LastErrorRecord().code, 3);
            EXPECT_EQ(LastContext(), "Can't open \"" + missing + "\"");
        }
    }
}

TEST_F(RawFileTest, ModesOutsideOneToFiveAreRefusedBeforeOpening)
{
    std::string path = folder.File("never");
    // -1 is printed as an unsigned hex number. The mode is checked before any path is stored or
    // any file is created.
    for (int mode : {0, 6, -1, 255}) {
        SCOPED_TRACE(mode);
        RawFile file;
        EXPECT_FALSE(file.Open(path, mode));
        EXPECT_EQ(LastErrorRecord().code, 3);
        char expected[64];
        std::snprintf(expected, sizeof expected, "Invalid access mode (mode = 0x%02X)",
                      static_cast<unsigned>(mode));
        EXPECT_EQ(LastContext(), expected);
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(file.Path(), "");
        EXPECT_FALSE(FileExists(path));
    }
    RawFile file;
    // One exact message is checked to pin the two-digit hex format.
    file.Open(path, 6);
    EXPECT_EQ(LastContext(), "Invalid access mode (mode = 0x06)");
}

TEST_F(RawFileTest, NewFileGetsReadWriteForAllLessTheUmask)
{
    // The umask is restored right after Open and before the ASSERT, which would return early and
    // leave it changed. 0666 less 022 gives 0644.
    mode_t old = umask(022);
    RawFile file;
    bool opened = file.Open(folder.File("new"), RawFile::ReadWriteTruncate);
    umask(old);
    ASSERT_TRUE(opened);
    struct stat st;
    ASSERT_EQ(stat(folder.File("new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(RawFileTest, ReadAtTheEndSucceedsWithNothing)
{
    RawFile file;
    ASSERT_TRUE(file.Open(folder.Write("f", "abc"), RawFile::ReadOnly));
    EXPECT_EQ(ReadBytes(file, 10), "abc");
    EXPECT_EQ(file.Position(), 3u);
    char buffer[4];
    uint32_t length = sizeof buffer;
    // Reading at the end succeeds with a length of 0 and leaves the position at 3.
    EXPECT_TRUE(file.Read(buffer, &length));
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(file.Position(), 3u);
}

TEST_F(RawFileTest, TransfersGoOnAtTheKeptPositionWhateverMovedTheDescriptor)
{
    std::string bytes;
    for (int i = 0; i < 30; ++i)
        bytes += static_cast<char>('A' + i);
    RawFile file;
    ASSERT_TRUE(file.Open(folder.Write("f", bytes), RawFile::ReadWrite));
    EXPECT_EQ(ReadBytes(file, 10), bytes.substr(0, 10));
    // Moving the descriptor behind RawFile's back must not matter: the next read continues from
    // the kept position 10, not from 25.
    lseek(file.Descriptor(), 25, SEEK_SET);
    EXPECT_EQ(ReadBytes(file, 10), bytes.substr(10, 10));
    EXPECT_EQ(file.Position(), 20u);

    lseek(file.Descriptor(), 0, SEEK_SET);
    uint32_t length = 3;
    // The write lands at the kept position 20, not at 0, and moves the kept position to 23.
    EXPECT_TRUE(file.Write("xyz", &length));
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(file.Position(), 23u);
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(folder.Read("f"), bytes.substr(0, 20) + "xyz" + bytes.substr(23));
}

// Positioned transfers go to their offset and leave the kept position and
// the descriptor's own where they were; they fail as the others do.
TEST_F(RawFileTest, TransfersAtAnOffsetLeaveThePositionsAlone)
{
    RawFile file;
    const std::string path = folder.Write("f", "0123456789");
    ASSERT_TRUE(file.Open(path, RawFile::ReadWrite));
    EXPECT_EQ(ReadBytes(file, 2), "01");
    char buffer[8] = {};
    uint32_t length = 4;
    EXPECT_TRUE(file.ReadAt(6, buffer, &length));
    EXPECT_EQ(std::string(buffer, length), "6789");
    length = 4;
    EXPECT_TRUE(file.ReadAt(8, buffer, &length));
    EXPECT_EQ(length, 2u) << "fewer at the end of the file";
    length = 2;
    // Writing at 12 in a 10-byte file leaves bytes 10 and 11 as zeros.
    EXPECT_TRUE(file.WriteAt(12, "xy", &length));
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(file.Position(), 2u);
    // The descriptor's own offset is still 2 after the positioned transfers.
    EXPECT_EQ(lseek(file.Descriptor(), 0, SEEK_CUR), 2);
    EXPECT_EQ(ReadBytes(file, 2), "23");
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(folder.Read("f"), std::string("0123456789\0\0xy", 14));

    const struct {
        int mode;
        bool write;
        int code;
        const char* text;
    } failures[] = {
        {RawFile::WriteOnly, false, 1, "Error reading on \""},
        {RawFile::ReadOnly, true, 2, "Error writing on \""},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.write ? "write" : "read");
        RawFile other;
        ASSERT_TRUE(other.Open(path, f.mode));
        length = 2;
        // The mode forbids the transfer, so it fails with length set to 0 and the path in the
        // context.
        EXPECT_FALSE(f.write ? other.WriteAt(0, "ab", &length) : other.ReadAt(0, buffer, &length));
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(LastErrorRecord().code, f.code);
        EXPECT_EQ(LastContext(), f.text + path + "\"");
    }
    EXPECT_EQ(folder.Read("f"), std::string("0123456789\0\0xy", 14));
}

TEST_F(RawFileTest, SeekSetsTheKeptPositionAndTellsIt)
{
    RawFile file;
    ASSERT_TRUE(file.Open(folder.Write("f", "0123456789"), RawFile::ReadWrite));
    int32_t position = 0;
    // Seeking 0 from the end reports the size, 10, through the pointer.
    EXPECT_TRUE(file.Seek(&position, RawFile::FromEnd));
    EXPECT_EQ(position, 10);
    EXPECT_EQ(file.Position(), 10u);

    EXPECT_TRUE(file.Seek(4));
    EXPECT_EQ(ReadBytes(file, 2), "45");
    // After reading "45" the position is 6, so -3 from there gives 3.
    position = -3;
    EXPECT_TRUE(file.Seek(&position, RawFile::FromCurrent));
    EXPECT_EQ(position, 3);
    EXPECT_EQ(ReadBytes(file, 1), "3");

    // Past the end is allowed: a write there extends the file.
    EXPECT_TRUE(file.Seek(12));
    EXPECT_TRUE(file.Write("!", 1u));
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(folder.Read("f"), std::string("0123456789\0\0!", 13));
}

TEST_F(RawFileTest, SeekErrors)
{
    RawFile file;
    std::string path = folder.Write("f", "0123456789");
    ASSERT_TRUE(file.Open(path, RawFile::ReadOnly));
    ASSERT_TRUE(file.Seek(5));
    // Origin values other than the named ones are refused before any seek. A seek to -1 fails in
    // the system call and keeps the old position.
    for (int origin : {3, -1}) {
        SCOPED_TRACE(origin);
        int32_t position = 0;
        EXPECT_FALSE(file.Seek(&position, origin));
        EXPECT_EQ(LastErrorRecord().code, 4);
        char expected[64];
        std::snprintf(expected, sizeof expected, "Invalid lseek operation (from = 0x%02X)",
                      static_cast<unsigned>(origin));
        EXPECT_EQ(LastContext(), expected);
    }
    EXPECT_FALSE(file.Seek(-1));
    EXPECT_EQ(LastErrorRecord().code, 4);
    EXPECT_EQ(LastContext(), "Error seeking on \"" + path + "\"");
    EXPECT_EQ(file.Position(), 5u);  // a failed seek keeps the position
}

// A descriptor that cannot seek (a pipe) must not read or write at whatever
// offset it happens to have.
TEST_F(RawFileTest, FailedSeekFailsTheTransfer)
{
    std::string path = folder.File("pipe");
    // lseek on a FIFO fails. RawFile opens it read-write, which gives the FIFO a reader, so the
    // non-blocking writer can open.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    RawFile file;
    ASSERT_TRUE(file.Open(path, RawFile::ReadWrite));
    int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "data", 4), 4);

    char buffer[8];
    uint32_t length = 4;  // what the pipe holds, so a wrong read cannot block
    // The seek to the kept position fails first, so the read does nothing and reports code 4.
    EXPECT_FALSE(file.Read(buffer, &length));
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(LastErrorRecord().code, 4);
    EXPECT_EQ(LastContext(), "Error seeking on \"" + path + "\"");

    length = 3;
    EXPECT_FALSE(file.Write("abc", &length));
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(LastErrorRecord().code, 4);
    EXPECT_EQ(file.Position(), 0u);

    // Nothing was taken from the pipe, nothing added to it.
    int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(read(reader, buffer, sizeof buffer), 4);
    close(reader);
    close(writer);
}

TEST_F(RawFileTest, TransferFailuresNameTheFile)
{
    RawFile full;
    // A write to /dev/full always fails with no space.
    ASSERT_TRUE(full.Open("/dev/full", RawFile::WriteOnly));
    uint32_t length = 4;
    EXPECT_FALSE(full.Write("abcd", &length));
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(LastErrorRecord().code, 2);
    EXPECT_STREQ(LastErrorRecord().text, "Error de escritura");
    EXPECT_EQ(LastContext(), "Error writing on \"/dev/full\"");

    RawFile folderFile;
    // A directory opens read-only but cannot be read, which gives code 1.
    ASSERT_TRUE(folderFile.Open(folder.Path(), RawFile::ReadOnly));
    char buffer[4];
    length = sizeof buffer;
    EXPECT_FALSE(folderFile.Read(buffer, &length));
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(LastErrorRecord().code, 1);
    EXPECT_EQ(LastContext(), "Error reading on \"" + folder.Path() + "\"");

    // The path goes into the context in code page 850, as every message
    // text: a box then shows "ñ" as typed.
    std::filesystem::create_directory(folder.File("Compañía"));
    RawFile missing;
    EXPECT_FALSE(missing.Open(folder.File("Compañía/plu.f"), RawFile::ReadOnly));
    EXPECT_EQ(LastContext(), "Can't open \"" + folder.Path() + "/Compa\xA4\xA1" "a/plu.f\"");
}

// A write that stops part way (here at the file-size limit) is reported with
// what did reach the file, not taken for a success.
TEST_F(RawFileTest, ShortWriteIsReported)
{
    RawFile file;
    ASSERT_TRUE(file.Open(folder.File("f"), RawFile::WriteTruncate));
    ASSERT_TRUE(file.Write("0123456789", 10u));

    std::string data(100, 'd');
    uint32_t length = static_cast<uint32_t>(data.size());
    bool written;
    {
        // The limit lasts only for this scope. With 10 bytes already written, only 40 of the 100
        // fit, which leaves the position at 50.
        FileSizeLimit limit(50);
        written = file.Write(data.data(), &length);
    }

    EXPECT_FALSE(written);
    EXPECT_EQ(LastErrorRecord().code, 2);
    EXPECT_EQ(length, 40u);
    EXPECT_EQ(file.Position(), 50u);
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(folder.Read("f").size(), 50u);
}

TEST_F(RawFileTest, TruncateSetsTheSizeAndReportsFailure)
{
    RawFile file;
    ASSERT_TRUE(file.Open(folder.Write("f", "0123456789"), RawFile::ReadWrite));
    // Truncate shrinks the file to 4 bytes here and then grows it to 6, which fills with zeros.
    EXPECT_TRUE(file.Truncate(4));
    int32_t size = 0;
    ASSERT_TRUE(file.Seek(&size, RawFile::FromEnd));
    EXPECT_EQ(size, 4);
    EXPECT_TRUE(file.Truncate(6));
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(folder.Read("f"), std::string("0123\0\0", 6));

    RawFile readOnly;
    std::string path = folder.File("f");
    ASSERT_TRUE(readOnly.Open(path, RawFile::ReadOnly));
    // A read-only file cannot be truncated; this reports code 2 and leaves the size at 6.
    EXPECT_FALSE(readOnly.Truncate(2));
    EXPECT_EQ(LastErrorRecord().code, 2);
    EXPECT_EQ(LastContext(), "Error truncating \"" + path + "\"");
    EXPECT_EQ(folder.Read("f").size(), 6u);
}

// Stores into the mapped start are the file's bytes, seen at once through
// any other descriptor; stores reaching past the mapped bytes are refused
// with nothing written, and a new open or the close lets the mapping go.
TEST_F(RawFileTest, StoresIntoTheMappedStartAreTheFilesOwnBytes)
{
    const std::string path = folder.Write("f", "0123456789");
    RawFile file;
    ASSERT_TRUE(file.Open(path, RawFile::ReadWrite));
    EXPECT_FALSE(file.StartMapped());
    EXPECT_FALSE(file.StoreAt(0, "n", 1)) << "nothing mapped yet";
    // Only the first 8 bytes are mapped, so a store must end by byte 8.
    ASSERT_TRUE(file.MapStart(8));
    EXPECT_TRUE(file.StartMapped());

    const struct {
        uint32_t offset;
        const char* bytes;
        bool stored;
    } stores[] = {
        {0, "ab", true},          {6, "xy", true},  // up to the last mapped byte
        {7, "zz", false},         {8, "q", false},  {9, "", false},
        {0xFFFFFFFFu, "q", false},                  // an offset that wraps
    };
    for (const auto& s : stores) {
        SCOPED_TRACE(s.offset);
        EXPECT_EQ(file.StoreAt(s.offset, s.bytes, static_cast<uint32_t>(std::strlen(s.bytes))), s.stored);
    }
    EXPECT_EQ(folder.Read("f"), "ab2345xy89") << "read through another descriptor, the file still open";
    char buffer[4] = {};
    uint32_t length = 4;
    // Ordinary reads and writes see the stored bytes too, and they mix with the stores in the same
    // file.
    ASSERT_TRUE(file.ReadAt(5, buffer, &length));
    EXPECT_EQ(std::string(buffer, length), "5xy8");
    length = 2;
    ASSERT_TRUE(file.WriteAt(1, "WW", &length));
    EXPECT_EQ(folder.Read("f"), "aWW345xy89");

    // Another file opened: stores go to it once it is mapped in turn.
    const std::string other = folder.Write("g", "0123");
    // Opening another file drops the old mapping, so stores fail until MapStart runs again.
    ASSERT_TRUE(file.Open(other, RawFile::ReadWrite));
    EXPECT_FALSE(file.StartMapped());
    EXPECT_FALSE(file.StoreAt(0, "n", 1));
    ASSERT_TRUE(file.MapStart(4));
    EXPECT_TRUE(file.StoreAt(3, "g", 1));
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.StartMapped());
    EXPECT_FALSE(file.StoreAt(0, "n", 1));
    EXPECT_EQ(folder.Read("g"), "012g");
    EXPECT_EQ(folder.Read("f"), "aWW345xy89");

    // A file open for reading only cannot be mapped for stores.
    RawFile reading;
    ASSERT_TRUE(reading.Open(path, RawFile::ReadOnly));
    EXPECT_FALSE(reading.MapStart(4));
    EXPECT_FALSE(reading.StoreAt(0, "n", 1));
    EXPECT_EQ(folder.Read("f"), "aWW345xy89");
}

// A store is a change of the file as a write is: the crash hook counts it
// and ends the process before the counted one is made.
TEST_F(RawFileTest, AStoreIntoTheMappedStartIsAChangeTheCrashHookCounts)
{
    const std::string path = folder.Write("f", "0123456789");
    // The stores at 0 and the write at 5 are changes 1 and 2. The process ends before change 3,
    // the store at 1, so "c" and "d" never reach the file.
    const ChildEnd end = RunKilledAtChange(3, [&] {
        RawFile file;
        uint32_t length = 1;
        return file.Open(path, RawFile::ReadWrite) && file.MapStart(4) && file.StoreAt(0, "a", 1) &&
               file.WriteAt(5, "b", &length) && file.StoreAt(1, "c", 1) && file.StoreAt(2, "d", 1);
    });
    EXPECT_TRUE(end.crashed) << end.code;
    EXPECT_EQ(folder.Read("f"), "a1234b6789");
}

TEST_F(RawFileTest, CloseEmptiesThePathAndFailsWhenClosed)
{
    RawFile file;
    // Closing a RawFile that was never opened fails with code 5 and an empty path in the context.
    EXPECT_FALSE(file.Close());
    EXPECT_EQ(LastErrorRecord().code, 5);
    EXPECT_STREQ(LastErrorRecord().text, "Error de cierre");
    EXPECT_EQ(LastContext(), "Error closing file \"\"");

    ASSERT_TRUE(file.Open(folder.Write("f", "abc"), RawFile::ReadOnly));
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Path(), "");
    EXPECT_FALSE(file.Close());
    EXPECT_EQ(LastErrorRecord().code, 5);

    // Reopening starts again at 0.
    ASSERT_TRUE(file.Open(folder.File("f"), RawFile::ReadOnly));
    EXPECT_EQ(file.Position(), 0u);
}

TEST_F(RawFileTest, DestructorClosesTheDescriptor)
{
    int descriptor;
    {
        RawFile file;
        ASSERT_TRUE(file.Open(folder.Write("f", "abc"), RawFile::ReadOnly));
        descriptor = file.Descriptor();
        ASSERT_NE(fcntl(descriptor, F_GETFD), -1);
    }
    // fcntl returns -1 on a descriptor that is no longer open.
    EXPECT_EQ(fcntl(descriptor, F_GETFD), -1);
}

TEST_F(RawFileTest, LongPathIsKeptWholeAndCutOnlyInMessages)
{
    // The name is sized so that folder, slash and name come to exactly 200 characters.
    std::string name(200 - folder.Path().size() - 1, 'p');
    std::string path = folder.File(name);
    ASSERT_EQ(path.size(), 200u);
    RawFile file;
    EXPECT_FALSE(file.Open(path, RawFile::ReadOnly));
    // The message is cut to 127 characters. The open fails because the file is missing, and
    // read-write then creates it with the full path.
    EXPECT_EQ(LastContext(), ("Can't open \"" + path + "\"").substr(0, 127));
    ASSERT_TRUE(file.Open(path, RawFile::ReadWrite));
    EXPECT_EQ(file.Path(), path);
}

TEST_F(RawFileTest, ReadLineStopsAfterEachLineFeed)
{
    RawFile file;
    ASSERT_TRUE(file.Open(folder.Write("f", "one\ntwo\r\n\nabcdefgh\nlast"), RawFile::ReadOnly));
    struct Step {
        uint32_t size;
        const char* text;
    };
    // Each line is returned up to and including its "\n", with any "\r" kept. At the end the
    // result is empty with size 0, still a success.
    const Step steps[] = {
        {64, "one\n"}, {64, "two\r\n"}, {64, "\n"},
        {5, "abcd"},  // a small buffer takes size - 1 bytes
        {64, "efgh\n"}, {64, "last"}, {64, ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.text);
        char buffer[64];
        // Filling with '#' makes a missing terminator fail EXPECT_STREQ.
        std::memset(buffer, '#', sizeof buffer);
        uint32_t size = step.size;
        uint32_t before = file.Position();
        ASSERT_TRUE(file.ReadLine(buffer, &size));
        EXPECT_STREQ(buffer, step.text);
        EXPECT_EQ(size, std::strlen(step.text));
        // The position moves by exactly the bytes returned, so the next line starts where this one
        // stopped.
        EXPECT_EQ(file.Position(), before + size);
    }
}

TEST_F(RawFileTest, FileExistsAsksTheOperatingSystem)
{
    EXPECT_TRUE(FileExists(folder.Write("f", "")));
    // A directory counts as existing too.
    EXPECT_TRUE(FileExists(folder.Path()));
    EXPECT_FALSE(FileExists(folder.File("missing")));
    EXPECT_TRUE(FileExists(folder.File("f"), 4));
}
