// The article editor over plu.f, iva.f and dtos.f written beforehand: the
// records it makes sure of, what it lists under a search, what each cell edit
// and button writes to plu.f and to the journal, what it refuses, and the
// printed listing read back from a PDF.
#include "editors/uiPLU.h"

#include "EditorTestSupport.h"
#include "support/ReopenedFile.h"

#include <cstdio>
#include <functional>
#include <optional>

namespace {

using editortest::Boxes;
using editortest::ColumnTexts;
using editortest::Department;
using editortest::ForBothRegisters;
using editortest::Rate;
using editortest::Shown;
using editortest::TypeIn;

// Indices of the view's columns in the order of their titles, used to address cells.
enum PLUColumn {
    CodeColumn,
    DescriptionColumn,
    OpenDescriptionColumn,
    PriceColumn,
    OpenPriceColumn,
    DepartmentColumn,
    IvaColumn,
    IvaAColumn,
    TaxColumn,
    FixedTaxColumn,
    FractionalColumn,
    DisabledColumn,
};

// Builds an article with every field the editor shows. The department and the two IVA classes are
// narrowed to the record's 16- and 8-bit fields.
PLU Article(double code, const char* description, double price = 1.0, uint32_t flags = 0, unsigned department = 1,
            unsigned iva = 0, unsigned ivaA = 0, double tax = 0.0)
{
    PLU article(code);
    std::snprintf(article.Descripcion, sizeof article.Descripcion, "%s", description);
    article.Departamento = static_cast<uint16_t>(department);
    article.Flags = flags;
    article.Precio = price;
    article.IVA = static_cast<uint8_t>(iva);
    article.IVA_FacturaA = static_cast<uint8_t>(ivaA);
    article.ImpInterno = tax;
    return article;
}

// Reads the journal on disk with the article key size.
std::vector<std::string> ArticleJournal()
{
    return editortest::JournalOnDisk(PLU::KeySize);
}

class PLUTest : public editortest::EditorTest {
protected:
    // The three files of the editor in the working folder.
    void WriteFiles(const std::vector<PLU>& articles,
                    const std::vector<IVA>& rates = {Rate(0, 21.0), Rate(3, 10.5), Rate(5, 27.0)},
                    const std::vector<Departamento>& departments = {Department(1, "Almac\x82n"),
                                                                    Department(2, "Bebidas")})
    {
        // Writes the raw images, so the editor opens files whose contents are fixed in advance.
        WriteFileBytes("iva.f", RecordFileImage(rates));
        WriteFileBytes("dtos.f", RecordFileImage(departments));
        WriteFileBytes("plu.f", RecordFileImage(articles));
    }

    // The stored article with the code, if any.
    std::optional<PLU> Stored(double code)
    {
        // Matches by the stored bytes of Codigo, as FlagsIn does for links, and returns nullopt
        // when the code is not on file.
        const PLU wanted(code);
        for (const PLU& article : OnDisk<PLU>())
            if (std::memcmp(&article.Codigo, &wanted.Codigo, sizeof wanted.Codigo) == 0)
                return article;
        return std::nullopt;
    }

    std::vector<std::string> Codes(uiPLU& editor) { return ColumnTexts(editor.View(), editor.Columns().code); }
    std::vector<std::string> Texts(uiPLU& editor, const Gtk::TreeModelColumn<Glib::ustring>& column)
    {
        return ColumnTexts(editor.View(), column);
    }
    // The price as the amount's own text, for example "5.00".
    std::string PriceShown(uiPLU& editor, int row)
    {
        Numerics::uiAmount price = (*editor.Store()->children()[static_cast<unsigned>(row)])[editor.Columns().price];
        return price.amount.ToString().raw();
    }
    // The raw internal-tax number kept in the store.
    double TaxShown(uiPLU& editor, int row)
    {
        return (*editor.Store()->children()[static_cast<unsigned>(row)])[editor.Columns().internalTax];
    }

