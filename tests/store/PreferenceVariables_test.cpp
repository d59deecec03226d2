// The preference keys over a real prefs.f: the defaults of a file without
// records, the text each kind of value is stored as under its key, how words
// and flags read back, storing only what changed, and the stored ticket line.
#include "store/PreferenceVariables.h"

#include "base/IniFile.h"
#include "store/JournalledEdit.h"
#include "store/Preferences.h"
#include "support/CaptureOutput.h"
#include "support/JournalEntries.h"
#include "support/PreferenceFiles.h"
#include "support/RecordStore.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using P = PreferenceId;

// Every test starts from a prefs.f with no records and from empty host settings. TearDown empties
// them again because HostSettings is shared by all tests. Without that, a DefaultPassword set by
// one test would change the defaults another test reads.
class PreferenceVariablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HostSettings = IniFile();
        // PrefsFile({}) gives a file with no records, so every read in the first test must fall
        // back to a default and Count() stays 0.
        WriteFileBytes("prefs.f", PrefsFile({}));
    }
    void TearDown() override { HostSettings = IniFile(); }
    DatafileFolder folder;
    // Captures standard error (descriptor 2) for the whole test; the tests end by expecting it
    // empty, so a store or read that prints anything fails them.
    CaptureOutput errors{2};
};

}  // namespace

TEST_F(PreferenceVariablesTest, AnEmptyFileReadsAsTheDefaults)
{
    // ProgrammingPassword takes its default from this host setting, which is why it reads 4711
    // below although the file holds nothing.
    HostSettings.SetString("Programming", "DefaultPassword", "4711");
    dbPreferences preferences;
    const struct {
        P id;
        std::string read;
    } integers[] = {{P::WeighPrefix, "23"}, {P::ProgrammingPassword, "4711"}, {P::StubCopies, "1"}};
    for (const auto& c : integers)
        EXPECT_EQ(std::to_string(ReadPreferenceInteger(preferences, c.id)), c.read)
            << PreferenceVariableOf(c.id).label;

    // These flags read as set when no record is under their key, the next list as clear; the label
    // streamed after each check names the key that failed.
    const P setFlags[] = {P::NormalizeAmounts, P::AccumulateItems, P::BottleReturnWarning,
                          P::CheckPaper,       P::PrintChange,     P::PrintOptionalLegends,
                          P::ReprintAfterPowerFailure};
    const P clearFlags[] = {P::SubtotalOnCustomerDisplay, P::CheckDrawer, P::ModeKey,
                            P::CustomerDisplay, P::FloatingCashier, P::SummerTime};
    for (P id : setFlags)
        EXPECT_TRUE(ReadPreferenceFlag(preferences, id)) << PreferenceVariableOf(id).label;
    for (P id : clearFlags)
        EXPECT_FALSE(ReadPreferenceFlag(preferences, id)) << PreferenceVariableOf(id).label;

    EXPECT_EQ(ReadPreferenceText(preferences, P::WeighCode), "Precio");
    EXPECT_EQ(ReadPreferenceText(preferences, P::CustomerEntryMode), "Din\xA0micos");
    EXPECT_EQ(ReadPreferenceText(preferences, P::VoidDescription), "");
    EXPECT_EQ(ReadPreferenceText(preferences, P::DateFormatName), "MMMDDYYYY");
    // Ticket lines are numbered from 1 to TicketLineCount(section) in each of the three sections,
    // and every one of them defaults to empty text.
    for (unsigned section : {HeaderSection, TrailerSection, TradeNameSection})
        for (unsigned line = 1; line <= TicketLineCount(section); ++line)
            EXPECT_EQ(ReadPreferenceText(preferences, TicketLineId(section, line)), "");
    EXPECT_EQ(ReadPreferenceAmount(preferences, P::LimitWithoutCustomerData).Value(), 1000.0);
    EXPECT_EQ(ReadPreferenceAmount(preferences, P::LimitWithCustomerData).Value(), 5000.0);
    EXPECT_EQ(ReadPreferenceAmount(preferences, P::LimitFinalConsumer).Value(), 1000.0);

    // Reading never creates a record.
    EXPECT_EQ(preferences.Count(), 0u);
    EXPECT_EQ(errors.Text(), "");
}

