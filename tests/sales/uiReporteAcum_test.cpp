// The report viewer as a real window: what its cells show, and its printout
// on a recording device (fonts, bold totals and their rules, the head of
// every page) and to a PDF file read back.
#include "ReportWindows.h"

#include "platform/CairoPrintDevice.h"
#include "platform/RecordingPrintDevice.h"
#include "support/Files.h"
#include "support/PdfTools.h"
#include "ui/Printer.h"

#include <gtest/gtest.h>
#include <gtkmm/cellrenderertext.h>

#include <algorithm>
#include <regex>

namespace {

using namespace salesreport;
using Kind = PrintRecord::Kind;

std::string Left(const std::string& text, size_t width)
{
    // Left pads the text with blanks on the right up to width, so Left("Pan", 5) gives "Pan" and
    // two blanks. The text must be no longer than width: the difference is unsigned and would wrap
    // to a huge count.
    return text + std::string(width - text.size(), ' ');
}

std::string Right(const std::string& text, size_t width)
{
    // Right is the mirror of Left and right-aligns the text. Right("2.000", 12) gives seven blanks
    // and then "2.000". The same no-longer-than-width rule holds.
    return std::string(width - text.size(), ' ') + text;
}

// The print lines of the families' and articles' reports, columns as wide
// as the report's layout gives them, one blank apart.
std::string FamilyLine(const std::string& group, const std::string& section, const std::string& item,
                       const std::string& quantity, const std::string& amount)
{
    // The widths 30, 16, 15, 12 and 12 plus four separating blanks give 89 characters. That is the
    // length the rules of the by-group reports must have, and the test below checks it on an
    // all-empty line.
    return Left(group, 30) + " " + Left(section, 16) + " " + Left(item, 15) + " " + Right(quantity, 12) + " " +
           Right(amount, 12);
}

std::string ConsolidatedFamilyLine(const std::string& section, const std::string& item,
                                   const std::string& quantity, const std::string& amount)
{
    // Dropping the 30-wide group column and its blank leaves 16+15+12+12+3 = 58 characters, the
    // rule length of every consolidated printout.
    return Left(section, 16) + " " + Left(item, 15) + " " + Right(quantity, 12) + " " + Right(amount, 12);
}

std::string ArticleLine(const std::string& date, const std::string& code, const std::string& description,
                        const std::string& quantity, const std::string& amount)
{
    // Unlike the family line, the second column here holds the article code right-aligned in 16
    // characters, and the description is left-aligned in 15.
    return Left(date, 30) + " " + Right(code, 16) + " " + Left(description, 15) + " " + Right(quantity, 12) + " " +
           Right(amount, 12);
}

std::string ConsolidatedArticleLine(const std::string& code, const std::string& description,
                                    const std::string& quantity, const std::string& amount)
{
    // This is the article line without its date column, so it is also 58 characters wide.
    return Right(code, 16) + " " + Left(description, 15) + " " + Right(quantity, 12) + " " + Right(amount, 12);
}

// A printed text as "<kind>|<text>", the kind told by its font: the page
// header's first line (only its page number kept), the title, the
// subtitle, the column titles, a body line, a bold line or a rule (its
// length).
std::string Describe(const PrintRecord::Event& e)
{
    // Only the font decides the kind, so the checks run in this order. The italic Courier header
    // comes first, then the Times faces, split into title and subtitle by weight 700. Next come
    // underlined texts made only of blanks, which are rules, and last the remaining underlined
    // texts and plain text.
    const PrintFontRequest& f = e.font;
    if (f.face == "Courier New" && f.italic) {
        // The header's first line also carries a date and time that change from run to run. Only
        // the text from the last page-number marker onward is kept, and the whole text is kept
        // when no marker is found.
        size_t page = e.text.rfind("P\xE1" "gina ");
        return "Header|" + (page == std::string::npos ? e.text : e.text.substr(page));
    }
    if (f.face == "Times New Roman")
        return (f.weight == 700 ? "Title|" : "Subtitle|") + e.text;
    // A rule is printed as underlined blanks, and its length tells the two layouts apart. An empty
    // underlined text would also match here and read "Rule|0".
    if (f.underline && e.text.find_first_not_of(' ') == std::string::npos)
        return "Rule|" + std::to_string(e.text.size());
    if (f.underline)
        return (f.weight == 700 ? "Titles|" : "Underlined|") + e.text;
    // Weight 700 is the bold used for section totals. Any other weight is an ordinary body line.
    return (f.weight == 700 ? "Bold|" : "Body|") + e.text;
}

std::vector<std::string> Printed(const PrintRecord& record)
{
    std::vector<std::string> lines;
    // Only text events and document starts are kept, in the order recorded. Page starts and
    // document ends are counted separately with record->Count.
    for (const PrintRecord::Event& e : record.events) {
        if (e.kind == Kind::Text)
            lines.push_back(Describe(e));
        else if (e.kind == Kind::StartDocument)
            lines.push_back("Document|" + e.text);
    }
    return lines;
}

std::vector<std::string> Head(unsigned page, const std::string& subtitle, const std::string& titles)
{
    // These four lines open every page: the header with its page number, the fixed title, the
    // subtitle naming grouping and dates, and the underlined bold column titles.
    return {"Header|P\xE1" "gina " + std::to_string(page), "Title|Reporte de Acumulados", "Subtitle|" + subtitle,
            "Titles|" + titles};
}

const std::string Rule89 = "Rule|89", Rule58 = "Rule|58";

// Two days of January: payment media 1 and 2 and department 4 on the 2nd,
// articles on the 31st.
FamilyTotalsByGroup TwoDays()
{
    FamilyTotalsByGroup totals;
    // The totals are indexed by group (here a packed date), then family, then item. The two items
    // of family 1 sum to 3 and 25.75, the numbers the section row and its bold total must show.
    totals[Date(2024, 1, 2).Packed()][1][1] = Numerics::Totals(2, 20.25);
    totals[Date(2024, 1, 2).Packed()][1][2] = Numerics::Totals(1, 5.5);
    totals[Date(2024, 1, 2).Packed()][2][4] = Numerics::Totals(1.5, 7.1);
    // Family 0 with item 0 prints as the articles family with an empty item column.
    totals[Date(2024, 1, 31).Packed()][0][0] = Numerics::Totals(0.25, 5.55);
    return totals;
}

class ReportViewerTest : public ::testing::Test {
protected:
    // The margins go to SetMargins, and Width is the recorded page's width. Page height is chosen
    // per test through UseRecorder.
    static constexpr uint32_t Margin = 400, Top = 200, Width = 5300;

