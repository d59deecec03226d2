// The ticket header and trailer lines on a real prefs.f, edited in the grids
// the way the user does it: typed cells and clicked check boxes, each edit
// stored at once as the register reads it (0xF4, centring blanks, 45 or 22
// columns) and journalled for every target register; a store that fails is
// not journalled and the row shows the stored line again.
#include "programming/uiHeaders.h"

#include "ProgrammingTestSupport.h"
#include "base/Errors.h"

namespace {

using programmingtest::ProgrammingTest;

enum Column { Text, Double, Centred, Visible };
enum Panel { TradeName, Header, Trailer };

// Each row as "line|text|double centred visible".
std::vector<std::string> Rows(uiHeaders& dialog, unsigned panel)
{
    const uiHeaders::HeaderTrailerModelColumns& c = dialog.Columns();
    std::vector<std::string> rows;
    for (const Gtk::TreeRow& row : dialog.Panel(panel).store->children())
        rows.push_back(Glib::ustring(row[c.line]).raw() + "|" + Glib::ustring(row[c.text]).raw() + "|" +
                       (row[c.doubleWidth] ? "D" : "-") + (row[c.centred] ? "C" : "-") +
                       (row[c.visible] ? "V" : "-"));
    return rows;
}

Gtk::TreeViewColumn& ColumnOf(uiHeaders& dialog, unsigned panel, Column column)
{
    uiHeaders::HeaderTrailerPanel& p = dialog.Panel(panel);
    switch (column) {
    case Text:
        return p.text;
    case Double:
        return p.doubleWidth;
    case Centred:
        return p.centred;
    default:
        return p.visible;
    }
}

// Types the text into the row's "Texto" cell.
void Type(uiHeaders& dialog, unsigned panel, unsigned row, const std::string& text)
{
    gui::EditCell(dialog.Panel(panel).view, Gtk::TreePath(std::to_string(row)), ColumnOf(dialog, panel, Text),
                  text);
}

// Clicks a check box of the row.
void Click(uiHeaders& dialog, unsigned panel, unsigned row, Column column)
{
    gui::ClickCell(dialog.Panel(panel).view, Gtk::TreePath(std::to_string(row)), ColumnOf(dialog, panel, column));
}

using HeadersTest = ProgrammingTest;

}  // namespace

TEST_F(HeadersTest, ShowsTheStoredLines)
{
    uiHeaders empty;
    EXPECT_EQ(Rows(empty, TradeName), (std::vector<std::string>{"1||---", "2||---"}));
    EXPECT_EQ(Rows(empty, Header).size(), 7u);
    EXPECT_EQ(Rows(empty, Header)[6], "7||---");
    EXPECT_EQ(Rows(empty, Trailer), (std::vector<std::string>{"1||---", "2||---", "3||---"}));

    CloseAllDatafiles();
    WriteFileBytes("prefs.f",
                   PrefsFile({Pref(4, 1, "\xF4" + std::string(9, ' ') + "Kiosco"),
                              Pref(2, 1, std::string(21, ' ') + "abc"), Pref(2, 2, "  CUIT 20-1"),
                              Pref(2, 3, std::string(44, 'y')), Pref(2, 4, std::string(46, 'z')),
                              Pref(3, 1, "\xF4"), Pref(3, 2, std::string(22, ' ')),
                              Pref(3, 3, "Caf\x82")}));
    uiHeaders dialog;
    EXPECT_EQ(Rows(dialog, TradeName), (std::vector<std::string>{"1|Kiosco|DCV", "2||---"}));
    EXPECT_EQ(Rows(dialog, Header),
              (std::vector<std::string>{"1|abc|-CV", "2|  CUIT 20-1|--V", "3|" + std::string(44, 'y') + "|-CV",
                                        "4|" + std::string(46, 'z') + "|-CV", "5||---", "6||---", "7||---"}));
    EXPECT_EQ(Rows(dialog, Trailer), (std::vector<std::string>{"1||D-V", "2||-CV", "3|Caf\xC3\xA9|--V"}));
}

