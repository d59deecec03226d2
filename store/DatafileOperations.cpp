/*
 * Routes generic record operations to the data file of one record type, chosen by a numeric file
 * code or by a registered file name. A table built from the record-type list maps each type's code
 * to its DatafileOperation instantiation. Callers pass an operation code and an untyped buffer;
 * the handler copies bytes between that buffer and a typed record around calls on the type's
 * DataFile. The public wrappers fix the operation code and return either a byte length, a 1/0 flag
 * or a count.
 */
#include "store/DatafileOperations.h"

#include "store/Catalogue.h"
#include "store/DataFile.h"
#include "store/DatafileRegistry.h"
#include "ui/MessageBoxes.h"

#include <cstring>

namespace {

using Handler = int (*)(int, void*);

// One row per record type in QVX_FOR_EACH_RECORD_TYPE, pairing its DatafileCode with the handler
// for that type.
struct HandlerRow {
    int filecode;
    Handler handler;
};

#define QVX_HANDLER_ROW(T) {T::DatafileCode, &DatafileOperation<T>},
const HandlerRow Handlers[] = {QVX_FOR_EACH_RECORD_TYPE(QVX_HANDLER_ROW)};
#undef QVX_HANDLER_ROW

// Linear scan that returns the first row's handler with a matching code, or nullptr when no row
// has that code.
Handler HandlerOf(int filecode)
{
    for (const HandlerRow& row : Handlers) {
        if (row.filecode == filecode)
            return row.handler;
    }
    return nullptr;
}

// The buffer must hold at least sizeof(T) bytes; they are copied as raw bytes into the record.
template <class T>
T RecordFrom(const void* buffer)
{
    T record;
    std::memcpy(static_cast<void*>(&record), buffer, sizeof(T));
    return record;
}

// On a failed read the buffer is left unchanged and 0 is returned; on success the result is the
// record size.
template <class T>
int ReadInto(DataFile<T>& file, void* buffer)
{
    T record;
    if (!file.ReadRecord(record))
        return 0;
    std::memcpy(buffer, &record, sizeof(T));
    return static_cast<int>(sizeof(T));
}

}  // namespace

template <class T>
int DatafileOperation(int operation, void* buffer)
{
    // 1. The key length needs no file.
    if (operation == DatafileOpKeyLength)
        return KeyLength<T>();

    // 2.
    DataFile<T>& file = *GetDataFile<T>(true);
    // Successful write, put, append and find calls return this length, so a 48-byte record type
    // yields 48, while delete and commit yield 1.
    const int length = static_cast<int>(sizeof(T));

    // 3.
    switch (operation) {
    case DatafileOpReopen:
        OpenOrRecover<T>(file, true);
        MarkDatafileReopened();
        return 1;
    case DatafileOpWrite:
        return file.Write(RecordFrom<T>(buffer)) ? length : 0;
    case DatafileOpPut:
        return file.Put(RecordFrom<T>(buffer)) ? length : 0;
    case DatafileOpAppend:
        return file.Append(RecordFrom<T>(buffer)) ? length : 0;
    case DatafileOpDelete:
        return file.Delete(RecordFrom<T>(buffer)) ? 1 : 0;
    case DatafileOpCommit:
        return file.Commit() ? 1 : 0;
    case DatafileOpRecordLength:
        return length;
    case DatafileOpFind:
        // After a successful Find, the record read from the file replaces the key data the caller
        // passed in the same buffer.
        return file.Find(RecordFrom<T>(buffer)) ? ReadInto(file, buffer) : 0;
    case DatafileOpFirst:
        return file.Seek(0) ? ReadInto(file, buffer) : 0;
    // Reads from the file's current position, so it continues from an earlier First, Find or Next
    // on the same type.
    case DatafileOpNext:
        return ReadInto(file, buffer);
    // The count is narrowed to int.
    case DatafileOpCount:
        return static_cast<int>(file.GetCount());
    case DatafileOpClear:
        file.Clear();
        return 1;
    default:
        return 0;
    }
}

// Explicit instantiation for each record type, so other files can call DatafileOperation<T>
// without the template body.
#define QVX_INSTANTIATE_OPERATION(T) template int DatafileOperation<T>(int, void*);
QVX_FOR_EACH_RECORD_TYPE(QVX_INSTANTIATE_OPERATION)
#undef QVX_INSTANTIATE_OPERATION

int OpWithFilename(int operation, const char* name, void* buffer)
{
    // A name with no registry row, or a row whose code has no handler, reaches FatalError.
    const DatafileTableRow* row = FindDatafileRowByName(name);
    Handler handler = row != nullptr ? HandlerOf(row->fileCode()) : nullptr;
    if (handler == nullptr)
        FatalError("OpWithFilename: %s: Filecode not found", name);
    return handler(operation, buffer);
}

int OpWithFilecode(int operation, int filecode, void* buffer)
{
    // The code must be both in the registry and in the handler table.
    Handler handler = FindDatafileRow(filecode) != nullptr ? HandlerOf(filecode) : nullptr;
    if (handler == nullptr)
        FatalError("OpWithFilecode: %u: Filename not found", static_cast<unsigned>(filecode));
    return handler(operation, buffer);
}

namespace {

// The write operations leave the buffer as it was.
void* Buffer(const void* record)
{
    // Only write, put, append and delete pass this pointer, and those cases only read it through
    // RecordFrom.
    return const_cast<void*>(record);
}

}  // namespace

int WriteByFilecode(int filecode, const void* record)
{
    return OpWithFilecode(DatafileOpWrite, filecode, Buffer(record));
}

int PutByFilecode(int filecode, const void* record)
{
    return OpWithFilecode(DatafileOpPut, filecode, Buffer(record));
}

int AppendByFilecode(int filecode, const void* record)
{
    return OpWithFilecode(DatafileOpAppend, filecode, Buffer(record));
}

bool DeleteByFilecode(int filecode, const void* record)
{
    return OpWithFilecode(DatafileOpDelete, filecode, Buffer(record)) != 0;
}

bool CommitByFilecode(int filecode)
{
    // Commit, record length, count and clear never touch the buffer, so nullptr is passed.
    return OpWithFilecode(DatafileOpCommit, filecode, nullptr) != 0;
}

int RecordLengthByFilename(const char* name)
{
    return OpWithFilename(DatafileOpRecordLength, name, nullptr);
}

int RecordLengthByFilecode(int filecode)
{
    return OpWithFilecode(DatafileOpRecordLength, filecode, nullptr);
}

int FindByFilecode(int filecode, void* record)
{
    return OpWithFilecode(DatafileOpFind, filecode, record);
}

int FirstByFilecode(int filecode, void* record)
{
    return OpWithFilecode(DatafileOpFirst, filecode, record);
}

int NextByFilecode(int filecode, void* record)
{
    return OpWithFilecode(DatafileOpNext, filecode, record);
}

int CountByFilecode(int filecode)
{
    return OpWithFilecode(DatafileOpCount, filecode, nullptr);
}

bool ClearByFilecode(int filecode)
{
    return OpWithFilecode(DatafileOpClear, filecode, nullptr) != 0;
}