    void SetUp() override
    {
        // ASSERT in SetUp stops the test before any window is built if the name files the report
        // looks up (families, items, cashiers, articles) can't be written.
        ASSERT_TRUE(WriteNameFiles());
        // A 9000-high page holds every small report on one page, so only the paging test sees a
        // second head.
        UseRecorder(9000);
    }
    // ReportPrinter is a namespace-level object that outlives each test, so its device is released
    // here to keep one test's device out of the next.
    void TearDown() override { ReportPrinter.Release(); }

    void UseRecorder(uint32_t height)
    {
        // A fresh record on each call means a second printout in the same test is compared on its
        // own events only.
        record = std::make_shared<PrintRecord>();
        ReportPrinter.Use(std::make_unique<RecordingPrintDevice>(record, Width, height));
        ReportPrinter.SetMargins(Margin, Top);
    }

    // Shows the viewer, presses "_Imprimir" and closes it.
    static void Print(uiReporteAcum& viewer)
    {
        // The viewer is shown before its print button is pressed, and closed only after the click
        // has printed.
        viewer.Run(false);
        gui::FindButton(viewer, "_Imprimir")->clicked();
        viewer.Close();
    }

    DatafileFolder folder;
    std::shared_ptr<PrintRecord> record;
    const Date from{2024, 1, 2}, to{2024, 1, 31};
};

std::string CellText(Gtk::TreeView& view, int column, const Gtk::TreeModel::iterator& row, std::string* colour)
{
    Gtk::TreeViewColumn* c = view.get_column(column);
    // The renderer holds one row's values only after the column's cell data is applied to that
    // row. Without this step the properties read below would belong to whichever row was last
    // drawn.
    c->cell_set_cell_data(view.get_model(), row, false, false);
    auto* cell = dynamic_cast<Gtk::CellRendererText*>(c->get_first_cell_renderer());
    if (colour != nullptr) {
        *colour = "";
        // The colour is reported only when the row sets a foreground. An empty string therefore
        // means the view's own colour is used.
        if (cell->property_foreground_set().get_value()) {
            Gdk::Color shown = cell->property_foreground_gdk().get_value();
            char text[16];
            // Each channel is 16 bits printed as four hex digits, so white is "#ffffffffffff" and
            // pure blue "#00000000ffff".
            std::snprintf(text, sizeof text, "#%04x%04x%04x", shown.get_red(), shown.get_green(), shown.get_blue());
            *colour = text;
        }
    }
    return cell->property_text().get_value().raw();
}

TEST_F(ReportViewerTest, WindowShowsNumbersWithTheirDecimalsRightAlignedInTheRowsColours)
{
    // As the other tests show, true groups by date where false groups by cashier, and the last
    // argument set to true asks for the consolidated layout.
    uiReporteAcum viewer(true, TwoDays(), from, to, false);
    viewer.Run(false);
    EXPECT_EQ(viewer.get_title(), "Reporte de acumulados");
    int width = 0, height = 0;
    viewer.get_default_size(width, height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 500);
    Gtk::TreeView& view = *gui::FindWidgets<Gtk::TreeView>(viewer).at(0);
    EXPECT_EQ(view.get_selection()->get_mode(), Gtk::SELECTION_NONE);
    // Group rows start collapsed.
    EXPECT_FALSE(view.row_expanded(Gtk::TreePath("0")));
    std::vector<Gtk::Button*> buttons = gui::FindWidgets<Gtk::Button>(viewer);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->get_label(), "_Cerrar");
    EXPECT_EQ(buttons[1]->get_label(), "_Imprimir");

