// Reading one record by its key, telling a key the file lacks from a record
// that is there but cannot be read: a form must not write a record made of
// empty fields over one it could not read.
#pragma once

#include "base/Errors.h"
#include "store/DataFile.h"

enum class RecordLookup { Found, Missing, Unreadable };

// Reads the record with the key that record holds into record; on Missing and
// Unreadable record is as it was, and Unreadable leaves the cause in the
// last-error record.
template <class T>
RecordLookup LookUpRecord(DataFile<T>& file, T& record)
{
    // A search that finds nothing leaves the last error alone, one that
    // cannot read sets it.
    SetError(0, nullptr);
    if (!file.Find(record))
        return LastErrorRecord().code == 0 ? RecordLookup::Missing : RecordLookup::Unreadable;
    T read = record;
    if (!file.ReadRecord(read))
        return RecordLookup::Unreadable;
    record = read;
    return RecordLookup::Found;
}
