// The report printer and the page header: layouts on a recording device with
// fixed metrics, failures, the print dialog, and one real listing printed to a
// PDF file and read back.
#include "ui/Printer.h"

#include "base/DateTime.h"
#include "base/Errors.h"
#include "base/TextConversion.h"
#include "platform/CairoPrintDevice.h"
#include "platform/RecordingPrintDevice.h"
#include "platform/SystemPrinterDevice.h"
#include "support/FakePrintServer.h"
#include "support/Files.h"
#include "support/GuiTest.h"
#include "support/PdfTools.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include <cmath>
#include <cstdio>
#include <regex>

namespace {

using Kind = PrintRecord::Kind;

// The program's printer lookups ask only the print server of its own socket.
const std::string& PrintServer = PrintServerSocket();

// The font height a device of this resolution is asked for, for a size in
// points: negative, the character height.
int32_t HeightOf(int points, uint32_t dpi = 600)
{
    return -static_cast<int32_t>(std::lround(points * static_cast<double>(dpi) / 72.0));
}

uint32_t CharWidth(int points)
{
    return RecordingPrintDevice::CharWidth(HeightOf(points));
}

uint32_t CellHeight(int points)
{
    return RecordingPrintDevice::CellHeight(HeightOf(points));
}

// A printer on a recording device, with the margins that start-up sets.
class PrinterTest : public ::testing::Test {
protected:
    static constexpr uint32_t Left = 400, Top = 200;
    static constexpr uint32_t Width = 4800, Height = 6600;

    void Attach(Printer& target, uint32_t width = Width, uint32_t height = Height)
    {
        target.Use(std::make_unique<RecordingPrintDevice>(record, width, height));
        target.SetMargins(Left, Top);
    }

    std::shared_ptr<PrintRecord> record = std::make_shared<PrintRecord>();
    Printer printer;
};

TEST_F(PrinterTest, FirstLineStartsAtTheMargins)
{
    Attach(printer);
    ASSERT_TRUE(printer.BeginDocument("Listado"));
    ASSERT_TRUE(printer.SetFont("Courier New", 10, false, false, false));
    ASSERT_TRUE(printer.PrintLine("Hola", false));
    ASSERT_TRUE(printer.PrintLine("Hola", true));

    ASSERT_GE(record->events.size(), 2u);
    EXPECT_EQ(record->events[0].kind, Kind::StartDocument);
    EXPECT_EQ(record->events[0].text, "Listado");
    EXPECT_EQ(record->events[1].kind, Kind::StartPage);

    std::vector<PrintRecord::Event> texts = record->Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].x, Left);
    EXPECT_EQ(texts[0].y, Top);
    EXPECT_EQ(texts[0].font.face, "Courier New");
    EXPECT_EQ(texts[0].font.height, HeightOf(10));
    EXPECT_EQ(texts[0].font.weight, 400);
    // The next line one cell lower, centred between the margins.
    EXPECT_EQ(texts[1].x, Left + (Width - 2 * Left - 4 * CharWidth(10)) / 2);
    EXPECT_EQ(texts[1].y, Top + CellHeight(10));

    // Every page starts again at the margins.
    printer.EndPage();
    printer.BeginPage();
    ASSERT_TRUE(printer.PrintLine("Hola", false));
    EXPECT_EQ(record->Texts().back().x, Left);
    EXPECT_EQ(record->Texts().back().y, Top);
}

TEST_F(PrinterTest, LineFitsWhenItsBottomReachesPageHeightLessTwiceTheTopMargin)
{
    const uint32_t cell = CellHeight(10);
    const uint32_t exact = Top + 5 * cell + 2 * Top;  // five lines end exactly there
    const struct {
        uint32_t pageHeight;
        unsigned lines;
    } cases[] = {{exact, 5}, {exact - 1, 4}, {exact + cell - 1, 5}, {exact + cell, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pageHeight);
        record = std::make_shared<PrintRecord>();
        Attach(printer, Width, c.pageHeight);
        ASSERT_TRUE(printer.BeginDocument("x"));
        ASSERT_TRUE(printer.SetFont("Courier New", 10, false, false, false));
        unsigned printed = 0;
        while (printer.PrintLine("linea", false))
            ++printed;
        EXPECT_EQ(printed, c.lines);
        // The refused line drew nothing and left the cursor where it was.
        EXPECT_EQ(record->Texts().size(), c.lines);
        EXPECT_EQ(printer.LinesPrinted(), c.lines);
        EXPECT_FALSE(printer.PrintLine("linea", false));
        EXPECT_EQ(printer.LinesPrinted(), c.lines);
    }
}