// Every key of the table, stored through its kind, lands under its (section,
// variable) with the text a register receives.
TEST_F(PreferenceVariablesTest, EachKeyIsStoredInItsKindsTextUnderItsKey)
{
    using Store = std::function<JournalledEdit(dbPreferences&)>;
    // Each helper wraps one store function in a closure that copies the key and value, so the
    // table can hold stores of four kinds as one type and run each against a fresh dbPreferences.
    auto flag = [](P id, bool value) -> Store {
        return [=](dbPreferences& p) { return StorePreferenceFlag(p, id, value); };
    };
    auto number = [](P id, int value) -> Store {
        return [=](dbPreferences& p) { return StorePreferenceInteger(p, id, value); };
    };
    auto text = [](P id, std::string value) -> Store {
        return [=](dbPreferences& p) { return StorePreferenceText(p, id, value); };
    };
    auto amount = [](P id, double value) -> Store {
        return [=](dbPreferences& p) {
            // Amounts have no store of their own: PreferenceText formats the Amount and that text
            // is stored, with two decimals and rounding, 5000.004 giving 5000.00 and 0.125 giving
            // 0.13.
            return StorePreferenceText(p, id, PreferenceText(id, Numerics::Amount(value)));
        };
    };
    // The expected texts show that each flag has its own stored form: AccumulateItems, SummerTime
    // and the flags of section 5 store words, while the other flags of section 0 store the digits
    // 1 and 0.
    const struct {
        Store store;
        int section, variable;
        std::string stored;
    } cases[] = {
        {number(P::WeighPrefix, 20), 0, 0, "20"},
        {text(P::WeighCode, WeighCodeWord(true)), 0, 1, "Peso"},
        {number(P::ProgrammingPassword, 999999999), 0, 2, "999999999"},
        {flag(P::NormalizeAmounts, false), 0, 3, "0"},
        {text(P::CustomerEntryMode, CustomerEntryWord('S')), 0, 4, "Est\xA0ticos"},
        {flag(P::AccumulateItems, true), 0, 5, "S\xA1"},
        {number(P::StubCopies, 5), 0, 6, "5"},
        {flag(P::BottleReturnWarning, true), 0, 7, "1"},
        {text(P::VoidDescription, "Anulado 100%"), 0, 8, "Anulado 100%"},
        {flag(P::SubtotalOnCustomerDisplay, true), 0, 9, "1"},
        {flag(P::CheckDrawer, true), 0, 10, "1"},
        {flag(P::ModeKey, true), 0, 11, "1"},
        {flag(P::CustomerDisplay, true), 0, 12, "1"},
        {flag(P::FloatingCashier, false), 0, 13, "0"},
        {flag(P::CheckPaper, false), 0, 14, "0"},
        {text(P::DateFormatName, DateFormatNameOf(8)), 1, 0, "MMDDYYYY"},
        {flag(P::SummerTime, false), 1, 1, "No"},
        {text(TicketLineId(HeaderSection, 7), "Gracias"), 2, 7, "Gracias"},
        {text(TicketLineId(TrailerSection, 1), "Vuelva"), 3, 1, "Vuelva"},
        {text(TicketLineId(TradeNameSection, 2), "\xF4Kiosco"), 4, 2, "\xF4Kiosco"},
        {amount(P::LimitWithoutCustomerData, 1000), 5, 0, "1000.00"},
        {amount(P::LimitWithCustomerData, 5000.004), 5, 1, "5000.00"},
        {amount(P::LimitFinalConsumer, 0.125), 5, 2, "0.13"},
        {flag(P::PrintChange, false), 5, 4, "No"},
        {flag(P::PrintOptionalLegends, true), 5, 5, "S\xA1"},
        {flag(P::ReprintAfterPowerFailure, false), 5, 6, "No"},
    };
    // prefs.f is not reset between cases, so the records of earlier cases stay in it; each case
    // checks only its own (section, variable) through a new dbPreferences.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.section) + "," + std::to_string(c.variable));
        dbPreferences preferences;
        ASSERT_EQ(c.store(preferences), JournalledEdit::Done);
        // PaddedValue covers the whole value field, so the bytes after the text must match as well
        // as the text itself.
        EXPECT_EQ(PreferenceValueBytes(c.section, c.variable), PaddedValue(c.stored));
    }
    EXPECT_EQ(errors.Text(), "");
}

