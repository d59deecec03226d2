// The process-wide last-error record and the shared table of error texts.
// Lower layers return false and leave the detail here; the same codes name
// the status codes that the registers send back.
#ifndef QVX_BASE_ERRORS_H
#define QVX_BASE_ERRORS_H

#include <cstddef>
#include <cstdint>

struct ErrorRecord {
    int32_t code;
    const char* text;   // from ErrorTexts (never owned)
    char context[128];  // at most 127 characters, always terminated
};

struct ErrorTextRow {
    int32_t code;
    const char* text;  // code page 850
};

constexpr size_t ErrorTextCount = 31;
extern const ErrorTextRow ErrorTexts[ErrorTextCount];

// Text of a code without a row in ErrorTexts.
extern const char* const NoErrorDescription;

// Replaces the whole record; the context is the formatted text (cut to 127
// characters) or "No context given." for a null format. True only for code 0.
bool SetError(int32_t code, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Sets code and text like SetError and puts the formatted text in front of
// the old context, joined by ": ", the whole cut to 127 characters.
bool AddErrorContext(int32_t code, const char* format, ...) __attribute__((format(printf, 2, 3)));

const ErrorRecord& LastErrorRecord();

// Text of the code's row, or NoErrorDescription. Lives as long as the program.
const char* FindErrorText(int32_t code);

// The same lookup, for dialogs that show a register's result code.
const char* ErrorText(int32_t code);

#endif
