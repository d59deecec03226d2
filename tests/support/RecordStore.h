// What tests on the record store and on what stands on it share: a working
// folder whose shared record files close before it goes, the same as the
// application folder, and record files made with their own schema.
#pragma once

#include "support/Files.h"

#include "store/DataFile.h"
#include "store/DatafileRegistry.h"
#include "store/Records.h"
#include "store/StartupSettings.h"

#include <string>
#include <vector>

// A WorkingFolder in which record files open under their default names; the
// shared record files are closed before the old working directory comes back.
class DatafileFolder : public WorkingFolder {
public:
    ~DatafileFolder() { CloseAllDatafiles(); }
};

// A DatafileFolder that is also ApplicationFolder (host.a and the
// configuration folders lie in it) while it lives.
class AppFolder : public DatafileFolder {
public:
    AppFolder() : previous_(ApplicationFolder) { ApplicationFolder = Path(); }
    ~AppFolder() { ApplicationFolder = previous_; }

private:
    std::string previous_;
};

// Flushes the shared record files of the types given, as a close would: their
// headers then count the records written since their last flush, and their
// bytes are the format's whole image of what they hold.
template <class... T>
bool FlushSharedFiles()
{
    return (GetDataFile<T>(false)->Flush() && ...);
}

// Creates an empty record file of T's layout at the path.
template <class T>
bool CreateRecordFile(DataFile<T>& file, const std::string& path)
{
    const FieldDescriptor* fields = nullptr;
    unsigned count = 0;
    FieldSchema<T>(fields, count);
    return file.Create(path, fields, count);
}

// Creates a record file of T's layout at the path holding the records,
// written one by one in the order given, which is the order of their slots.
template <class T>
bool WriteRecords(const std::string& path, const std::vector<T>& records)
{
    DataFile<T> file;
    if (!CreateRecordFile(file, path))
        return false;
    for (const T& record : records)
        if (!file.Write(record))
            return false;
    return true;
}
