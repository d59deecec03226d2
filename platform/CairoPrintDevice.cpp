/*
 * Draws report text through pango onto a cairo surface, in device units of Resolution per inch
 * from the printable area's top-left corner, and turns font requests of height, weight, italics
 * and underline into pango descriptions with the ascent, descent and underline metrics taken from
 * pango. A run goes StartDocument, then StartPage, DrawText and EndPage for each page, then
 * EndDocument. The document calls share cr_, surface_ and pageOpen_. A subclass supplies the paper
 * and the surface and takes the finished surface; PdfPrintDevice writes it to a PDF file.
 */
#include "platform/CairoPrintDevice.h"

#include "platform/CodePages.h"

#include <cairo-pdf.h>
#include <pango/pangocairo.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// Device units per point.
constexpr double DotsPerPoint = CairoPrintDevice::Resolution / 72.0;

// Zero and negative values come out as 0, so an unsigned width never wraps; lround rounds halves
// away from zero, so 10.5 gives 11.
uint32_t RoundDots(double dots)
{
    return dots <= 0 ? 0 : static_cast<uint32_t>(std::lround(dots));
}

// Why cairo failed, in the program's language (UTF-8).
std::string CairoFailure(cairo_status_t status)
{
    // Statuses not listed here fall to the default, which appends cairo's own description of the
    // status.
    switch (status) {
    case CAIRO_STATUS_NO_MEMORY: return "memoria insuficiente";
    case CAIRO_STATUS_WRITE_ERROR: return "error de escritura";
    case CAIRO_STATUS_READ_ERROR: return "error de lectura";
    case CAIRO_STATUS_FILE_NOT_FOUND: return "archivo no encontrado";
    default: return std::string("error de dibujo (") + cairo_status_to_string(status) + ")";
    }
}

}  // namespace

// A pango font description with the metrics that GDI would give for it.
class CairoPrintDevice::Font : public PrintFont {
public:
    // All four values are device units, already divided by PANGO_SCALE.
    struct Metrics {
        double ascent, descent;  // device units
        double underlinePosition, underlineThickness;
    };

    Font(const PrintFontRequest& request, PangoFontDescription* owned, const Metrics& metrics)
        : PrintFont(request), description(owned), ascent(metrics.ascent), descent(metrics.descent),
          underlinePosition(metrics.underlinePosition),
          underlineThickness(metrics.underlineThickness)
    {
    }
    ~Font() override { pango_font_description_free(description); }

    // Owned by this Font and freed by its destructor.
    PangoFontDescription* description;
    double ascent, descent;
    double underlinePosition, underlineThickness;
};

CairoPrintDevice::CairoPrintDevice() = default;

// Created on first use and kept for the device's life; the destructor releases it.
PangoContext* CairoPrintDevice::Context()
{
    if (context_)
        return context_;
    // Unhinted, unrounded metrics: a text measures the same on every surface
    // and at every scale, so what is measured is what is drawn.
    context_ = pango_font_map_create_context(pango_cairo_font_map_get_default());
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context_, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context_, FALSE);
    return context_;
}

// Returns the font last passed to SelectFont; when there is none, returns a 12-point Sans that is
// built on first need and owned by the device. With a Resolution of 300, DotsPerPoint is about
// 4.17 and the request height is -50, which is an em height.
CairoPrintDevice::Font& CairoPrintDevice::Selected()
{
    if (selected_)
        return *selected_;
    if (!ownFont_) {
        // The device's own font: 12 points.
        PrintFontRequest own;
        own.face = "Sans";
        own.height = -static_cast<int32_t>(12 * DotsPerPoint);
        ownFont_.reset(static_cast<Font*>(MakeFont(own).release()));
    }
    return *ownFont_;
}

// The context is destroyed before the surface it draws on, and the surface is finished without
// CloseSurface.
CairoPrintDevice::~CairoPrintDevice()
{
    // A document left open is abandoned: its surface is closed unsent.
    if (cr_)
        cairo_destroy(cr_);
    if (surface_) {
        cairo_surface_finish(surface_);
        cairo_surface_destroy(surface_);
    }
    ownFont_.reset();
    if (context_)
        g_object_unref(context_);
}

// Compares names without regard to case and returns a comma list, so pango tries the substitute
// first and the face after it. For example, "courier new" gives "Liberation Mono,courier new".
// Other faces pass through unchanged.
std::string CairoPrintDevice::FamilyFor(const std::string& face)
{
    static const struct {
        const char* face;
        const char* family;
    } Substitutes[] = {
        {"Courier New", "Liberation Mono"},
        {"Times New Roman", "Liberation Serif"},
    };
    for (const auto& s : Substitutes)
        if (strcasecmp(face.c_str(), s.face) == 0)
            return std::string(s.family) + "," + face;
    return face;
}

const PaperGeometry& CairoPrintDevice::Paper()
{
    if (!paperKnown_) {
        paper_ = LoadPaper();
        paperKnown_ = true;
    }
    return paper_;
}

