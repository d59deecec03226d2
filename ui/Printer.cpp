#include "ui/Printer.h"

#include "base/DateTime.h"
#include "base/Errors.h"
#include "base/TextConversion.h"
#include "platform/SystemPrinterDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Error code of a printer that cannot take a report.
constexpr int32_t PrinterError = 27;  // "Error de impresora"

// a * b / c rounded half away from zero, as the character height in device
// units of a size in points.
int32_t MulDiv(int32_t a, int32_t b, int32_t c)
{
    if (c == 0)
        return 0;
    int64_t product = static_cast<int64_t>(a) * b;
    int64_t quotient = product / c;
    int64_t remainder = product % c;
    if (2 * std::llabs(remainder) >= std::llabs(static_cast<int64_t>(c)))
        quotient += (product < 0) != (c < 0) ? -1 : 1;
    return static_cast<int32_t>(quotient);
}

// The usable width between equal margins, 0 when the margins leave none.
uint32_t Between(uint32_t size, uint32_t margin)
{
    uint64_t both = 2 * static_cast<uint64_t>(margin);
    return size > both ? static_cast<uint32_t>(size - both) : 0;
}

}  // namespace

Printer ReportPrinter;

Printer::Printer() = default;

PrintDevice* Printer::Device()
{
    if (defaultWanted_ && PrintersCanBeListed()) {
        defaultWanted_ = false;
        device_ = MakeDefaultPrinterDevice();
    }
    return device_.get();
}

Printer::~Printer()
{
    Release();
}

void Printer::Release()
{
    defaultWanted_ = false;
    if (!device_)
        return;
    EndDocument();
    // Back to the device's own font before ours goes.
    device_->SelectFont(nullptr);
    font_.reset();
    device_.reset();
}

bool Printer::Choose(bool dialog)
{
    Release();
    device_ = dialog ? AskForPrinterDevice("Imprimir") : MakeDefaultPrinterDevice();
    return device_ != nullptr;
}

void Printer::Use(std::unique_ptr<PrintDevice> device)
{
    Release();
    device_ = std::move(device);
}

void Printer::SetMargins(uint32_t left, uint32_t top)
{
    leftMargin_ = left;
    topMargin_ = top;
}

bool Printer::BeginDocument(const Glib::ustring& name)
{
    if (documentOpen_)
        EndDocument();
    documentName_ = name;
    if (!Device())
        return SetError(PrinterError, "%s: no hay impresora elegida",
                        AnsiToOem(name).c_str());
    if (!device_->StartDocument(name.raw()))
        return SetError(PrinterError, "%s: %s", AnsiToOem(name).c_str(),
                        InMessage(device_->FailureText()).c_str());
    documentOpen_ = true;
    BeginPage();
    return true;
}

void Printer::BeginPage()
{
    if (device_)
        device_->StartPage();
    pageOpen_ = true;
    x_ = leftMargin_;
    y_ = topMargin_;
}

bool Printer::SetFont(const Glib::ustring& face, int32_t points, bool italic, bool bold,
                      bool underline)
{
    // 1-2. Make the font: a negative height asks for the character height.
    std::unique_ptr<PrintFont> font;
    if (Device()) {
        PrintFontRequest request;
        request.face = face.raw();
        request.height = -MulDiv(points, static_cast<int32_t>(device_->DotsPerInch()), 72);
        request.weight = bold ? 700 : 400;
        request.italic = italic;
        request.underline = underline;
        font = device_->MakeFont(request);
        if (!font)
            return false;
    }

    // 3. The current font becomes the previous one (face is copied first,
    // as it may be one of the recorded faces).
    FontChoice chosen{face, points, italic, bold, underline};
    previous_ = current_;
    current_ = chosen;

    // 4-5. Select it; the old font goes only once it is no longer selected.
    // A font that cannot be selected is dropped and the old one stays.
    if (!font || !device_->SelectFont(font.get()))
        return false;
    font_ = std::move(font);
    return true;
}

bool Printer::Measure(const std::string& text, uint32_t& width, uint32_t& height)
{
    return Device() && device_->MeasureText(text, width, height);
}

uint32_t Printer::PageWidth()
{
    return Device() ? device_->PageWidth() : 0;
}

uint32_t Printer::PageHeight()
{
    return Device() ? device_->PageHeight() : 0;
}

