// The preference store over a real prefs.f: text forms, defaults, the
// cursor, and the journal entry of every write.
#include "store/Preferences.h"

#include "base/IniFile.h"
#include "platform/PosixFile.h"
#include "store/DataFile.h"
#include "store/JournalledEdit.h"
#include "store/Updates.h"
#include "support/CaptureOutput.h"
#include "support/JournalEntries.h"
#include "support/LastError.h"
#include "support/PreferenceFiles.h"
#include "support/RecordFileBytes.h"
#include "support/RecordStore.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using J = JournalEntry;

std::vector<JournalEntry> Journal()
{
    return JournalEntries(3);
}

// An updates.f whose 17,600 entries fill it.
std::string FullJournal()
{
    // The header describes 17600 records of the journal's five fields and the loop fills all 17600
    // slots, so the journal has no room left; the tests below expect the full-file message naming
    // 17600 records.
    std::string journal = ExpectedHeader(17600, {{"Number", 0, 4}, {"Node", 0, 1},
                                                 {"Filecode", 0, 2}, {"UpdateType", 0, 1},
                                                 {"Key", 4, 20}});
    for (uint32_t n = 0; n < 17600; ++n) {
        // Pads with zero bytes up to where slot n starts, so the image has the format's layout
        // whatever lies between the header and the records.
        journal.resize(RecordOffset(n, sizeof(Updates::Record)), '\0');
        Updates::Record entry{};
        // Each entry gets its own number; the node, file code and update type are the same for all
        // of them.
        entry.Number = n;
        entry.Node = 9;
        entry.Filecode = 3;
        entry.UpdateType = 2;
        journal += ImageOf(entry);
    }
    return journal;
}

// A prefs.f that exists (so no warning of a new file), standard error
// captured from the start.
class Preferences : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No target nodes by default; the tests that check the journal set their own.
        HostSettings.SetString("Communications", "TargetNodes", "");
        WriteFileBytes("prefs.f", PrefsFile({}));
    }
    DatafileFolder folder;
    CaptureOutput errors{2};
};

}  // namespace

