// The catalogue of the record files: file codes, default names,
// descriptions, record limits and transfer flags, and the lookups by code,
// by name and by description. Names and codes outside the catalogue end the
// program.
#ifndef QVX_STORE_CATALOGUE_H
#define QVX_STORE_CATALOGUE_H

#include "store/Records.h"
#include "store/Updates.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct DatafileTableRow {
    const char* (*fileName)();
    int (*fileCode)();
    const char* description;  // code page 850
    uint32_t MaxRecords;
    uint8_t sent;      // master files the registers receive
    uint8_t received;  // files that come back from the registers (read by nobody)
    uint32_t recordLength;
    uint32_t keyLength;
};

constexpr size_t DatafileCount = 21;
constexpr int HighestFilecode = 23;

// One row per record file, in ascending file code.
extern const DatafileTableRow DatafileTable[DatafileCount];

// Default file names by file code; 16 and 19 name files that are not record
// files, 0 names nothing.
extern const char* const FilecodeNames[HighestFilecode + 1];

template <class T>
int FileCode()
{
    return T::DatafileCode;
}

template <class T>
const char* FileName()
{
    return FilecodeNames[T::DatafileCode];
}

template <class T>
int KeyLength()
{
    return static_cast<int>(T::KeySize);
}

// The part after the last '/' or '\', whichever stands later.
const char* BaseName(const char* path);

// By the base name of the name, letters compared without regard to case.
int GetFilecode(const char* name);
uint32_t MaxRecords(const char* name);
int KeyLengthByFilename(const char* name);

int KeyLengthByFilecode(int code);
// "Unknown datafile" for a code without a row; never fails.
const char* DescriptionByFilecode(int code);
// Exact, case-sensitive match of a code page 850 description.
int FilecodeByDescription(const char* description);
// Codes of the files sent to the registers, in table order.
std::vector<int> TransmitFileCodes();

// The row of a code or of a name, or null; for callers that report the
// failure themselves.
const DatafileTableRow* FindDatafileRow(int code);
const DatafileTableRow* FindDatafileRowByName(const char* name);

#endif