TEST_F(PrinterTest, CentresBetweenTheMarginsAndClampsWhatIsTooWide)
{
    Attach(printer);
    ASSERT_TRUE(printer.BeginDocument("x"));
    ASSERT_TRUE(printer.SetFont("Courier New", 10, false, false, false));
    const uint32_t cw = CharWidth(10);
    const uint32_t space = Width - 2 * Left;
    const unsigned full = printer.CharsPerLine();
    const uint32_t remainder = space - full * cw;
    const struct {
        unsigned chars;
        uint32_t x;
    } cases[] = {
        {full, Left + remainder / 2},
        {full - 2, Left + (remainder + 2 * cw) / 2},
        {full - 1, Left + (remainder + cw) / 2},  // an odd half drops the remainder
        {1, Left + (space - cw) / 2},
        // Wider than the space between the margins: at the left margin, not
        // beyond the page.
        {full + 1, Left + (remainder >= cw ? (remainder - cw) / 2 : 0)},
        {full * 3, Left},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chars);
        ASSERT_TRUE(printer.PrintLine(std::string(c.chars, 'x'), true));
        EXPECT_EQ(record->Texts().back().x, c.x);
    }
}

TEST_F(PrinterTest, ALineWiderThanTheMarginsAllowButNotThanThePageEndsAtThePagesEdge)
{
    Attach(printer);
    ASSERT_TRUE(printer.BeginDocument("x"));
    ASSERT_TRUE(printer.SetFont("Courier New", 10, false, false, false));
    const uint32_t cw = CharWidth(10);
    // As many characters as the page holds, which is more than the space
    // between the margins.
    const unsigned chars = Width / cw;
    ASSERT_GT(chars * cw, Width - 2 * Left);
    for (bool centred : {true, false}) {
        SCOPED_TRACE(centred);
        ASSERT_TRUE(printer.PrintLine(std::string(chars, 'x'), centred));
        EXPECT_EQ(record->Texts().back().x, Width - chars * cw);
    }
    // Trailing blanks need not be on the page: the line stays at the margin
    // while what it shows fits.
    const unsigned shown = (Width - Left) / cw;
    ASSERT_TRUE(printer.PrintLine(std::string(shown, 'x') + std::string(chars - shown, ' '), true));
    EXPECT_EQ(record->Texts().back().x, Left);
    ASSERT_TRUE(printer.PrintLine(std::string(shown + 1, 'x') + std::string(chars - shown - 1, ' '), true));
    EXPECT_EQ(record->Texts().back().x, Width - (shown + 1) * cw);
}

TEST_F(PrinterTest, CentredLineExactlyAsWideAsTheSpaceStartsAtTheLeftMargin)
{
    // A page whose space between the margins is exactly 70 characters.
    const uint32_t width = 2 * Left + 70 * CharWidth(10);
    Attach(printer, width);
    ASSERT_TRUE(printer.BeginDocument("x"));
    ASSERT_TRUE(printer.SetFont("Courier New", 10, false, false, false));
    EXPECT_EQ(printer.CharsPerLine(), 70u);
    ASSERT_TRUE(printer.PrintLine(std::string(70, '-'), true));
    EXPECT_EQ(record->Texts().back().x, Left);
}

TEST_F(PrinterTest, CharsPerLineAndLinesPrintedFollowTheCurrentFont)
{
    Attach(printer);
    EXPECT_TRUE(printer.BeginDocument("x"));
    for (int points : {8, 10, 12, 20}) {
        SCOPED_TRACE(points);
        ASSERT_TRUE(printer.SetFont("Courier New", points, false, false, false));
        EXPECT_EQ(printer.CharsPerLine(), (Width - 2 * Left) / CharWidth(points));
        printer.EndPage();
        printer.BeginPage();
        EXPECT_EQ(printer.LinesPrinted(), 0u);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(printer.PrintLine("x", false));
        printer.NewLine();
        EXPECT_EQ(printer.LinesPrinted(), 4u);
    }
    // Between pages the cursor is at 0, above the top margin.
    printer.EndPage();
    EXPECT_EQ(printer.LinesPrinted(), 0u);
}

