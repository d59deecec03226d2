// The article consolidation's merge: 4 registers that sold each of 15,000
// articles, booked one after the other into a cplu.f of 1,000,000
// consolidated sales (15,152 articles on 66 earlier days) and a stock.f of
// 15,000 articles, as the confirmation books a register once it has emptied
// its accumulators: its folder's log, cplu.f in place, stock.f through a
// copy, the folder's states and its removal (BookArticleFolder). The line is
// left out: the folders are made Cerrada with their acumplu.f beforehand.
// cplu.f and stock.f are open already, as the dialog opens them.
//
// Against the same work in SQLite: a WITHOUT ROWID table for each file keyed
// as it is, WAL, one transaction per register, prepared statements reused:
// per article an INSERT ... ON CONFLICT DO UPDATE adding to the article's
// record of the day and an UPDATE lowering its stock; with synchronous
// NORMAL (WAL's usual setting) and FULL (a commit on the disk, as our
// renames are).
//
// Each run books under a day of its own after every day in the files, so
// that the first register adds 15,000 records and the others add to them;
// the runs of the three take turns, as the machine's load varies, and the
// fastest of five of each counts, the files in the page cache.
//
//   bench_articleconsolidation [folder]      (default: a new folder under /tmp)
#include "BenchSupport.h"

#include "base/FileSystem.h"
#include "sales/ArticleConsolidation.h"
#include "store/DatafileRegistry.h"

#include <filesystem>
#include <unistd.h>

using namespace bench;

