// The identifiers of the 413 register messages, by message number: where the
// register uses each text. An identifier is also the text of a message that
// messages.f holds no record for. Those beginning with T_ name the key
// functions of the register keyboard, those beginning with MNU_ entries of
// its menus.
#pragma once

#include <cstddef>

constexpr size_t MessageCount = 413;

extern const char* const MessageIdentifiers[MessageCount];
