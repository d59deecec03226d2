// The sums of the accumulated-sales reports, read from cfams.f and cplu.f
// written beforehand in a working folder: the ranges, the groupings, the
// order of groups and codes, the progress and a file that fails mid-read.
#include "SalesReportData.h"

#include "support/Files.h"
#include "support/RecordFileBytes.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

namespace {

using namespace salesreport;

const double Tolerance = 1e-6;

// Walks the three nested levels (group, section, item) into one map keyed by that triple, holding
// quantity and amount as doubles, so ExpectSums can compare it with ExpectedFamilySums in a single
// ordered pass.
FamilySums Flatten(const FamilyTotalsByGroup& totals)
{
    FamilySums sums;
    for (const auto& group : totals)
        for (const auto& section : group.second)
            for (const auto& item : section.second)
                sums[std::make_tuple(group.first, section.first, item.first)] = {item.second.quantity.Value(),
                                                                                 item.second.amount.Value()};
    return sums;
}

// Keys each article by its group and its code text from raw(), so the codes are compared and
// ordered as strings, not as numbers.
ArticleSums Flatten(const ArticleTotalsByGroup& totals)
{
    ArticleSums sums;
    for (const auto& group : totals)
        for (const auto& article : group.second)
            sums[std::make_pair(group.first, article.first.raw())] = {article.second.quantity.Value(),
                                                                     article.second.amount.Value()};
    return sums;
}

// Sizes are asserted first; on a mismatch the ASSERT returns, so the paired walk below never runs
// off the end of either map.
template <class Key>
void ExpectSums(const std::map<Key, std::pair<double, double>>& actual,
                const std::map<Key, std::pair<double, double>>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    // Both maps are walked together in key order, so a key missing from one side shows as a key
    // mismatch at that position rather than as a skipped entry; values only need to agree within
    // Tolerance.
    for (auto a = actual.begin(), e = expected.begin(); a != actual.end(); ++a, ++e) {
        EXPECT_TRUE(a->first == e->first);
        EXPECT_NEAR(a->second.first, e->second.first, Tolerance);
        EXPECT_NEAR(a->second.second, e->second.second, Tolerance);
    }
}

// Lists the outer keys in the map's own order, which is the order the groups are reported in.
template <class Map>
std::vector<uint32_t> GroupsOf(const Map& totals)
{
    std::vector<uint32_t> groups;
    for (const auto& group : totals)
        groups.push_back(group.first);
    return groups;
}

// Each test starts with cfams.f and cplu.f written from FamilySales and ArticleSales and already
// open; members are destroyed in reverse order, so both files close before folder goes.
class AccumulatedTotalsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WriteRecords(folder.File("cfams.f"), FamilySales()));
        ASSERT_TRUE(WriteRecords(folder.File("cplu.f"), ArticleSales()));
        ASSERT_TRUE(families.Open("cfams.f"));
        ASSERT_TRUE(articles.Open("cplu.f"));
    }

    DatafileFolder folder;
    DataFile<ConsolidadoFamilias> families;
    DataFile<ConsolidadoPLU> articles;
};

TEST_F(AccumulatedTotalsTest, FamilySumsOfEachRangeAndGroupingEqualTheSalesOfTheRange)
{
    // Every range is crossed with all three family groupings; a failed sum stops the test, since
    // comparing partial totals would say nothing.
    for (const Range& range : Ranges())
        for (FamilyGrouping grouping :
             {FamilyGrouping::ByDate, FamilyGrouping::ByCashier, FamilyGrouping::Consolidated}) {
            SCOPED_TRACE(std::string(range.name) + ", grouping " + std::to_string(int(grouping)));
            FamilyTotalsByGroup totals;
            // A null progress callback is passed: these sums are checked without progress reports.
            ASSERT_TRUE(SumFamilyTotals(families, range.from, range.to, grouping, totals, nullptr));
            ExpectSums(Flatten(totals), ExpectedFamilySums(FamilySales(), range.from, range.to, grouping));
        }
}

TEST_F(AccumulatedTotalsTest, ArticleSumsOfEachRangeEqualTheSalesOfTheRange)
{
    for (const Range& range : Ranges())
        for (bool consolidated : {false, true}) {
            SCOPED_TRACE(std::string(range.name) + (consolidated ? ", consolidated" : ", by date"));
            ArticleTotalsByGroup totals;
            ASSERT_TRUE(SumArticleTotals(articles, range.from, range.to, consolidated, totals, nullptr));
            ExpectSums(Flatten(totals), ExpectedArticleSums(ArticleSales(), range.from, range.to, consolidated));
        }
}

