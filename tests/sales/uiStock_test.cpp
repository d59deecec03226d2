// The stock values editor over 15,000 articles: the list with each article's
// stock, the article search, the three values changed in place with their
// rules, written to stock.f at once and never journalled, a write the file
// refuses or cannot flush, and the printed listing read back from a PDF file.
#include "sales/uiStock.h"

#include "StockArticles.h"
#include "platform/PosixFile.h"
#include "support/DiskChanges.h"
#include "support/FileSizeLimit.h"
#include "support/UnflushedBox.h"

#include <regex>

namespace {

using namespace stocktest;
using editortest::Boxes;
using editortest::ColumnTexts;
using editortest::Shown;
using editortest::TypeIn;

// Columns of the view.
enum { CodeColumn, DescriptionColumn, MinimumColumn, MaximumColumn, CurrentColumn };

// A row as "code|description|minimum|maximum|current".
std::string RowText(uiStock& editor, int index)
{
    const uiStock::ModelColumns& c = editor.Columns();
    const Gtk::TreeModel::Row row = editor.View().get_model()->children()[index];
    char values[128];
    std::snprintf(values, sizeof values, "%g|%g|%g", static_cast<double>(row[c.minimum]),
                  static_cast<double>(row[c.maximum]), static_cast<double>(row[c.current]));
    return Glib::ustring(row[c.code]).raw() + "|" + Glib::ustring(row[c.description]).raw() + "|" + values;
}

void Search(uiStock& editor, const char* text)
{
    editor.SearchEntry().set_text(text);
    editor.SearchButton().clicked();
    gui::Flush();
}

using StockValuesTest = StockTest;

TEST_F(StockValuesTest, ListsEveryArticleWithItsStockAndSearchesThem)
{
    uiStock editor;
    Shown<uiStock> shown(editor);
    EXPECT_EQ(editor.get_title(), "Valores de Stock");
    EXPECT_EQ(editor.CountLabel().get_text(), "15000 art\xC3\xAD" "culos de 15000.");
    // In code order; 7003 and 7004 have no stock record and show zeros.
    const std::vector<std::string> first = {
        "12|Yerba 1kg|5|20|2",         "120|Az\xC3\xBA" "car 12A|5|9|5", "5120|Fideos tirabuzon de sem|0|1.23457e+08|-4",
        "7001|CAJA X12|0|0|0",         "7002|Cami\xC3\xB3n|0|0|-1",      "7003|CAMION|0|0|0",
        "7004|Pan|0|0|0",              "33333|Producto de almacen|10|100|50"};
    for (int i = 0; i < static_cast<int>(first.size()); ++i)
        EXPECT_EQ(RowText(editor, i), first[i]);

    // The article search: digits look in the code and the description, any
    // other text in the description, whatever the case and the accents.
    struct Case {
        const char* search;
        std::vector<std::string> codes;
        const char* count;
    };
    const Case cases[] = {
        {"12", {"12", "120", "5120", "7001"}, "4 art\xC3\xAD" "culos de 15000."},
        {"12a", {"120"}, "1 art\xC3\xAD" "culo de 15000."},
        {"camion", {"7002", "7003"}, "2 art\xC3\xAD" "culos de 15000."},
        {"cami\xC3\xB3n", {"7002", "7003"}, "2 art\xC3\xAD" "culos de 15000."},
        {"sal", {}, "0 art\xC3\xAD" "culo de 15000."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        Search(editor, c.search);
        EXPECT_EQ(ColumnTexts(editor.View(), editor.Columns().code), c.codes);
        EXPECT_EQ(editor.CountLabel().get_text(), c.count);
    }
    // Return in the entry searches too; the empty search lists them all.
    editor.SearchEntry().set_text("");
    editor.SearchEntry().grab_focus();
    editortest::ReleaseKey(editor, GDK_Return);
    gui::Flush();
    EXPECT_EQ(editor.View().get_model()->children().size(), ArticleCount);
}

// Each value typed is judged against the record stored and written at once;
// the cell shows what stock.f holds. Nothing reaches the journal.
TEST_F(StockValuesTest, ValuesAreJudgedAndWrittenAtOnceAndNeverJournalled)
{
    uiStock editor;
    Shown<uiStock> shown(editor);
    Boxes boxes;
    Search(editor, "700");  // 7001 to 7004: rows 0 to 3
    struct Step {
        int row;
        int column;
        const char* typed;
        const char* shows;  // the row afterwards
    };
    const Step steps[] = {
        // 7003 has no record: a minimum above its maximum 0 is refused ...
        {2, MinimumColumn, "5", "7003|CAMION|0|0|0"},
        // ... a maximum creates it, and then the minimum may reach it.
        {2, MaximumColumn, "10", "7003|CAMION|0|10|0"},
        {2, MinimumColumn, "10", "7003|CAMION|10|10|0"},
        {2, MinimumColumn, "11", "7003|CAMION|10|10|0"},
        {2, MaximumColumn, "9,5", "7003|CAMION|10|10|0"},
        {2, MaximumColumn, "abc", "7003|CAMION|10|10|0"},  // reads 0: below the minimum
        {2, MinimumColumn, "-1", "7003|CAMION|10|10|0"},
        {2, MaximumColumn, "-1", "7003|CAMION|10|10|0"},
        {2, MaximumColumn, "1e999", "7003|CAMION|10|10|0"},
        // The current stock takes any number, below zero too, not a NaN.
        {2, CurrentColumn, "-3", "7003|CAMION|10|10|-3"},
        {2, CurrentColumn, "nan", "7003|CAMION|10|10|-3"},
        {2, CurrentColumn, "2,25", "7003|CAMION|10|10|2.25"},
        // 7004: a current stock first creates the record with 0 and 0.
        {3, CurrentColumn, "7", "7004|Pan|0|0|7"},
        // 7001 holds 0, 0, 0: a minimum equal to the maximum is taken.
        {0, MaximumColumn, "0.5", "7001|CAJA X12|0|0.5|0"},
        {0, MinimumColumn, "0.5", "7001|CAJA X12|0.5|0.5|0"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.typed) + " in column " + std::to_string(step.column));
        TypeIn(editor.View(), step.row, step.column, step.typed);
        EXPECT_EQ(RowText(editor, step.row), step.shows);
    }
    EXPECT_TRUE(boxes.Shown().empty()) << "a refusal says nothing";

    StockPLU stock;
    ASSERT_TRUE(StoredStock(7003, stock));
    EXPECT_EQ(std::make_tuple(stock.Pos, stock.Min, stock.Max), std::make_tuple(2.25, 10.0, 10.0));
    ASSERT_TRUE(StoredStock(7004, stock));
    EXPECT_EQ(std::make_tuple(stock.Pos, stock.Min, stock.Max), std::make_tuple(7.0, 0.0, 0.0));
    ASSERT_TRUE(StoredStock(7001, stock));
    EXPECT_EQ(std::make_tuple(stock.Pos, stock.Min, stock.Max), std::make_tuple(0.0, 0.5, 0.5));
    EXPECT_EQ(OnDisk<StockPLU>().size(), ArticleCount - 7 + 7);
    EXPECT_FALSE(FileExists(folder.File("updates.f")) && !editortest::JournalOfAllFiles().empty());

    // "_Aceptar" only closes: everything is in stock.f already.
    const std::string stored = folder.Read("stock.f");
    editortest::Click(editor, "_Aceptar");
    EXPECT_FALSE(editor.get_visible());
    EXPECT_EQ(folder.Read("stock.f"), stored);
}

// A write that stock.f refuses (no room to grow, or its 15,000 records) says
// why and puts the old value back; stock.f is as it was.
struct StockRefusal {
    const char* name;
    bool full;  // else: the file may not grow
    const char* reason;
};

void PrintTo(const StockRefusal& refusal, std::ostream* out)
{
    *out << refusal.name;
}

class StockRefusalTest : public StockTest, public ::testing::WithParamInterface<StockRefusal> {};

TEST_P(StockRefusalTest, AWriteStockRefusesSaysWhyAndShowsTheOldValue)
{
    if (GetParam().full) {
        std::vector<StockPLU> stock = StockRecords();
        stock.push_back(ArticleStock(1, 0, 0, 0));  // articles plu.f no longer has
        stock.push_back(ArticleStock(2, 0, 0, 0));
        WriteFile(stock);
    }
    const std::string before = folder.Read("stock.f");
    uiStock editor;
    Shown<uiStock> shown(editor);
    Boxes boxes;
    Search(editor, "7004");
    {
        std::unique_ptr<FileSizeLimit> limit;
        if (!GetParam().full)
            limit = std::make_unique<FileSizeLimit>(before.size());
        TypeIn(editor.View(), 0, MaximumColumn, "8");
    }
    EXPECT_EQ(RowText(editor, 0), "7004|Pan|0|0|0");
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_TRUE(std::regex_match(boxes.Shown()[0], std::regex(std::string("error: No se pudo actualizar art\xC3\xAD"
                                                                          "culo 7004: \\(.*") +
                                                              GetParam().reason + ".*\\)")))
        << boxes.Shown()[0];
    CloseAllDatafiles();
    EXPECT_EQ(folder.Read("stock.f"), before);
}

INSTANTIATE_TEST_SUITE_P(
    Stock, StockRefusalTest,
    ::testing::Values(StockRefusal{"FileCannotGrow", false, ""},
                      StockRefusal{"FileFull", true, "Base de datos llena \\(15000 registros\\)"}),
    [](const ::testing::TestParamInfo<StockRefusal>& param) { return std::string(param.param.name); });

// stock.f takes a typed value but cannot put it on the disk: one box names
// the file, and the row shows what stock.f holds, which the next window
// opened shows too.
TEST_F(StockValuesTest, AValueWhoseFlushFailsShowsWhatStockFHolds)
{
    uiStock editor;
    Shown<uiStock> shown(editor);
    Search(editor, "700");  // 7001 to 7004: rows 0 to 3
    const struct {
        const char* name;
        int row;
        int column;
        const char* typed;
        uint64_t code;
        const char* article;  // the row's code and description
    } cases[] = {
        {"the current stock of a record that stands", 1, CurrentColumn, "12,5", 7002, "7002|Cami\xC3\xB3n|"},
        {"the maximum of a record that stands", 0, MaximumColumn, "3", 7001, "7001|CAJA X12|"},
        {"the first value of an article, a new record", 3, CurrentColumn, "5", 7004, "7004|Pan|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Boxes boxes;
        platform::FailFlushesOf("stock.f");
        TypeIn(editor.View(), c.row, c.column, c.typed);
        platform::FailFlushesOf("");
        gui::RunUntil([] { return gui::OpenMessageBox() == nullptr; }, "the box to be answered");
        StockPLU stock;
        ASSERT_TRUE(StoredStock(c.code, stock));
        char values[128];
        std::snprintf(values, sizeof values, "%g|%g|%g", stock.Min, stock.Max, stock.Pos);
        EXPECT_EQ(RowText(editor, c.row), c.article + std::string(values));
        const std::string article = "art\xC3\xAD" "culo " + std::to_string(c.code);
        EXPECT_EQ(boxes.Shown(), std::vector<std::string>{UnflushedBox({"stock.f"}, article)});
    }
    EXPECT_FALSE(FileExists(folder.File("updates.f")) && !editortest::JournalOfAllFiles().empty());
    uiStock next;
    Shown<uiStock> nextShown(next);
    Search(next, "700");
    for (const auto& c : cases)
        EXPECT_EQ(RowText(next, c.row), RowText(editor, c.row));
}

// The printout holds the rows shown after the last search, each value with
// three decimals and cut to its ten characters.
// A value the cell shows stored is on the disk: each typed value ends with
// one flush of stock.f, after its record was written, new or in place.
TEST_F(StockValuesTest, ATypedValueIsOnTheDiskBeforeTheCellShowsIt)
{
    uiStock editor;
    Shown<uiStock> shown(editor);
    Boxes boxes;
    Search(editor, "700");
    const struct {
        const char* name;
        int row;
        int column;
        const char* typed;
    } steps[] = {
        {"the first value of an article, a new record", 3, CurrentColumn, "7"},
        {"a value of a record that stands", 3, CurrentColumn, "8"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const auto operations =
            diskchanges::Recorded([&] { TypeIn(editor.View(), step.row, step.column, step.typed); });
        const diskchanges::RecordChanges changes = diskchanges::RecordChangesOf(operations, "stock.f");
        EXPECT_TRUE(changes.changed);
        EXPECT_TRUE(changes.flushedAfter);
        EXPECT_EQ(diskchanges::FlushesOf(operations, "stock.f"), 1u);
    }
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(StockValuesTest, PrintsTheRowsShown)
{
    uiStock editor;
    Shown<uiStock> shown(editor);
    Search(editor, "12");
    {
        editortest::PdfPrinter printer;
        editortest::Click(editor, "_Imprimir");
        ReportPrinter.Release();
        ASSERT_EQ(pdf::Pages(printer.path), 1);
        const std::vector<std::string> lines = printer.Page(1);
        ASSERT_EQ(lines.size(), 7u);
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
                  (std::vector<std::string>{"Reporte de Stock",
                                            "C\xC3\xB3" "digo Descripci\xC3\xB3n M\xC3\xADnimo M\xC3\xA1ximo "
                                            "Posici\xC3\xB3n",
                                            "12 Yerba 1kg 5.000 20.000 2.000",
                                            "120 Az\xC3\xBA" "car 12A 5.000 9.000 5.000",
                                            "5120 Fideos tirabuzon de sem 0.000 123456789. -4.000",
                                            "7001 CAJA X12 0.000 0.000 0.000"}));
    }
}

}  // namespace
