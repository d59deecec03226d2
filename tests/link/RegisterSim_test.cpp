// The simulated registers keep their record files in a folder, in the
// record-file layout the back-office itself reads and writes.
#include "LinkTestSupport.h"

#include "store/DataFile.h"
#include "store/Records.h"
#include "support/RecordFileBytes.h"
#include "support/RecordStore.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>

using namespace linktest;

namespace {

// The family accumulators a register hands out, by cashier, section and item.
std::map<std::tuple<int, int, int>, std::pair<double, double>> FamilyAccumulators(CommLink& link) {
    std::map<std::tuple<int, int, int>, std::pair<double, double>> sums;
    AcumuladoFamilias record;
    for (bool more = link.FirstRecord(1, &record, sizeof record); more;
         more = link.NextRecord(1, &record, sizeof record))
        sums[{record.Cajero, record.Fam, record.SubFam}] = {record.Cantidad, record.Monto};
    return sums;
}

registersim::FamilySale Sale(uint16_t cashier, uint16_t family, uint16_t item, double quantity,
                             double amount) {
    registersim::FamilySale sale;
    sale.cashier = cashier;
    sale.family = family;
    sale.subfamily = item;
    sale.quantity = quantity;
    sale.amount = amount;
    return sale;
}

// The article accumulators a register hands out, by code.
std::map<uint64_t, std::pair<double, double>> ArticleAccumulators(CommLink& link) {
    std::map<uint64_t, std::pair<double, double>> sums;
    AcumuladoPLU record;
    for (bool more = link.FirstRecord(2, &record, sizeof record); more;
         more = link.NextRecord(2, &record, sizeof record))
        sums[ArticleCodeValue(record.Codigo.bytes)] = {record.Cantidad, record.Monto};
    return sums;
}

registersim::ArticleSale ArticleSold(uint64_t code, double quantity, double amount) {
    registersim::ArticleSale sale;
    sale.code = code;
    sale.quantity = quantity;
    sale.amount = amount;
    return sale;
}

PLU Article(double code, double price) {
    PLU plu(code);
    std::snprintf(plu.Descripcion, sizeof plu.Descripcion, "Articulo %.0f", code);
    plu.Precio = price;
    return plu;
}

}  // namespace

TEST_F(RegisterLinkTest, RegisterFilesAreTheBackOfficesRecordFiles) {
    TempFolder folder;
    const std::string plu = folder.File("plu.f");
    std::set<Bytes> written;
    {
        DataFile<PLU> file;
        ASSERT_TRUE(CreateRecordFile(file, plu));
        for (double code : {30.0, 1000000.0, 7.0, 256.0}) {
            ASSERT_TRUE(file.Write(Article(code, code / 10)));
            written.insert(BytesOf(Article(code, code / 10)));
        }
    }

    // Loaded from the folder: the register sends back what the file holds.
    network.Add(3, folder.Path());
    StartRegisters({});
    std::set<Bytes> read;
    {
        CommLink link(NodeBit(3), RecordLog);
        PLU record;
        for (bool more = link.FirstRecord(11, &record, sizeof record); more;
             more = link.NextRecord(11, &record, sizeof record))
            read.insert(BytesOf(record));
        EXPECT_EQ(7, link.result[2]);

        // Changed over the line and written back at the end of the update.
        const PLU added = Article(4242, 1.5);
        const PLU gone = Article(30, 0);
        ASSERT_TRUE(link.PutRecord(11, &added, sizeof added));
        ASSERT_TRUE(link.DeleteRecord(11, &gone.Codigo, 5));
        // A deletion of a key it lacks is done already: OK, nothing changes.
        ASSERT_TRUE(link.DeleteRecord(11, &gone.Codigo, 5));
        ASSERT_TRUE(link.EndUpdate());
        written.insert(BytesOf(added));
        written.erase(BytesOf(Article(30, 3)));
    }
    EXPECT_EQ(4u, read.size());

    DataFile<PLU> file;
    ASSERT_TRUE(file.Open(plu));
    EXPECT_EQ(written.size(), file.GetCount());
    std::set<Bytes> onDisk;
    PLU record;
    while (file.ReadRecord(record))
        onDisk.insert(BytesOf(record));
    EXPECT_EQ(written, onDisk);
}

