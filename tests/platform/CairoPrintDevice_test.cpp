// The cairo/pango print device: units, fonts and metrics, and real PDF output
// read back with poppler's tools.
#include "platform/CairoPrintDevice.h"
#include "platform/SystemPrinterDevice.h"

#include "support/Files.h"
#include "support/PdfTools.h"

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <cmath>

namespace {

// 600 dots per inch over 72 points per inch gives about 8.333 dots per point, so the 83-dot
// heights used below come to about 9.96 points.
constexpr double DotsPerPoint = 600.0 / 72.0;

// The tests pass the em size as a negative height, and the measurements below treat its magnitude
// as the em in device dots.
PrintFontRequest Font(const char* face, int32_t height, bool underline = false)
{
    PrintFontRequest request;
    request.face = face;
    request.height = height;
    request.underline = underline;
    return request;
}

// Where a device position lands on the paper, in points.
double ToPoints(uint32_t dots, double margin)
{
    // Device positions count from the printable area's corner, so the margin is added after
    // scaling; for example, 400 dots with a 20-point margin gives 20 + 48 = 68 points.
    return margin + dots / DotsPerPoint;
}

// The page size is the paper minus its margins, in 600 dpi dots; for example, Letter's 612 points
// across, with no margin, come to 612 × 8.333 = 5100 dots.
TEST(CairoPrintDevice, PageIsThePrintableAreaAt600Dpi)
{
    // Only width and height are set here, so the Letter case relies on PaperGeometry's defaults
    // for its four margins.
    PaperGeometry letter;
    letter.width = 612;
    letter.height = 792;
    const struct {
        const char* name;
        PaperGeometry paper;
    } cases[] = {{"A4 with margins", pdf::A4()}, {"Letter without", letter}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing is started or drawn on this device, so /dev/null only has to be an accepted path
        // while the geometry is read.
        std::unique_ptr<PrintDevice> device = MakePdfPrintDevice("/dev/null", c.paper);
        EXPECT_EQ(device->DotsPerInch(), 600u);
        double width = (c.paper.width - c.paper.left - c.paper.right) * DotsPerPoint;
        double height = (c.paper.height - c.paper.top - c.paper.bottom) * DotsPerPoint;
        // Half a dot of slack lets the device round the size to whole dots.
        EXPECT_NEAR(device->PageWidth(), width, 0.5);
        EXPECT_NEAR(device->PageHeight(), height, 0.5);
    }
}

// fontconfig may hand back any installed family for an unknown name, so the test checks the family
// pango actually loaded; the lowercase case shows that FamilyFor ignores case.
TEST(CairoPrintDevice, WindowsFacesResolveToMetricCompatibleFonts)
{
    const struct {
        const char* face;
        const char* family;
    } cases[] = {
        {"Courier New", "Liberation Mono"},
        {"Times New Roman", "Liberation Serif"},
        {"courier new", "Liberation Mono"},
    };
    PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.face);
        PangoFontDescription* asked = pango_font_description_new();
        pango_font_description_set_family(asked, CairoPrintDevice::FamilyFor(c.face).c_str());
        // Any size loads the family; 100 points is given only because pango needs a size to pick a
        // font.
        pango_font_description_set_absolute_size(asked, 100 * PANGO_SCALE);
        PangoFont* font = pango_context_load_font(context, asked);
        ASSERT_NE(font, nullptr);
        // pango_font_describe describes the font really chosen, which can differ from the family
        // asked for, and its result must be freed by the caller.
        PangoFontDescription* got = pango_font_describe(font);
        EXPECT_STREQ(pango_font_description_get_family(got), c.family);
        pango_font_description_free(got);
        g_object_unref(font);
        pango_font_description_free(asked);
    }
    g_object_unref(context);
}

