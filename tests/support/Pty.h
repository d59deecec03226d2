// A pseudo-terminal for serial-line tests: the code under test opens its
// device, the test holds the other end.
#pragma once

#include <string>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

struct Pty {
    int master = -1;
    std::string device;
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        grantpt(master);
        unlockpt(master);
        device = ptsname(master);
    }
    ~Pty() { close(master); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    // The line settings the other end has put on the terminal.
    termios Settings() const {
        termios t{};
        EXPECT_EQ(0, tcgetattr(master, &t));
        return t;
    }
    // Reads until count bytes came (or a long wait passed without any).
    std::string Read(size_t count) const {
        std::string got;
        char buffer[256];
        pollfd p = {master, POLLIN, 0};
        while (got.size() < count && poll(&p, 1, 5000) > 0) {
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
};