TEST_F(PrinterTest, RuleIsUnderlinedCourierBlanksThenTheBodyFontReturns)
{
    Attach(printer);
    ASSERT_TRUE(printer.BeginDocument("x"));
    ASSERT_TRUE(printer.SetFont("Courier New", 8, false, true, false));
    ASSERT_TRUE(printer.SetFont("Courier New", 8, false, false, false));
    const unsigned chars10 = (Width - 2 * Left) / CharWidth(10);

    printer.PrintRule(0);
    printer.PrintRule(5);
    ASSERT_TRUE(printer.PrintLine("cuerpo", false));

    std::vector<PrintRecord::Event> texts = record->Texts();
    ASSERT_EQ(texts.size(), 3u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(texts[i].text.find_first_not_of(' '), std::string::npos);
        EXPECT_EQ(texts[i].font.face, "Courier New");
        EXPECT_EQ(texts[i].font.height, HeightOf(10));
        EXPECT_TRUE(texts[i].font.underline);
        EXPECT_FALSE(texts[i].font.italic);
        EXPECT_EQ(texts[i].font.weight, 400);
    }
    // Count 0 is a whole line in Courier New 10, centred.
    EXPECT_EQ(texts[0].text.size(), chars10);
    EXPECT_EQ(texts[0].x, Left + (Width - 2 * Left - chars10 * CharWidth(10)) / 2);
    EXPECT_EQ(texts[1].text.size(), 5u);
    EXPECT_EQ(texts[1].x, Left + (Width - 2 * Left - 5 * CharWidth(10)) / 2);
    // The body font is current again.
    EXPECT_EQ(texts[2].font.height, HeightOf(8));
    EXPECT_FALSE(texts[2].font.underline);
    EXPECT_EQ(texts[2].y, texts[1].y + CellHeight(10));
}

// A body font of another face survives any number of rules: each rule returns
// to the face, size and attributes that were current before it.
TEST_F(PrinterTest, BodyFontOfAnotherFaceSurvivesRepeatedRules)
{
    Attach(printer);
    ASSERT_TRUE(printer.BeginDocument("x"));
    ASSERT_TRUE(printer.SetFont("Times New Roman", 12, true, true, false));
    for (int rule = 0; rule < 3; ++rule) {
        SCOPED_TRACE(rule);
        printer.PrintRule(4);
        ASSERT_TRUE(printer.PrintLine("cuerpo", false));
        PrintRecord::Event last = record->Texts().back();
        EXPECT_EQ(last.font.face, "Times New Roman");
        EXPECT_EQ(last.font.height, HeightOf(12));
        EXPECT_EQ(last.font.weight, 700);
        EXPECT_TRUE(last.font.italic);
        EXPECT_FALSE(last.font.underline);
    }
}

// When the rule's own font cannot be made, the body font is still the one
// that follows the rule, not the font before it.
TEST_F(PrinterTest, RuleWhoseFontCannotBeMadeKeepsTheBodyFont)
{
    Attach(printer);
    ASSERT_TRUE(printer.BeginDocument("x"));
    ASSERT_TRUE(printer.SetFont("Arial", 8, false, false, false));
    ASSERT_TRUE(printer.SetFont("Times New Roman", 12, false, true, false));
    record->refusedFaces.insert("Courier New");
    printer.PrintRule(4);
    ASSERT_TRUE(printer.PrintLine("cuerpo", false));
    PrintRecord::Event last = record->Texts().back();
    EXPECT_EQ(last.font.face, "Times New Roman");
    EXPECT_EQ(last.font.height, HeightOf(12));
    EXPECT_EQ(last.font.weight, 700);
}

TEST_F(PrinterTest, RuleBeforeAnyFontLeavesUnderlinedCourierCurrent)
{
    Attach(printer);
    ASSERT_TRUE(printer.BeginDocument("x"));
    printer.PrintRule(3);
    ASSERT_TRUE(printer.PrintLine("texto", false));
    PrintRecord::Event last = record->Texts().back();
    EXPECT_EQ(last.font.face, "Courier New");
    EXPECT_EQ(last.font.height, HeightOf(10));
    EXPECT_TRUE(last.font.underline);
}

TEST_F(PrinterTest, DocumentAndPageBrackets)
{
    Attach(printer);
    ASSERT_TRUE(printer.BeginDocument("x"));
    printer.EndPage();
    printer.EndPage();  // no page open: nothing
    printer.BeginPage();
    ASSERT_TRUE(printer.EndDocument());  // closes the open page first
    ASSERT_TRUE(printer.EndDocument());  // no document open: nothing
    ASSERT_TRUE(printer.BeginDocument("y"));
    ASSERT_TRUE(printer.BeginDocument("z"));  // the open one is ended first
    std::vector<Kind> kinds;
    for (const PrintRecord::Event& e : record->events)
        kinds.push_back(e.kind);
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::StartDocument, Kind::StartPage, Kind::EndPage,
                                        Kind::StartPage, Kind::EndPage, Kind::EndDocument,
                                        Kind::StartDocument, Kind::StartPage, Kind::EndPage,
                                        Kind::EndDocument, Kind::StartDocument,
                                        Kind::StartPage}));
}

