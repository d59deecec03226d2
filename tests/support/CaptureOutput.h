// Captures what the program writes to one of its standard streams (by file
// descriptor, so C stdio and C++ streams alike), into a private temporary file.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

class CaptureOutput
{
public:
    // fd: 1 for standard output, 2 for standard error.
    explicit CaptureOutput(int fd) : target(fd)
    {
        char name[] = "/tmp/qvx-capture-XXXXXX";
        file = mkstemp(name);
        EXPECT_GE(file, 0) << "no temporary file for the capture";
        unlink(name);
        std::fflush(target == 1 ? stdout : stderr);
        saved = dup(target);
        dup2(file, target);
    }
    ~CaptureOutput()
    {
        Restore();
        if (file >= 0)
            close(file);
    }
    CaptureOutput(const CaptureOutput&) = delete;
    CaptureOutput& operator=(const CaptureOutput&) = delete;

    // Ends the capture (once) and returns every byte written meanwhile.
    std::string Text()
    {
        Restore();
        std::string text;
        if (file < 0)
            return text;
        lseek(file, 0, SEEK_SET);
        char buffer[4096];
        ssize_t got;
        while ((got = read(file, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<size_t>(got));
        return text;
    }

private:
    void Restore()
    {
        if (saved < 0)
            return;
        std::fflush(target == 1 ? stdout : stderr);
        dup2(saved, target);
        close(saved);
        saved = -1;
    }

    int target;
    int file = -1;
    int saved = -1;
};
