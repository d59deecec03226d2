// The durable steps of received sales: the state file, the all-or-nothing
// consolidation into the consolidated files and the removal of the folder,
// also when the process ends at any change of a file on the way.
#include "sales/ReceivedFolder.h"

#include "base/FileSystem.h"
#include "base/StringUtilities.h"
#include "store/Catalogue.h"
#include "support/CrashChild.h"
#include "support/FileSizeLimit.h"
#include "support/LastError.h"
#include "support/RecordFileBytes.h"
#include "support/RecordStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

const PackedDate March5 = 0x05032024, March6 = 0x06032024;

TEST(FolderStateText, EveryStateReadsBackAsWritten)
{
    const std::vector<std::pair<FolderState, std::string>> cases = {
        {{FolderStep::Receiving, 0, DateOrigin::Register}, "Recibiendo\n"},
        {{FolderStep::Received, 0, DateOrigin::Register}, "Recibida\n"},
        {{FolderStep::Closing, 0, DateOrigin::Register}, "Cerrando\n"},
        {{FolderStep::Closed, March5, DateOrigin::Register}, "Cerrada 05032024 caja\n"},
        {{FolderStep::Consolidating, March6, DateOrigin::InvalidRegisterDate},
         "Consolidando 06032024 invalida\n"},
        {{FolderStep::Consolidated, 0x31122096, DateOrigin::LostReply},
         "Consolidada 31122096 sinrespuesta\n"},
        {{FolderStep::Closed, March6, DateOrigin::Pc}, "Cerrada 06032024 pc\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatFolderState(c.first), c.second);
        FolderState read{FolderStep::Consolidated, 1, DateOrigin::Pc};
        ASSERT_TRUE(ParseFolderState(c.second, read)) << c.second;
        EXPECT_TRUE(read == c.first) << c.second;
        std::string withoutLineFeed = c.second.substr(0, c.second.size() - 1);
        EXPECT_TRUE(ParseFolderState(withoutLineFeed, read)) << withoutLineFeed;
    }
}

TEST(FolderStateText, AnythingElseIsRefusedAndLeavesTheStateAlone)
{
    for (const char* text : {"", "\n", "recibida", "Recibida\n\n", "Recibida ", " Recibida",
                             "Recibida 05032024 caja", "Cerrada", "Cerrada 05032024",
                             "Cerrada  05032024 caja", "Cerrada 0503202 caja", "Cerrada 050320245 caja",
                             "Cerrada 0503202A caja", "Cerrada 05032024 otra", "Cerrada 05032024 caja x",
                             "Cerrada\t05032024 caja", "Cerrada 05032024 caja\r\n"}) {
        FolderState state{FolderStep::Received, 0, DateOrigin::Register};
        EXPECT_FALSE(ParseFolderState(text, state)) << text;
        EXPECT_EQ(state.step, FolderStep::Received) << text;
    }
}

TEST(FolderStateFile, WrittenWholeAndReadBack)
{
    DatafileFolder here;
    ASSERT_TRUE(MakeDirectory("3.7.z"));
    FolderState state;
    state.step = FolderStep::Received;
    ASSERT_TRUE(ReadFolderState("3.7.z", state));
    EXPECT_EQ(state.step, FolderStep::Receiving) << "a folder without a state file";

    const FolderState closed{FolderStep::Closed, March5, DateOrigin::Register};
    ASSERT_TRUE(WriteFolderState("3.7.z", closed));
    EXPECT_EQ(FileBytes("3.7.z/estado"), "Cerrada 05032024 caja\n");
    EXPECT_EQ(FolderNames(here.File("3.7.z")), std::vector<std::string>{"estado"});
    ASSERT_TRUE(ReadFolderState("3.7.z", state));
    EXPECT_TRUE(state == closed);

    for (const std::string& garbled : {std::string("Cerrada 0503"), std::string(100, 'x')}) {
        WriteFileBytes("3.7.z/estado", garbled);
        EXPECT_FALSE(ReadFolderState("3.7.z", state));
        EXPECT_EQ(LastCode(), 6);
        EXPECT_EQ(LastContext(), "3.7.z/estado");
        EXPECT_TRUE(state == closed);
    }
    EXPECT_FALSE(WriteFolderState("gone.z", closed));
}

// ---- consolidation

using ConsolidatedFamilyKey = std::tuple<PackedDate, int, int, int>;  // date, cashier, section, item
using ConsolidatedFamilies = std::map<ConsolidatedFamilyKey, std::pair<double, double>>;
using ConsolidatedArticles = std::map<std::pair<PackedDate, double>, std::pair<double, double>>;

ConsolidadoFamilias FamilyRecord(PackedDate date, uint16_t cashier, uint16_t section, uint16_t item,
                                 double quantity, double amount)
{
    ConsolidadoFamilias r;
    r.Fecha = date;
    r.Cajero = cashier;
    r.Familia = section;
    r.SubFamilia = item;
    r.Cantidad = quantity;
    r.Monto = amount;
    return r;
}

ConsolidadoPLU ArticleRecord(PackedDate date, double code, double quantity, double amount)
{
    ConsolidadoPLU r;
    r.Fecha = date;
    PLU article(code);
    r.Codigo = article.Codigo;
    r.Cantidad = quantity;
    r.Monto = amount;
    return r;
}

ConsolidatedFamilies FamiliesIn(const std::string& path)
{
    ConsolidatedFamilies sums;
    DataFile<ConsolidadoFamilias> file;
    if (!file.Open(path))
        return {{ConsolidatedFamilyKey{0, -1, -1, -1}, {0, 0}}};  // shows as a difference
    ConsolidadoFamilias r;
    while (file.ReadRecord(r))
        sums[ConsolidatedFamilyKey{r.Fecha, r.Cajero, r.Familia, r.SubFamilia}] = {r.Cantidad, r.Monto};
    return sums;
}

ConsolidatedArticles ArticlesIn(const std::string& path)
{
    ConsolidatedArticles sums;
    DataFile<ConsolidadoPLU> file;
    if (!file.Open(path))
        return {{{0, -1}, {0, 0}}};
    ConsolidadoPLU r;
    while (file.ReadRecord(r)) {
        PLU article(r.Codigo);
        sums[{r.Fecha, article.GetCodeValue()}] = {r.Cantidad, r.Monto};
    }
    return sums;
}

// Adds records to the copy of a consolidated file: the sums of equal keys.
template <class T>
bool AddRecords(const std::string& copyPath, const std::vector<T>& records)
{
    DataFile<T> copy;
    if (!OpenCopyOf(FileName<T>(), copyPath, copy))
        return false;
    for (T record : records) {
        T stored = record;
        if (copy.Find(record) && copy.ReadRecord(stored)) {
            record.Cantidad += stored.Cantidad;
            record.Monto += stored.Monto;
        }
        if (!copy.Write(record))
            return false;
    }
    return true;
}

// A configuration folder with consolidated sales of two dates and a closed
// register's folder whose totals go into cfams.f and cplu.f, as the family
// and the article consolidations use the folders.
class ConsolidationTest : public ::testing::Test {
protected:
    void SetUp() override { Prepare(); }

    void Prepare()
    {
        {
            DataFile<ConsolidadoFamilias> families;
            ASSERT_TRUE(CreateRecordFile(families, "cfams.f"));
            for (const auto& r : {FamilyRecord(March5, 1, 2, 5, 1, 10), FamilyRecord(March5, 2, 1, 1, 3, 7.5),
                                  FamilyRecord(March6, 1, 2, 5, 4, 40)})
                ASSERT_TRUE(families.Write(r));
            DataFile<ConsolidadoPLU> articles;
            ASSERT_TRUE(CreateRecordFile(articles, "cplu.f"));
            ASSERT_TRUE(articles.Write(ArticleRecord(March5, 7790001, 2, 5)));
        }
        ASSERT_TRUE(MakeDirectory(Folder));
        ASSERT_TRUE(WriteFolderState(Folder, FolderState{FolderStep::Closed, March5, DateOrigin::Register}));
        before = {FamiliesIn("cfams.f"), ArticlesIn("cplu.f")};
        after = before;
        for (const auto& r : Families) {
            auto& sum = after.families[ConsolidatedFamilyKey{r.Fecha, r.Cajero, r.Familia, r.SubFamilia}];
            sum = {sum.first + r.Cantidad, sum.second + r.Monto};
        }
        for (const auto& r : Articles) {
            auto& sum = after.articles[{r.Fecha, PLU(r.Codigo).GetCodeValue()}];
            sum = {sum.first + r.Cantidad, sum.second + r.Monto};
        }
    }

    std::vector<ConsolidatedFile> Files(bool familiesFail = false)
    {
        return {
            {ConsolidadoFamilias::DatafileCode,
             [familiesFail](const std::string& copy) {
                 return AddRecords(copy, Families) && (!familiesFail || SetError(2, "injected"));
             }},
            {ConsolidadoPLU::DatafileCode,
             [](const std::string& copy) { return AddRecords(copy, Articles); }},
        };
    }

    // The whole road from a closed folder, as a run takes it.
    bool ConsolidateAndRemove()
    {
        FolderState state;
        return ReadFolderState(Folder, state) && Consolidate(Folder, state, Files()) &&
               RemoveReceivedFolder(Folder);
    }

    struct Sums {
        ConsolidatedFamilies families;
        ConsolidatedArticles articles;
        bool operator==(const Sums& o) const { return families == o.families && articles == o.articles; }
    };
    Sums Now() { return {FamiliesIn("cfams.f"), ArticlesIn("cplu.f")}; }

    static constexpr const char* Folder = "3.7.z";
    // Amounts of exact binary fractions, so that sums compare exactly.
    inline static const std::vector<ConsolidadoFamilias> Families = {
        FamilyRecord(March5, 1, 2, 5, 2, 20.5), FamilyRecord(March5, 1, 2, 6, 1, 3.25),
        FamilyRecord(March5, 4, 0, 1, 1, 1)};
    inline static const std::vector<ConsolidadoPLU> Articles = {
        ArticleRecord(March5, 7790001, 1, 2.5), ArticleRecord(March5, 42, 3, 0.75)};

    DatafileFolder folder;
    Sums before, after;
};

TEST_F(ConsolidationTest, TotalsJoinTheFilesOnceAndTheFolderGoes)
{
    // A shared object of cfams.f open before must not outlive the file it read.
    ASSERT_EQ(GetDataFile<ConsolidadoFamilias>()->GetCount(), 3u);

    FolderState state;
    ASSERT_TRUE(ReadFolderState(Folder, state));
    ASSERT_TRUE(Consolidate(Folder, state, Files())) << LastContext();
    EXPECT_TRUE(state == (FolderState{FolderStep::Consolidated, March5, DateOrigin::Register}));
    EXPECT_EQ(FileBytes("3.7.z/estado"), "Consolidada 05032024 caja\n");
    EXPECT_EQ(FolderNames(folder.File(Folder)), std::vector<std::string>{"estado"});
    EXPECT_TRUE(Now() == after);
    EXPECT_EQ(GetDataFile<ConsolidadoFamilias>()->GetCount(), 5u);

    // Asked again, a consolidated folder adds nothing.
    ASSERT_TRUE(Consolidate(Folder, state, Files()));
    EXPECT_TRUE(Now() == after);
    ASSERT_TRUE(RemoveReceivedFolder(Folder));
    EXPECT_FALSE(FileExists(Folder));
}

TEST_F(ConsolidationTest, AFailedCopyChangesNoFileAndTheNextAttemptDoesItAll)
{
    const std::string familyBytes = FileBytes("cfams.f"), articleBytes = FileBytes("cplu.f");
    FolderState state;
    ASSERT_TRUE(ReadFolderState(Folder, state));
    EXPECT_FALSE(Consolidate(Folder, state, Files(true)));
    EXPECT_EQ(LastContext(), "injected");
    EXPECT_EQ(state.step, FolderStep::Closed);
    EXPECT_EQ(FileBytes("3.7.z/estado"), "Cerrada 05032024 caja\n");
    EXPECT_EQ(FileBytes("cfams.f"), familyBytes);
    EXPECT_EQ(FileBytes("cplu.f"), articleBytes);
    EXPECT_EQ(FolderNames(folder.File(Folder)), std::vector<std::string>{"estado"});

    ASSERT_TRUE(Consolidate(Folder, state, Files()));
    EXPECT_TRUE(Now() == after);
}

TEST_F(ConsolidationTest, OnlyAClosedFolderIsConsolidated)
{
    for (FolderStep step : {FolderStep::Receiving, FolderStep::Received, FolderStep::Closing}) {
        FolderState state{step, 0, DateOrigin::Register};
        EXPECT_FALSE(Consolidate(Folder, state, Files()));
        EXPECT_TRUE(Now() == before);
    }
}

TEST_F(ConsolidationTest, RemovalTakesEverythingWithTheStateLast)
{
    WriteFileBytes("3.7.z/acumfam.f", "x");
    ASSERT_TRUE(MakeDirectory("3.7.z/sub"));
    WriteFileBytes("3.7.z/sub/f", "y");
    ASSERT_TRUE(RemoveReceivedFolder(Folder));
    EXPECT_FALSE(FileExists(Folder));
    EXPECT_FALSE(RemoveReceivedFolder(Folder));
}

// The process ends at each change of a file on the road from a closed folder
// to its removal; the next run reads the state and goes on. Every file holds
// the totals exactly once in the end, and what each interruption left holds
// them wholly or not at all.
TEST_F(ConsolidationTest, EveryInterruptionIsCompletedByTheNextRunWithoutDoubling)
{
    std::printf("%4s  %-46s %-16s %s\n", "k", "state left", "files", "after the next run");
    CrashTable table;
    for (unsigned long k; table.Next(k);) {
        SCOPED_TRACE("ended at file change " + std::to_string(k));
        CloseAllDatafiles();
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            std::filesystem::remove_all(entry.path());
        Prepare();
        CloseAllDatafiles();

        const ChildEnd end = table.Run(k, [&]() { return ConsolidateAndRemove(); });
        if (end.finished) {
            EXPECT_FALSE(FileExists(Folder));
            EXPECT_TRUE(Now() == after);
            continue;
        }
        ASSERT_TRUE(end.crashed) << "the child ended with " << end.code;

        // What the interruption left: each file before or after, never between.
        std::string left = !FileExists(Folder)            ? "no folder"
                            : !FileExists("3.7.z/estado") ? "no state file"
                                                          : Trim(FileBytes("3.7.z/estado"));
        for (const char* copy : {"cfams.f", "cplu.f"})
            if (FileExists(std::string(Folder) + "/" + copy))
                left += std::string(", copy ") + copy;
        const Sums found = Now();
        std::string files = found == before  ? "before"
                            : found == after ? "after"
                            : found.families == after.families && found.articles == before.articles
                                ? "cfams.f only"
                                : "mixed";
        EXPECT_TRUE(files == "before" || files == "after" || files == "cfams.f only") << files;

        // The next run: a closed folder is consolidated, what is left removed.
        std::string outcome;
        if (FileExists(Folder)) {
            FolderState state;
            ASSERT_TRUE(ReadFolderState(Folder, state)) << LastContext();
            if (state.step >= FolderStep::Closed)
                ASSERT_TRUE(Consolidate(Folder, state, Files())) << LastContext();
            else
                ASSERT_TRUE(FolderNames(folder.File(Folder)).empty()) << "only an emptied folder has no state";
            ASSERT_TRUE(RemoveReceivedFolder(Folder));
        }
        const bool whole = Now() == after;
        EXPECT_TRUE(whole);
        outcome = whole ? "totals once, folder gone" : "WRONG";
        std::printf("%4lu  %-46s %-16s %s\n", k, left.c_str(), files.c_str(), outcome.c_str());
    }
    EXPECT_GT(table.Changes(), 4u) << "a run makes several changes";
}


// ---- a file changed in place beside one replaced by a copy

using StockSums = std::map<double, double>;  // code, Pos

StockPLU StockRecord(double code, double pos, double min, double max)
{
    StockPLU r((PLU(code).Codigo));
    r.Pos = pos;
    r.Min = min;
    r.Max = max;
    return r;
}

StockSums StockPositionsIn(const std::string& path)
{
    StockSums sums;
    DataFile<StockPLU> file;
    if (!file.Open(path))
        return {{-1, 0}};
    StockPLU r;
    while (file.ReadRecord(r))
        sums[PLU(r.Codigo).GetCodeValue()] = r.Pos;
    return sums;
}

// As the article consolidation goes: cplu.f, large, gets the sales in place
// (one article it holds already under the date, two new); stock.f, small,
// through a copy, lowered for the articles that have a stock record.
class InPlaceTest : public ::testing::Test {
protected:
    void SetUp() override { Prepare(); }

    void Prepare()
    {
        std::vector<ConsolidadoPLU> earlier;
        for (int code = 1; code <= 30; ++code)
            earlier.push_back(ArticleRecord(March5, code, 1, 1));
        ASSERT_TRUE(WriteRecords("cplu.f", earlier));
        ASSERT_TRUE(WriteRecords<StockPLU>("stock.f", {StockRecord(7, 10, 1, 20), StockRecord(42, 2, 0, 5)}));
        ASSERT_TRUE(MakeDirectory(Folder));
        ASSERT_TRUE(WriteFolderState(Folder, FolderState{FolderStep::Closed, March6, DateOrigin::Pc}));
        before = Now();
        after = before;
        for (const auto& sale : Sales) {
            auto& sum = after.articles[{March6, sale.code}];
            sum = {sum.first + sale.quantity, sum.second + sale.amount};
            if (after.stock.count(sale.code))
                after.stock[sale.code] -= sale.quantity;
        }
    }

    struct Sale {
        double code, quantity, amount;
    };

    // failAfter: the write in place fails once it has written that many
    // records (-1: it does not fail).
    std::vector<ConsolidatedFile> Files(int failAfter = -1)
    {
        std::vector<ConsolidadoPLU> totals;
        for (const Sale& sale : Sales)
            totals.push_back(ArticleRecord(March6, sale.code, sale.quantity, sale.amount));
        ConsolidatedFile articles = InPlaceFile<ConsolidadoPLU>(totals, [](ConsolidadoPLU& r, const ConsolidadoPLU* stored) {
            if (stored) {
                r.Cantidad += stored->Cantidad;
                r.Monto += stored->Monto;
            }
            return true;
        });
        if (failAfter >= 0) {
            auto write = articles.write;
            articles.write = [write, failAfter](const std::vector<RecordChange>& changes, bool takeBack) {
                if (takeBack)
                    return write(changes, true);
                std::vector<RecordChange> part(changes.begin(), changes.begin() + failAfter);
                return write(part, false) && SetError(2, "injected");
            };
        }
        ConsolidatedFile stock{StockPLU::DatafileCode, [](const std::string& copyPath) {
                                   DataFile<StockPLU> copy;
                                   if (!OpenCopyOf("stock.f", copyPath, copy))
                                       return false;
                                   for (const Sale& sale : Sales) {
                                       StockPLU r((PLU(sale.code).Codigo));
                                       if (!copy.Find(r) || !copy.ReadRecord(r))
                                           continue;
                                       r.Pos -= sale.quantity;
                                       if (!copy.Write(r))
                                           return false;
                                   }
                                   return true;
                               }};
        return {articles, stock};
    }

    bool ConsolidateAndRemove(int failAfter = -1)
    {
        FolderState state;
        return ReadFolderState(Folder, state) && Consolidate(Folder, state, Files(failAfter)) &&
               RemoveReceivedFolder(Folder);
    }

    struct Sums {
        ConsolidatedArticles articles;
        StockSums stock;
        bool operator==(const Sums& o) const { return articles == o.articles && stock == o.stock; }
    };
    Sums Now() { return {ArticlesIn("cplu.f"), StockPositionsIn("stock.f")}; }

    static constexpr const char* Folder = "2.plu";
    // Article 7 is sold twice over in cplu.f under March 6 after the first
    // sale: the second is an existing record; 9 has no stock record.
    inline static const std::vector<Sale> Sales = {{7, 2, 5.5}, {9, 1, 0.25}, {42, 3, 7.75}};

    DatafileFolder folder;
    Sums before, after;
};

TEST_F(InPlaceTest, TheLargeFileIsChangedInPlaceAndTheSmallOneReplaced)
{
    // March 6 already holds article 7.
    ASSERT_TRUE(GetDataFile<ConsolidadoPLU>()->Write(ArticleRecord(March6, 7, 1, 1)));
    before = Now();
    after.articles[{March6, 7}] = {3, 6.5};

    FolderState state;
    ASSERT_TRUE(ReadFolderState(Folder, state));
    ASSERT_TRUE(Consolidate(Folder, state, Files())) << LastContext();
    EXPECT_EQ(FileBytes("2.plu/estado"), "Consolidada 06032024 pc\n");
    EXPECT_EQ(FolderNames(folder.File(Folder)), (std::vector<std::string>{"cplu.f.cambios", "estado"}));
    EXPECT_TRUE(Now() == after);
    EXPECT_EQ(after.stock, (StockSums{{7, 8}, {42, -1}})) << "stock may go below zero; 9 gets no record";

    // The log: one record that stood (its image before) and two new ones.
    std::vector<RecordChange> changes;
    ASSERT_TRUE(ReadChangeLog("2.plu/cplu.f.cambios", changes));
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].before, ImageOf(ArticleRecord(March6, 7, 1, 1)));
    EXPECT_EQ(changes[0].after, ImageOf(ArticleRecord(March6, 7, 3, 6.5)));
    EXPECT_EQ(changes[1].before, "");
    EXPECT_EQ(changes[2].after, ImageOf(ArticleRecord(March6, 42, 3, 7.75)));
    const std::string log = FileBytes("2.plu/cplu.f.cambios");
    EXPECT_EQ(log.substr(0, 16), std::string("QVXCAMB1") + LittleEndian(25, 4) + LittleEndian(3, 4));
    EXPECT_EQ(log.size(), 16u + 3 * 51);

    // Asked again, a consolidated folder adds nothing.
    ASSERT_TRUE(Consolidate(Folder, state, Files()));
    EXPECT_TRUE(Now() == after);
    ASSERT_TRUE(RemoveReceivedFolder(Folder));
}

