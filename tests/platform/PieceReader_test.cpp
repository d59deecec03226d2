#include "platform/PieceReader.h"

#include "support/Files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

std::string Bytes(size_t n)
{
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<char>(i * 31 + i / 251);
    return bytes;
}

// Every piece comes in its turn with the file's bytes, read on the caller's
// thread or a piece ahead on another; the last one short at the end of the file.
TEST(PieceReaderTest, GivesEachPieceInTurn)
{
    TempFolder folder;
    const std::string path = folder.File("pieces");
    const std::string content = Bytes(300000);
    WriteFileBytes(path, content);
    const std::vector<platform::PieceReader::Piece> pieces = {
        {0, 65536}, {65536, 65536}, {131072, 100}, {131172, 120000}, {251172, 65536}};
    for (bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "ahead" : "when asked");
        int fd = open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        {
            platform::PieceReader reader(fd, pieces, ahead);
            for (const auto& piece : pieces) {
                const unsigned char* bytes = nullptr;
                size_t count = 0;
                ASSERT_TRUE(reader.Next(bytes, count));
                const size_t expected = std::min(piece.length, content.size() - piece.offset);
                ASSERT_EQ(count, expected);
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), count),
                          content.substr(piece.offset, expected));
            }
            const unsigned char* bytes = nullptr;
            size_t count = 0;
            EXPECT_FALSE(reader.Next(bytes, count)) << "no piece after the last";
        }
        close(fd);
    }
}

// A file that cannot be read gives false for each piece; a reader given up
// half way ends its thread.
TEST(PieceReaderTest, ReportsFailedReadsAndStopsWhenLeft)
{
    TempFolder folder;
    const std::string path = folder.File("pieces");
    WriteFileBytes(path, Bytes(200000));
    const std::vector<platform::PieceReader::Piece> pieces = {{0, 50000}, {50000, 50000}, {100000, 50000}};
    int unreadable = open(path.c_str(), O_WRONLY);
    ASSERT_GE(unreadable, 0);
    {
        platform::PieceReader reader(unreadable, pieces, true);
        const unsigned char* bytes = nullptr;
        size_t count = 0;
        EXPECT_FALSE(reader.Next(bytes, count));
        EXPECT_FALSE(reader.Next(bytes, count));
    }
    close(unreadable);
    int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    {
        platform::PieceReader reader(fd, pieces, true);
        const unsigned char* bytes = nullptr;
        size_t count = 0;
        ASSERT_TRUE(reader.Next(bytes, count));
    }
    close(fd);
}

}  // namespace