// The expected days run across the year's end, 2023-12-31 before 2024-01-02, so the Packed() keys
// must sort as the calendar does.
TEST_F(AccumulatedTotalsTest, DatesFollowTheCalendarAndCodesTheirText)
{
    const Date from(2023, 12, 1), to(2024, 2, 29);
    FamilyTotalsByGroup byDate;
    ASSERT_TRUE(SumFamilyTotals(families, from, to, FamilyGrouping::ByDate, byDate, nullptr));
    const std::vector<uint32_t> days = {Date(2023, 12, 31).Packed(), Date(2024, 1, 2).Packed(),
                                        Date(2024, 1, 15).Packed(), Date(2024, 2, 1).Packed(),
                                        Date(2024, 2, 2).Packed()};
    EXPECT_EQ(GroupsOf(byDate), days);

    FamilyTotalsByGroup cashiers;
    ASSERT_TRUE(SumFamilyTotals(families, from, to, FamilyGrouping::ByCashier, cashiers, nullptr));
    EXPECT_EQ(GroupsOf(cashiers), (std::vector<uint32_t>{1, 2}));

    ArticleTotalsByGroup consolidated;
    ASSERT_TRUE(SumArticleTotals(articles, from, to, true, consolidated, nullptr));
    // The consolidated article grouping puts every sale under group 0, and its codes sort as text:
    // "1099511627775" comes before "20", which comes before "3".
    ASSERT_EQ(GroupsOf(consolidated), std::vector<uint32_t>{0});
    std::vector<std::string> codes;
    for (const auto& article : consolidated[0])
        codes.push_back(article.first.raw());
    EXPECT_EQ(codes, (std::vector<std::string>{"100", "1099511627775", "20", "3", "7790001"}));
}

TEST_F(AccumulatedTotalsTest, EachAdditionRoundsTheTotalToItsDecimals)
{
    // Three sales of 0.0625 units for 0.125: each addition rounds half away
    // from zero (0.063, 0.126, 0.189 and 0.13, 0.26, 0.39), which the sum
    // rounded once (0.188 and 0.38) would not give.
    ASSERT_TRUE(WriteRecords(folder.File("cplu.f"),
                             std::vector<ConsolidadoPLU>{ArticleSale(Date(2024, 1, 1), "1", 0.0625, 0.125),
                                                         ArticleSale(Date(2024, 1, 2), "1", 0.0625, 0.125),
                                                         ArticleSale(Date(2024, 1, 3), "1", 0.0625, 0.125)}));
    // A new DataFile is opened on the rewritten cplu.f; the fixture's articles file was opened on
    // the earlier content.
    DataFile<ConsolidadoPLU> file;
    ASSERT_TRUE(file.Open("cplu.f"));
    ArticleTotalsByGroup totals;
    ASSERT_TRUE(SumArticleTotals(file, Date(2024, 1, 1), Date(2024, 1, 31), true, totals, nullptr));
    EXPECT_NEAR(totals[0]["1"].quantity.Value(), 0.189, 1e-9);
    EXPECT_NEAR(totals[0]["1"].amount.Value(), 0.39, 1e-9);
}

// Records the arguments of one progress call; operator== lets EXPECT_EQ compare whole vectors of
// them.
struct ShownProgress {
    uint32_t read, count;
    PackedDate date;
    bool operator==(const ShownProgress& o) const { return read == o.read && count == o.count && date == o.date; }
};

TEST_F(AccumulatedTotalsTest, ProgressComesWhenThePercentageOfTheRangeChanges)
{
    // Four records in the range: 0, 25, 50 and 75 %, each with its record's
    // date.
    std::vector<ShownProgress> shown;
    // Appends one entry for each progress call, so both how often it is called and what it is
    // given can be checked.
    auto note = [&](uint32_t read, uint32_t count, PackedDate date) { shown.push_back({read, count, date}); };
    FamilyTotalsByGroup totals;
    ASSERT_TRUE(SumFamilyTotals(families, Date(2024, 1, 15), Date(2024, 2, 1), FamilyGrouping::ByDate, totals,
                                note));
    const PackedDate fifteenth = Date(2024, 1, 15).Packed(), first = Date(2024, 2, 1).Packed();
    // With four records, reads 0 to 3 of 4 give 0, 25, 50 and 75 %, each a new percentage, so
    // every record is reported with its own date.
    EXPECT_EQ(shown, (std::vector<ShownProgress>{{0, 4, fifteenth}, {1, 4, first}, {2, 4, first}, {3, 4, first}}));

    // 250 records: one report per whole percentage, not per record.
    std::vector<ConsolidadoPLU> many;
    // Codes 1 to 250 are all distinct, and i % 28 keeps every date between 1 and 28 January, so
    // all 250 records fall inside the range.
    for (int i = 0; i < 250; ++i)
        many.push_back(ArticleSale(Date(2024, 1, 1 + i % 28), std::to_string(i + 1).c_str(), 1, 1));
    ASSERT_TRUE(WriteRecords(folder.File("cplu.f"), many));
    DataFile<ConsolidadoPLU> file;
    ASSERT_TRUE(file.Open("cplu.f"));
    shown.clear();
    ArticleTotalsByGroup articleTotals;
    ASSERT_TRUE(SumArticleTotals(file, Date(2024, 1, 1), Date(2024, 1, 31), false, articleTotals, note));
    // One report per percentage from 0 to 99: for p = 1 the first read that qualifies is 3, since
    // 300 / 250 is 1 while 200 / 250 is still 0.
    ASSERT_EQ(shown.size(), 100u);
    for (size_t p = 0; p < shown.size(); ++p) {
        EXPECT_EQ(100 * shown[p].read / 250, p);
        EXPECT_EQ(shown[p].count, 250u);
    }
}