    // The group column and the numbers stand right-aligned.
    for (int column : {0, 3, 4})
        EXPECT_EQ(view.get_column(column)->get_first_cell_renderer()->property_xalign().get_value(), 1.0f)
            << column;

    // Group, section and item rows: numbers in "%.3f" and "%.2f", a
    // group's unset zeros in white, a section's sums in blue.
    Gtk::TreeModel::iterator group = view.get_model()->children().begin();
    Gtk::TreeModel::iterator section = group->children().begin();
    Gtk::TreeModel::iterator item = section->children().begin();
    // Each row comes with the numbers and colour it must show. The group's own numbers are unset
    // zeros painted white, the section's sums are blue, and the item is black.
    const struct {
        Gtk::TreeModel::iterator row;
        const char *quantity, *amount, *colour;
    } rows[] = {
        {group, "0.000", "0.00", "#ffffffffffff"},
        {section, "3.000", "25.75", "#00000000ffff"},
        {item, "2.000", "20.25", "#000000000000"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.quantity);
        std::string colour;
        // Column 0 shows the group's date on every level, not only on the group row.
        EXPECT_EQ(CellText(view, 0, r.row, nullptr), "2 Enero, 2024");
        EXPECT_EQ(CellText(view, 3, r.row, &colour), r.quantity);
        EXPECT_EQ(colour, r.colour);
        EXPECT_EQ(CellText(view, 4, r.row, &colour), r.amount);
        EXPECT_EQ(colour, r.colour);
    }

    // "_Cerrar" ends it.
    gui::FindButton(viewer, "_Cerrar")->clicked();
    // Closing hides the window rather than leaving it on screen.
    EXPECT_FALSE(viewer.get_visible());
}

