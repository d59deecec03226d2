// Operations on a record file chosen at run time by its file code or file
// name, always on the shared object of its record type. A code or name the
// catalogue lacks ends the program; a record operation that the file refuses
// returns 0 (or false) with the cause in the last-error record.
#ifndef QVX_STORE_DATAFILEOPERATIONS_H
#define QVX_STORE_DATAFILEOPERATIONS_H

enum DatafileOp : int {
    DatafileOpReopen = 0,        // 1
    DatafileOpWrite = 1,         // record length, or 0
    DatafileOpPut = 2,           // record length, or 0
    DatafileOpAppend = 3,        // record length, or 0
    DatafileOpDelete = 4,        // 1, or 0
    DatafileOpCommit = 5,        // 1, or 0
    DatafileOpKeyLength = 6,     // opens nothing
    DatafileOpRecordLength = 7,
    DatafileOpFind = 8,          // record length with the record, or 0
    DatafileOpFirst = 9,         // record length with the record, or 0
    DatafileOpNext = 10,         // record length with the record, or 0
    DatafileOpCount = 11,
    DatafileOpClear = 12,        // 1
};

// The handler of one record type. buffer holds a record image of the type
// (at least its record length) where the operation uses one.
template <class T>
int DatafileOperation(int operation, void* buffer);

// By the base name of name, letters compared without regard to case; the
// shared object works under its default name in the working directory.
int OpWithFilename(int operation, const char* name, void* buffer);
int OpWithFilecode(int operation, int filecode, void* buffer);

int WriteByFilecode(int filecode, const void* record);
int PutByFilecode(int filecode, const void* record);
int AppendByFilecode(int filecode, const void* record);
bool DeleteByFilecode(int filecode, const void* record);
bool CommitByFilecode(int filecode);
int RecordLengthByFilename(const char* name);
int RecordLengthByFilecode(int filecode);
int FindByFilecode(int filecode, void* record);
int FirstByFilecode(int filecode, void* record);
int NextByFilecode(int filecode, void* record);
int CountByFilecode(int filecode);
bool ClearByFilecode(int filecode);

#endif
