// Message and question boxes over the top window of the window stack. Texts
// and formats are code page 850; they become UTF-8 only in the box. While no
// window is open the texts go to standard error as they are (no newline), and
// a question answers no without showing anything.
#pragma once

#include <cstdarg>

#include <glibmm/ustring.h>

#define QVX_PRINTF(formatIndex, firstArgument) __attribute__((format(printf, formatIndex, firstArgument)))

// The longest text a box shows; longer texts are cut.
constexpr size_t MessageTextLimit = 1023;

void ShowInfo(const char* format, ...) QVX_PRINTF(1, 2);
void ShowWarning(const char* format, ...) QVX_PRINTF(1, 2);
void ShowError(const char* format, ...) QVX_PRINTF(1, 2);
// True only when the user chooses Yes.
bool AskYesNo(const char* format, ...) QVX_PRINTF(1, 2);

void ShowInfoV(const char* format, va_list args) QVX_PRINTF(1, 0);
void ShowWarningV(const char* format, va_list args) QVX_PRINTF(1, 0);
void ShowErrorV(const char* format, va_list args) QVX_PRINTF(1, 0);
bool AskYesNoV(const char* format, va_list args) QVX_PRINTF(1, 0);

// Ready texts, shown literally: a '%' in them is just a character.
void ShowInfo(const Glib::ustring& text);
void ShowWarning(const Glib::ustring& text);
void ShowError(const Glib::ustring& text);
bool AskYesNo(const Glib::ustring& text);

// Shows the error and ends the program with exit code 1.
[[noreturn]] void FatalError(const char* format, ...) QVX_PRINTF(1, 2);

// Warnings of the record store while files are checked and restored; the flag
// has no effect. Each returns true.
bool ReportWarning(bool flag, const char* format, ...) QVX_PRINTF(2, 3);
// The last error as "<code's text>: <context>".
bool WarnLastError(bool flag);
// The last error's context alone.
bool WarnLastErrorContext(bool flag);
