/*
 * Folds the typed filter once, in the constructor, and each record's text field on every Matches
 * call, then compares by substring; any non-digit clears numeric, so only an all-digit filter is
 * tried against the key text.
 */
#include "editors/SearchFilter.h"

#include <cstring>
#include <string_view>

#include "base/TextConversion.h"

SearchFilter::SearchFilter(const Glib::ustring& typed) : folded(Utf8ToOem(typed).raw())
{
    for (char& c : folded) {
        c = FoldAccent(c, true);
        if (c < '0' || c > '9')
            numeric = false;
    }
}

bool SearchFilter::Matches(const char* keyText, const char* text, size_t size) const
{
    if (folded.empty())
        return true;
    if (numeric && std::strstr(keyText, folded.c_str()) != nullptr)
        return true;
    // Text fields are short (at most 45 characters): folded on the stack.
    char field[256];
    // Fields longer than 256 bytes are compared on their first 256.
    size_t length = strnlen(text, size < sizeof field ? size : sizeof field);
    for (size_t i = 0; i < length; ++i)
        field[i] = FoldAccent(text[i], true);
    return std::string_view(field, length).find(folded) != std::string_view::npos;
}
