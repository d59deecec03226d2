// The department editor over dtos.f and iva.f written beforehand: what it
// lists, what each cell and button writes to the file and to the journal,
// and what it refuses.
#include "editors/uiDepartamentos.h"

#include "EditorTestSupport.h"
#include "support/ReopenedFile.h"

#include <cstdio>

namespace {

using editortest::Boxes;
using editortest::ColumnTexts;
using editortest::ForBothRegisters;
using editortest::JournalOnDisk;
using editortest::Rate;
using editortest::Shown;
using editortest::TypeIn;

// Indices of the grid's view columns, left to right, as TypeIn and get_column take them.
enum DepartamentoColumn {
    DepartmentNumberColumn,
    DepartmentDescriptionColumn,
    DepartmentBottleColumn,
    DepartmentIvaColumn,
    DepartmentInternalTaxColumn
};

// Builds a zero-filled record; snprintf cuts the description to its field and always ends it with
// a NUL.
Departamento DepartmentRecord(unsigned number, const char* description, bool bottle, unsigned iva, double tax)
{
    Departamento department{};
    department.Numero = static_cast<uint16_t>(number);
    std::snprintf(department.Descripcion, sizeof department.Descripcion, "%s", description);
    department.EsEnvase = bottle ? 1 : 0;
    department.IVA = static_cast<uint8_t>(iva);
    department.ImpuestoInterno = tax;
    return department;
}

// Returns the journal entries read back from disk, given the department key size.
std::vector<std::string> DepartmentJournal()
{
    return JournalOnDisk(Departamento::KeySize);
}

const Departamento Almacen = DepartmentRecord(1, "Almac\x82" "n", false, 0, 0);  // Almacén
const Departamento Bebidas = DepartmentRecord(2, "Bebidas", true, 1, 8.7);
// Rate 7 is missing from iva.f as SetUp writes it.
const Departamento Panaderia = DepartmentRecord(4, "Panader\xA1" "a", false, 7, 0);  // Panadería

class DepartamentosTest : public editortest::EditorTest {
protected:
    // Every test starts with iva.f holding rate 0 at 21% and rate 1 at 10.5%; some tests write
    // their own file over it.
    void SetUp() override
    {
        EditorTest::SetUp();
        WriteFile<IVA>({Rate(0, 21), Rate(1, 10.5)});
    }

    std::vector<std::string> Numbers(uiDepartamentos& editor)
    {
        std::vector<std::string> numbers;
        for (const Gtk::TreeModel::Row& row : editor.Store()->children())
            numbers.push_back(std::to_string(static_cast<unsigned>(row[editor.Columns().number])));
        return numbers;
    }

    // Each row as "number|description|bottle|IVA|internal tax".
    std::vector<std::string> Rows(uiDepartamentos& editor)
    {
        const uiDepartamentos::ModelColumns& c = editor.Columns();
        std::vector<std::string> rows;
        for (const Gtk::TreeModel::Row& row : editor.Store()->children())
            rows.push_back(std::to_string(static_cast<unsigned>(row[c.number])) + "|" +
                           Glib::ustring(row[c.description]).raw() + "|" + (row[c.bottle] ? "x" : "-") + "|" +
                           Glib::ustring(row[c.iva]).raw() + "|" + Glib::ustring(row[c.internalTax]).raw());
        return rows;
    }

    void Toggle(uiDepartamentos& editor, int row)
    {
        // Clicks the bottle cell, flipping its state.
        gui::ClickCell(editor.View(), Gtk::TreePath(std::to_string(row)),
                       *editor.View().get_column(DepartmentBottleColumn));
    }

