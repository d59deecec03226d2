/*
 * Implements the cursor over a record file and the preference store built on it. Database<T> keeps
 * a position over its shared data file, and every move re-seeks and reads the record at that
 * position. dbPreferences looks a record up by its key (section, variable) and turns the stored
 * text into an int, flag, text or real, using the caller's default while the record is missing.
 * Every write builds its record with MakePreference, which cuts the value to 80 characters, then
 * goes through Store, which journals, writes and flushes as the caller asks.
 */
#include "store/Preferences.h"

#include "base/Errors.h"
#include "store/DataFile.h"
#include "store/DatafileRegistry.h"
#include "store/JournalledEdit.h"
#include "store/Updates.h"
#include "ui/MessageBoxes.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Its first character S is what PreferenceTextIsTrue reads as true.
const char* const PreferenceYes = "S\xA1";  // Sí
const char* const PreferenceNo = "No";

namespace {

// The room for text in Valor, one byte kept for its terminator; every write and every read is held
// within it.
constexpr size_t ValueChars = sizeof(Preference::Valor) - 1;  // 80

// The leading decimal integer, as atoi reads it, held within int.
int LeadingInteger(const char* text)
{
    errno = 0;
    // strtol stops at the first non-digit, so "12abc" gives 12 and "abc" gives 0; "99999999999" is
    // clamped to INT_MAX rather than wrapped.
    long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

Preference MakePreference(int section, int variable, const char* value)
{
    Preference record{};
    record.Seccion = static_cast<uint8_t>(section);
    record.Variable = static_cast<uint8_t>(variable);
    // The precision cuts the value to 80 characters, and the zeroed record leaves the bytes after
    // the terminator zero.
    std::snprintf(record.Valor, sizeof record.Valor, "%.*s", static_cast<int>(ValueChars), value);
    return record;
}

}  // namespace

bool PreferenceTextIsTrue(const char* text)
{
    // Only the first character decides: "Sí", "1" and "yes" read true; "No", "0" and an empty text
    // read false.
    return text[0] != '\0' && std::strchr("1STVYstvy", text[0]) != nullptr;
}

// ---- Database<T> ----

template <class T>
Database<T>::Database() : file_(GetDataFile<T>(true)), position_(0)
{
}

template <class T>
Database<T>::~Database() = default;

template <class T>
bool Database<T>::Write(const T& record)
{
    if (file_->Write(record))
        return true;
    // A failed write shows the last error before returning false; Flush shows nothing and leaves
    // that to its caller.
    WarnLastError(true);
    return false;
}

template <class T>
bool Database<T>::Flush()
{
    return file_->Flush();
}

template <class T>
uint32_t Database<T>::Count()
{
    return file_->GetCount();
}

template <class T>
bool Database<T>::Read(T& record)
{
    // An empty file gives false without a warning, unlike a failed seek or read.
    if (file_->GetCount() == 0)
        return false;
    if (file_->Seek(position_) && file_->ReadRecord(record))
        return true;
    WarnLastError(true);
    return false;
}

template <class T>
bool Database<T>::First(T& record)
{
    if (Count() == 0)
        return false;
    position_ = 0;
    return Read(record);
}

template <class T>
bool Database<T>::Last(T& record)
{
    if (Count() == 0)
        return false;
    // Count was checked to be nonzero, so this cannot wrap below zero.
    position_ = Count() - 1;
    return Read(record);
}

template <class T>
bool Database<T>::Next(T& record)
{
    // At the last record this returns false and leaves position_ where it was.
    if (position_ + 1 >= Count())
        return false;
    ++position_;
    return Read(record);
}

template <class T>
bool Database<T>::Prev(T& record)
{
    if (position_ == 0)
        return false;
    --position_;
    return Read(record);
}

// The member definitions exist only in this file, so this instantiation is what other files using
// Database<Preference> link against.
template class Database<Preference>;

// ---- dbPreferences ----

dbPreferences::~dbPreferences() = default;

bool dbPreferences::Get(int section, int variable, Preference& record)
{
    // Only the two key fields are set and the value stays empty, so the search goes by section and
    // variable alone.
    Preference key{};
    key.Seccion = static_cast<uint8_t>(section);
    key.Variable = static_cast<uint8_t>(variable);
    if (!file_->Find(key))
        return false;
    if (!file_->ReadRecord(record)) {
        WarnLastError(true);
        return false;
    }
    // A damaged or foreign file may fill the value to its last byte: every
    // reader stops within its 80 characters.
    record.Valor[ValueChars] = '\0';
    return true;
}

int dbPreferences::GetInt(int section, int variable, int defaultValue)
{
    Preference record;
    // A missing record gives the default, but a present value that is not numeric gives 0, not the
    // default.
    return Get(section, variable, record) ? LeadingInteger(record.Valor) : defaultValue;
}

int dbPreferences::GetText(int section, int variable, const char* defaultValue, char* buffer,
                           size_t size)
{
    // A zero size cannot hold even the terminator, so nothing is written.
    if (size == 0)
        return 0;
    Preference record;
    const char* value = Get(section, variable, record) ? record.Valor : defaultValue;
    int copied = std::snprintf(buffer, size, "%.*s", static_cast<int>(size - 1), value);
    // A negative snprintf result is read as nothing copied; a value "ABCDEF" with size 4 leaves
    // "ABC" and returns 3.
    return copied < 0 ? 0 : std::min(copied, static_cast<int>(size - 1));
}

bool dbPreferences::GetBool(int section, int variable, bool defaultValue)
{
    Preference record;
    return Get(section, variable, record) ? PreferenceTextIsTrue(record.Valor) : defaultValue;
}

real dbPreferences::GetReal(int section, int variable, const real& defaultValue)
{
    Preference record;
    if (!Get(section, variable, record))
        return defaultValue;
    return real(Numerics::ParseNumber(record.Valor), false, -1);
}

bool dbPreferences::Holds(int section, int variable, const char* text)
{
    Preference record;
    if (!Get(section, variable, record))
        return false;
    // The text is cut the way MakePreference stores it, so a text longer than 80 characters
    // matches the record that storing it would leave.
    return std::strcmp(record.Valor, MakePreference(section, variable, text).Valor) == 0;
}

JournalledEdit dbPreferences::Store(const Preference& record, EditFlush flush)
{
    // One entry per target register with the key (section, variable).
    Updates journal;
    return JournalAndWrite(*file_, journal, record, flush);
}

JournalledEdit dbPreferences::SetInt(int section, int variable, int value)
{
    // Any int fits: "-2147483648" is 11 characters plus the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return Store(MakePreference(section, variable, text));
}

JournalledEdit dbPreferences::SetText(int section, int variable, const char* value, EditFlush flush)
{
    return Store(MakePreference(section, variable, value), flush);
}

JournalledEdit dbPreferences::SetBool(int section, int variable, bool value)
{
    return Store(MakePreference(section, variable, value ? PreferenceYes : PreferenceNo));
}

JournalledEdit dbPreferences::SetReal(int section, int variable, const real& value)
{
    char text[sizeof(Preference::Valor)];
    value.ToText(text, sizeof text);
    return Store(MakePreference(section, variable, text));
}