TEST_F(AccumulatedTotalsTest, ARecordThatCannotBeReadEndsTheScanWithTheError)
{
    // The file loses its records while the scan is under way.
    FamilyTotalsByGroup totals;
    bool cut = false;
    // The first progress call cuts cfams.f to 512 bytes; cut then stays true, so the file is
    // truncated only once while the scan still has records beyond the cut to read.
    auto cutFile = [&](uint32_t, uint32_t, PackedDate) {
        if (!cut)
            cut = truncate(folder.File("cfams.f").c_str(), 512) == 0;
    };
    // Clears the last error first, so the code 1 and the context checked afterwards can only come
    // from this scan.
    SetError(0, nullptr);
    EXPECT_FALSE(SumFamilyTotals(families, Date(1997, 1, 1), Date(2096, 12, 31), FamilyGrouping::ByDate, totals,
                                 cutFile));
    EXPECT_TRUE(cut);
    EXPECT_EQ(LastErrorRecord().code, 1);
    EXPECT_NE(std::string(LastErrorRecord().context).find("cfams.f"), std::string::npos)
        << LastErrorRecord().context;
}

TEST(ReportFileCheck, SoundFilesOfEverySizeOpenAndTornOnesDoNot)
{
    // cplu.f holds 20 records per block: sizes at the header, at an emptied
    // file, inside a block, at a block's last record and after a delete that
    // cut the file back to a block's start.
    DatafileFolder folder;
    struct Case {
        const char* name;
        unsigned records, deleted;
        bool clear;
    };
    // Expected count: written minus deleted, or 0 once cleared; "cut to a block's start" writes
    // 21, deletes 1 and expects 20.
    const Case cases[] = {
        {"new", 0, 0, false},      {"emptied", 3, 0, true},  {"one record", 1, 0, false},
        {"a full block", 20, 0, false}, {"a block and one", 21, 0, false},
        {"cut to a block's start", 21, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            DataFile<ConsolidadoPLU> file;
            ASSERT_TRUE(CreateRecordFile(file, "cplu.f"));
            for (unsigned i = 0; i < c.records; ++i)
                ASSERT_TRUE(file.Write(ArticleSale(Date(2024, 1, 1), std::to_string(i + 1).c_str(), 1, 1)));
            for (unsigned i = 0; i < c.deleted; ++i)
                ASSERT_TRUE(file.Delete(ArticleSale(Date(2024, 1, 1), std::to_string(i + 1).c_str(), 1, 1)));
            if (c.clear)
                file.Clear();
        }
        const std::string sound = FileBytes("cplu.f");
        EXPECT_EQ(CheckConsolidatedFile("cplu.f", sizeof(ConsolidadoPLU)), ReportFileState::Open);
        DataFile<ConsolidadoPLU> file;
        EXPECT_EQ(OpenConsolidated(file, "cplu.f"), ReportFileState::Open);
        EXPECT_EQ(file.GetCount(), c.records - c.deleted - (c.clear ? c.records : 0));
        // Neither checking nor opening may change a sound file's bytes.
        EXPECT_EQ(FileBytes("cplu.f"), sound);

        // The same file with part of one more record at its end.
        if (sound.size() >= 512) {
            for (size_t extra : {size_t(1), sizeof(ConsolidadoPLU) - 1}) {
                WriteFileBytes("cplu.f", sound + std::string(extra, '\x7f'));
                EXPECT_EQ(CheckConsolidatedFile("cplu.f", sizeof(ConsolidadoPLU)), ReportFileState::Damaged)
                    << extra;
            }
        }
    }
    // A file that is not there is reported Missing, and the check does not create it.
    EXPECT_EQ(CheckConsolidatedFile("cfams.f", sizeof(ConsolidadoFamilias)), ReportFileState::Missing);
    EXPECT_FALSE(FileExists("cfams.f"));
}

}  // namespace