// Each edit stores the line as the registers read it, once per target
// register; an edit that leaves the text as it was stores nothing.
TEST_F(HeadersTest, EachEditStoresItsLineAtOnce)
{
    const std::string fifty = std::string(40, 'a') + std::string(10, 'b');
    const struct {
        const char* name;
        std::function<void(uiHeaders&)> edit;
        unsigned panel, row;
        std::string stored;   // of the row's line afterwards
        std::string shown;    // the row afterwards
        bool journalled;
    } cases[] = {
        {"typing into a hidden line shows and stores it",
         [](uiHeaders& d) { Type(d, Header, 0, "Kiosco"); }, Header, 0, "Kiosco",
         "1|Kiosco|--V", true},
        {"50 characters keep 45",
         [&](uiHeaders& d) { Type(d, Trailer, 2, fifty); }, Trailer, 2,
         fifty.substr(0, 45), "3|" + fifty.substr(0, 45) + "|--V", true},
        {"centred",
         [](uiHeaders& d) {
             Type(d, Header, 1, "abc");
             Click(d, Header, 1, Centred);
         },
         Header, 1, std::string(21, ' ') + "abc", "2|abc|-CV", true},
        {"double width centred",
         [](uiHeaders& d) {
             Type(d, TradeName, 1, "abc");
             Click(d, TradeName, 1, Double);
             Click(d, TradeName, 1, Centred);
         },
         TradeName, 1, "\xF4" + std::string(9, ' ') + "abc", "2|abc|DCV", true},
        {"double width stores 22 of 40 and the grid keeps 40",
         [](uiHeaders& d) {
             Type(d, Header, 3, std::string(40, 'q'));
             Click(d, Header, 3, Double);
         },
         Header, 3, "\xF4" + std::string(22, 'q'), "4|" + std::string(40, 'q') + "|D-V", true},
        {"in double width typing keeps 22",
         [&](uiHeaders& d) {
             Click(d, Header, 5, Double);
             Type(d, Header, 5, fifty);
         },
         Header, 5, "\xF4" + fifty.substr(0, 22), "6|" + fifty.substr(0, 22) + "|D-V", true},
        {"hidden again: an empty value, the text stays in the grid",
         [](uiHeaders& d) {
             Type(d, Header, 6, "Gracias");
             Click(d, Header, 6, Visible);
         },
         Header, 6, "", "7|Gracias|---", true},
        {"an accented letter in code page 850",
         [](uiHeaders& d) { Type(d, Trailer, 0, "Caf\xC3\xA9"); }, Trailer, 0, "Caf\x82",
         "1|Caf\xC3\xA9|--V", true},
        {"the same text again stores nothing",
         [](uiHeaders& d) { Type(d, Trailer, 1, ""); }, Trailer, 1, "(none)", "2||---",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DatafileFolder own;
        WriteFileBytes("prefs.f", PrefsFile({}));
        uiHeaders dialog;
        RunWith(dialog, [&](gui::Script& script) {
            script.Do("edit", [&] {
                c.edit(dialog);
                dialog.AcceptButton().clicked();
            });
        });
        const int section = c.panel == TradeName ? 4 : c.panel == Header ? 2 : 3;
        const int variable = static_cast<int>(c.row) + 1;
        EXPECT_EQ(StoredPreference(section, variable), c.stored);
        EXPECT_EQ(Rows(dialog, c.panel).at(c.row), c.shown);
        const std::vector<JournalEntry> journal = JournalEntries(2);
        if (c.journalled)
            EXPECT_EQ(journal, PrefEntries({PrefKey(section, variable)}));
        else
            EXPECT_TRUE(journal.empty());
    }
}

// prefs.f full (100 records) refuses a new line: the store's warning, no
// journal entry, and the row shows the line as prefs.f holds it.
TEST_F(HeadersTest, ARefusedStoreIsNotJournalledAndTheRowShowsTheStoredLine)
{
    std::vector<Preference> full;
    for (int i = 0; i < 100; ++i)
        full.push_back(Pref(6 + i / 50, i % 50, "x"));
    WriteFileBytes("prefs.f", PrefsFile(full));
    const std::string before = FileBytes("prefs.f");

    uiHeaders dialog;
    gui::SeenBox warning;
    RunWith(dialog, [&](gui::Script& script) {
        script.Do("type a line", [&] { Type(dialog, Header, 0, "Kiosco"); });
        gui::AnswerNextBox(script, Gtk::RESPONSE_OK, &warning);
        script.When("the box is gone", [] { return gui::OpenMessageBox() == nullptr; },
                    [&] { dialog.AcceptButton().clicked(); });
    });
    EXPECT_EQ(warning.type, Gtk::MESSAGE_WARNING);
    EXPECT_EQ(warning.text, std::string(FindErrorText(2)) + ": Preferencias: Base de datos llena (100 registros)");
    EXPECT_EQ(Rows(dialog, Header)[0], "1||---");
    EXPECT_EQ(FileBytes("prefs.f"), before);
    EXPECT_TRUE(JournalEntries(2).empty());
}
