#include "base/FieldSplitter.h"

#include <cstring>

const char* const DefaultDelimiters = " \t\r\n\f\x1A";

namespace {
const char* CurrentDelimiters = DefaultDelimiters;
}

const char* SetDelimiters(const char* set)
{
    const char* previous = CurrentDelimiters;
    CurrentDelimiters = set != nullptr ? set : DefaultDelimiters;
    return previous;
}

const char* ResetDelimiters()
{
    return SetDelimiters(nullptr);
}

bool IsDelimiter(char c)
{
    return c != '\0' && std::strchr(CurrentDelimiters, c) != nullptr;
}

int SplitFields(char* text, char** fields, int n)
{
    // 1. Trailing delimiters end the text.
    size_t length = std::strlen(text);
    while (length > 0 && IsDelimiter(text[length - 1]))
        text[--length] = '\0';
    char* terminator = text + length;

    // 2. Fields start at a non-delimiter; a delimiter inside one ends it. The
    // walk stops once the n-th field has begun, so it runs to the end.
    int found = 0;
    bool inField = false;
    for (char* at = text; *at != '\0' && found < n; ++at) {
        if (inField) {
            if (IsDelimiter(*at)) {
                *at = '\0';
                inField = false;
            }
        } else if (!IsDelimiter(*at)) {
            fields[found++] = at;
            inField = true;
        }
    }

    // 3. Fields not found are empty: they point at the text's terminator.
    for (int i = found; i < n; ++i)
        fields[i] = terminator;
    return found;
}
