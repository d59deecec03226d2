// A folder whose files may be written but where no new file may be created,
// as a shop's shared folder can be set up: the folder is made read-only and
// its writable files writable for everybody, and the work runs in a child
// process.
// Permissions do not bind root, so when the tests run as root the child
// first becomes the unprivileged user "nobody" (uid and gid 65534).
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Exit codes of the child when the folder is not what the test needs.
constexpr int CouldNotDropPrivileges = 125;
constexpr int AFileCouldBeCreated = 126;

// Runs work in a child process, in the folder (also its working directory)
// while no file can be created there, and returns the child's exit code:
// work's result, 1 when the program ended through a fatal error, -1 when the
// child was killed. The folder's permissions come back afterwards.
inline int RunWhereNoFileCanBeCreated(const std::string& folder, const std::function<int()>& work)
{
    namespace fs = std::filesystem;
    // Files the test left writable become writable for everybody; read-only
    // ones stay read-only.
    for (const auto& entry : fs::directory_iterator(folder)) {
        struct stat status;
        if (entry.is_regular_file() && stat(entry.path().c_str(), &status) == 0 &&
            (status.st_mode & S_IWUSR) != 0)
            chmod(entry.path().c_str(), 0666);
    }
    chmod(folder.c_str(), 0555);

    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(CouldNotDropPrivileges);
        if (chdir(folder.c_str()) != 0)
            _exit(CouldNotDropPrivileges);
        const int probe = open("probe", O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (probe >= 0) {
            close(probe);
            unlink("probe");
            _exit(AFileCouldBeCreated);
        }
        const int result = work();
        std::fflush(nullptr);
        _exit(result);
    }
    int status = 0;
    const bool waited = child > 0 && waitpid(child, &status, 0) == child;
    chmod(folder.c_str(), 0755);
    if (!waited || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
