// The point-of-sale preferences form on a real prefs.f: what it shows, the
// texts "Aceptar" stores with one journal entry per register and changed
// variable, the cache and date globals that follow, "Cancelar", and date
// formats that write a day alike.
#include "programming/uiPreferences.h"

#include "ProgrammingTestSupport.h"
#include "base/DateTime.h"
#include "support/DiskChanges.h"

#include <cstring>
#include <set>

namespace {

using programmingtest::ProgrammingTest;

// A day whose day number equals its month, and one that does not.
const Date SameDayAndMonth(2024, 5, 5);
const Date OtherDay(2024, 3, 17);

// Every section-0 and section-1 variable the form stores, with a value that
// is not its default.
std::vector<Preference> EveryPreferenceSet()
{
    return {Pref(0, 0, "42"),         Pref(0, 1, "Peso"),   Pref(0, 2, "123456"),
            Pref(0, 3, "0"),          Pref(0, 4, "Temporarios"),
            Pref(0, 5, "No"),         Pref(0, 6, "3"),      Pref(0, 7, "0"),
            Pref(0, 8, "Anulaci\xA2n"), Pref(0, 9, "1"),    Pref(0, 10, "1"),
            Pref(0, 12, "1"),         Pref(0, 13, "1"),     Pref(0, 14, "0"),
            Pref(1, 0, "DDMMYYYY"),   Pref(1, 1, "S\xA1")};
}

// What the form shows, as one line.
std::string PreferencesShown(uiPreferences& form)
{
    std::string flags;
    for (unsigned i = 0; i < uiPreferences::FlagCount; ++i)
        flags += form.FlagButton(i).get_active() ? '1' : '0';
    return "prefix " + std::to_string(form.WeighPrefixSpin().get_value_as_int()) +
           (form.WeightButton().get_active() ? " Peso" : "") + (form.PriceButton().get_active() ? " Precio" : "") +
           " password " + std::to_string(form.PasswordSpin().get_value_as_int()) + " copies " +
           std::to_string(form.StubCopiesSpin().get_value_as_int()) + " void '" +
           form.VoidDescriptionEntry().get_text().raw() + "' flags " + flags + " customers '" +
           form.CustomerEntryCombo().get_entry()->get_text().raw() + "' date '" +
           form.DateFormatCombo().get_entry()->get_text().raw() + "' summer " +
           (form.SummerTimeButton().get_active() ? "1" : "0");
}

class PreferencesFormTest : public ProgrammingTest {
protected:
    // The cache and globals as the program has them after opening the
    // configuration.
    void LoadFrom(const std::vector<Preference>& records)
    {
        CloseAllDatafiles();
        WriteFileBytes("prefs.f", PrefsFile(records));
        LoadDateFormat();
        LoadGeneralPreferences();
    }

    void Accept(uiPreferences& form, const std::function<void()>& change)
    {
        RunWith(form, [&](gui::Script& script) {
            script.Do("change the form", change);
            script.Do("press Aceptar", [&] { form.AcceptButton().clicked(); });
        });
    }
};

}  // namespace

TEST_F(PreferencesFormTest, ShowsTheStoredValues)
{
    LoadFrom(EveryPreferenceSet());
    uiPreferences form(OtherDay);
    EXPECT_EQ(PreferencesShown(form), "prefix 42 Peso password 123456 copies 3 void 'Anulación' flags 00110110 "
                           "customers 'pero no guardarlo' date '17/03/2024 (DDMMYYYY)' summer 1");
    EXPECT_FALSE(form.PasswordSpin().get_visibility());

    // Nothing at all stored: the defaults.
    LoadFrom({});
    uiPreferences empty(OtherDay);
    EXPECT_EQ(PreferencesShown(empty), "prefix 23 Precio password 9361 copies 1 void '' flags 11001001 "
                            "customers 'y guardarlo' date 'Marzo 17, 2024 (MMMDDYYYY)' summer 0");
}

