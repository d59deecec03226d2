// Runs work in a child process that the file layer ends at its k-th change
// of a file (platform::CrashAtFileChange), for the tests of interrupted
// durable operations. The child touches no toolkit and ends with _exit, so a
// test program with a display may fork it.
#pragma once

#include "platform/PosixFile.h"

#include <cstdio>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

struct ChildEnd {
    bool crashed = false;   // ended by the k-th change
    bool finished = false;  // work ran to its end and returned true
    int code = -1;          // the exit code otherwise
};

inline ChildEnd RunKilledAtChange(unsigned long k, const std::function<bool()>& work)
{
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        platform::CrashAtFileChange(k);
        bool done = work();
        std::fflush(nullptr);
        _exit(done ? 0 : 1);
    }
    ChildEnd end;
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return end;
    end.code = WEXITSTATUS(status);
    end.crashed = end.code == platform::CrashExitCode;
    end.finished = end.code == 0;
    return end;
}
