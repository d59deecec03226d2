// Copies that replace only once complete and name what failed; removal of
// trees that never goes through a symbolic link.
#include "platform/FileTrees.h"

#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/Files.h"

namespace fs = std::filesystem;

namespace
{

// The mask keeps the permission bits together with setuid, setgid and sticky; a missing path gives
// 0.
unsigned ModeOf(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

}  // namespace

// The copy takes the source's mode with the owner's write bit added: 0555 becomes 0755 and 0444
// becomes 0644.
TEST(FileTrees, ACopyHasTheBytesAndModeOfItsSourceAndTheOwnerMayWriteIt)
{
    TempFolder folder;
    const std::string program = folder.Write("qvx", std::string(200000, '\x7F') + "fin");
    ::chmod(program.c_str(), 0555);
    const std::string data = folder.Write("host.a", "[Communications]\n");
    ::chmod(data.c_str(), 0444);
    // This destination already exists and is replaced by the copy.
    folder.Write("old host.a", "old");
    std::string failed;
    ASSERT_TRUE(platform::CopyFileReplacing(program, folder.File("copy of qvx"), failed));
    ASSERT_TRUE(platform::CopyFileReplacing(data, folder.File("old host.a"), failed));
    EXPECT_EQ(folder.Read("copy of qvx"), FileBytes(program));
    EXPECT_EQ(ModeOf(folder.File("copy of qvx")), 0755u);
    EXPECT_EQ(folder.Read("old host.a"), "[Communications]\n");
    EXPECT_EQ(ModeOf(folder.File("old host.a")), 0644u);
}

TEST(FileTrees, AFailedCopyNamesThePathAndLeavesTheDestinationAsItWas)
{
    TempFolder folder;
    folder.Write("source", "new");
    fs::create_directories(folder.File("a folder"));
    struct Case
    {
        const char* what;
        std::string from, to;
        std::string failedPath;
        int reason;
    } cases[] = {
        {"missing source", folder.File("none"), folder.File("to"), folder.File("none"), ENOENT},
        {"source is a folder", folder.File("a folder"), folder.File("to"), folder.File("a folder"), EISDIR},
        {"destination is a folder", folder.File("source"), folder.File("a folder"), folder.File("a folder"), EISDIR},
        {"destination folder missing", folder.File("source"), folder.File("none/to"), folder.File("none/to"),
         ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string failed;
        // errno is cleared first, so that a value left by an earlier call cannot make the check
        // pass.
        errno = 0;
        EXPECT_FALSE(platform::CopyFileReplacing(c.from, c.to, failed));
        EXPECT_EQ(failed, c.failedPath);
        // Each failure sets errno to the reason for the path named in failed.
        EXPECT_EQ(errno, c.reason);
    }
    // Only the two names remain, so the failed copies leave no partial or temporary file behind.
    EXPECT_EQ(FolderNames(folder.Path()), (std::vector<std::string>{"a folder", "source"}));
    EXPECT_TRUE(fs::is_empty(folder.File("a folder")));
}

TEST(FileTrees, ATreeIsCopiedIntoWhatIsThereAndALinkInItIsRefused)
{
    TempFolder folder;
    fs::create_directories(folder.File("Default.cfg/inner"));
    folder.Write("Default.cfg/info.cfg", "Default\r\n");
    folder.Write("Default.cfg/inner/plu.f", "records");
    fs::create_directories(folder.File("to/Default.cfg"));
    folder.Write("to/Default.cfg/mine.f", "kept");
    std::string failed;
    // The copy merges into the existing folder, and mine.f, which the source lacks, survives.
    ASSERT_TRUE(platform::CopyTree(folder.File("Default.cfg"), folder.File("to/Default.cfg"), failed));
    EXPECT_EQ(FolderNames(folder.File("to/Default.cfg")), (std::vector<std::string>{"info.cfg", "inner", "mine.f"}));
    EXPECT_EQ(folder.Read("to/Default.cfg/inner/plu.f"), "records");
    EXPECT_EQ(folder.Read("to/Default.cfg/mine.f"), "kept");

    // A symbolic link inside the source tree makes the whole copy fail, and failed names the link.
    fs::create_symlink("/etc/passwd", folder.File("Default.cfg/link"));
    EXPECT_FALSE(platform::CopyTree(folder.File("Default.cfg"), folder.File("again"), failed));
    EXPECT_EQ(failed, folder.File("Default.cfg/link"));
}

TEST(FileTrees, DeletingATreeRemovesLinksNeverWhatTheyReach)
{
    TempFolder folder;
    fs::create_directories(folder.File("outside/inner"));
    folder.Write("outside/inner/keep.txt", "keep");
    folder.Write("outside/keep.txt", "keep");
    fs::create_directories(folder.File("QVX/Default.cfg"));
    folder.Write("QVX/Default.cfg/plu.f", "x");
    folder.Write("QVX/setup", "x");
    // Links to a folder and to a file inside the tree must be removed without entering the folder
    // or touching the file.
    fs::create_directory_symlink(folder.File("outside"), folder.File("QVX/to folder"));
    fs::create_symlink(folder.File("outside/keep.txt"), folder.File("QVX/to file"));
    fs::create_directory_symlink(folder.File("outside"), folder.File("link to outside"));

    std::string failed;
    // A link named as the tree is removed itself, not entered.
    ASSERT_TRUE(platform::DeleteTree(folder.File("link to outside") + "/", failed));
    ASSERT_TRUE(platform::DeleteTree(folder.File("QVX"), failed));
    // Only "outside" remains, and the files under it survive.
    EXPECT_EQ(FolderNames(folder.Path()), (std::vector<std::string>{"outside"}));
    EXPECT_EQ(folder.Read("outside/inner/keep.txt"), "keep");
    EXPECT_EQ(folder.Read("outside/keep.txt"), "keep");
    // What is not there is removed already.
    EXPECT_TRUE(platform::DeleteTree(folder.File("QVX"), failed));
}