    // Every cell of every row shown, a row a line.
    std::vector<std::string> Rows(uiPLU& editor)
    {
        // Reads the model the view shows, so after a search only the matching rows appear.
        const uiPLU::ModelColumns& c = editor.Columns();
        std::vector<std::string> rows;
        for (const Gtk::TreeModel::Row& row : editor.View().get_model()->children()) {
            const Numerics::uiAmount price = row[c.price];
            // Each row is printed into a fixed 300-byte line, so a longer row would be cut.
            char line[300];
            std::snprintf(line, sizeof line, "%s|%s|%d|%s|%d|%s|%s|%s|%g|%d|%d|%d",
                          Glib::ustring(row[c.code]).c_str(), Glib::ustring(row[c.description]).c_str(),
                          row[c.openDescription] ? 1 : 0, price.amount.ToString().c_str(), row[c.openPrice] ? 1 : 0,
                          Glib::ustring(row[c.department]).c_str(), Glib::ustring(row[c.iva]).c_str(),
                          Glib::ustring(row[c.ivaA]).c_str(), static_cast<double>(row[c.internalTax]),
                          row[c.fixedTax] ? 1 : 0, row[c.fractional] ? 1 : 0, row[c.disabled] ? 1 : 0);
            rows.push_back(line);
        }
        return rows;
    }

    // After the search button is clicked, gui::Flush runs before the caller reads the list.
    void Search(uiPLU& editor, const char* filter)
    {
        editor.SearchEntry().set_text(filter);
        editor.SearchButton().clicked();
        gui::Flush();
    }
};

// With empty iva.f and dtos.f, opening the editor adds rate 0 at 21% and department 1, and
// journals both before any article exists.
TEST_F(PLUTest, EmptyIvaAndDepartmentFilesGetOneRecordEachThatNewArticlesTakeAndBothAreJournalled)
{
    WriteFiles({}, {}, {});
    uiPLU editor;
    Shown<uiPLU> shown(editor);
    EXPECT_EQ(editor.get_title(), "Programación de Artículos");
    EXPECT_TRUE(editor.View().get_fixed_height_mode());
    std::vector<std::string> titles;
    for (Gtk::TreeViewColumn* column : editor.View().get_columns())
        titles.push_back(column->get_title().raw());
    // Thirteen titles, the last of them empty.
    EXPECT_EQ(titles, (std::vector<std::string>{"Código", "Descripción", "Abierta", "Precio", "Abierto",
                                                "Departamento", "IVA (B/C)", "IVA (A)", "Imp. Int.", "Fijo",
                                                "Fracc", "Desact", ""}));

    ASSERT_EQ(OnDisk<IVA>().size(), 1u);
    EXPECT_EQ(ImageOf(OnDisk<IVA>()[0]), ImageOf(Rate(0, 21.0)));
    ASSERT_EQ(OnDisk<Departamento>().size(), 1u);
    EXPECT_EQ(ImageOf(OnDisk<Departamento>()[0]), ImageOf(Department(1, "Departamento 1")));
    EXPECT_EQ(editortest::JournalOfAllFiles(), ForBothRegisters({"7 C 0", "5 C 1"}));
    // The singular "artículo" is used for 0 shown as well as for 1, as the search test also shows.
    EXPECT_EQ(editor.CountLabel().get_text(), "0 artículo de 0.");

    // The new article shows the one choice of each list.
    editortest::Click(editor, "_Nueva");
    // In an empty plu.f the first new article takes code 1, with the one department and the one
    // rate as its choices.
    EXPECT_EQ(Codes(editor), std::vector<std::string>{"1"});
    EXPECT_EQ(Texts(editor, editor.Columns().department), std::vector<std::string>{"Departamento 1"});
    EXPECT_EQ(Texts(editor, editor.Columns().iva), std::vector<std::string>{"21.00%"});
    // New-article defaults: price 1.0, department 1, rate 0, no flags, no tax.
    EXPECT_EQ(ImageOf(*Stored(1)), ImageOf(Article(1, "Nuevo art\xA1" "culo", 1.0, 0, 1, 0, 0, 0.0)));
    EXPECT_EQ(editortest::JournalOfAllFiles(), ForBothRegisters({"7 C 0", "5 C 1", "11 C 1"}));
}

// A filter matches code digits or description text. Results come in numeric code order, and the
// label counts what is shown against the whole file.
TEST_F(PLUTest, TheSearchListsByCodeDigitsOrFoldedDescriptionAndCountsWhatItShows)
{
    WriteFiles({Article(45, "Leche"), Article(145, "Yerba"), Article(7, "Caf\x82 molido"),  // Café
                Article(8, "CAFE TOSTADO"), Article(9, "VINO PE\xA5" "A"),                  // PEÑA
                Article(10, "Galletas 45g"), Article(11, "CAF\x90")});                     // CAFÉ
    uiPLU editor;
    Shown<uiPLU> shown(editor);
    struct Case {
        const char* filter;
        std::vector<std::string> codes;
        const char* count;
    };
    const Case cases[] = {
        {"", {"7", "8", "9", "10", "11", "45", "145"}, "7 artículos de 7."},
        {"45", {"10", "45", "145"}, "3 artículos de 7."},
        // The upper-case É is not folded.
        {"cafe", {"7", "8"}, "2 artículos de 7."},
        {"peña", {"9"}, "1 artículo de 7."},
        {"CAFÉ", {"11"}, "1 artículo de 7."},
        {"té", {}, "0 artículo de 7."},
    };
    // All filters run on one editor, each replacing the previous list.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        Search(editor, c.filter);
        EXPECT_EQ(Codes(editor), c.codes);
        EXPECT_EQ(editor.CountLabel().get_text(), c.count);
    }
}