TEST_F(ReportViewerTest, ArticleNumbersKeepTheViewsOwnColour)
{
    ArticleTotalsByGroup totals;
    totals[Date(2024, 1, 2).Packed()]["20"] = Numerics::Totals(3, 7.5);
    uiReporteAcum viewer(totals, from, to, false);
    viewer.Run(false);
    Gtk::TreeView& view = *gui::FindWidgets<Gtk::TreeView>(viewer).at(0);
    Gtk::TreeModel::iterator group = view.get_model()->children().begin();
    // The group row and its article row both show the article's numbers, and neither sets a
    // foreground colour.
    for (const Gtk::TreeModel::iterator& row : {group, group->children().begin()}) {
        std::string colour;
        EXPECT_EQ(CellText(view, 3, row, &colour), "3.000");
        EXPECT_EQ(colour, "");
        EXPECT_EQ(CellText(view, 4, row, &colour), "7.50");
        EXPECT_EQ(colour, "");
    }
    viewer.Close();
}

TEST_F(ReportViewerTest, FamilyPrintoutByDateHasBoldTotalsEachWithARuleAndARuleAfterEachGroup)
{
    uiReporteAcum viewer(true, TwoDays(), from, to, false);
    Print(viewer);

    const std::string second = "2 Enero, 2024", last = "31 Enero, 2024";
    // The StartDocument event carries the document's name, which comes before any page text.
    std::vector<std::string> expected = {"Document|Corvana: Acumulados por Fecha"};
    for (const std::string& line : Head(1, "(por fechas, entre 02/01/24 y 31/01/24)",
                                        FamilyLine("Fecha", "Familia", "SubFamilia", "Cantidad", "Monto")))
        expected.push_back(line);
    // Each section prints its items, a bold total and a rule. Each group then adds one more rule,
    // so a group's end shows two rules in a row.
    for (const std::string& line : {
             "Body|" + FamilyLine(second, "Medios de Pago", "Efectivo", "2.000", "20.25"),
             "Body|" + FamilyLine(second, "Medios de Pago", "Tarjeta", "1.000", "5.50"),
             "Bold|" + FamilyLine(second, "Medios de Pago", "Total", "3.000", "25.75"),
             Rule89,
             "Body|" + FamilyLine(second, "Departamentos", "Almac\xE9n", "1.500", "7.10"),
             "Bold|" + FamilyLine(second, "Departamentos", "Total", "1.500", "7.10"),
             Rule89,
             Rule89,
             "Body|" + FamilyLine(last, "Art\xED" "culos", "", "0.250", "5.55"),
             "Bold|" + FamilyLine(last, "Art\xED" "culos", "Total", "0.250", "5.55"),
             Rule89,
             Rule89,
         })
        expected.push_back(line);
    EXPECT_EQ(Printed(*record), expected);
    EXPECT_EQ(FamilyLine("", "", "", "", "").size(), 89u);
    // The whole printout is one document, however many groups it has.
    EXPECT_EQ(record->Count(Kind::EndDocument), 1);
}

TEST_F(ReportViewerTest, ConsolidatedAndByCashierPrintoutsDropOrNameTheirGroups)
{
    FamilyTotalsByGroup cashiers;
    // Cashier 2 is printed under its name from the name files. Cashier 7 has no name and is
    // printed under a made-up label instead.
    cashiers[2][1][1] = Numerics::Totals(1, 1.25);
    cashiers[7][1][1] = Numerics::Totals(2, 2.5);  // no cashier 7 in cajeros.f
    uiReporteAcum byCashier(false, cashiers, from, to, false);
    Print(byCashier);
    std::vector<std::string> printed = Printed(*record);
    // Index 0 is the document and 1 to 2 are the header and title, so the subtitle sits at 3, the
    // column titles at 4 and the first body line at 5.
    ASSERT_GE(printed.size(), 6u);
    EXPECT_EQ(printed[3], "Subtitle|(por cajeros, entre 02/01/24 y 31/01/24)");
    EXPECT_EQ(printed[4], "Titles|" + FamilyLine("Cajero", "Familia", "SubFamilia", "Cantidad", "Monto"));
    EXPECT_EQ(printed[5], "Body|" + FamilyLine("Beto", "Medios de Pago", "Efectivo", "1.000", "1.25"));
    EXPECT_NE(std::find(printed.begin(), printed.end(),
                        "Bold|" + FamilyLine("Cajero 7 (?)", "Medios de Pago", "Total", "2.000", "2.50")),
              printed.end());

    // A fresh record keeps the cashier printout's events out of the consolidated comparison.
    UseRecorder(9000);
    FamilyTotalsByGroup all;
    all[0][1][1] = Numerics::Totals(3, 3.75);
    // Consolidated totals sit under the single group key 0, and their lines drop the group column
    // entirely.
    uiReporteAcum consolidated(true, all, from, to, true);
    Print(consolidated);
    std::vector<std::string> expected = {"Document|Corvana: Acumulados por Fecha"};
    for (const std::string& line :
         Head(1, "(por fechas, entre 02/01/24 y 31/01/24)",
              ConsolidatedFamilyLine("Familia", "SubFamilia", "Cantidad", "Monto")))
        expected.push_back(line);
    for (const std::string& line : {"Body|" + ConsolidatedFamilyLine("Medios de Pago", "Efectivo", "3.000", "3.75"),
                                    "Bold|" + ConsolidatedFamilyLine("Medios de Pago", "Total", "3.000", "3.75"),
                                    Rule58, Rule58})
        expected.push_back(line);
    EXPECT_EQ(Printed(*record), expected);
}

