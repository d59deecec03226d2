/*
 * Exercises the platform file layer on real files in a fresh temporary folder per test: temporary
 * files made beside a target, replacing a target by renaming over it, whole reads and writes with
 * seeks and truncation, and scattered reads of pieces at an offset. The calls report success as
 * bool and hand results back through out parameters, except OpenFile, which returns a descriptor
 * or -1.
 */
#include "platform/PosixFile.h"

#include "support/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <sys/stat.h>

namespace {

class PosixFileTest : public testing::Test {
protected:
    TempFolder temp;
    // Members initialize in declaration order, so temp already exists when its path is taken here.
    const std::string folder = temp.Path();
};

}  // namespace

TEST_F(PosixFileTest, TemporaryFilesBesideAPathAreNewAndDistinct)
{
    ASSERT_FALSE(folder.empty());
    std::string target = folder + "/host.a";
    std::string first, second;
    // Two calls with the same target must give distinct names, both in the target's folder and
    // both empty, and neither may create the target itself.
    ASSERT_TRUE(platform::CreateTemporaryBeside(target, first));
    ASSERT_TRUE(platform::CreateTemporaryBeside(target, second));
    EXPECT_NE(first, second);
    for (const std::string& path : {first, second}) {
        EXPECT_EQ(std::filesystem::path(path).parent_path(), folder);
        EXPECT_EQ(std::filesystem::file_size(path), 0u);
    }
    EXPECT_FALSE(std::filesystem::exists(target));

    std::string none;
    // A target whose folder does not exist leaves nowhere to make the file, so the call fails.
    EXPECT_FALSE(platform::CreateTemporaryBeside(folder + "/missing/host.a", none));
}

TEST_F(PosixFileTest, ReplaceFileRenamesOverTheTarget)
{
    std::string target = folder + "/data";
    WriteFileBytes(target, "old");
    std::string temporary;
    ASSERT_TRUE(platform::CreateTemporaryBeside(target, temporary));
    WriteFileBytes(temporary, "new");
    // The temporary is moved over the target, so its own name is gone afterwards.
    ASSERT_TRUE(platform::ReplaceFile(temporary, target));
    EXPECT_EQ(FileBytes(target), "new");
    EXPECT_FALSE(std::filesystem::exists(temporary));

    // A missing source fails and leaves the target's bytes untouched.
    EXPECT_FALSE(platform::ReplaceFile(folder + "/gone", target));
    EXPECT_EQ(FileBytes(target), "new");
}

TEST_F(PosixFileTest, WholeTransfersAndSeeks)
{
    std::string path = folder + "/f";
    // The path does not exist yet, so the first true flag is what lets this open succeed; the same
    // path opened with both flags false at the end gives -1 once the file is deleted.
    int fd = platform::OpenFile(path, platform::FileAccess::ReadWrite, true, false);
    ASSERT_GE(fd, 0);
    std::string data(100000, 'q');
    size_t count = 0;
    EXPECT_TRUE(platform::WriteFile(fd, data.data(), data.size(), count));
    EXPECT_EQ(count, data.size());
    int64_t offset = -1;
    // Whence values follow lseek: 2 counts from the end, giving the size 100000, and 0 from the
    // start.
    EXPECT_TRUE(platform::SeekFile(fd, 0, 2, offset));
    EXPECT_EQ(offset, 100000);
    EXPECT_TRUE(platform::SeekFile(fd, 99990, 0, offset));
    std::string back(20, '\0');
    // From offset 99990 only 10 bytes remain, so a 20-byte read still returns true, with count 10.
    EXPECT_TRUE(platform::ReadFile(fd, &back[0], back.size(), count));
    EXPECT_EQ(count, 10u);
    // A negative offset from the start is refused.
    EXPECT_FALSE(platform::SeekFile(fd, -1, 0, offset));
    EXPECT_TRUE(platform::TruncateFile(fd, 5));
    EXPECT_TRUE(platform::CloseFile(fd));
    EXPECT_EQ(FileBytes(path), "qqqqq");
    // Mode 0 only asks whether the path is there: true before the delete, false after.
    EXPECT_TRUE(platform::PathAccessible(path, 0));
    EXPECT_TRUE(platform::DeleteFile(path));
    EXPECT_FALSE(platform::PathAccessible(path, 0));
    EXPECT_EQ(platform::OpenFile(path, platform::FileAccess::Read, false, false), -1);
}

// Pieces laid end to end over the file: those with a buffer get their bytes,
// the others are passed over, also past a thousand pieces a call and over
// stretches longer than the scratch space; the end of the file cuts it short.
TEST_F(PosixFileTest, PiecesReadAtAnOffsetTakeTheirOwnBytes)
{
    std::string path = folder + "/pieces";
    std::string data(300000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 131 % 251);
    WriteFileBytes(path, data);
    int fd = platform::OpenFile(path, platform::FileAccess::Read, false, false);
    ASSERT_GE(fd, 0);

    struct Case {
        const char* what;
        size_t offset, count, length, gap;  // count pieces of length, each after a gap passed over
    };
    // For "more pieces than one call takes", 1500 pieces of 11 bytes, each after a 60-byte skip,
    // make 3000 entries covering 1500 × 71 = 106500 bytes from offset 7.
    const Case cases[] = {
        {"one piece", 10, 1, 500, 0},
        {"side by side", 0, 40, 53, 0},
        {"more pieces than one call takes", 7, 1500, 11, 60},
        {"gaps longer than the scratch space", 3, 5, 100, 40000},
        {"empty pieces between", 100, 30, 0, 9},
        {"cut by the end of the file", 299000, 20, 64, 0},
    };
    for (const Case& c : cases) {
        // Buffers start full of 'x', so any byte the read did not store stays visible.
        std::vector<std::string> buffers(c.count, std::string(c.length, 'x'));
        std::vector<platform::ReadPiece> pieces;
        for (std::string& buffer : buffers) {
            if (c.gap > 0)
                pieces.push_back({nullptr, c.gap});
            pieces.push_back({buffer.data(), buffer.size()});
        }
        size_t count = 0;
        ASSERT_TRUE(platform::ReadFilePiecesAt(fd, pieces.data(), pieces.size(), static_cast<int64_t>(c.offset), count))
            << c.what;
        const size_t asked = c.count * (c.length + c.gap);
        // count covers every byte, skipped ones included, capped by the end of the file: the last
        // case asks 20 × 64 = 1280 but only 300000 − 299000 = 1000 remain.
        EXPECT_EQ(count, std::min(asked, data.size() - c.offset)) << c.what;
        for (size_t k = 0; k < c.count; ++k) {
            const size_t at = c.offset + k * (c.length + c.gap) + c.gap;
            // Pieces starting at or past the end expect nothing, and a piece cut by the end is
            // compared only on the bytes that exist.
            const std::string want = at >= data.size() ? "" : data.substr(at, c.length);
            EXPECT_EQ(buffers[k].substr(0, want.size()), want) << c.what << ", piece " << k;
        }
    }
    size_t count = 0;
    char byte = 0;
    platform::ReadPiece bad{&byte, 1};
    // An invalid descriptor makes the call fail.
    EXPECT_FALSE(platform::ReadFilePiecesAt(-1, &bad, 1, 0, count));
    platform::CloseFile(fd);
}