// Clearing the search brings back the whole list: what a new editor would
// show, whatever was written while the search showed fewer rows or while the
// whole list was shown; the list kept is taken again unless its rows were
// changed on screen.
TEST_F(PLUTest, BackToTheWholeListAfterASearchShowsWhatTheFileHoldsAfterEveryChange)
{
    // One editor runs every case in turn, and each case's writes stay in plu.f for the next.
    WriteFiles({Article(10, "Vino tinto", 4.0), Article(20, "Leche"), Article(30, "Vino blanco", 5.0, 0, 2, 3, 3),
                Article(40, "Pan"), Article(50, "Vino rosado", 6.0, PLUFlag::OpenPrice)});
    uiPLU editor;
    Shown<uiPLU> shown(editor);
    Gtk::TreeView& view = editor.View();
    struct Case {
        const char* what;
        bool onWholeList;  // made before the search, with every row shown
        std::function<void()> change;
        bool kept;  // the whole list comes back as the same list
    };
    // Each case changes things either under the "vino" search or on the whole list, then clears
    // the search. "kept" says whether the same store comes back.
    const Case cases[] = {
        {"nothing", false, [] {}, true},
        {"a refused price", false,
         [&] {
             Boxes boxes;
             TypeIn(view, 0, PriceColumn, "nan");
             ASSERT_EQ(boxes.seen.size(), 1u);
         },
         true},
        {"a price and a flag", false,
         [&] {
             TypeIn(view, 1, PriceColumn, "7.5");
             gui::ClickCell(view, Gtk::TreePath("0"), *view.get_column(DisabledColumn));
         },
         true},
        {"a department and an IVA class the A class follows", false,
         [&] {
             gui::ChooseInCell(view, Gtk::TreePath("1"), *view.get_column(DepartmentColumn), 0);
             gui::ChooseInCell(view, Gtk::TreePath("1"), *view.get_column(IvaColumn), 2);
         },
         true},
        {"a deletion", false,
         [&] {
             Boxes yes;
             editortest::ClickWithRow(editor, view, 0, "_Borrar");
         },
         true},
        {"a new article", false, [&] { editortest::Click(editor, "_Nueva"); }, true},
        {"a code moved between others", false, [&] { TypeIn(view, 1, CodeColumn, "25"); }, true},
        {"writes by others than the editor", false,
         [&] {
             // These writes go through the data file directly, not through the editor: article 35
             // added, article 20 changed and article 40 deleted.
             DataFile<PLU>* file = GetDataFile<PLU>(true);
             ASSERT_TRUE(file->Write(Article(35, "Queso")));
             ASSERT_TRUE(file->Write(Article(20, "Leche entera", 3.0)));
             ASSERT_TRUE(file->Delete(PLU(40.0)));
         },
         true},
        {"a description on the whole list", true,
         [&] { TypeIn(view, 0, DescriptionColumn, "Agua"); }, false},
        {"a new article on the whole list", true, [&] { editortest::Click(editor, "_Nueva"); }, false},
    };
    // Every pass starts from the whole list, keeps a handle to its store, and compares handles
    // after returning from "vino".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Search(editor, "");
        if (c.onWholeList)
            c.change();
        const Glib::RefPtr<Gtk::ListStore> whole = editor.Store();
        Search(editor, "vino");
        if (!c.onWholeList)
            c.change();
        Search(editor, "");
        // Rows changed on screen while the whole list was shown make it rebuilt; changes made
        // under the search leave the old store in use.
        EXPECT_EQ(editor.Store() == whole, c.kept);

        // A new editor reads plu.f afresh, so matching rows and count show the list reflects the
        // file.
        uiPLU fresh;
        EXPECT_EQ(Rows(editor), Rows(fresh));
        EXPECT_EQ(editor.CountLabel().get_text(), fresh.CountLabel().get_text());
    }
    // Trace: 10 deleted, 51 created, 50 moved to 25, 35 added and 40 deleted from outside, 52
    // created, and row 0 (20) renamed. That leaves 20, 25, 30, 35, 51, 52.
    EXPECT_EQ(Codes(editor), (std::vector<std::string>{"20", "25", "30", "35", "51", "52"}));
}