// What the totals of a file changed in place find stored: what a search of
// each key finds (the last of equal keys, nothing for a key not there),
// whether the records between the lowest and highest key are read on (a
// day added to again) or the keys far apart are searched one by one.
TEST(FindStoredTest, GivesWhatASearchOfEachKeyGives)
{
    DatafileFolder folder;
    DataFile<ConsolidadoPLU> file;
    ASSERT_TRUE(CreateRecordFile(file, "cplu.f"));
    const PackedDate days[] = {0x04032024, March5, March6};
    for (PackedDate day : days)
        for (int a = 0; a < 300; ++a)
            ASSERT_TRUE(file.Put(ArticleRecord(day, 1000 + 2 * a, a, 1)));
    ASSERT_TRUE(file.Commit());
    // The last key twice: a search finds the second.
    ASSERT_TRUE(file.Append(ArticleRecord(March6, 1000 + 2 * 299, 0, 99)));

    auto day = [](PackedDate date, int extra) {
        std::vector<ConsolidadoPLU> totals;
        for (int a = 299; a >= 0; --a)
            totals.push_back(ArticleRecord(date, 1000 + 2 * a, 1, 1));
        for (int i = 0; i < extra; ++i)
            totals.push_back(ArticleRecord(date, 1001 + 4 * i, 1, 1));  // not sold that day
        return totals;
    };
    const struct {
        const char* name;
        std::vector<ConsolidadoPLU> totals;
        size_t found;
    } cases[] = {
        {"a day added to again, with new articles", day(March5, 3), 300},
        {"the last day, its last key twice", day(March6, 0), 300},
        {"keys far apart", {ArticleRecord(days[0], 1010, 1, 1), ArticleRecord(March6, 1598, 1, 1),
                            ArticleRecord(March5, 1003, 1, 1), ArticleRecord(0x01012030, 1000, 1, 1)}, 2},
        {"nothing", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ConsolidadoPLU> stored;
        std::vector<char> found;
        ASSERT_TRUE(FindStored(file, c.totals, stored, found)) << LastContext();
        ASSERT_EQ(stored.size(), c.totals.size());
        ASSERT_EQ(found.size(), c.totals.size());
        EXPECT_EQ(static_cast<size_t>(std::count(found.begin(), found.end(), 1)), c.found);
        for (size_t i = 0; i < c.totals.size(); ++i) {
            ConsolidadoPLU searched = c.totals[i];
            const bool there = file.Find(searched) && file.ReadRecord(searched);
            EXPECT_EQ(found[i] != 0, there) << i;
            if (there) {
                EXPECT_EQ(ImageOf(stored[i]), ImageOf(searched)) << i;
            }
        }
    }
}

TEST(ChangeLog, WhatIsNoLogIsRefused)
{
    DatafileFolder here;
    const std::vector<RecordChange> changes = {{"", "abc"}, {"xyz", "uvw"}};
    ASSERT_TRUE(WriteChangeLog("log", changes));
    std::vector<RecordChange> read;
    ASSERT_TRUE(ReadChangeLog("log", read));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].before, "");
    EXPECT_EQ(read[1].before, "xyz");
    EXPECT_EQ(read[1].after, "uvw");
    const std::string good = FileBytes("log");
    for (const std::string& bad : {good.substr(0, good.size() - 1), good + "x", "QVXCAMB2" + good.substr(8),
                                   good.substr(0, 16) + "\x02" + good.substr(17), std::string("QVX")}) {
        WriteFileBytes("log", bad);
        EXPECT_FALSE(ReadChangeLog("log", read));
        EXPECT_EQ(LastCode(), 6);
    }
    EXPECT_FALSE(WriteChangeLog("log", {{"", "abc"}, {"", "ab"}}));
}

