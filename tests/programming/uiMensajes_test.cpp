// The register messages editor over a messages.f written beforehand: all 413
// messages by their identifiers, the search over identifiers and texts, a
// text edit stored in code page 850 and cut to 49 characters, and what a
// refused write leaves.
#include "programming/uiMensajes.h"

#include "editors/EditorTestSupport.h"
#include "programming/MessageIdentifiers.h"
#include "support/ReopenedFile.h"

#include <cstdio>
#include <set>

namespace {

using editortest::Boxes;
using editortest::ColumnTexts;
using editortest::ForBothRegisters;
using editortest::Shown;
using editortest::TypeIn;

// The view column that TypeIn edits to change a message's text in these tests.
enum : int { TextColumn = 1 };

// Value-initialising the Message zeroes every Texto byte past the text, and snprintf cuts a long
// text to sizeof Texto - 1 bytes and always ends it with a zero.
Message MessageRecord(unsigned number, const char* text)
{
    Message message{};
    message.Numero = static_cast<uint16_t>(number);
    std::snprintf(message.Texto, sizeof message.Texto, "%s", text);
    return message;
}

// The journal entries on disk, read with Message::KeySize; the tests compare them against
// ForBothRegisters lists.
std::vector<std::string> MessageJournal()
{
    return editortest::JournalOnDisk(Message::KeySize);
}

class MensajesTest : public editortest::EditorTest {
protected:
    // Reads the identifier column of the list, one text per row in row order.
    std::vector<std::string> Identifiers(uiMensajes& editor)
    {
        return ColumnTexts(editor.View(), editor.Columns().identifier);
    }
    std::vector<std::string> Texts(uiMensajes& editor) { return ColumnTexts(editor.View(), editor.Columns().text); }
    // The row of a message number in the list; -1 when it is not listed.
    int RowOf(uiMensajes& editor, unsigned number)
    {
        int row = 0;
        for (const Gtk::TreeModel::Row& each : editor.Store()->children()) {
            if (each[editor.Columns().number] == number)
                return row;
            ++row;
        }
        return -1;
    }
    // Setting the entry alone does not refilter the list; the click does, and Flush runs the
    // pending GUI work so the identifiers read are the refilled ones.
    std::vector<std::string> Search(uiMensajes& editor, const std::string& text)
    {
        editor.SearchEntry().set_text(text);
        editor.SearchButton().clicked();
        gui::Flush();
        return Identifiers(editor);
    }
};

}  // namespace

