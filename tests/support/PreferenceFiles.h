// prefs.f written by hand for the preference and start-up tests.
#pragma once

#include "store/Records.h"
#include "support/RecordFileBytes.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

inline const std::vector<ExpectedField> PreferenceFields = {
    {"Seccion", 0, 1}, {"Variable", 0, 1}, {"Valor", 1, 81}};

inline Preference Pref(int section, int variable, const std::string& value)
{
    Preference record{};
    record.Seccion = static_cast<uint8_t>(section);
    record.Variable = static_cast<uint8_t>(variable);
    std::memcpy(record.Valor, value.data(), std::min(value.size(), sizeof record.Valor));
    return record;
}

// prefs.f as the format lays it out, 6 records to a block.
inline std::string PrefsFile(const std::vector<Preference>& records)
{
    std::string bytes = ExpectedHeader(static_cast<uint32_t>(records.size()), PreferenceFields);
    for (size_t slot = 0; slot < records.size(); ++slot) {
        bytes.resize(RecordOffset(static_cast<uint32_t>(slot), sizeof(Preference)), '\0');
        bytes += ImageOf(records[slot]);
    }
    return bytes;
}
