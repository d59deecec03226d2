// Power cuts in the record files and the change journal. Each operation is
// recorded from a file of articles spread over several blocks, then every
// disk state a cut may leave is opened as the next run opens it (through its
// recovery) and must hold, for each article, its image before or after the
// operation, every untouched article as it was, and no article twice; the
// journal must hold an entry for every change the article file kept.
#include "durability/Articles.h"
#include "durability/PowerCuts.h"

#include "base/IniFile.h"
#include "store/Catalogue.h"
#include "store/DataFile.h"
#include "store/DatafileRegistry.h"
#include "store/JournalledEdit.h"
#include "store/Records.h"
#include "store/Updates.h"
#include "support/RecordStore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

std::string ImageOf(const PLU& record)
{
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

std::string KeyOf(const PLU& record)
{
    return std::string(reinterpret_cast<const char*>(&record), PLU::KeySize);
}

using Articles = std::map<std::string, std::string>;  // key -> image

Articles Of(const std::vector<PLU>& records)
{
    Articles articles;
    for (const PLU& record : records)
        articles[KeyOf(record)] = ImageOf(record);
    return articles;
}

// The articles of plu.f as the next run reads them, opened through the
// recovery; "" in what when a key stands twice or a read fails.
Articles ReadArticles(std::string& what)
{
    CloseAllDatafiles();
    DataFile<PLU> file;
    OpenOrRecover<PLU>(file, false, "plu.f");
    Articles articles;
    if (file.GetCount() > 0 && !file.Seek(0)) {
        what = "plu.f cannot be read";
        return articles;
    }
    for (uint32_t i = 0; i < file.GetCount(); ++i) {
        PLU record;
        if (!file.ReadRecord(record)) {
            what = "plu.f: record " + std::to_string(i) + " cannot be read";
            return articles;
        }
        if (!articles.emplace(KeyOf(record), ImageOf(record)).second)
            what = "plu.f holds article " + std::to_string(ArticleCodeValue(record.Codigo.bytes)) + " twice";
    }
    return articles;
}

std::string Named(const std::string& key)
{
    return std::to_string(ArticleCodeValue(reinterpret_cast<const unsigned char*>(key.data())));
}

// Each article before or after, untouched ones as they were.
std::string BeforeOrAfter(const Articles& found, const Articles& before, const Articles& after)
{
    std::map<std::string, bool> keys;
    for (const auto& [key, image] : before)
        keys[key] = true;
    for (const auto& [key, image] : after)
        keys[key] = true;
    for (const auto& [key, image] : found)
        if (keys.count(key) == 0)
            return "article " + Named(key) + " that no state holds";
    for (const auto& [key, unused] : keys) {
        const auto f = found.find(key), b = before.find(key), a = after.find(key);
        const bool inBefore = b != before.end(), inAfter = a != after.end();
        if (f == found.end()) {
            if (inBefore && inAfter)
                return "article " + Named(key) + " lost";
            continue;
        }
        if (!(inBefore && f->second == b->second) && !(inAfter && f->second == a->second))
            return "article " + Named(key) + " neither before nor after";
    }
    return std::string();
}

const std::vector<PLU>& Stock()
{
    static const std::vector<PLU> articles = [] {
        std::vector<PLU> all;
        for (int i = 0; i < 24; ++i)
            all.push_back(Article(1000 + 7 * i, ("Articulo " + std::to_string(i)).c_str(), 10.5 * (i + 1)));
        return all;
    }();
    return articles;
}

// The operations, from the stock above; what each leaves, computed.
struct Operation {
    const char* name;
    std::function<bool(DataFile<PLU>&)> run;
    std::vector<PLU> after;
};

std::vector<PLU> Without(std::vector<PLU> records, const std::vector<double>& codes)
{
    for (double code : codes)
        records.erase(std::remove_if(records.begin(), records.end(),
                                     [&](const PLU& r) { return ArticleCodeValue(r.Codigo.bytes) == code; }),
                      records.end());
    return records;
}

std::vector<PLU> With(std::vector<PLU> records, const std::vector<PLU>& added)
{
    for (const PLU& record : added) {
        records = Without(records, {static_cast<double>(ArticleCodeValue(record.Codigo.bytes))});
        records.push_back(record);
    }
    return records;
}

// The operations, each on its own from the stock.
const std::vector<Operation>& Operations()
{
    const PLU fresh = Article(5000, "Nuevo", 1), changed = Article(1007, "Cambiado", 2),
              staged1 = Article(5001, "Uno", 3), staged2 = Article(1014, "Dos", 4),
              staged3 = Article(5002, "Tres", 5), fresh2 = Article(5003, "Otro", 6);
    static const std::vector<PLU> many = {Article(6000, "A", 1), Article(1021, "B", 2), Article(6001, "C", 3),
                                          Article(1028, "D", 4), Article(6002, "E", 5)};
    static const std::vector<Operation> operations = {
        {"record file: Write of a new record", [fresh](DataFile<PLU>& f) { return f.Write(fresh); },
         With(Stock(), {fresh})},
        // Two articles added one after the other, as the editor adds them:
        // nothing flushes the file in between.
        {"record file: Write of two new records in a row",
         [=](DataFile<PLU>& f) { return f.Write(fresh) && f.Write(fresh2); }, With(Stock(), {fresh, fresh2})},
        {"record file: Write in place", [changed](DataFile<PLU>& f) { return f.Write(changed); },
         With(Stock(), {changed})},
        {"record file: Put and Commit",
         [=](DataFile<PLU>& f) { return f.Put(staged1) && f.Put(staged2) && f.Commit(); },
         With(Stock(), {staged1, staged2})},
        // Two new records written apart: a later one on the disk without an
        // earlier one leaves a slot of zeros.
        {"record file: Put of two new and Commit",
         [=](DataFile<PLU>& f) { return f.Put(staged1) && f.Put(staged2) && f.Put(staged3) && f.Commit(); },
         With(Stock(), {staged1, staged2, staged3})},
        {"record file: PutAll and Commit", [](DataFile<PLU>& f) { return f.PutAll(many) && f.Commit(); },
         With(Stock(), many)},
        {"record file: Delete", [](DataFile<PLU>& f) { return f.Delete(PLU(1035.0)); }, Without(Stock(), {1035})},
        {"record file: Delete with a record staged",
         [=](DataFile<PLU>& f) { return f.Put(staged1) && f.Delete(PLU(1035.0)); },
         With(Without(Stock(), {1035}), {staged1})},
        {"record file: DeleteAll",
         [](DataFile<PLU>& f) { return f.DeleteAll({PLU(1000.0), PLU(1070.0), PLU(1161.0)}); },
         Without(Stock(), {1000, 1070, 1161})},
        // The last records among those deleted: one moves onto another
        // that the batch deletes after it.
        {"record file: DeleteAll of the last records",
         [](DataFile<PLU>& f) { return f.DeleteAll({PLU(1154.0), PLU(1000.0), PLU(1161.0), PLU(1147.0)}); },
         Without(Stock(), {1154, 1000, 1161, 1147})},
        // A file cut by deletes that grows back before its next flush: the
        // count a cut left must not cover the slots written since.
        {"record file: Delete, then two Writes",
         [=](DataFile<PLU>& f) { return f.Delete(PLU(1035.0)) && f.Write(fresh) && f.Write(fresh2); },
         With(Without(Stock(), {1035}), {fresh, fresh2})},
        {"record file: Delete of the last record, then two Writes",
         [=](DataFile<PLU>& f) { return f.Delete(PLU(1161.0)) && f.Write(fresh) && f.Write(fresh2); },
         With(Without(Stock(), {1161}), {fresh, fresh2})},
        {"record file: DeleteAll of the last records only, then Writes",
         [=](DataFile<PLU>& f) {
             return f.DeleteAll({PLU(1161.0), PLU(1154.0)}) && f.Write(fresh) && f.Write(fresh2) && f.Write(staged1);
         },
         With(Without(Stock(), {1161, 1154}), {fresh, fresh2, staged1})},
        {"record file: DeleteAll, then Writes past its old size",
         [=](DataFile<PLU>& f) {
             return f.DeleteAll({PLU(1000.0), PLU(1070.0), PLU(1161.0)}) && f.PutAll(many) && f.Commit();
         },
         With(Without(Stock(), {1000, 1070, 1161}), many)},
    };
    return operations;
}

// Each operation replayed from the stock; the failures of every row.
size_t ReplayOperations(const std::vector<Operation>& operations, const std::string& root)
{
    const Articles before = Of(Stock());
    size_t failures = 0;
    for (const Operation& operation : operations) {
        const Articles after = Of(operation.after);
        auto work = [&] {
            DataFile<PLU> file;
            return file.Open("plu.f") && operation.run(file);
        };
        auto check = [&] {
            std::string what;
            const Articles found = ReadArticles(what);
            return what.empty() ? BeforeOrAfter(found, before, after) : what;
        };
        for (const powercut::Result& result : powercut::RecordAndExplore(operation.name, root, work, check))
            failures += result.failures.size();
    }
    return failures;
}

class RecordFilesPowerCut : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WriteRecords(folder.File("plu.f"), Stock()));
        DataFile<Updates::Record> journal;
        ASSERT_TRUE(CreateRecordFile(journal, folder.File("updates.f")));
    }

    void TearDown() override { CloseAllDatafiles(); }

    powercut::ScratchFolder folder;  // the working folder too
};

}  // namespace