TEST_F(PreferenceVariablesTest, WordsAndFlagsReadBackWhicheverWriterWroteThem)
{
    // Word matching differs by key. The weigh code reads as weight for PESO or peso, but as price
    // for P or empty. Entry-mode words also match in lower case, and unknown or empty ones read as
    // D. Date format names match only in their exact case: ddmmyyyy gives 0 where DDMMYYYY gives
    // 6. Flags read as set from 1, y or the yes word and as clear from 0 or No, whichever writer
    // stored them.
    const struct {
        P id;
        std::string stored;
        std::string reads;
    } cases[] = {
        {P::WeighCode, "PESO", "weight"},
        {P::WeighCode, "peso", "weight"},
        {P::WeighCode, "P", "price"},
        {P::WeighCode, "", "price"},
        {P::CustomerEntryMode, "est\xA0ticos", "S"},
        {P::CustomerEntryMode, "temporarios", "T"},
        {P::CustomerEntryMode, "Otro", "D"},
        {P::CustomerEntryMode, "", "D"},
        {P::CheckDrawer, "S\xA1", "set"},
        {P::CheckDrawer, "y", "set"},
        {P::CheckDrawer, "1", "set"},
        {P::CheckDrawer, "No", "clear"},
        {P::CheckDrawer, "0", "clear"},
        {P::AccumulateItems, "1", "set"},
        {P::AccumulateItems, "No", "clear"},
        {P::DateFormatName, "DDMMYYYY", "6"},
        {P::DateFormatName, "ddmmyyyy", "0"},
    };
    for (const auto& c : cases) {
        const PreferenceVariable& v = PreferenceVariableOf(c.id);
        SCOPED_TRACE(std::string(v.label) + " holding '" + c.stored + "'");
        DatafileFolder own;
        // The only record is the case's text under the key's own section and variable, taken from
        // the key table.
        WriteFileBytes("prefs.f", PrefsFile({Pref(v.section, v.variable, c.stored)}));
        dbPreferences preferences;
        std::string read;
        // The raw text is read first and handed to the word readers, so those readers are tested
        // on exactly the stored text.
        const std::string text = ReadPreferenceText(preferences, c.id);
        if (c.id == P::WeighCode)
            read = WeighCodeIsWeight(text.c_str()) ? "weight" : "price";
        else if (c.id == P::CustomerEntryMode)
            read = std::string(1, static_cast<char>(CustomerEntryCode(text.c_str())));
        else if (c.id == P::DateFormatName)
            read = std::to_string(DateFormatOfName(text.c_str()));
        else
            read = ReadPreferenceFlag(preferences, c.id) ? "set" : "clear";
        EXPECT_EQ(read, c.reads);
    }
}

