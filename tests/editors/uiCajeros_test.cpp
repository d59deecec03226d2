// The cashier editor over a cajeros.f written beforehand: what it lists, what
// each cell edit and button writes to the file and to the journal, what it
// refuses, and a renumbered cashier reaching a simulated register through the
// update dialog.
#include "editors/uiCajeros.h"

#include "EditorTestSupport.h"
#include "link/dialogs/DialogTestSupport.h"
#include "link/uiUpdate.h"
#include "store/engine/DatafileFormat.h"
#include "support/ReopenedFile.h"

#include <cstdio>

namespace {

using editortest::Boxes;
using editortest::ColumnTexts;
using editortest::ForBothRegisters;
using editortest::JournalOnDisk;
using editortest::Shown;
using editortest::TypeIn;

// The enumerators double as column indexes into the editor's view (get_column, TypeIn), so their
// order must stay number, name, key as the view lays them out.
enum CajeroColumn { NumberColumn, NameColumn, KeyColumn };

// The record starts zeroed so that byte images of whole records, padding included, compare equal;
// snprintf cuts the name to fit Nombre and always ends it, and a number above 65535 wraps when
// narrowed to uint16_t.
Cajero Cashier(unsigned number, const char* name, uint32_t key)
{
    Cajero cashier{};
    cashier.Numero = static_cast<uint16_t>(number);
    std::snprintf(cashier.Nombre, sizeof cashier.Nombre, "%s", name);
    cashier.Clave = key;
    return cashier;
}

// Each journal line names the target register, file 3, C for a written record or D for a deleted
// one, and the cashier's number, as the register test below spells out; the key size tells the
// reader how many bytes of each entry make the number.
std::vector<std::string> CashierJournal()
{
    return JournalOnDisk(Cajero::KeySize);
}

class CajerosTest : public editortest::EditorTest {
protected:
    // Reads back what the number column displays, row by row in the view's order, which need not
    // be numeric order.
    std::vector<std::string> Numbers(uiCajeros& editor)
    {
        return ColumnTexts(editor.View(), editor.Columns().number);
    }
    std::vector<std::string> Names(uiCajeros& editor) { return ColumnTexts(editor.View(), editor.Columns().name); }
};

// Names are kept as code page 850 bytes; the editor shows them as UTF-8, which is what the Names
// checks compare against.
const Cajero Jose = Cashier(1, "Jos\x82", 1111);   // José
const Cajero Pena = Cashier(2, "Pe\xA4" "a", 2222);  // Peña
const Cajero Ana = Cashier(4, "Ana", 4444);

TEST_F(CajerosTest, ListsEditsAddsAndDeletesWritingTheFileAndTheJournal)
{
    // Slot order in cajeros.f is José, Peña, Ana; the final image below depends on it.
    WriteFile<Cajero>({Jose, Pena, Ana});
    uiCajeros editor;
    Shown<uiCajeros> shown(editor);
    EXPECT_EQ(editor.get_title(), "Programación de Cajeros");
    EXPECT_EQ(Numbers(editor), (std::vector<std::string>{"1", "2", "4"}));
    EXPECT_EQ(Names(editor), (std::vector<std::string>{"José", "Peña", "Ana"}));

    {
        // While it lives, every question box is answered No and its text recorded.
        Boxes no(Gtk::RESPONSE_NO);
        // A name with letters of code page 850 is stored in it.
        TypeIn(editor.View(), 1, NameColumn, "Peñaloza Núñez");
        // "_Nuevo" takes the lowest free number.
        editortest::Click(editor, "_Nuevo");
        // The new row is appended at the end of the view even though its number, 3, falls between
        // the others.
        EXPECT_EQ(Numbers(editor), (std::vector<std::string>{"1", "2", "4", "3"}));
        // Path "3" is the fourth row, the one just created.
        EXPECT_TRUE(editor.View().get_selection()->is_selected(Gtk::TreePath("3")));
        // "No" keeps the cashier.
        editortest::ClickWithRow(editor, editor.View(), 0, "_Borrar");
        EXPECT_EQ(no.Shown(), (std::vector<std::string>{"question: Está seguro de querer borrar el cajero 1?"}));
        EXPECT_EQ(Numbers(editor).size(), 4u);
    }
    {
        Boxes yes(Gtk::RESPONSE_YES);
        editortest::ClickWithRow(editor, editor.View(), 0, "_Borrar");
        EXPECT_EQ(yes.Shown(), (std::vector<std::string>{"question: Está seguro de querer borrar el cajero 1?"}));
    }
    EXPECT_EQ(Numbers(editor), (std::vector<std::string>{"2", "4", "3"}));
    // A new cashier is named "Cajero" followed by its number.
    EXPECT_EQ(Names(editor), (std::vector<std::string>{"Peñaloza Núñez", "Ana", "Cajero 3"}));

    // The new cashier took the slot after the others; the deletion moved it
    // into the slot it freed.
    const Cajero renamed = Cashier(2, "Pe\xA4" "aloza N\xA3\xA4" "ez", 2222);
    // The new cashier's key equals its number, 3.
    EXPECT_EQ(folder.Read("cajeros.f"), RecordFileImage<Cajero>({Cashier(3, "Cajero 3", 3), renamed, Ana}));
    // One entry per write, in the order of the edits: the name change of 2, the new 3, then the
    // deletion of 1; the refused deletion journals nothing.
    EXPECT_EQ(CashierJournal(), ForBothRegisters({"3 C 2", "3 C 3", "3 D 1"}));
}

TEST_F(CajerosTest, AWriteTheFileRefusesShowsWhyPutsTheOldValueBackAndJournalsNothing)
{
    struct Case {
        const char* what;
        CajeroColumn column;
        const char* typed;  // null: "_Nuevo"
        std::string message;
    };
    // Shared tail of every refusal message: the file, the library's wording and the system's
    // reason.
    const std::string why = ": (cajeros.f: Error writing on \"cajeros.f\": Error de escritura)";
    const Case cases[] = {
        {"name", NameColumn, "Beatriz", "error: No se pudo actualizar cajero 4" + why},
        {"key", KeyColumn, "1234", "error: No se pudo actualizar cajero 4" + why},
        {"number", NumberColumn, "9", "error: No se pudo actualizar cajero 9" + why},
        {"new", NameColumn, nullptr, "error: No se pudo escribir nuevo cajero" + why},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder per case, so each starts from a file holding only Ana and an empty
        // journal.
        AppFolder here;
        here.Write("cajeros.f", RecordFileImage<Cajero>({Ana}));
        const std::string before = here.Read("cajeros.f");
        {
            uiCajeros editor;
            Shown<uiCajeros> shown(editor);
            Boxes boxes;
            {
                // While this lives, cajeros.f is reopened read-only under the editor; the count is
                // asserted first so a case cannot pass without the refusal in place.
                ReopenedFile unwritable("cajeros.f", O_RDONLY);
                ASSERT_EQ(unwritable.Count(), 1u);
                if (c.typed != nullptr)
                    TypeIn(editor.View(), 0, c.column, c.typed);
                else
                    editortest::Click(editor, "_Nuevo");
            }
            // The number case names the typed number 9 rather than the row's 4.
            EXPECT_EQ(boxes.Shown(), std::vector<std::string>{c.message});
            EXPECT_EQ(Numbers(editor), std::vector<std::string>{"4"});
            EXPECT_EQ(Names(editor), std::vector<std::string>{"Ana"});
            // The key column shows the mask even after a refused key edit.
            EXPECT_EQ(ColumnTexts(editor.View(), editor.Columns().key), std::vector<std::string>{"****"});
        }
        // Read only after the editor's scope has closed, so nothing it does on closing can alter
        // the comparison.
        EXPECT_EQ(here.Read("cajeros.f"), before);
        EXPECT_TRUE(CashierJournal().empty());
    }
}

TEST_F(CajerosTest, AChangeTheJournalCannotTakeIsReported)
{
    WriteFile<Cajero>({Ana});
    uiCajeros editor;
    Shown<uiCajeros> shown(editor);
    Boxes boxes;
    {
        // updates.f is the journal; only it is refused, cajeros.f stays writable.
        ReopenedFile unwritable("updates.f", O_RDONLY);
        ASSERT_EQ(unwritable.Count(), 1u);
        TypeIn(editor.View(), 0, NameColumn, "Anabel");
    }
    ASSERT_EQ(boxes.seen.size(), 1u);
    // Only the prefix is checked, since the rest carries the system's own error text.
    EXPECT_EQ(boxes.Shown()[0].rfind("error: No se pudo anotar el cambio de cajero 4 para las cajas: (updates.f", 0),
              0u)
        << boxes.Shown()[0];
    // The file holds the change, and so does the cell.
    EXPECT_STREQ(OnDisk<Cajero>()[0].Nombre, "Anabel");
    EXPECT_EQ(Names(editor), std::vector<std::string>{"Anabel"});
}

// A change of number is one run: the old number's deletion refused (the
// record to move into its slot cannot be read) and the journal refusing the
// new number are both said, the refusal first.
TEST_F(CajerosTest, AChangeOfNumberWhoseOldNumberStaysSaysSoAndThatTheRegistersWillNotGetTheNewOne)
{
    // Two records, so the renumbered cashier is appended in the third slot.
    WriteFile<Cajero>({Jose, Ana});
    uiCajeros editor;
    Shown<uiCajeros> shown(editor);
    Boxes boxes;
    {
        ReopenedFile unwritable("updates.f", O_RDONLY);
        ASSERT_EQ(unwritable.Count(), 1u);
        // The new number's record goes to the third slot.
        platform::FailReadsAt(RecordOffset(2, sizeof(Cajero)) + 1);
        TypeIn(editor.View(), 0, NumberColumn, "9");
        // -1 turns the injected read failure off before anything else reads the file.
        platform::FailReadsAt(-1);
    }
    ASSERT_EQ(boxes.seen.size(), 2u) << ::testing::PrintToString(boxes.Shown());
    EXPECT_EQ(boxes.Shown()[0].rfind("error: No se pudo borrar cajero 1: (cajeros.f", 0), 0u) << boxes.Shown()[0];
    EXPECT_EQ(boxes.Shown()[1].rfind("error: No se pudo anotar el cambio de cajero 9 para las cajas: (updates.f", 0),
              0u)
        << boxes.Shown()[1];
    // Both numbers survive in the view and in the file: 1 was never deleted and 9 was written.
    EXPECT_EQ(Numbers(editor), (std::vector<std::string>{"1", "4", "9"}));
    std::vector<unsigned> held;
    for (const Cajero& cashier : OnDisk<Cajero>())
        held.push_back(cashier.Numero);
    EXPECT_EQ(held, (std::vector<unsigned>{1, 4, 9}));
}

TEST_F(CajerosTest, AnEditAfterAFailedReadWritesNothing)
{
    WriteFile<Cajero>({Ana, Cashier(5, "Bea", 5555)});
    const std::string before = folder.Read("cajeros.f");
    uiCajeros editor;
    Shown<uiCajeros> shown(editor);
    Boxes boxes;
    {
        // Reads fail; a write would still reach the file.
        ReopenedFile unreadable("cajeros.f", O_WRONLY);
        ASSERT_EQ(unreadable.Count(), 1u);
        TypeIn(editor.View(), 0, NameColumn, "Anabel");
        TypeIn(editor.View(), 0, KeyColumn, "77");
        TypeIn(editor.View(), 0, NumberColumn, "8");
    }
    // The name and key edits each fail reading the record before changing it; the number edit
    // fails reading the old record and says so as a warning; none of the three writes.
    ASSERT_EQ(boxes.seen.size(), 3u);
    EXPECT_EQ(boxes.Shown()[0].rfind("error: No se pudo leer cajero 4: (cajeros.f", 0), 0u) << boxes.Shown()[0];
    EXPECT_EQ(boxes.Shown()[1].rfind("error: No se pudo leer cajero 4: (cajeros.f", 0), 0u) << boxes.Shown()[1];
    EXPECT_EQ(boxes.Shown()[2].rfind("warning: No se pudo leer anterior cajero 4: (cajeros.f", 0), 0u)
        << boxes.Shown()[2];
    EXPECT_EQ(Names(editor), (std::vector<std::string>{"Ana", "Bea"}));
    EXPECT_EQ(Numbers(editor), (std::vector<std::string>{"4", "5"}));
    EXPECT_EQ(folder.Read("cajeros.f"), before);
    EXPECT_TRUE(CashierJournal().empty());
}

TEST_F(CajerosTest, ACashierGoneFromTheFileIsWrittenAnewUnderTheRowsNumber)
{
    WriteFile<Cajero>({Ana, Cashier(5, "Bea", 5555)});
    uiCajeros editor;
    Shown<uiCajeros> shown(editor);
    // Removes cashier 4 behind the editor's back; its row still shows 4.
    ASSERT_TRUE(GetDataFile<Cajero>()->Delete(Ana));
    Boxes boxes;
    TypeIn(editor.View(), 0, NameColumn, "Anabel");
    // Not finding the record is reported, yet the edit goes on and appends a new record.
    EXPECT_EQ(boxes.Shown(), std::vector<std::string>{"error: No se pudo encontrar cajero 4"});
    EXPECT_EQ(OnDisk<Cajero>().back().Numero, 4);
    EXPECT_STREQ(OnDisk<Cajero>().back().Nombre, "Anabel");
    // The row's masked key is not carried over, so the rewritten record's key is 0.
    EXPECT_EQ(OnDisk<Cajero>().back().Clave, 0u);
    EXPECT_EQ(CashierJournal(), ForBothRegisters({"3 C 4"}));
}

TEST_F(CajerosTest, BadNumbersAreRefusedWithTheOldValueBack)
{
    struct Case {
        CajeroColumn column;
        const char* typed;
    };
    const Case cases[] = {
        {NumberColumn, "abc"}, {NumberColumn, "-3"},         {NumberColumn, "65536"}, {NumberColumn, ""},
        {KeyColumn, "abc"},    {KeyColumn, "-1"},            {KeyColumn, "4294967296"},
        {KeyColumn, ""},
    };
    WriteFile<Cajero>({Ana});
    const std::string before = folder.Read("cajeros.f");
    uiCajeros editor;
    Shown<uiCajeros> shown(editor);
    Boxes boxes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TypeIn(editor.View(), 0, c.column, c.typed);
        EXPECT_EQ(Numbers(editor), std::vector<std::string>{"4"});
        EXPECT_EQ(ColumnTexts(editor.View(), editor.Columns().key), std::vector<std::string>{"****"});
    }
    // These refusals are silent: no box, no write, no journal entry.
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_EQ(folder.Read("cajeros.f"), before);
    EXPECT_TRUE(CashierJournal().empty());
}

