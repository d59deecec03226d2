#include "base/IniFile.h"

#include "base/Errors.h"
#include "base/FieldSplitter.h"
#include "base/RawFile.h"
#include "base/TextConversion.h"
#include "platform/PosixFile.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

IniFile HostSettings;

namespace {

// Blanks trimmed off lines, names, keys and values.
const char* const IniBlanks = " \t\r\n";

// Longest line taken, not counting its line end; longer ones are skipped.
constexpr size_t MaxLineLength = 511;

}  // namespace

IniFile::IniFile() = default;

IniFile::~IniFile() = default;

bool IniFile::Load(const std::string& path)
{
    path_ = path;
    RawFile file;
    if (!file.Open(path, RawFile::ReadOnly))
        return false;

    std::string section;  // empty while no section has begun
    std::string line;
    bool overlong = false;
    auto endLine = [&]() {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // An over-long line is skipped; reading goes on after it, so a later
        // Save keeps every section that follows.
        if (!overlong && line.size() <= MaxLineLength) {
            std::vector<char> text(line.begin(), line.end());
            text.push_back('\0');
            TakeLine(text.data(), section);
        }
        line.clear();
        overlong = false;
    };

    char chunk[4096];
    for (;;) {
        uint32_t length = sizeof chunk;
        if (!file.Read(chunk, &length))
            return false;
        if (length == 0)
            break;
        for (uint32_t i = 0; i < length; ++i) {
            if (chunk[i] == '\n') {
                endLine();
            } else if (line.size() <= MaxLineLength) {
                line.push_back(chunk[i]);  // one past the limit shows a long line
            } else {
                overlong = true;
            }
        }
    }
    if (!line.empty() || overlong)
        endLine();  // the last line needs no line end
    return true;
}

void IniFile::TakeLine(char* line, std::string& section)
{
    char* text = CleanLine(line, ';');
    if (text == nullptr)
        return;
    if (text[0] == '[') {
        std::string name = ParseSection(text);
        if (!name.empty()) {
            section = name;
            sections_[section];  // kept on Save even without keys
        }
        return;
    }
    std::string key, value;
    if (!section.empty() && ParseKeyValue(text, key, value))
        sections_[section][key] = value;
}

bool IniFile::Save()
{
    std::string text;
    for (const auto& [name, keys] : sections_) {
        text += "[" + name + "]\n";
        // A value that begins with "=" gets a blank before it: reading splits
        // at the first run of "=" and would take its own with it.
        for (const auto& [key, value] : keys)
            text += key + (value[0] == '=' ? "= " : "=") + value + "\n";
        text += "\n";
    }

    if (path_.empty())
        return SetError(3, "Can't open \"%s\"", InMessage(path_).c_str());

    // The old file is replaced only by a new one written whole; where no new
    // file may be created beside it, it is rewritten in place.
    std::string temporary;
    if (!platform::CreateTemporaryBeside(path_, temporary))
        return WriteInPlace(text);
    RawFile file;
    bool saved = file.Open(temporary, RawFile::WriteTruncate) &&
                 file.Write(text.data(), static_cast<uint32_t>(text.size())) && file.Close();
    if (saved && !platform::ReplaceFile(temporary, path_))
        saved = SetError(2, "Can't rename \"%s\"", InMessage(temporary).c_str());
    if (!saved) {
        platform::DeleteFile(temporary);
        return false;
    }
    // The new name on the disk before the caller goes on: the communication
    // settings change the journal after host.a, and the journal must not
    // outlast the targets it was changed for.
    platform::SyncFolder(platform::FolderOf(path_));
    return true;
}

// Written over the old text and then cut to the new length, so that the old
// file's space is reused rather than given up first.
bool IniFile::WriteInPlace(const std::string& text)
{
    RawFile file;
    return file.Open(path_, RawFile::WriteOnly) &&
           file.Write(text.data(), static_cast<uint32_t>(text.size())) &&
           file.Truncate(static_cast<int32_t>(text.size())) && file.Flush() && file.Close();
}

std::string IniFile::GetString(const std::string& section, const std::string& key,
                               const std::string& defaultValue) const
{
    auto s = sections_.find(section);
    if (s == sections_.end())
        return defaultValue;
    auto k = s->second.find(key);
    return k == s->second.end() ? defaultValue : k->second;
}

void IniFile::GetText(const char* section, const char* key, const char* defaultValue,
                      char* buffer, size_t size) const
{
    if (size == 0)
        return;
    std::string value = GetString(section, key, defaultValue != nullptr ? defaultValue : "");
    size_t length = value.size() < size - 1 ? value.size() : size - 1;
    std::memcpy(buffer, value.data(), length);
    buffer[length] = '\0';
}

int IniFile::GetInt(const std::string& section, const std::string& key, int defaultValue) const
{
    std::string value = GetString(section, key, std::to_string(defaultValue));
    // As atoi reads it, but a value past the range of int stops at its end.
    long number = std::strtol(value.c_str(), nullptr, 10);
    if (number > INT_MAX)
        return INT_MAX;
    if (number < INT_MIN)
        return INT_MIN;
    return static_cast<int>(number);
}

bool IniFile::GetBool(const std::string& section, const std::string& key, bool defaultValue) const
{
    std::string value = GetString(section, key, defaultValue ? "Y" : "N");
    return !value.empty() && std::strchr("1STVYstvy", value[0]) != nullptr;
}

void IniFile::SetString(const std::string& section, const std::string& key, const std::string& value)
{
    sections_[section][key] = value;
}

void IniFile::SetInt(const std::string& section, const std::string& key, int value)
{
    SetString(section, key, std::to_string(value));
}

void IniFile::SetBool(const std::string& section, const std::string& key, bool value)
{
    SetString(section, key, value ? "Y" : "N");
}

char* IniFile::CleanLine(char* line, char comment)
{
    const char* previous = SetDelimiters(IniBlanks);
    char* text = nullptr;
    SplitFields(line, &text, 1);
    SetDelimiters(previous);
    if (text[0] == '\0' || (comment != '\0' && text[0] == comment))
        return nullptr;
    return text;
}

std::string IniFile::ParseSection(const char* line)
{
    size_t length = std::strlen(line);
    if (length < 2 || line[length - 1] != ']')
        return std::string();
    std::vector<char> name(line + 1, line + length - 1);
    name.push_back('\0');
    char* trimmed = CleanLine(name.data(), '\0');
    return trimmed != nullptr ? std::string(trimmed) : std::string();
}

bool IniFile::ParseKeyValue(char* line, std::string& key, std::string& value)
{
    // The key is what stands before the first "=": a line that begins with
    // one has none (the splitter would skip it and take the value's start).
    if (line[std::strspn(line, IniBlanks)] == '=')
        return false;
    const char* previous = SetDelimiters("=");
    char* fields[2];
    int found = SplitFields(line, fields, 2);
    SetDelimiters(previous);
    if (found != 2)
        return false;
    char* k = CleanLine(fields[0], ';');
    char* v = CleanLine(fields[1], '\0');
    if (k == nullptr || v == nullptr)
        return false;
    // The splitter cut the "=" off the end before the blanks were trimmed:
    // what the blanks hid goes too, so no value ends in "=" (one that did
    // would lose it at the next load after a save).
    value = v;
    while (!value.empty() && (value.back() == '=' || std::strchr(IniBlanks, value.back()) != nullptr))
        value.pop_back();
    if (value.empty())
        return false;
    key = k;
    return true;
}
