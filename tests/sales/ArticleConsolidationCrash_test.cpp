// The article consolidation interrupted at every change of a file: a child
// process runs a confirmation over two received registers against simulated
// registers on a pseudo-terminal, and the file layer ends it at its k-th
// change of a file, for every k the confirmation has. A second confirmation
// then runs, as after a restart. For every k: cplu.f holds what it held
// before plus exactly what the registers emptied, stock.f is lowered by
// exactly that, every register was emptied once for what it held, and no
// folder is left.
#include "SalesTestSupport.h"

#include "base/FileSystem.h"
#include "base/StringUtilities.h"
#include "base/TextConversion.h"
#include "sales/ArticleConsolidation.h"
#include "store/DatafileRegistry.h"
#include "support/CrashChild.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace salestest;

std::map<unsigned, ArticleResult> ConfirmEverything()
{
    CloseAllDatafiles();
    ReceivedArticleData data;
    LoadArticleFolders(data);
    return ConfirmArticles(data, [](unsigned) {}, nullptr);
}

// The folders and their states, as "1.plu Cerrada ..., 2.plu Recibida".
std::string ArticleFoldersLeft(const std::string& path)
{
    std::string left;
    for (const std::string& name : ReceivedFolders(path, ".plu")) {
        const std::string state = FileBytes(path + "/" + name + "/estado");
        std::string shown = state.empty() ? "(no state)" : Trim(state);
        if (shown.size() > 8 && shown.find(' ') != std::string::npos)
            shown = shown.substr(0, shown.find(' '));  // without the date
        if (FileExists(path + "/" + name + "/stock.f"))
            shown += "+copy";
        left += (left.empty() ? "" : ", ") + name + " " + shown;
    }
    return left.empty() ? "no folders" : left;
}

// What the confirmation said of each register, as "1: booked; 2: ...".
std::string Outcome(const std::map<unsigned, ArticleResult>& results)
{
    std::string outcome;
    for (const auto& result : results)
        outcome += (outcome.empty() ? "" : "; ") + std::to_string(result.first) + ": " +
                   (result.second.booked ? "booked" : OemToUtf8(result.second.text).raw());
    return outcome.empty() ? "nothing left" : outcome;
}

class ArticleCrashTest : public ::testing::Test {
protected:
    void SetUp() override { HostSettings = IniFile(); }
    void TearDown() override { HostSettings = IniFile(); }

    // cplu.f with a sale of an earlier day and one of today, stock.f as
    // given, and registers 1 and 2 on the line, each with sales, received.
    void ReceiveTwoRegisters(registersim::RegisterNetwork& network, const std::vector<StockPLU>& stock)
    {
        ASSERT_TRUE(WriteRecords<ConsolidadoPLU>("cplu.f", {BookedArticle(March13, 20, 4, 10),
                                                            BookedArticle(Today().Packed(), 123, 1, 3)}));
        ASSERT_TRUE(WriteRecords<StockPLU>("stock.f", stock));
        network.Add(1);
        network.Add(2);
        ASSERT_TRUE(network.Start());
        linktest::PointHostSettingsAt(network.DevicePath());
        HostSettings.SetString("Communications", "TargetNodes", "1, 2");
        network.Sell(1, ArticleSale(20, 1, 2.5));
        network.Sell(1, ArticleSale(123, 1.5, 4.5));
        network.Sell(2, ArticleSale(123, 2, 6));
        network.Sell(2, ArticleSale(555, 1, 10));
        ReceivedArticleData data;
        for (unsigned node : {1u, 2u})
            ASSERT_EQ(ReceiveArticles(node, nullptr, data).message, "") << node;
    }
};

TEST_F(ArticleCrashTest, EveryInterruptedConfirmationIsCompletedOnceByTheNext)
{
    const PackedDate today = Today().Packed();
    std::printf("%4s  %-40s %-22s %s\n", "k", "folders left", "cplu.f, stock.f", "after the next confirmation");
    CrashTable table;
    for (unsigned long k; table.Next(k);) {
        SCOPED_TRACE("ended at file change " + std::to_string(k));
        DatafileFolder folder;
        registersim::RegisterNetwork network;
        ReceiveTwoRegisters(network, {Stock(20, 10, 2, 30), Stock(123, 3, 1, 10)});
        if (HasFatalFailure())
            return;

        // Register 1 sells more before the confirmation.
        network.Sell(1, ArticleSale(20, 1, 2.5));
        const ArticleBooking before = ArticleBookingIn("cplu.f");
        const StockLevels stockBefore = StockIn("stock.f");
        CloseAllDatafiles();

        const ChildEnd end = table.Run(k, [] {
            ConfirmEverything();
            return true;
        });
        if (end.finished) {
            std::printf("%4lu  the confirmation ends without interruption\n", k);
            CloseAllDatafiles();
            continue;
        }
        ASSERT_TRUE(end.crashed) << "the child ended with " << end.code;
        const ArticleBooking cpluLeft = ArticleBookingIn("cplu.f");
        const StockLevels stockLeft = StockIn("stock.f");
        const std::string what = ArticleFoldersLeft(folder.Path());
        std::string files = std::string(cpluLeft == before ? "as before" : "changed") + ", " +
                            (stockLeft == stockBefore ? "as before" : "lowered");

        // The next run.
        std::string outcome = Outcome(ConfirmEverything());

        // Both files: what they held and what the registers emptied, once.
        ArticleBooking expected = before;
        StockLevels stock = stockBefore;
        for (unsigned node : {1u, 2u}) {
            network.With(node, [&](registersim::SimulatedRegister& r) {
                SCOPED_TRACE("register " + std::to_string(node));
                EXPECT_EQ(r.clearedFiles.size(), 1u) << "emptied once";
                EXPECT_TRUE(r.files[AcumuladoPLU::DatafileCode].records.empty());
                AddEmptiedArticles(r, today, expected, stock);
            });
        }
        EXPECT_EQ(ArticleBookingIn("cplu.f"), expected) << what;
        EXPECT_EQ(StockIn("stock.f"), stock) << what;
        EXPECT_EQ(expected[(ArticleKey{today, 20})], std::make_pair(2.0, 5.0)) << "the later sale too";
        EXPECT_TRUE(ReceivedFolders(folder.Path(), ".plu").empty());
        std::printf("%4lu  %-40s %-22s %s\n", k, what.c_str(), files.c_str(), outcome.c_str());
        std::fflush(stdout);
        CloseAllDatafiles();
    }
    EXPECT_GT(table.Changes(), 30u) << "a confirmation makes many changes";
}

