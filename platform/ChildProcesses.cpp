/*
 * Starts programs with posix_spawnp and waits on them, finds this process's direct children by
 * reading /proc, and captures a program's standard output through a pipe. Each spawn builds its
 * argv from a local copy of the argument strings, because the vector holds pointers into those
 * strings and exec wants mutable char*. Waiting for a started program polls waitpid without
 * blocking so the caller's callback keeps running, while RunProgramForOutput blocks until the
 * program ends.
 */
#include "platform/ChildProcesses.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

// The pointers point into the strings themselves, so the result is valid only while arguments
// lives unchanged; the trailing null ends the list as exec expects.
std::vector<char*> ArgumentVector(std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return argv;
}

// The parent of a process, from /proc/<pid>/stat (the field after the
// command, which may hold blanks and parentheses); 0 when unknown. Read with
// the plain calls: a process that ends after the open makes the read fail
// (ESRCH), which the streams would throw.
pid_t ParentOf(const std::string& pid)
{
    int fd = ::open(("/proc/" + pid + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char buffer[1024];
    ssize_t n;
    do
        n = ::read(fd, buffer, sizeof buffer - 1);
    while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0)
        return 0;
    std::string text(buffer, static_cast<size_t>(n));
    // rfind, not find, because the command may hold ')': in "42 (a) b) S 7 ..." the last ')' is
    // followed by " S ", so close + 4 lands on "7".
    size_t close = text.rfind(')');
    if (close == std::string::npos || close + 4 > text.size())
        return 0;
    // ") S ppid ..."
    return static_cast<pid_t>(std::strtol(text.c_str() + close + 4, nullptr, 10));
}

int ExitCodeOf(int status)
{
    // A program ended by a signal counts as -1, never as success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

bool BecomeChildSubreaper()
{
    return ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0;
}

bool StartProgram(const std::vector<std::string>& arguments, pid_t& pid)
{
    if (arguments.empty())
        return false;
    std::vector<std::string> copy = arguments;
    std::vector<char*> argv = ArgumentVector(copy);
    return ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0;
}

bool WaitForProgram(pid_t pid, const std::function<void()>& whileWaiting)
{
    for (;;) {
        int status = 0;
        // WNOHANG returns 0 while the child runs, so whileWaiting gets a turn; EINTR retries; any
        // other error, such as pid not being our child, gives false.
        pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            return ExitCodeOf(status) == 0;
        if (ended < 0 && errno != EINTR)
            return false;
        whileWaiting();
    }
}

std::vector<pid_t> ChildrenOfThisProcess()
{
    std::vector<pid_t> children;
    pid_t self = ::getpid();
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr)
        return children;
    while (const dirent* entry = ::readdir(proc)) {
        std::string name = entry->d_name;
        // Skips "self", "sys" and the other non-process entries.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A process that ended since readdir gives parent 0, which never equals self, so it is
        // left out.
        if (ParentOf(name) == self)
            children.push_back(static_cast<pid_t>(std::atol(name.c_str())));
    }
    ::closedir(proc);
    return children;
}

bool RunProgramForOutput(const std::vector<std::string>& arguments, std::string& output, int& exitCode)
{
    output.clear();
    exitCode = -1;
    int pipeEnds[2];
    // Both ends close on exec; the dup2 copy on fd 1 does not, so the child keeps only its stdout.
    if (arguments.empty() || ::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    std::vector<std::string> copy = arguments;
    std::vector<char*> argv = ArgumentVector(copy);
    pid_t pid = 0;
    bool started = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    // The parent's write end is already closed, so read reaches end of file once every holder of
    // the child's stdout has closed it.
    if (started) {
        char buffer[4096];
        ssize_t n;
        // Keeps reading on data or EINTR; stops at end of file or on another error.
        while ((n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0)
                output.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeEnds[0]);
    if (!started)
        return false;
    int status = 0;
    // Blocks until the child ends, retrying when a signal interrupts.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    exitCode = ExitCodeOf(status);
    return true;
}

}  // namespace platform