TEST_F(ReportViewerTest, ArticlePrintoutHasALinePerArticleAndARulePerGroupWithoutTotals)
{
    ArticleTotalsByGroup byDate;
    // The expected order puts "100" before "20", which is the order of the keys compared as text.
    byDate[Date(2024, 1, 2).Packed()]["100"] = Numerics::Totals(2, 4);
    byDate[Date(2024, 1, 2).Packed()]["20"] = Numerics::Totals(3, 7.5);
    // Article "3" has no name, so a placeholder description is printed, cut to the column's 15
    // characters.
    byDate[Date(2024, 1, 31).Packed()]["3"] = Numerics::Totals(10, 1.1);
    uiReporteAcum viewer(byDate, from, to, false);
    Print(viewer);
    std::vector<std::string> expected = {"Document|Corvana: Acumulados por Fecha"};
    for (const std::string& line : Head(1, "(por fechas, entre 02/01/24 y 31/01/24)",
                                        ArticleLine("Fecha", "N\xFAmero", "Descripci\xF3n", "Cantidad", "Monto")))
        expected.push_back(line);
    // Article reports print no bold totals, only each article's line and one rule per group.
    for (const std::string& line : {
             "Body|" + ArticleLine("2 Enero, 2024", "100", "Pan", "2.000", "4.00"),
             "Body|" + ArticleLine("2 Enero, 2024", "20", "Leche", "3.000", "7.50"),
             Rule89,
             "Body|" + ArticleLine("31 Enero, 2024", "3", "Art\xED" "culo no enc", "10.000", "1.10"),
             Rule89,
         })
        expected.push_back(line);
    EXPECT_EQ(Printed(*record), expected);

    // Consolidated: the same subtitle, 58 characters without the date.
    UseRecorder(9000);
    ArticleTotalsByGroup all;
    all[0]["7790001"] = Numerics::Totals(1.5, 9.99);
    uiReporteAcum consolidated(all, from, to, true);
    Print(consolidated);
    std::vector<std::string> printed = Printed(*record);
    // The first three printed lines (document, header and title) are skipped, and the comparison
    // starts at the subtitle.
    std::vector<std::string> tail(printed.begin() + 3, printed.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "Subtitle|(por fechas, entre 02/01/24 y 31/01/24)",
                        "Titles|" + ConsolidatedArticleLine("N\xFAmero", "Descripci\xF3n", "Cantidad", "Monto"),
                        "Body|" + ConsolidatedArticleLine("7790001", "Caf\xE9", "1.500", "9.99"),
                        Rule58,
                    }));
}

TEST_F(ReportViewerTest, EmptyReportPrintsItsHeadAlone)
{
    // With no totals at all, the printout must still contain its document line and the page head.
    uiReporteAcum viewer(true, FamilyTotalsByGroup(), from, to, false);
    Print(viewer);
    std::vector<std::string> expected = {"Document|Corvana: Acumulados por Fecha"};
    for (const std::string& line : Head(1, "(por fechas, entre 02/01/24 y 31/01/24)",
                                        FamilyLine("Fecha", "Familia", "SubFamilia", "Cantidad", "Monto")))
        expected.push_back(line);
    EXPECT_EQ(Printed(*record), expected);
}