TEST_F(PrinterTest, BeginDocumentReportsAReportThatCannotStart)
{
    const struct {
        const char* name;
        bool printer;
        const char* refusal;
        const char* context;
    } cases[] = {
        {"no printer", false, "", "Stock: no hay impresora elegida"},
        {"refused", true, "sin papel", "Stock: sin papel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        record = std::make_shared<PrintRecord>();
        record->refuseDocument = c.refusal;
        if (c.printer)
            Attach(printer);
        else
            printer.Release();
        SetError(0, nullptr);
        EXPECT_FALSE(printer.BeginDocument("Stock"));
        EXPECT_EQ(LastErrorRecord().code, 27);
        EXPECT_STREQ(LastErrorRecord().text, FindErrorText(27));
        EXPECT_STREQ(LastErrorRecord().context, c.context);
        // Nothing was opened, nothing prints, and nothing is left to end.
        EXPECT_FALSE(printer.PrintLine("x", false));
        EXPECT_TRUE(printer.EndDocument());
        EXPECT_EQ(record->events.size(), 0u);
    }
}

TEST_F(PrinterTest, EndDocumentReportsADocumentThePrinterDidNotTake)
{
    Attach(printer);
    record->refuseEnd = "impresora desconectada";
    ASSERT_TRUE(printer.BeginDocument("Stock"));
    SetError(0, nullptr);
    EXPECT_FALSE(printer.EndDocument());
    EXPECT_EQ(LastErrorRecord().code, 27);
    EXPECT_STREQ(LastErrorRecord().context, "Stock: impresora desconectada");
    // The document is over all the same: the next one starts afresh.
    record->refuseEnd.clear();
    EXPECT_TRUE(printer.EndDocument());
    EXPECT_TRUE(printer.BeginDocument("Stock"));
    EXPECT_EQ(record->Count(Kind::StartDocument), 2);
}

TEST_F(PrinterTest, NoPrinterPrintsNothing)
{
    printer.Release();
    EXPECT_FALSE(printer.SetFont("Courier New", 10, false, false, false));
    EXPECT_FALSE(printer.PrintLine("x", false));
    EXPECT_EQ(printer.CharsPerLine(), 0u);
    EXPECT_EQ(printer.LinesPrinted(), 0u);
    printer.PrintRule(0);
    printer.NewLine();
}

TEST_F(PrinterTest, FontThatCannotBeMadeOrSelectedLeavesTheCurrentOne)
{
    Attach(printer);
    ASSERT_TRUE(printer.BeginDocument("x"));
    ASSERT_TRUE(printer.SetFont("Courier New", 8, false, false, false));
    record->refusedFaces.insert("Wingdings");
    EXPECT_FALSE(printer.SetFont("Wingdings", 12, true, true, true));
    record->refuseSelect = true;
    EXPECT_FALSE(printer.SetFont("Courier New", 14, true, false, false));
    record->refuseSelect = false;
    ASSERT_TRUE(printer.PrintLine("x", false));
    EXPECT_EQ(record->Texts().back().font.height, HeightOf(8));
    EXPECT_EQ(record->fontsDeletedWhileSelected, 0);
}

TEST_F(PrinterTest, ReleaseEndsTheDocumentAndDeletesEveryFontOnce)
{
    Attach(printer);
    ASSERT_TRUE(printer.BeginDocument("x"));
    for (int points : {8, 10, 12})
        ASSERT_TRUE(printer.SetFont("Courier New", points, false, false, false));
    printer.Release();
    EXPECT_EQ(record->events.back().kind, Kind::EndDocument);
    EXPECT_EQ(record->Count(Kind::EndPage), 1);
    EXPECT_TRUE(record->deviceDestroyed);
    EXPECT_EQ(record->fontsMade, 3);
    EXPECT_EQ(record->fontsDeleted, 3);
    EXPECT_EQ(record->fontsDeletedWhileSelected, 0);
    printer.Release();  // nothing held: nothing again
    EXPECT_EQ(record->fontsDeleted, 3);
    EXPECT_EQ(record->Count(Kind::EndDocument), 1);
}

TEST_F(PrinterTest, CancelledPrintDialogLetsGoOfTheOldPrinter)
{
    Attach(printer);
    ASSERT_TRUE(printer.BeginDocument("x"));
    ASSERT_TRUE(printer.SetFont("Courier New", 10, false, false, false));

    bool cancelled = false;
    {
        gui::Script script;
        script.When(
            "the print dialog is shown", []() { return gui::FindWindow("Imprimir") != nullptr; },
            [&cancelled]() {
                auto* dialog = dynamic_cast<Gtk::Dialog*>(gui::FindWindow("Imprimir"));
                ASSERT_NE(dialog, nullptr);
                cancelled = true;
                dialog->response(Gtk::RESPONSE_CANCEL);
            });
        EXPECT_FALSE(printer.Choose(true));
    }
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(record->Count(Kind::EndDocument), 1);
    EXPECT_TRUE(record->deviceDestroyed);
    EXPECT_EQ(record->fontsDeleted, record->fontsMade);
    EXPECT_EQ(record->fontsDeletedWhileSelected, 0);
    EXPECT_FALSE(printer.BeginDocument("x"));
    EXPECT_EQ(record->Count(Kind::StartDocument), 1);
}

// No printer can be reached (only GTK's print-to-file backend is asked, which
// names no default printer): until a printer is chosen nothing can be set or
// measured, and a report says there is no printer.
TEST(PrinterWithoutPrinter, DefaultPrinterThatCannotBeReachedIsNoPrinter)
{
    g_object_set(gtk_settings_get_default(), "gtk-print-backends", "file", nullptr);
    Printer printer;  // the default printer, looked for when first needed
    printer.SetMargins(400, 200);
    EXPECT_EQ(printer.CharsPerLine(), 0u);
    EXPECT_FALSE(printer.SetFont("Courier New", 10, false, false, false));
    EXPECT_FALSE(printer.Choose(false));
    EXPECT_EQ(printer.CharsPerLine(), 0u);
    EXPECT_FALSE(printer.BeginDocument("Stock"));
    EXPECT_STREQ(LastErrorRecord().context, "Stock: no hay impresora elegida");

    // A printer chosen earlier that is no longer there.
    printer.Use(MakePrinterDevice("Deposito", ""));
    EXPECT_FALSE(printer.BeginDocument("Stock"));
    EXPECT_STREQ(LastErrorRecord().context, "Stock: no se encuentra la impresora Deposito");
}

// The default printer of a print server that takes the job, and of one that
// stops answering in the middle of it: the report is not held for ever, and
// EndDocument says why.
TEST(PrinterOfAPrintServer, JobThatIsNeverAnsweredFailsEndDocumentInTime)
{
    const struct {
        FakePrintServer::Jobs jobs;
        bool ended;
        const char* context;
    } cases[] = {
        {FakePrintServer::Jobs::Answered, true, "No context given."},
        {FakePrintServer::Jobs::NeverAnswered, false,
         "Stock: el servidor de impresi\xA2n no respondi\xA2 en 10 segundos"},  // impresión, respondió
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ended ? "answered" : "never answered");
        FakePrintServer server(c.jobs);
        Printer printer;
        printer.SetMargins(400, 200);
        ASSERT_TRUE(printer.Choose(false)) << "the server's default printer";
        EXPECT_GT(printer.CharsPerLine(), 0u);
        ASSERT_TRUE(printer.BeginDocument("Stock")) << LastErrorRecord().context;
        ASSERT_TRUE(printer.SetFont("Courier New", 10, false, false, false));
        ASSERT_TRUE(printer.PrintLine("Yerba 1 kg", false));
        SetError(0, nullptr);
        EXPECT_EQ(printer.EndDocument(), c.ended);
        EXPECT_STREQ(LastErrorRecord().context, c.context);
        const std::vector<int> asked = server.Operations();
        EXPECT_EQ(std::count(asked.begin(), asked.end(), FakePrintServer::PrintJob), 1);
    }
}

