// The change journal as tests read it back: every entry of updates.f as
// (node, file code, update type, first key bytes), in Number order.
#pragma once

#include "store/Catalogue.h"
#include "store/Updates.h"

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

using JournalEntry = std::tuple<int, int, int, std::string>;

inline std::vector<JournalEntry> JournalEntries(size_t keyBytes)
{
    Updates journal;
    std::vector<uint32_t> numbers;
    for (const auto& node : journal.Summary())
        for (const auto& type : node.second)
            numbers.insert(numbers.end(), type.second.begin(), type.second.end());
    std::sort(numbers.begin(), numbers.end());
    std::vector<JournalEntry> entries;
    for (uint32_t number : numbers) {
        Updates::Record entry = journal.Get(number);
        entries.emplace_back(entry.Node, entry.Filecode, entry.UpdateType,
                             std::string(reinterpret_cast<const char*>(entry.Key), keyBytes));
    }
    return entries;
}

// Per register, its entries as "file:kind", by Number.
inline std::map<unsigned, std::vector<std::string>> JournalByNode()
{
    std::map<unsigned, std::vector<std::string>> out;
    for (const JournalEntry& entry : JournalEntries(0))
        out[static_cast<unsigned>(std::get<0>(entry))].push_back(std::to_string(std::get<1>(entry)) + ":" +
                                                                 std::to_string(std::get<2>(entry)));
    return out;
}

// What a register owed every file has pending: each file sent whole.
inline std::vector<std::string> EveryFileWhole()
{
    std::vector<std::string> files;
    for (int code : TransmitFileCodes())
        files.push_back(std::to_string(code) + ":" + std::to_string(Updates::WholeFile));
    return files;
}