// One day's section of articles with items 1..count, quantity i each.
FamilyTotalsByGroup ManyItems(unsigned count)
{
    // Every item's amount is 1, so a section of n items totals n(n+1)/2 in quantity and n in
    // amount. For 140 items that is 9870.000 and 140.00.
    FamilyTotalsByGroup totals;
    for (unsigned i = 1; i <= count; ++i)
        totals[Date(2024, 1, 2).Packed()][0][i] = Numerics::Totals(i, 1);
    return totals;
}

TEST_F(ReportViewerTest, EveryPageBeginsWithTheHeadAndALineThatDidNotFitKeepsItsFont)
{
    // A short page: the lines that fit under the head of page 1.
    const uint32_t shortPage = 3000;
    // A 3000-high page holds only part of 200 lines, which forces at least three pages.
    UseRecorder(shortPage);
    {
        uiReporteAcum viewer(true, ManyItems(200), from, to, false);
        Print(viewer);
    }
    std::vector<std::string> printed = Printed(*record);
    const std::string titles = FamilyLine("Fecha", "Familia", "SubFamilia", "Cantidad", "Monto");
    const std::string subtitle = "(por fechas, entre 02/01/24 y 31/01/24)";

    // Every page: the head, with its page number, then body lines.
    std::vector<std::string> body;
    unsigned page = 0, firstPageLines = 0;
    // The loop starts at 1 to skip the document line. Each pass consumes one page: its four head
    // lines, then every line up to the next header.
    for (size_t i = 1; i < printed.size();) {
        ++page;
        SCOPED_TRACE(page);
        ASSERT_LE(i + 4, printed.size());
        EXPECT_EQ(std::vector<std::string>(printed.begin() + i, printed.begin() + i + 4),
                  Head(page, subtitle, titles));
        i += 4;
        // rfind with position 0 only matches at the start, so this tests whether the line begins
        // with "Header|".
        while (i < printed.size() && printed[i].rfind("Header|", 0) != 0)
            body.push_back(printed[i++]);
        // This is the number of body lines that fit under page 1's head on a short page, and it
        // drives the second half of the test.
        if (page == 1)
            firstPageLines = static_cast<unsigned>(body.size());
    }
    EXPECT_GE(page, 3u);
    // Each page the loop found must have its own StartPage event.
    EXPECT_EQ(record->Count(Kind::StartPage), static_cast<int>(page));
    // No line lost or doubled across the pages.
    ASSERT_EQ(body.size(), 200u + 3);
    for (unsigned i = 1; i <= 200; ++i)
        EXPECT_EQ(body[i - 1], "Body|" + FamilyLine("2 Enero, 2024", "Art\xED" "culos", "", std::to_string(i) + ".000",
                                                    "1.00"));

    // A section that fills page 1 exactly: its total opens page 2, bold,
    // after the head, and its rule follows it.
    UseRecorder(shortPage);
    {
        // With exactly as many items as fit on page 1, the bold total is the first line that
        // doesn't fit. It must open page 2 after the head and keep its bold font.
        uiReporteAcum viewer(true, ManyItems(firstPageLines), from, to, false);
        Print(viewer);
    }
    printed = Printed(*record);
    std::vector<std::string> pageTwo = Head(2, subtitle, titles);
    // If 30 lines fit, the total is 30*31/2 = 465, printed "465.000", and the amount is "30.00".
    const std::string total = std::to_string(firstPageLines * (firstPageLines + 1) / 2) + ".000";
    pageTwo.push_back("Bold|" + FamilyLine("2 Enero, 2024", "Art\xED" "culos", "Total", total,
                                           std::to_string(firstPageLines) + ".00"));
    pageTwo.push_back(Rule89);
    pageTwo.push_back(Rule89);
    ASSERT_GE(printed.size(), pageTwo.size());
    // Page 2 must end the printout: its head, the total, the section's rule and the group's rule.
    EXPECT_EQ(std::vector<std::string>(printed.end() - pageTwo.size(), printed.end()), pageTwo);
}

