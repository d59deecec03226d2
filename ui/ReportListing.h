// A printed listing as the reports print theirs on ReportPrinter: every page
// begins with the page header, what the report prints under it (a subtitle)
// and its column titles in Courier New 10 bold underlined; lines are Courier
// New 10, centred, in columns of fixed width; a bold total line is followed
// by a rule as long as it. A line that does not fit ends the page, and the
// next page repeats the head before that line.
#pragma once

#include <glibmm/ustring.h>

#include <functional>
#include <initializer_list>
#include <string>

// One column of a listing line: its text in the Windows character set, cut
// to the width and padded to it, on the left or (right) on the right.
struct ListingField {
    std::string text;
    int width;
    bool right;
};

// The fields of one line, one blank apart.
std::string FormatListingLine(std::initializer_list<ListingField> fields);

class ReportListing {
public:
    // The title is code page 850 (PrintPageHeader's); the column titles are
    // a listing line. underHeader prints what stands between the page header
    // and the column titles, if anything.
    ReportListing(const Glib::ustring& title, const std::string& columnTitles,
                  std::function<void()> underHeader = nullptr);

    // Starts the document and its first page with its head; shows "No se
    // pudo imprimir" with the reason and answers false when it cannot start.
    bool Begin(const Glib::ustring& documentName);
    // A line in Courier New 10.
    void Line(const std::string& text);
    // A line in Courier New 10 bold, then a rule as long as it.
    void TotalLine(const std::string& text);
    // A rule of that many characters; one that does not fit on the page is
    // left out, as the page's end separates what it would.
    void Rule(size_t length);
    // Ends the document; shows "No se pudo imprimir" with the reason when the
    // printer did not take it.
    bool End();

    unsigned Page() const { return page_; }

private:
    void PrintHead();
    void SetBold(bool bold);
    void Print(const std::string& text);

    Glib::ustring title_;
    std::string columnTitles_;
    std::function<void()> underHeader_;
    unsigned page_ = 0;
    bool bold_ = false;
};
