// What the benchmarks share: timing, stopping on a failure, article codes,
// record files written in one go, and the SQLite calls of the peer.
#pragma once

#include "base/Errors.h"
#include "store/DataFile.h"
#include "store/Records.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#ifdef QVX_HAVE_SQLITE
#include <sqlite3.h>
#endif

namespace bench {

// The steady clock cannot jump with changes to the wall clock. The result is the work's duration
// in fractional milliseconds.
inline double Milliseconds(const std::function<void()>& work)
{
    auto start = std::chrono::steady_clock::now();
    work();
    std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

inline void Check(bool ok, const char* what)
{
    // Stops the whole program with status 1 on the first failure, printing the last-error record's
    // context and text, so no benchmark goes on with a broken file.
    if (!ok) {
        std::fprintf(stderr, "%s failed: %s (%s)\n", what, LastErrorRecord().context, LastErrorRecord().text);
        std::exit(1);
    }
}

inline ArticleCode CodeOf(uint64_t value)
{
    ArticleCode code;
    // Lays the value's low 40 bits into the five bytes, least significant first. 0x0102030405
    // gives 05 04 03 02 01, and any higher bits are dropped.
    for (int i = 0; i < 5; ++i)
        code.bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    return code;
}

inline int64_t CodeValue(const ArticleCode& code)
{
    // Widened to int64_t so that it binds straight to SQLite's 64-bit integer parameters.
    return static_cast<int64_t>(ArticleCodeValue(code.bytes));
}

// Writes records into a new record file in one go, slot after slot.
template <class T>
void WriteRecordFile(const std::string& path, const std::vector<T>& records)
{
    const FieldDescriptor* fields;
    unsigned count;
    FieldSchema<T>(fields, count);
    DatafileHeader header = MakeDatafileHeader(fields, count);
    header.recordCount = static_cast<uint32_t>(records.size());
    uint32_t size = RecordOffset(static_cast<uint32_t>(records.size()), sizeof(T));
    // The buffer is never smaller than one block, so a file with no records still gets its whole
    // header block. Slots that are not written stay zero.
    std::vector<unsigned char> bytes(std::max<uint32_t>(size, DatafileBlockSize), 0);
    std::memcpy(bytes.data(), &header, sizeof header);
    for (uint32_t slot = 0; slot < records.size(); ++slot)
        std::memcpy(&bytes[RecordOffset(slot, sizeof(T))], &records[slot], sizeof(T));
    FILE* out = std::fopen(path.c_str(), "wb");
    // Check exits before fclose when the open or the write fails, so fclose is never given a null
    // stream.
    Check(out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size(),
          "writing the record file");
    std::fclose(out);
}

// The same for files too large to build in memory: count records, made by
// record(i), written a block at a time.
template <class T, class Record>
void WriteRecordFile(const std::string& path, size_t count, const Record& record)
{
    const FieldDescriptor* fields;
    unsigned fieldCount;
    FieldSchema<T>(fields, fieldCount);
    DatafileHeader header = MakeDatafileHeader(fields, fieldCount);
    header.recordCount = static_cast<uint32_t>(count);
    FILE* out = std::fopen(path.c_str(), "wb");
    Check(out != nullptr, "creating the record file");
    // The header goes out alone in the first block, zero-padded to the block size. The records
    // start in the next block.
    std::vector<unsigned char> block(DatafileBlockSize, 0);
    std::memcpy(block.data(), &header, sizeof header);
    Check(std::fwrite(block.data(), 1, block.size(), out) == block.size(), "writing the header");
    const uint32_t perBlock = RecordsPerBlock(sizeof(T));
    for (size_t first = 0; first < count; first += perBlock) {
        // Zeroed again for each block, so a block that is not full carries no bytes of the block
        // before it.
        std::fill(block.begin(), block.end(), 0);
        // With 10 records and 4 to a block, the blocks hold 4, 4 and 2. The last one is written
        // only up to its second record.
        const size_t inBlock = std::min<size_t>(perBlock, count - first);
        for (size_t i = 0; i < inBlock; ++i) {
            // record is called once per slot, in slot order. Only one block of records is held in
            // memory at a time.
            const T r = record(first + i);
            std::memcpy(&block[i * sizeof(T)], &r, sizeof(T));
        }
        // The last block ends after its last record, as the record files leave it.
        const size_t length = inBlock == perBlock ? block.size() : inBlock * sizeof(T);
        Check(std::fwrite(block.data(), 1, length, out) == length, "writing records");
    }
    std::fclose(out);
}

#ifdef QVX_HAVE_SQLITE

inline void Sql(sqlite3* db, const char* statement)
{
    char* error = nullptr;
    // The statement and SQLite's message are printed, and the process exits with status 1. The
    // message string is never freed because nothing runs after the exit.
    if (sqlite3_exec(db, statement, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "SQLite: %s: %s\n", statement, error);
        std::exit(1);
    }
}

inline sqlite3_stmt* Prepare(sqlite3* db, const char* statement)
{
    sqlite3_stmt* prepared = nullptr;
    // A length of -1 reads the statement up to its terminator. Because a failure exits, callers
    // never get a null statement.
    if (sqlite3_prepare_v2(db, statement, -1, &prepared, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "SQLite: %s: %s\n", statement, sqlite3_errmsg(db));
        std::exit(1);
    }
    return prepared;
}

#endif

}  // namespace bench