// Sales add to the family accumulators, which the back-office reads with f
// and n; a Z close of the register's current number answers its date and
// empties them, a Z of another number changes nothing.
TEST_F(RegisterLinkTest, SalesGrowTheFamilyAccumulatorsUntilTheZCloseEmptiesThem) {
    network.Add(4).zNumber = 41;
    network.With(4, [](registersim::SimulatedRegister& r) { r.day = 14, r.month = 3, r.year = 2024; });
    StartRegisters({});
    network.Sell(4, Sale(1, 2, 5, 1, 10.25));
    network.Sell(4, Sale(1, 2, 5, 2, 20.5));
    network.Sell(4, Sale(2, 1, 3, 1, 99.75));

    CommLink link(NodeBit(4), RecordLog);
    using Sums = std::map<std::tuple<int, int, int>, std::pair<double, double>>;
    const Sums sold = {{{1, 2, 5}, {3, 30.75}}, {{2, 1, 3}, {1, 99.75}}};
    EXPECT_EQ(sold, FamilyAccumulators(link));
    network.Sell(4, Sale(1, 2, 5, 1, 1.0));  // sold between two readings
    Sums more = sold;
    more[{1, 2, 5}] = {4, 31.75};
    EXPECT_EQ(more, FamilyAccumulators(link));

    unsigned char record[ZRecordSize];
    EXPECT_FALSE(link.DoZ(40, record));
    EXPECT_EQ(16, link.result[3]);
    EXPECT_EQ(more, FamilyAccumulators(link));

    ASSERT_TRUE(link.DoZ(41, record));
    EXPECT_EQ(41u, ReadLittleEndian32(std::string(record, record + 4), 0));
    EXPECT_EQ(14, record[4]);
    EXPECT_EQ(3, record[5]);
    EXPECT_EQ(2024, record[6] | record[7] << 8);
    EXPECT_TRUE(FamilyAccumulators(link).empty());
    uint32_t z = 0;
    ASSERT_TRUE(link.GetZNumber(z));
    EXPECT_EQ(42u, z);

    // The register keeps what each close took.
    network.With(4, [&](registersim::SimulatedRegister& r) {
        ASSERT_EQ(1u, r.closedZs.size());
        EXPECT_EQ(41u, r.closedZs[0].number);
        EXPECT_EQ(2u, r.closedZs[0].closed[1].records.size());
    });
}

// A register that loses its Z reply has closed all the same: the link hears
// nothing, the Z number has moved on and the accumulators are empty.
TEST_F(RegisterLinkTest, ALostZReplyClosesTheZAllTheSame) {
    network.Add(2).loseZReplies = 1;
    StartRegisters({});
    network.Sell(2, Sale(3, 0, 1, 2, 5.5));

    {
        CommLink link(NodeBit(2), RecordLog);
        unsigned char record[ZRecordSize];
        EXPECT_FALSE(link.DoZ(1, record));
        EXPECT_EQ(12, link.result[1]);
    }
    CommLink link(NodeBit(2), RecordLog);
    uint32_t z = 0;
    ASSERT_TRUE(link.GetZNumber(z));
    EXPECT_EQ(2u, z);
    EXPECT_TRUE(FamilyAccumulators(link).empty());
    network.With(2, [](registersim::SimulatedRegister& r) {
        ASSERT_EQ(1u, r.closedZs.size());
        EXPECT_EQ(1u, r.closedZs[0].closed[1].records.size());
    });
    // Only one close was lost: the next one answers.
    unsigned char record[ZRecordSize];
    EXPECT_TRUE(link.DoZ(2, record));
}

// Article sales add to the article accumulators, which a Z close leaves
// alone and F empties; the register keeps what each F emptied, tells the
// observer before it empties, and an F whose reply is lost empties all the
// same.
TEST_F(RegisterLinkTest, ArticleSalesGrowUntilTheBackOfficeEmptiesThem) {
    network.Add(3).loseClearReplies = 1;
    StartRegisters({});
    network.Sell(3, ArticleSold(7790001, 2, 5.5));
    network.Sell(3, ArticleSold(7790001, 1, 2.75));
    network.Sell(3, ArticleSold(1ull << 39, 1, 1));  // the highest byte of the code
    std::vector<size_t> heldBefore;
    network.With(3, [&](registersim::SimulatedRegister& r) {
        r.beforeClear = [&r, &heldBefore](int code) { heldBefore.push_back(r.files[code].records.size()); };
    });

    CommLink link(NodeBit(3), RecordLog);
    using Sums = std::map<uint64_t, std::pair<double, double>>;
    const Sums sold = {{7790001, {3, 8.25}}, {1ull << 39, {1, 1}}};
    EXPECT_EQ(sold, ArticleAccumulators(link));
    unsigned char record[ZRecordSize];
    ASSERT_TRUE(link.DoZ(1, record));
    EXPECT_EQ(sold, ArticleAccumulators(link)) << "a Z close leaves the articles alone";

    EXPECT_FALSE(link.ClearFile(2));
    EXPECT_EQ(12, link.result[2]) << "its reply was lost";
    EXPECT_TRUE(ArticleAccumulators(link).empty());
    network.Sell(3, ArticleSold(42, 1, 1));
    EXPECT_TRUE(link.ClearFile(2));
    EXPECT_TRUE(ArticleAccumulators(link).empty());
    network.With(3, [&](registersim::SimulatedRegister& r) {
        r.beforeClear = nullptr;
        ASSERT_EQ(2u, r.clearedFiles.size());
        EXPECT_EQ(2, r.clearedFiles[0].fileCode);
        EXPECT_EQ(2u, r.clearedFiles[0].emptied.records.size());
        EXPECT_EQ(1u, r.clearedFiles[1].emptied.records.size());
    });
    EXPECT_EQ((std::vector<size_t>{2, 1}), heldBefore);
}