TEST_F(CajerosTest, TheKeyIsNeverShownInClearButCanBeSet)
{
    WriteFile<Cajero>({Ana, Cashier(5, "Bea", 987654)});
    uiCajeros editor;
    Shown<uiCajeros> shown(editor);
    EXPECT_EQ(ColumnTexts(editor.View(), editor.Columns().key), (std::vector<std::string>{"****", "****"}));

    // What is typed is hidden too.
    Gtk::TreeView& view = editor.View();
    // Waits until the key column has rows before an editor can be started on it.
    gui::WaitForRows(view, *view.get_column(KeyColumn));
    Gtk::Entry* entry =
        dynamic_cast<Gtk::Entry*>(gui::StartEditing(view, Gtk::TreePath("1"), *view.get_column(KeyColumn)));
    ASSERT_NE(entry, nullptr);
    // Typed characters are masked, and the entry starts from the mask, not the stored key.
    EXPECT_FALSE(entry->get_visibility());
    EXPECT_EQ(entry->get_text(), "****");
    entry->set_text("4321");
    entry->activate();
    gui::Flush();
    // 4294967295, the largest uint32_t, is accepted; the next edit then replaces it with "007 ",
    // which parses as 7.
    TypeIn(view, 0, KeyColumn, "4294967295");
    TypeIn(view, 0, KeyColumn, "007 ");

    EXPECT_EQ(ColumnTexts(view, editor.Columns().key), (std::vector<std::string>{"****", "****"}));
    EXPECT_EQ(OnDisk<Cajero>()[0].Clave, 7u);
    EXPECT_EQ(OnDisk<Cajero>()[1].Clave, 4321u);
    // Bea's change comes first; Ana's two key writes leave a single entry for cashier 4.
    EXPECT_EQ(CashierJournal(), ForBothRegisters({"3 C 5", "3 C 4"}));
}