    void Choose(uiDepartamentos& editor, int row, int choice)
    {
        // The choices in the IVA cell come from iva.f. The test waits for the column's rows before
        // picking the entry at place choice.
        Gtk::TreeViewColumn& column = *editor.View().get_column(DepartmentIvaColumn);
        gui::WaitForRows(editor.View(), column);
        gui::ChooseInCell(editor.View(), Gtk::TreePath(std::to_string(row)), column, choice);
    }
};

TEST_F(DepartamentosTest, ListsEditsAddsAndDeletesWritingTheFileAndTheJournal)
{
    WriteFile<Departamento>({Almacen, Bebidas, Panaderia});
    uiDepartamentos editor;
    Shown<uiDepartamentos> shown(editor);
    EXPECT_EQ(editor.get_title(), "Programación de Departamentos");
    // A rate iva.f lacks shows the first rate.
    EXPECT_EQ(Rows(editor), (std::vector<std::string>{"1|Almacén|-|21.00%|0.00%", "2|Bebidas|x|10.50%|8.70%",
                                                      "4|Panadería|-|21.00%|0.00%"}));

    Boxes boxes;
    // This text is too long for the field. The grid and the file keep the first 23 characters,
    // "Almacén y despensa del ".
    TypeIn(editor.View(), 0, DepartmentDescriptionColumn, "Almacén y despensa del barrio");
    Toggle(editor, 0);
    // Bebidas is unticked and then deleted below, so only its deletion is journalled.
    Toggle(editor, 1);
    Choose(editor, 2, 1);
    // The value is shown rounded to 3.14% but stored as typed.
    TypeIn(editor.View(), 2, DepartmentInternalTaxColumn, "3.14159");
    editortest::Click(editor, "_Nueva");
    // The new department gets 5, after the highest number, 4, and its row is selected.
    EXPECT_TRUE(editor.View().get_selection()->is_selected(Gtk::TreePath("3")));
    editortest::ClickWithRow(editor, editor.View(), 1, "_Borrar");
    EXPECT_EQ(boxes.Shown(), std::vector<std::string>{"question: Está seguro de querer borrar el departamento 2?"});

    EXPECT_EQ(Rows(editor),
              (std::vector<std::string>{"1|Almacén y despensa del |x|21.00%|0.00%", "4|Panadería|-|10.50%|3.14%",
                                        "5|Nuevo|-|21.00%|0.00%"}));
    // The new department took the slot after the others, and the deletion
    // moved it into the slot it freed.
    EXPECT_EQ(folder.Read("dtos.f"),
              RecordFileImage<Departamento>({DepartmentRecord(1, "Almac\x82" "n y despensa del ", true, 0, 0),
                                             DepartmentRecord(5, "Nuevo", false, 0, 0),
                                             DepartmentRecord(4, "Panader\xA1" "a", false, 1, 3.14159)}));
    // Each department appears once, however many of its cells changed.
    EXPECT_EQ(DepartmentJournal(), ForBothRegisters({"5 C 1", "5 C 4", "5 C 5", "5 D 2"}));
}

TEST_F(DepartamentosTest, AnEmptyIvaFileGetsTheStandardRateWhichIsJournalledAsANewRate)
{
    WriteFile<IVA>({});
    WriteFile<Departamento>({});
    uiDepartamentos editor;
    Shown<uiDepartamentos> shown(editor);
    // Opening the editor wrote the standard rate, 0 at 21%, into the empty iva.f. The file is read
    // only after the flush succeeds.
    ASSERT_TRUE(FlushSharedFiles<IVA>());
    EXPECT_EQ(folder.Read("iva.f"), RecordFileImage<IVA>({Rate(0, 21)}));
    editortest::Click(editor, "_Nueva");
    EXPECT_EQ(Rows(editor), std::vector<std::string>{"1|Nuevo|-|21.00%|0.00%"});
    ASSERT_TRUE(FlushSharedFiles<Departamento>());
    EXPECT_EQ(folder.Read("dtos.f"), RecordFileImage<Departamento>({DepartmentRecord(1, "Nuevo", false, 0, 0)}));
    // The rate once written, then the new department.
    EXPECT_EQ(editortest::JournalOfAllFiles(), ForBothRegisters({"7 C 0", "5 C 1"}));
}

TEST_F(DepartamentosTest, AnInternalTaxIsAPercentageFrom0To100AnythingElseBringsTheOldTextBack)
{
    struct Case {
        const char* typed;
        const char* shown;
        double stored;
    };
    // A comma works as the decimal point, and a percent sign is allowed. Text, a negative,
    // anything over 100 and an empty entry show the old 8.70% again without any box.
    const Case cases[] = {
        {"100", "100.00%", 100}, {"0", "0.00%", 0},        {"3,25 %", "3.25%", 3.25},
        {"abc", "8.70%", 8.7},   {"-1", "8.70%", 8.7},
        {"100.5", "8.70%", 8.7}, {"101 %", "8.70%", 8.7}, {"", "8.70%", 8.7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case gets a fresh folder that holds only Bebidas at 8.7.
        AppFolder here;
        here.Write("iva.f", RecordFileImage<IVA>({Rate(0, 21), Rate(1, 10.5)}));
        here.Write("dtos.f", RecordFileImage<Departamento>({Bebidas}));
        {
            uiDepartamentos editor;
            Shown<uiDepartamentos> shown(editor);
            Boxes boxes;
            TypeIn(editor.View(), 0, DepartmentInternalTaxColumn, c.typed);
            EXPECT_EQ(ColumnTexts(editor.View(), editor.Columns().internalTax), std::vector<std::string>{c.shown});
            EXPECT_TRUE(boxes.seen.empty());
        }
        EXPECT_EQ(RecordsInImage<Departamento>(here.Read("dtos.f"))[0].ImpuestoInterno, c.stored);
        // Only a changed value is journalled; a refusal writes nothing.
        EXPECT_EQ(DepartmentJournal(), c.stored != 8.7 ? ForBothRegisters({"5 C 2"}) : std::vector<std::string>());
    }
}

TEST_F(DepartamentosTest, AWriteTheFileRefusesShowsWhyPutsTheOldValueBackAndJournalsNothing)
{
    // The reason the refused write adds to each message.
    const std::string why = "(dtos.f: Error writing on \"dtos.f\": Error de escritura)";
    WriteFile<Departamento>({Almacen, Bebidas});
    const std::string before = folder.Read("dtos.f");
    uiDepartamentos editor;
    Shown<uiDepartamentos> shown(editor);
    const std::vector<std::string> rows = Rows(editor);
    Boxes boxes;
    {
        // dtos.f is reopened read-only for the six actions below, so each write fails. The
        // assertion makes sure the reopening happened.
        ReopenedFile unwritable("dtos.f", O_RDONLY);
        ASSERT_EQ(unwritable.Count(), 1u);
        TypeIn(editor.View(), 1, DepartmentDescriptionColumn, "Vinos");
        Toggle(editor, 1);
        Choose(editor, 1, 0);
        TypeIn(editor.View(), 1, DepartmentInternalTaxColumn, "5");
        editortest::Click(editor, "_Nueva");
        editortest::ClickWithRow(editor, editor.View(), 0, "_Borrar");
    }
    const std::string update = "error: No se pudo actualizar departamento 2: " + why;
    // The four cell edits of department 2 are each refused, and the new department cannot be
    // written. The deletion still asks first, then fails with a message of its own.
    EXPECT_EQ(boxes.Shown(), (std::vector<std::string>{
                                 update, update, update, update,
                                 "error: No se pudo escribir nuevo departamento: " + why,
                                 "question: Está seguro de querer borrar el departamento 1?",
                                 "error: No se pudo borrar departamento 1: (dtos.f: error "
                                 "del/WriteAtPhysicalIndex: Error writing on \"dtos.f\": Error de escritura)"}));
    // The grid, the file and the journal stay as they were.
    EXPECT_EQ(Rows(editor), rows);
    EXPECT_EQ(folder.Read("dtos.f"), before);
    EXPECT_TRUE(DepartmentJournal().empty());
}

TEST_F(DepartamentosTest, AnEditAfterAFailedReadWritesNothing)
{
    WriteFile<Departamento>({Almacen, Bebidas});
    const std::string before = folder.Read("dtos.f");
    uiDepartamentos editor;
    Shown<uiDepartamentos> shown(editor);
    const std::vector<std::string> rows = Rows(editor);
    Boxes boxes;
    {
        // With the file write-only, reads fail. Each of the two edits reads department 1 first and
        // is refused with a read error.
        ReopenedFile unreadable("dtos.f", O_WRONLY);
        ASSERT_EQ(unreadable.Count(), 1u);
        TypeIn(editor.View(), 0, DepartmentDescriptionColumn, "Vinos");
        Toggle(editor, 0);
    }
    ASSERT_EQ(boxes.seen.size(), 2u);
    for (const std::string& box : boxes.Shown())
        EXPECT_EQ(box.rfind("error: No se pudo leer departamento 1: (dtos.f", 0), 0u) << box;
    EXPECT_EQ(Rows(editor), rows);
    EXPECT_EQ(folder.Read("dtos.f"), before);
    EXPECT_TRUE(DepartmentJournal().empty());
}

// Rates typed in the IVA table begin at 1; a new department takes the first
// rate, the one its row shows, and never a rate 0 that iva.f lacks.
TEST_F(DepartamentosTest, ANewDepartmentTakesTheRateItsRowShows)
{
    // There is no rate 0 here, so a new department must take rate 1.
    WriteFile<IVA>({Rate(1, 21), Rate(2, 10.5)});
    WriteFile<Departamento>({});
    uiDepartamentos editor;
    Shown<uiDepartamentos> shown(editor);
    editortest::Click(editor, "_Nueva");
    EXPECT_EQ(Rows(editor), std::vector<std::string>{"1|Nuevo|-|21.00%|0.00%"});
    // iva.f keeps its two rates; no standard rate is added while the file holds any.
    ASSERT_TRUE((FlushSharedFiles<IVA, Departamento>()));
    EXPECT_EQ(folder.Read("dtos.f"), RecordFileImage<Departamento>({DepartmentRecord(1, "Nuevo", false, 1, 0)}));
    EXPECT_EQ(folder.Read("iva.f"), RecordFileImage<IVA>({Rate(1, 21), Rate(2, 10.5)}));
}

TEST_F(DepartamentosTest, NuevaTakesTheNumberAfterTheHighestAndADeletedHighestAgain)
{
    // The departments are numbered 1, 2 and 5.
    WriteFile<Departamento>({Almacen, Bebidas, DepartmentRecord(5, "Quinto", false, 0, 0)});
    uiDepartamentos editor;
    Shown<uiDepartamentos> shown(editor);
    Boxes boxes;
    editortest::Click(editor, "_Nueva");               // 6
    editortest::ClickWithRow(editor, editor.View(), 3, "_Borrar");  // 6 again next
    editortest::Click(editor, "_Nueva");               // 6
    editortest::ClickWithRow(editor, editor.View(), 1, "_Borrar");  // 2: the highest stays
    editortest::Click(editor, "_Nueva");               // 7
    // The numbers are shown in store order, with the second 6 in the place of the first.
    EXPECT_EQ(Numbers(editor), (std::vector<std::string>{"1", "5", "6", "7"}));
    // The second 6 takes the place of the deletion of the first.
    EXPECT_EQ(DepartmentJournal(), ForBothRegisters({"5 C 6", "5 D 2", "5 C 7"}));
}

TEST_F(DepartamentosTest, NuevaNeverWrapsPastTheLastNumberNorOverwritesOneNotListed)
{
    {
        SCOPED_TRACE("the last number is taken");
        AppFolder here;
        here.Write("iva.f", RecordFileImage<IVA>({Rate(0, 21)}));
        // 65535 is the largest uint16_t value, so there is no number after it to take.
        here.Write("dtos.f", RecordFileImage<Departamento>({Almacen, DepartmentRecord(65535, "Ultimo", false, 0, 0)}));
        const std::string before = here.Read("dtos.f");
        uiDepartamentos editor;
        Shown<uiDepartamentos> shown(editor);
        Boxes boxes;
        editortest::Click(editor, "_Nueva");
        EXPECT_EQ(boxes.Shown(), std::vector<std::string>{
                                     "error: No se pudo escribir nuevo departamento: no queda ningún número "
                                     "libre hasta el 65535"});
        // The refusal leaves the file as it was.
        EXPECT_EQ(here.Read("dtos.f"), before);
    }
    {
        SCOPED_TRACE("the list could not be read");
        AppFolder here;
        here.Write("iva.f", RecordFileImage<IVA>({Rate(0, 21)}));
        here.Write("dtos.f", RecordFileImage<Departamento>({Almacen, Bebidas}));
        GetDataFile<Departamento>(false);
        uiWindow below;
        below.Run(false);
        Boxes boxes;
        // The editor is held by pointer so it can be built inside the scope where dtos.f is
        // unreadable and still live after it.
        std::unique_ptr<uiDepartamentos> editor;
        {
            ReopenedFile unreadable("dtos.f", O_WRONLY);
            ASSERT_EQ(unreadable.Count(), 1u);
            editor.reset(new uiDepartamentos);
        }
        // The failed read at construction gives one warning, and the grid starts empty.
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].rfind("warning: No se pudo leer departamento secuencialmente: (dtos.f", 0), 0u)
            << boxes.Shown()[0];
        EXPECT_TRUE(Rows(*editor).empty());
        editor->Run(false);
        // Even with nothing listed, the new department gets 3, after the 1 and 2 on disk, and the
        // first record is left as it was.
        editortest::Click(*editor, "_Nueva");
        EXPECT_EQ(Rows(*editor), std::vector<std::string>{"3|Nuevo|-|21.00%|0.00%"});
        EXPECT_EQ(RecordsInImage<Departamento>(here.Read("dtos.f")).size(), 3u);
        EXPECT_EQ(ImageOf(RecordsInImage<Departamento>(here.Read("dtos.f"))[0]), ImageOf(Almacen));
        // The editor is closed before the window beneath it.
        editor->Close();
        below.Close();
    }
}

}  // namespace
