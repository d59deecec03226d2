// The keyboard editor on a real keyboard.f: the records it gives the keys
// (bytes and journal entries), where the keys stand, what each key shows of
// its programming, the numeric pad, a file that refuses the new records, the
// mode key in prefs.f, and a key shown afresh after its dialog.
#include "programming/uiKeyboard.h"

#include "KeyboardTestSupport.h"
#include "ProgrammingTestSupport.h"
#include "programming/uiKey.h"
#include "support/DiskChanges.h"
#include "support/ReopenedFile.h"

namespace {

using editortest::Boxes;
using keyboardtest::Key;
using keyboardtest::KeyCodes;
using keyboardtest::NewKeys;
using programmingtest::ProgrammingTest;
using programmingtest::TopWindow;

int Attachment(Gtk::Table& grid, Gtk::Widget& child, const char* property)
{
    guint value = 0;
    gtk_container_child_get(GTK_CONTAINER(grid.gobj()), child.gobj(), property, &value, nullptr);
    return static_cast<int>(value);
}

std::string Place(uiKeyboard& keyboard, uiKeyboard::Button* key)
{
    if (key == nullptr)
        return "(none)";
    Gtk::Table& grid = *dynamic_cast<Gtk::Table*>(key->get_parent());
    return std::to_string(Attachment(grid, *key, "left-attach")) + "-" +
           std::to_string(Attachment(grid, *key, "right-attach")) + " " +
           std::to_string(Attachment(grid, *key, "top-attach")) + "-" +
           std::to_string(Attachment(grid, *key, "bottom-attach"));
}

// The label's text with its font: "text (size, b for bold, i for italic)".
std::string LabelText(Gtk::Label& label)
{
    Pango::FontDescription font = label.get_modifier_style()->get_font();
    std::string shown = label.get_text().raw() + " (" + std::to_string(font.get_size() / Pango::SCALE);
    if (font.get_weight() == Pango::WEIGHT_BOLD)
        shown += "b";
    if (font.get_style() == Pango::STYLE_ITALIC)
        shown += "i";
    return shown + ")";
}

// The keyboard's records with the given ones in place of the new ones.
std::vector<KeyPrg> KeysWith(const std::vector<KeyPrg>& programmed)
{
    std::vector<KeyPrg> keys = NewKeys();
    for (const KeyPrg& key : programmed)
        for (KeyPrg& slot : keys)
            if (slot.Physical == key.Physical)
                slot = key;
    return keys;
}

class KeyboardTest : public ProgrammingTest {
};

}  // namespace

// Every key gets its record once: those keyboard.f holds stay as they are,
// the others are written in the order of the keyboard and journalled one by
// one, and put on the disk by one flush of keyboard.f before the grid shows
// them (the file then counts them); opening again writes nothing.
TEST_F(KeyboardTest, OpeningGivesEveryKeyItsRecordOnce)
{
    const KeyPrg paymentKey = Key('A', 2, 3);
    const KeyPrg seven = Key('7', 9, 0, 0, "x");
    const std::vector<std::pair<std::vector<KeyPrg>, std::string>> cases = {{{}, ""}, {{paymentKey, seven}, "A7"}};
    for (const auto& [stored, kept] : cases) {
        SCOPED_TRACE(kept);
        AppFolder here;
        WriteRecords<KeyPrg>(stored);
        const auto operations = diskchanges::Recorded([] {
            uiKeyboard keyboard;
            EXPECT_EQ(keyboard.get_title(), "Programación de Teclado");
        });
        EXPECT_TRUE(diskchanges::RecordChangesOf(operations, "keyboard.f").flushedAfter);
        EXPECT_EQ(diskchanges::FlushesOf(operations, "keyboard.f"), 1u);
        std::vector<KeyPrg> expected = stored;
        std::vector<std::string> changes;
        for (const KeyPrg& key : NewKeys(kept)) {
            expected.push_back(key);
            changes.push_back("14 C " + std::to_string(key.Physical));
        }
        ASSERT_EQ(expected.size(), 59u);
        EXPECT_EQ(here.Read("keyboard.f"), RecordFileImage<KeyPrg>(expected));
        EXPECT_EQ(Journal(), ForTargets(changes));

        const std::string journal = here.Read("updates.f");
        EXPECT_EQ(diskchanges::FlushesOf(diskchanges::Recorded([] { uiKeyboard again; }), "keyboard.f"), 0u);
        EXPECT_EQ(here.Read("keyboard.f"), RecordFileImage<KeyPrg>(expected));
        EXPECT_EQ(here.Read("updates.f"), journal);
    }
}

