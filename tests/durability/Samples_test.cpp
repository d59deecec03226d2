// The samples the crash tables and the power-cut replays take: in the light
// one (under the sanitizers) no step goes uninterrupted, however few changes
// it makes, and every step is cut where the most of it may be missing.
#include "durability/PowerCuts.h"
#include "platform/PosixFile.h"

#include "support/CrashChild.h"
#include "support/Environment.h"
#include "support/Files.h"
#include "support/Sampling.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using Changes = std::vector<unsigned long>;

// The sample's size for the life of a test.
class SampleSize {
public:
    explicit SampleSize(bool light) : light_("QVX_LIGHT_SAMPLE", light ? "1" : std::optional<std::string>()) {}

private:
    ScopedVariable full_{"QVX_POWERCUT_FULL", std::nullopt};
    ScopedVariable light_;
};

// Three steps, each ended by a flush but the last: a file written three
// times (changes 1-3), another once (4), then the first cut and removed (5-6).
bool ThreeSteps()
{
    using namespace platform;
    size_t count = 0;
    const int a = OpenFile("a", FileAccess::Write, true, true);
    const int b = OpenFile("b", FileAccess::Write, true, true);
    const bool done = a >= 0 && b >= 0 && WriteFile(a, "1", 1, count) && WriteFile(a, "2", 1, count) &&
                      WriteFile(a, "3", 1, count) && FlushFile(a) && WriteFile(b, "4", 1, count) &&
                      FlushFile(b) && TruncateFile(a, 1) && DeleteFile("a");
    CloseFile(a);
    CloseFile(b);
    return done;
}

// A file written n times, each write a step of its own.
bool Writes(unsigned long n)
{
    using namespace platform;
    size_t count = 0;
    const int file = OpenFile("a", FileAccess::Write, true, true);
    bool done = file >= 0;
    for (unsigned long i = 0; done && i < n; ++i)
        done = WriteFile(file, "x", 1, count) && FlushFile(file);
    CloseFile(file);
    return done;
}

}  // namespace

TEST(Samples, TheLightOneInterruptsEveryStepAtItsFirstAndLastChange)
{
    const struct {
        Changes stepEnds;
        Changes light;
    } cases[] = {
        {{3, 4, 6}, {1, 3, 4, 5, 6}},
        // A step without changes; a longer one, every third change between.
        {{0, 2, 2, 9}, {1, 2, 3, 6, 9}},
        {{1, 2, 3}, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        Changes every;
        for (unsigned long k = 1; k <= c.stepEnds.back(); ++k)
            every.push_back(k);
        {
            SampleSize light(true);
            EXPECT_EQ(sampling::Interruptions(c.stepEnds), c.light);
        }
        SampleSize suite(false);
        EXPECT_EQ(sampling::Interruptions(c.stepEnds), every);
    }
}

// The steps a crash table knows are where its run flushed: the run left
// whole tells them.
TEST(Samples, ACrashTableLearnsItsStepsFromTheFlushesOfTheRunLeftWhole)
{
    WorkingFolder folder;
    for (const bool light : {true, false}) {
        SCOPED_TRACE(light ? "light" : "suite");
        SampleSize size(light);
        CrashTable table;
        Changes interrupted;
        for (unsigned long k; table.Next(k);) {
            std::filesystem::remove("a");
            std::filesystem::remove("b");
            const ChildEnd end = table.Run(k, ThreeSteps);
            if (k == 0) {
                EXPECT_TRUE(end.finished);
                continue;
            }
            EXPECT_TRUE(end.crashed) << k;
            interrupted.push_back(k);
        }
        EXPECT_EQ(table.Changes(), 6u);
        EXPECT_EQ(interrupted, light ? Changes({1, 3, 4, 5, 6}) : Changes({1, 2, 3, 4, 5, 6}));
    }
}

// A replay's light sample cuts each step right before its flush and at the
// recording's end, with each of the step's changes missing alone there: the
// states where a later write stands without an earlier one.
TEST(Samples, TheLightOneCutsEveryStepWhereTheMostOfItMayBeMissing)
{
    using Op = platform::DiskOperation;
    powercut::ScratchFolder folder;
    TempFolder outside;
    WriteFileBytes(folder.File("f"), "....");
    const powercut::Snapshot before = powercut::TakeSnapshot(folder.Path());
    auto write = [&](int64_t offset, const char* bytes) {
        Op op;
        op.kind = Op::Write;
        op.file = before.inodes.at("f");
        op.path = folder.File("f");
        op.offset = offset;
        op.bytes = bytes;
        return op;
    };
    Op flush = write(0, "");
    flush.kind = Op::FlushFile;
    const std::vector<Op> operations = {write(0, "a"), write(1, "b"), flush, write(2, "c"), write(3, "d")};
    const std::string seen = outside.File("seen");
    const powercut::Check check = [&] {
        std::ofstream(seen, std::ios::app) << FileBytes("f") << "\n";
        return std::string();
    };
    SampleSize light(true);
    const powercut::Result result = powercut::Explore("light sample: two steps of writes", folder.Path(), before,
                                                      operations, powercut::Model::Ext4Ordered, check);
    EXPECT_TRUE(result.failures.empty());

    std::set<std::string> states;
    std::ifstream in(seen);
    for (std::string line; std::getline(in, line);)
        states.insert(line);
    EXPECT_EQ(states, (std::set<std::string>{"....", "ab..", "a...", ".b..", "abcd", "abc.", "ab.d"}));
}

// A run that makes another number of changes than the run left whole fails
// the table, which says where it ended: fewer would leave the interruptions
// past them unmade, more would go uninterrupted. The table is made whole
// (its first run left whole) or given the steps of a run made elsewhere.
TEST(Samples, ACrashTableFailsWhenARunMakesAnotherNumberOfChanges)
{
    const struct {
        const char* name;
        Changes given;         // the steps of a run made elsewhere, if any
        unsigned long first;   // the changes the table's first run makes
        unsigned long later;   // those every other run makes
        Changes runs;          // the k of every run made
        const char* failure;   // what the table says, if anything
    } cases[] = {
        {"as many", {}, 4, 4, {0, 1, 2, 3, 4}, nullptr},
        {"fewer", {}, 4, 2, {0, 1, 2, 3},
         "The run to be ended at change 3 ended by itself after 2 changes, with code 0; the run left whole "
         "made 4. The table ends there, 2 of its interruptions never made."},
        {"given, as many", {1, 2, 3, 4}, 0, 4, {1, 2, 3, 4, 5}, nullptr},
        {"given, fewer", {1, 2, 3, 4}, 0, 3, {1, 2, 3, 4},
         "The run to be ended at change 4 ended by itself after 3 changes"},
        {"given, more", {1, 2, 3, 4}, 0, 6, {1, 2, 3, 4, 5},
         "The run left whole again made more than the 4 changes of the first"},
    };
    WorkingFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CrashTable table = c.given.empty() ? CrashTable() : CrashTable(c.given);
        Changes runs;
        ::testing::TestPartResultArray failures;
        {
            ::testing::ScopedFakeTestPartResultReporter catcher(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            for (unsigned long k; table.Next(k);) {
                const unsigned long n = k == 0 ? c.first : c.later;
                table.Run(k, [n] { return Writes(n); });
                runs.push_back(k);
            }
        }
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(failures.size(), c.failure != nullptr ? 1 : 0);
        const std::string said = failures.size() > 0 ? failures.GetTestPartResult(0).message() : "";
        if (c.failure != nullptr) {
            EXPECT_NE(said.find(c.failure), std::string::npos) << said;
        }
    }
}
