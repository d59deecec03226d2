// The report options editor over a reportes.f written beforehand: the rows,
// each check box setting its byte of the record, names, new reports (which
// are journalled at once and never wrap past the 16-bit number), deletion,
// and what a refused write leaves.
#include "programming/uiReporte.h"

#include "editors/EditorTestSupport.h"
#include "support/ReopenedFile.h"

#include <cstdio>

namespace {

using editortest::Boxes;
using editortest::ColumnTexts;
using editortest::ForBothRegisters;
using editortest::Shown;
using editortest::TypeIn;

enum : int { NameColumn = 1, FirstFlagColumn = 2 };

OpcionesReporte Report(unsigned number, const char* name)
{
    OpcionesReporte report{};
    report.Numero = static_cast<uint16_t>(number);
    std::snprintf(report.Nombre, sizeof report.Nombre, "%s", name);
    return report;
}

std::vector<std::string> ReportJournal()
{
    return editortest::JournalOnDisk(OpcionesReporte::KeySize);
}

// The record's options as "PLUsIndivid SoloTotales | Familias 0..9".
std::string Options(const OpcionesReporte& r)
{
    std::string text = std::to_string(r.PLUsIndivid) + std::to_string(r.SoloTotales) + "|";
    for (uint8_t flag : r.Familias)
        text += std::to_string(flag);
    return text;
}

class ReporteTest : public editortest::EditorTest {
protected:
    std::vector<unsigned> Numbers(uiReporte& editor)
    {
        std::vector<unsigned> numbers;
        for (const Gtk::TreeModel::Row& row : editor.Store()->children())
            numbers.push_back(row[editor.Columns().number]);
        return numbers;
    }
    std::vector<std::string> Names(uiReporte& editor) { return ColumnTexts(editor.View(), editor.Columns().name); }
    void ClickFlag(uiReporte& editor, int row, unsigned flagColumn)
    {
        gui::ClickCell(editor.View(), Gtk::TreePath(std::to_string(row)),
                       *editor.View().get_column(FirstFlagColumn + static_cast<int>(flagColumn)));
    }
    bool Ticked(uiReporte& editor, int row, unsigned flagColumn)
    {
        return (*editor.Store()->get_iter(std::to_string(row)))[editor.Columns().flags[flagColumn]];
    }
};

}  // namespace

// Each check box sets its own byte: "Anul. Canc." byte 9 and "Envases" byte 8
// stand between "Anul." (3) and "Cancel." (4).
TEST_F(ReporteTest, EachCheckBoxStoresItsByteOfTheRecord)
{
    const char* const expected[uiReporte::FlagColumns] = {
        "10|0000000000", "01|0000000000", "00|1000000000", "00|0100000000",
        "00|0010000000", "00|0001000000", "00|0000000001", "00|0000000010",
        "00|0000100000", "00|0000010000", "00|0000001000", "00|0000000100",
    };
    for (unsigned column = 0; column < uiReporte::FlagColumns; ++column) {
        SCOPED_TRACE(column);
        AppFolder here;
        here.Write("reportes.f", RecordFileImage<OpcionesReporte>({Report(3, "Diario")}));
        {
            uiReporte editor;
            Shown<uiReporte> shown(editor);
            ClickFlag(editor, 0, column);
            EXPECT_TRUE(Ticked(editor, 0, column));
        }
        const std::vector<OpcionesReporte> onDisk = RecordsInImage<OpcionesReporte>(here.Read("reportes.f"));
        ASSERT_EQ(onDisk.size(), 1u);
        EXPECT_EQ(Options(onDisk[0]), expected[column]);
        EXPECT_EQ(ReportJournal(), ForBothRegisters({"9 C 3"}));
    }
}