// Each cell change rewrites the whole record in plu.f. The journal holds one entry per article
// however many edits it had.
TEST_F(PLUTest, CellEditsWriteTheWholeRecordBackAndJournalIt)
{
    // Bits owned by the bottle links; these edits must keep them.
    const uint32_t bottleBits = PLUFlag::Bottle | PLUFlag::HasBottle;
    WriteFiles({Article(1, "Leche", 2.5, bottleBits, 1, 0, 0), Article(2, "Vino", 10.0, 0, 1, 0, 3)});
    uiPLU editor;
    Shown<uiPLU> shown(editor);
    Boxes boxes;
    Gtk::TreeView& view = editor.View();

    // Article 1: a description cut to 23 characters, a negative price taken
    // as positive, "Desact" that keeps the bottle bits, another department,
    // an IVA class that its equal A class follows, a percentage of tax.
    TypeIn(view, 0, DescriptionColumn, "Leche entera descremada UAT");
    // "-5" is stored and shown as 5.00.
    TypeIn(view, 0, PriceColumn, "-5");
    gui::ClickCell(view, Gtk::TreePath("0"), *view.get_column(DisabledColumn));
    gui::ChooseInCell(view, Gtk::TreePath("0"), *view.get_column(DepartmentColumn), 1);
    // Choice 1 is rate 3 (10.5%). Article 1's A class was equal to its class, both 0, so it moves
    // to 3 with it.
    gui::ChooseInCell(view, Gtk::TreePath("0"), *view.get_column(IvaColumn), 1);
    // Without the fixed-tax flag, 100 is a percentage at the top of its range.
    TypeIn(view, 0, TaxColumn, "100");
    // Article 2: an IVA class its different A class does not follow, a fixed
    // tax up to the price, and the other flags on.
    gui::ChooseInCell(view, Gtk::TreePath("1"), *view.get_column(IvaColumn), 2);
    for (PLUColumn flag : {OpenDescriptionColumn, OpenPriceColumn, FixedTaxColumn, FractionalColumn})
        gui::ClickCell(view, Gtk::TreePath("1"), *view.get_column(flag));
    // With FixedTax now on, 10 is an amount, allowed up to the price of 10.00.
    TypeIn(view, 1, TaxColumn, "10");
    // Choice 0 sets the A class to rate 0 (21%).
    gui::ChooseInCell(view, Gtk::TreePath("1"), *view.get_column(IvaAColumn), 0);

    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_EQ(Texts(editor, editor.Columns().description),
              (std::vector<std::string>{"Leche entera descremada", "Vino"}));
    EXPECT_EQ(PriceShown(editor, 0), "5.00");
    EXPECT_EQ(Texts(editor, editor.Columns().department), (std::vector<std::string>{"Bebidas", "Almacén"}));
    EXPECT_EQ(Texts(editor, editor.Columns().iva), (std::vector<std::string>{"10.50%", "27.00%"}));
    EXPECT_EQ(Texts(editor, editor.Columns().ivaA), (std::vector<std::string>{"10.50%", "21.00%"}));
    // "Leche entera descremada" is exactly 23 characters; the typed " UAT" was dropped.
    EXPECT_EQ(ImageOf(*Stored(1)), ImageOf(Article(1, "Leche entera descremada", 5.0, bottleBits | PLUFlag::Disabled,
                                                   2, 3, 3, 100.0)));
    EXPECT_EQ(ImageOf(*Stored(2)),
              ImageOf(Article(2, "Vino", 10.0,
                              PLUFlag::OpenDescription | PLUFlag::OpenPrice | PLUFlag::FixedTax | PLUFlag::Fractional,
                              1, 5, 0, 10.0)));
    // A later change of an article replaces its earlier entry.
    EXPECT_EQ(ArticleJournal(), ForBothRegisters({"11 C 1", "11 C 2"}));

    // Turning a flag off writes it off.
    gui::ClickCell(view, Gtk::TreePath("1"), *view.get_column(FixedTaxColumn));
    // A second click on the cell clears FixedTax in the stored record.
    EXPECT_FALSE(Stored(2)->HasFlags(PLUFlag::FixedTax));
}

