/*
 * Tests the file-system helpers that list, create, enter, rename and remove folders. Each test
 * runs in its own WorkingFolder, which is the current folder, so relative paths point into it.
 * Most checks pair a call's boolean result with what is on disk afterwards. Many also compare the
 * device and inode of the current folder before and after, because RemoveTree and the refused
 * calls must leave the process where it was. The cases that need a permission to be refused run
 * RemoveTree in a forked child that has dropped root. The child reports its results through
 * exit-status bits, and its output through files.
 */
#include "base/FileSystem.h"

#include "support/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each test works in a folder of its own under /tmp, made the current folder;
// the previous current folder comes back and the folder goes at the end.
class FileSystemTest : public ::testing::Test {
protected:
    static void WriteFile(const std::string& path, const std::string& content = "x") {
        WriteFileBytes(path, content);
    }

    // lstat is used so that a link counts as existing even when it dangles, and is never followed.
    static bool Exists(const std::string& path) {
        struct stat info;
        return lstat(path.c_str(), &info) == 0;
    }

    // Identity of the current folder, whatever its path.
    static std::pair<dev_t, ino_t> Here() {
        struct stat info;
        EXPECT_EQ(stat(".", &info), 0);
        return {info.st_dev, info.st_ino};
    }

    // A folder with files and a sub-folder with files and an empty folder.
    static void MakeTree(const std::string& path) {
        // create_directories makes sub and sub/empty in one call.
        fs::create_directories(path + "/sub/empty");
        WriteFile(path + "/plu.f");
        WriteFile(path + "/info.cfg");
        WriteFile(path + "/sub/a.f");
        WriteFile(path + "/sub/b.f");
    }

    // folder is declared before root, so it is built first and root can read its path.
    WorkingFolder folder;
    const std::string root = folder.Path();
};

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(FileSystemTest, ListDirectoryTakesEntriesHoldingTheFilter) {
    fs::create_directory("32.15.z");
    fs::create_directory("1.7.z");
    WriteFile("notas.zip");
    WriteFile("plu.f");
    WriteFile("MAYUS.Z");

    // The filter matches anywhere in the name, as in "notas.zip". The match is case-sensitive, so
    // "MAYUS.Z" is left out.
    EXPECT_EQ(Sorted(ListDirectory(".z")),
              (std::vector<std::string>{"1.7.z", "32.15.z", "notas.zip"}));
    // An empty filter matches every entry, "." and ".." included.
    EXPECT_EQ(Sorted(ListDirectory("")),
              (std::vector<std::string>{".", "..", "1.7.z", "32.15.z", "MAYUS.Z", "notas.zip",
                                        "plu.f"}));
    EXPECT_TRUE(ListDirectory("nada").empty());
}

TEST_F(FileSystemTest, ChangeMakeAndRename) {
    EXPECT_TRUE(MakeDirectory("nueva.cfg"));
    EXPECT_TRUE(fs::is_directory("nueva.cfg"));
    EXPECT_TRUE(ChangeDirectory("nueva.cfg"));
    // CurrentDirectory gives the resolved path, so the expected path goes through fs::canonical in
    // case /tmp is a link.
    EXPECT_EQ(CurrentDirectory(), fs::canonical(root).string() + "/nueva.cfg");
    EXPECT_TRUE(ChangeDirectory(".."));
    EXPECT_EQ(CurrentDirectory(), fs::canonical(root).string());

    WriteFile("host.a", "contenido");
    EXPECT_TRUE(RenamePath("host.a", "host.a.old"));
    EXPECT_FALSE(Exists("host.a"));
    EXPECT_EQ(FileBytes("host.a.old"), "contenido");
    // Renaming works for folders as well as files.
    EXPECT_TRUE(RenamePath("nueva.cfg", "otra.cfg"));
    EXPECT_TRUE(fs::is_directory("otra.cfg"));
    EXPECT_FALSE(Exists("nueva.cfg"));
}

TEST_F(FileSystemTest, RefusalsReturnFalseAndChangeNothing) {
    fs::create_directory("existe");
    WriteFile("archivo");
    // The identity is recorded to show that no refused call moved the process.
    const auto here = Here();

    EXPECT_FALSE(MakeDirectory("existe"));
    // A missing parent is not created along the way, as the next check shows.
    EXPECT_FALSE(MakeDirectory("falta/hija"));
    EXPECT_FALSE(Exists("falta"));
    EXPECT_FALSE(ChangeDirectory("falta"));
    // Changing into a regular file fails.
    EXPECT_FALSE(ChangeDirectory("archivo"));
    EXPECT_FALSE(RenamePath("falta", "otro"));
    EXPECT_FALSE(Exists("otro"));

    // Nothing at the new path is ever replaced: a file, or an empty folder.
    WriteFile("otro", "quedo");
    fs::create_directory("vacia");
    // Both targets already exist; a plain POSIX rename would replace either one, but RenamePath
    // refuses both.
    EXPECT_FALSE(RenamePath("archivo", "otro"));
    EXPECT_FALSE(RenamePath("existe", "vacia"));
    EXPECT_TRUE(Exists("archivo"));
    EXPECT_TRUE(fs::is_directory("existe"));
    EXPECT_EQ(FileBytes("otro"), "quedo");
    EXPECT_EQ(Here(), here);
}