// On an empty prefs.f every one of the sixteen variables is stored, each in
// its own kind's text, once per target register.
TEST_F(PreferencesFormTest, AcceptOnAnEmptyFileStoresEveryVariableInItsText)
{
    LoadFrom({});
    uiPreferences form(OtherDay);
    Accept(form, [] {});

    const struct {
        int section, variable;
        std::string stored;
    } expected[] = {
        {0, 0, "23"}, {0, 1, "Precio"}, {0, 2, "9361"}, {0, 3, "1"},  {0, 7, "1"},
        {0, 9, "0"},  {0, 10, "0"},     {0, 14, "1"},   {0, 12, "0"}, {0, 13, "0"},
        {0, 6, "1"},  {0, 8, ""},       {0, 4, "Din\xA0micos"},       {0, 5, "S\xA1"},
        {1, 0, "MMMDDYYYY"},            {1, 1, "No"},
    };
    std::vector<std::string> keys;
    for (const auto& e : expected) {
        EXPECT_EQ(PreferenceValueBytes(e.section, e.variable), PaddedValue(e.stored))
            << e.section << "," << e.variable;
        keys.push_back(PrefKey(e.section, e.variable));
    }
    EXPECT_EQ(PreferenceValueBytes(0, 11), "(none)");
    EXPECT_EQ(JournalEntries(2), PrefEntries(keys));
}

// Only what changed reaches prefs.f and the journal; the cache and the date
// globals hold the new values at once.
TEST_F(PreferencesFormTest, AcceptStoresOnlyTheChangedVariablesAndTheCacheFollows)
{
    std::vector<Preference> records = EveryPreferenceSet();
    records.push_back(Pref(0, 11, "1"));
    LoadFrom(records);
    const std::string before = FileBytes("prefs.f");
    uiPreferences form(OtherDay);
    Accept(form, [&] {
        form.WeighPrefixSpin().set_value(150);  // clamped to 99
        form.PriceButton().set_active(true);
        form.FlagButton(0).set_active(true);    // Normalizar montos
        form.FlagButton(7).set_active(true);    // Acumular artículos
        form.VoidDescriptionEntry().set_text("Anulaci\xC3\xB3n 100% " + std::string(40, 'x'));
        form.CustomerEntryCombo().get_entry()->set_text("s\xC3\xB3lo si ya existe");
        form.DateFormatCombo().get_entry()->set_text("240317 (YYMMDD)");
        form.SummerTimeButton().set_active(false);
    });

    const std::string voidText = "Anulaci\xA2n 100% " + std::string(25, 'x');
    const struct {
        int section, variable;
        std::string stored;
    } changed[] = {
        {0, 0, "99"}, {0, 1, "Precio"}, {0, 3, "1"}, {0, 8, voidText},
        {0, 4, "Est\xA0ticos"}, {0, 5, "S\xA1"}, {1, 0, "YYMMDD"}, {1, 1, "No"},
    };
    std::vector<std::string> keys;
    for (const auto& c : changed) {
        EXPECT_EQ(PreferenceValueBytes(c.section, c.variable), PaddedValue(c.stored))
            << c.section << "," << c.variable;
        keys.push_back(PrefKey(c.section, c.variable));
    }
    EXPECT_EQ(JournalEntries(2), PrefEntries(keys));
    // The others are as they were, the mode key above all.
    for (const Preference& record : records) {
        bool isChanged = false;
        for (const auto& c : changed)
            isChanged |= c.section == record.Seccion && c.variable == record.Variable;
        if (!isChanged) {
            EXPECT_EQ(PreferenceValueBytes(record.Seccion, record.Variable), PaddedValue(record.Valor))
                << int(record.Seccion) << "," << int(record.Variable);
        }
    }

    EXPECT_EQ(GeneralPreferences.WeighPrefix, 99u);
    EXPECT_FALSE(GeneralPreferences.WeighCodeIsWeight);
    EXPECT_TRUE(GeneralPreferences.NormalizeAmounts);
    EXPECT_TRUE(GeneralPreferences.AccumulateItems);
    EXPECT_EQ(GeneralPreferences.CustomerEntryMode, uint32_t('S'));
    EXPECT_EQ(std::string(GeneralPreferences.VoidDescription), voidText);
    EXPECT_EQ(DateFormat, 1u);
    EXPECT_FALSE(UseSummerTime);
    EXPECT_NE(FileBytes("prefs.f"), before);
}