TEST(RegisterSimSales, LinesOfArticleSales) {
    unsigned node = 0;
    registersim::ArticleSale sale;
    ASSERT_TRUE(registersim::ParseSaleLine("2 plu 7790001 3 450.50", node, sale));
    EXPECT_EQ(2u, node);
    EXPECT_EQ(7790001u, sale.code);
    EXPECT_EQ(3.0, sale.quantity);
    EXPECT_EQ(450.5, sale.amount);
    registersim::FamilySale family;
    EXPECT_FALSE(registersim::ParseSaleLine("2 plu 7790001 3 450.50", node, family));
    for (const char* line : {"2 plu 1099511627776 1 1", "2 plu 12 1", "2 PLU 12 1 1", "2 plu 12 1 1 x",
                             "2 1 2 5 3 450.50"})
        EXPECT_FALSE(registersim::ParseSaleLine(line, node, sale)) << line;
}

// A register cut off from the line answers its commands up to the n-th and
// none from then on.
TEST_F(RegisterLinkTest, SilentFromTheNthCommandOn) {
    network.Add(6).silentFromCommand = 3;
    StartRegisters({});
    CommLink link(NodeBit(6), RecordLog);
    uint32_t z = 0;
    EXPECT_TRUE(link.GetZNumber(z));
    EXPECT_TRUE(link.GetZNumber(z));
    EXPECT_FALSE(link.GetZNumber(z));
    EXPECT_EQ(12, link.result[5]);
    EXPECT_FALSE(link.CommandB());
    network.With(6, [](registersim::SimulatedRegister& r) { EXPECT_EQ(2u, r.commandsExecuted); });
}

#ifdef QVX_REGISTERSIM
#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

// The simulator program started with these arguments; line gets the first
// line it prints (empty when it ends without one).
pid_t StartSimulator(const std::vector<std::string>& arguments, std::string& line) {
    int out[2];
    if (pipe(out) != 0)
        return -1;
    pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv = {const_cast<char*>("qvx-registersim")};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(QVX_REGISTERSIM, argv.data());
        _exit(127);
    }
    close(out[1]);
    line.clear();
    char c;
    while (child > 0 && read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    close(out[0]);
    return child;
}

// Its exit code once it has ended; -1 when it did not end by itself.
int ExitCode(pid_t child) {
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

}  // namespace

