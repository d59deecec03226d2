// Print devices that draw with cairo and pango at 600 dots per inch: on a
// surface in points covering the whole paper, with the device's origin at
// the top-left corner of the printable area, as on a printer's page.
#pragma once

#include "platform/PrintDevice.h"

#include <cairo.h>
#include <pango/pango.h>

// Paper size and its unprintable margins, in points (1/72 inch).
struct PaperGeometry {
    double width = 0, height = 0;
    double left = 0, top = 0, right = 0, bottom = 0;
};

class CairoPrintDevice : public PrintDevice {
public:
    static constexpr uint32_t Resolution = 600;

    ~CairoPrintDevice() override;

    uint32_t PageWidth() override;
    uint32_t PageHeight() override;
    uint32_t DotsPerInch() override { return Resolution; }
    std::unique_ptr<PrintFont> MakeFont(const PrintFontRequest& request) override;
    bool SelectFont(PrintFont* font) override;
    bool MeasureText(const std::string& text, uint32_t& width, uint32_t& height) override;
    bool DrawText(uint32_t x, uint32_t y, const std::string& text) override;
    bool StartDocument(const std::string& name) override;
    bool StartPage() override;
    bool EndPage() override;
    bool EndDocument() override;

    // The family that a Windows face is drawn with: the metric-compatible
    // Liberation font for "Courier New" and "Times New Roman", with the face
    // itself as fallback.
    static std::string FamilyFor(const std::string& face);

protected:
    CairoPrintDevice();

    // The paper, asked for once when first needed.
    virtual PaperGeometry LoadPaper() = 0;
    // Where a document goes: a new surface in points over the whole paper,
    // or null (after Fail) when the document cannot start.
    virtual cairo_surface_t* OpenSurface(const std::string& name) = 0;
    // The finished surface's document is complete: hand it on.
    virtual bool CloseSurface() = 0;

private:
    class Font;
    const PaperGeometry& Paper();
    PangoContext* Context();
    Font& Selected();  // the selected font or the device's own
    PangoLayout* LayoutFor(const std::string& text);

    bool paperKnown_ = false;
    PaperGeometry paper_;
    // Made when first needed: a process-wide device costs nothing until used.
    PangoContext* context_ = nullptr;  // for measuring and drawing alike
    Font* selected_ = nullptr;         // null: the device's own font
    std::unique_ptr<Font> ownFont_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    bool pageOpen_ = false;
};

// A device that writes its documents to a PDF file; each document replaces
// the file.
std::unique_ptr<PrintDevice> MakePdfPrintDevice(const std::string& path,
                                                const PaperGeometry& paper);
