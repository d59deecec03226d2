// An edit journalled before it is made, over a real plu.f and updates.f: what
// each outcome leaves in the file and the journal, with the record file or
// the journal refusing to be written. A refused edit leaves the journal as it
// was, an earlier edit's entries in place.
#include "store/JournalledEdit.h"

#include "base/IniFile.h"
#include "platform/PosixFile.h"
#include "support/DiskChanges.h"
#include "support/JournalEntries.h"
#include "support/LastError.h"
#include "support/RecordStore.h"
#include "support/ReopenedFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

PLU Article(double code, const char* description)
{
    PLU article(code);
    std::snprintf(article.Descripcion, sizeof article.Descripcion, "%s", description);
    return article;
}

std::string Key(const PLU& article)
{
    return std::string(reinterpret_cast<const char*>(&article), PLU::KeySize);
}

// Each target register's entry of one kind for the article.
std::vector<JournalEntry> ForBoth(int type, const PLU& article)
{
    return {JournalEntry(1, PLU::DatafileCode, type, Key(article)),
            JournalEntry(2, PLU::DatafileCode, type, Key(article))};
}

std::vector<std::string> Descriptions()
{
    DataFile<PLU>& file = *GetDataFile<PLU>(false);
    std::vector<std::string> found;
    PLU record;
    for (uint32_t i = 0; i < file.GetCount() && file.Seek(i) && file.ReadRecord(record); ++i)
        found.push_back(record.Descripcion);
    return found;
}

}  // namespace

