/*
 * Implements the recording device: each call reads or writes the shared PrintRecord, where the
 * test injects refusals and reads back events and font counts. Fonts hold their own pointer to the
 * record, so a font freed after the device is gone still updates it. Text metrics come from the
 * selected request's height alone. StartDocument, StartPage, EndPage and EndDocument keep two open
 * flags that gate drawing and the brackets.
 */
#include "platform/RecordingPrintDevice.h"

#include <cstdlib>

std::vector<PrintRecord::Event> PrintRecord::Texts() const
{
    std::vector<Event> texts;
    for (const Event& e : events)
        if (e.kind == Kind::Text)
            texts.push_back(e);
    return texts;
}

int PrintRecord::Count(Kind kind) const
{
    int n = 0;
    for (const Event& e : events)
        n += e.kind == kind;
    return n;
}

class RecordingPrintDevice::Font : public PrintFont {
public:
    Font(const PrintFontRequest& request, std::shared_ptr<PrintRecord> record)
        : PrintFont(request), record_(std::move(record))
    {
        record_->fontsMade++;
    }
    ~Font() override
    {
        record_->fontsDeleted++;
        // Compared with the record's selection so a test can tell that a font was freed while the
        // device still read its request through Selected.
        if (record_->selected == this)
            record_->fontsDeletedWhileSelected++;
    }

private:
    std::shared_ptr<PrintRecord> record_;
};

RecordingPrintDevice::RecordingPrintDevice(std::shared_ptr<PrintRecord> record,
                                           uint32_t pageWidth, uint32_t pageHeight,
                                           uint32_t dotsPerInch)
    : record_(std::move(record)), pageWidth_(pageWidth), pageHeight_(pageHeight),
      dotsPerInch_(dotsPerInch)
{
    // The device's own font, as a fresh device context has one.
    ownFont_.face = "System";
    ownFont_.height = -50;
}

RecordingPrintDevice::~RecordingPrintDevice()
{
    record_->deviceDestroyed = true;
}

uint32_t RecordingPrintDevice::CharWidth(int32_t height)
{
    // Example: height -50 gives 50 * 3 / 5 = 30 dots a byte, so "abc" measures 90.
    return static_cast<uint32_t>(std::abs(height)) * 3 / 5;
}

uint32_t RecordingPrintDevice::CellHeight(int32_t height)
{
    // Widened to 64 bits before negating so that INT32_MIN does not overflow; -50 gives 50 * 6 / 5
    // = 60, while 50 gives 50.
    return height > 0 ? static_cast<uint32_t>(height)
                      : static_cast<uint32_t>(-static_cast<int64_t>(height)) * 6 / 5;
}

const PrintFontRequest& RecordingPrintDevice::Selected() const
{
    // A null selection falls back to the device's own font, the "System" request of height -50.
    return record_->selected ? record_->selected->Request() : ownFont_;
}

std::unique_ptr<PrintFont> RecordingPrintDevice::MakeFont(const PrintFontRequest& request)
{
    // A refused face gives null with FailureText set, as a device lacking that font would.
    if (record_->refusedFaces.count(request.face)) {
        Fail("no font " + request.face);
        return nullptr;
    }
    return std::make_unique<Font>(request, record_);
}

bool RecordingPrintDevice::SelectFont(PrintFont* font)
{
    // Selecting null, the device's own font, is never refused, so a printer can always fall back
    // to it.
    if (font && record_->refuseSelect)
        return Fail("font not selected");
    record_->selected = font;
    return true;
}

bool RecordingPrintDevice::MeasureText(const std::string& text, uint32_t& width,
                                       uint32_t& height)
{
    const PrintFontRequest& font = Selected();
    width = static_cast<uint32_t>(text.size()) * CharWidth(font.height);
    height = CellHeight(font.height);
    return true;
}

void RecordingPrintDevice::Record(PrintRecord::Kind kind, const std::string& text,
                                  uint32_t x, uint32_t y)
{
    PrintRecord::Event e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.text = text;
    // The request is copied into the event, so the event keeps its font after that font is
    // deleted.
    e.font = Selected();
    record_->events.push_back(e);
}

bool RecordingPrintDevice::DrawText(uint32_t x, uint32_t y, const std::string& text)
{
    if (!pageOpen_)
        return Fail("no page open");
    if (record_->refuseDrawing)
        return Fail("drawing refused");
    Record(PrintRecord::Kind::Text, text, x, y);
    return true;
}

bool RecordingPrintDevice::StartDocument(const std::string& name)
{
    // A refusal leaves documentOpen_ false, so a later StartPage fails as well.
    if (!record_->refuseDocument.empty())
        return Fail(record_->refuseDocument);
    Record(PrintRecord::Kind::StartDocument, name);
    documentOpen_ = true;
    return true;
}

bool RecordingPrintDevice::StartPage()
{
    if (!documentOpen_)
        return Fail("no document open");
    Record(PrintRecord::Kind::StartPage);
    pageOpen_ = true;
    return true;
}

bool RecordingPrintDevice::EndPage()
{
    if (!pageOpen_)
        return Fail("no page open");
    Record(PrintRecord::Kind::EndPage);
    pageOpen_ = false;
    return true;
}

bool RecordingPrintDevice::EndDocument()
{
    if (!documentOpen_)
        return Fail("no document open");
    Record(PrintRecord::Kind::EndDocument);
    // Both flags are cleared and the event recorded before the injected refusal, so a failed end
    // still shows EndDocument and leaves the device closed.
    documentOpen_ = pageOpen_ = false;
    return record_->refuseEnd.empty() || Fail(record_->refuseEnd);
}
