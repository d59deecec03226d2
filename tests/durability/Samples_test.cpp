// The samples the crash tables and the power-cut replays take: in the light
// one (under the sanitizers) no step goes uninterrupted, however few changes
// it makes, and every step is cut where the most of it may be missing.
#include "durability/PowerCuts.h"
#include "platform/PosixFile.h"

#include "support/CrashChild.h"
#include "support/Environment.h"
#include "support/Files.h"
#include "support/Sampling.h"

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
