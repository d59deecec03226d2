// The texts the consolidations put in their summaries: printf-style texts,
// the last error of the back-office's own side, and the date sales are booked
// under. Code page 850, like every message before it is shown.
#ifndef QVX_SALES_SALESTEXT_H
#define QVX_SALES_SALESTEXT_H

#include "base/DateTime.h"

#include <string>

std::string Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The last error, as "(context: text)".
std::string LocalError();
// Why a reception failed: the link's result code, or the last error for a
// negative one.
std::string ReceptionText(int code);

// The kinds of a summary's problem.
extern const char* const ErrorKind;    // "Error"
extern const char* const WarningKind;  // "Advertencia"

// The date in display format 3, "Marzo 5, 2024".
std::string DateText(PackedDate packed);

#endif
