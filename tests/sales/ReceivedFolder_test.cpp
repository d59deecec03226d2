// The durable steps of received sales: the state file, the all-or-nothing
// consolidation into the consolidated files and the removal of the folder,
// also when the process ends at any change of a file on the way.
#include "sales/ReceivedFolder.h"

#include "base/FileSystem.h"
#include "base/StringUtilities.h"
#include "store/Catalogue.h"
#include "support/CrashChild.h"
#include "support/LastError.h"
#include "support/RecordStore.h"

#include <gtest/gtest.h>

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

using FamilyKey = std::tuple<PackedDate, int, int, int>;  // date, cashier, section, item
using FamilySums = std::map<FamilyKey, std::pair<double, double>>;
using ArticleSums = std::map<std::pair<PackedDate, double>, std::pair<double, double>>;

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

FamilySums FamiliesIn(const std::string& path)
{
    FamilySums sums;
    DataFile<ConsolidadoFamilias> file;
    if (!file.Open(path))
        return {{FamilyKey{0, -1, -1, -1}, {0, 0}}};  // shows as a difference
    ConsolidadoFamilias r;
    while (file.ReadRecord(r))
        sums[FamilyKey{r.Fecha, r.Cajero, r.Familia, r.SubFamilia}] = {r.Cantidad, r.Monto};
    return sums;
}

ArticleSums ArticlesIn(const std::string& path)
{
    ArticleSums sums;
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
            auto& sum = after.families[FamilyKey{r.Fecha, r.Cajero, r.Familia, r.SubFamilia}];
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
        FamilySums families;
        ArticleSums articles;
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
    for (unsigned long k = 1;; ++k) {
        SCOPED_TRACE("ended at file change " + std::to_string(k));
        CloseAllDatafiles();
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            std::filesystem::remove_all(entry.path());
        Prepare();
        CloseAllDatafiles();

        const ChildEnd end = RunKilledAtChange(k, [&]() { return ConsolidateAndRemove(); });
        if (end.finished) {
            EXPECT_GT(k, 4u) << "a run makes several changes";
            EXPECT_FALSE(FileExists(Folder));
            EXPECT_TRUE(Now() == after);
            break;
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
}

}  // namespace
