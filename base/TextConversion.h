// Text conversion between code page 850 (records, the program's messages,
// the registers), the Windows character set (code page 1252, printing) and
// UTF-8 (the user interface).
//
// Texts in code page 850 or 1252 travel in Glib::ustring byte for byte: they
// are not UTF-8 and only their bytes count. Each function returns a new text.
// A character the target set lacks becomes '?'; nothing fails.
#pragma once

#include <glibmm/ustring.h>

#include <string>

Glib::ustring OemToUtf8(const Glib::ustring& text);
Glib::ustring Utf8ToOem(const Glib::ustring& text);
Glib::ustring OemToAnsi(const Glib::ustring& text);
Glib::ustring AnsiToOem(const Glib::ustring& text);
Glib::ustring AnsiToUtf8(const Glib::ustring& text);
Glib::ustring Utf8ToAnsi(const Glib::ustring& text);

// A path, a name or a text typed for the registers, as the file system and
// GTK hold it (UTF-8), put into code page 850 for a message or an error
// context, so that the box shows it as typed ("ñ", not "├▒"). Every such
// text inserted into a message goes through here.
std::string InMessage(const std::string& text);

// Folds a code-page-850 character for searches that ignore accents (and case
// with lower): the accented lower-case vowels and ü/Ü lose their accent, Ñ
// keeps its tilde. Lowering changes only A-Z, Ü and Ñ, whatever the locale, so
// both sides of a comparison always fold alike.
char FoldAccent(char c, bool lower);
