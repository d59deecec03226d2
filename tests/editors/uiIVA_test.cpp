// The IVA rate editor over an iva.f written beforehand: what it lists, what
// a rate typed in and the buttons write to the file and to the journal, and
// what it refuses.
#include "editors/uiIVA.h"

#include "EditorTestSupport.h"
#include "support/ReopenedFile.h"

namespace {

using editortest::Boxes;
using editortest::ColumnTexts;
using editortest::ForBothRegisters;
using editortest::JournalOnDisk;
using editortest::Rate;
using editortest::Shown;
using editortest::TypeIn;

// View column of the percentage, the one cell edits type into.
constexpr int PercentColumn = 1;

// Reads the journal on disk with the IVA key size.
std::vector<std::string> RateJournal()
{
    return JournalOnDisk(IVA::KeySize);
}

class IvaTest : public editortest::EditorTest {
protected:
    // The rate numbers in store order, as decimal text.
    std::vector<std::string> Numbers(uiIVA& editor)
    {
        std::vector<std::string> numbers;
        for (const Gtk::TreeModel::Row& row : editor.Store()->children())
            numbers.push_back(std::to_string(static_cast<unsigned>(row[editor.Columns().number])));
        return numbers;
    }
    // The percentages as the view shows them, such as "4.50%".
    std::vector<std::string> Percents(uiIVA& editor) { return ColumnTexts(editor.View(), editor.Columns().percent); }
};

// Twenty rates fill iva.f. A new rate is refused until a deletion frees a slot, and the number it
// then takes skips the one tried while the file was full.
TEST_F(IvaTest, AFullTableIsListedEditedAndGivesRoomByADeletion)
{
    std::vector<IVA> rates;
    for (unsigned code = 0; code < 20; ++code)
        rates.push_back(Rate(code, code * 1.5));
    WriteFile(rates);
    uiIVA editor;
    Shown<uiIVA> shown(editor);
    EXPECT_EQ(editor.get_title(), "Programación de IVA");
    ASSERT_EQ(Numbers(editor).size(), 20u);
    EXPECT_EQ(Numbers(editor)[19], "19");
    EXPECT_EQ(Percents(editor)[3], "4.50%");

    Boxes boxes;
    // The file holds all it can.
    editortest::Click(editor, "_Nuevo");
    // The refused "_Nuevo" added no row.
    EXPECT_EQ(Numbers(editor).size(), 20u);
    // A rate typed in; a deletion; then a new rate after the highest number
    // tried, journalled as soon as it is written, and again with its rate.
    TypeIn(editor.View(), 1, PercentColumn, "12.5");
    // Confirming this deletion is the second box in the list checked below.
    editortest::ClickWithRow(editor, editor.View(), 19, "_Borrar");
    editortest::Click(editor, "_Nuevo");
    // 20 was tried by the refused "_Nuevo", so the new rate takes 21.
    EXPECT_EQ(Numbers(editor).back(), "21");
    EXPECT_EQ(Percents(editor).back(), "0.00%");
    // The new rate goes into the freed slot at the end and is selected.
    EXPECT_TRUE(editor.View().get_selection()->is_selected(Gtk::TreePath("19")));
    // The edit of rate 1, the deletion of 19 and the new 21 are each journalled as they are
    // written.
    EXPECT_EQ(RateJournal(), ForBothRegisters({"7 C 1", "7 D 19", "7 C 21"}));
    // Setting rate 21 to 27 later does not change the journal checked below, because key 21
    // already has an entry.
    TypeIn(editor.View(), 19, PercentColumn, "27");

    EXPECT_EQ(boxes.Shown(), (std::vector<std::string>{
                                 "error: No se pudo escribir nuevo IVA: (Tabla de IVA: Base de datos llena (20 "
                                 "registros): Error de escritura)",
                                 "question: Está seguro de querer borrar el IVA 19?"}));
    EXPECT_EQ(Percents(editor)[1], "12.50%");
    // The expected image: rate 1 edited, and slot 19 holding rate 21 at 27 in place of the deleted
    // 19.
    rates[1].Valor = 12.5;
    rates[19] = Rate(21, 27);
    // Shared files are flushed first, so the raw bytes read back hold every write.
    ASSERT_TRUE(FlushSharedFiles<IVA>());
    EXPECT_EQ(folder.Read("iva.f"), RecordFileImage(rates));
    EXPECT_EQ(RateJournal(), ForBothRegisters({"7 C 1", "7 D 19", "7 C 21"}));
}

// Typed percentages from 0 to 100 are taken with a comma or point, a "%" and surrounding spaces.
// Other text puts back the old 7.00% without a box, and typing the value already stored writes
// nothing.
TEST_F(IvaTest, ARateIsAPercentageFrom0To100AnythingElseBringsTheOldTextBack)
{
    struct Case {
        const char* typed;
        const char* shown;
        double stored;
        bool written;
    };
    const Case cases[] = {
        {"21", "21.00%", 21, true},        {"10.5%", "10.50%", 10.5, true}, {"100", "100.00%", 100, true},
        {" 0", "0.00%", 0, true},          {"10,5", "10.50%", 10.5, true},  {".5", "0.50%", 0.5, true},
        {"-0", "0.00%", 0, true},          {"abc", "7.00%", 7, false},      {"-1", "7.00%", 7, false},
        {"inf", "7.00%", 7, false},
        {"100.01", "7.00%", 7, false},     {"101 %", "7.00%", 7, false},    {"", "7.00%", 7, false},
        {"nan", "7.00%", 7, false},        {"7.00%", "7.00%", 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case gets a fresh folder holding only rate 3 at 7%.
        AppFolder here;
        here.Write("iva.f", RecordFileImage<IVA>({Rate(3, 7)}));
        {
            uiIVA editor;
            Shown<uiIVA> shown(editor);
            Boxes boxes;
            TypeIn(editor.View(), 0, PercentColumn, c.typed);
            EXPECT_EQ(Percents(editor), std::vector<std::string>{c.shown});
            EXPECT_TRUE(boxes.seen.empty());
        }
        // A refused or unchanged text leaves 7 on file; "-0" and ".5" are stored as 0 and 0.5.
        EXPECT_EQ(RecordsInImage<IVA>(here.Read("iva.f"))[0].Valor, c.stored);
        // Only a stored change is journalled, under key 3.
        EXPECT_EQ(RateJournal(), c.written ? ForBothRegisters({"7 C 3"}) : std::vector<std::string>());
    }
}

// With iva.f read-only, an edit, a new rate and a confirmed deletion each show why the write
// failed. The list, the file and the journal stay as they were.
TEST_F(IvaTest, AWriteTheFileRefusesShowsWhyAndJournalsNothing)
{
    const std::string why = "(iva.f: Error writing on \"iva.f\": Error de escritura)";
    WriteFile<IVA>({Rate(0, 21), Rate(1, 10.5)});
    const std::string before = folder.Read("iva.f");
    uiIVA editor;
    Shown<uiIVA> shown(editor);
    Boxes boxes;
    {
        // The read-only reopen lasts only through the three actions.
        ReopenedFile unwritable("iva.f", O_RDONLY);
        ASSERT_EQ(unwritable.Count(), 1u);
        TypeIn(editor.View(), 1, PercentColumn, "27");
        editortest::Click(editor, "_Nuevo");
        editortest::ClickWithRow(editor, editor.View(), 0, "_Borrar");
    }
    // The confirmed deletion shows the question and then its own error, so four boxes appear in
    // order.
    EXPECT_EQ(boxes.Shown(), (std::vector<std::string>{"error: No se pudo escribir IVA 1: " + why,
                                                        "error: No se pudo escribir nuevo IVA: " + why,
                                                        "question: Está seguro de querer borrar el IVA 0?",
                                                        "error: No se pudo borrar IVA 0: (iva.f: error "
                                                        "del/WriteAtPhysicalIndex: Error writing on "
                                                        "\"iva.f\": Error de escritura)"}));
    EXPECT_EQ(Percents(editor), (std::vector<std::string>{"21.00%", "10.50%"}));
    EXPECT_EQ(folder.Read("iva.f"), before);
    EXPECT_TRUE(RateJournal().empty());
}

// Cases run from an empty file, which starts at 1, to a file holding 255, where none is created.
TEST_F(IvaTest, NuevoTakesTheNumberAfterTheHighestAndNeverWrapsPastTheLast)
{
    struct Case {
        std::vector<unsigned> onFile;
        const char* created;  // null: none is left
    };
    const Case cases[] = {
        {{0, 5}, "6"}, {{0}, "1"}, {{}, "1"}, {{254}, "255"}, {{0, 255}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.created ? c.created : "none");
        AppFolder here;
        std::vector<IVA> rates;
        for (unsigned code : c.onFile)
            rates.push_back(Rate(code, 21));
        here.Write("iva.f", RecordFileImage(rates));
        const std::string before = here.Read("iva.f");
        uiIVA editor;
        Shown<uiIVA> shown(editor);
        Boxes boxes;
        editortest::Click(editor, "_Nuevo");
        // On refusal, the file and the number of rows must be unchanged.
        if (c.created == nullptr) {
            EXPECT_EQ(boxes.Shown(), std::vector<std::string>{
                                         "error: No se pudo escribir nuevo IVA: no queda ningún número libre "
                                         "hasta el 255"});
            EXPECT_EQ(here.Read("iva.f"), before);
            EXPECT_EQ(Numbers(editor).size(), c.onFile.size());
            continue;
        }
        EXPECT_TRUE(boxes.seen.empty());
        EXPECT_EQ(Numbers(editor).back(), c.created);
        // The file's last record is the new rate.
        EXPECT_EQ(std::to_string(RecordsInImage<IVA>(here.Read("iva.f")).back().Codigo), c.created);
        EXPECT_EQ(RateJournal(), ForBothRegisters({std::string("7 C ") + c.created}));
    }
}

// Shows that the highest number tried is remembered for the editor's life, past a deletion.
TEST_F(IvaTest, ADeletedNumberIsNotTakenAgainWhileTheEditorIsOpen)
{
    WriteFile<IVA>({Rate(0, 21), Rate(5, 10.5)});
    uiIVA editor;
    Shown<uiIVA> shown(editor);
    Boxes boxes;
    editortest::Click(editor, "_Nuevo");
    editortest::ClickWithRow(editor, editor.View(), 2, "_Borrar");
    // 6 was created and deleted, so this takes 7. The journal keeps "7 D 6" for the freed number.
    editortest::Click(editor, "_Nuevo");
    EXPECT_EQ(Numbers(editor), (std::vector<std::string>{"0", "5", "7"}));
    EXPECT_EQ(RateJournal(), ForBothRegisters({"7 D 6", "7 C 7"}));
}

}  // namespace
