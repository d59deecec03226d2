// What a user saw saved is on the disk: a power cut at any moment after an
// edit returned keeps it. Edits made as the editors, the forms and the
// preferences make them are recorded from a file of articles, and every disk
// state a cut right after the edit's return may leave, under both models, is
// opened as the next run opens it (through its recovery): the edit must be
// there. An edit that leaves its flush to a caller who never makes it is lost
// in some of those states, as it would be on a real disk.
#include "durability/Articles.h"
#include "durability/PowerCuts.h"

#include "base/IniFile.h"
#include "store/DataFile.h"
#include "store/DatafileRegistry.h"
#include "store/JournalledEdit.h"
#include "store/Preferences.h"
#include "store/Records.h"
#include "store/Updates.h"
#include "support/RecordStore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

std::string ImageOf(const void* record, size_t size)
{
    return std::string(static_cast<const char*>(record), size);
}

// The record of the key as the next run finds it, "" when there is none.
template <class T>
std::string RecordFound(const char* name, const T& key)
{
    CloseAllDatafiles();
    DataFile<T> file;
    OpenOrRecover<T>(file, false, name);
    T record;
    if (!file.Find(key) || !file.ReadRecord(record))
        return std::string();
    return ImageOf(&record, sizeof record);
}

// The states a cut right after the whole recording may leave, each laid out
// and checked; the states where the check fails.
size_t FailuresAfterTheEnd(const std::string& root, const std::vector<platform::DiskOperation>& operations,
                           const powercut::Snapshot& before, powercut::Model model, const powercut::Check& check)
{
    powercut::Replayer replayer(root, before, operations, model);
    uint64_t random = 20261217;
    size_t failures = 0;
    for (const powercut::Choice& choice : replayer.Explore(replayer.Cuts() - 1, random, 8)) {
        powercut::LayOut(root, replayer.Build(choice));
        failures += !powercut::CheckInChild(root, check).empty();
    }
    powercut::LayOut(root, before.tree);
    return failures;
}

class EditsOnDisk : public testing::Test {
protected:
    void SetUp() override
    {
        std::vector<PLU> articles;
        for (int i = 0; i < 24; ++i)
            articles.push_back(Article(1000 + 7 * i, ("Articulo " + std::to_string(i)).c_str(), 10.5 * (i + 1)));
        ASSERT_TRUE(WriteRecords(folder.File("plu.f"), articles));
        DataFile<Updates::Record> journal;
        ASSERT_TRUE(CreateRecordFile(journal, folder.File("updates.f")));
        DataFile<Preference> preferences;
        ASSERT_TRUE(CreateRecordFile(preferences, folder.File("prefs.f")));
        HostSettings.SetString("Communications", "TargetNodes", "1,2");
    }

    void TearDown() override { CloseAllDatafiles(); }

    powercut::ScratchFolder folder;  // the working folder too
};

}  // namespace

TEST_F(EditsOnDisk, AnEditThatReturnedSurvivesACut)
{
    const PLU changed = Article(1007, "Cambiado", 2.5), fresh = Article(5000, "Nuevo", 1), last = PLU(1161.0);
    Preference setting{};
    setting.Seccion = 0;
    setting.Variable = 3;
    std::snprintf(setting.Valor, sizeof setting.Valor, "%s", "S\xA1");
    auto article = [](const PLU& record) { return ImageOf(&record, sizeof record); };
    const struct {
        const char* name;
        std::function<bool()> edit;
        std::function<bool()> holds;  // in the state the next run finds
        bool flushed;
    } cases[] = {
        {"an editor's change of a price",
         [&] {
             Updates journal;
             return JournalAndWrite(*GetDataFile<PLU>(false), journal, changed) == JournalledEdit::Done;
         },
         [&] { return RecordFound("plu.f", changed) == article(changed); }, true},
        {"an editor's new article",
         [&] {
             Updates journal;
             return JournalAndWrite(*GetDataFile<PLU>(false), journal, fresh) == JournalledEdit::Done;
         },
         [&] { return RecordFound("plu.f", fresh) == article(fresh); }, true},
        {"an editor's deletion of the last article",
         [&] {
             Updates journal;
             return JournalAndDelete(*GetDataFile<PLU>(false), journal, last) == JournalledEdit::Done;
         },
         [&] { return RecordFound("plu.f", last).empty(); }, true},
        {"a preference stored",
         [&] {
             dbPreferences preferences;
             return preferences.Store(setting) == JournalledEdit::Done;
         },
         [&] { return RecordFound("prefs.f", setting) == ImageOf(&setting, sizeof setting); }, true},
        {"a change whose flush is left to a caller who never makes it",
         [&] {
             Updates journal;
             return JournalAndWrite(*GetDataFile<PLU>(false), journal, changed, EditFlush::Later) ==
                    JournalledEdit::Done;
         },
         [&] { return RecordFound("plu.f", changed) == article(changed); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CloseAllDatafiles();
        const powercut::Snapshot before = powercut::TakeSnapshot(folder.Path());
        std::vector<platform::DiskOperation> operations;
        ASSERT_TRUE(powercut::RecordStep(folder.Path(), c.edit, operations));
        const powercut::Check check = [&] { return c.holds() ? std::string() : std::string("the edit is lost"); };
        for (const powercut::Model model : {powercut::Model::Ext4Ordered, powercut::Model::Posix}) {
            SCOPED_TRACE(powercut::NameOf(model));
            const size_t failures = FailuresAfterTheEnd(folder.Path(), operations, before, model, check);
            if (c.flushed)
                EXPECT_EQ(failures, 0u);
            else
                EXPECT_GT(failures, 0u);
        }
    }
}
