// Print devices for the printers of the system, through GTK's print jobs.
// A device keeps its printer's name and settings as plain data and makes GTK
// objects only while a document is printed, so that a process-wide printer
// object touches no GTK when it is made or destroyed.
#pragma once

#include "platform/CairoPrintDevice.h"

// Whether the print backends can be asked: GTK's display is open.
bool PrintersCanBeListed();

// A device for the default printer, or null when there is none, GTK is not
// up, or no print server answers within 10 seconds (the time a job's sending
// may take too). The paper is the locale's default paper.
std::unique_ptr<PrintDevice> MakeDefaultPrinterDevice();

// The printer of that name, with its print settings and page setup as GTK
// key-file text (empty: the defaults, on the locale's default paper).
std::unique_ptr<PrintDevice> MakePrinterDevice(const std::string& printer,
                                               const std::string& setup);

// Shows GTK's print dialog and answers a device for the printer chosen, or
// null when the dialog was cancelled or failed. Print to a PDF file chosen in
// the dialog writes that file directly.
std::unique_ptr<PrintDevice> AskForPrinterDevice(const char* title);

// The locale's default paper with its usual margins.
PaperGeometry DefaultPaper();