// A write of cplu.f that fails half way (cplu.f cannot grow past its size,
// or a failure after one record): the records written go back to what they
// were, the new ones go, stock.f is not replaced, and the folder is Cerrada
// again with nothing of the attempt left; the next attempt does it all.
TEST_F(InPlaceTest, AFailedWriteTakesEverythingBack)
{
    ASSERT_TRUE(GetDataFile<ConsolidadoPLU>()->Write(ArticleRecord(March6, 7, 1, 1)));
    CloseAllDatafiles();
    before = Now();
    after.articles[{March6, 7}] = {3, 6.5};
    const std::string cpluBytes = FileBytes("cplu.f"), stockBytes = FileBytes("stock.f");

    for (int failAfter : {-1, 1, 2}) {
        SCOPED_TRACE("fails after " + std::to_string(failAfter));
        FolderState state;
        ASSERT_TRUE(ReadFolderState(Folder, state));
        if (failAfter < 0) {
            FileSizeLimit limit(cpluBytes.size());  // the new records do not fit
            EXPECT_FALSE(Consolidate(Folder, state, Files()));
            EXPECT_EQ(LastCode(), 2);
        } else {
            EXPECT_FALSE(Consolidate(Folder, state, Files(failAfter)));
            EXPECT_EQ(LastContext(), "injected");
        }
        EXPECT_EQ(state.step, FolderStep::Closed);
        EXPECT_EQ(FileBytes("2.plu/estado"), "Cerrada 06032024 pc\n");
        EXPECT_EQ(FolderNames(folder.File(Folder)), std::vector<std::string>{"estado"});
        CloseAllDatafiles();
        EXPECT_EQ(FileBytes("cplu.f"), cpluBytes);
        EXPECT_EQ(FileBytes("stock.f"), stockBytes);
    }

    FolderState state;
    ASSERT_TRUE(ReadFolderState(Folder, state));
    ASSERT_TRUE(Consolidate(Folder, state, Files())) << LastContext();
    EXPECT_TRUE(Now() == after);
}

