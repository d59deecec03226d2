// Record files against SQLite, used as each is used: cplu.f (consolidated
// sales of 30,000 articles, 2,000 to 4,000 of them sold a day, added day
// after day) at 100,000, 1,000,000, 3,000,000 and 7,488,000 records (the
// run adds 12,000 keys, and 7,500,000 is the file's limit), and
// plu.f growing from 9,000 articles to its limit of 15,000. SQLite holds the
// same records in a WITHOUT ROWID table with the same key, in WAL mode, its
// statements prepared once, every column read, as two peers: synchronous
// off with each batch in one transaction, never waiting for the disk; and
// durable, synchronous FULL with each batch in one transaction and each
// single delete and in-place update in one of its own (autocommit), as a
// record file waits for the disk at each commit and delete. The record
// file's flushes (fsync) in each operation are printed beside it.
//
// Each run starts from fresh copies of the same files, clean in the page
// cache, and does: open; 10,000 finds of existing keys, each record read;
// 1,000 in-place updates (find, read, change, write); 3,000 new keys of a new
// day by Write, and 3,000 of another new day by Put and one Commit; 3,000
// random new keys by Write and 3,000 by Put and one Commit; 1,000 deletes,
// and 1,000 more by one DeleteAll;
// one month read in key order, found as the sales reports find it (binary
// search by position, then read on); closing, and opening again. Several
// runs; the fastest time is printed with the spread of the runs. Beside the
// open stands its floor: reading the whole file once in 1 MiB reads; beside
// the edits of single records, theirs: a plain positioned write a new key
// (a Write or a Put must leave its record in the file before it returns)
// and a positioned read and write an update, on a copy of the file. The
// record file's memory is counted through the allocator: after the open and
// at its peak from the open to the reopen, per record.
//
//   bench_datafile [--sizes 100000,1000000,...] [--runs 6] [--no-plu] [folder]
//
// The folder (default: a new one under /tmp) is emptied at the end unless
// it was given.
#include "BenchSupport.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <set>
#include <string>
#include <vector>


// ---- memory: every allocation of the program counted ----

namespace {
std::atomic<int64_t> heapBytes{0};
std::atomic<int64_t> heapPeak{0};

void CountAllocation(void* p)
{
    int64_t now = heapBytes += static_cast<int64_t>(malloc_usable_size(p));
    int64_t peak = heapPeak.load();
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
    }
}

void* Allocate(size_t size)
{
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    CountAllocation(p);
    return p;
}

void Release(void* p) noexcept
{
    if (p == nullptr)
        return;
    heapBytes -= static_cast<int64_t>(malloc_usable_size(p));
    std::free(p);
}
}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

namespace {

using namespace bench;

// The floor of an open: the whole file read once in large sequential reads.
double SequentialReadFloor(const std::string& path)
{
    std::vector<char> buffer(1 << 20);
    return Milliseconds([&] {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        Check(fd >= 0, "opening for the floor");
        off_t at = 0;
        ssize_t n;
        while ((n = ::pread(fd, buffer.data(), buffer.size(), at)) > 0)
            at += n;
        ::close(fd);
    });
}

void CopyFile(const std::string& from, const std::string& to)
{
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

// The floors of single-record edits, on a copy of the file (removed after):
// 3,000 records added after the last one, one write each; 1,000 records
// at random slots read and written back, one read and one write each.
struct WriteFloors {
    double added = 0, updated = 0;  // milliseconds
};

template <class T>
WriteFloors SingleRecordFloors(const std::string& path)
{
    const std::string copy = path + ".floor";
    CopyFile(path, copy);
    WriteFloors floors;
    const int fd = ::open(copy.c_str(), O_RDWR | O_CLOEXEC);
    Check(fd >= 0, "opening for the write floors");
    const uint32_t records = RecordsInFileOfSize(std::filesystem::file_size(copy), sizeof(T));
    unsigned char record[sizeof(T)] = {};
    std::mt19937 random(7);
    std::vector<uint32_t> slots(1000);
    for (uint32_t& slot : slots)
        slot = static_cast<uint32_t>(random() % std::max(1u, records));
    floors.updated = Milliseconds([&] {
        for (uint32_t slot : slots) {
            const off_t at = RecordOffset(slot, sizeof(T));
            Check(::pread(fd, record, sizeof record, at) == static_cast<ssize_t>(sizeof record) &&
                      ::pwrite(fd, record, sizeof record, at) == static_cast<ssize_t>(sizeof record),
                  "update floor");
        }
    });
    floors.added = Milliseconds([&] {
        for (uint32_t slot = records; slot < records + 3000; ++slot)
            Check(::pwrite(fd, record, sizeof record, RecordOffset(slot, sizeof(T))) ==
                      static_cast<ssize_t>(sizeof record),
                  "new record floor");
    });
    ::close(fd);
    std::filesystem::remove(copy);
    return floors;
}

// ---- the data ----

// Calendar days from 1 January 2005, as packed dates (0xDDMMYYYY, the
// digits read as hexadecimal).
uint32_t PackedDay(unsigned index)
{
    static const unsigned lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    unsigned year = 2005, month = 1, day = 1;
    for (unsigned left = index; left > 0;) {
        bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        unsigned length = lengths[month - 1] + (month == 2 && leap ? 1 : 0);
        unsigned step = std::min(left, length - day + 1);
        left -= step;
        day += step;
        if (day > length) {
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
            }
        }
    }
    auto bcd = [](unsigned v) { return (v / 10) << 4 | (v % 10); };
    return bcd(day) << 24 | bcd(month) << 16 | bcd(year / 100) << 8 | bcd(year % 100);
}

unsigned DayOfMonth(uint32_t packed) { return (packed >> 28) * 10 + (packed >> 24 & 0xF); }

// A key of cplu.f: a day (index) and an article (index into the sorted codes).
struct SaleKey {
    uint32_t day;
    uint32_t article;
    bool operator<(const SaleKey& o) const { return day != o.day ? day < o.day : article < o.article; }
};

// The consolidated sales of a shop: per day, the articles sold, in code order.
struct Sales {
    std::vector<uint64_t> codes;            // 30,000 article codes, ascending
    std::vector<uint32_t> dayStart;         // first record of each day, and the total
    std::vector<uint16_t> articles;         // article index of each record
    std::vector<uint32_t> packedDays;       // packed date of each day (and two more)

