// Record files against SQLite on the same work: plu.f with 12,000 articles
// (the 3,000 new keys bring it to its limit of 15,000) and cplu.f with
// 1,000,000 consolidated sales. For each file: open, 10,000 random finds and
// reads, 1,000 in-place updates, 3,000 new keys, 1,000 deletes and a second
// open of the edited file; SQLite does the same on a table with the same key
// (synchronous off, one statement per operation). Prints each time and the
// ratio record file / SQLite.
//
//   bench_datafile [folder]      (default: a new folder under /tmp)
#include "BenchSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#ifdef QVX_HAVE_SQLITE
#include <sqlite3.h>
#endif

namespace {

using namespace bench;

struct Times {
    double open = 0, finds = 0, updates = 0, inserts = 0, deletes = 0, reopen = 0;
};

// The keys of one run: existing ones to find, update and delete, new ones
// to add; the same for both engines.
struct Workload {
    std::vector<size_t> finds, updates, deletes;  // indexes into the existing keys
    std::vector<size_t> inserts;                  // indexes into the new keys
};

Workload MakeWorkload(size_t existing, size_t fresh, std::mt19937_64& random)
{
    Workload w;
    for (int i = 0; i < 10000; ++i)
        w.finds.push_back(random() % existing);
    for (int i = 0; i < 1000; ++i)
        w.updates.push_back(random() % existing);
    std::vector<size_t> all(existing);
    for (size_t i = 0; i < existing; ++i)
        all[i] = i;
    std::shuffle(all.begin(), all.end(), random);
    w.deletes.assign(all.begin(), all.begin() + 1000);
    for (size_t i = 0; i < fresh; ++i)
        w.inserts.push_back(i);
    return w;
}

// ---- the record files ----

template <class T, class Modify>
Times RunRecordFile(const std::string& path, const std::vector<T>& existing,
                    const std::vector<T>& fresh, const Workload& w, Modify modify)
{
    // SQLite runs its code while its table is filled; the record file's code
    // runs once on a small file of the same type before the clock starts.
    {
        std::string folder = path.substr(0, path.rfind('/')) + "/warm";
        std::filesystem::create_directories(folder);
        std::string small = folder + "/" + BaseName(path.c_str());
        WriteRecordFile(small, std::vector<T>(existing.begin(), existing.begin() + 100));
        DataFile<T> file;
        T record;
        Check(file.Open(small) && file.Find(existing[5]) && file.ReadRecord(record), "warm-up");
    }
    Times t;
    auto file = std::make_unique<DataFile<T>>();
    t.open = Milliseconds([&] { Check(file->Open(path), "Open"); });
    Check(file->GetCount() == existing.size(), "count after open");
    t.finds = Milliseconds([&] {
        T record;
        for (size_t i : w.finds)
            Check(file->Find(existing[i]) && file->ReadRecord(record), "Find");
    });
    t.updates = Milliseconds([&] {
        T record;
        for (size_t i : w.updates) {
            Check(file->Find(existing[i]) && file->ReadRecord(record), "Find for update");
            modify(record);
            Check(file->Write(record), "Write in place");
        }
    });
    t.inserts = Milliseconds([&] {
        for (size_t i : w.inserts)
            Check(file->Write(fresh[i]), "Write of a new key");
    });
    t.deletes = Milliseconds([&] {
        for (size_t i : w.deletes)
            Check(file->Delete(existing[i]), "Delete");
    });
    Check(file->GetCount() == existing.size() + fresh.size() - w.deletes.size(), "final count");
    // The edits have put records out of key order in the slots. The object
    // goes first, as the shared files are all closed before they reopen.
    file.reset();
    t.reopen = Milliseconds([&] {
        DataFile<T> again;
        Check(again.Open(path), "reopen");
    });
    return t;
}

#ifdef QVX_HAVE_SQLITE

void Step(sqlite3_stmt* statement, int expected)
{
    int result = sqlite3_step(statement);
    if (result != expected) {
        std::fprintf(stderr, "SQLite step: %s\n", sqlite3_errstr(result));
        std::exit(1);
    }
    sqlite3_reset(statement);
}

// What a table needs of a record type: its schema, the key columns and the
// binding of a record's values.
struct SqlTable {
    const char* create;
    const char* insert;  // every column
    const char* select;  // by key
    const char* update;  // one value column by key
    const char* remove;  // by key
    const char* count;
};

template <class T, class BindAll, class BindKey, class BindUpdate>
Times RunSqlite(const std::string& path, const SqlTable& table, const std::vector<T>& existing,
                const std::vector<T>& fresh, const Workload& w, BindAll bindAll, BindKey bindKey,
                BindUpdate bindUpdate)
{
    {
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        Sql(db, "PRAGMA synchronous=OFF");
        Sql(db, table.create);
        Sql(db, "BEGIN");
        sqlite3_stmt* insert = Prepare(db, table.insert);
        for (const T& record : existing) {
            bindAll(insert, record);
            Step(insert, SQLITE_DONE);
        }
        sqlite3_finalize(insert);
        Sql(db, "COMMIT");
        sqlite3_close(db);
    }

    Times t;
    sqlite3* db = nullptr;
    sqlite3_stmt *select = nullptr, *update = nullptr, *insert = nullptr, *remove = nullptr;
    t.open = Milliseconds([&] {
        sqlite3_open(path.c_str(), &db);
        Sql(db, "PRAGMA synchronous=OFF");
        sqlite3_stmt* count = Prepare(db, table.count);
        Check(sqlite3_step(count) == SQLITE_ROW &&
                  static_cast<size_t>(sqlite3_column_int64(count, 0)) == existing.size(),
              "SQLite count");
        sqlite3_finalize(count);
        select = Prepare(db, table.select);
        update = Prepare(db, table.update);
        insert = Prepare(db, table.insert);
        remove = Prepare(db, table.remove);
    });
    t.finds = Milliseconds([&] {
        for (size_t i : w.finds) {
            bindKey(select, existing[i]);
            Step(select, SQLITE_ROW);
        }
    });
    t.updates = Milliseconds([&] {
        for (size_t i : w.updates) {
            bindUpdate(update, existing[i]);
            Step(update, SQLITE_DONE);
        }
    });
    t.inserts = Milliseconds([&] {
        for (size_t i : w.inserts) {
            bindAll(insert, fresh[i]);
            Step(insert, SQLITE_DONE);
        }
    });
    t.deletes = Milliseconds([&] {
        for (size_t i : w.deletes) {
            bindKey(remove, existing[i]);
            Step(remove, SQLITE_DONE);
        }
    });
    for (sqlite3_stmt* s : {select, update, insert, remove})
        sqlite3_finalize(s);
    sqlite3_close(db);
    t.reopen = Milliseconds([&] {
        sqlite3* again = nullptr;
        sqlite3_open(path.c_str(), &again);
        Sql(again, "PRAGMA synchronous=OFF");
        sqlite3_stmt* count = Prepare(again, table.count);
        Check(sqlite3_step(count) == SQLITE_ROW, "SQLite count at reopen");
        sqlite3_finalize(count);
        for (const char* statement : {table.select, table.update, table.insert, table.remove})
            sqlite3_finalize(Prepare(again, statement));
        sqlite3_close(again);
    });
    return t;
}

#endif

void Report(const char* title, const Times& ours, const Times* sqlite)
{
    struct Row {
        const char* name;
        double mine;
        double theirs;
    };
    const Row rows[] = {
        {"open", ours.open, sqlite ? sqlite->open : 0},
        {"10,000 finds and reads", ours.finds, sqlite ? sqlite->finds : 0},
        {"1,000 in-place updates", ours.updates, sqlite ? sqlite->updates : 0},
        {"3,000 new keys", ours.inserts, sqlite ? sqlite->inserts : 0},
        {"1,000 deletes", ours.deletes, sqlite ? sqlite->deletes : 0},
        {"reopen after the edits", ours.reopen, sqlite ? sqlite->reopen : 0},
    };
    std::printf("\n%s\n%-26s %12s %12s %8s\n", title, "operation", "record file", "SQLite",
                "ratio");
    for (const Row& row : rows) {
        if (sqlite != nullptr)
            std::printf("%-26s %10.2f ms %10.2f ms %8.2f\n", row.name, row.mine, row.theirs,
                        row.mine / row.theirs);
        else
            std::printf("%-26s %10.2f ms %12s %8s\n", row.name, row.mine, "-", "-");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::string folder;
    if (argc > 1) {
        folder = argv[1];
        std::filesystem::create_directories(folder);
    } else {
        char name[] = "/tmp/qvx-bench-XXXXXX";
        Check(mkdtemp(name) != nullptr, "mkdtemp");
        folder = name;
    }
    std::mt19937_64 random(2026);

    // plu.f: 12,000 articles with 12- and 13-digit codes, in typing order.
    {
        std::set<uint64_t> codes;
        while (codes.size() < 15000)
            codes.insert(100000000000ull + random() % 999000000000ull);
        std::vector<uint64_t> shuffled(codes.begin(), codes.end());
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        std::vector<PLU> existing, fresh;
        for (size_t i = 0; i < shuffled.size(); ++i) {
            PLU article(CodeOf(shuffled[i]));
            std::snprintf(article.Descripcion, sizeof article.Descripcion, "ARTICULO %u", static_cast<unsigned>(i % 100000));
            article.Departamento = static_cast<uint16_t>(1 + i % 40);
            article.Precio = 1.0 + static_cast<double>(i % 5000) / 4.0;
            article.IVA = 1;
            (i < 12000 ? existing : fresh).push_back(article);
        }
        fresh.resize(3000);
        Workload w = MakeWorkload(existing.size(), fresh.size(), random);
        const std::string path = folder + "/plu.f";
        WriteRecordFile(path, existing);
        Times ours = RunRecordFile(path, existing, fresh, w, [](PLU& p) { p.Precio = p.Precio + 1; });
        const Times* theirs = nullptr;
#ifdef QVX_HAVE_SQLITE
        SqlTable table = {
            "CREATE TABLE plu(codigo INTEGER PRIMARY KEY, descripcion TEXT, departamento INTEGER,"
            " flags INTEGER, precio REAL, iva INTEGER, iva_a INTEGER, impinterno REAL)",
            "INSERT INTO plu VALUES(?,?,?,?,?,?,?,?)",
            "SELECT * FROM plu WHERE codigo=?",
            "UPDATE plu SET precio=precio+1 WHERE codigo=?",
            "DELETE FROM plu WHERE codigo=?",
            "SELECT count(*) FROM plu",
        };
        Times sqlite = RunSqlite(
            folder + "/plu.db", table, existing, fresh, w,
            [](sqlite3_stmt* s, const PLU& p) {
                sqlite3_bind_int64(s, 1, CodeValue(p.Codigo));
                sqlite3_bind_text(s, 2, p.Descripcion, -1, SQLITE_STATIC);
                sqlite3_bind_int(s, 3, p.Departamento);
                sqlite3_bind_int64(s, 4, p.Flags);
                sqlite3_bind_double(s, 5, p.Precio);
                sqlite3_bind_int(s, 6, p.IVA);
                sqlite3_bind_int(s, 7, p.IVA_FacturaA);
                sqlite3_bind_double(s, 8, p.ImpInterno);
            },
            [](sqlite3_stmt* s, const PLU& p) { sqlite3_bind_int64(s, 1, CodeValue(p.Codigo)); },
            [](sqlite3_stmt* s, const PLU& p) { sqlite3_bind_int64(s, 1, CodeValue(p.Codigo)); });
        theirs = &sqlite;
#endif
        Report("plu.f, 12,000 articles growing to 15,000", ours, theirs);
    }

    // cplu.f: 1,000,000 consolidated sales, 400 days of 2,500 articles each,
    // added day after day as the consolidation does.
    {
        std::vector<uint64_t> articles;
        for (int i = 0; i < 2600; ++i)
            articles.push_back(7790000000000ull % (1ull << 40) + static_cast<uint64_t>(i) * 37);
        std::vector<ConsolidadoPLU> existing, fresh;
        std::vector<uint32_t> days;
        for (int day = 0; day < 400; ++day) {
            unsigned year = 2024 + day / 336, month = 1 + day / 28 % 12, dayOfMonth = 1 + day % 28;
            auto hex = [](unsigned v) { return (v / 10) << 4 | (v % 10); };
            uint32_t packed = hex(dayOfMonth) << 24 | hex(month) << 16 |
                              hex(year / 100) << 8 | hex(year % 100);
            days.push_back(packed);
            for (int a = 0; a < 2500; ++a) {
                ConsolidadoPLU sale;
                sale.Fecha = packed;
                sale.Codigo = CodeOf(articles[a]);
                sale.Cantidad = 1 + a % 7;
                sale.Monto = sale.Cantidad * 3.25;
                existing.push_back(sale);
            }
        }
        // New keys: articles not sold on a day until now, on random days.
        std::set<std::pair<uint32_t, int>> chosen;
        while (fresh.size() < 3000) {
            uint32_t day = days[random() % days.size()];
            int article = 2500 + static_cast<int>(random() % 100);
            if (!chosen.insert({day, article}).second)
                continue;
            ConsolidadoPLU sale;
            sale.Fecha = day;
            sale.Codigo = CodeOf(articles[article]);
            sale.Cantidad = 1;
            sale.Monto = 2.5;
            fresh.push_back(sale);
        }
        Workload w = MakeWorkload(existing.size(), fresh.size(), random);
        const std::string path = folder + "/cplu.f";
        WriteRecordFile(path, existing);
        Times ours = RunRecordFile(path, existing, fresh, w,
                                   [](ConsolidadoPLU& s) { s.Monto = s.Monto + 1; });
        const Times* theirs = nullptr;
#ifdef QVX_HAVE_SQLITE
        SqlTable table = {
            "CREATE TABLE cplu(fecha INTEGER, codigo INTEGER, cantidad REAL, monto REAL,"
            " PRIMARY KEY(fecha, codigo)) WITHOUT ROWID",
            "INSERT INTO cplu VALUES(?,?,?,?)",
            "SELECT * FROM cplu WHERE fecha=? AND codigo=?",
            "UPDATE cplu SET monto=monto+1 WHERE fecha=? AND codigo=?",
            "DELETE FROM cplu WHERE fecha=? AND codigo=?",
            "SELECT count(*) FROM cplu",
        };
        // The date as YYYYMMDD, so that the key orders by the calendar.
        auto bindKey = [](sqlite3_stmt* s, const ConsolidadoPLU& c) {
            sqlite3_bind_int64(s, 1, ChronologicalDate(c.Fecha));
            sqlite3_bind_int64(s, 2, CodeValue(c.Codigo));
        };
        Times sqlite = RunSqlite(
            folder + "/cplu.db", table, existing, fresh, w,
            [bindKey](sqlite3_stmt* s, const ConsolidadoPLU& c) {
                bindKey(s, c);
                sqlite3_bind_double(s, 3, c.Cantidad);
                sqlite3_bind_double(s, 4, c.Monto);
            },
            bindKey, bindKey);
        theirs = &sqlite;
#endif
        Report("cplu.f, 1,000,000 consolidated sales", ours, theirs);
    }

    if (argc <= 1)
        std::filesystem::remove_all(folder);
    return 0;
}
