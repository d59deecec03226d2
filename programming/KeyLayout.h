// The register's keyboard as the keyboard editor draws it: 60 keys on a grid
// of 6 rows and 28 columns, ten to a row. Six keys of three columns on the
// left, column 18 empty, four keys on the right (2, 2, 2 and 3 columns). A key
// with a code is programmable: the code is its physical key code, the key of
// its record in keyboard.f. The twelve keys without a code are the numeric
// pad, shown by their legend; those of one character also have a record of
// their own, under that character's code, which types it.
#pragma once

#include <cstddef>

struct KeyPlace
{
    // The key's cell: columns left to right - 1, rows top to bottom - 1.
    int left;
    int right;
    int top;
    int bottom;
    int code;           // 0 on the numeric pad
    const char* label;  // the numeric pad's legend; "" for coded keys
};

constexpr size_t KeyCount = 60;
constexpr int KeyboardRows = 6;
constexpr int KeyboardColumns = 28;

extern const KeyPlace KeyLayout[KeyCount];