TEST_F(ReportViewerTest, WithoutAPrinterTheViewerSaysSoAndStays)
{
    // Without a device no printer is chosen, so pressing print must report the failure instead of
    // printing.
    ReportPrinter.Release();
    uiReporteAcum viewer(true, TwoDays(), from, to, false);
    viewer.Run(false);
    gui::SeenBox box;
    {
        gui::Script script;
        // The script answers the next message box with OK and records its text in box.
        gui::AnswerNextBox(script, Gtk::RESPONSE_OK, &box);
        gui::FindButton(viewer, "_Imprimir")->clicked();
        gui::RunUntil([&]() { return script.Finished(); }, "the message");
    }
    EXPECT_EQ(box.text,
              "No se pudo imprimir: (Corvana: Acumulados por Fecha: no hay impresora elegida: Error de impresora)");
    // The failed print leaves the viewer open.
    EXPECT_TRUE(viewer.get_visible());
    viewer.Close();
}

// The words of a line laid out by the PDF's text, one blank apart.
std::string Words(const std::string& line)
{
    // Runs of blanks between columns collapse to one, and leading blanks are dropped. A line of
    // blanks only becomes an empty string.
    std::string words = std::regex_replace(line, std::regex(" +"), " ");
    size_t first = words.find_first_not_of(' ');
    return first == std::string::npos ? "" : words.substr(first);
}

TEST_F(ReportViewerTest, ThreePageReportReadBackFromThePdf)
{
    TempFolder out;
    const std::string path = out.File("acumulados.pdf");
    // A4 here, unlike the recorder, decides how many lines fit on a page, and gives three pages
    // for these 143 body lines.
    ReportPrinter.Use(MakePdfPrintDevice(path, pdf::A4()));
    ReportPrinter.SetMargins(Margin, Top);
    FamilyTotalsByGroup totals = ManyItems(140);
    // A second date group with one card item adds a section after the 140 articles and their
    // total.
    totals[Date(2024, 1, 31).Packed()][1][2] = Numerics::Totals(4, 12.5);
    {
        uiReporteAcum viewer(true, totals, from, to, false);
        Print(viewer);
    }
    ReportPrinter.Release();

    ASSERT_EQ(pdf::Pages(path), 3);
    EXPECT_EQ(pdf::Info(path, "Title"), "Corvana: Acumulados por Fecha");
    std::vector<std::string> body;
    for (int p = 1; p <= 3; ++p) {
        SCOPED_TRACE(p);
        std::vector<std::string> lines = pdf::PageLines(path, p);
        ASSERT_GE(lines.size(), 5u);
        // The lines below it are wider than the margins allow and start
        // further left, to end at the page's edge.
        std::regex header(" *[A-Za-z]+ [0-9]{1,2}, [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} +Página " +
                          std::to_string(p));
        // The date and time in the header differ on every run, so the line is matched by pattern
        // rather than compared.
        EXPECT_TRUE(std::regex_match(lines[0], header)) << lines[0];
        EXPECT_EQ(Words(lines[1]), "Reporte de Acumulados");
        EXPECT_EQ(Words(lines[2]), "(por fechas, entre 02/01/24 y 31/01/24)");
        EXPECT_EQ(Words(lines[3]), "Fecha Familia SubFamilia Cantidad Monto");
        for (size_t i = 4; i < lines.size(); ++i)
            body.push_back(Words(lines[i]));
    }
    std::vector<std::string> expected;
    for (unsigned i = 1; i <= 140; ++i)
        expected.push_back("2 Enero, 2024 Artículos " + std::to_string(i) + ".000 1.00");
    // The total is 1+2+...+140 = 9870 in quantity and 140 in amount.
    expected.push_back("2 Enero, 2024 Artículos Total 9870.000 140.00");
    expected.push_back("31 Enero, 2024 Medios de Pago Tarjeta 4.000 12.50");
    expected.push_back("31 Enero, 2024 Medios de Pago Total 4.000 12.50");
    // The expected body has no entry for any rule, so none of them may be read back as a text
    // line, and no body line may be lost or doubled across pages.
    EXPECT_EQ(body, expected);
}

}  // namespace
