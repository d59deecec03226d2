// Runs a program the way a test needs it: directly (found on PATH, never
// through a shell), to its end, with its standard output kept and its
// standard error dropped.
#pragma once

#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

// The program's standard output, or "" when it cannot run or does not end
// with code 0. exitCode, when given, gets the exit code (-1 when the program
// could not run or was ended by a signal).
inline std::string RunCommand(std::vector<std::string> arguments, int* exitCode = nullptr)
{
    if (exitCode != nullptr)
        *exitCode = -1;
    int out[2];
    if (arguments.empty() || pipe2(out, O_CLOEXEC) != 0)
        return std::string();
    pid_t child = fork();
    if (child == 0) {
        dup2(out[1], 1);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, 2);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while (child > 0 && (n = read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return std::string();
    if (exitCode != nullptr)
        *exitCode = WEXITSTATUS(status);
    return WEXITSTATUS(status) == 0 ? text : std::string();
}
