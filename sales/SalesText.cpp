/*
 * Builds the texts that consolidation summaries show: printf-style text in a fixed buffer, the
 * last local error, why a reception failed, the two problem kinds and a booked date.
 */
#include "sales/SalesText.h"

#include "base/Errors.h"

#include <cstdarg>
#include <cstdio>

std::string Formatted(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    // Longer output is cut at 511 characters and still ends in a NUL.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

std::string LocalError()
{
    const ErrorRecord& error = LastErrorRecord();
    return Formatted("(%s: %s)", error.context, error.text);
}

std::string ReceptionText(int code)
{
    return code < 0 ? LocalError() : ErrorText(code);
}

const char* const ErrorKind = "Error";
const char* const WarningKind = "Advertencia";

std::string DateText(PackedDate packed)
{
    char text[100];
    Date(packed).Format(text, sizeof text, 3);
    return text;
}