// The header of a page on ReportPrinter, on a recording device.
class PageHeaderTest : public PrinterTest {
protected:
    void SetUp() override { Attach(ReportPrinter, HeaderWidth); }
    void TearDown() override { ReportPrinter.Release(); }

    // 80 characters of Courier New 10 between the margins, and a bit.
    static constexpr uint32_t HeaderWidth = 2 * Left + 80 * 49 + 30;
};

std::string TodayText()
{
    char date[100] = "";
    Today().Format(date, sizeof date, 3);
    return date;
}

TEST_F(PageHeaderTest, DateAndTimeLeftPageNumberRightTitleCentredBelow)
{
    ASSERT_EQ(CharWidth(10), 49u);  // the recording device's metrics, as below
    ASSERT_TRUE(ReportPrinter.BeginDocument("x"));
    std::string before = TodayText();
    PrintPageHeader(12, "Listado de art\xA1" "culos");  // artículos
    std::string after = TodayText();
    const unsigned n = (HeaderWidth - 2 * Left) / CharWidth(10);

    std::vector<PrintRecord::Event> texts = record->Texts();
    ASSERT_EQ(texts.size(), 2u);
    const PrintRecord::Event& header = texts[0];
    EXPECT_EQ(header.x, Left);
    EXPECT_EQ(header.y, Top);
    EXPECT_EQ(header.font.face, "Courier New");
    EXPECT_EQ(header.font.height, HeightOf(10));
    EXPECT_TRUE(header.font.italic);
    EXPECT_FALSE(header.font.underline);
    EXPECT_EQ(header.font.weight, 400);

    // "<date> <time>", blanks, and "Página 12" ending at character n, in the
    // Windows character set.
    EXPECT_EQ(header.text.size(), n);
    const std::string page = "P\xE1" "gina 12";
    ASSERT_GE(header.text.size(), page.size());
    EXPECT_EQ(header.text.substr(header.text.size() - page.size()), page);
    bool dated = header.text.rfind(before + " ", 0) == 0 || header.text.rfind(after + " ", 0) == 0;
    EXPECT_TRUE(dated) << header.text;
    std::regex layout("[A-Za-z]+ [0-9]{1,2}, [0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-5][0-9] +P\xE1gina 12");
    EXPECT_TRUE(std::regex_match(header.text, layout)) << header.text;

    // The title: Times New Roman 20, bold, underlined, centred, below a blank
    // line of the header's font.
    const PrintRecord::Event& title = texts[1];
    EXPECT_EQ(title.text, "Listado de art\xED" "culos");
    EXPECT_EQ(title.font.face, "Times New Roman");
    EXPECT_EQ(title.font.height, HeightOf(20));
    EXPECT_EQ(title.font.weight, 700);
    EXPECT_TRUE(title.font.underline);
    EXPECT_FALSE(title.font.italic);
    const uint32_t titleWidth = title.text.size() * CharWidth(20);
    EXPECT_EQ(title.x, Left + (HeaderWidth - 2 * Left - titleWidth) / 2);
    EXPECT_EQ(title.y, Top + 2 * CellHeight(10));
    // The title font stays current.
    EXPECT_EQ(ReportPrinter.CharsPerLine(), (HeaderWidth - 2 * Left) / CharWidth(20));
}