namespace {

const int Registers = 4;
const int Articles = 15000;
const int Days = 66;
const int ArticlesPerDay = 15152;
const int Runs = 5;

uint64_t ArticleNumber(int i)
{
    return 7790000000ull + static_cast<uint64_t>(i) * 7;
}

// What register r sold of article i: different quantities and amounts.
double QuantityOf(int r, int i)
{
    return 1 + (i + r) % 5;
}

double AmountOf(int r, int i)
{
    return 0.25 * (1 + (i * 3 + r) % 400);
}

Date RunDay(int run)
{
    return Date(2024, 6, 1 + run);
}

// The registers' folders as the confirmation leaves them once they emptied
// their accumulators.
void MakeFolders(const Date& day)
{
    for (int r = 1; r <= Registers; ++r) {
        const std::string folder = ArticleFolderName(r);
        RemoveTree(folder);
        Check(MakeDirectory(folder), "making a folder");
        std::vector<AcumuladoPLU> sold(Articles);
        for (int i = 0; i < Articles; ++i) {
            sold[i].Codigo = CodeOf(ArticleNumber(i));
            sold[i].Cantidad = QuantityOf(r, i);
            sold[i].Monto = AmountOf(r, i);
        }
        WriteRecordFile(folder + "/acumplu.f", sold);
        Check(WriteFolderState(folder, FolderState{FolderStep::Closed, day.Packed(), DateOrigin::Pc}), "state");
    }
}

double RunOurs(const Date& day)
{
    MakeFolders(day);
    ReceivedArticleData data;
    LoadArticleFolders(data);
    Check(data.size() == Registers, "reading the folders");
    return Milliseconds([&] {
        for (auto& item : data)
            Check(BookArticleFolder(item.first, item.second).booked, "booking a register");
    });
}

#ifdef QVX_HAVE_SQLITE

struct Peer {
    sqlite3* db = nullptr;
    sqlite3_stmt* add = nullptr;
    sqlite3_stmt* lower = nullptr;
};

Peer LoadPeer(const std::string& path, const char* synchronous, const std::vector<ConsolidadoPLU>& sales,
              const std::vector<StockPLU>& stock)
{
    Peer p;
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path + suffix);
    sqlite3_open(path.c_str(), &p.db);
    Sql(p.db, "PRAGMA journal_mode=WAL");
    Sql(p.db, (std::string("PRAGMA synchronous=") + synchronous).c_str());
    Sql(p.db, "CREATE TABLE cplu(fecha INTEGER, codigo INTEGER, cantidad REAL, monto REAL,"
              " PRIMARY KEY(fecha, codigo)) WITHOUT ROWID");
    Sql(p.db, "CREATE TABLE stock(codigo INTEGER PRIMARY KEY, pos REAL, min REAL, max REAL) WITHOUT ROWID");
    Sql(p.db, "BEGIN");
    sqlite3_stmt* insert = Prepare(p.db, "INSERT INTO cplu VALUES(?,?,?,?)");
    for (const ConsolidadoPLU& sale : sales) {
        sqlite3_bind_int64(insert, 1, ChronologicalDate(sale.Fecha));
        sqlite3_bind_int64(insert, 2, CodeValue(sale.Codigo));
        sqlite3_bind_double(insert, 3, sale.Cantidad);
        sqlite3_bind_double(insert, 4, sale.Monto);
        Check(sqlite3_step(insert) == SQLITE_DONE, "SQLite insert");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    insert = Prepare(p.db, "INSERT INTO stock VALUES(?,?,?,?)");
    for (const StockPLU& s : stock) {
        sqlite3_bind_int64(insert, 1, CodeValue(s.Codigo));
        sqlite3_bind_double(insert, 2, s.Pos);
        sqlite3_bind_double(insert, 3, s.Min);
        sqlite3_bind_double(insert, 4, s.Max);
        Check(sqlite3_step(insert) == SQLITE_DONE, "SQLite insert");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Sql(p.db, "COMMIT");
    Sql(p.db, "PRAGMA wal_checkpoint(TRUNCATE)");
    p.add = Prepare(p.db, "INSERT INTO cplu VALUES(?1,?2,?3,?4) ON CONFLICT(fecha, codigo) DO UPDATE"
                          " SET cantidad = cantidad + excluded.cantidad, monto = monto + excluded.monto");
    p.lower = Prepare(p.db, "UPDATE stock SET pos = pos - ?2 WHERE codigo = ?1");
    return p;
}

double RunPeer(Peer& p, const Date& day)
{
    const int64_t date = ChronologicalDate(day.Packed());
    return Milliseconds([&] {
        for (int r = 1; r <= Registers; ++r) {
            Sql(p.db, "BEGIN");
            for (int i = 0; i < Articles; ++i) {
                const int64_t code = static_cast<int64_t>(ArticleNumber(i));
                sqlite3_bind_int64(p.add, 1, date);
                sqlite3_bind_int64(p.add, 2, code);
                sqlite3_bind_double(p.add, 3, QuantityOf(r, i));
                sqlite3_bind_double(p.add, 4, AmountOf(r, i));
                Check(sqlite3_step(p.add) == SQLITE_DONE, "SQLite upsert");
                sqlite3_reset(p.add);
                sqlite3_bind_int64(p.lower, 1, code);
                sqlite3_bind_double(p.lower, 2, QuantityOf(r, i));
                Check(sqlite3_step(p.lower) == SQLITE_DONE, "SQLite update");
                sqlite3_reset(p.lower);
            }
            Sql(p.db, "COMMIT");
        }
    });
}

#endif

}  // namespace

int main(int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : "/tmp/qvx-bench-articleconsolidation";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    Check(chdir(folder.c_str()) == 0, "entering the folder");

    std::vector<ConsolidadoPLU> sales;
    sales.reserve(1000000);
    for (int d = 0; d < Days && sales.size() < 1000000; ++d) {
        const Date day(2024, 1 + d / 28, 1 + d % 28);
        for (int a = 0; a < ArticlesPerDay && sales.size() < 1000000; ++a)
            sales.push_back(ConsolidadoPLU{day.Packed(), CodeOf(ArticleNumber(a)), 1, 2.5});
    }
    std::vector<StockPLU> stock(Articles);
    for (int i = 0; i < Articles; ++i) {
        stock[i].Codigo = CodeOf(ArticleNumber(i));
        stock[i].Pos = 1000;
        stock[i].Min = 10;
        stock[i].Max = 2000;
    }
    WriteRecordFile("cplu.f", sales);
    WriteRecordFile("stock.f", stock);
    const double open = Milliseconds([] {
        GetDataFile<ConsolidadoPLU>(false);
        GetDataFile<StockPLU>(false);
    });
    std::printf("%d registers x %d articles into cplu.f of %zu records and stock.f of %d\n", Registers, Articles,
                sales.size(), Articles);
    std::printf("opening cplu.f and stock.f, as the dialog does (not counted): %.0f ms\n", open);

#ifdef QVX_HAVE_SQLITE
    Peer normal = LoadPeer(folder + "/normal.db", "NORMAL", sales, stock);
    Peer full = LoadPeer(folder + "/full.db", "FULL", sales, stock);
#endif
    double ours = 1e300, bestNormal = 1e300, bestFull = 1e300;
    for (int run = 0; run < Runs; ++run) {
        ours = std::min(ours, RunOurs(RunDay(run)));
#ifdef QVX_HAVE_SQLITE
        bestNormal = std::min(bestNormal, RunPeer(normal, RunDay(run)));
        bestFull = std::min(bestFull, RunPeer(full, RunDay(run)));
#endif
    }
    std::printf("ours:                        %8.1f ms  (%.1f ms a register)\n", ours, ours / Registers);
#ifdef QVX_HAVE_SQLITE
    std::printf("SQLite, synchronous NORMAL:  %8.1f ms  ratio ours/SQLite %.2f\n", bestNormal, ours / bestNormal);
    std::printf("SQLite, synchronous FULL:    %8.1f ms  ratio ours/SQLite %.2f\n", bestFull, ours / bestFull);
    for (Peer* peer : {&normal, &full}) {
        sqlite3_finalize(peer->add);
        sqlite3_finalize(peer->lower);
        sqlite3_close(peer->db);
    }
#else
    std::printf("SQLite not found: no peer\n");
#endif
    CloseAllDatafiles();
    return 0;
}
