/*
 * Checks two readers of the process-wide HostSettings. ReadTargetNodes parses
 * Communications/TargetNodes into a set of register numbers on every call. CommDelay reads
 * Communications/Delay once per process and keeps it within limits. The fixture swaps HostSettings
 * for an empty IniFile and restores it after each test. The delay cases each run in a death-test
 * child, so every case gets a first read.
 */
#include "store/TargetNodes.h"

#include "base/IniFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace {

// host.a in memory, emptied for each test and given back afterwards.
class TargetNodesTest : public ::testing::Test {
protected:
    // The copy is taken before the reset, so TearDown can put back the settings the rest of the
    // program had.
    void SetUp() override {
        saved = HostSettings;
        HostSettings = IniFile();
    }
    void TearDown() override { HostSettings = saved; }

    IniFile saved;
};

TEST_F(TargetNodesTest, ReadsTheNodesOfTargetNodes) {
    const struct {
        const char* value;  // null: no key at all
        std::set<unsigned> nodes;
    } cases[] = {
        {nullptr, {}},
        {"", {}},
        {"1, 2, 5", {1, 2, 5}},
        {"5,3,,5", {3, 5}},
        {" 7 ,8", {7, 8}},
        {"4abc, 9", {4, 9}},
        // Numbers that name no register are left out.
        {"x", {}},
        {"0, 33, -1, 32, 1", {1, 32}},
        {"99999999999999999999, 2", {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(no key)");
        // Reset for each case: without it, a key set by an earlier case would stay when the next
        // case's value is null.
        HostSettings = IniFile();
        if (c.value)
            HostSettings.SetString("Communications", "TargetNodes", c.value);
        // The cases show how the value is parsed. Empty items and repeats collapse, and leading
        // digits count ("4abc" gives 4). 0, 33, -1 and the 20-digit number are dropped, while 1
        // and 32 stay.
        EXPECT_EQ(c.nodes, ReadTargetNodes());
    }
}

TEST_F(TargetNodesTest, SeesAChangedValueAtTheNextCall) {
    HostSettings.SetString("Communications", "TargetNodes", "1, 2");
    EXPECT_EQ((std::set<unsigned>{1, 2}), ReadTargetNodes());
    HostSettings.SetString("Communications", "TargetNodes", "3");
    EXPECT_EQ((std::set<unsigned>{3}), ReadTargetNodes());
}

// The delay is read once per run, so each case runs in a process of its own.
TEST(CommDelayTest, ReadOnceAndKeptWithinLimits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* value;  // null: no key
        int delay;
    } cases[] = {
        {nullptr, 10}, {"250", 250}, {"1000", 1000}, {"0", 0},
        {"-5", 0}, {"5000", 1000}, {"abc", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(no key)");
        // Each child sets the key, prints the value and exits with 0, and the parent matches its
        // standard error. For example, "5000" must print "delay 1000", "-5" must print "delay 0",
        // and no key must print "delay 10".
        EXPECT_EXIT(
            {
                HostSettings = IniFile();
                if (c.value)
                    HostSettings.SetString("Communications", "Delay", c.value);
                std::fprintf(stderr, "delay %d\n", CommDelay());
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), ::testing::HasSubstr("delay " + std::to_string(c.delay) + "\n"));
    }
}

TEST(CommDelayTest, LaterChangesWaitForTheNextRun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            HostSettings = IniFile();
            HostSettings.SetString("Communications", "Delay", "250");
            int first = CommDelay();
            HostSettings.SetString("Communications", "Delay", "40");
            std::fprintf(stderr, "delays %d %d\n", first, CommDelay());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), ::testing::HasSubstr("delays 250 250\n"));
}

}  // namespace