// Each refusal shows its message and puts back the old code, price and tax. plu.f and the journal
// never change.
TEST_F(PLUTest, ValuesOutOfTheirRangeAndTextsThatAreNoNumberAreRefusedWithAMessageAndTheOldValueComesBack)
{
    WriteFiles({Article(12, "Leche", 10.0, 0, 1, 0, 0, 5.0), Article(20, "Vino", 10.0, PLUFlag::FixedTax)});
    const std::string before = folder.Read("plu.f");
    uiPLU editor;
    Shown<uiPLU> shown(editor);
    struct Case {
        int row;
        PLUColumn column;
        const char* typed;
        const char* message;
    };
    // 1099511627775 is the largest code, the same limit the bottle form applies.
    const char* const badCode = "error: El código debe ser un número entero de 0 a 1099511627775";
    const char* const badPrice = "error: El precio debe ser un número de 0 a 9999999.99";
    const char* const badPercent = "error: El impuesto interno debe ser un porcentaje de 0 a 100";
    // Article 20 has FixedTax, so its tax is checked as an amount up to its 10.00 price. Article
    // 12's tax is checked as a percentage.
    const char* const badAmount = "error: El impuesto interno fijo debe ser un importe de 0 al precio (10.00)";
    const Case cases[] = {
        {0, CodeColumn, "12345678901234", badCode},  // 14 digits
        {0, CodeColumn, "1099511627776", badCode},   // one past the five bytes
        {0, CodeColumn, "inf", badCode},
        {0, CodeColumn, "nan", badCode},
        {0, CodeColumn, "-5", badCode},
        {0, PriceColumn, "inf", badPrice},
        {0, PriceColumn, "nan", badPrice},
        {0, PriceColumn, "10000000", badPrice},
        {0, PriceColumn, "abc", badPrice},
        {0, PriceColumn, "", badPrice},
        {0, TaxColumn, "abc", badPercent},
        {1, TaxColumn, "abc", badAmount},
        {0, TaxColumn, "100.5", badPercent},
        {0, TaxColumn, "-1", badPercent},
        {0, TaxColumn, "nan", badPercent},
        {1, TaxColumn, "10.01", badAmount},
        {1, TaxColumn, "-1", badAmount},
        {1, TaxColumn, "inf", badAmount},
    };
    // Cases run on one editor; each starts with fresh boxes and expects exactly one.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.column) + " " + c.typed);
        Boxes boxes;
        TypeIn(editor.View(), c.row, c.column, c.typed);
        EXPECT_EQ(boxes.Shown(), std::vector<std::string>{c.message});
        EXPECT_EQ(Codes(editor), (std::vector<std::string>{"12", "20"}));
        EXPECT_EQ(PriceShown(editor, c.row), "10.00");
        // Row 0 keeps its 5.0 tax and row 1 its 0.0.
        EXPECT_EQ(TaxShown(editor, c.row), c.row == 0 ? 5.0 : 0.0);
    }
    EXPECT_EQ(folder.Read("plu.f"), before);
    EXPECT_TRUE(ArticleJournal().empty());
}