// Each setter over an older, longer value of its key: the text form, then
// zero bytes to the end of the value.
TEST_F(Preferences, SettersStoreTheTextForms)
{
    // A real with fixed decimals is stored with that many, 1000 with 2 giving 1000.00; one without
    // fixed decimals is stored with six, 2.5 giving 2.500000.
    const struct {
        const char* name;
        int section, variable;
        std::function<JournalledEdit(dbPreferences&)> set;
        std::string stored;
    } cases[] = {
        {"yes", 0, 3, [](dbPreferences& p) { return p.SetBool(0, 3, true); }, "\x53\xA1"},
        {"no", 0, 3, [](dbPreferences& p) { return p.SetBool(0, 3, false); }, "No"},
        {"negative integer", 0, 6, [](dbPreferences& p) { return p.SetInt(0, 6, -5); }, "-5"},
        {"integer", 0, 6, [](dbPreferences& p) { return p.SetInt(0, 6, 987654321); },
         "987654321"},
        {"text of 100 characters: the first 80", 2, 1,
         [](dbPreferences& p) {
             // 100 characters are stored as their first 80: 60 'a' then 20 'b'.
             return p.SetText(2, 1, (std::string(60, 'a') + std::string(40, 'b')).c_str());
         },
         std::string(60, 'a') + std::string(20, 'b')},
        {"real of 2 decimals", 5, 0,
         [](dbPreferences& p) { return p.SetReal(5, 0, real(1000, true, 2)); }, "1000.00"},
        {"real without fixed decimals", 5, 1,
         [](dbPreferences& p) { return p.SetReal(5, 1, real(2.5, false, -1)); }, "2.500000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DatafileFolder own;
        // An older, longer value under the key, so the comparison below proves the setter clears
        // what lies beyond its shorter text.
        WriteFileBytes("prefs.f", PrefsFile({Pref(c.section, c.variable, std::string(80, 'x'))}));
        dbPreferences preferences;
        ASSERT_EQ(c.set(preferences), JournalledEdit::Done);
        EXPECT_EQ(PreferenceValueBytes(c.section, c.variable), PaddedValue(c.stored));
        // Still one record: the setter rewrote the existing record in place rather than adding a
        // second one for the key.
        EXPECT_EQ(preferences.Count(), 1u);
    }
    EXPECT_EQ(errors.Text(), "");
}

TEST_F(Preferences, GettersReadTheTextForms)
{
    // All four getters read the same stored text. The integer is its leading number, " 12abc"
    // giving 12 and "2.75e1x" giving 2, while the real reads "2.75e1x" as 27.5. "1000.00" reads as
    // set while "-7" and " 12abc" read as clear, and an empty text reads as 0 and clear.
    const struct {
        std::string stored;
        int asInt;
        bool asBool;
        double asReal;
    } cases[] = {
        {"", 0, false, 0},
        {"1", 1, true, 1},
        {"S\xA1", 0, true, 0},
        {"S", 0, true, 0},   {"s", 0, true, 0},   {"T", 0, true, 0}, {"t", 0, true, 0},
        {"V", 0, true, 0},   {"v", 0, true, 0},   {"Y", 0, true, 0}, {"y", 0, true, 0},
        {"No", 0, false, 0}, {"0", 0, false, 0},  {"F", 0, false, 0},
        {"-7", -7, false, -7},
        {" 12abc", 12, false, 12},
        {"1000.00", 1000, true, 1000},
        {"2.75e1x", 2, false, 27.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        DatafileFolder own;
        WriteFileBytes("prefs.f", PrefsFile({Pref(0, 6, c.stored)}));
        dbPreferences preferences;
        // The defaults (99, the opposite flag, 55) differ from every expected value, so the checks
        // show that a present record never falls back to them, even when its text is empty.
        EXPECT_EQ(preferences.GetInt(0, 6, 99), c.asInt);
        EXPECT_EQ(preferences.GetBool(0, 6, !c.asBool), c.asBool);
        real value = preferences.GetReal(0, 6, real(55, true, 2));
        EXPECT_EQ(value.Value(), c.asReal);
        char text[100];
        // GetText returns the length it copied, here the whole stored text.
        EXPECT_EQ(preferences.GetText(0, 6, "default", text, sizeof text),
                  static_cast<int>(c.stored.size()));
        EXPECT_EQ(std::string(text), c.stored);
    }
    EXPECT_EQ(errors.Text(), "");
}

TEST_F(Preferences, MissingRecordsTakeTheirDefaultsSilently)
{
    dbPreferences preferences;
    Preference record;
    EXPECT_FALSE(preferences.Get(0, 6, record));
    EXPECT_EQ(preferences.GetInt(0, 6, 1), 1);
    EXPECT_TRUE(preferences.GetBool(0, 6, true));
    real fallback(12.5, true, 2);
    real got = preferences.GetReal(0, 6, fallback);
    EXPECT_EQ(got.Value(), 12.5);
    char text[10];
    // The buffer of 10 takes 9 characters and the terminator, so the default is cut to "a default"
    // and 9 is returned.
    EXPECT_EQ(preferences.GetText(0, 6, "a default text", text, sizeof text), 9);
    EXPECT_STREQ(text, "a default");
    EXPECT_EQ(errors.Text(), "");
}

// A value whose 81 bytes hold no terminator (a damaged or foreign prefs.f)
// reads as its first 80 characters in every form; nothing is read past it.
TEST_F(Preferences, UnterminatedValueReadsAsItsFirst80Characters)
{
    const std::string first80(80, '0');
    WriteFileBytes("prefs.f", PrefsFile({Pref(0, 6, first80 + "7")}));
    dbPreferences preferences;
    Preference record;
    ASSERT_TRUE(preferences.Get(0, 6, record));
    EXPECT_EQ(std::string(record.Valor), first80);
    // The 7 lies past the 80 characters that are read, so the number parsed is 0, not 7.
    EXPECT_EQ(preferences.GetInt(0, 6, 99), 0);
    EXPECT_EQ(preferences.GetReal(0, 6, real(55, true, 2)).Value(), 0.0);
    char text[100];
    EXPECT_EQ(preferences.GetText(0, 6, "default", text, sizeof text), 80);
    EXPECT_EQ(std::string(text), first80);
    EXPECT_EQ(errors.Text(), "");
}

// A real read back has no fixed decimals: stored again, it has six.
TEST_F(Preferences, RealRoundTrip)
{
    dbPreferences preferences;
    // First stored as 1000.00, from its 2 fixed decimals.
    ASSERT_EQ(preferences.SetReal(5, 0, real(1000, true, 2)), JournalledEdit::Done);
    real read = preferences.GetReal(5, 0, real(0, true, 2));
    EXPECT_EQ(read.Value(), 1000.0);
    ASSERT_EQ(preferences.SetReal(5, 0, read), JournalledEdit::Done);
    EXPECT_EQ(PreferenceValueBytes(5, 0), PaddedValue("1000.000000"));
}

TEST_F(Preferences, EveryWriteIsJournalledOncePerTargetRegister)
{
    // Two targets listed as "3, 1"; the entries come out with node 1 before node 3 for each key.
    HostSettings.SetString("Communications", "TargetNodes", "3, 1");
    dbPreferences preferences;
    ASSERT_EQ(preferences.SetInt(0, 6, 2), JournalledEdit::Done);
    ASSERT_EQ(preferences.SetBool(1, 1, true), JournalledEdit::Done);
    ASSERT_EQ(preferences.SetInt(0, 6, 3), JournalledEdit::Done);  // replaces the pending (0, 6)
    // Keys here are three bytes: the section, the variable and a zero byte.
    const std::string key11("\x01\x01\0", 3), key06("\0\x06\0", 3);
    // The pair for (0, 6) comes after the pair for (1, 1) although (0, 6) was written first,
    // because its second write replaced the pending pair; no key has two pairs.
    EXPECT_EQ(Journal(), (std::vector<J>{J(1, 15, 1, key11), J(3, 15, 1, key11),
                                         J(1, 15, 1, key06), J(3, 15, 1, key06)}));
    EXPECT_EQ(preferences.GetInt(0, 6, 0), 3);
}

// The store says nothing itself: its caller says the outcome, whose cause is
// in the last-error record.
TEST_F(Preferences, AFailedWriteIsNotMadeAndJournalsNothing)
{
    HostSettings.SetString("Communications", "TargetNodes", "1");
    std::vector<Preference> full;
    // 100 records fill the file: i from 0 to 49 go to section 2 and 50 to 99 to section 3, with
    // variables 0 to 49 in each.
    for (int i = 0; i < 100; ++i)
        full.push_back(Pref(2 + i / 50, i % 50, "line"));
    WriteFileBytes("prefs.f", PrefsFile(full));

    dbPreferences preferences;
    // (0, 6) is a new key and needs a record the full file has no room for, so nothing is written
    // and the last error holds code 2 with the full-file message.
    EXPECT_EQ(preferences.SetInt(0, 6, 1), JournalledEdit::NotMade);
    EXPECT_EQ(LastCode(), 2);
    EXPECT_EQ(LastContext(), "Preferencias: Base de datos llena (100 registros)");
    EXPECT_TRUE(Journal().empty());
    // An existing key is rewritten in place, full file or not.
    EXPECT_EQ(preferences.SetText(2, 0, "new"), JournalledEdit::Done);
    // One entry, for the single target node 1.
    EXPECT_EQ(Journal().size(), 1u);
    EXPECT_EQ(errors.Text(), "");
}

// The record is written, but a journal that cannot take the change is
// told apart, not passed over.
TEST_F(Preferences, AFailedJournalWriteIsTold)
{
    HostSettings.SetString("Communications", "TargetNodes", "1");
    WriteFileBytes("updates.f", FullJournal());

    dbPreferences preferences;
    // NotJournalled, not NotMade: the value is in prefs.f, as the read of 4 shows, but its journal
    // entry was refused.
    EXPECT_EQ(preferences.SetInt(0, 6, 4), JournalledEdit::NotJournalled);
    EXPECT_EQ(LastCode(), 2);
    EXPECT_EQ(LastContext(), "Actualizaciones: Base de datos llena (17600 registros)");
    EXPECT_EQ(preferences.GetInt(0, 6, 0), 4);
    EXPECT_EQ(errors.Text(), "");
}

// prefs.f takes the value but cannot put it on the disk: told apart from a
// refusal, the journal keeping the key's entry (or told that it refused it
// too), and prefs.f holding the value.
TEST_F(Preferences, AFailedFlushIsTold)
{
    HostSettings.SetString("Communications", "TargetNodes", "1");
    const std::string key06("\0\x06\0", 3);
    const struct {
        const char* name;
        bool journalFull;
        JournalledEdit outcome;
        std::vector<J> journal;
    } cases[] = {
        {"the journal taking the entry", false, JournalledEdit::NotFlushed, {J(1, 15, 1, key06)}},
        {"the journal full", true, JournalledEdit::NotFlushedNorJournalled, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DatafileFolder own;
        WriteFileBytes("prefs.f", PrefsFile({Pref(0, 6, "1")}));
        if (c.journalFull)
            WriteFileBytes("updates.f", FullJournal());
        dbPreferences preferences;
        // Every flush of prefs.f fails while this is set; it is cleared straight after the write
        // so that the later Flush() can succeed and the next case starts clean.
        platform::FailFlushesOf("prefs.f");
        const JournalledEdit outcome = preferences.SetInt(0, 6, 4);
        platform::FailFlushesOf("");
        EXPECT_EQ(outcome, c.outcome);
        // In both cases the last error names the failed flush, not the full journal.
        EXPECT_EQ(LastContext(), "Error flushing \"prefs.f\"");
        EXPECT_EQ(preferences.GetInt(0, 6, 0), 4);
        // A full journal holds its 17600 earlier entries, so the list is compared only when the
        // journal took the entry.
        if (!c.journalFull) {
            EXPECT_EQ(Journal(), c.journal);
        }
        // Flushed at the next chance.
        EXPECT_TRUE(preferences.Flush());
        EXPECT_EQ(PreferenceValueBytes(0, 6), PaddedValue("4"));
    }
    EXPECT_EQ(errors.Text(), "");
}

TEST_F(Preferences, CursorOverTheFile)
{
    dbPreferences preferences;
    Preference record;
    EXPECT_EQ(preferences.Count(), 0u);
    EXPECT_FALSE(preferences.First(record));
    EXPECT_FALSE(preferences.Last(record));
    EXPECT_FALSE(preferences.Next(record));
    EXPECT_FALSE(preferences.Prev(record));
    EXPECT_FALSE(preferences.Read(record));

    // Written out of key order, (1, 0) first, then (0, 2), then (0, 1); First reads "a", so the
    // cursor moves in (section, variable) order, not in write order.
    ASSERT_TRUE(preferences.Write(Pref(1, 0, "c")));
    ASSERT_TRUE(preferences.Write(Pref(0, 2, "b")));
    ASSERT_TRUE(preferences.Write(Pref(0, 1, "a")));
    EXPECT_EQ(preferences.Count(), 3u);

    std::string seen;
    // Appends the value the cursor read, or "-" where a move fails.
    auto step = [&](bool moved) {
        seen += moved ? record.Valor : "-";
    };
    step(preferences.First(record));
    step(preferences.Next(record));
    step(preferences.Next(record));
    step(preferences.Next(record));  // at the last: stays
    step(preferences.Read(record));
    step(preferences.Prev(record));
    step(preferences.Prev(record));
    step(preferences.Prev(record));  // at the first
    step(preferences.Last(record));
    // Traced: a, b, c, then a failed Next gives "-" and leaves Read on c; Prev gives b and a,
    // fails at the first with "-", and Last gives c.
    EXPECT_EQ(seen, "abc-cba-c");
    EXPECT_EQ(errors.Text(), "");
}