// A value the record already holds makes no write and no journal entry; a
// missing record or another text is stored and journalled for every target.
TEST_F(PreferenceVariablesTest, OnlyAChangedValueIsStoredAndJournalled)
{
    HostSettings.SetString("Communications", "TargetNodes", "2, 5");
    // StubCopies already holds 3 at (0, 6) and NormalizeAmounts holds its word form at (0, 3);
    // FloatingCashier at (0, 13) has no record.
    WriteFileBytes("prefs.f", PrefsFile({Pref(0, 6, "3"), Pref(0, 3, "S\xA1")}));
    const std::string before = FileBytes("prefs.f");
    dbPreferences preferences;

    // Storing the very text the record holds returns Done, yet leaves prefs.f byte for byte the
    // same and journals nothing.
    ASSERT_EQ(StoreChangedPreference(preferences, P::StubCopies, PreferenceText(P::StubCopies, 3)),
              JournalledEdit::Done);
    EXPECT_EQ(FileBytes("prefs.f"), before);
    EXPECT_TRUE(JournalEntries(2).empty());

    // "Sí" reads as set, but a flag as number is stored "1".
    ASSERT_EQ(StoreChangedPreference(preferences, P::NormalizeAmounts, PreferenceText(P::NormalizeAmounts, true)),
              JournalledEdit::Done);
    // FloatingCashier has no record, so false is stored even though it matches the flag's default
    // reading; the comparison is with the stored record, not with what a read returns.
    ASSERT_EQ(StoreChangedPreference(preferences, P::FloatingCashier, PreferenceText(P::FloatingCashier, false)),
              JournalledEdit::Done);
    EXPECT_EQ(StoredPreference(0, 3), "1");
    EXPECT_EQ(StoredPreference(0, 13), "0");
    // Journal keys here are two bytes, the section then the variable: (0, 3) and (0, 13).
    const std::string key03("\0\x03", 2), key013("\0\x0D", 2);
    // There is one entry per target node for each change, node 2 before node 5, with the changes
    // in the order they were made.
    EXPECT_EQ(JournalEntries(2), (std::vector<JournalEntry>{{2, 15, 1, key03}, {5, 15, 1, key03},
                                                             {2, 15, 1, key013}, {5, 15, 1, key013}}));
}

TEST(TicketLine, BuildAndParse)
{
    const std::string abc = "abc";
    const std::string forty(40, 'x');
    const std::string mark = "\xF4";
    // The worked lengths: three letters centred get 21 leading blanks and an empty text 22. A
    // double-width line starts with the mark, then 9 blanks before three letters or 11 alone, and
    // its text is cut to 22 characters.
    const struct {
        const char* name;
        std::string text;
        bool doubleWidth, centred;
        std::string line;
        // Read back: text and flags.
        std::string readText;
        bool readDouble, readCentred;
    } cases[] = {
        {"centred three letters", abc, false, true, std::string(21, ' ') + abc, abc, false, true},
        {"centred double width", abc, true, true, mark + std::string(9, ' ') + abc, abc, true, true},
        {"centred, empty", "", false, true, std::string(22, ' '), "", false, true},
        {"centred double width, empty", "", true, true, mark + std::string(11, ' '), "", true, true},
        {"plain empty", "", false, false, "", "", false, false},
        {"double width, empty", "", true, false, mark, "", true, false},
        {"double width cut at 22", forty, true, false, mark + std::string(22, 'x'),
         std::string(22, 'x'), true, true},
        {"not centred keeps leading blanks", "  abc", false, false, "  abc", "  abc", false, false},
        {"44 characters read as centred", std::string(44, 'y'), false, false, std::string(44, 'y'),
         std::string(44, 'y'), false, true},
        {"46 characters centred get no blanks", std::string(46, 'z'), false, true,
         std::string(46, 'z'), std::string(46, 'z'), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line = BuildHeaderLine(c.text, c.doubleWidth, c.centred);
        EXPECT_EQ(line, c.line);
        // The outputs start opposite to the expected flags, so the checks fail unless
        // ParseHeaderLine sets both of them.
        bool doubleWidth = !c.readDouble, centred = !c.readCentred;
        // Read back, 44 characters built plain and the 22 kept of a double-width line count as
        // centred, while the blanks of "  abc" are kept as text and it reads as not centred.
        EXPECT_EQ(ParseHeaderLine(line, doubleWidth, centred), c.readText);
        EXPECT_EQ(doubleWidth, c.readDouble);
        EXPECT_EQ(centred, c.readCentred);
    }
}
