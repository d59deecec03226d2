// Splitting and trimming of texts.
#pragma once

#include <string>
#include <vector>

// The blank set: space, tab, form feed, carriage return, line feed.
extern const std::string Blanks;

// Pieces between runs of delimiter characters; no piece is ever empty. With a
// limit above 0, the limit-th piece runs to the last non-delimiter of text.
std::vector<std::string> Split(const std::string& text, const std::string& delimiters,
                               int limit = 0);

// text without the characters of set at either end.
std::string Trim(const std::string& text, const std::string& set = Blanks);

// Every delimiter character ends a piece, so "a,,b," gives "a", "", "b", "";
// with trim each piece loses its blanks at both ends. "" gives no pieces.
std::vector<std::string> SplitTrim(const std::string& text, const std::string& delimiters,
                                   bool trim);

// Fields of a line: blanks around fields are skipped and a blank also ends an
// unquoted field; double quotes group text (delimiters and blanks included)
// and \" stands for a literal quote. A leading or doubled delimiter gives an
// empty field, a trailing one none; an open field (or quote) at the end counts.
std::vector<std::string> SplitQuoted(const std::string& text, const std::string& delimiters);
