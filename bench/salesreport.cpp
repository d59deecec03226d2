// The article report over cplu.f of 1,000,000 consolidated sales (30,303
// articles sold on each of 33 days, 15 January to 16 February 2024, added
// day after day as the consolidation does) against the same SUM ... GROUP BY
// in SQLite on the same data: a WITHOUT ROWID table keyed by date and code,
// WAL, loaded in one transaction, one prepared statement whose rows are read
// column by column. Each report runs several times and the fastest run
// counts, the files in the page cache. Ours is what "_Aceptar" does before
// the viewer: open cplu.f (its key index), find the range and sum it into
// the report's map, the progress text formatted as the bar gets it.
//
//   bench_salesreport [folder]      (default: a new folder under /tmp)
#include "BenchSupport.h"

#include "sales/AccumulatedTotals.h"

#include <filesystem>
#include <random>
#include <set>

using namespace bench;

namespace {

const int Runs = 9;
const int Days = 33;
const int Articles = 30303;

double Fastest(const std::function<void()>& work)
{
    double best = 1e300;
    for (int run = 0; run < Runs; ++run)
        best = std::min(best, Milliseconds(work));
    return best;
}

struct Report {
    const char* name;
    Date from, to;
    bool consolidated;
};

// What a run of ours found, to hold against SQLite's.
struct Sums {
    size_t rows = 0;
    double quantity = 0, amount = 0;
};

struct OurTimes {
    double open = 0, scan = 0, both = 0;
    Sums sums;
};

OurTimes RunOurs(const std::string& path, const Report& report)
{
    OurTimes t;
    std::string shown;
    ScanProgress progress = [&](uint32_t read, uint32_t count, PackedDate date) {
        char day[64], text[96];
        Date(date).Format(day, sizeof day, 3);
        std::snprintf(text, sizeof text, "%u%% (%s)", static_cast<unsigned>(uint64_t(100) * read / count), day);
        shown = text;
    };
    auto sum = [&](DataFile<ConsolidadoPLU>& file) {
        ArticleTotalsByGroup totals;
        Check(SumArticleTotals(file, report.from, report.to, report.consolidated, totals, progress), "scan");
        Sums s;
        for (const auto& group : totals)
            for (const auto& article : group.second) {
                ++s.rows;
                s.quantity += article.second.quantity.Value();
                s.amount += article.second.amount.Value();
            }
        t.sums = s;
    };

    t.open = Fastest([&] {
        DataFile<ConsolidadoPLU> file;
        Check(OpenConsolidated(file, path) == ReportFileState::Open, "open");
    });
    DataFile<ConsolidadoPLU> file;
    Check(OpenConsolidated(file, path) == ReportFileState::Open, "open");
    t.scan = Fastest([&] { sum(file); });
    t.both = Fastest([&] {
        DataFile<ConsolidadoPLU> again;
        Check(OpenConsolidated(again, path) == ReportFileState::Open, "open");
        sum(again);
    });
    return t;
}

// The records of the whole file through Seek and ReadRecord alone: what the
// record file's reads cost of a scan.
double ReadsAlone(const std::string& path)
{
    DataFile<ConsolidadoPLU> file;
    Check(OpenConsolidated(file, path) == ReportFileState::Open, "open");
    return Fastest([&] {
        ConsolidadoPLU sale;
        file.Seek(0);
        for (uint32_t i = 0; i < file.GetCount(); ++i)
            Check(file.ReadRecord(sale), "ReadRecord");
    });
}

#ifdef QVX_HAVE_SQLITE

struct SqliteRun {
    sqlite3* db = nullptr;
    sqlite3_stmt* consolidated = nullptr;
    sqlite3_stmt* byDate = nullptr;
};

SqliteRun LoadSqlite(const std::string& path, const std::vector<ConsolidadoPLU>& sales)
{
    SqliteRun s;
    std::filesystem::remove(path);
    sqlite3_open(path.c_str(), &s.db);
    Sql(s.db, "PRAGMA journal_mode=WAL");
    Sql(s.db, "PRAGMA synchronous=NORMAL");
    Sql(s.db, "CREATE TABLE cplu(fecha INTEGER, codigo INTEGER, cantidad REAL, monto REAL,"
              " PRIMARY KEY(fecha, codigo)) WITHOUT ROWID");
    Sql(s.db, "BEGIN");
    sqlite3_stmt* insert = Prepare(s.db, "INSERT INTO cplu VALUES(?,?,?,?)");
    for (const ConsolidadoPLU& sale : sales) {
        // The date as YYYYMMDD, so that the key orders by the calendar.
        sqlite3_bind_int64(insert, 1, ChronologicalDate(sale.Fecha));
        sqlite3_bind_int64(insert, 2, CodeValue(sale.Codigo));
        sqlite3_bind_double(insert, 3, sale.Cantidad);
        sqlite3_bind_double(insert, 4, sale.Monto);
        Check(sqlite3_step(insert) == SQLITE_DONE, "SQLite insert");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Sql(s.db, "COMMIT");
    Sql(s.db, "ANALYZE");
    s.consolidated = Prepare(s.db, "SELECT codigo, SUM(cantidad), SUM(monto) FROM cplu"
                                   " WHERE fecha BETWEEN ?1 AND ?2 GROUP BY codigo");
    s.byDate = Prepare(s.db, "SELECT fecha, codigo, SUM(cantidad), SUM(monto) FROM cplu"
                             " WHERE fecha BETWEEN ?1 AND ?2 GROUP BY fecha, codigo");
    return s;
}

double RunSqlite(SqliteRun& s, const Report& report, Sums& sums)
{
    sqlite3_stmt* query = report.consolidated ? s.consolidated : s.byDate;
    const int first = report.consolidated ? 1 : 2;
    return Fastest([&] {
        sqlite3_bind_int64(query, 1, ChronologicalDate(report.from.Packed()));
        sqlite3_bind_int64(query, 2, ChronologicalDate(report.to.Packed()));
        Sums found;
        while (sqlite3_step(query) == SQLITE_ROW) {
            ++found.rows;
            found.quantity += sqlite3_column_double(query, first);
            found.amount += sqlite3_column_double(query, first + 1);
            if (sqlite3_column_int64(query, first - 1) < 0)
                std::abort();
        }
        sqlite3_reset(query);
        sums = found;
    });
}

#endif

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

    // 30,303 article codes of up to 12 digits, each sold on every day; a
    // day's records come in code order, as the consolidation adds them.
    std::mt19937_64 random(2026);
    std::set<uint64_t> codes;
    while (codes.size() < static_cast<size_t>(Articles))
        codes.insert(1 + random() % 999999999999ull);
    std::vector<ConsolidadoPLU> sales;
    sales.reserve(static_cast<size_t>(Articles) * Days);
    for (int d = 0; d < Days; ++d) {
        Date day = d < 17 ? Date(2024, 1, 15 + d) : Date(2024, 2, d - 16);
        for (uint64_t code : codes) {
            ConsolidadoPLU sale;
            sale.Fecha = day.Packed();
            sale.Codigo = CodeOf(code);
            sale.Cantidad = static_cast<double>(1 + random() % 40) / 4;
            sale.Monto = static_cast<double>(random() % 100000) / 100;
            sales.push_back(sale);
        }
    }
    const std::string path = folder + "/cplu.f";
    WriteRecordFile(path, sales);
    std::printf("cplu.f: %zu consolidated sales, %d articles on %d days\n", sales.size(), Articles, Days);

    const Report reports[] = {
        {"February, consolidated", Date(2024, 2, 1), Date(2024, 2, 29), true},
        {"whole file, consolidated", Date(1997, 1, 1), Date(2096, 12, 31), true},
        {"February, by date", Date(2024, 2, 1), Date(2024, 2, 29), false},
        {"whole file, by date", Date(1997, 1, 1), Date(2096, 12, 31), false},
    };

#ifdef QVX_HAVE_SQLITE
    SqliteRun sqlite = LoadSqlite(folder + "/cplu.db", sales);
#endif
    std::printf("\n%-26s %9s %9s %9s %9s %7s %7s\n", "report (rows)", "open", "scan", "ours", "SQLite", "ratio",
                "scan/");
    for (const Report& report : reports) {
        OurTimes ours = RunOurs(path, report);
        char name[64];
        std::snprintf(name, sizeof name, "%s (%zu)", report.name, ours.sums.rows);
#ifdef QVX_HAVE_SQLITE
        Sums theirs;
        double query = RunSqlite(sqlite, report, theirs);
        if (theirs.rows != ours.sums.rows || std::abs(theirs.amount - ours.sums.amount) > 0.01 * theirs.rows)
            std::printf("results differ: %zu rows, amount %.2f against %zu rows, %.2f\n", ours.sums.rows,
                        ours.sums.amount, theirs.rows, theirs.amount);
        std::printf("%-26s %6.1f ms %6.1f ms %6.1f ms %6.1f ms %7.2f %7.2f\n", name, ours.open, ours.scan, ours.both,
                    query, ours.both / query, ours.scan / query);
#else
        std::printf("%-26s %6.1f ms %6.1f ms %6.1f ms %9s\n", name, ours.open, ours.scan, ours.both, "-");
#endif
    }
    std::printf("\nreading all %zu records through Seek and ReadRecord alone: %.1f ms\n", sales.size(),
                ReadsAlone(path));

#ifdef QVX_HAVE_SQLITE
    sqlite3_finalize(sqlite.consolidated);
    sqlite3_finalize(sqlite.byDate);
    sqlite3_close(sqlite.db);
#endif
    if (argc <= 1)
        std::filesystem::remove_all(folder);
    return 0;
}