// The process ends at each change of a file on the road from a closed folder
// to its removal, also while a failed write is being taken back; the next
// run goes on from the state left. cplu.f may be left in part (its log
// completes it), stock.f before or after; after the next run both hold the
// totals exactly once.
TEST_F(InPlaceTest, EveryInterruptionIsCompletedByTheNextRunWithoutDoubling)
{
    for (int failAfter : {-1, 2}) {
        std::printf("%s\n%4s  %-44s %-22s %s\n",
                    failAfter < 0 ? "A run:" : "A run whose write fails after two records, taken back:", "k",
                    "state left", "files", "after the next run");
        CrashTable table;
        for (unsigned long k; table.Next(k);) {
            SCOPED_TRACE("ended at file change " + std::to_string(k) + (failAfter < 0 ? "" : ", failing"));
            CloseAllDatafiles();
            for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
                std::filesystem::remove_all(entry.path());
            Prepare();
            CloseAllDatafiles();

            const ChildEnd end = table.Run(k, [&]() { return ConsolidateAndRemove(failAfter); });
            if (!end.crashed) {
                EXPECT_EQ(end.finished, failAfter < 0);
                if (failAfter < 0) {
                    EXPECT_FALSE(FileExists(Folder));
                    EXPECT_TRUE(Now() == after);
                } else {
                    EXPECT_EQ(FileBytes("2.plu/estado"), "Cerrada 06032024 pc\n");
                    EXPECT_TRUE(Now() == before);
                }
                continue;
            }

            std::string left = !FileExists(Folder)            ? "no folder"
                                : !FileExists("2.plu/estado") ? "no state file"
                                                              : Trim(FileBytes("2.plu/estado"));
            for (const char* file : {"cplu.f.cambios", "stock.f"})
                if (FileExists(std::string(Folder) + "/" + file))
                    left += std::string(", ") + (file[0] == 'c' ? "log" : "copy stock.f");
            const Sums found = Now();
            const std::string cplu = found.articles == before.articles  ? "before"
                                     : found.articles == after.articles ? "after"
                                                                        : "in part";
            const std::string stock = found.stock == before.stock  ? "before"
                                      : found.stock == after.stock ? "after"
                                                                   : "WRONG";
            EXPECT_NE(stock, "WRONG");
            // A file is changed only once the folder says so.
            if (cplu != "before" || stock != "before") {
                EXPECT_TRUE(left.compare(0, 8, "Consolid") == 0 || left == "no state file" || left == "no folder")
                    << left;
            }
            if (stock == "after") {
                EXPECT_EQ(cplu, "after");
            }

            if (FileExists(Folder)) {
                FolderState state;
                ASSERT_TRUE(ReadFolderState(Folder, state)) << LastContext();
                if (state.step >= FolderStep::Closed) {
                    ASSERT_TRUE(Consolidate(Folder, state, Files())) << LastContext();
                }
                ASSERT_TRUE(RemoveReceivedFolder(Folder));
            }
            const bool whole = Now() == after;
            EXPECT_TRUE(whole);
            std::printf("%4lu  %-44s cplu.f %-7s stock.f %-6s %s\n", k, left.c_str(), cplu.c_str(), stock.c_str(),
                        whole ? "totals once" : "WRONG");
        }
        EXPECT_GT(table.Changes(), 8u) << "a run makes several changes";
    }
}

}  // namespace