// The next open mends every kind of change a cut leaves half made.
TEST_F(RecordFilesPowerCut, EveryArticleIsBeforeOrAfterEachOperation)
{
    using platform::Recovery;
    const powercut::RecoveriesSince since;
    EXPECT_EQ(ReplayOperations(Operations(), folder.Path()), 0u);
    EXPECT_EQ(since.Missing({Recovery::DeleteUndone, Recovery::DeleteFinished, Recovery::StrayMarkCleared,
                             Recovery::BatchRedone, Recovery::BatchPlanCutOff, Recovery::BatchMarkCleared,
                             Recovery::ZeroSlotCut, Recovery::CountRaised}),
              "");
}

// The backup every good open makes, and the restore of a damaged file from
// it: the file and its backup each open whole, old or new, never empty.
// Without a backup the damaged file is made anew, empty, whatever a cut
// leaves of that.
TEST_F(RecordFilesPowerCut, BackupAndRestoreLeaveEveryArticle)
{
    using platform::Recovery;
    const powercut::RecoveriesSince since;
    const Articles stock = Of(Stock());
    size_t failures = 0;
    auto check = [&] {
        std::string what;
        const Articles found = ReadArticles(what);
        if (!what.empty())
            return what;
        if (found != stock)
            return std::string("plu.f does not hold the articles");
        return std::string();
    };
    auto open = [] {
        DataFile<PLU> file;
        OpenOrRecover<PLU>(file, false, "plu.f");
        return file.IsOpen();
    };
    for (const powercut::Result& result : powercut::RecordAndExplore("record file: backup", folder.Path(), open, check))
        failures += result.failures.size();

    // plu.f damaged, its backup whole.
    const std::string damaged(700, 'x');
    WriteFileBytes(folder.File("plu.bak"), FileBytes(folder.File("plu.f")));
    WriteFileBytes(folder.File("plu.f"), damaged);
    for (const powercut::Result& result : powercut::RecordAndExplore("record file: restore", folder.Path(), open, check))
        failures += result.failures.size();

    // plu.f damaged, no backup.
    std::remove(folder.File("plu.bak").c_str());
    auto madeAnew = [&] {
        std::string what;
        const Articles found = ReadArticles(what);
        if (!what.empty())
            return what;
        return found.empty() ? std::string() : std::string("plu.f made anew holds articles");
    };
    for (const powercut::Result& result :
         powercut::RecordAndExplore("record file: made anew", folder.Path(), open, madeAnew))
        failures += result.failures.size();
    EXPECT_EQ(failures, 0u);
    EXPECT_EQ(since.Missing({Recovery::TornHeader, Recovery::RestoredFromCopy, Recovery::CreatedEmpty}), "");
}

