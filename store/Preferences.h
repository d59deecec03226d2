// The preference store: prefs.f records keyed by a section and a variable,
// each holding its value as text (code page 850, at most 80 characters).
// Every write is journalled as a change of prefs.f for every target
// register, so that the registers receive it with the next update.
//
// Text forms: integers "%d", read as atoi does; yes/no "Sí" or "No", read
// as true when the first character is one of 1 S T V Y s t v y; numbers as
// real::ToText gives them, read as atof does into a real without fixed
// decimals.
#ifndef QVX_STORE_PREFERENCES_H
#define QVX_STORE_PREFERENCES_H

#include "base/Numerics.h"
#include "store/EditFlush.h"
#include "store/Records.h"

#include <cstddef>
#include <cstdint>

template <class T>
class DataFile;
enum class JournalledEdit;  // store/JournalledEdit.h

// A cursor over the shared file of a record type, by index position in key
// order. Failed reads and writes show the last error in a warning box; a
// failed flush is left to its caller to say.
template <class T>
class Database {
public:
    Database();
    virtual ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Replaces the record of the same key, or adds it.
    virtual bool Write(const T& record);
    // Puts what was written on the disk (nothing to do when nothing was);
    // false leaves the cause in the last-error record.
    bool Flush();
    virtual uint32_t Count();
    // The record at the position; false without a message on an empty file.
    virtual bool Read(T& record);
    virtual bool First(T& record);
    virtual bool Next(T& record);
    virtual bool Prev(T& record);
    virtual bool Last(T& record);

protected:
    DataFile<T>* file_;
    uint32_t position_;
};

class dbPreferences : public Database<Preference> {
public:
    dbPreferences() = default;
    ~dbPreferences() override;

    // True when the record exists and was read; its value is terminated
    // within its 80 characters.
    bool Get(int section, int variable, Preference& record);
    int GetInt(int section, int variable, int defaultValue);
    // At most size - 1 characters of the value (or of the default, when the
    // record is missing) into buffer, terminated; the count copied.
    int GetText(int section, int variable, const char* defaultValue, char* buffer, size_t size);
    bool GetBool(int section, int variable, bool defaultValue);
    real GetReal(int section, int variable, const real& defaultValue);
    // True when the record exists and holds exactly the text as it would be
    // stored (cut to 80 characters).
    bool Holds(int section, int variable, const char* text);

    // Journals the record, writes it and flushes prefs.f (or leaves the
    // flush to the caller): what the edit did, with its cause in the
    // last-error record, for the window to say.
    JournalledEdit Store(const Preference& record, EditFlush flush = EditFlush::Now);
    JournalledEdit SetInt(int section, int variable, int value);
    JournalledEdit SetText(int section, int variable, const char* value, EditFlush flush = EditFlush::Now);
    JournalledEdit SetBool(int section, int variable, bool value);
    JournalledEdit SetReal(int section, int variable, const real& value);
};

// The stored forms of yes and no, "Sí" (code page 850) and "No".
extern const char* const PreferenceYes;
extern const char* const PreferenceNo;

// How a stored value reads as yes/no.
bool PreferenceTextIsTrue(const char* text);

#endif