// Deeper than 255 characters and than the system's path limit: changing
// folder a step at a time gets there, and both functions still work.
TEST_F(FileSystemTest, CurrentDirectoryAndRemoveTreeHaveNoLengthCap) {
    // The name is 60 characters, so each step adds 61 with its slash.
    const std::string step(60, 'd');
    std::string expected = fs::canonical(root).string();
    for (int i = 0; i < 80; ++i) {
        ASSERT_TRUE(MakeDirectory(step));
        ASSERT_TRUE(ChangeDirectory(step));
        expected += "/" + step;
        // After six steps the path has grown by 366 characters, past 255.
        if (i == 5) {
            ASSERT_GT(expected.size(), 255u);
            EXPECT_EQ(CurrentDirectory(), expected);
        }
    }
    WriteFile("hondo.f");
    // 80 steps add 4880 characters, past 4096.
    ASSERT_GT(expected.size(), 4096u);
    EXPECT_EQ(CurrentDirectory(), expected);

    // root is absolute, so going back does not depend on the depth.
    ASSERT_TRUE(ChangeDirectory(root));
    EXPECT_TRUE(RemoveTree(step));
    EXPECT_FALSE(Exists(step));
}

TEST_F(FileSystemTest, RemoveTreeRemovesEverythingAndStaysInPlace) {
    // The same tree is named three ways: relative, with a trailing slash, and absolute.
    const std::string paths[] = {"conf.cfg", "conf.cfg/", root + "/conf.cfg"};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        MakeTree("conf.cfg");
        WriteFile("vecino.f");
        const auto here = Here();
        const std::string herePath = CurrentDirectory();

        // stdout and stderr are captured to show that a successful removal prints nothing.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_TRUE(RemoveTree(path));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

        EXPECT_FALSE(Exists("conf.cfg"));
        EXPECT_TRUE(Exists("vecino.f"));
        EXPECT_EQ(Here(), here);
        EXPECT_EQ(CurrentDirectory(), herePath);
    }
}