TEST_F(CajerosTest, NuevoTakesTheLowestFreeNumber)
{
    struct Case {
        std::vector<unsigned> onFile;
        unsigned created;
    };
    const Case cases[] = {
        {{}, 1}, {{1, 2, 4}, 3}, {{2, 3}, 1}, {{0, 1, 2}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.created);
        AppFolder here;
        std::vector<Cajero> cashiers;
        for (unsigned number : c.onFile)
            cashiers.push_back(Cashier(number, "X", number));
        here.Write("cajeros.f", RecordFileImage(cashiers));
        {
            uiCajeros editor;
            Shown<uiCajeros> shown(editor);
            editortest::Click(editor, "_Nuevo");
            // The new row lands last in the view whatever its number.
            EXPECT_EQ(Numbers(editor).back(), std::to_string(c.created));
            EXPECT_EQ(Names(editor).back(), "Cajero " + std::to_string(c.created));
        }
        const Cajero created = RecordsInImage<Cajero>(here.Read("cajeros.f")).back();
        // Room for a 30-character name and its terminator.
        char name[31];
        std::snprintf(name, sizeof name, "Cajero %u", c.created);
        // Compared as byte images, so the whole record, padding included, must match a zeroed
        // record with key equal to the number.
        EXPECT_EQ(ImageOf(created), ImageOf(Cashier(c.created, name, c.created)));
        EXPECT_EQ(CashierJournal(), ForBothRegisters({"3 C " + std::to_string(c.created)}));
    }
}

