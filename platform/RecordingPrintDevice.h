// A print device that draws nothing: it records what is asked of it, with
// fixed metrics, so that page layouts can be checked exactly. Brackets and
// drawing out of order are refused and not recorded.
//   character width = |height| * 3 / 5 per byte, whatever the face;
//   cell height     = |height| * 6 / 5 (negative height), height (positive).
#pragma once

#include "platform/PrintDevice.h"

#include <set>
#include <vector>

// Everything the device saw; shared with the test, so it outlives the device.
struct PrintRecord {
    enum class Kind { StartDocument, StartPage, EndPage, EndDocument, Text };
    struct Event {
        Kind kind = Kind::Text;
        uint32_t x = 0, y = 0;
        std::string text;    // the document name or the drawn text
        PrintFontRequest font;  // the selected font when drawn
    };
    std::vector<Event> events;
    int fontsMade = 0;
    int fontsDeleted = 0;
    int fontsDeletedWhileSelected = 0;
    bool deviceDestroyed = false;
    const PrintFont* selected = nullptr;  // the device's selection, null for its own font

    // Failures to inject.
    std::string refuseDocument;         // non-empty: StartDocument fails with it
    std::string refuseEnd;              // non-empty: EndDocument fails with it
    std::set<std::string> refusedFaces; // MakeFont fails for these
    bool refuseSelect = false;          // SelectFont fails for fonts
    bool refuseDrawing = false;         // DrawText fails

    std::vector<Event> Texts() const;   // the Text events, in order
    int Count(Kind kind) const;
};

class RecordingPrintDevice : public PrintDevice {
public:
    RecordingPrintDevice(std::shared_ptr<PrintRecord> record, uint32_t pageWidth,
                         uint32_t pageHeight, uint32_t dotsPerInch = 600);
    ~RecordingPrintDevice() override;

    static uint32_t CharWidth(int32_t height);
    static uint32_t CellHeight(int32_t height);

    uint32_t PageWidth() override { return pageWidth_; }
    uint32_t PageHeight() override { return pageHeight_; }
    uint32_t DotsPerInch() override { return dotsPerInch_; }
    std::unique_ptr<PrintFont> MakeFont(const PrintFontRequest& request) override;
    bool SelectFont(PrintFont* font) override;
    bool MeasureText(const std::string& text, uint32_t& width, uint32_t& height) override;
    bool DrawText(uint32_t x, uint32_t y, const std::string& text) override;
    bool StartDocument(const std::string& name) override;
    bool StartPage() override;
    bool EndPage() override;
    bool EndDocument() override;

private:
    class Font;
    const PrintFontRequest& Selected() const;
    void Record(PrintRecord::Kind kind, const std::string& text = std::string(),
                uint32_t x = 0, uint32_t y = 0);

    std::shared_ptr<PrintRecord> record_;
    uint32_t pageWidth_, pageHeight_, dotsPerInch_;
    PrintFontRequest ownFont_;
    // Like a printer, it draws only on an open page of an open document.
    bool documentOpen_ = false;
    bool pageOpen_ = false;
};