TEST_F(MensajesTest, AnEmptyFileListsAll413MessagesByTheirIdentifiers)
{
    WriteFile<Message>({});
    uiMensajes editor;
    Shown<uiMensajes> shown(editor);
    EXPECT_EQ(editor.get_title(), "Modificación de Mensajes");
    const std::vector<std::string> identifiers = Identifiers(editor);
    ASSERT_EQ(identifiers.size(), 413u);
    // With no records, each message's text cell shows its own identifier.
    EXPECT_EQ(Texts(editor), identifiers);
    EXPECT_EQ(identifiers[0], "NO_CONFIG_FILE_FOR_DRIVERS");
    EXPECT_EQ(identifiers[20], "JANUARY");
    EXPECT_EQ(identifiers[412], "INIT_DONE");
    // Putting the identifiers in a set and still counting 413 proves that no identifier repeats.
    EXPECT_EQ(std::set<std::string>(identifiers.begin(), identifiers.end()).size(), 413u);
    for (const std::string& identifier : identifiers) {
        EXPECT_LE(identifier.size(), 32u);
        EXPECT_EQ(identifier.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"), std::string::npos)
            << identifier;
    }
    // Nothing written while only looking.
    EXPECT_TRUE(OnDisk<Message>().empty());
}

TEST_F(MensajesTest, ATextEditIsStoredCutTo49AndJournalled)
{
    // Message 500 lies past the 413 listed rows; it stays on disk but is never shown.
    WriteFile<Message>({MessageRecord(21, "Febrero"), MessageRecord(500, "fuera de la tabla")});
    uiMensajes editor;
    Shown<uiMensajes> shown(editor);
    // Row numbers are message numbers here, so row 21 holds message 21.
    EXPECT_EQ(Texts(editor)[21], "Febrero");
    EXPECT_EQ(Identifiers(editor).size(), 413u);  // 500 is never listed

    // "Enero ñandú " is 12 characters, so with 48 x this is 60 characters, and cutting to 49 keeps
    // 37 x; the cut at 107 counts characters through Glib::ustring, not UTF-8 bytes.
    const std::string sixty = "Enero ñandú " + std::string(48, 'x');
    {
        Boxes boxes;
        TypeIn(editor.View(), 20, TextColumn, sixty);
        // The same text, and a message without a record set to its own
        // identifier, store nothing.
        TypeIn(editor.View(), 21, TextColumn, "Febrero");
        TypeIn(editor.View(), 22, TextColumn, "MARCH");
        // No box appeared for any of the three edits.
        EXPECT_TRUE(boxes.seen.empty());
    }
    const std::string cut = Glib::ustring(sixty).substr(0, 49);
    EXPECT_EQ(Texts(editor)[20], cut);

    // Message 20 added in code page 850, its 49 characters and the zeros.
    std::vector<Message> onDisk = OnDisk<Message>();
    // The two records written first stay on disk, and message 20 is added after them as the third
    // record.
    ASSERT_EQ(onDisk.size(), 3u);
    const Message& enero = onDisk[2];
    EXPECT_EQ(enero.Numero, 20u);
    // In code page 850 the two accented letters take one byte each, so the 49 characters fill 49
    // bytes.
    const std::string expected = "Enero \xA4" "and\xA3 " + std::string(37, 'x');
    ASSERT_EQ(expected.size(), 49u);
    // Fifty bytes are compared: the 49 of text and the zero that ends it.
    EXPECT_EQ(std::string(enero.Texto, 50), expected + '\0');
    // There is one entry, for message 20 only; the unchanged texts at 103 and 104 journal nothing.
    EXPECT_EQ(MessageJournal(), ForBothRegisters({"8 C 20"}));
}

TEST_F(MensajesTest, SearchFindsIdentifiersAndTextsWithoutCaseOrAccents)
{
    WriteFile<Message>({MessageRecord(20, "ENERO"), MessageRecord(349, "ANULACION"),
                        MessageRecord(54, "Pulse tecla: anulaci\xA2n"), MessageRecord(100, "void1 aparte")});
    uiMensajes editor;
    Shown<uiMensajes> shown(editor);
    const struct {
        const char* search;
        std::vector<std::string> found;
    } cases[] = {
        {"january", {"JANUARY"}},
        {"enero", {"JANUARY"}},
        {"VOID1", {"T_VOID1", "R1", "REPORTE_VOID1", "INVALID_VOID1", "VOID1_SOBRE_VOID1", "VOID1_ESTADO_INVALIDO",
                   "REPORTE_VOID1_ON_VOID3", "T_VOID1_ON_VOID3"}},
        {"anulaci\xC3\xB3n", {"PRESS_KEY", "DESCRIPCION_ANULACION"}},
        {"ANULACION", {"PRESS_KEY", "DESCRIPCION_ANULACION"}},
        {"no est\xC3\xA1 en ninguno", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        EXPECT_EQ(Search(editor, c.search), c.found);
    }
    // Typing alone changes nothing; the empty text lists all again.
    editor.SearchEntry().set_text("JANUARY");
    gui::Flush();
    EXPECT_TRUE(Identifiers(editor).empty());
    EXPECT_EQ(Search(editor, "").size(), 413u);
}

// A text messages.f refuses: the message naming the number, the stored text
// back in the cell, nothing journalled.
TEST_F(MensajesTest, ARefusedWriteIsNotJournalledAndTheCellShowsTheStoredText)
{
    WriteFile<Message>({MessageRecord(20, "Enero")});
    const std::string before = folder.Read("messages.f");
    {
        uiMensajes editor;
        Shown<uiMensajes> shown(editor);
        Boxes boxes;
        {
            // While this is in scope, messages.f is reopened read-only and every write to it
            // fails.
            ReopenedFile unwritable("messages.f", O_RDONLY);
            ASSERT_EQ(unwritable.Count(), 1u);
            // Message 20 has a record and 21 does not; both writes are refused, and each one shows
            // its own box.
            TypeIn(editor.View(), 20, TextColumn, "Ene");
            TypeIn(editor.View(), 21, TextColumn, "Feb");
        }
        const std::string why = ": (messages.f: Error writing on \"messages.f\": Error de escritura)";
        EXPECT_EQ(boxes.Shown(), (std::vector<std::string>{"error: No se pudo actualizar mensaje 20" + why,
                                                            "error: No se pudo actualizar mensaje 21" + why}));
        EXPECT_EQ(Texts(editor)[20], "Enero");
        // Message 21 has no record, so its cell goes back to its identifier.
        EXPECT_EQ(Texts(editor)[21], "FEBRUARY");
    }
    // A refused write leaves the file byte for byte as it was.
    EXPECT_EQ(folder.Read("messages.f"), before);
    EXPECT_TRUE(MessageJournal().empty());
}