// The paper width less both margins is in points. For example, 595 - 36 - 36 = 523 points, which
// is then converted to device units.
uint32_t CairoPrintDevice::PageWidth()
{
    const PaperGeometry& p = Paper();
    return RoundDots((p.width - p.left - p.right) * DotsPerPoint);
}

uint32_t CairoPrintDevice::PageHeight()
{
    const PaperGeometry& p = Paper();
    return RoundDots((p.height - p.top - p.bottom) * DotsPerPoint);
}

std::unique_ptr<PrintFont> CairoPrintDevice::MakeFont(const PrintFontRequest& request)
{
    if (request.face.empty()) {
        Fail("no se indic\xC3\xB3 el tipo de letra");  // indicó
        return nullptr;
    }
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, FamilyFor(request.face).c_str());
    // A weight of 0 or less means 400; any other weight is clamped to 100..1000, so 50 becomes 100
    // and 1200 becomes 1000.
    int weight = request.weight <= 0 ? 400 : std::clamp(request.weight, 100, 1000);
    pango_font_description_set_weight(description, static_cast<PangoWeight>(weight));
    pango_font_description_set_style(description,
                                     request.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);

    // A negative height is the character (em) height, a positive one the
    // cell height, 0 the usual 12 points.
    double em = request.height < 0 ? -static_cast<double>(request.height)
              : request.height > 0 ? request.height
                                : 12 * DotsPerPoint;
    pango_font_description_set_absolute_size(description, em * PANGO_SCALE);
    PangoContext* context = Context();
    // Loading only proves that the description resolves to a font; the metrics below come from the
    // description, so the loaded font is released at once.
    PangoFont* loaded = pango_context_load_font(context, description);
    if (!loaded) {
        pango_font_description_free(description);
        Fail("no hay tipo de letra " + request.face);
        return nullptr;
    }
    g_object_unref(loaded);
    PangoFontMetrics* metrics = pango_context_get_metrics(context, description, nullptr);
    double ascent = pango_font_metrics_get_ascent(metrics);
    double descent = pango_font_metrics_get_descent(metrics);
    // Worked example: a request for a 100-unit cell whose first metrics give ascent plus descent
    // of 120 units scales the em by 100/120. The em shrinks from 100 to about 83.3, and the
    // metrics are read again at that size.
    if (request.height > 0 && ascent + descent > 0) {
        // Scale the em so that the cell comes out at the height asked for.
        double scale = request.height / ((ascent + descent) / PANGO_SCALE);
        pango_font_metrics_unref(metrics);
        pango_font_description_set_absolute_size(description, em * scale * PANGO_SCALE);
        metrics = pango_context_get_metrics(context, description, nullptr);
        ascent = pango_font_metrics_get_ascent(metrics);
        descent = pango_font_metrics_get_descent(metrics);
    }
    double position = pango_font_metrics_get_underline_position(metrics);
    double thickness = pango_font_metrics_get_underline_thickness(metrics);
    pango_font_metrics_unref(metrics);
    Font::Metrics m{ascent / PANGO_SCALE, descent / PANGO_SCALE, position / PANGO_SCALE,
                    std::max(thickness / PANGO_SCALE, 1.0)};
    return std::make_unique<Font>(request, description, m);
}

bool CairoPrintDevice::SelectFont(PrintFont* font)
{
    // Anything passed here must be a Font made by this device's MakeFont, because of the
    // static_cast. Passing null makes Selected fall back to the device's own font.
    selected_ = static_cast<Font*>(font);
    return true;
}

PangoLayout* CairoPrintDevice::LayoutFor(const std::string& text)
{
    PangoLayout* layout = pango_layout_new(Context());
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    pango_layout_set_font_description(layout, Selected().description);
    // Callers pass Windows-1252 text; pango needs UTF-8.
    std::string utf8 = CodePages::Windows1252ToUtf8(text);
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    return layout;
}

bool CairoPrintDevice::MeasureText(const std::string& text, uint32_t& width, uint32_t& height)
{
    PangoLayout* layout = LayoutFor(text);
    int w = 0, h = 0;
    pango_layout_get_size(layout, &w, &h);
    g_object_unref(layout);
    width = RoundDots(static_cast<double>(w) / PANGO_SCALE);
    // The height comes from the font's metrics rather than the layout, so every text in one font
    // measures the same height, matching the cell that DrawText fills below y.
    height = RoundDots(Selected().ascent + Selected().descent);
    return true;
}

