// A print device: what the report printer needs of a page printer. Units are
// device units (dots); texts are bytes in the Windows character set
// (Windows-1252). A device reports a failure by returning false or null and
// keeps the reason (UTF-8) in FailureText().
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// A font as the printer asks for it.
struct PrintFontRequest {
    std::string face;       // "Courier New", "Times New Roman", ...
    int32_t height = 0;     // negative: character height; positive: cell height
    int32_t weight = 400;   // 400 normal, 700 bold
    bool italic = false;
    bool underline = false;
};

// A font made by a device; owned by whoever made it through MakeFont.
class PrintFont {
public:
    explicit PrintFont(const PrintFontRequest& request) : request_(request) {}
    virtual ~PrintFont() = default;
    PrintFont(const PrintFont&) = delete;
    PrintFont& operator=(const PrintFont&) = delete;
    const PrintFontRequest& Request() const { return request_; }

private:
    PrintFontRequest request_;
};

class PrintDevice {
public:
    virtual ~PrintDevice() = default;

    // Printable area and vertical resolution.
    virtual uint32_t PageWidth() = 0;
    virtual uint32_t PageHeight() = 0;
    virtual uint32_t DotsPerInch() = 0;

    // Makes a font for this device; null when it cannot be made.
    virtual std::unique_ptr<PrintFont> MakeFont(const PrintFontRequest& request) = 0;
    // Selects a font made by this device, or the device's own font (null).
    // A selected font must stay alive until another one is selected.
    virtual bool SelectFont(PrintFont* font) = 0;

    // Width of the text and the cell height of the selected font.
    virtual bool MeasureText(const std::string& text, uint32_t& width, uint32_t& height) = 0;
    // Draws the text with its cell's top-left corner at (x, y); an underlined
    // font underlines blanks as well.
    virtual bool DrawText(uint32_t x, uint32_t y, const std::string& text) = 0;

    virtual bool StartDocument(const std::string& name) = 0;
    virtual bool StartPage() = 0;
    virtual bool EndPage() = 0;
    virtual bool EndDocument() = 0;

    const std::string& FailureText() const { return failure_; }

protected:
    bool Fail(const std::string& reason)
    {
        failure_ = reason;
        return false;
    }

private:
    std::string failure_;
};