TEST_F(CajerosTest, NuevoOnAFullFileSaysSoAndChangesNothing)
{
    std::vector<Cajero> cashiers;
    // Thirty records, the capacity the error message below names.
    for (unsigned number = 1; number <= 30; ++number)
        cashiers.push_back(Cashier(number, "X", number));
    WriteFile(cashiers);
    const std::string before = folder.Read("cajeros.f");
    uiCajeros editor;
    Shown<uiCajeros> shown(editor);
    Boxes boxes;
    editortest::Click(editor, "_Nuevo");
    EXPECT_EQ(boxes.Shown(), std::vector<std::string>{
                                 "error: No se pudo escribir nuevo cajero: (Cajeros: Base de datos llena (30 "
                                 "registros): Error de escritura)"});
    EXPECT_EQ(Numbers(editor).size(), 30u);
    EXPECT_EQ(folder.Read("cajeros.f"), before);
    EXPECT_TRUE(CashierJournal().empty());
}

TEST_F(CajerosTest, NumbersAndNamesAsTyped)
{
    WriteFile<Cajero>({Ana, Cashier(5, "Bea", 5555)});
    uiCajeros editor;
    Shown<uiCajeros> shown(editor);
    Boxes boxes;
    // Another cashier's number is refused.
    TypeIn(editor.View(), 0, NumberColumn, "5");
    EXPECT_EQ(boxes.Shown(), std::vector<std::string>{"warning: Ese cajero ya existe"});
    EXPECT_EQ(Numbers(editor), (std::vector<std::string>{"4", "5"}));
    // Leading zeros and what follows the digits go.
    TypeIn(editor.View(), 1, NumberColumn, "007 bis");
    EXPECT_EQ(Numbers(editor), (std::vector<std::string>{"4", "7"}));
    // A name is cut to 30 characters; the same name again writes nothing.
    const std::string longName = "Mar\xC3\xAD" "a Jos\xC3\xA9" " de las Mercedes Fern\xC3\xA1" "ndez";
    TypeIn(editor.View(), 0, NameColumn, longName);
    TypeIn(editor.View(), 0, NameColumn, longName);
    // The cut counts characters, not bytes: "María José de las Mercedes Fer" is 30 characters,
    // stored as 30 single code page 850 bytes.
    EXPECT_EQ(Names(editor)[0], "Mar\xC3\xAD" "a Jos\xC3\xA9" " de las Mercedes Fer");
    EXPECT_STREQ(OnDisk<Cajero>()[0].Nombre, "Mar\xA1" "a Jos\x82" " de las Mercedes Fer");
    // Only the duplicate-number warning was shown.
    EXPECT_EQ(boxes.seen.size(), 1u);
    // Renumbering 5 to 7 writes the new record before deleting the old; the repeated name wrote
    // nothing, leaving one entry for 4.
    EXPECT_EQ(CashierJournal(), ForBothRegisters({"3 C 7", "3 D 5", "3 C 4"}));
}