    size_t Records() const { return articles.size(); }
    size_t Days() const { return dayStart.size() - 1; }
    bool SoldOn(uint32_t day, uint32_t article) const
    {
        return std::binary_search(articles.begin() + dayStart[day], articles.begin() + dayStart[day + 1],
                                  static_cast<uint16_t>(article));
    }
    SaleKey KeyOf(size_t record) const
    {
        uint32_t day = static_cast<uint32_t>(
            std::upper_bound(dayStart.begin(), dayStart.end(), record) - dayStart.begin() - 1);
        return {day, articles[record]};
    }
    ConsolidadoPLU Record(const SaleKey& key) const
    {
        ConsolidadoPLU sale;
        sale.Fecha = packedDays[key.day];
        sale.Codigo = CodeOf(codes[key.article]);
        sale.Cantidad = 1 + key.article % 7;
        sale.Monto = sale.Cantidad * (1.25 + key.article % 400);
        return sale;
    }
};

// sold distinct articles of the pool, in code order.
std::vector<uint16_t> SoldOnADay(std::mt19937_64& random, std::vector<uint16_t>& pool, size_t sold)
{
    for (size_t i = 0; i < sold; ++i)
        std::swap(pool[i], pool[i + random() % (pool.size() - i)]);
    std::vector<uint16_t> day(pool.begin(), pool.begin() + sold);
    std::sort(day.begin(), day.end());
    return day;
}

Sales MakeSales(size_t records, std::mt19937_64& random)
{
    Sales s;
    std::set<uint64_t> codes;
    while (codes.size() < 30000)
        codes.insert(100000000000ull + random() % 999000000000ull);
    s.codes.assign(codes.begin(), codes.end());
    std::vector<uint16_t> pool(30000);
    for (size_t i = 0; i < pool.size(); ++i)
        pool[i] = static_cast<uint16_t>(i);
    while (s.articles.size() < records) {
        s.dayStart.push_back(static_cast<uint32_t>(s.articles.size()));
        std::vector<uint16_t> day = SoldOnADay(random, pool, 2000 + random() % 2001);
        day.resize(std::min(day.size(), records - s.articles.size()));
        s.articles.insert(s.articles.end(), day.begin(), day.end());
    }
    s.dayStart.push_back(static_cast<uint32_t>(s.articles.size()));
    for (size_t d = 0; d < s.Days() + 2; ++d)
        s.packedDays.push_back(PackedDay(static_cast<unsigned>(d)));
    return s;
}

// ---- what one run does ----

enum Operation {
    Open,
    Finds,
    Updates,
    NewDayWrite,
    NewDayPut,
    RandomWrite,
    RandomPut,
    Deletes,
    DeletesAll,
    MonthRead,
    Reopen,
    OperationCount
};

const char* const OperationNames[OperationCount] = {
    "open",
    "10k finds + reads",
    "1k in-place updates",
    "3k new keys of a new day, Write",
    "3k new-day keys, Put + Commit",
    "3k random new keys, Write",
    "3k random new keys, Put + Commit",
    "1k deletes",
    "1k deletes, DeleteAll",
    "month read in key order",
    "reopen after the edits",
};

using Times = std::vector<double>;  // by operation; negative: not done

// Read and write calls the process made (truncates are not counted).
struct IoCalls {
    double reads = 0, writes = 0, flushes = 0;
    IoCalls operator-(const IoCalls& o) const { return {reads - o.reads, writes - o.writes, flushes - o.flushes}; }
};

IoCalls CountIoCalls()
{
    IoCalls calls;
    calls.flushes = static_cast<double>(platform::FlushesCounted());
    if (FILE* io = std::fopen("/proc/self/io", "r")) {
        char line[128];
        while (std::fgets(line, sizeof line, io) != nullptr) {
            unsigned long long n = 0;
            if (std::sscanf(line, "syscr: %llu", &n) == 1)
                calls.reads = static_cast<double>(n);
            else if (std::sscanf(line, "syscw: %llu", &n) == 1)
                calls.writes = static_cast<double>(n);
        }
        std::fclose(io);
    }
    return calls;
}

struct RunResult {
    Times times = Times(OperationCount, -1.0);
    std::vector<IoCalls> calls = std::vector<IoCalls>(OperationCount);  // the record file's, by operation
    double floor = 0;
    double memoryAfterOpen = 0;  // bytes a record
    double memoryPeak = 0;
    double reopenFloor = 0;
    WriteFloors writeFloors;
};

// The keys of a run, the same for both engines.
template <class T>
struct Workload {
    std::vector<T> finds, updates, newDay, newDayPut, randomWrite, randomPut, deletes, deletesAll;
    uint32_t monthFirst = 0, monthLast = 0;  // chronological numbers (0xYYYYMMDD)
    size_t monthRecords = 0;
    size_t finalCount = 0;
};

Workload<ConsolidadoPLU> MakeSalesWorkload(const Sales& s, std::mt19937_64& random)
{
    Workload<ConsolidadoPLU> w;
    auto existing = [&] { return s.Record(s.KeyOf(random() % s.Records())); };
    for (int i = 0; i < 10000; ++i)
        w.finds.push_back(existing());
    for (int i = 0; i < 1000; ++i)
        w.updates.push_back(existing());
    std::vector<uint16_t> pool(30000);
    for (size_t i = 0; i < pool.size(); ++i)
        pool[i] = static_cast<uint16_t>(i);
    for (uint32_t day : {static_cast<uint32_t>(s.Days()), static_cast<uint32_t>(s.Days() + 1)}) {
        for (uint16_t article : SoldOnADay(random, pool, 3000))
            (day == s.Days() ? w.newDay : w.newDayPut).push_back(s.Record({day, article}));
    }
    std::set<SaleKey> fresh;
    while (fresh.size() < 6000) {
        SaleKey key{static_cast<uint32_t>(random() % s.Days()), static_cast<uint32_t>(random() % 30000)};
        if (!s.SoldOn(key.day, key.article) && fresh.insert(key).second)
            (w.randomWrite.size() < 3000 ? w.randomWrite : w.randomPut).push_back(s.Record(key));
    }
    std::set<size_t> gone;
    while (gone.size() < 2000)
        gone.insert(random() % s.Records());
    for (size_t record : gone)
        w.deletes.push_back(s.Record(s.KeyOf(record)));
    std::shuffle(w.deletes.begin(), w.deletes.end(), random);
    w.deletesAll.assign(w.deletes.begin() + 1000, w.deletes.end());
    w.deletes.resize(1000);

    // The month around the middle of the data, or the first month whole in it.
    uint32_t first = 0;
    for (uint32_t d = 0; d < s.Days(); ++d) {
        if (DayOfMonth(s.packedDays[d]) != 1)
            continue;
        uint32_t end = d + 1;
        while (end < s.packedDays.size() && DayOfMonth(s.packedDays[end]) != 1)
            ++end;
        if (end > s.Days())
            break;
        first = d;
        if (d + (end - d) / 2 >= s.Days() / 2)
            break;
    }
    uint32_t last = first;
    while (last + 1 < s.Days() && DayOfMonth(s.packedDays[last + 1]) != 1)
        ++last;
    w.monthFirst = ChronologicalDate(s.packedDays[first]);
    w.monthLast = ChronologicalDate(s.packedDays[last]);
    w.finalCount = s.Records() + 4 * 3000 - 2000;
    return w;
}

template <class T>
double SumOf(const T& record);
template <>
double SumOf(const ConsolidadoPLU& r) { return r.Cantidad + r.Monto; }
template <>
double SumOf(const PLU& r) { return r.Precio + r.Departamento; }

template <class T>
void Change(T& record);
template <>
void Change(ConsolidadoPLU& r) { r.Monto = r.Monto + 1; }
template <>
void Change(PLU& r) { r.Precio = r.Precio + 1; }

double volatile sink;

// ---- the record file ----

// The first position whose date is on or after the day, as the sales
// reports find it.
uint32_t FirstPositionFrom(DataFile<ConsolidadoPLU>& file, uint32_t day)
{
    uint32_t position = 0;
    Check(FirstPositionNotBefore(
              file, [day](const ConsolidadoPLU& r) { return ChronologicalDate(r.Fecha) < day; }, position),
          "Seek and read");
    return position;
}

template <class T>
size_t ReadRange(DataFile<T>& file, const Workload<T>& w)
{
    double sum = 0;
    size_t read = 0;
    T record;
    if constexpr (std::is_same_v<T, ConsolidadoPLU>) {
        uint32_t begin = FirstPositionFrom(file, w.monthFirst);
        Check(file.Seek(begin), "Seek to the month");
        while (file.GetPosition() < file.GetCount()) {
            Check(file.ReadRecord(record), "ReadRecord");
            if (ChronologicalDate(record.Fecha) > w.monthLast)
                break;
            sum += SumOf(record);
            ++read;
        }
    } else {
        Check(file.Seek(0), "Seek(0)");
        for (uint32_t i = 0; i < file.GetCount(); ++i) {
            Check(file.ReadRecord(record), "ReadRecord");
            sum += SumOf(record);
            ++read;
        }
    }
    sink = sum;
    return read;
}

template <class T>
RunResult RunRecordFile(const std::string& path, const Workload<T>& w, size_t records)
{
    RunResult r;
    r.floor = SequentialReadFloor(path);
    r.writeFloors = SingleRecordFloors<T>(path);
    const int64_t before = heapBytes.load();
    heapPeak = before;
    auto file = std::make_unique<DataFile<T>>();
    auto timed = [&r](Operation op, const std::function<void()>& work) {
        const IoCalls callsBefore = CountIoCalls();
        r.times[op] = Milliseconds(work);
        r.calls[op] = CountIoCalls() - callsBefore;
    };
    timed(Open, [&] { Check(file->Open(path), "Open"); });
    Check(file->GetCount() == records, "count after open");
    r.memoryAfterOpen = static_cast<double>(heapBytes.load() - before) / records;
    timed(Finds, [&] {
        T record;
        double sum = 0;
        for (const T& key : w.finds) {
            Check(file->Find(key) && file->ReadRecord(record), "Find");
            sum += SumOf(record);
        }
        sink = sum;
    });
    timed(Updates, [&] {
        T record;
        for (const T& key : w.updates) {
            Check(file->Find(key) && file->ReadRecord(record), "Find for update");
            Change(record);
            Check(file->Write(record), "Write in place");
        }
    });
    auto write = [&](const std::vector<T>& keys) {
        for (const T& record : keys)
            Check(file->Write(record), "Write of a new key");
    };
    auto put = [&](const std::vector<T>& keys) {
        for (const T& record : keys)
            Check(file->Put(record), "Put");
        Check(file->Commit(), "Commit");
    };
    if (!w.newDay.empty()) {
        timed(NewDayWrite, [&] { write(w.newDay); });
        timed(NewDayPut, [&] { put(w.newDayPut); });
    }
    timed(RandomWrite, [&] { write(w.randomWrite); });
    timed(RandomPut, [&] { put(w.randomPut); });
    timed(Deletes, [&] {
        for (const T& key : w.deletes)
            Check(file->Delete(key), "Delete");
    });
    timed(DeletesAll, [&] { Check(file->DeleteAll(w.deletesAll), "DeleteAll"); });
    Check(file->GetCount() == w.finalCount, "count after the edits");
    size_t read = 0;
    timed(MonthRead, [&] { read = ReadRange(*file, w); });
    Check(read == w.monthRecords, "records of the month");
    r.memoryPeak = static_cast<double>(heapPeak.load() - before) / std::max(records, w.finalCount);
    // The shared files are all closed before they open again.
    file.reset();
    r.reopenFloor = SequentialReadFloor(path);
    timed(Reopen, [&] {
        DataFile<T> again;
        Check(again.Open(path), "reopen");
    });
    return r;
}

// ---- SQLite ----

#ifdef QVX_HAVE_SQLITE

void Step(sqlite3_stmt* statement, int expected)
{
    int result = sqlite3_step(statement);
    if (result != expected) {
        std::fprintf(stderr, "SQLite step: %s\n", sqlite3_errstr(result));
        std::exit(1);
    }
}

// The two peers (see the top of the file).
enum class Peer { Off, Durable };

sqlite3* OpenDatabase(const std::string& path, Peer peer)
{
    sqlite3* db = nullptr;
    Check(sqlite3_open(path.c_str(), &db) == SQLITE_OK, "sqlite3_open");
    Sql(db, "PRAGMA journal_mode=WAL");
    Sql(db, peer == Peer::Durable ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
    return db;
}

// What a table needs of a record type: its statements and the binding of a
// record's key and values.
template <class T>
struct SqlTable {
    const char* create;
    const char* insert;  // every column
    const char* select;  // every column, by key
    const char* update;  // one value column, by key
    const char* remove;  // by key
    const char* range;   // every column of a range of keys, in key order
    std::function<void(sqlite3_stmt*, const T&)> bindKey;  // parameters 1 and on
    std::function<void(sqlite3_stmt*, const T&)> bindAll;
    std::function<double(sqlite3_stmt*)> readRow;  // every column
};

template <class T>
void FillDatabase(const std::string& path, const SqlTable<T>& table, size_t count,
                  const std::function<T(size_t)>& record)
{
    std::filesystem::remove(path);
    sqlite3* db = OpenDatabase(path, Peer::Off);
    Sql(db, table.create);
    Sql(db, "BEGIN");
    sqlite3_stmt* insert = Prepare(db, table.insert);
    for (size_t i = 0; i < count; ++i) {
        table.bindAll(insert, record(i));
        Step(insert, SQLITE_DONE);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Sql(db, "COMMIT");
    sqlite3_close(db);  // checkpoints the WAL into the file
}

template <class T>
RunResult RunSqlite(const std::string& path, const SqlTable<T>& table, const Workload<T>& w, Peer peer)
{
    RunResult r;
    Times& t = r.times;
    sqlite3* db = nullptr;
    sqlite3_stmt *select = nullptr, *update = nullptr, *insert = nullptr, *remove = nullptr,
                 *range = nullptr;
    auto open = [&] {
        db = OpenDatabase(path, peer);
        select = Prepare(db, table.select);
        update = Prepare(db, table.update);
        insert = Prepare(db, table.insert);
        remove = Prepare(db, table.remove);
        range = Prepare(db, table.range);
    };
    auto close = [&] {
        for (sqlite3_stmt* s : {select, update, insert, remove, range})
            sqlite3_finalize(s);
        sqlite3_close(db);
    };
    // single: each record a transaction of its own, where the peer is durable.
    auto batch = [&](sqlite3_stmt* statement, const std::vector<T>& records, bool all, bool single = false) {
        const bool autocommit = single && peer == Peer::Durable;
        if (!autocommit)
            Sql(db, "BEGIN");
        for (const T& record : records) {
            (all ? table.bindAll : table.bindKey)(statement, record);
            Step(statement, SQLITE_DONE);
            Check(sqlite3_changes(db) == 1, "one row changed");
            sqlite3_reset(statement);
        }
        if (!autocommit)
            Sql(db, "COMMIT");
    };
    t[Open] = Milliseconds(open);
    t[Finds] = Milliseconds([&] {
        double sum = 0;
        for (const T& key : w.finds) {
            table.bindKey(select, key);
            Step(select, SQLITE_ROW);
            sum += table.readRow(select);
            sqlite3_reset(select);
        }
        sink = sum;
    });
    t[Updates] = Milliseconds([&] { batch(update, w.updates, false, true); });
    if (!w.newDay.empty()) {
        t[NewDayWrite] = Milliseconds([&] { batch(insert, w.newDay, true); });
        t[NewDayPut] = Milliseconds([&] { batch(insert, w.newDayPut, true); });
    }
    t[RandomWrite] = Milliseconds([&] { batch(insert, w.randomWrite, true); });
    t[RandomPut] = Milliseconds([&] { batch(insert, w.randomPut, true); });
    t[Deletes] = Milliseconds([&] { batch(remove, w.deletes, false, true); });
    t[DeletesAll] = Milliseconds([&] { batch(remove, w.deletesAll, false); });
    size_t read = 0;
    t[MonthRead] = Milliseconds([&] {
        double sum = 0;
        if (w.monthFirst != 0) {
            sqlite3_bind_int64(range, 1, w.monthFirst);
            sqlite3_bind_int64(range, 2, w.monthLast);
        }
        while (sqlite3_step(range) == SQLITE_ROW) {
            sum += table.readRow(range);
            ++read;
        }
        sqlite3_reset(range);
        sink = sum;
    });
    Check(read == w.monthRecords, "SQLite records of the month");
    close();
    t[Reopen] = Milliseconds([&] {
        open();
        close();
    });
    return r;
}

SqlTable<ConsolidadoPLU> SalesTable()
{
    SqlTable<ConsolidadoPLU> table;
    table.create =
        "CREATE TABLE cplu(fecha INTEGER, codigo INTEGER, cantidad REAL, monto REAL,"
        " PRIMARY KEY(fecha, codigo)) WITHOUT ROWID";
    table.insert = "INSERT INTO cplu VALUES(?,?,?,?)";
    table.select = "SELECT fecha, codigo, cantidad, monto FROM cplu WHERE fecha=? AND codigo=?";
    table.update = "UPDATE cplu SET monto=monto+1 WHERE fecha=? AND codigo=?";
    table.remove = "DELETE FROM cplu WHERE fecha=? AND codigo=?";
    table.range =
        "SELECT fecha, codigo, cantidad, monto FROM cplu WHERE fecha BETWEEN ? AND ?"
        " ORDER BY fecha, codigo";
    // The date as YYYYMMDD, so that the key orders by the calendar.
    table.bindKey = [](sqlite3_stmt* s, const ConsolidadoPLU& c) {
        sqlite3_bind_int64(s, 1, ChronologicalDate(c.Fecha));
        sqlite3_bind_int64(s, 2, CodeValue(c.Codigo));
    };
    table.bindAll = [key = table.bindKey](sqlite3_stmt* s, const ConsolidadoPLU& c) {
        key(s, c);
        sqlite3_bind_double(s, 3, c.Cantidad);
        sqlite3_bind_double(s, 4, c.Monto);
    };
    table.readRow = [](sqlite3_stmt* s) {
        return static_cast<double>(sqlite3_column_int64(s, 0) + sqlite3_column_int64(s, 1)) * 0 +
               sqlite3_column_double(s, 2) + sqlite3_column_double(s, 3);
    };
    return table;
}

SqlTable<PLU> ArticleTable()
{
    SqlTable<PLU> table;
    table.create =
        "CREATE TABLE plu(codigo INTEGER PRIMARY KEY, descripcion TEXT, departamento INTEGER,"
        " flags INTEGER, precio REAL, iva INTEGER, iva_a INTEGER, impinterno REAL) WITHOUT ROWID";
    table.insert = "INSERT INTO plu VALUES(?,?,?,?,?,?,?,?)";
    table.select =
        "SELECT codigo, descripcion, departamento, flags, precio, iva, iva_a, impinterno"
        " FROM plu WHERE codigo=?";
    table.update = "UPDATE plu SET precio=precio+1 WHERE codigo=?";
    table.remove = "DELETE FROM plu WHERE codigo=?";
    table.range =
        "SELECT codigo, descripcion, departamento, flags, precio, iva, iva_a, impinterno"
        " FROM plu ORDER BY codigo";
    table.bindKey = [](sqlite3_stmt* s, const PLU& p) { sqlite3_bind_int64(s, 1, CodeValue(p.Codigo)); };
    table.bindAll = [](sqlite3_stmt* s, const PLU& p) {
        sqlite3_bind_int64(s, 1, CodeValue(p.Codigo));
        sqlite3_bind_text(s, 2, p.Descripcion, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(s, 3, p.Departamento);
        sqlite3_bind_int64(s, 4, p.Flags);
        sqlite3_bind_double(s, 5, p.Precio);
        sqlite3_bind_int(s, 6, p.IVA);
        sqlite3_bind_int(s, 7, p.IVA_FacturaA);
        sqlite3_bind_double(s, 8, p.ImpInterno);
    };
    table.readRow = [](sqlite3_stmt* s) {
        double sum = static_cast<double>(sqlite3_column_int64(s, 0)) * 0;
        sum += sqlite3_column_bytes(s, 1) * 0 + (sqlite3_column_text(s, 1) != nullptr ? 0 : 1);
        sum += sqlite3_column_int(s, 2) + static_cast<double>(sqlite3_column_int64(s, 3)) * 0;
        sum += sqlite3_column_double(s, 4) + sqlite3_column_int(s, 5) * 0 + sqlite3_column_int(s, 6) * 0;
        return sum + sqlite3_column_double(s, 7) * 0;
    };
    return table;
}

#endif

// ---- reporting ----

struct Summary {
    double fastest = 0, slowest = 0;
};

Summary Summarize(const std::vector<RunResult>& runs, const std::function<double(const RunResult&)>& of)
{
    Summary s{1e300, 0};
    for (const RunResult& r : runs) {
        s.fastest = std::min(s.fastest, of(r));
        s.slowest = std::max(s.slowest, of(r));
    }
    return s;
}

std::string Spread(const Summary& s)
{
    char text[32];
    std::snprintf(text, sizeof text, "+%.0f%%", s.fastest > 0 ? 100.0 * (s.slowest / s.fastest - 1) : 0.0);
    return text;
}

// Ratios by operation of one file and size, for the closing tables.
using Ratios = std::vector<double>;

// The runs of one file and size: the record file's and each peer's.
struct Runs {
    std::vector<RunResult> ours, off, durable;
};

struct RatiosToPeers {
    Ratios off = Ratios(OperationCount, -1.0), durable = Ratios(OperationCount, -1.0);
};

RatiosToPeers Report(const std::string& title, const Runs& runs)
{
    const std::vector<RunResult>& ours = runs.ours;
    std::printf("\n%s (%zu runs; fastest, and how much slower the slowest run was; the record file's\n"
                "flushes in the whole operation; SQLite synchronous off, and durable: FULL, single deletes\n"
                "and updates each committed)\n",
                title.c_str(), ours.size());
    std::printf("%-34s %11s %5s %7s %11s %5s %11s %5s %6s %6s\n", "operation", "record file", "", "fsyncs",
                "SQLite off", "", "SQLite FULL", "", "/ off", "/ FULL");
    RatiosToPeers ratios;
    for (int op = 0; op < OperationCount; ++op) {
        if (ours.front().times[op] < 0)
            continue;
        Summary mine = Summarize(ours, [op](const RunResult& r) { return r.times[op]; });
        std::printf("%-34s %8.2f ms %5s %7.0f", OperationNames[op], mine.fastest, Spread(mine).c_str(),
                    ours.front().calls[op].flushes);
        if (runs.off.empty() || runs.durable.empty()) {
            std::printf("\n");
            continue;
        }
        Summary off = Summarize(runs.off, [op](const RunResult& r) { return r.times[op]; });
        Summary durable = Summarize(runs.durable, [op](const RunResult& r) { return r.times[op]; });
        ratios.off[op] = mine.fastest / off.fastest;
        ratios.durable[op] = mine.fastest / durable.fastest;
        std::printf(" %8.2f ms %5s %8.2f ms %5s %6.2f %6.2f\n", off.fastest, Spread(off).c_str(), durable.fastest,
                    Spread(durable).c_str(), ratios.off[op], ratios.durable[op]);
    }
    Summary floor = Summarize(ours, [](const RunResult& r) { return r.floor; });
    Summary open = Summarize(ours, [](const RunResult& r) { return r.times[Open]; });
    Summary reopenFloor = Summarize(ours, [](const RunResult& r) { return r.reopenFloor; });
    Summary reopen = Summarize(ours, [](const RunResult& r) { return r.times[Reopen]; });
    std::printf("%-34s %8.2f ms %6s   open / floor %.2f, reopen / floor %.2f\n",
                "floor: the file read in 1 MiB reads", floor.fastest, Spread(floor).c_str(),
                open.fastest / floor.fastest, reopen.fastest / reopenFloor.fastest);
    Summary added = Summarize(ours, [](const RunResult& r) { return r.writeFloors.added; });
    Summary updated = Summarize(ours, [](const RunResult& r) { return r.writeFloors.updated; });
    Summary updates = Summarize(ours, [](const RunResult& r) { return r.times[Updates]; });
    Summary newKeys = Summarize(ours, [](const RunResult& r) {
        return r.times[NewDayWrite] >= 0 ? r.times[NewDayWrite] : r.times[RandomWrite];
    });
    std::printf("%-34s %8.2f ms %6s   %s Write / floor %.2f\n", "floor: 3k new records, a write each",
                added.fastest, Spread(added).c_str(), ours.front().times[NewDayWrite] >= 0 ? "new-day" : "random",
                newKeys.fastest / added.fastest);
    std::printf("%-34s %8.2f ms %6s   updates / floor %.2f\n", "floor: 1k updates, a read + a write",
                updated.fastest, Spread(updated).c_str(), updates.fastest / updated.fastest);
    // The calls of the fastest run, a find or a delete.
    auto calls = [&ours](int op, const char* what, double n) {
        const auto fastest = std::min_element(ours.begin(), ours.end(), [op](const RunResult& a, const RunResult& b) {
            return a.times[op] < b.times[op];
        });
        const IoCalls& c = fastest->calls[op];
        std::printf("%-34s %.2f reads, %.2f writes, %.2f flushes a %s\n", OperationNames[op], c.reads / n,
                    c.writes / n, c.flushes / n, what);
    };
    calls(Finds, "find", 10000);
    calls(Deletes, "delete", 1000);
    calls(DeletesAll, "delete", 1000);
    Summary after = Summarize(ours, [](const RunResult& r) { return r.memoryAfterOpen; });
    Summary peak = Summarize(ours, [](const RunResult& r) { return r.memoryPeak; });
    std::printf("%-34s %.2f bytes a record after the open, %.2f at the peak\n", "record file memory",
                after.slowest, peak.slowest);
    return ratios;
}

struct Options {
    std::vector<size_t> sizes = {100000, 1000000, 3000000, 7500000};
    int runs = 6;
    bool plu = true;
    std::string folder;
};

Options ParseOptions(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--sizes" && i + 1 < argc) {
            o.sizes.clear();
            for (char* p = argv[++i]; *p != '\0';) {
                o.sizes.push_back(std::strtoul(p, &p, 10));
                if (*p == ',')
                    ++p;
            }
        } else if (a == "--runs" && i + 1 < argc) {
            o.runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--no-plu") {
            o.plu = false;
        } else {
            o.folder = a;
        }
    }
    return o;
}

// One file of one size: the base files once, then each run on fresh copies,
// written to the disk before it starts.
template <class T>
Runs RunAll(const std::string& folder, const std::string& name, size_t count,
            const std::function<T(size_t)>& record, const Workload<T>& w, int runs)
{
    const std::string base = folder + "/base-" + name, path = folder + "/" + name;
    WriteRecordFile<T>(base, count, record);
    Runs all;
#ifdef QVX_HAVE_SQLITE
    const SqlTable<T>* table = nullptr;
    static const SqlTable<ConsolidadoPLU> sales = SalesTable();
    static const SqlTable<PLU> articles = ArticleTable();
    if constexpr (std::is_same_v<T, ConsolidadoPLU>)
        table = &sales;
    else
        table = &articles;
    const std::string baseDb = folder + "/base-" + name + ".db", db = folder + "/" + name + ".db";
    FillDatabase(baseDb, *table, count, record);
#endif
    for (int run = 0; run < runs; ++run) {
        CopyFile(base, path);
        ::sync();
        all.ours.push_back(RunRecordFile(path, w, count));
#ifdef QVX_HAVE_SQLITE
        for (Peer peer : {Peer::Off, Peer::Durable}) {
            std::filesystem::remove(db + "-wal");
            std::filesystem::remove(db + "-shm");
            CopyFile(baseDb, db);
            ::sync();
            (peer == Peer::Off ? all.off : all.durable).push_back(RunSqlite(db, *table, w, peer));
        }
#endif
    }
    std::filesystem::remove(base);
    std::filesystem::remove(path);
#ifdef QVX_HAVE_SQLITE
    for (const std::string& f : {baseDb, db, db + "-wal", db + "-shm"})
        std::filesystem::remove(f);
#endif
    return all;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options = ParseOptions(argc, argv);
    const bool given = !options.folder.empty();
    if (given) {
        std::filesystem::create_directories(options.folder);
    } else {
        char name[] = "/tmp/qvx-bench-XXXXXX";
        Check(mkdtemp(name) != nullptr, "mkdtemp");
        options.folder = name;
    }
    std::map<size_t, RatiosToPeers> table;

    for (size_t wanted : options.sizes) {
        // The run adds 12,000 keys: at the file's limit of 7,500,000 records
        // they need room below it.
        const size_t size = std::min<size_t>(wanted, MaxRecords("cplu.f") - 12000);
        std::mt19937_64 random(2026 + size);
        Sales sales = MakeSales(size, random);
        Workload<ConsolidadoPLU> w = MakeSalesWorkload(sales, random);
        // The month as it stands after the edits.
        {
            std::set<SaleKey> keys;
            size_t inMonth = 0;
            auto in = [&](const ConsolidadoPLU& r) {
                uint32_t day = ChronologicalDate(r.Fecha);
                return day >= w.monthFirst && day <= w.monthLast;
            };
            for (uint32_t d = 0; d < sales.Days(); ++d) {
                if (ChronologicalDate(sales.packedDays[d]) >= w.monthFirst &&
                    ChronologicalDate(sales.packedDays[d]) <= w.monthLast)
                    inMonth += sales.dayStart[d + 1] - sales.dayStart[d];
            }
            for (const auto* list : {&w.randomWrite, &w.randomPut})
                inMonth += std::count_if(list->begin(), list->end(), in);
            inMonth -= std::count_if(w.deletes.begin(), w.deletes.end(), in);
            inMonth -= std::count_if(w.deletesAll.begin(), w.deletesAll.end(), in);
            w.monthRecords = inMonth;
        }
        char title[160];
        std::snprintf(title, sizeof title, "cplu.f, %zu consolidated sales over %zu days (month read: %zu records)",
                      size, sales.Days(), w.monthRecords);
        const Runs runs = RunAll<ConsolidadoPLU>(
            options.folder, "cplu.f", size, [&sales](size_t i) { return sales.Record(sales.KeyOf(i)); }, w,
            options.runs);
        table[wanted] = Report(title, runs);
    }

    if (options.plu) {
        std::mt19937_64 random(15000);
        std::set<uint64_t> codes;
        while (codes.size() < 16000)
            codes.insert(100000000000ull + random() % 999000000000ull);
        std::vector<uint64_t> shuffled(codes.begin(), codes.end());
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        auto article = [&shuffled](size_t i) {
            PLU p(CodeOf(shuffled[i]));
            std::snprintf(p.Descripcion, sizeof p.Descripcion, "ARTICULO %u", static_cast<unsigned>(i));
            p.Departamento = static_cast<uint16_t>(1 + i % 40);
            p.Precio = 1.0 + static_cast<double>(i % 5000) / 4.0;
            p.IVA = 1;
            return p;
        };
        const size_t existing = 9000;
        Workload<PLU> w;
        for (int i = 0; i < 10000; ++i)
            w.finds.push_back(article(random() % existing));
        for (int i = 0; i < 1000; ++i)
            w.updates.push_back(article(random() % existing));
        for (size_t i = existing; i < existing + 3000; ++i)
            w.randomWrite.push_back(article(i));
        for (size_t i = existing + 3000; i < existing + 6000; ++i)
            w.randomPut.push_back(article(i));
        std::vector<size_t> all(existing);
        for (size_t i = 0; i < existing; ++i)
            all[i] = i;
        std::shuffle(all.begin(), all.end(), random);
        for (size_t i = 0; i < 1000; ++i)
            w.deletes.push_back(article(all[i]));
        for (size_t i = 1000; i < 2000; ++i)
            w.deletesAll.push_back(article(all[i]));
        w.finalCount = existing + 6000 - 2000;
        w.monthRecords = w.finalCount;
        const Runs runs = RunAll<PLU>(options.folder, "plu.f", existing, article, w, options.runs);
        Report("plu.f, 9,000 articles growing to its limit of 15,000 (read: every article in key order)", runs);
    }

    // The ratios of every size, to each peer.
    const std::pair<const char*, Ratios RatiosToPeers::*> peers[] = {
        {"SQLite, synchronous off", &RatiosToPeers::off},
        {"SQLite durable (synchronous FULL, single deletes and updates each committed)", &RatiosToPeers::durable}};
    for (const auto& [peerName, of] : peers) {
        if (table.empty() || (table.begin()->second.*of)[Open] < 0)
            break;
        std::printf("\ncplu.f, record file / %s\n| operation |", peerName);
        for (const auto& [size, ratios] : table)
            std::printf(" %zu |", size);
        std::printf("\n|---|");
        for (size_t i = 0; i < table.size(); ++i)
            std::printf("---|");
        std::printf("\n");
        for (int op = 0; op < OperationCount; ++op) {
            std::printf("| %s |", OperationNames[op]);
            for (const auto& [size, ratios] : table)
                std::printf(" %.2f |", (ratios.*of)[op]);
            std::printf("\n");
        }
    }

    if (!given)
        std::filesystem::remove_all(options.folder);
    return 0;
}
