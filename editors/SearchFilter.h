// The rule by which the editors with a search row, and the article search,
// pick the records they list. The typed text is taken to code page 850 and
// folded once (FoldAccent, lower-casing): case is ignored for A to Z, Ü and
// Ñ, and so are the accents of á, é, í, ó, ú and ü. A filter made only of
// digits matches a record whose key text contains it; any filter matches a
// record whose folded text field contains it.
#pragma once

#include <cstddef>
#include <string>

#include <glibmm/ustring.h>

class SearchFilter
{
public:
    // The text as typed (UTF-8).
    explicit SearchFilter(const Glib::ustring& typed);

    bool Empty() const { return folded.empty(); }
    // Whether Matches looks at the key text at all: only a filter of digits
    // does, so a list need not make the text for any other.
    bool LooksAtKey() const { return numeric && !folded.empty(); }

    // The empty filter matches every record. The key text is decimal, the
    // text field code page 850, up to its NUL or its size.
    bool Matches(const char* keyText, const char* text, size_t size) const;

private:
    std::string folded;
    bool numeric = true;
};