// The registers lose the old number: the journal holds its deletion and the
// new record, and the update dialog sends both.
class CajerosOnARegisterTest : public dialogtest::LinkDialogTest {
};

TEST_F(CajerosOnARegisterTest, ARenumberedCashierLeavesTheRegisterHoldingExactlyTheLocalRecords)
{
    // One simulated register, number 1, which is also the only target the journal is written for.
    StartRegisters({1});
    SetTargets("1");
    const std::vector<Cajero> cashiers = {Cashier(1, "Jos\x82", 11), Cashier(3, "Pe\xA4" "a", 33),
                                          Cashier(5, "Ana", 55)};
    folder.Write("cajeros.f", RecordFileImage(cashiers));
    network.With(1, [&](registersim::SimulatedRegister& reg) {
        // The register's file 3 starts holding the same three records as cajeros.f, keyed by their
        // first two bytes, the uint16_t number.
        reg.files[3].keyLength = 2;
        for (const Cajero& cashier : cashiers)
            reg.files[3].records[linktest::BytesOf(&cashier, 2)] = linktest::BytesOf(cashier);
    });

    {
        uiCajeros editor;
        Shown<uiCajeros> shown(editor);
        Boxes boxes;
        // Row 1 is number 3, renumbered to 7.
        TypeIn(editor.View(), 1, NumberColumn, "7");
        EXPECT_TRUE(boxes.seen.empty());
        EXPECT_EQ(ColumnTexts(editor.View(), editor.Columns().number), (std::vector<std::string>{"1", "7", "5"}));
    }
    const Cajero renumbered = Cashier(7, "Pe\xA4" "a", 33);
    EXPECT_EQ(folder.Read("cajeros.f"), RecordFileImage<Cajero>({cashiers[0], renumbered, cashiers[2]}));
    // With one target, each entry starts with register 1; the new record comes before the old
    // one's deletion.
    EXPECT_EQ(JournalOnDisk(Cajero::KeySize), (std::vector<std::string>{"1 3 C 7", "1 3 D 3"}));

    uiUpdate update;
    gui::Script script;
    script.Do("press _Actualizar", [&]() { update.TransmitButton().clicked(); });
    // Once the transmission is no longer busy, Close is pressed, which ends the modal Run below.
    script.When("the run to end", [&]() { return !update.IsBusy(); }, [&]() { update.CloseButton().clicked(); });
    update.Run(true);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(update.ProgressLabel().get_text(), "Transmisión completa.");

    std::vector<registersim::Bytes> local;
    // Expected in the order the register holds them, 1, 5, 7, not the file's slot order.
    for (const Cajero& cashier : {cashiers[0], cashiers[2], renumbered})
        local.push_back(linktest::BytesOf(cashier));
    EXPECT_EQ(RegisterRecords(1, 3), local);
    // A complete transmission empties the journal.
    EXPECT_TRUE(JournalOnDisk(Cajero::KeySize).empty());
}

}  // namespace