bool CairoPrintDevice::DrawText(uint32_t x, uint32_t y, const std::string& text)
{
    if (!cr_ || !pageOpen_)
        return Fail("no hay p\xC3\xA1gina abierta");  // página
    PangoLayout* layout = LayoutFor(text);
    int w = 0, h = 0;
    pango_layout_get_size(layout, &w, &h);
    const Font& font = Selected();
    // y is the top of the cell, and the baseline lies one ascent below it.
    double baseline = y + font.ascent;
    cairo_move_to(cr_, x, baseline);
    pango_cairo_show_layout_line(cr_, pango_layout_get_line_readonly(layout, 0));
    g_object_unref(layout);

    // The underline is drawn here, not by pango, so that blanks get it too:
    // a line of blanks underlined is how reports draw their rules.
    if (font.Request().underline && w > 0) {
        cairo_rectangle(cr_, x, baseline - font.underlinePosition,
                        static_cast<double>(w) / PANGO_SCALE, font.underlineThickness);
        cairo_fill(cr_);
    }
    // An error stays on cr_ once set, so this one check covers both the text and the underline.
    cairo_status_t status = cairo_status(cr_);
    if (status != CAIRO_STATUS_SUCCESS)
        return Fail(CairoFailure(status));
    return true;
}

bool CairoPrintDevice::StartDocument(const std::string& name)
{
    if (surface_)
        return Fail("ya hay un documento abierto");
    // Any failure in creating the surface or the context destroys both and leaves surface_ null,
    // so a later StartDocument can try again.
    const PaperGeometry& paper = Paper();
    surface_ = OpenSurface(name);
    if (!surface_)
        return false;
    cairo_status_t status = cairo_surface_status(surface_);
    if (status == CAIRO_STATUS_SUCCESS) {
        cr_ = cairo_create(surface_);
        status = cairo_status(cr_);
    }
    if (status != CAIRO_STATUS_SUCCESS) {
        Fail(CairoFailure(status));
        if (cr_)
            cairo_destroy(cr_);
        cr_ = nullptr;
        cairo_surface_destroy(surface_);
        surface_ = nullptr;
        return false;
    }
    // Device units from the printable area's top-left corner.
    cairo_translate(cr_, paper.left, paper.top);
    // After the translation in points, this scale makes every later coordinate a device unit: x
    // units land x / DotsPerPoint points from the margin.
    cairo_scale(cr_, 1 / DotsPerPoint, 1 / DotsPerPoint);
    cairo_set_source_rgb(cr_, 0, 0, 0);
    // Drawing needs StartPage first; DrawText refuses it until then.
    pageOpen_ = false;
    return true;
}

bool CairoPrintDevice::StartPage()
{
    if (!cr_)
        return Fail("no hay documento abierto");
    pageOpen_ = true;
    return true;
}

bool CairoPrintDevice::EndPage()
{
    if (!cr_ || !pageOpen_)
        return Fail("no hay p\xC3\xA1gina abierta");  // página
    // Emits the page; later drawing goes onto a fresh blank page.
    cairo_show_page(cr_);
    pageOpen_ = false;
    cairo_status_t status = cairo_status(cr_);
    if (status != CAIRO_STATUS_SUCCESS)
        return Fail(CairoFailure(status));
    return true;
}

bool CairoPrintDevice::EndDocument()
{
    if (!cr_)
        return Fail("no hay documento abierto");
    // A page still open is emitted, so its drawing is not lost.
    if (pageOpen_)
        EndPage();
    cairo_destroy(cr_);
    cr_ = nullptr;
    cairo_surface_finish(surface_);
    cairo_status_t status = cairo_surface_status(surface_);
    // CloseSurface runs only when the surface finished without error, and the result is true only
    // when both succeed.
    bool handedOn = status == CAIRO_STATUS_SUCCESS && CloseSurface();
    if (status != CAIRO_STATUS_SUCCESS)
        Fail(CairoFailure(status));
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    return handedOn;
}

namespace {

class PdfPrintDevice : public CairoPrintDevice {
public:
    // The paper is fixed when the device is built, and the file goes to path.
    PdfPrintDevice(const std::string& path, const PaperGeometry& paper)
        : path_(path), paper_(paper)
    {
    }

protected:
    PaperGeometry LoadPaper() override { return paper_; }

    cairo_surface_t* OpenSurface(const std::string& name) override
    {
        // The PDF page size is in points, taken straight from the paper; the drawing inside it is
        // scaled to device units.
        cairo_surface_t* surface =
            cairo_pdf_surface_create(path_.c_str(), paper_.width, paper_.height);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            Fail(path_ + ": " + CairoFailure(cairo_surface_status(surface)));
            cairo_surface_destroy(surface);
            return nullptr;
        }
        std::string title = CodePages::Windows1252ToUtf8(name);
        // The document name, converted from Windows-1252, becomes the PDF's title.
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
        return surface;
    }

    // Once finished, the PDF file is complete, so there is nothing left to hand on.
    bool CloseSurface() override { return true; }

private:
    std::string path_;
    PaperGeometry paper_;
};

}  // namespace

std::unique_ptr<PrintDevice> MakePdfPrintDevice(const std::string& path,
                                                const PaperGeometry& paper)
{
    return std::make_unique<PdfPrintDevice>(path, paper);
}