// The settings a form's "Aceptar" stores are on the disk when it closes, put
// there by one flush of prefs.f after the last of them.
TEST_F(PreferencesFormTest, AcceptPutsTheChangedVariablesOnTheDiskInOneFlush)
{
    LoadFrom(EveryPreferenceSet());
    uiPreferences form(OtherDay);
    const auto operations = diskchanges::Recorded([&] {
        Accept(form, [&] {
            form.WeighPrefixSpin().set_value(42);
            form.PriceButton().set_active(true);
            form.SummerTimeButton().set_active(false);
        });
    });
    const diskchanges::RecordChanges changes = diskchanges::RecordChangesOf(operations, "prefs.f");
    EXPECT_TRUE(changes.changed);
    EXPECT_TRUE(changes.flushedAfter);
    EXPECT_EQ(diskchanges::FlushesOf(operations, "prefs.f"), 1u);
    EXPECT_EQ(PreferenceValueBytes(0, 0), PaddedValue("42"));
}

TEST_F(PreferencesFormTest, CancelStoresNothingAndLeavesTheCache)
{
    LoadFrom(EveryPreferenceSet());
    const std::string prefs = FileBytes("prefs.f");
    const std::string journal = FileBytes("updates.f");
    const GeneralPreferencesRecord cache = GeneralPreferences;
    uiPreferences form(OtherDay);
    RunWith(form, [&](gui::Script& script) {
        script.Do("change and cancel", [&] {
            form.WeighPrefixSpin().set_value(7);
            form.FlagButton(3).set_active(false);
            form.DateFormatCombo().get_entry()->set_text("240317 (YYMMDD)");
            form.CancelButton().clicked();
        });
    });
    EXPECT_EQ(FileBytes("prefs.f"), prefs);
    EXPECT_EQ(FileBytes("updates.f"), journal);
    EXPECT_EQ(std::memcmp(&GeneralPreferences, &cache, sizeof cache), 0);
    EXPECT_EQ(DateFormat, 6u);
}

// On 5 May formats 5 and 7 (and 6 and 8) write the day alike: the list tells
// them apart, each choice stores its own format, and an accept that leaves
// the choice alone keeps the stored one.
TEST_F(PreferencesFormTest, DateFormatsThatWriteTheDayAlikeKeepTheirOwnChoice)
{
    const struct {
        const char* stored;
        const char* choose;  // null: leave the choice alone
        const char* expected;
    } cases[] = {
        {"DDMMYY", nullptr, "DDMMYY"},
        {"DDMMYYYY", nullptr, "DDMMYYYY"},
        {"MMDDYY", "05/05/24 (DDMMYY)", "DDMMYY"},
        {"DDMMYY", "05/05/24 (MMDDYY)", "MMDDYY"},
        {"MMDDYYYY", "05/05/2024 (DDMMYYYY)", "DDMMYYYY"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " then " + (c.choose ? c.choose : "nothing"));
        LoadFrom({Pref(1, 0, c.stored)});
        uiPreferences form(SameDayAndMonth);
        const std::vector<Glib::ustring> texts = form.DateFormatCombo().Texts();
        EXPECT_EQ(std::set<Glib::ustring>(texts.begin(), texts.end()).size(), 8u);
        Accept(form, [&] {
            if (c.choose)
                form.DateFormatCombo().get_entry()->set_text(c.choose);
        });
        EXPECT_EQ(StoredPreference(1, 0), c.expected);
        EXPECT_EQ(DateFormatNameOf(DateFormat), std::string(c.expected));
    }
}