TEST_F(ReporteTest, ListsRenamesAddsAndDeletesWritingTheFileAndTheJournal)
{
    OpcionesReporte cierre = Report(2, "Cierre");
    cierre.Familias[4] = 2;  // any byte but 0 is set
    WriteFile<OpcionesReporte>({Report(1, "Diario"), cierre, Report(5, "Mensual")});
    uiReporte editor;
    Shown<uiReporte> shown(editor);
    EXPECT_EQ(editor.get_title(), "Programación de Reportes");
    EXPECT_EQ(Numbers(editor), (std::vector<unsigned>{1, 2, 5}));
    EXPECT_EQ(Names(editor), (std::vector<std::string>{"Diario", "Cierre", "Mensual"}));
    EXPECT_TRUE(Ticked(editor, 1, 8));  // "Cancel."

    {
        Boxes boxes(Gtk::RESPONSE_YES);
        // 20 characters keep 15; the same text again changes nothing.
        TypeIn(editor.View(), 0, NameColumn, "Resumen de ventas 24");
        TypeIn(editor.View(), 0, NameColumn, "Resumen de ventas 24");
        // Byte 2 unticked stores 0, ticked again 1.
        ClickFlag(editor, 1, 8);
        ClickFlag(editor, 1, 8);
        // "_Nueva" after the highest, journalled at once though never edited.
        editortest::Click(editor, "_Nueva");
        EXPECT_TRUE(editor.View().get_selection()->is_selected(Gtk::TreePath("3")));
        // Deleting the new report, then "_Nueva": the number after it.
        editortest::ClickWithRow(editor, editor.View(), 3, "_Borrar");
        editortest::Click(editor, "_Nueva");
        EXPECT_EQ(boxes.Shown(), std::vector<std::string>{"question: Está seguro de querer borrar el reporte Reporte #6?"});
    }
    EXPECT_EQ(Numbers(editor), (std::vector<unsigned>{1, 2, 5, 7}));
    EXPECT_EQ(Names(editor), (std::vector<std::string>{"Resumen de vent", "Cierre", "Mensual", "Reporte #7"}));

    const std::vector<OpcionesReporte> onDisk = OnDisk<OpcionesReporte>();
    ASSERT_EQ(onDisk.size(), 4u);
    std::map<unsigned, OpcionesReporte> byNumber;
    for (const OpcionesReporte& r : onDisk)
        byNumber[r.Numero] = r;
    EXPECT_STREQ(byNumber[1].Nombre, "Resumen de vent");
    EXPECT_EQ(Options(byNumber[2]), "00|0000100000");
    EXPECT_STREQ(byNumber[7].Nombre, "Reporte #7");
    EXPECT_EQ(Options(byNumber[7]), "00|0000000000");
    // The deletion replaced the pending addition of report 6.
    EXPECT_EQ(ReportJournal(), ForBothRegisters({"9 C 1", "9 C 2", "9 D 6", "9 C 7"}));
}

// A write reportes.f refuses: the Part's message naming the report, the old
// value back in the cell, nothing journalled.
TEST_F(ReporteTest, ARefusedWriteIsNotJournalledAndTheCellShowsTheStoredValue)
{
    const std::string why = ": (reportes.f: Error writing on \"reportes.f\": Error de escritura)";
    WriteFile<OpcionesReporte>({Report(4, "Diario")});
    const std::string before = folder.Read("reportes.f");
    {
        uiReporte editor;
        Shown<uiReporte> shown(editor);
        Boxes boxes;
        {
            ReopenedFile unwritable("reportes.f", O_RDONLY);
            ASSERT_EQ(unwritable.Count(), 1u);
            TypeIn(editor.View(), 0, NameColumn, "Semanal");
            ClickFlag(editor, 0, 0);
            editortest::Click(editor, "_Nueva");
        }
        // The message names the report as the write would have left it.
        EXPECT_EQ(boxes.Shown(), (std::vector<std::string>{"error: No se pudo actualizar reporte Semanal" + why,
                                                            "error: No se pudo actualizar reporte Diario" + why,
                                                            "error: No se pudo escribir nuevo reporte" + why}));
        EXPECT_EQ(Names(editor), std::vector<std::string>{"Diario"});
        EXPECT_FALSE(Ticked(editor, 0, 0));
        EXPECT_EQ(Numbers(editor), std::vector<unsigned>{4});
    }
    EXPECT_EQ(folder.Read("reportes.f"), before);
    EXPECT_TRUE(ReportJournal().empty());
}

// Report 65535 on file: "_Nueva" has no number left and says so; nothing is
// written over report 0 or any other.
TEST_F(ReporteTest, NuevaNeverWrapsPastTheLastNumber)
{
    WriteFile<OpcionesReporte>({Report(0, "Cero"), Report(65535, "Ultimo")});
    const std::string before = folder.Read("reportes.f");
    uiReporte editor;
    Shown<uiReporte> shown(editor);
    Boxes boxes;
    editortest::Click(editor, "_Nueva");
    EXPECT_EQ(boxes.Shown(), std::vector<std::string>{
                                 "error: No se pudo escribir nuevo reporte: no queda ningún número libre hasta el 65535"});
    EXPECT_EQ(Numbers(editor), (std::vector<unsigned>{0, 65535}));
    EXPECT_EQ(folder.Read("reportes.f"), before);
    EXPECT_TRUE(ReportJournal().empty());
}

// reportes.f full at its 20 reports: the store's message, no row, and the
// number is used up, so the next "_Nueva" tries the one after it.
TEST_F(ReporteTest, NuevaOnAFullFileUsesUpTheNumber)
{
    std::vector<OpcionesReporte> twenty;
    for (unsigned n = 1; n <= 20; ++n)
        twenty.push_back(Report(n, "R"));
    WriteFile<OpcionesReporte>(twenty);
    uiReporte editor;
    Shown<uiReporte> shown(editor);
    Boxes boxes;
    editortest::Click(editor, "_Nueva");
    // One record fewer: the next number fits.
    GetDataFile<OpcionesReporte>(false)->Delete(Report(20, ""));
    editortest::Click(editor, "_Nueva");
    EXPECT_EQ(boxes.Shown(), std::vector<std::string>{
                                 "error: No se pudo escribir nuevo reporte: (Opciones de reporte: Base de datos llena (20 registros): "
                                 "Error de escritura)"});
    EXPECT_EQ(Numbers(editor).back(), 22u);
    EXPECT_EQ(ReportJournal(), ForBothRegisters({"9 C 22"}));
}
