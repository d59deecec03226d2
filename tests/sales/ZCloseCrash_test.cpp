// The Z close interrupted at every change of a file: a child process runs a
// confirmation over two received registers against simulated registers on a
// pseudo-terminal, and the file layer ends it at its k-th change of a file,
// for every k the confirmation has. A second confirmation then runs, as after
// a restart. For every k: cfams.f holds what it held before plus exactly what
// the registers closed, each register got one Z per number it closed and no
// Z for a number already closed, and a register that was not closed still
// holds its sales.
#include "SalesTestSupport.h"

#include "base/FileSystem.h"
#include "base/StringUtilities.h"
#include "base/TextConversion.h"
#include "store/DatafileRegistry.h"
#include "support/CrashChild.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

namespace {

using namespace salestest;

// The folders and their states, as "1.5.z Cerrada ..., 2.9.z Recibida".
std::string ZFoldersLeft(const std::string& path)
{
    std::string left;
    for (const std::string& name : ReceivedFolders(path)) {
        const std::string state = FileBytes(path + "/" + name + "/estado");
        left += (left.empty() ? "" : ", ") + name + " " + (state.empty() ? "(no state)" : Trim(state));
    }
    return left.empty() ? "no folders" : left;
}

class ZCloseCrashTest : public ::testing::Test {
protected:
    void SetUp() override { HostSettings = IniFile(); }
    void TearDown() override { HostSettings = IniFile(); }
};

TEST_F(ZCloseCrashTest, EveryInterruptedConfirmationIsCompletedOnceByTheNext)
{
    std::printf("%4s  %-62s %s\n", "k", "what was left (folders, cfams.f)", "after the next confirmation");
    CrashTable table;
    for (unsigned long k; table.Next(k);) {
        SCOPED_TRACE("ended at file change " + std::to_string(k));
        DatafileFolder folder;
        ASSERT_TRUE(WriteRecords<ConsolidadoFamilias>("cfams.f", {Booked(March13, 1, 2, 5, 1, 1)}));
        registersim::RegisterNetwork network;
        registersim::SimulatedRegister& one = network.Add(1);
        one.zNumber = 5, one.day = 14, one.month = 3, one.year = 2024;
        registersim::SimulatedRegister& two = network.Add(2);
        two.zNumber = 9, two.day = 15, two.month = 3, two.year = 2024;
        ASSERT_TRUE(network.Start());
        linktest::PointHostSettingsAt(network.DevicePath());
        HostSettings.SetString("Communications", "TargetNodes", "1, 2");
        network.Sell(1, Sale(1, 2, 5, 2, 10.5));
        network.Sell(1, Sale(2, 1, 1, 1, 3.25));
        network.Sell(2, Sale(1, 2, 5, 1, 0.75));

        // Received, then register 1 sells more before the confirmation.
        {
            ReceivedData data;
            LoadReceivedFolders(data);
            for (unsigned node : {1u, 2u})
                ASSERT_EQ(ReceiveRegister(node, nullptr, data).message, "") << node;
        }
        network.Sell(1, Sale(1, 2, 5, 1, 0.5));
        const Booking before = BookingIn("cfams.f");

        const ChildEnd end = table.Run(k, [] {
            ConfirmEveryZ();
            return true;
        });
        if (end.finished) {
            std::printf("%4lu  the confirmation ends without interruption\n", k);
            CloseAllDatafiles();
            continue;
        }
        ASSERT_TRUE(end.crashed) << "the child ended with " << end.code;
        const Booking left = BookingIn("cfams.f");
        std::string what = ZFoldersLeft(folder.Path()) + "; cfams.f " +
                           (left == before ? "as before" : std::to_string(left.size() - before.size()) + " new");

        // The next run.
        const std::map<CajaZ, ResultadoZ> results = ConfirmEveryZ();
        std::string outcome;
        for (const auto& result : results)
            outcome += (outcome.empty() ? "" : "; ") + std::to_string(result.first.caja) + ": " +
                       (result.second.ok ? (result.second.closedNow ? "closed and booked" : "booked, no new Z")
                                         : OemToUtf8(result.second.text).raw());
        if (outcome.empty())
            outcome = "nothing left to close";

        // cfams.f: what it held and what the registers closed, once.
        Booking expected = before;
        std::set<PackedDate> dates = {March13, Today().Packed()};
        for (unsigned node : {1u, 2u}) {
            network.With(node, [&](registersim::SimulatedRegister& r) {
                AddClosedSales(r, expected);
                for (const registersim::ClosedZ& z : r.closedZs)
                    dates.insert(Date(z.year, z.month, z.day).Packed());
            });
        }
        const Booking after = BookingIn("cfams.f");
        EXPECT_EQ(WithoutDates(after), WithoutDates(expected)) << what;
        for (const auto& entry : after)
            EXPECT_EQ(dates.count(std::get<0>(entry.first)), 1u) << "booked under a date of no close";

        // One Z per closed number, none for a number already closed; a
        // register not closed keeps its sales and its folder.
        std::map<std::pair<unsigned, uint32_t>, unsigned> zCommands;
        for (const registersim::LineFrame& f : network.Frames())
            if (f.fromHost && f.command == CmdDoZ && f.data.size() == 4)
                ++zCommands[{NodeFromMask(f.mask), ReadLittleEndian32(std::string(f.data.begin(), f.data.end()), 0)}];
        for (unsigned node : {1u, 2u}) {
            network.With(node, [&](registersim::SimulatedRegister& r) {
                SCOPED_TRACE("register " + std::to_string(node));
                const uint32_t first = node == 1 ? 5 : 9;
                ASSERT_LE(r.closedZs.size(), 1u);
                EXPECT_EQ(r.zNumber, first + r.closedZs.size());
                if (r.closedZs.empty()) {
                    // Its folder may be gone, when the interruption left it
                    // nothing worth keeping; its sales are still its own.
                    EXPECT_FALSE(r.files[AcumuladoFamilias::DatafileCode].records.empty());
                } else {
                    EXPECT_EQ(r.closedZs[0].number, first);
                    EXPECT_FALSE(FileExists(ReceivedFolderName(node, first)));
                }
                EXPECT_EQ((zCommands[{node, first}]), r.closedZs.size()) << "Z commands for " << first;
            });
        }
        std::printf("%4lu  %-62s %s\n", k, what.c_str(), outcome.c_str());
        std::fflush(stdout);
        CloseAllDatafiles();
    }
    EXPECT_GT(table.Changes(), 20u) << "a confirmation makes many changes";
}

}  // namespace