// A code change writes the record under the new code before deleting the old one, and journals
// both.
TEST_F(PLUTest, ANewCodeWritesTheArticleUnderItFirstThenDeletesTheOldOneAndJournalsBoth)
{
    const PLU milk = Article(12, "Leche", 2.5, PLUFlag::OpenPrice, 2, 3, 5, 1.5);
    WriteFiles({Article(10, "Pan"), milk});
    uiPLU editor;
    Shown<uiPLU> shown(editor);
    Boxes boxes;
    // 12.6 is the nearest whole number, 13.
    TypeIn(editor.View(), 1, CodeColumn, "12.6");
    // 12.6 is rounded, not cut.
    EXPECT_EQ(Codes(editor), (std::vector<std::string>{"10", "13"}));
    PLU moved = milk;
    moved.SetCode(13.0);
    // Every other field of milk moves with it unchanged.
    EXPECT_EQ(ImageOf(*Stored(13)), ImageOf(moved));
    EXPECT_FALSE(Stored(12));
    EXPECT_EQ(ArticleJournal(), ForBothRegisters({"11 C 13", "11 D 12"}));

    // The code of another article is refused; no number at all is code 0.
    TypeIn(editor.View(), 1, CodeColumn, "10");
    // Moving onto existing code 10 is refused with a warning, and both rows keep their codes.
    EXPECT_EQ(boxes.Shown(), std::vector<std::string>{"warning: Ese artículo ya existe"});
    EXPECT_EQ(Codes(editor), (std::vector<std::string>{"10", "13"}));
    // Unlike a negative or oversized code, text that is no number is taken as code 0 with no box,
    // so only the earlier warning has been shown.
    TypeIn(editor.View(), 0, CodeColumn, "abc");
    EXPECT_EQ(Codes(editor), (std::vector<std::string>{"0", "13"}));
    EXPECT_STREQ(Stored(0)->Descripcion, "Pan");
    EXPECT_FALSE(Stored(10));
    EXPECT_EQ(boxes.seen.size(), 1u);
}

// Shows new codes coming after the highest listed or tried, and never replacing an article.
TEST_F(PLUTest, NuevaTakesTheCodeAfterTheHighestListedAndNeverReplacesAnArticle)
{
    WriteFiles({Article(1, "Uno"), Article(5, "Cinco"), Article(12, "Doce")}, {Rate(2, 21.0), Rate(4, 10.5)},
               {Department(3, "Almac\x82n"), Department(7, "Bebidas")});
    uiPLU editor;
    Shown<uiPLU> shown(editor);
    editortest::Click(editor, "_Nueva");
    // The new article takes department 3 and rate 2, the first of each file, and leaves the A
    // class at 0.
    EXPECT_EQ(ImageOf(*Stored(13)), ImageOf(Article(13, "Nuevo art\xA1" "culo", 1.0, 0, 3, 2, 0, 0.0)));
    EXPECT_EQ(Codes(editor), (std::vector<std::string>{"1", "5", "12", "13"}));
    EXPECT_TRUE(editor.View().get_selection()->is_selected(Gtk::TreePath("3")));
    // This new article is 14, row 4.
    editortest::Click(editor, "_Nueva");
    {
        // Answering No keeps article 14; only the question is shown.
        Boxes no(Gtk::RESPONSE_NO);
        editortest::ClickWithRow(editor, editor.View(), 4, "_Borrar");
        EXPECT_EQ(no.Shown(), std::vector<std::string>{"question: Está seguro de querer borrar el artículo 14?"});
    }
    {
        Boxes yes;
        editortest::ClickWithRow(editor, editor.View(), 4, "_Borrar");
    }
    EXPECT_FALSE(Stored(14));
    // The count changes only with a search.
    EXPECT_EQ(editor.CountLabel().get_text(), "3 artículos de 3.");
    editortest::Click(editor, "_Nueva");
    // 14 was deleted, but the next new code is 15, after the highest tried.
    EXPECT_EQ(Codes(editor), (std::vector<std::string>{"1", "5", "12", "13", "15"}));

    // A code edit does not raise the highest code: 16 is taken when the next
    // new article comes, which moves on to 17.
    TypeIn(editor.View(), 1, CodeColumn, "16");
    editortest::Click(editor, "_Nueva");
    // The moved row stays where it was on screen, so 16 is listed second, not in code order.
    EXPECT_EQ(Codes(editor), (std::vector<std::string>{"1", "16", "12", "13", "15", "17"}));
    EXPECT_STREQ(Stored(16)->Descripcion, "Cinco");
    // Moving 5 to 16 journals 16 and then the deletion of 5, as in the code-change test.
    EXPECT_EQ(ArticleJournal(),
              ForBothRegisters({"11 C 13", "11 D 14", "11 C 15", "11 C 16", "11 D 5", "11 C 17"}));
}

