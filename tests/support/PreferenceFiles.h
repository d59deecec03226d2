// prefs.f written by hand for the preference and start-up tests.
#pragma once

#include "store/Records.h"
#include "support/Files.h"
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

// The 81 value bytes of (section, variable) as they lie in the file;
// "(none)" when it holds no such record.
inline std::string PreferenceValueBytes(int section, int variable, const std::string& path = "prefs.f")
{
    std::string bytes = FileBytes(path);
    uint32_t count = RecordsInFileOfSize(bytes.size(), sizeof(Preference));
    for (uint32_t slot = 0; slot < count; ++slot) {
        const char* record = bytes.data() + RecordOffset(slot, sizeof(Preference));
        if (record[0] == section && record[1] == variable)
            return std::string(record + 2, 81);
    }
    return "(none)";
}

// The stored text of (section, variable), up to its terminator; "(none)"
// when prefs.f holds no such record.
inline std::string StoredPreference(int section, int variable, const std::string& path = "prefs.f")
{
    std::string value = PreferenceValueBytes(section, variable, path);
    return value == "(none)" ? value : value.substr(0, value.find('\0'));
}

// A value as it lies in its 81 bytes: the text, then zero bytes.
inline std::string PaddedValue(std::string value)
{
    value.resize(81, '\0');
    return value;
}
