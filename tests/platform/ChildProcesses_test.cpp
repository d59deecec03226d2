// Programs started directly, waited for while the caller's loop goes on, and
// the processes they leave behind, caught by the child subreaper.
#include "platform/ChildProcesses.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/Files.h"
#include "support/Sampling.h"

using platform::StartProgram;
using platform::WaitForProgram;

namespace
{

bool RunAndWait(const std::vector<std::string>& arguments)
{
    pid_t pid = 0;
    return StartProgram(arguments, pid) && WaitForProgram(pid, [] { ::usleep(1000); });
}

}  // namespace

TEST(ChildProcesses, OnlyAnEndWithCode0CountsAsSuccess)
{
    struct Case
    {
        std::vector<std::string> arguments;
        bool started;
        bool succeeded;
    } cases[] = {
        {{"true"}, true, true},
        {{"false"}, true, false},
        {{"sh", "-c", "exit 3"}, true, false},
        {{"sh", "-c", "kill -9 $$"}, true, false},
        {{"qvx-no-such-program"}, false, false},
        {{"/"}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        pid_t pid = 0;
        ASSERT_EQ(StartProgram(c.arguments, pid), c.started);
        if (c.started) {
            EXPECT_EQ(WaitForProgram(pid, [] { ::usleep(1000); }), c.succeeded);
        }
    }
}

TEST(ChildProcesses, ArgumentsReachTheProgramAsTheyAreWhateverTheirLength)
{
    TempFolder folder;
    const std::string out = folder.File("out");
    const std::string marked = "a b; touch " + folder.File("planted") + " $(id) `id` \"'\\";
    const std::string longOne(100000, 'x');
    ASSERT_TRUE(RunAndWait({"sh", "-c", "printf '%s|%s' \"$1\" \"$2\" > \"$3\"", "sh", marked, longOne, out}));
    EXPECT_EQ(FileBytes(out), marked + "|" + longOne);
    EXPECT_FALSE(std::filesystem::exists(folder.File("planted")));
}

TEST(ChildProcesses, TheCallersLoopRunsWhileItWaits)
{
    // The program waits for a line that only the caller's loop sends.
    TempFolder folder;
    const std::string fifo = folder.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    pid_t pid = 0;
    ASSERT_TRUE(StartProgram({"sh", "-c", "read line < \"$0\"; [ \"$line\" = hola ]", fifo}, pid));
    bool sent = false;
    EXPECT_TRUE(WaitForProgram(pid, [&] {
        if (!sent) {
            int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                sent = ::write(fd, "hola\n", 5) == 5;
                ::close(fd);
            }
        }
        ::usleep(1000);
    }));
    EXPECT_TRUE(sent);
}

TEST(ChildProcesses, WhatAProgramLeavesRunningBecomesAChildOfTheSubreaper)
{
    ASSERT_TRUE(platform::BecomeChildSubreaper());
    TempFolder folder;
    const std::string fifo = folder.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<pid_t> before = platform::ChildrenOfThisProcess();
    // The program starts a process that outlives it, waiting for a line.
    ASSERT_TRUE(RunAndWait({"sh", "-c", "(read line < \"$0\"; echo \"$line\" > \"$0.done\") & exit 0", fifo}));
    std::vector<pid_t> after = platform::ChildrenOfThisProcess();
    std::vector<pid_t> orphans;
    for (pid_t pid : after)
        if (std::find(before.begin(), before.end(), pid) == before.end())
            orphans.push_back(pid);
    ASSERT_EQ(orphans.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(fifo + ".done"));

    bool sent = false;
    EXPECT_TRUE(WaitForProgram(orphans[0], [&] {
        int fd = sent ? -1 : ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            sent = ::write(fd, "fin\n", 4) == 4;
            ::close(fd);
        }
        ::usleep(1000);
    }));
    EXPECT_EQ(FileBytes(fifo + ".done"), "fin\n");
}

TEST(ChildProcesses, RunForOutputKeepsTheOutputAndTheExitCode)
{
    std::string output;
    int exitCode = 0;
    ASSERT_TRUE(platform::RunProgramForOutput({"sh", "-c", "printf 'uno\\ndos'; exit 4"}, output, exitCode));
    EXPECT_EQ(output, "uno\ndos");
    EXPECT_EQ(exitCode, 4);
    EXPECT_FALSE(platform::RunProgramForOutput({"qvx-no-such-program"}, output, exitCode));
    EXPECT_EQ(exitCode, -1);
}

// Processes end all the time while /proc is read: one that ends between
// the opening of its stat file and the read is passed over, never an error
// of the caller (the installer looks for its helper this way).
TEST(ChildProcesses, ProcessesThatEndWhileTheListIsReadArePassedOver)
{
    // Short-lived processes, each reaped the moment it ends, on every core.
    std::atomic<bool> done{false};
    std::vector<std::thread> churn;
    for (int thread = 0; thread < 4; ++thread)
        churn.emplace_back([&] {
            while (!done) {
                pid_t pid = 0;
                int status = 0;
                if (StartProgram({"true"}, pid))
                    ::waitpid(pid, &status, 0);
            }
        });
    std::string error;
    const int scans = sampling::Pick(200, 2000, 2000);
    for (int scan = 0; scan < scans && error.empty(); ++scan) {
        try {
            platform::ChildrenOfThisProcess();
        } catch (const std::exception& e) {
            error = e.what();
        }
    }
    done = true;
    for (std::thread& thread : churn)
        thread.join();
    EXPECT_EQ(error, "");
}