TEST_F(KeyboardTest, KeysStandOnTheGridOfSixRowsAndTwentyEightColumns)
{
    uiKeyboard keyboard;
    const struct {
        unsigned code;
        const char* legend;
        const char* place;
    } keys[] = {
        {'A', nullptr, "0-3 0-1"},    {'F', nullptr, "15-18 0-1"}, {'[', nullptr, "19-21 0-1"},
        {')', nullptr, "25-28 0-1"},  {'_', nullptr, "6-9 2-3"},   {'\r', nullptr, "25-28 4-5"},
        {'|', nullptr, "0-3 5-6"},    {' ', nullptr, "25-28 5-6"}, {0, "7", "19-21 2-3"},
        {0, "00", "21-23 5-6"},       {0, ".", "23-25 5-6"},
    };
    for (const auto& key : keys) {
        SCOPED_TRACE(key.legend != nullptr ? key.legend : std::string(1, static_cast<char>(key.code)));
        EXPECT_EQ(Place(keyboard, key.legend != nullptr ? keyboard.PadButton(key.legend) : keyboard.KeyButton(key.code)),
                  key.place);
    }
}

// What a key shows: its code, its parameter's description (ten characters
// at most) and its letters (or its function in program mode).
TEST_F(KeyboardTest, EachKeyShowsHowItIsProgrammed)
{
    Departamento bakery{};
    bakery.Numero = 1;
    std::strcpy(bakery.Descripcion, "Panader\xA1" "a fina");  // Panadería
    WriteRecords<Departamento>({bakery});
    const struct {
        KeyPrg key;
        const char* code;
        const char* description;
        const char* letters;
    } cases[] = {
        {Key('A', 35), "41h (8)", "Susp/Recup (8)", " (9i)"},
        {Key('B', 12), "42h (8)", "Cancela... (8)", " (9i)"},
        {Key('C', 2, 9), "43h (8)", "Medio d... (8)", " (9i)"},
        {Key('D', 3, 1), "44h (8)", "Panader... (8)", " (9i)"},
        {Key('E', 0, 0, 6, " "), "45h (8)", "(libre) (8)", "[Espacio] (9b)"},
        {Key('F', 0, 0, 6, "\xA5u"), "46h (8)", "(libre) (8)", "Ñu (9b)"},
        {Key('G', 0, 0, 99), "47h (8)", "(libre) (8)", "Familia desconocida (9i)"},
        {Key('H', 0, 0, 16), "48h (8)", "(libre) (8)", "Atrás (9i)"},
        {Key('\r', 5), "0dh (8)", "Familia... (8)", " (9i)"},
    };
    std::vector<KeyPrg> programmed;
    for (const auto& c : cases)
        programmed.push_back(c.key);
    WriteRecords<KeyPrg>(KeysWith(programmed));
    uiKeyboard keyboard;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        uiKeyboard::Button* key = keyboard.KeyButton(c.key.Physical);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(LabelText(key->CodeLabel()), c.code);
        EXPECT_EQ(LabelText(key->DescriptionLabel()), c.description);
        EXPECT_EQ(LabelText(key->LetterLabel()), c.letters);
    }
    EXPECT_TRUE(Journal().empty());
}

// The numeric pad shows its legends and cannot be clicked; its digit keys
// are programmed through their own records, which it does not show.
TEST_F(KeyboardTest, TheNumericPadShowsItsLegends)
{
    uiKeyboard keyboard;
    for (const char* legend : {"0", "00", "1", "9", "."}) {
        SCOPED_TRACE(legend);
        uiKeyboard::Button* key = keyboard.PadButton(legend);
        ASSERT_NE(key, nullptr);
        EXPECT_FALSE(key->get_sensitive());
        EXPECT_EQ(LabelText(key->DescriptionLabel()), std::string(legend) + " (8b)");
        EXPECT_EQ(keyboard.KeyButton(static_cast<unsigned char>(legend[0])), nullptr);
    }
}

// keyboard.f refuses the new records: the keys without one are left out,
// without a message, and nothing is journalled.
TEST_F(KeyboardTest, KeysWhoseRecordCannotBeWrittenAreLeftOut)
{
    WriteRecords<KeyPrg>({Key('A', 9)});
    const std::string before = folder.Read("keyboard.f");
    GetDataFile<KeyPrg>(false);
    uiWindow parent;
    parent.Run(false);
    Boxes boxes;
    {
        ReopenedFile unwritable("keyboard.f", O_RDONLY);
        ASSERT_EQ(unwritable.Count(), 1u);
        uiKeyboard keyboard;
        gui::Flush();
        ASSERT_NE(keyboard.KeyButton('A'), nullptr);
        for (char code : KeyCodes) {
            if (code != 'A') {
                EXPECT_EQ(keyboard.KeyButton(static_cast<unsigned char>(code)), nullptr) << static_cast<int>(code);
            }
        }
        EXPECT_NE(keyboard.PadButton("00"), nullptr);
        EXPECT_EQ(keyboard.PadButton("7"), nullptr);
    }
    parent.Close();
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_EQ(folder.Read("keyboard.f"), before);
    EXPECT_TRUE(Journal().empty());
}