// The same, the confirmation now starting from a folder an earlier run left
// Cerrando after its register emptied its accumulators (that run ended before
// the reply was read): register 1, which sold since, one of the two articles
// received among it. It is settled from what the register holds, booked, and
// the register received and emptied again for what it sold since; register
// 2 goes as usual. For every k,
// cplu.f and stock.f hold what they held plus exactly what the registers
// emptied; and once a last confirmation has run after the registers were
// received again, as the summary asks for a register whose new reception
// was cut short, no register holds a sale and no folder is left.
TEST_F(ArticleCrashTest, AnEarlierRunsEmptyingAndTheSalesSinceAreBookedOnce)
{
    const PackedDate today = Today().Packed();
    std::printf("%4s  %-40s %-22s %s\n", "k", "folders left", "cplu.f, stock.f", "after the next confirmation");
    CrashTable table;
    for (unsigned long k; table.Next(k);) {
        SCOPED_TRACE("ended at file change " + std::to_string(k));
        DatafileFolder folder;
        registersim::RegisterNetwork network;
        ReceiveTwoRegisters(network, {Stock(20, 10, 2, 30), Stock(123, 3, 1, 10), Stock(100, 5, 1, 10)});
        if (HasFatalFailure())
            return;
        // The earlier run: register 1 Cerrando, its F heard, nothing more.
        ASSERT_TRUE(WriteFolderState(ArticleFolderName(1), FolderState{FolderStep::Closing}));
        {
            CommLink link(NodeBit(1), nullptr);
            ASSERT_TRUE(link.ClearFile(AcumuladoPLU::DatafileCode));
        }
        network.Sell(1, ArticleSale(123, 1, 3));
        network.Sell(1, ArticleSale(100, 2, 4));
        const ArticleBooking before = ArticleBookingIn("cplu.f");
        const StockLevels stockBefore = StockIn("stock.f");
        CloseAllDatafiles();

        const ChildEnd end = table.Run(k, [] {
            ConfirmEverything();
            return true;
        });
        if (end.finished) {
            std::printf("%4lu  the confirmation ends without interruption\n", k);
            CloseAllDatafiles();
            continue;
        }
        ASSERT_TRUE(end.crashed) << "the child ended with " << end.code;
        const std::string what = ArticleFoldersLeft(folder.Path());
        const std::string files = std::string(ArticleBookingIn("cplu.f") == before ? "as before" : "changed") +
                                  ", " + (StockIn("stock.f") == stockBefore ? "as before" : "lowered");

        // The next run books what the registers emptied, once.
        std::string outcome = Outcome(ConfirmEverything());
        auto emptied = [&](ArticleBooking& expected, StockLevels& stock) {
            expected = before;
            stock = stockBefore;
            for (unsigned node : {1u, 2u})
                network.With(node, [&](registersim::SimulatedRegister& r) {
                    AddEmptiedArticles(r, today, expected, stock);
                });
        };
        ArticleBooking expected;
        StockLevels stock;
        emptied(expected, stock);
        EXPECT_EQ(ArticleBookingIn("cplu.f"), expected) << what;
        EXPECT_EQ(StockIn("stock.f"), stock) << what;

        // A last run after the registers are received again leaves nothing.
        {
            ReceivedArticleData data;
            for (unsigned node : {1u, 2u})
                ReceiveArticles(node, nullptr, data);
        }
        ConfirmEverything();
        emptied(expected, stock);
        EXPECT_EQ(ArticleBookingIn("cplu.f"), expected) << what;
        EXPECT_EQ(StockIn("stock.f"), stock) << what;
        EXPECT_EQ(expected[(ArticleKey{today, 123})], std::make_pair(5.5, 16.5)) << "every sale of 123, once";
        EXPECT_EQ(expected[(ArticleKey{today, 100})], std::make_pair(2.0, 4.0)) << "the sale since, once";
        for (unsigned node : {1u, 2u}) {
            network.With(node, [&](registersim::SimulatedRegister& r) {
                SCOPED_TRACE("register " + std::to_string(node));
                EXPECT_TRUE(r.files[AcumuladoPLU::DatafileCode].records.empty());
                EXPECT_EQ(r.clearedFiles.size(), node == 1 ? 2u : 1u) << "emptied once for each sale";
            });
        }
        EXPECT_TRUE(ReceivedFolders(folder.Path(), ".plu").empty());
        std::printf("%4lu  %-40s %-22s %s\n", k, what.c_str(), files.c_str(), outcome.c_str());
        std::fflush(stdout);
        CloseAllDatafiles();
    }
    EXPECT_GT(table.Changes(), 30u) << "a confirmation makes many changes";
}

}  // namespace
