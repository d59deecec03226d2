// The change journal over a real updates.f: numbering, one entry per target
// register, superseding, whole files, purges and the file's bytes.
#include "store/Updates.h"

#include "base/IniFile.h"
#include "store/DataFile.h"
#include "store/DatafileOperations.h"
#include "support/CaptureOutput.h"
#include "support/RecordFileBytes.h"
#include "support/RecordStore.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

namespace {

using Record = Updates::Record;

// What an entry holds, with its 20 key bytes.
using Entry = std::tuple<uint32_t, int, int, int, std::string>;

// Pads the key with zero bytes to the 20 of Record::Key, so an entry built here compares equal to
// one read back from disk. Cashier5 becomes 5, 0 and eighteen zeros.
Entry E(uint32_t number, int node, int filecode, int type, std::string key = "")
{
    key.resize(20, '\0');
    return Entry(number, node, filecode, type, key);
}

// Narrows each field to its width in Record: Node and UpdateType to one byte, Filecode to two. It
// then copies the 20 key bytes that E guarantees.
Record ToRecord(const Entry& entry)
{
    Record record{};
    record.Number = std::get<0>(entry);
    record.Node = static_cast<uint8_t>(std::get<1>(entry));
    record.Filecode = static_cast<uint16_t>(std::get<2>(entry));
    record.UpdateType = static_cast<uint8_t>(std::get<3>(entry));
    std::memcpy(record.Key, std::get<4>(entry).data(), 20);
    return record;
}

// The widths add up to 28 bytes, the record size the byte-level test expects after the 512-byte
// header.
const std::vector<ExpectedField> JournalFields = {
    {"Number", 0, 4}, {"Node", 0, 1}, {"Filecode", 0, 2}, {"UpdateType", 0, 1}, {"Key", 4, 20}};

// updates.f as the format lays it out: records in slots, 18 to a block.
std::string JournalFile(const std::vector<Entry>& entries)
{
    std::string bytes = ExpectedHeader(static_cast<uint32_t>(entries.size()), JournalFields);
    for (size_t slot = 0; slot < entries.size(); ++slot) {
        // The resize only grows the string when the slot starts past its current end. It fills the
        // header's tail, and any gap RecordOffset leaves before a slot, with zero bytes; slot 0
        // starts at 512.
        bytes.resize(RecordOffset(static_cast<uint32_t>(slot), sizeof(Record)), '\0');
        Record record = ToRecord(entries[slot]);
        bytes += ImageOf(record);
    }
    return bytes;
}

// Every entry on disk, in Number order, read from the file's bytes.
std::vector<Entry> EntriesOnDisk()
{
    std::string bytes = FileBytes("updates.f");
    std::vector<Entry> entries;
    // The slot count comes from the file size, not from the header, so an entry written past the
    // header's count would still be seen.
    uint32_t count = RecordsInFileOfSize(bytes.size(), sizeof(Record));
    for (uint32_t slot = 0; slot < count; ++slot) {
        Record record;
        std::memcpy(&record, bytes.data() + RecordOffset(slot, sizeof(Record)), sizeof record);
        entries.push_back(Entry(record.Number, record.Node, record.Filecode, record.UpdateType,
                                std::string(reinterpret_cast<const char*>(record.Key), 20)));
    }
    // Tuples sort by Number first, so the comparison does not depend on the slot where the journal
    // placed an entry.
    std::sort(entries.begin(), entries.end());
    return entries;
}

// An empty value leaves no targets, so the journal writes nothing, as the no-targets scenario
// expects.
void SetTargets(const char* nodes)
{
    HostSettings.SetString("Communications", "TargetNodes", nodes);
}

PLU Article(double code)
{
    PLU article(code);
    std::snprintf(article.Descripcion, sizeof article.Descripcion, "art %.0f", code);
    return article;
}

Cajero Cashier(uint16_t number)
{
    Cajero cashier;
    cashier.Numero = number;
    cashier.Clave = 4321;
    return cashier;
}

// The explicit lengths keep the NUL bytes; a plain C-string constructor would stop at the first
// one. These are the keys the scenarios expect for article 7 and cashier 5.
const std::string Plu7("\x07\0\0\0\0", 5);
const std::string Cashier5("\x05\0", 2);

// before is written as updates.f only when it is not empty. action runs on a fresh journal and
// must return true, and after is the expected content in Number order.
struct Scenario {
    const char* name;
    const char* targets;
    std::vector<Entry> before;
    std::function<bool(Updates&)> action;
    std::vector<Entry> after;
};

// Builds thirteen whole-file entries for file codes 3 to 15, numbered on from first: WholeFiles(8,
// 3) gives Numbers 8 to 20 for node 3.
std::vector<Entry> WholeFiles(uint32_t first, int node)
{
    std::vector<Entry> entries;
    for (int code = 3; code <= 15; ++code)
        entries.push_back(E(first++, node, code, Updates::WholeFile));
    return entries;
}

// a is taken by value, so the caller's vector is left as it was.
std::vector<Entry> Joined(std::vector<Entry> a, const std::vector<Entry>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST(Updates, JournalScenarios)
{
    const PLU article = Article(7);
    const Cajero cashier = Cashier(5);
    // Seccion 0 and Variable 6 give the two key bytes 0 and 6 that the prefs.f scenarios expect.
    Preference preference{};
    preference.Seccion = 0;
    preference.Variable = 6;
    std::snprintf(preference.Valor, sizeof preference.Valor, "1");

    // Expected types are 1 for AddChange, 0 for AddDeletion and 2 for AddWholeFile, and Numbers
    // only grow. In "a change twice" the first call writes 0 and 1 for nodes 1 and 2, and the
    // second writes 2 and 3 and removes 0 and 1. In ScheduleNode, node 3's entries 5 and 7 go and
    // the whole files take 8 onward. With UINT32_MAX already used, ReplaceByWholeFile returns
    // false and keeps both entries.
    const Scenario scenarios[] = {
        {"empty file: the first entry is 0", "1", {},
         [&](Updates& j) { return j.AddChange(11, &article); }, {E(0, 1, 11, 1, Plu7)}},
        {"after Number 41 comes 42", "1", {E(41, 9, 3, 1, Cashier5)},
         [&](Updates& j) { return j.AddChange(3, &cashier); },
         {E(41, 9, 3, 1, Cashier5), E(42, 1, 3, 1, Cashier5)}},
        {"three targets, in ascending order", "5, 1,2", {},
         [&](Updates& j) { return j.AddChange(11, &article); },
         {E(0, 1, 11, 1, Plu7), E(1, 2, 11, 1, Plu7), E(2, 5, 11, 1, Plu7)}},
        {"a change twice: the later stays", "1, 2", {},
         [&](Updates& j) { return j.AddChange(11, &article) && j.AddChange(11, &article); },
         {E(2, 1, 11, 1, Plu7), E(3, 2, 11, 1, Plu7)}},
        {"a change then a deletion", "1, 2", {},
         [&](Updates& j) { return j.AddChange(11, &article) && j.AddDeletion(11, &article); },
         {E(2, 1, 11, 0, Plu7), E(3, 2, 11, 0, Plu7)}},
        {"a deletion then a change", "1", {},
         [&](Updates& j) { return j.AddDeletion(11, &article) && j.AddChange(11, &article); },
         {E(1, 1, 11, 1, Plu7)}},
        {"a pending whole file absorbs a change", "1, 2", {},
         [&](Updates& j) { return j.AddWholeFile(11, 2) && j.AddChange(11, &article); },
         {E(0, 2, 11, 2), E(1, 1, 11, 1, Plu7)}},
        {"a whole file absorbs only its own file", "1, 2", {},
         [&](Updates& j) { return j.AddWholeFile(11, 2) && j.AddChange(3, &cashier); },
         {E(0, 2, 11, 2), E(1, 1, 3, 1, Cashier5), E(2, 2, 3, 1, Cashier5)}},
        {"a change after a whole file stays; an older one is replaced", "1",
         {E(3, 1, 11, 1, Plu7), E(4, 1, 11, 2), E(5, 1, 11, 1, Plu7)},
         [&](Updates& j) { return j.AddChange(11, &article); },
         {E(4, 1, 11, 2), E(5, 1, 11, 1, Plu7)}},
        {"ScheduleNode: 13 whole files replace the node's entries", "1, 3",
         {E(5, 3, 11, 1, Plu7), E(6, 1, 11, 1, Plu7), E(7, 3, 15, 2)},
         [&](Updates& j) { return j.ScheduleNode(3); },
         Joined({E(6, 1, 11, 1, Plu7)}, WholeFiles(8, 3))},
        {"two journal objects alive", "1", {},
         [&](Updates& j) {
             // A second journal object works on the same file. Numbers 0, 1 and 2 run on across
             // both objects, so neither reuses a Number the other wrote.
             Updates other;
             Cajero second = Cashier(6);
             return other.AddChange(3, &cashier) && j.AddChange(3, &second) &&
                    other.AddChange(11, &article);
         },
         {E(0, 1, 3, 1, Cashier5), E(1, 1, 3, 1, std::string("\x06\0", 2)),
          E(2, 1, 11, 1, Plu7)}},
        {"no targets: nothing is journalled", "", {E(2, 4, 11, 1, Plu7)},
         [&](Updates& j) { return j.AddChange(11, &article) && j.AddDeletion(11, &article); },
         {E(2, 4, 11, 1, Plu7)}},
        {"whole file twice without a purge", "1", {},
         [&](Updates& j) { return j.AddWholeFile(11, 2) && j.AddWholeFile(11, 2); },
         {E(0, 2, 11, 2), E(1, 2, 11, 2)}},
        {"key length 2: the rest of Key is zero", "1", {},
         [&](Updates& j) { return j.AddChange(15, &preference); },
         {E(0, 1, 15, 1, std::string("\0\x06", 2))}},
        {"PurgeFile: one file of one node", "1",
         {E(0, 1, 11, 1, Plu7), E(1, 2, 11, 1, Plu7), E(2, 1, 3, 1, Cashier5), E(3, 1, 11, 2)},
         [&](Updates& j) { return j.PurgeFile(11, 1); },
         {E(1, 2, 11, 1, Plu7), E(2, 1, 3, 1, Cashier5)}},
        {"PurgeNode: every entry of the node", "1",
         {E(0, 1, 11, 1, Plu7), E(1, 2, 11, 1, Plu7), E(2, 1, 3, 1, Cashier5), E(3, 1, 11, 2)},
         [&](Updates& j) { return j.PurgeNode(1) && !j.RemoveFirstOfNode(1); },
         {E(1, 2, 11, 1, Plu7)}},
        {"ReplaceByWholeFile: one whole file takes the place of the node's entries of the file", "1",
         {E(0, 1, 11, 1, Plu7), E(1, 2, 11, 1, Plu7), E(2, 1, 3, 1, Cashier5), E(3, 1, 11, 2)},
         [&](Updates& j) { return j.ReplaceByWholeFile(11, 1); },
         {E(1, 2, 11, 1, Plu7), E(2, 1, 3, 1, Cashier5), E(4, 1, 11, 2)}},
        {"ReplaceByWholeFile without a Number left removes nothing", "1",
         {E(3, 1, 11, 1, Plu7), E(UINT32_MAX, 2, 3, 1, Cashier5)},
         [&](Updates& j) { return !j.ReplaceByWholeFile(11, 1); },
         {E(3, 1, 11, 1, Plu7), E(UINT32_MAX, 2, 3, 1, Cashier5)}},
    };

    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        DatafileFolder folder;
        SetTargets(s.targets);
        // With no before, no updates.f is written and the journal starts without one; the first
        // scenario expects Number 0 in that case.
        if (!s.before.empty())
            WriteFileBytes("updates.f", JournalFile(s.before));
        Updates journal;
        EXPECT_TRUE(s.action(journal));
        // Both the slots found by file size and the count the data-file layer reports must match
        // the expected entries.
        EXPECT_EQ(EntriesOnDisk(), s.after);
        EXPECT_EQ(GetDataFile<Record>(false)->GetCount(), s.after.size());
    }
}

// The key length a caller gives decides which keys are the same, whatever
// the file's own key length (5 for plu.f): entries of other registers and
// files are passed over, and the first of the register's entries of the
// file in Number order decides (a same key is removed, a whole file drops
// the new entry).
TEST(Updates, InsertComparesTheKeyLengthItIsGiven)
{
    // pending and changed share only their first two bytes. Key lengths 0 to 2 therefore call them
    // the same, and 3 or more tell them apart.
    const std::string pending("\x01\x02\x03\x04\x05", 5), changed("\x01\x02\xff\xff\xff", 5);
    // These are entries the insert must pass over: one of node 1 in another file, and one of node
    // 2 in file 11 with the very same key.
    const std::vector<Entry> others = {E(1, 1, 3, 1, "\x01\x02"), E(2, 2, 11, 1, pending)};
    const std::vector<Entry> one = Joined(others, {E(3, 1, 11, 1, pending)});
    // With k = 2 and the whole file pending, entry 3 matches and is removed, then whole file 4
    // drops the new entry. Entry 5, written after the whole file, stays even though it shares the
    // two bytes.
    const std::vector<Entry> withWholeFile =
        Joined(one, {E(4, 1, 11, 2), E(5, 1, 11, 1, std::string("\x01\x02\x09", 3))});
    // Number 10 lies above every Number in before, and the expected results show that Insert keeps
    // it as given.
    const Entry added = E(10, 1, 11, 1, changed);
    const struct {
        int k;
        std::vector<Entry> before;
        std::vector<Entry> after;
    } cases[] = {
        {0, one, Joined(others, {added})},
        {1, one, Joined(others, {added})},
        {2, one, Joined(others, {added})},
        {3, one, Joined(one, {added})},
        {5, one, Joined(one, {added})},
        {20, one, Joined(one, {added})},
        {2, withWholeFile, Joined(others, {E(4, 1, 11, 2), E(5, 1, 11, 1, std::string("\x01\x02\x09", 3))})},
        {5, withWholeFile, withWholeFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("k = " + std::to_string(c.k) + ", " + std::to_string(c.before.size()) + " entries");
        DatafileFolder folder;
        WriteFileBytes("updates.f", JournalFile(c.before));
        Updates journal;
        Record entry = ToRecord(added);
        // Insert returns true even when a pending whole file keeps the entry out. With k = 5 and
        // the whole file pending, the file is left exactly as before.
        EXPECT_TRUE(journal.Insert(entry, c.k));
        EXPECT_EQ(EntriesOnDisk(), c.after);
    }

    // What an entry supersedes is found without removing anything: only the
    // older entry before the pending whole file.
    DatafileFolder folder;
    WriteFileBytes("updates.f", JournalFile(withWholeFile));
    Updates journal;
    const Record entry = ToRecord(added);
    std::set<uint32_t> numbers;
    journal.Superseded(entry, 2, numbers);
    EXPECT_EQ(numbers.size(), 1u);
    EXPECT_EQ(EntriesOnDisk(), withWholeFile);
}

TEST(Updates, FileBytesOfThreeEntries)
{
    DatafileFolder folder;
    SetTargets("1, 2, 5");
    Preference preference{};
    preference.Seccion = 0;
    preference.Variable = 6;
    std::snprintf(preference.Valor, sizeof preference.Valor, "3");
    {
        CaptureOutput warnings(2);  // updates.f is created silently
        Updates journal;
        ASSERT_TRUE(journal.AddChange(15, &preference));
        EXPECT_EQ(warnings.Text(), "");
    }

    // Header with count 3, the gap to 512, then the three 28-byte records.
    std::string expected = ExpectedHeader(3, JournalFields);
    // Zeros fill the header out to 512, where slot 0 begins.
    expected.resize(512, '\0');
    for (int i = 0; i < 3; ++i) {
        const char node = "\x01\x02\x05"[i];
        // Each record holds Number i in four little-endian bytes, the node, file code 15 as 0x0F
        // 0x00, type 1, key bytes 0 and 6, then 18 zeros to fill the key. Targets "1, 2, 5" get
        // Numbers 0, 1 and 2 in that order.
        expected += LittleEndian(static_cast<uint64_t>(i), 4) + node + std::string("\x0F\x00", 2) +
                    '\x01' + std::string("\x00\x06", 2) + std::string(18, '\0');
    }
    EXPECT_EQ(FileBytes(folder.File("updates.f")), expected);
}

TEST(Updates, SummaryGetRemove)
{
    DatafileFolder folder;
    WriteFileBytes("updates.f", JournalFile({E(9, 2, 11, 1, Plu7), E(3, 1, 3, 0, Cashier5),
                                             E(4, 2, 11, 2), E(7, 1, 3, 1, Cashier5),
                                             E(5, 2, 15, 1, std::string("\0\x06", 2))}));
    Updates journal;
    // Summary maps each node to each update type to Numbers in ascending order. Node 2's changes 9
    // (file 11) and 5 (file 15) come out as 5, 9, whatever their files.
    Updates::SummaryMap expected = {
        {1, {{0, {3}}, {1, {7}}}},
        {2, {{1, {5, 9}}, {2, {4}}}},
    };
    EXPECT_EQ(journal.Summary(), expected);

    Record got = journal.Get(4);
    EXPECT_EQ(got.Number, 4u);
    EXPECT_EQ(got.Node, 2);
    EXPECT_EQ(got.UpdateType, 2);
    EXPECT_EQ(journal.Get(8).Number, 0u);  // not there: a zero entry

    // Remove is true only for a Number that is present: the second call and an absent Number both
    // give false.
    EXPECT_TRUE(journal.Remove(9));
    EXPECT_FALSE(journal.Remove(9));
    EXPECT_FALSE(journal.Remove(100));
    EXPECT_EQ(journal.Summary()[2][1], std::vector<uint32_t>{5});
    EXPECT_EQ(EntriesOnDisk().size(), 4u);
}

TEST(Updates, SameChange)
{
    const struct {
        Entry a, b;
        bool same;
    } cases[] = {
        {E(1, 1, 11, 1, Plu7), E(2, 2, 11, 1, Plu7), true},
        {E(1, 1, 11, 0, Plu7), E(2, 1, 11, 1, Plu7), false},  // a deletion, a change
        {E(1, 1, 11, 2), E(2, 3, 11, 2), true},               // whole files, two registers
        {E(1, 1, 11, 2), E(2, 3, 5, 2), false},
        {E(1, 1, 11, 1, Plu7), E(2, 2, 11, 1, std::string("\x08", 1)), false},
        // Only the file's key length counts (2 for prefs.f).
        {E(1, 1, 15, 1, std::string("\0\x06\x01", 3)), E(2, 2, 15, 1, std::string("\0\x06", 2)),
         true},
    };
    // The cases show that Node and Number take no part: entries of two registers with the same
    // file, type and key are the same change.
    for (const auto& c : cases) {
        EXPECT_EQ(Updates::SameChange(ToRecord(c.a), ToRecord(c.b)), c.same)
            << std::get<0>(c.a) << " / " << std::get<0>(c.b);
    }
}

// A full journal refuses the entry, and the caller hears of it.
TEST(Updates, FailedWriteIsReported)
{
    DatafileFolder folder;
    std::vector<Entry> full;
    // 17600 entries of node 9 fill the journal, the count the error context names. Node 9 is not a
    // target, so nothing here supersedes them.
    for (uint32_t n = 0; n < 17600; ++n)
        full.push_back(E(n, 9, 3, 2));
    WriteFileBytes("updates.f", JournalFile(full));
    SetTargets("1");

    Updates journal;
    PLU article = Article(7);
    // Clearing the last error first makes LastCode and LastContext show only what AddChange set.
    SetError(0, nullptr);
    EXPECT_FALSE(journal.AddChange(11, &article));
    EXPECT_EQ(LastCode(), 2);
    EXPECT_EQ(LastContext(), "Actualizaciones: Base de datos llena (17600 registros)");
    EXPECT_FALSE(journal.AddWholeFile(11, 1));
    EXPECT_FALSE(journal.ScheduleNode(1));
    EXPECT_EQ(GetDataFile<Record>(false)->GetCount(), 17600u);

    // Room again: the journal goes on.
    EXPECT_TRUE(journal.Remove(0));
    EXPECT_TRUE(journal.AddChange(11, &article));
    EXPECT_EQ(std::get<1>(EntriesOnDisk().back()), 1);
}

// With thousands of entries pending, the same record changed twice in a row
// supersedes the newest entry; the journal goes on taking and removing
// entries, in the same object and after the file is opened again.
TEST(Updates, ASupersedeOfTheNewestOfThousandsOfEntriesLeavesTheJournalWorking)
{
    const PLU article = Article(7);
    // Trace for pending p: the two changes take p and p+1, the second removing p. The whole file
    // for file 3 takes p+2 and does not absorb the file-11 change. Remove drops 0 and p+2, and the
    // last change takes p+3 and replaces p+1.
    for (uint32_t pending : {5000u, 17000u}) {
        SCOPED_TRACE(std::to_string(pending) + " entries");
        DatafileFolder folder;
        std::vector<Entry> entries;
        for (uint32_t n = 0; n < pending; ++n)
            entries.push_back(E(n, 9, 3, 2));
        WriteFileBytes("updates.f", JournalFile(entries));
        SetTargets("1");

        Updates journal;
        ASSERT_TRUE(journal.AddChange(11, &article)) << LastContext();
        ASSERT_TRUE(journal.AddChange(11, &article)) << LastContext();
        ASSERT_TRUE(journal.AddWholeFile(3, 1)) << LastContext();
        ASSERT_TRUE(journal.Remove(0)) << LastContext();
        ASSERT_TRUE(journal.Remove(pending + 2)) << LastContext();
        ASSERT_TRUE(journal.AddChange(11, &article)) << LastContext();
        entries.erase(entries.begin());
        entries.push_back(E(pending + 3, 1, 11, 1, Plu7));
        EXPECT_EQ(EntriesOnDisk(), entries);

        // After the data files are closed, a new object numbers on from the file: it writes p+4
        // and removes p+3.
        CloseAllDatafiles();
        Updates reopened;
        ASSERT_TRUE(reopened.AddChange(11, &article)) << LastContext();
        entries.back() = E(pending + 4, 1, 11, 1, Plu7);
        EXPECT_EQ(EntriesOnDisk(), entries);
        EXPECT_EQ(GetDataFile<Record>(false)->GetCount(), entries.size());
    }
}

// After the last Number there is none left above every entry: a wrap to 0
// would overwrite the oldest pending change, so the entry is refused instead.
TEST(Updates, ExhaustedNumberingIsReportedAndOverwritesNothing)
{
    DatafileFolder folder;
    // The highest Number is already in use, so no Number lies above every entry.
    const std::vector<Entry> before = {E(0, 1, 11, 1), E(0xFFFFFFFFu, 3, 3, 2)};
    WriteFileBytes("updates.f", JournalFile(before));
    SetTargets("1, 3");

    Updates journal;
    PLU article = Article(2002);
    SetError(0, nullptr);
    // This is the same error code as for a full journal, and the file stays as it was after all
    // three calls.
    EXPECT_FALSE(journal.AddChange(11, &article));
    EXPECT_EQ(LastCode(), 2);
    EXPECT_FALSE(journal.AddWholeFile(11, 1));
    EXPECT_FALSE(journal.ScheduleNode(1));
    EXPECT_EQ(EntriesOnDisk(), before);
}

// What the journal keeps in memory follows changes made behind its back.
TEST(Updates, KeepsStepWithTheFile)
{
    DatafileFolder folder;
    SetTargets("1");
    PLU article = Article(7);
    Updates journal;
    ASSERT_TRUE(journal.AddChange(11, &article));

    // Another object removes the entry: the change is written anew, once.
    {
        // A separate object removes entry 0 while journal still lives. journal's next AddChange
        // then writes 1 as the only entry, so it does not rely on what it held about entry 0.
        Updates other;
        EXPECT_TRUE(other.Remove(0));
    }
    ASSERT_TRUE(journal.AddChange(11, &article));
    EXPECT_EQ(EntriesOnDisk(), (std::vector<Entry>{E(1, 1, 11, 1, Plu7)}));

    // The file cleared by file code: a new journal numbers from 0 again.
    ASSERT_TRUE(ClearByFilecode(20));
    Updates fresh;
    // After ClearByFilecode(20), a new journal's first entry is 0 and is the only one.
    ASSERT_TRUE(fresh.AddChange(11, &article));
    EXPECT_EQ(EntriesOnDisk(), (std::vector<Entry>{E(0, 1, 11, 1, Plu7)}));

    // Another configuration folder: its own updates.f.
    CloseAllDatafiles();
    // Data files are closed before the folder changes, so the next journal opens other.cfg's
    // updates.f and numbers on from its 40.
    ASSERT_EQ(mkdir("other.cfg", 0777), 0);
    WriteFileBytes("other.cfg/updates.f", JournalFile({E(40, 1, 11, 1, Plu7)}));
    ASSERT_EQ(chdir("other.cfg"), 0);
    {
        Updates there;
        ASSERT_TRUE(there.AddChange(11, &article));
        EXPECT_EQ(EntriesOnDisk(), (std::vector<Entry>{E(41, 1, 11, 1, Plu7)}));
    }
    CloseAllDatafiles();
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
}