TEST(CairoPrintDevice, MeasuresCourierNewWidthsAndTheFontsCellHeight)
{
    std::unique_ptr<PrintDevice> device = MakePdfPrintDevice("/dev/null", pdf::A4());
    // 10 points at 600 dpi, as the printer asks for it.
    const int32_t em = 83;
    std::unique_ptr<PrintFont> font = device->MakeFont(Font("Courier New", -em));
    ASSERT_NE(font, nullptr);
    // MeasureText uses the selected font, so selection must come first.
    ASSERT_TRUE(device->SelectFont(font.get()));

    uint32_t w1 = 0, h1 = 0, w80 = 0, h80 = 0, wBlank = 0, hBlank = 0;
    ASSERT_TRUE(device->MeasureText("A", w1, h1));
    ASSERT_TRUE(device->MeasureText(std::string(80, 'A'), w80, h80));
    ASSERT_TRUE(device->MeasureText(" ", wBlank, hBlank));
    // Courier New advances 0.6 em per character; so must its substitute.
    EXPECT_NEAR(w80, 80 * 0.6 * em, 1.0);
    EXPECT_NEAR(w1, 0.6 * em, 1.0);
    // The blank must advance as much as a letter; a zero or smaller width would break column
    // alignment in monospaced listings.
    EXPECT_EQ(wBlank, w1);
    // The cell height is the font's, whatever the text, and taller than the em.
    EXPECT_EQ(h1, h80);
    EXPECT_EQ(hBlank, h1);
    // With an 83-dot em the cell height must lie strictly between 83 and 124 dots.
    EXPECT_GT(h1, static_cast<uint32_t>(em));
    EXPECT_LT(h1, static_cast<uint32_t>(em * 3 / 2));

    // A larger font measures larger.
    std::unique_ptr<PrintFont> big = device->MakeFont(Font("Courier New", -2 * em));
    ASSERT_TRUE(device->SelectFont(big.get()));
    uint32_t w2 = 0, h2 = 0;
    ASSERT_TRUE(device->MeasureText("A", w2, h2));
    // Twice the em gives about 99.6 dots across and twice the cell height; 2 dots absorb the
    // rounding of each measure.
    EXPECT_NEAR(w2, 2 * w1, 2.0);
    EXPECT_NEAR(h2, 2 * h1, 2.0);
    // The fonts are destroyed before the device at the end of the test, so the device is left
    // without a pointer to them first.
    device->SelectFont(nullptr);
}

TEST(CairoPrintDevice, WritesPagesOfWindowsTextToAPdfFile)
{
    TempFolder folder;
    std::string path = folder.File("listado.pdf");
    PaperGeometry paper = pdf::A4();
    std::unique_ptr<PrintDevice> device = MakePdfPrintDevice(path, paper);
    std::unique_ptr<PrintFont> font = device->MakeFont(Font("Courier New", -83));
    ASSERT_TRUE(device->SelectFont(font.get()));
    uint32_t w = 0, h = 0;
    // h is measured before the document starts and places the second line exactly one cell below
    // the first.
    ASSERT_TRUE(device->MeasureText("A", w, h));

    ASSERT_TRUE(device->StartDocument("Art\xED" "culos"));  // Artículos
    const uint32_t x = 400, y = 200;
    for (int page = 1; page <= 3; ++page) {
        ASSERT_TRUE(device->StartPage());
        // "Página N" and "Año €5" in the Windows character set.
        std::string first = "P\xE1" "gina " + std::to_string(page);
        ASSERT_TRUE(device->DrawText(x, y, first));
        ASSERT_TRUE(device->DrawText(x, y + h, "A\xF1o \x80" "5"));
        ASSERT_TRUE(device->EndPage());
    }
    ASSERT_TRUE(device->EndDocument());
    device->SelectFont(nullptr);

    EXPECT_EQ(pdf::Pages(path), 3);
    // The title was given in Windows bytes and reads back as UTF-8, so the device converts it on
    // the way into the PDF.
    EXPECT_EQ(pdf::Info(path, "Title"), "Artículos");
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        std::vector<std::string> lines = pdf::PageLines(path, page);
        // Exactly two lines per page; an extra one would mean that the text was split or repeated.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_NE(lines[0].find("Página " + std::to_string(page)), std::string::npos);
        EXPECT_NE(lines[1].find("Año €5"), std::string::npos);

        // The cell's top-left corner is at (x, y) of the printable area.
        std::vector<pdf::Word> words = pdf::PageWords(path, page);
        ASSERT_FALSE(words.empty());
        EXPECT_EQ(words[0].text, "Página");
        // x = 400 dots is 48 points to the right of the left margin.
        EXPECT_NEAR(words[0].xMin, ToPoints(x, paper.left), 1.0);
        // The word's box must stay inside the cell from y = 200 dots (24 points below the top
        // margin) to y + h, with half a point of slack for glyph bounds.
        EXPECT_GE(words[0].yMin, ToPoints(y, paper.top) - 0.5);
        EXPECT_LE(words[0].yMax, ToPoints(y + h, paper.top) + 0.5);
    }
}