// The journal's own steps, from a journal that holds a change of article
// 1007 for both registers: whatever a cut leaves, each register still has
// that change to be sent, by its own entry or by a whole file of plu.f.
TEST_F(RecordFilesPowerCut, TheJournalKeepsEveryPendingChangeThroughItsOwnSteps)
{
    const PLU changed = Article(1007, "Cambiado", 2), again = Article(1007, "Otra vez", 3);
    HostSettings.SetString("Communications", "TargetNodes", "1,2");
    struct JournalStep {
        const char* name;
        std::function<bool(Updates&)> run;
    };
    const std::vector<JournalStep> steps = {
        {"change journal: an edit over a pending one",
         [&](Updates& journal) { return journal.AddChange(PLU::DatafileCode, &again); }},
        {"change journal: a register scheduled whole", [](Updates& journal) { return journal.ScheduleNode(1); }},
        {"change journal: a received plu.f for the others",
         [](Updates& journal) {
             return journal.ReplaceByWholeFile(PLU::DatafileCode, 1) &&
                    journal.ReplaceByWholeFile(PLU::DatafileCode, 2);
         }},
    };
    auto check = [&]() -> std::string {
        CloseAllDatafiles();
        DataFile<Updates::Record> journal;
        OpenOrRecover<Updates::Record>(journal, false, "updates.f");
        if (!journal.IsOpen())
            return "updates.f does not open";
        std::set<int> nodes;
        Updates::Record entry;
        for (uint32_t i = 0; i < journal.GetCount(); ++i) {
            if (!journal.Seek(i) || !journal.ReadRecord(entry))
                return "updates.f: entry " + std::to_string(i) + " cannot be read";
            // Registers are numbered from 1: a slot of zeros is a write a cut lost.
            if (entry.Node == 0)
                return "updates.f holds an entry of zeros";
            if (entry.Filecode != PLU::DatafileCode)
                continue;
            if (entry.UpdateType == Updates::WholeFile ||
                (entry.UpdateType == Updates::AdditionOrChange && std::memcmp(entry.Key, &changed, PLU::KeySize) == 0))
                nodes.insert(entry.Node);
        }
        if (nodes != std::set<int>{1, 2})
            return "the change of article 1007 pending for " + std::to_string(nodes.size()) + " of 2 registers";
        return std::string();
    };
    using platform::Recovery;
    const powercut::RecoveriesSince since;
    size_t failures = 0;
    for (const JournalStep& step : steps) {
        CloseAllDatafiles();
        DataFile<Updates::Record> empty;
        ASSERT_TRUE(CreateRecordFile(empty, folder.File("updates.f")));
        {
            Updates journal;
            ASSERT_TRUE(journal.AddChange(PLU::DatafileCode, &changed));
        }
        CloseAllDatafiles();
        auto work = [&] {
            Updates journal;
            return step.run(journal);
        };
        for (const powercut::Result& result : powercut::RecordAndExplore(step.name, folder.Path(), work, check))
            failures += result.failures.size();
    }
    EXPECT_EQ(failures, 0u);
    // The journal drops the entries a step supersedes in a batch of deletes.
    EXPECT_EQ(since.Missing({Recovery::BatchRedone, Recovery::BatchPlanCutOff, Recovery::BatchMarkCleared}), "");
}