TEST_F(PageHeaderTest, NarrowPageKeepsDateAndPageApartAndTitleAtTheMargin)
{
    // Room for 20 characters only: nothing can be right-aligned.
    Attach(ReportPrinter, 2 * Left + 20 * CharWidth(10));
    ASSERT_TRUE(ReportPrinter.BeginDocument("x"));
    PrintPageHeader(3, std::string(200, 'T'));
    std::vector<PrintRecord::Event> texts = record->Texts();
    ASSERT_EQ(texts.size(), 2u);
    std::regex layout(".*[0-9]{2}:[0-9]{2}:[0-9]{2} P\xE1gina 3");
    EXPECT_TRUE(std::regex_match(texts[0].text, layout)) << texts[0].text;
    EXPECT_EQ(texts[1].x, Left);
    EXPECT_EQ(texts[1].text, std::string(200, 'T'));
}

TEST_F(PageHeaderTest, WithoutPrinterTheHeaderPrintsNothing)
{
    ReportPrinter.Release();
    PrintPageHeader(1, "Stock");
    EXPECT_EQ(ReportPrinter.CharsPerLine(), 0u);
    EXPECT_TRUE(record->events.empty());
}

// Prints a listing the way every report prints, on ReportPrinter through the
// device, until its third page holds five lines; then reads the PDF file back.
void PrintListingAndReadItBack(std::unique_ptr<PrintDevice> device, const std::string& path,
                               const PaperGeometry& paper)
{
    ReportPrinter.Use(std::move(device));
    ReportPrinter.SetMargins(400, 200);

    const Glib::ustring title = "Listado de art\xA1" "culos";  // artículos
    auto startPage = [&](unsigned page) {
        PrintPageHeader(page, title);
        ReportPrinter.SetFont("Courier New", 10, false, false, false);
    };
    auto lineText = [](unsigned i) {
        char text[64];
        std::snprintf(text, sizeof text, "Art\xA1" "culo %04u  Ca\xA4" "a", i);  // Artículo, Caña
        return OemToAnsi(text);
    };

    ASSERT_TRUE(ReportPrinter.BeginDocument(OemToAnsi(title))) << LastErrorRecord().context;
    unsigned page = 1, line = 0, onLastPage = 0;
    startPage(page);
    while (page < 3 || onLastPage < 5) {
        ++line;
        if (!ReportPrinter.PrintLine(lineText(line), false)) {
            ReportPrinter.EndPage();
            ReportPrinter.BeginPage();
            startPage(++page);
            ReportPrinter.PrintLine(lineText(line), false);
        }
        if (page == 3)
            ++onLastPage;
    }
    ASSERT_TRUE(ReportPrinter.EndDocument());
    ReportPrinter.Release();

    ASSERT_EQ(pdf::Pages(path), 3);
    unsigned expected = 1;
    for (int p = 1; p <= 3; ++p) {
        SCOPED_TRACE(p);
        std::vector<std::string> lines = pdf::PageLines(path, p);
        ASSERT_GE(lines.size(), 3u);
        std::regex header("[A-Za-z]+ [0-9]{1,2}, [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} +Página " +
                          std::to_string(p));
        EXPECT_TRUE(std::regex_match(lines[0], header)) << lines[0];
        EXPECT_NE(lines[1].find("Listado de artículos"), std::string::npos) << lines[1];
        for (size_t i = 2; i < lines.size(); ++i, ++expected) {
            char want[64];
            std::snprintf(want, sizeof want, "Artículo %04u Caña", expected);
            EXPECT_EQ(std::regex_replace(lines[i], std::regex(" +"), " "), want);
        }

        // The page number ends where the header's 80-odd columns end, and
        // the title stands in the middle between the margins.
        std::vector<pdf::Word> words = pdf::PageWords(path, p);
        ASSERT_GE(words.size(), 8u);
        const double leftEdge = paper.left + 400 * 72.0 / 600;
        const double rightEdge = paper.width - paper.right - 400 * 72.0 / 600;
        const pdf::Word* number = nullptr;
        const pdf::Word* titleFirst = nullptr;
        const pdf::Word* titleLast = nullptr;
        for (const pdf::Word& w : words) {
            if (w.text == std::to_string(p) && !number)
                number = &w;
            if (w.text == "Listado")
                titleFirst = &w;
            if (w.text == "artículos")
                titleLast = &w;
        }
        ASSERT_TRUE(number && titleFirst && titleLast);
        const double column = 0.6 * 10;  // Courier New 10 advances 6 points
        EXPECT_LE(number->xMax, rightEdge + 0.5);
        EXPECT_GE(number->xMax, rightEdge - column - 0.5);
        EXPECT_NEAR(words[0].xMin, leftEdge, 1.0);
        EXPECT_NEAR((titleFirst->xMin + titleLast->xMax) / 2, (leftEdge + rightEdge) / 2, 2.0);
    }
    EXPECT_EQ(expected, line + 1);
}