TEST_F(FileSystemTest, RemoveTreeOfWhatIsNoFolderRemovesNothing) {
    WriteFile("archivo.f");
    const auto here = Here();

    testing::internal::CaptureStdout();
    // Neither a missing path nor a regular file is removed, and both give false.
    EXPECT_FALSE(RemoveTree("falta"));
    EXPECT_FALSE(RemoveTree("archivo.f"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    EXPECT_TRUE(Exists("archivo.f"));
    EXPECT_EQ(Here(), here);
}

// Links inside the tree go with it; what they point at, outside the tree,
// survives untouched.
TEST_F(FileSystemTest, RemoveTreeNeverFollowsLinks) {
    MakeTree("afuera");
    MakeTree("conf.cfg");
    // An absolute link to a folder outside the tree.
    fs::create_directory_symlink(root + "/afuera", "conf.cfg/carpeta");
    // A relative link that climbs out of the tree.
    fs::create_directory_symlink("../../afuera/sub", "conf.cfg/sub/relativa");
    fs::create_symlink(root + "/afuera/plu.f", "conf.cfg/archivo");
    // A dangling link, which still has to be removed.
    fs::create_symlink(root + "/no-existe", "conf.cfg/rota");
    // A link to the test folder itself; following it would reach everything, afterwards included.
    fs::create_directory_symlink("..", "conf.cfg/arriba");

    EXPECT_TRUE(RemoveTree("conf.cfg"));

    EXPECT_FALSE(Exists("conf.cfg"));
    for (const char* kept : {"afuera/plu.f", "afuera/info.cfg", "afuera/sub/a.f",
                             "afuera/sub/b.f", "afuera/sub/empty"}) {
        EXPECT_TRUE(Exists(kept)) << kept;
    }
}

TEST_F(FileSystemTest, RemoveTreeOfALinkRefusesAndKeepsBoth) {
    MakeTree("destino");
    fs::create_directory_symlink(root + "/destino", "enlace");
    const auto here = Here();

    // A trailing slash normally resolves through the link to its target; both spellings are
    // refused.
    for (const char* path : {"enlace", "enlace/"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(RemoveTree(path));
    }
    EXPECT_TRUE(fs::is_symlink("enlace"));
    for (const char* kept : {"destino/plu.f", "destino/sub/a.f", "destino/sub/empty"})
        EXPECT_TRUE(Exists(kept)) << kept;
    EXPECT_EQ(Here(), here);
}

// Failures need an entry the process may not delete; root may delete
// anything, so RemoveTree runs in a child that has given up root.
struct ChildRun {
    bool ran = false;     // the child could run without privileges
    bool result = false;  // what RemoveTree returned
    bool stayed = false;  // the current folder was the same afterwards
    std::string out, err;
};

// RemoveTree is run in a child process. The child's exit status carries bit 1 for the result and
// bit 2 for "stayed", and its stdout and stderr go to files in the folder.
ChildRun RemoveTreeUnprivileged(const std::string& folder, const std::string& path) {
    const std::string outPath = folder + "/stdout.txt", errPath = folder + "/stderr.txt";
    // Flushing first stops buffered output from being written twice, once by each process.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Exit code 10 marks a setup failure. It cannot be confused with a result, since results
        // use only 0 to 3.
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(10);
        // The group is changed before the user, because after setuid the process can no longer
        // change its group.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
        if (chdir(folder.c_str()) != 0) _exit(10);
        struct stat before, after;
        stat(".", &before);
        bool result = RemoveTree(path);
        stat(".", &after);
        bool stayed = before.st_dev == after.st_dev && before.st_ino == after.st_ino;
        std::fflush(stdout);
        // _exit leaves without running the parent's exit handlers in the child; stdout was flushed
        // first, so the file holds all of it.
        _exit((result ? 1 : 0) | (stayed ? 2 : 0));
    }
    ChildRun run;
    int status = 0;
    // A failed fork, a child that did not exit normally, or a setup failure leaves ran false, and
    // the caller skips the test.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) == 10)
        return run;
    run.ran = true;
    run.result = WEXITSTATUS(status) & 1;
    run.stayed = WEXITSTATUS(status) & 2;
    run.out = FileBytes(outPath);
    run.err = FileBytes(errPath);
    return run;
}

TEST_F(FileSystemTest, RemoveTreeFailureDeepInsideNamesEachFolder) {
    // root is opened to everyone, so the unprivileged child can enter it and write in it.
    fs::permissions(root, fs::perms::all);
    fs::create_directories("conf.cfg/sub/cerrada");
    WriteFile("conf.cfg/plu.f");
    WriteFile("conf.cfg/sub/cerrada/fijo.f");
    fs::permissions("conf.cfg", fs::perms::all);
    fs::permissions("conf.cfg/sub", fs::perms::all);
    // cerrada has no write permission, so fijo.f inside it cannot be unlinked, and neither cerrada
    // nor sub can be removed.
    fs::permissions("conf.cfg/sub/cerrada", fs::perms::owner_read | fs::perms::owner_exec |
                                                fs::perms::group_read | fs::perms::group_exec |
                                                fs::perms::others_read | fs::perms::others_exec);

    ChildRun run = RemoveTreeUnprivileged(root, "conf.cfg");
    if (!run.ran) GTEST_SKIP() << "cannot run without privileges here";

    EXPECT_FALSE(run.result);
    EXPECT_TRUE(run.stayed);
    // One stdout line is printed for each folder that could not be removed, innermost first.
    EXPECT_EQ(run.out, "Falla borrar cerrada\nFalla borrar sub\n");
    // stderr holds a single line, which begins with the entry that failed.
    EXPECT_EQ(run.err.rfind("fijo.f: ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
    EXPECT_TRUE(Exists("conf.cfg/sub/cerrada/fijo.f"));
}

TEST_F(FileSystemTest, RemoveTreeFailureOfTheFolderItselfNamesThePath) {
    fs::permissions(root, fs::perms::all);
    fs::create_directories("fija/conf.cfg/sub");
    WriteFile("fija/conf.cfg/plu.f");
    WriteFile("fija/conf.cfg/sub/a.f");
    fs::permissions("fija/conf.cfg", fs::perms::all);
    fs::permissions("fija/conf.cfg/sub", fs::perms::all);
    // The folder holding the tree lets no one remove entries from it.
    fs::permissions("fija", fs::perms::owner_read | fs::perms::owner_exec |
                                fs::perms::others_read | fs::perms::others_exec);

    ChildRun run = RemoveTreeUnprivileged(root, "fija/conf.cfg");
    if (!run.ran) GTEST_SKIP() << "cannot run without privileges here";

    EXPECT_FALSE(run.result);
    EXPECT_TRUE(run.stayed);
    // When only the top folder fails, nothing goes to stdout; stderr names the path as it was
    // given.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("fija/conf.cfg: ", 0), 0u) << run.err;
    EXPECT_TRUE(Exists("fija/conf.cfg"));
    EXPECT_FALSE(Exists("fija/conf.cfg/plu.f"));  // what went before the failure stays gone
    EXPECT_FALSE(Exists("fija/conf.cfg/sub"));
}

}  // namespace
