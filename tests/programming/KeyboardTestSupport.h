// What the keyboard tests share: the records the keyboard editor gives the
// keys of an empty keyboard.f, in the order it writes them, written down here
// from the keyboard's layout rather than taken from the program.
#pragma once

#include <cstdio>
#include "store/Records.h"

#include <cstring>
#include <string>
#include <vector>

namespace keyboardtest {

// The physical codes of the keys with a record, row by row, left to right:
// letters and signs, then on the right the numeric pad's digits and point
// (the pad's "00" has none).
inline const std::string KeyCodes = std::string("ABCDEF[]()") + "GHIJKL\x1B\x08/+" + "MN_OPQ789-" +
                                    "RSTUVW456*" + "XYZ!{?123\r" + "|#$'}\t0. ";

inline KeyPrg Key(unsigned physical, unsigned token = 0, unsigned subToken = 0, unsigned prgToken = 0,
                  const char* letters = "")
{
    KeyPrg key{};
    key.Physical = static_cast<uint8_t>(physical);
    key.Token = static_cast<uint16_t>(token);
    key.SubToken = static_cast<uint16_t>(subToken);
    key.PrgToken = static_cast<uint16_t>(prgToken);
    std::snprintf(key.Alphanumeric, sizeof key.Alphanumeric, "%s", letters);
    return key;
}

// A new key's record: nothing programmed; a digit or the point types itself.
inline KeyPrg NewKey(char code)
{
    const bool typesItself = (code >= '0' && code <= '9') || code == '.';
    return typesItself ? Key(static_cast<unsigned char>(code), 0, 0, 6, std::string(1, code).c_str())
                       : Key(static_cast<unsigned char>(code));
}

// The new records of every key but those given, in the order written.
inline std::vector<KeyPrg> NewKeys(const std::string& except = "")
{
    std::vector<KeyPrg> keys;
    for (char code : KeyCodes)
        if (except.find(code) == std::string::npos)
            keys.push_back(NewKey(code));
    return keys;
}

}  // namespace keyboardtest
