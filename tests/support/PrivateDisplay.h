// An X display of the test's own: a private Xvfb for programs that need the
// keyboard focus (typing into a list's search, moving its cursor). On the
// display the tests share there is no window manager, and other tests'
// windows take the focus whenever they are shown. Programs started while a
// ScopedVariable puts DISPLAY on it, and the xdotool calls that drive them,
// use it; the test's own windows stay where they are.
#pragma once

#include <string>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

class PrivateDisplay
{
public:
    PrivateDisplay()
    {
        int number[2];
        if (::pipe2(number, O_CLOEXEC) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            // Xvfb picks a free display and writes its number on fd 3.
            ::dup2(number[1], 3);
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                     "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(number[1]);
        std::string digits;
        char c;
        pollfd ready{number[0], POLLIN, 0};
        // Only a guard against an Xvfb that never starts.
        while (pid > 0 && ::poll(&ready, 1, 30000) == 1 && ::read(number[0], &c, 1) == 1 && c != '\n')
            digits += c;
        ::close(number[0]);
        if (!digits.empty())
            name = ":" + digits;
    }
    ~PrivateDisplay()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // ":N", or "" when no Xvfb could be started.
    const std::string& Name() const { return name; }
    pid_t Pid() const { return pid; }

private:
    pid_t pid = -1;
    std::string name;
};