TEST(PrinterPdf, ThreePageListingToAPdfFile)
{
    TempFolder folder;
    std::string path = folder.File("listado.pdf");
    PrintListingAndReadItBack(MakePdfPrintDevice(path, pdf::A4()), path, pdf::A4());
    EXPECT_EQ(pdf::Info(path, "Title"), "Listado de artículos");
}

// The print-to-file printer, as GTK's backends list it.
struct VirtualPrinter {
    std::string name;
    bool listed = false;
};

gboolean NoteVirtualPrinter(GtkPrinter* printer, gpointer data)
{
    if (!gtk_printer_is_virtual(printer))
        return FALSE;
    static_cast<VirtualPrinter*>(data)->name = gtk_printer_get_name(printer);
    return TRUE;
}

void ListingDone(gpointer data)
{
    static_cast<VirtualPrinter*>(data)->listed = true;
}

// The name of GTK's print-to-file printer (it depends on the language).
const std::string& PrintToFilePrinter()
{
    static VirtualPrinter printer;  // the callbacks may come after the wait
    if (printer.name.empty() && !printer.listed) {
        gtk_enumerate_printers(NoteVirtualPrinter, &printer, ListingDone, FALSE);
        gui::RunUntil([]() { return printer.listed; }, "the printers listed");
    }
    return printer.name;
}

// Print settings that print to this PDF file.
GtkPrintSettings* PrintToFileSettings(const std::string& path)
{
    GtkPrintSettings* settings = gtk_print_settings_new();
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    gtk_print_settings_set_printer(settings, PrintToFilePrinter().c_str());
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    g_free(uri);
    return settings;
}

