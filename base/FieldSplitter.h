// In-place splitting of C strings at a process-wide, settable set of
// delimiter characters. A caller that changes the set restores the previous
// one before it returns.
#ifndef QVX_BASE_FIELDSPLITTER_H
#define QVX_BASE_FIELDSPLITTER_H

// Space, tab, carriage return, line feed, form feed and 0x1A.
extern const char* const DefaultDelimiters;

// Makes the set current and returns the previous one; null restores the default.
const char* SetDelimiters(const char* set);
const char* ResetDelimiters();
bool IsDelimiter(char c);

// Splits the text in place into at most n fields: trailing delimiters are
// cut off, the last field runs to the end of the text. Fields not found are
// set to an empty text. Returns the number found.
int SplitFields(char* text, char** fields, int n);

#endif