// updates.f refuses the new records' entries: said once, and the keys stand
// with their records written.
TEST_F(KeyboardTest, AJournalThatRefusesTheNewKeysIsSaidOnce)
{
    WriteRecords<Updates::Record>({});
    const std::string journal = folder.Read("updates.f");
    GetDataFile<KeyPrg>(false);
    Updates().Summary();
    uiWindow parent;
    parent.Run(false);
    Boxes boxes;
    {
        ReopenedFile unwritable("updates.f", O_RDONLY);
        ASSERT_EQ(unwritable.Count(), 1u);
        uiKeyboard keyboard;
        gui::Flush();
        EXPECT_NE(keyboard.KeyButton(' '), nullptr);
    }
    parent.Close();
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].rfind("error: No se pudo anotar el cambio de tecla 41h para las cajas: (updates.f: ", 0),
              0u)
        << boxes.Shown()[0];
    ASSERT_TRUE(FlushSharedFiles<KeyPrg>());
    EXPECT_EQ(folder.Read("keyboard.f"), RecordFileImage<KeyPrg>(NewKeys()));
    EXPECT_EQ(folder.Read("updates.f"), journal);
}

// The mode key is ticked when prefs.f holds a number other than 0 for it;
// "Aceptar" stores 1 or 0 when that changes it, closing the window stores
// nothing.
TEST_F(KeyboardTest, TheModeKeyIsStoredWithAceptar)
{
    WriteRecords<KeyPrg>(NewKeys());
    const struct {
        const char* stored;  // null: no record
        bool ticked;
    } cases[] = {{nullptr, false}, {"0", false}, {"1", true}, {"2", true}, {"S\xA1", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored != nullptr ? c.stored : "(none)");
        for (bool accept : {false, true}) {
            CloseAllDatafiles();
            WriteFileBytes("prefs.f", PrefsFile(c.stored != nullptr ? std::vector<Preference>{Pref(0, 11, c.stored)}
                                                                    : std::vector<Preference>{}));
            WriteFileBytes("updates.f", "");
            uiKeyboard keyboard;
            EXPECT_EQ(keyboard.ModeKeyButton().get_label(), "Usar llave de modo");
            EXPECT_EQ(keyboard.ModeKeyButton().get_active(), c.ticked);
            RunWith(keyboard, [&](gui::Script& script) {
                script.Do("tick it the other way, then leave", [&] {
                    keyboard.ModeKeyButton().set_active(!c.ticked);
                    if (accept)
                        keyboard.AcceptButton().clicked();
                    else
                        gui::CloseFromWindowManager(keyboard);
                });
            });
            EXPECT_EQ(StoredPreference(0, 11), accept ? (c.ticked ? "0" : "1") : c.stored != nullptr ? c.stored : "(none)");
            EXPECT_EQ(JournalEntries(2), accept ? PrefEntries({PrefKey(0, 11)}) : std::vector<JournalEntry>{});
        }
    }
}

// A key is read from keyboard.f again once its dialog is left, also when it
// was cancelled.
TEST_F(KeyboardTest, AKeyShowsItsRecordAfterItsDialogEvenWhenCancelled)
{
    WriteRecords<KeyPrg>(NewKeys());
    uiKeyboard keyboard;
    uiKeyboard::Button& key = *keyboard.KeyButton('A');
    EXPECT_EQ(key.DescriptionLabel().get_text(), "(libre)");
    RunWith(keyboard, [&](gui::Script& script) {
        script.Do("click the key", [&] { key.clicked(); });
        script.When(
            "the key's dialog", [] { return TopWindow<uiKey>() != nullptr; },
            [&] {
                EXPECT_EQ(TopWindow<uiKey>()->Key().Physical, 'A');
                // Meanwhile the key is programmed elsewhere.
                ASSERT_TRUE(GetDataFile<KeyPrg>(false)->Write(Key('A', 9, 0, 6, "S")));
                TopWindow<uiKey>()->CancelButton().clicked();
            });
        script.When(
            "the keyboard again", [&] { return TopWindow<uiKeyboard>() == &keyboard; },
            [&] {
                EXPECT_EQ(key.DescriptionLabel().get_text(), "Subtotal");
                EXPECT_EQ(key.LetterLabel().get_text(), "S");
                gui::CloseFromWindowManager(keyboard);
            });
    });
}