// Counts dark pixels in a band of a rendered page, between device positions.
int DarkPixels(const pdf::GreyPage& page, int dpi, const PaperGeometry& paper, uint32_t x0,
               uint32_t y0, uint32_t x1, uint32_t y1)
{
    // Converts dots to pixels of the render; for example, 600 dots with a zero margin makes 72
    // points, which is 150 pixels at 150 dpi.
    auto px = [&](uint32_t dots, double margin) {
        return static_cast<int>(std::lround(ToPoints(dots, margin) * dpi / 72.0));
    };
    int dark = 0;
    // The band is half-open and clipped to the rendered page, so bands reaching past the paper do
    // not read outside the image.
    for (int y = px(y0, paper.top); y < px(y1, paper.top) && y < page.height; ++y)
        for (int x = px(x0, paper.left); x < px(x1, paper.left) && x < page.width; ++x)
            dark += page.At(x, y) < 128;
    return dark;
}

TEST(CairoPrintDevice, UnderlinesBlanksToo)
{
    TempFolder folder;
    std::string path = folder.File("rule.pdf");
    PaperGeometry paper = pdf::A4();
    std::unique_ptr<PrintDevice> device = MakePdfPrintDevice(path, paper);
    std::unique_ptr<PrintFont> plain = device->MakeFont(Font("Courier New", -83));
    std::unique_ptr<PrintFont> underlined = device->MakeFont(Font("Courier New", -83, true));
    // Blanks leave no glyph ink, so any dark pixel in the cell can only be the underline.
    const std::string blanks(40, ' ');

    ASSERT_TRUE(device->StartDocument("rule"));
    ASSERT_TRUE(device->StartPage());
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(device->SelectFont(underlined.get()));
    // Measured with the underlined font: about 40 × 49.8 = 1992 dots.
    ASSERT_TRUE(device->MeasureText(blanks, w, h));
    ASSERT_TRUE(device->DrawText(600, 600, blanks));
    ASSERT_TRUE(device->SelectFont(plain.get()));
    ASSERT_TRUE(device->DrawText(600, 2000, blanks));
    ASSERT_TRUE(device->EndPage());
    ASSERT_TRUE(device->EndDocument());
    device->SelectFont(nullptr);

    const int dpi = 150;
    pdf::GreyPage page = pdf::Render(path, 1, dpi);
    ASSERT_GT(page.width, 0);
    // The underlined blanks leave a line about as long as their width...
    int underline = DarkPixels(page, dpi, paper, 600, 600, 600 + w, 600 + h);
    // 1992 dots are about 239 points, or about 498 pixels at 150 dpi; at least 90% of that many
    // pixels must be dark, which a rule one pixel thick already gives.
    int lineLength = static_cast<int>(w / DotsPerPoint * dpi / 72.0);
    EXPECT_GE(underline, lineLength * 9 / 10);
    // ...inside the cell only, and plain blanks leave nothing.
    EXPECT_EQ(DarkPixels(page, dpi, paper, 600 + w + 20, 600, 1200 + w, 600 + h), 0);
    // The band around the plain blanks at y = 2000 covers the width of the page, so the plain font
    // must draw no rule at all.
    EXPECT_EQ(DarkPixels(page, dpi, paper, 0, 1900, 4000, 2300), 0);
}

TEST(CairoPrintDevice, RefusesWhatCannotBeDone)
{
    TempFolder folder;
    // The folder does not exist, so the PDF file cannot be created when the document starts.
    std::unique_ptr<PrintDevice> device =
        MakePdfPrintDevice(folder.File("no-such-folder/out.pdf"), pdf::A4());
    EXPECT_FALSE(device->StartDocument("x"));
    // The failure text is the path followed by the reason.
    EXPECT_EQ(device->FailureText(), folder.File("no-such-folder/out.pdf") + ": error de escritura");
    // No document, no page: nothing can be drawn or ended. The reasons are
    // the program's own words.
    EXPECT_FALSE(device->DrawText(0, 0, "x"));
    // Failure texts come in UTF-8, unlike the Windows bytes that DrawText takes.
    EXPECT_EQ(device->FailureText(), "no hay p\xC3\xA1gina abierta");  // página
    EXPECT_FALSE(device->EndPage());
    EXPECT_FALSE(device->EndDocument());
    // Both calls fail, but only the last one's reason is checked.
    EXPECT_EQ(device->FailureText(), "no hay documento abierto");
    // An empty face is refused outright, with no fallback font.
    EXPECT_EQ(device->MakeFont(Font("", -83)), nullptr);
    EXPECT_EQ(device->FailureText(), "no se indic\xC3\xB3 el tipo de letra");  // indicó
}

TEST(SystemPrinterDevice, WithoutToolkitThereIsNoDefaultPrinter)
{
    // This program never starts GTK, so no printer can be reached.
    EXPECT_FALSE(PrintersCanBeListed());
    // Without a reachable printer the factory returns null instead of a device.
    EXPECT_EQ(MakeDefaultPrinterDevice(), nullptr);
}

}  // namespace