// The program a person runs: its switches, its device line, and the files it
// leaves behind when it is stopped.
TEST(RegisterSimProgram, AnswersOnThePrintedDeviceAndSavesOnStop) {
    TempFolder folder;
    std::string line;
    pid_t child = StartSimulator({"5:" + folder.Path() + ",version=3.1,z=77", "2,silent"}, line);
    ASSERT_GT(child, 0);
    ASSERT_EQ(0u, line.find("Cajas 5, 2 en /dev/")) << line;
    PointHostSettingsAt(line.substr(line.find("/dev/")));

    {
        CommLink link(NodeBit(5), RecordLog);
        unsigned major = 0, minor = 0;
        EXPECT_TRUE(link.GetVersion(major, minor));
        EXPECT_EQ(3u, major);
        EXPECT_EQ(1u, minor);
        uint32_t z = 0;
        EXPECT_TRUE(link.GetZNumber(z));
        EXPECT_EQ(77u, z);
        const PLU plu = Article(12, 3.5);
        EXPECT_TRUE(link.PutRecord(11, &plu, sizeof plu));
    }

    kill(child, SIGTERM);
    EXPECT_EQ(0, ExitCode(child));

    DataFile<PLU> file;
    ASSERT_TRUE(file.Open(folder.File("plu.f")));
    EXPECT_EQ(1u, file.GetCount());
    PLU record;
    ASSERT_TRUE(file.ReadRecord(record));
    EXPECT_EQ(BytesOf(Article(12, 3.5)), BytesOf(record));
}
// Sales written to the --sales file while the program runs reach the
// register's accumulators, by family and by article; losez makes it close a
// Z without answering and loseclear empty a file without answering, and the
// emptied accumulators are saved to its folder when stopped.
TEST(RegisterSimProgram, SalesFileAddsSalesAndLosezLosesTheZReply) {
    TempFolder folder;
    const std::string sales = folder.Write("ventas.txt", "5 9 9 9 1 1.0\n");  // made before: not sold now
    std::string line;
    pid_t child = StartSimulator(
        {"--sales", sales, "5:" + folder.Path() + ",z=9,date=14/03/2024,losez=1,loseclear=1"}, line);
    ASSERT_GT(child, 0);
    ASSERT_EQ(0u, line.find("Cajas 5 en /dev/")) << line;
    PointHostSettingsAt(line.substr(line.find("/dev/")));

    {
        std::ofstream out(sales, std::ios::app);
        out << "5 1 2 5 3 450.50\n"
               "5 1 2 5 1 0.25\n"
               "5 plu 7790001 2 3.5\n"
               "not a sale\n"
               "7 1 1 1 1 1.0\n"  // no such register
               "5 2 1 1 1 5";      // not ended yet: taken once the line is whole
    }
    CommLink link(NodeBit(5), RecordLog);
    using Sums = std::map<std::tuple<int, int, int>, std::pair<double, double>>;
    EXPECT_EQ((Sums{{{1, 2, 5}, {4, 450.75}}}), FamilyAccumulators(link));
    {
        std::ofstream out(sales, std::ios::app);
        out << "0\n";
    }
    EXPECT_EQ((Sums{{{1, 2, 5}, {4, 450.75}}, {{2, 1, 1}, {1, 50}}}), FamilyAccumulators(link));

    EXPECT_EQ((std::map<uint64_t, std::pair<double, double>>{{7790001, {2, 3.5}}}), ArticleAccumulators(link));
    EXPECT_FALSE(link.ClearFile(2));
    EXPECT_TRUE(ArticleAccumulators(link).empty());

    unsigned char record[ZRecordSize];
    EXPECT_FALSE(link.DoZ(9, record));
    uint32_t z = 0;
    ASSERT_TRUE(link.GetZNumber(z));
    EXPECT_EQ(10u, z);

    kill(child, SIGTERM);
    EXPECT_EQ(0, ExitCode(child));
    DataFile<AcumuladoFamilias> file;
    ASSERT_TRUE(file.Open(folder.File("acumfam.f")));
    EXPECT_EQ(0u, file.GetCount());
    DataFile<AcumuladoPLU> articles;
    ASSERT_TRUE(articles.Open(folder.File("acumplu.f")));
    EXPECT_EQ(0u, articles.GetCount());
}

// --link puts a symbolic link to the device where a stale one stood and
// removes it when stopped; a path that holds anything else is refused and
// left as it is.
TEST(RegisterSimProgram, LinkTakesThePlaceOfALinkOnly) {
    TempFolder folder;
    const std::string file = folder.Write("host.a", "[Communications]\nDriver=Serial1\n");
    std::string line;
    pid_t child = StartSimulator({"--link", file, "1"}, line);
    ASSERT_GT(child, 0);
    EXPECT_EQ("", line);
    kill(child, SIGTERM);  // had it taken the path, it would be running yet
    EXPECT_EQ(2, ExitCode(child));
    EXPECT_EQ("[Communications]\nDriver=Serial1\n", FileBytes(file));

    const std::string link = folder.File("caja");
    ASSERT_EQ(0, symlink(folder.File("gone").c_str(), link.c_str()));
    child = StartSimulator({"--link", link, "1"}, line);
    ASSERT_GT(child, 0);
    ASSERT_EQ(0u, line.find("Cajas 1 en /dev/")) << line;
    char target[256] = {};
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(line.substr(line.find("/dev/")), target);
    kill(child, SIGTERM);
    EXPECT_EQ(0, ExitCode(child));
    struct stat status;
    EXPECT_NE(0, lstat(link.c_str(), &status));
}
#endif