// Each change, with plu.f read-only, shows one error and leaves the row, the file and the journal
// as they were.
TEST_F(PLUTest, AWriteTheFileRefusesShowsWhyPutsTheOldValueBackAndJournalsNothing)
{
    struct Case {
        const char* what;
        PLUColumn column;
        const char* typed;  // null: a click
        std::string message;
    };
    const std::string why = ": (plu.f: Error writing on \"plu.f\": Error de escritura)";
    const Case cases[] = {
        {"description", DescriptionColumn, "Pan lactal", "error: No se pudo actualizar artículo 12" + why},
        {"price", PriceColumn, "3", "error: No se pudo actualizar artículo 12" + why},
        {"flag", DisabledColumn, nullptr, "error: No se pudo actualizar artículo 12" + why},
        {"code", CodeColumn, "30", "error: No se pudo actualizar artículo 30" + why},
        {"new", CodeColumn, "_Nueva", "error: No se pudo actualizar artículo 13" + why},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppFolder here;
        WriteFiles({Article(12, "Pan", 2.0)});
        const std::string before = here.Read("plu.f");
        {
            uiPLU editor;
            Shown<uiPLU> shown(editor);
            Boxes boxes;
            {
                ReopenedFile unwritable("plu.f", O_RDONLY);
                ASSERT_EQ(unwritable.Count(), 1u);
                // A null text means a click on the flag cell.
                if (c.typed == nullptr)
                    gui::ClickCell(editor.View(), Gtk::TreePath("0"), *editor.View().get_column(c.column));
                else if (c.typed[0] == '_')
                    editortest::Click(editor, c.typed);
                else
                    TypeIn(editor.View(), 0, c.column, c.typed);
            }
            EXPECT_EQ(boxes.Shown(), std::vector<std::string>{c.message});
            EXPECT_EQ(Codes(editor), std::vector<std::string>{"12"});
            EXPECT_EQ(Texts(editor, editor.Columns().description), std::vector<std::string>{"Pan"});
            EXPECT_EQ(PriceShown(editor, 0), "2.00");
            // The Desact flag click put back false.
            EXPECT_FALSE(static_cast<bool>((*editor.Store()->children().begin())[editor.Columns().disabled]));
        }
        EXPECT_EQ(here.Read("plu.f"), before);
        EXPECT_TRUE(ArticleJournal().empty());
    }
}

// With plu.f open write-only, the editor cannot read the stored record before an edit, so it
// writes nothing.
TEST_F(PLUTest, AnEditAfterAFailedReadWritesNothing)
{
    WriteFiles({Article(10, "Pan"), Article(12, "Leche")});
    const std::string before = folder.Read("plu.f");
    uiPLU editor;
    Shown<uiPLU> shown(editor);
    Boxes boxes;
    {
        // Reads fail; a write would still reach the file.
        ReopenedFile unreadable("plu.f", O_WRONLY);
        ASSERT_EQ(unreadable.Count(), 1u);
        TypeIn(editor.View(), 0, DescriptionColumn, "Pan lactal");
        gui::ClickCell(editor.View(), Gtk::TreePath("0"), *editor.View().get_column(FractionalColumn));
        TypeIn(editor.View(), 0, CodeColumn, "11");
    }
    // The description and flag edits show read errors; the code change shows a warning about the
    // earlier record.
    ASSERT_EQ(boxes.seen.size(), 3u);
    EXPECT_EQ(boxes.Shown()[0].rfind("error: No se pudo leer artículo 10: (plu.f", 0), 0u) << boxes.Shown()[0];
    EXPECT_EQ(boxes.Shown()[1].rfind("error: No se pudo leer artículo 10: (plu.f", 0), 0u) << boxes.Shown()[1];
    EXPECT_EQ(boxes.Shown()[2].rfind("warning: No se pudo leer anterior artículo 10: (plu.f", 0), 0u)
        << boxes.Shown()[2];
    // The code stays 10 and the description stays "Pan".
    EXPECT_EQ(Codes(editor), (std::vector<std::string>{"10", "12"}));
    EXPECT_EQ(Texts(editor, editor.Columns().description), (std::vector<std::string>{"Pan", "Leche"}));
    EXPECT_EQ(folder.Read("plu.f"), before);
    EXPECT_TRUE(ArticleJournal().empty());
}