// The same listing through a GTK print job on the print-to-file printer, as
// a printer chosen in the print dialog prints.
TEST(PrinterPdf, ThreePageListingThroughAPrintJob)
{
    const std::string& printer = PrintToFilePrinter();
    ASSERT_FALSE(printer.empty()) << "GTK offers no print-to-file printer";

    TempFolder folder;
    std::string path = folder.File("trabajo.pdf");
    GtkPrintSettings* settings = PrintToFileSettings(path);
    GtkPageSetup* setup = gtk_page_setup_new();
    GtkPaperSize* a4 = gtk_paper_size_new(GTK_PAPER_NAME_A4);
    gtk_page_setup_set_paper_size(setup, a4);
    gtk_paper_size_free(a4);
    PaperGeometry paper = pdf::A4();
    paper.width = gtk_page_setup_get_paper_width(setup, GTK_UNIT_POINTS);
    paper.height = gtk_page_setup_get_paper_height(setup, GTK_UNIT_POINTS);
    gtk_page_setup_set_left_margin(setup, paper.left, GTK_UNIT_POINTS);
    gtk_page_setup_set_top_margin(setup, paper.top, GTK_UNIT_POINTS);
    gtk_page_setup_set_right_margin(setup, paper.right, GTK_UNIT_POINTS);
    gtk_page_setup_set_bottom_margin(setup, paper.bottom, GTK_UNIT_POINTS);
    GKeyFile* file = g_key_file_new();
    gtk_print_settings_to_key_file(settings, file, nullptr);
    gtk_page_setup_to_key_file(setup, file, nullptr);
    gchar* text = g_key_file_to_data(file, nullptr, nullptr);
    std::string keyFile = text;
    g_free(text);
    g_key_file_free(file);
    g_object_unref(setup);
    g_object_unref(settings);

    std::unique_ptr<PrintDevice> device = MakePrinterDevice(printer, keyFile);
    EXPECT_NEAR(device->PageWidth(), (paper.width - 36) * 600 / 72, 1.0);
    PrintListingAndReadItBack(std::move(device), path, paper);
}

GtkPrintUnixDialog* PrintDialog()
{
    Gtk::Window* window = gui::FindWindow("Imprimir");
    return window ? GTK_PRINT_UNIX_DIALOG(window->gobj()) : nullptr;
}

// Where the print dialog would print now, as its settings say: the printer,
// the output file's URI and its format ("-" for what is not there).
std::string DialogDestination(GtkPrintUnixDialog* dialog)
{
    GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(dialog);
    GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(dialog);
    auto shown = [](const char* value) { return std::string(value ? value : "-"); };
    std::string destination = shown(printer ? gtk_printer_get_name(printer) : nullptr) + " " +
                              shown(gtk_print_settings_get(settings, GTK_PRINT_SETTINGS_OUTPUT_URI)) + " " +
                              shown(gtk_print_settings_get(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT));
    g_object_unref(settings);
    return destination;
}

// The user picks print to file in the dialog: the report goes to that file.
// The dialog applies the settings only once it has the printer listed, then
// builds the file's options (a folder chooser that loads the folder), and its
// Print button stays insensitive until the printer is ready: Print is pressed
// only once the dialog itself says it prints to this file.
TEST(PrinterPdf, PrintToFileChosenInTheDialog)
{
    ASSERT_FALSE(PrintToFilePrinter().empty()) << "GTK offers no print-to-file printer";
    TempFolder folder;
    const std::string path = folder.File("elegido.pdf");
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    const std::string wanted = PrintToFilePrinter() + " " + uri + " pdf";
    g_free(uri);
    std::string pressedAt;
    Printer chosen;
    {
        gui::Script script;
        script.When("the print dialog is shown", []() { return PrintDialog() != nullptr; },
                    [&path]() {
                        GtkPrintSettings* settings = PrintToFileSettings(path);
                        gtk_print_unix_dialog_set_settings(PrintDialog(), settings);
                        g_object_unref(settings);
                    });
        script.When(
            "the dialog prints to " + wanted + " and Print can be pressed",
            [&wanted]() {
                GtkWidget* print = gtk_dialog_get_widget_for_response(GTK_DIALOG(PrintDialog()), GTK_RESPONSE_OK);
                return print && gtk_widget_is_sensitive(print) && DialogDestination(PrintDialog()) == wanted;
            },
            [&pressedAt]() {
                pressedAt = DialogDestination(PrintDialog());
                gtk_button_clicked(
                    GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(PrintDialog()), GTK_RESPONSE_OK)));
            });
        ASSERT_TRUE(chosen.Choose(true)) << "Print pressed with the dialog on " << pressedAt;
    }
    chosen.SetMargins(400, 200);
    ASSERT_TRUE(chosen.BeginDocument("Elegido")) << LastErrorRecord().context;
    ASSERT_TRUE(chosen.SetFont("Courier New", 10, false, false, false));
    ASSERT_TRUE(chosen.PrintLine("Impreso donde se eligi\xF3", false));  // eligió
    ASSERT_TRUE(chosen.EndDocument());
    chosen.Release();

    EXPECT_EQ(pdf::Pages(path), 1) << "Print pressed with the dialog on " << pressedAt;
    EXPECT_EQ(pdf::PageLines(path, 1), std::vector<std::string>{"Impreso donde se eligió"});
}

}  // namespace