// An edit as the editors make it: journalled for both registers, over an
// older entry of the same record that it replaces, then written. The entries
// are on the disk before the record file is touched, so no cut keeps a
// change the journal misses.
TEST_F(RecordFilesPowerCut, TheJournalNeverMissesAChangeTheFileKept)
{
    const PLU changed = Article(1007, "Cambiado", 2), fresh = Article(5000, "Nuevo", 1);
    HostSettings.SetString("Communications", "TargetNodes", "1,2");
    {
        Updates journal;
        ASSERT_TRUE(journal.AddChange(PLU::DatafileCode, &changed));  // an older edit, not yet sent
    }
    CloseAllDatafiles();
    size_t failures = 0;
    for (const bool journalledBefore : {true, false}) {
        const PLU record = journalledBefore ? changed : fresh;
        auto work = [&] {
            DataFile<PLU>* file = GetDataFile<PLU>(false);
            Updates journal;
            return JournalAndWrite(*file, journal, record) == JournalledEdit::Done;
        };
        auto check = [&]() -> std::string {
            std::string what;
            const Articles found = ReadArticles(what);
            if (!what.empty())
                return what;
            const auto f = found.find(KeyOf(record));
            if (f == found.end() || f->second != ImageOf(record))
                return std::string();  // the change did not stay
            DataFile<Updates::Record> journal;
            OpenOrRecover<Updates::Record>(journal, false, "updates.f");
            std::set<int> nodes;
            Updates::Record entry;
            for (uint32_t i = 0; i < journal.GetCount() && journal.Seek(i) && journal.ReadRecord(entry); ++i)
                if (entry.Filecode == PLU::DatafileCode && entry.UpdateType == Updates::AdditionOrChange &&
                    std::memcmp(entry.Key, &record, PLU::KeySize) == 0)
                    nodes.insert(entry.Node);
            if (nodes != std::set<int>{1, 2})
                return "article " + Named(KeyOf(record)) + " changed but journalled for " +
                       std::to_string(nodes.size()) + " of 2 registers";
            return std::string();
        };
        const std::string name = std::string("change journal: an edit of ") +
                                 (journalledBefore ? "a journalled article" : "a new article");
        for (const powercut::Result& result : powercut::RecordAndExplore(name, folder.Path(), work, check))
            failures += result.failures.size();
    }
    EXPECT_EQ(failures, 0u);
}
