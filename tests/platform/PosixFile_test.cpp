#include "platform/PosixFile.h"

#include "support/Files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

class PosixFileTest : public testing::Test {
protected:
    TempFolder temp;
    const std::string folder = temp.Path();
};

}  // namespace

TEST_F(PosixFileTest, TemporaryFilesBesideAPathAreNewAndDistinct)
{
    ASSERT_FALSE(folder.empty());
    std::string target = folder + "/host.a";
    std::string first, second;
    ASSERT_TRUE(platform::CreateTemporaryBeside(target, first));
    ASSERT_TRUE(platform::CreateTemporaryBeside(target, second));
    EXPECT_NE(first, second);
    for (const std::string& path : {first, second}) {
        EXPECT_EQ(std::filesystem::path(path).parent_path(), folder);
        EXPECT_EQ(std::filesystem::file_size(path), 0u);
    }
    EXPECT_FALSE(std::filesystem::exists(target));

    std::string none;
    EXPECT_FALSE(platform::CreateTemporaryBeside(folder + "/missing/host.a", none));
}

TEST_F(PosixFileTest, ReplaceFileRenamesOverTheTarget)
{
    std::string target = folder + "/data";
    WriteFileBytes(target, "old");
    std::string temporary;
    ASSERT_TRUE(platform::CreateTemporaryBeside(target, temporary));
    WriteFileBytes(temporary, "new");
    ASSERT_TRUE(platform::ReplaceFile(temporary, target));
    EXPECT_EQ(FileBytes(target), "new");
    EXPECT_FALSE(std::filesystem::exists(temporary));

    EXPECT_FALSE(platform::ReplaceFile(folder + "/gone", target));
    EXPECT_EQ(FileBytes(target), "new");
}

TEST_F(PosixFileTest, WholeTransfersAndSeeks)
{
    std::string path = folder + "/f";
    int fd = platform::OpenFile(path, platform::FileAccess::ReadWrite, true, false);
    ASSERT_GE(fd, 0);
    std::string data(100000, 'q');
    size_t count = 0;
    EXPECT_TRUE(platform::WriteFile(fd, data.data(), data.size(), count));
    EXPECT_EQ(count, data.size());
    int64_t offset = -1;
    EXPECT_TRUE(platform::SeekFile(fd, 0, 2, offset));
    EXPECT_EQ(offset, 100000);
    EXPECT_TRUE(platform::SeekFile(fd, 99990, 0, offset));
    std::string back(20, '\0');
    EXPECT_TRUE(platform::ReadFile(fd, &back[0], back.size(), count));
    EXPECT_EQ(count, 10u);
    EXPECT_FALSE(platform::SeekFile(fd, -1, 0, offset));
    EXPECT_TRUE(platform::TruncateFile(fd, 5));
    EXPECT_TRUE(platform::CloseFile(fd));
    EXPECT_EQ(FileBytes(path), "qqqqq");
    EXPECT_TRUE(platform::PathAccessible(path, 0));
    EXPECT_TRUE(platform::DeleteFile(path));
    EXPECT_FALSE(platform::PathAccessible(path, 0));
    EXPECT_EQ(platform::OpenFile(path, platform::FileAccess::Read, false, false), -1);
}