TEST(JournalledEdit, WhatEachOutcomeLeaves)
{
    const PLU standing = Article(7, "Antes"), changed = Article(7, "Despues"), fresh = Article(9, "Nuevo");
    enum Refusing { Nothing, RecordFile, Journal, RecordFileFlush, JournalAndFlush };
    const struct {
        const char* name;
        Refusing refusing;
        std::function<bool(Updates&)> pending;  // an earlier edit, not yet sent
        std::function<JournalledEdit(DataFile<PLU>&, Updates&)> edit;
        JournalledEdit outcome;
        bool causeSet;  // a code other than 0 in the last-error record
        std::vector<std::string> after;
        std::vector<JournalEntry> entries;
    } cases[] = {
        {"a change", Nothing, nullptr, [&](DataFile<PLU>& f, Updates& j) { return JournalAndWrite(f, j, changed); },
         JournalledEdit::Done, false, {"Despues"}, ForBoth(Updates::AdditionOrChange, changed)},
        {"a new record", Nothing, nullptr, [&](DataFile<PLU>& f, Updates& j) { return JournalAndWrite(f, j, fresh); },
         JournalledEdit::Done, false, {"Antes", "Nuevo"}, ForBoth(Updates::AdditionOrChange, fresh)},
        {"a deletion", Nothing, nullptr, [&](DataFile<PLU>& f, Updates& j) { return JournalAndDelete(f, j, standing); },
         JournalledEdit::Done, false, {}, ForBoth(Updates::Deletion, standing)},
        {"a refused change", RecordFile, nullptr,
         [&](DataFile<PLU>& f, Updates& j) { return JournalAndWrite(f, j, changed); }, JournalledEdit::NotMade,
         true, {"Antes"}, {}},
        {"a refused change over a pending change", RecordFile,
         [&](Updates& j) { return j.AddChange(PLU::DatafileCode, &standing); },
         [&](DataFile<PLU>& f, Updates& j) { return JournalAndWrite(f, j, changed); }, JournalledEdit::NotMade,
         true, {"Antes"}, ForBoth(Updates::AdditionOrChange, standing)},
        // The pending deletion of the key still goes: the registers must not
        // keep a record the file lacks.
        {"a refused new record over a pending deletion", RecordFile,
         [&](Updates& j) { return j.AddDeletion(PLU::DatafileCode, &fresh); },
         [&](DataFile<PLU>& f, Updates& j) { return JournalAndWrite(f, j, fresh); }, JournalledEdit::NotMade,
         true, {"Antes"}, ForBoth(Updates::Deletion, fresh)},
        // The pending change still goes: the registers must not lose a
        // record that stands.
        {"a refused deletion over a pending change", RecordFile,
         [&](Updates& j) { return j.AddChange(PLU::DatafileCode, &standing); },
         [&](DataFile<PLU>& f, Updates& j) { return JournalAndDelete(f, j, standing); }, JournalledEdit::NotMade,
         true, {"Antes"}, ForBoth(Updates::AdditionOrChange, standing)},
        {"a deletion of a key the file lacks", Nothing, nullptr,
         [&](DataFile<PLU>& f, Updates& j) { return JournalAndDelete(f, j, fresh); }, JournalledEdit::NotMade,
         false, {"Antes"}, {}},
        // The record is written all the same; the cause is the journal's.
        {"a change the journal refuses", Journal, nullptr,
         [&](DataFile<PLU>& f, Updates& j) { return JournalAndWrite(f, j, changed); },
         JournalledEdit::NotJournalled, true, {"Despues"}, {}},
        {"a deletion the journal refuses", Journal, nullptr,
         [&](DataFile<PLU>& f, Updates& j) { return JournalAndDelete(f, j, standing); },
         JournalledEdit::NotJournalled, true, {}, {}},
        // Perhaps not on the disk; the file may hold it, so the registers
        // are still owed it.
        {"a change whose flush fails", RecordFileFlush, nullptr,
         [&](DataFile<PLU>& f, Updates& j) { return JournalAndWrite(f, j, changed); }, JournalledEdit::NotFlushed,
         true, {"Despues"}, ForBoth(Updates::AdditionOrChange, changed)},
        {"a new record whose flush fails", RecordFileFlush, nullptr,
         [&](DataFile<PLU>& f, Updates& j) { return JournalAndWrite(f, j, fresh); }, JournalledEdit::NotFlushed,
         true, {"Antes", "Nuevo"}, ForBoth(Updates::AdditionOrChange, fresh)},
        {"a deletion whose flush fails", RecordFileFlush, nullptr,
         [&](DataFile<PLU>& f, Updates& j) { return JournalAndDelete(f, j, standing); }, JournalledEdit::NotFlushed,
         true, {}, ForBoth(Updates::Deletion, standing)},
        // The failed flush must not hide that the registers will not get it.
        {"a change whose flush fails, the journal refusing", JournalAndFlush, nullptr,
         [&](DataFile<PLU>& f, Updates& j) { return JournalAndWrite(f, j, changed); },
         JournalledEdit::NotFlushedNorJournalled, true, {"Despues"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DatafileFolder folder;
        HostSettings.SetString("Communications", "TargetNodes", "1,2");
        ASSERT_TRUE(WriteRecords<PLU>("plu.f", {standing}));
        {
            DataFile<Updates::Record> empty;
            ASSERT_TRUE(CreateRecordFile(empty, "updates.f"));
        }
        Updates journal;
        if (c.pending) {
            ASSERT_TRUE(c.pending(journal));
        }
        DataFile<PLU>& file = *GetDataFile<PLU>(false);
        JournalledEdit outcome;
        std::string cause;
        {
            const char* refused = c.refusing == Journal ? "updates.f" : c.refusing != Nothing ? "plu.f" : nullptr;
            std::unique_ptr<ReopenedFile> readOnly;
            if (c.refusing == JournalAndFlush) {
                platform::FailFlushesOf("plu.f");
                readOnly = std::make_unique<ReopenedFile>("updates.f", O_RDONLY);
                ASSERT_EQ(readOnly->Count(), 1u);
            } else if (c.refusing == RecordFileFlush) {
                platform::FailFlushesOf("plu.f");
            } else if (refused != nullptr) {
                readOnly = std::make_unique<ReopenedFile>(refused, O_RDONLY);
                ASSERT_EQ(readOnly->Count(), 1u);
            }
            outcome = c.edit(file, journal);
            platform::FailFlushesOf("");
            EXPECT_EQ(LastCode() != 0, c.causeSet) << LastContext();
            cause = LastContext();
            if (refused != nullptr) {
                EXPECT_NE(cause.find(refused), std::string::npos) << cause;
            }
        }
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(Descriptions(), c.after);
        EXPECT_EQ(JournalEntries(PLU::KeySize), c.entries);
    }
}

// What a user saw saved is on the disk: an edit returns only once its record
// file is flushed after its last change of a record (the journal's entries
// were flushed before the file was touched). A run of edits that flushes once
// itself leaves the file to that flush.
TEST(JournalledEdit, AnEditReturnsWithItsRecordFileFlushed)
{
    const PLU standing = Article(7, "Antes"), other = Article(8, "Otro"), changed = Article(7, "Despues"),
              fresh = Article(9, "Nuevo");
    const struct {
        const char* name;
        std::function<JournalledEdit(DataFile<PLU>&, Updates&)> edit;
        bool flushed;
    } cases[] = {
        {"a change in place", [&](DataFile<PLU>& f, Updates& j) { return JournalAndWrite(f, j, changed); }, true},
        {"a new record", [&](DataFile<PLU>& f, Updates& j) { return JournalAndWrite(f, j, fresh); }, true},
        {"a deletion that moves a record",
         [&](DataFile<PLU>& f, Updates& j) { return JournalAndDelete(f, j, standing); }, true},
        {"a deletion of the last record, a cut",
         [&](DataFile<PLU>& f, Updates& j) { return JournalAndDelete(f, j, other); }, true},
        {"a change left to the caller's flush",
         [&](DataFile<PLU>& f, Updates& j) { return JournalAndWrite(f, j, changed, EditFlush::Later); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DatafileFolder folder;
        HostSettings.SetString("Communications", "TargetNodes", "1,2");
        ASSERT_TRUE(WriteRecords<PLU>("plu.f", {standing, other}));
        {
            DataFile<Updates::Record> empty;
            ASSERT_TRUE(CreateRecordFile(empty, "updates.f"));
        }
        Updates journal;
        DataFile<PLU>& file = *GetDataFile<PLU>(false);
        JournalledEdit outcome = JournalledEdit::NotMade;
        const auto operations = diskchanges::Recorded([&] { outcome = c.edit(file, journal); });
        EXPECT_EQ(outcome, JournalledEdit::Done);
        const diskchanges::RecordChanges changes = diskchanges::RecordChangesOf(operations, "plu.f");
        EXPECT_TRUE(changes.changed);
        EXPECT_EQ(changes.flushedAfter, c.flushed);
        EXPECT_TRUE(diskchanges::RecordChangesOf(operations, "updates.f").flushedAfter);
    }
}
