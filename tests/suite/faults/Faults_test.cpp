// Tests that a suite must not take for passed, each in a group of its own:
// tests/suite/CheckGroups.cmake says what CTest must read of each.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <sys/wait.h>
#include <unistd.h>

// Code under test reaching exit(0): the test after it never runs.
TEST(EndsTheProgram, ReachesExit)
{
    std::exit(0);
}

TEST(EndsTheProgram, FailsAfterwards)
{
    ADD_FAILURE() << "the test after the exit";
}

// The same through the exits that run no atexit handler.
TEST(EndsAtOnce, ReachesUnderscoreExit)
{
    _exit(0);
}

TEST(EndsAtOnce, FailsAfterwards)
{
    ADD_FAILURE() << "the test after the _exit";
}

TEST(EndsQuickly, ReachesQuickExit)
{
    std::quick_exit(0);
}

TEST(EndsQuickly, FailsAfterwards)
{
    ADD_FAILURE() << "the test after the quick_exit";
}

// Ending with the skip code must not show the group as skipped.
TEST(EndsWithTheSkipCode, ReachesUnderscoreExit)
{
    _exit(77);
}

TEST(EndsWithTheSkipCode, FailsAfterwards)
{
    ADD_FAILURE() << "the test after the _exit";
}

TEST(Skips, Passes) {}

TEST(Skips, IsSkipped)
{
    GTEST_SKIP() << "as a test missing what it needs on this machine";
}

// A skip must not hide a failure in the same group.
TEST(SkipsAndFails, IsSkipped)
{
    GTEST_SKIP();
}

TEST(SkipsAndFails, Fails)
{
    ADD_FAILURE() << "beside a skipped test";
}

TEST(Disabled, Passes) {}

TEST(Disabled, DISABLED_IsNotRun) {}

// Exits that are not the test program's own: the group passes.
TEST(OthersExit, ForkedChild)
{
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0)
        std::exit(0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(OthersExit, DeathTest)
{
    EXPECT_EXIT(std::exit(0), ::testing::ExitedWithCode(0), "");
}

// The statement runs in a fresh copy of the program, as in the programs that
// drive windows.
TEST(OthersExit, ThreadsafeDeathTest)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(0), ::testing::ExitedWithCode(0), "");
}

// The same faults in tests that run alone.
TEST(AloneEnds, ReachesExit)
{
    std::exit(0);
}

TEST(AloneEnds, ReachesUnderscoreExit)
{
    _exit(0);
}

TEST(AloneSkips, IsSkipped)
{
    GTEST_SKIP();
}