uint32_t Printer::ShownWidth(const std::string& text, uint32_t width)
{
    const size_t shown = text.find_last_not_of(' ') + 1;
    if (shown == text.size())
        return width;
    uint32_t w = 0, h = 0;
    return Measure(text.substr(0, shown), w, h) ? w : width;
}

bool Printer::PrintLine(const Glib::ustring& text, bool centred)
{
    // 1. Measure.
    uint32_t w = 0, h = 0;
    if (!Measure(text.raw(), w, h))
        return false;

    // 2. Where it starts; a line wider than the space between the margins
    // starts at the left margin, or, when what it shows (its trailing blanks
    // left out) would run past the page's edge, just far enough left to end
    // there; one wider than the page starts at the left margin.
    uint32_t x = leftMargin_;
    uint32_t space = Between(PageWidth(), leftMargin_);
    if (centred && w < space)
        x = leftMargin_ + (space - w) / 2;
    else if (w > space) {
        const uint32_t shown = ShownWidth(text.raw(), w);
        if (shown <= PageWidth())
            x = std::min(leftMargin_, PageWidth() - shown);
    }

    // 3. It fits when its bottom is no lower than the page height less twice
    // the top margin.
    uint32_t bottom = Between(PageHeight(), topMargin_);
    if (static_cast<uint64_t>(y_) + h > bottom)
        return false;

    // 4-5. Draw and move down.
    if (!device_->DrawText(x, y_, text.raw()))
        return false;
    x_ = x;
    y_ += h;
    return true;
}

void Printer::NewLine()
{
    uint32_t w = 0, h = 0;
    if (Measure(" ", w, h))
        y_ += h;
}

void Printer::PrintRule(unsigned count)
{
    // The font to return to is the one current now: when the rule's font
    // cannot be made, the previous one is still the font before the body's.
    const FontChoice body = current_;
    SetFont("Courier New", 10, false, false, true);
    if (count == 0)
        count = CharsPerLine();
    PrintLine(std::string(count, ' '), true);
    if (!body.face.empty())
        SetFont(body.face, body.points, body.italic, body.bold, body.underline);
}

void Printer::EndPage()
{
    if (!pageOpen_)
        return;
    if (device_)
        device_->EndPage();
    pageOpen_ = false;
    y_ = 0;
}

bool Printer::EndDocument()
{
    if (!documentOpen_)
        return true;
    EndPage();
    documentOpen_ = false;
    if (device_->EndDocument())
        return true;
    return SetError(PrinterError, "%s: %s", AnsiToOem(documentName_).c_str(),
                    InMessage(device_->FailureText()).c_str());
}

unsigned Printer::CharsPerLine()
{
    uint32_t w = 0, h = 0;
    if (!Measure("A", w, h) || w == 0)
        return 0;
    return Between(PageWidth(), leftMargin_) / w;
}

unsigned Printer::LinesPrinted()
{
    uint32_t w = 0, h = 0;
    if (!Measure("A", w, h) || h == 0 || y_ < topMargin_)
        return 0;
    return (y_ - topMargin_) / h;
}

void PrintPageHeader(unsigned page, const Glib::ustring& title)
{
    // 1. Date and time.
    char date[100] = "";
    char time[16] = "";
    Today().Format(date, sizeof date, 3);
    Now().Format(time, sizeof time, false);
    char dateTime[sizeof date + sizeof time];
    std::snprintf(dateTime, sizeof dateTime, "%s %s", date, time);

    // 2. Page number.
    char pageText[32];
    std::snprintf(pageText, sizeof pageText, "P\xA0" "gina %u", page);  // Página

    // 3-4. Header font and the width of a line in it.
    Printer& printer = ReportPrinter;
    printer.SetFont("Courier New", 10, true, false, false);
    size_t n = printer.CharsPerLine();

    // 5. The page text ends at character n; when the line is narrower than
    // the two texts, one blank keeps them apart.
    std::string line = dateTime;
    size_t used = line.size() + std::string(pageText).size();
    line.append(n >= used ? n - used : 1, ' ');
    line += pageText;

    // 6-7.
    printer.PrintLine(OemToAnsi(line), false);
    printer.NewLine();

    // 8-10. The title, centred.
    printer.SetFont("Times New Roman", 20, false, true, true);
    printer.PrintLine(OemToAnsi(title), true);
    printer.NewLine();
}