// Two rates both at 21%: code 0 shows "?" and code 3 shows the percentage. A department that is
// not on file also shows "?".
TEST_F(PLUTest, ACodeWithoutAChoiceShowsAQuestionMarkAndTwoEqualRatesStandForTheLaterCode)
{
    WriteFiles({Article(1, "Pan", 1.0, 0, 9, 0, 3), Article(2, "Vino", 1.0, 0, 1, 3, 0)},
               {Rate(0, 21.0), Rate(3, 21.0)}, {Department(1, "Almac\x82n")});
    uiPLU editor;
    Shown<uiPLU> shown(editor);
    // Article 1's department 9 is not in dtos.f.
    EXPECT_EQ(Texts(editor, editor.Columns().department), (std::vector<std::string>{"?", "Almacén"}));
    // Article 1 has class 0 and A class 3; article 2 has the reverse. Only the cells with code 3
    // show 21.00%.
    EXPECT_EQ(Texts(editor, editor.Columns().iva), (std::vector<std::string>{"?", "21.00%"}));
    EXPECT_EQ(Texts(editor, editor.Columns().ivaA), (std::vector<std::string>{"21.00%", "?"}));
    gui::ChooseInCell(editor.View(), Gtk::TreePath("0"), *editor.View().get_column(DepartmentColumn), 0);
    EXPECT_EQ(Texts(editor, editor.Columns().department), (std::vector<std::string>{"Almacén", "Almacén"}));
    // Choice 0 of the department list is department 1, written to the record.
    EXPECT_EQ(Stored(1)->Departamento, 1);
}

// Of 150 articles, the 75 even ones are Vino. With code 1099511627775 that makes 76 printed rows
// after the "vino" search, more than fit on one page.
TEST_F(PLUTest, ThePrintedListingHoldsEveryRowShownWithTheColumnTitlesOnEveryPage)
{
    std::vector<PLU> articles;
    for (unsigned code = 1; code <= 150; ++code)
        articles.push_back(code % 2 ? Article(code, "Agua") : Article(code, "Vino tinto", 1.0, 0, 1, 0, 3, 5.0));
    // A price and tax checked for their printed decimals: 1234567.50 and 0.1250.
    articles.push_back(Article(1099511627775.0, "Vino a\xA4" "ejo", 1234567.5, 0, 2, 3, 3, 0.125));  // añejo
    WriteFiles(articles, {Rate(0, 21.0), Rate(3, 10.5)},
               {Department(1, "Almac\x82n"), Department(2, "Departamento largo 1")});
    // Prints to a PDF at printer.path, whose pages are read back as lines of text.
    editortest::PdfPrinter printer;
    uiPLU editor;
    Shown<uiPLU> shown(editor);
    Search(editor, "vino");
    editortest::Click(editor, "_Imprimir");

    EXPECT_EQ(pdf::Info(printer.path, "Title"), "Corvana: Listado de Articulos");
    std::vector<std::string> expected;
    for (unsigned code = 2; code <= 150; code += 2)
        expected.push_back(std::to_string(code) + " Vino tinto 1.00 Almacén 21.00% 10.50% 5.0000");
    // The same A class leaves its field blank; the department is cut to 12.
    expected.push_back("1099511627775 Vino añejo 1234567.50 Departamento 10.50% 0.1250");
    std::vector<std::string> printed;
    // At least two pages, so repeating the header is actually tested.
    const int pages = pdf::Pages(printer.path);
    ASSERT_GE(pages, 2);
    for (int page = 1; page <= pages; ++page) {
        SCOPED_TRACE(page);
        std::vector<std::string> lines = printer.Page(page);
        ASSERT_GE(lines.size(), 3u);
        // The first three lines of each page are a line holding the page number, the report title
        // and the column titles. The rest are rows, gathered in order.
        EXPECT_NE(lines[0].find("Página " + std::to_string(page)), std::string::npos) << lines[0];
        EXPECT_EQ(lines[1], "Reporte de Artículos");
        EXPECT_EQ(lines[2], "Código Descripción Precio Departamento IVA B/C IVA A Imp. Int.");
        printed.insert(printed.end(), lines.begin() + 3, lines.end());
    }
    EXPECT_EQ(printed, expected);
}

// A search that shows nothing still prints one page with its three header lines.
TEST_F(PLUTest, AnEmptyListPrintsOnePageWithTheHeaderOnly)
{
    WriteFiles({Article(1, "Agua")});
    editortest::PdfPrinter printer;
    uiPLU editor;
    Shown<uiPLU> shown(editor);
    Search(editor, "vino");
    editortest::Click(editor, "_Imprimir");
    ASSERT_EQ(pdf::Pages(printer.path), 1);
    std::vector<std::string> lines = printer.Page(1);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], "Código Descripción Precio Departamento IVA B/C IVA A Imp. Int.");
}

}  // namespace
