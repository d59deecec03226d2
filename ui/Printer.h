// The line printer of the reports and the page header they share.
//
// A report prints in this order: BeginDocument (which opens the first page),
// PrintPageHeader with page 1 and its title, its column headings and body font
// (SetFont), then PrintLine for each line. When PrintLine answers false the
// page is full: EndPage, BeginPage, the header with the next page number and
// the headings again, and the same line once more. EndDocument at the end.
//
// Texts are byte strings in the Windows character set (OemToAnsi of the
// program's code page 850 texts). Positions and sizes are device units.
#pragma once

#include "platform/PrintDevice.h"

#include <glibmm/ustring.h>

#include <cstdint>
#include <memory>
#include <string>

class Printer {
public:
    // Takes the default printer, without a dialog. It is looked for when it
    // is first needed (a font, a measure, a document), once GTK is up: a
    // process-wide printer touches no GTK before the program's entry.
    Printer();
    ~Printer();
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    // Ends an open document and lets go of the printer and its fonts.
    void Release();
    // Takes the default printer, or the one the user picks in the print
    // dialog; true when a printer was chosen, false when the dialog was
    // cancelled or no default printer can be reached (then no printer is
    // held: fonts cannot be set, CharsPerLine is 0 and BeginDocument says
    // there is no printer). Margins and the recorded font faces survive.
    bool Choose(bool dialog);
    // Takes the given device as the printer (a PDF file, for instance).
    void Use(std::unique_ptr<PrintDevice> device);
    void SetMargins(uint32_t left, uint32_t top);

    // Starts a document and its first page; false, with the reason in the
    // last-error record, when there is no printer or it refuses the document.
    bool BeginDocument(const Glib::ustring& name);
    void BeginPage();
    // A font by face and size in points; false when it cannot be made or
    // selected, and the current font stays.
    bool SetFont(const Glib::ustring& face, int32_t points, bool italic, bool bold,
                 bool underline);
    // Prints a line at the left margin or centred, and moves down; false
    // (nothing printed) when it does not fit on the page or cannot be drawn.
    bool PrintLine(const Glib::ustring& text, bool centred);
    void NewLine();
    // An underlined line of count blanks (0: CharsPerLine), centred.
    void PrintRule(unsigned count);
    void EndPage();
    // Ends the open page and the document; false, with the reason in the
    // last-error record, when the printer could not take the document.
    bool EndDocument();

    unsigned CharsPerLine();
    unsigned LinesPrinted();

private:
    struct FontChoice {
        Glib::ustring face;  // empty until the first font
        int32_t points = 0;
        bool italic = false, bold = false, underline = false;
    };

    // The printer held, the default one looked for first when that is still
    // to be done; null when there is none.
    PrintDevice* Device();
    bool Measure(const std::string& text, uint32_t& width, uint32_t& height);
    // The width of the text without its trailing blanks; width is the whole
    // text's.
    uint32_t ShownWidth(const std::string& text, uint32_t width);
    uint32_t PageWidth();
    uint32_t PageHeight();

    std::unique_ptr<PrintDevice> device_;  // null when no printer is held
    bool defaultWanted_ = true;            // the default printer is still to be looked for
    std::unique_ptr<PrintFont> font_;      // the current font, selected in device_
    uint32_t x_ = 0, y_ = 0;
    Glib::ustring documentName_;
    bool pageOpen_ = false;
    bool documentOpen_ = false;
    uint32_t leftMargin_ = 0, topMargin_ = 0;
    FontChoice current_, previous_;
};

// The printer of every report.
extern Printer ReportPrinter;

// Prints the page header on ReportPrinter: date and time at the left, the
// page number ending at the right end of the line, then the title (code page
// 850) centred below it.
void PrintPageHeader(unsigned page, const Glib::ustring& title);
