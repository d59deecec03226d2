/*
 * Prints a report listing on ReportPrinter page by page, and formats its fixed-width lines. Begin
 * opens the document and prints the first head. Line and TotalLine go through Print: when a page
 * is full, Print ends it, opens the next one, reprints the head and restores the bold state before
 * trying the line again. bold_ mirrors the font last selected, so SetFont is called only on a
 * change. Failures at Begin and End are shown from the last-error record.
 */
#include "ui/ReportListing.h"

#include "base/Errors.h"
#include "ui/MessageBoxes.h"
#include "ui/Printer.h"

#include <cstdio>
#include <utility>

namespace
{

void ShowPrintError()
{
    const ErrorRecord& error = LastErrorRecord();
    ShowError("No se pudo imprimir: (%s: %s)", error.context, error.text);
}

}  // namespace

std::string FormatListingLine(std::initializer_list<ListingField> fields)
{
    std::string line;
    for (const ListingField& field : fields) {
        // A blank goes before every field but the first; comparing addresses works because the
        // loop yields references into the list itself.
        if (&field != fields.begin())
            line += ' ';
        // The text is cut to the width and the pad fills the rest. For example, "AB" at width 4
        // with right set gives "  AB", and "ABCDE" at width 3 gives "ABC" with no pad.
        std::string text = field.text.substr(0, static_cast<size_t>(field.width));
        std::string pad(static_cast<size_t>(field.width) - text.size(), ' ');
        line += field.right ? pad + text : text + pad;
    }
    return line;
}

ReportListing::ReportListing(const Glib::ustring& title, const std::string& columnTitles,
                             std::function<void()> underHeader)
    : title_(title), columnTitles_(columnTitles), underHeader_(std::move(underHeader))
{
}

bool ReportListing::Begin(const Glib::ustring& documentName)
{
    page_ = 1;
    if (!ReportPrinter.BeginDocument(documentName)) {
        ShowPrintError();
        return false;
    }
    PrintHead();
    return true;
}

void ReportListing::PrintHead()
{
    PrintPageHeader(page_, title_);
    if (underHeader_)
        underHeader_();
    ReportPrinter.SetFont("Courier New", 10, false, true, true);
    ReportPrinter.PrintLine(columnTitles_, true);
    ReportPrinter.SetFont("Courier New", 10, false, false, false);
    // The head always ends in the plain font, so bold_ is reset to match it.
    bold_ = false;
}

void ReportListing::SetBold(bool bold)
{
    if (bold == bold_)
        return;
    ReportPrinter.SetFont("Courier New", 10, false, bold, false);
    bold_ = bold;
}

void ReportListing::Print(const std::string& text)
{
    if (ReportPrinter.PrintLine(text, true))
        return;
    // The page is full: the line opens the next one, after its head, in its
    // own font. A line that fails there too is left out.
    const bool bold = bold_;
    ReportPrinter.EndPage();
    ReportPrinter.BeginPage();
    ++page_;
    PrintHead();
    SetBold(bold);
    ReportPrinter.PrintLine(text, true);
}

void ReportListing::Line(const std::string& text)
{
    SetBold(false);
    Print(text);
}

void ReportListing::TotalLine(const std::string& text)
{
    SetBold(true);
    Print(text);
    SetBold(false);
    Rule(text.size());
}

void ReportListing::Rule(size_t length)
{
    ReportPrinter.PrintRule(static_cast<unsigned>(length));
}

bool ReportListing::End()
{
    if (!ReportPrinter.EndDocument()) {
        ShowPrintError();
        return false;
    }
    return true;
}
