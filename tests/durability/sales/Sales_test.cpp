// Power cuts in the sales steps. The Z close and the article consolidation,
// each with the reception before it as the dialog runs them (a register
// sells in between), run once in a child process against simulated
// registers on a pseudo-terminal while the file layer records it; then every
// disk state a power cut may leave is laid out and the next run confirms
// again, against registers that hold what they held at the cut: a register
// asked to close (or empty) has closed from the first change after its
// folder's "Cerrando" was flushed on, not before; at that very cut both are
// tried. What must hold: every sale a register closed or emptied is in
// cfams.f (or cplu.f and stock.f) exactly once after the next run, a register
// not closed still holds its sales, and, on the state as the cut left it, no
// received folder says more than its file holds (from Recibida on, its
// accumulator file holds what the register had). The booking of closed
// folders and their removal are replayed alone too. The zeroings start from
// a booking of each kind left under way, which they complete before they
// zero: a file is zeroed or holds every booking, never a booking in part.
#include "durability/PowerCuts.h"

#include "base/FileSystem.h"
#include "base/StringUtilities.h"
#include "base/TextConversion.h"
#include "sales/ArticleConsolidation.h"
#include "sales/InterruptedBookings.h"
#include "sales/SalesTestSupport.h"
#include "store/DatafileRegistry.h"
#include "support/CrashChild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace salestest;
using powercut::Model;
using platform::DiskOperation;
using registersim::SimulatedRegister;

// What a register holds and has done, without the state of its line.
void CopyBooks(const SimulatedRegister& from, SimulatedRegister& to)
{
    to.zNumber = from.zNumber;
    to.day = from.day, to.month = from.month, to.year = from.year;
    to.files = from.files;
    to.closedZs = from.closedZs;
    to.clearedFiles = from.clearedFiles;
}

using Books = std::map<unsigned, SimulatedRegister>;

Books BooksOf(registersim::RegisterNetwork& network, const std::vector<unsigned>& nodes)
{
    Books books;
    for (unsigned node : nodes)
        network.With(node, [&](SimulatedRegister& r) { CopyBooks(r, books[node]); });
    return books;
}

// The folder a register was asked to close from: the first change after
// the flush of its folder that made "Cerrando" durable. None when it never
// was asked.
std::map<std::string, size_t> ClosePoints(const std::string& root, const std::vector<DiskOperation>& operations)
{
    std::map<std::string, size_t> points;
    for (size_t i = 0; i < operations.size(); ++i) {
        const DiskOperation& op = operations[i];
        if (op.kind != DiskOperation::Write || op.bytes != "Cerrando\n" || op.path.compare(0, root.size(), root) != 0)
            continue;
        const std::string relative = op.path.substr(root.size() + 1);
        const std::string folder = relative.substr(0, relative.find('/'));
        for (size_t j = i + 1; j < operations.size() && points.count(folder) == 0; ++j)
            if (operations[j].kind == DiskOperation::FlushFolder && operations[j].path == root + "/" + folder)
                points[folder] = j + 1;
    }
    return points;
}

// The registers as the cut left them, each closed or not: one set, or two
// at the cut where a register may have closed or not yet.
std::vector<Books> RegistersAtCut(size_t cut, const std::map<unsigned, std::string>& folderOf,
                                  const std::map<std::string, size_t>& points, const Books& before,
                                  const Books& after)
{
    std::vector<Books> variants(1);
    for (const auto& [node, folder] : folderOf) {
        const auto point = points.find(folder);
        const bool closed = point != points.end() && cut > point->second;
        const bool either = point != points.end() && cut == point->second;
        for (Books& books : variants)
            books[node] = closed ? after.at(node) : before.at(node);
        if (either) {
            const size_t count = variants.size();
            for (size_t v = 0; v < count; ++v) {
                variants.push_back(variants[v]);
                variants.back()[node] = after.at(node);
            }
        }
    }
    return variants;
}

std::vector<std::string> RegisterImages(const SimulatedRegister& r, int fileCode)
{
    std::vector<std::string> images;
    const auto file = r.files.find(fileCode);
    if (file != r.files.end())
        for (const auto& record : file->second.records)
            images.emplace_back(record.second.begin(), record.second.end());
    std::sort(images.begin(), images.end());
    return images;
}

// From Recibida on, a folder's file holds what its register had when it was
// received: as one of the books says.
std::string FolderClaims(const std::map<unsigned, std::string>& folderOf, const std::vector<Books>& held,
                         const char* file, int fileCode, size_t recordSize)
{
    for (const auto& [node, folder] : folderOf) {
        if (!FileExists(folder))
            continue;
        FolderState state;
        if (!ReadFolderState(folder, state))
            return folder + ": its state cannot be read";
        if (state.step < FolderStep::Received || state.step == FolderStep::Consolidated)
            continue;
        const std::vector<std::string> images = ImagesOnDisk(folder + "/" + file, recordSize);
        bool some = false;
        for (const Books& books : held)
            some = some || images == RegisterImages(books.at(node), fileCode);
        if (!some)
            return folder + " says " + Trim(FormatFolderState(state)) + ", its " + file +
                   " does not hold what the register had";
    }
    return std::string();
}

// Starts the registers added, with host.a in memory pointing at them and
// naming them the targets; they sell what is added to salesFile.
bool StartTargets(registersim::RegisterNetwork& network, const std::string& targets,
                  const std::string& salesFile = std::string())
{
    registersim::NetworkOptions options;
    options.salesFile = salesFile;
    if (!network.Start(options))
        return false;
    HostSettings = IniFile();
    linktest::PointHostSettingsAt(network.DevicePath());
    HostSettings.SetString("Communications", "TargetNodes", targets);
    HostSettings.SetInt("Communications", "Delay", 0);
    return true;
}

// A network of registers holding the books, started.
bool StartRegisters(registersim::RegisterNetwork& network, const Books& books)
{
    std::string targets;
    for (const auto& [node, r] : books) {
        CopyBooks(r, network.Add(node));
        targets += (targets.empty() ? "" : ", ") + std::to_string(node);
    }
    return StartTargets(network, targets);
}

// Runs next on each variant of the registers, the disk as the cut left it
// laid out again for each; the first that fails says why.
std::string ForEachVariant(const std::vector<Books>& variants,
                           const std::function<std::string(const Books& books)>& next)
{
    const powercut::Snapshot cutState = powercut::TakeSnapshot(CurrentDirectory());
    for (size_t v = 0; v < variants.size(); ++v) {
        if (v > 0)
            powercut::LayOut(CurrentDirectory(), cutState.tree);
        CloseAllDatafiles();
        std::string what = next(variants[v]);
        if (!what.empty())
            return variants.size() > 1 ? what + (v == 0 ? " (not yet closed)" : " (closed)") : what;
    }
    return std::string();
}

// The working folder of a test, in memory where the machine has a file
// system there: the next runs flush as the program does, and thousands of
// them would wait on a disk for nothing a replay needs.
class ReplayFolder {
public:
    ReplayFolder()
    {
        char inMemory[] = "/dev/shm/qvx-powercut-XXXXXX";
        char onDisk[] = "/tmp/qvx-powercut-XXXXXX";
        const char* made = ::mkdtemp(inMemory);
        if (made == nullptr)
            made = ::mkdtemp(onDisk);
        previous_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (made == nullptr || previous_ < 0 || ::chdir(made) != 0) {
            std::perror("ReplayFolder");
            std::abort();
        }
        path_ = made;
    }
    ~ReplayFolder()
    {
        CloseAllDatafiles();
        if (::fchdir(previous_) != 0)
            std::perror("ReplayFolder");
        ::close(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ReplayFolder(const ReplayFolder&) = delete;
    ReplayFolder& operator=(const ReplayFolder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    int previous_ = -1;
};

// RecordAndExplore, sampled in the suite.
std::vector<powercut::Result> RecordAndExploreSampled(const std::string& step, const std::string& root,
                                                      const std::function<bool()>& work,
                                                      const powercut::Check& check)
{
    CloseAllDatafiles();
    const powercut::Snapshot start = powercut::TakeSnapshot(root);
    std::vector<DiskOperation> operations;
    const bool recorded = powercut::RecordStep(root, work, operations);
    powercut::LayOut(root, start.tree);
    if (!recorded) {
        powercut::Result failed;
        failed.step = step;
        failed.failures.push_back({powercut::Choice{}, "the step failed when run whole"});
        return {failed};
    }
    std::vector<powercut::Result> results;
    for (Model model : {Model::Ext4Ordered, Model::Posix})
        results.push_back(powercut::Explore(step, root, start, operations, model, check, powercut::SuiteSample()));
    return results;
}

// ---- the Z close

// The next run's confirmation and what must hold after it.
std::string NextZClose(const Books& books, const Booking& booked, const std::map<unsigned, uint32_t>& firstZ)
{
    registersim::RegisterNetwork network;
    if (!StartRegisters(network, books))
        return "the registers do not start";
    const std::map<CajaZ, ResultadoZ> results = ConfirmEveryZ();
    network.Stop();
    std::string said;
    for (const auto& [key, result] : results)
        said += " [" + std::to_string(key.caja) + ": " + OemToUtf8(result.text).raw() + "]";

    Booking expected = booked;
    for (const auto& [node, z] : firstZ) {
        std::string what;
        network.With(node, [&](SimulatedRegister& r) {
            AddClosedSales(r, expected);
            if (r.closedZs.size() > 1 || (r.closedZs.size() == 1 && r.closedZs[0].number != z))
                what = "register " + std::to_string(node) + " closed " + std::to_string(r.closedZs.size()) + " Zs";
            else if (r.closedZs.empty() && r.files[AcumuladoFamilias::DatafileCode].records.empty())
                what = "register " + std::to_string(node) + " lost its sales unclosed";
        });
        if (!what.empty())
            return what + said;
    }
    if (WithoutDates(BookingIn("cfams.f")) != WithoutDates(expected))
        return "cfams.f does not hold what the registers closed, once" + said;
    return std::string();
}

// ---- the article consolidation

std::map<unsigned, ArticleResult> ConfirmEveryArticle()
{
    CloseAllDatafiles();
    ReceivedArticleData data;
    LoadArticleFolders(data);
    return ConfirmArticles(data, [](unsigned) {}, nullptr);
}

std::string NextArticleConfirmation(const Books& books, const ArticleBooking& booked, const StockLevels& stock)
{
    registersim::RegisterNetwork network;
    if (!StartRegisters(network, books))
        return "the registers do not start";
    const std::map<unsigned, ArticleResult> results = ConfirmEveryArticle();
    network.Stop();
    std::string said;
    for (const auto& [node, result] : results)
        said += " [" + std::to_string(node) + ": " + OemToUtf8(result.text).raw() + "]";

    ArticleBooking expected = booked;
    StockLevels levels = stock;
    for (const auto& item : books) {
        const unsigned node = item.first;
        std::string what;
        network.With(node, [&](SimulatedRegister& r) {
            AddEmptiedArticles(r, Today().Packed(), expected, levels);
            if (r.clearedFiles.size() > 1)
                what = "register " + std::to_string(node) + " emptied " + std::to_string(r.clearedFiles.size()) +
                       " times";
            else if (r.clearedFiles.empty() && r.files[AcumuladoPLU::DatafileCode].records.empty())
                what = "register " + std::to_string(node) + " lost its sales unemptied";
        });
        if (!what.empty())
            return what + said;
    }
    if (ArticleBookingIn("cplu.f") != expected)
        return "cplu.f does not hold what the registers emptied, once" + said;
    if (StockIn("stock.f") != levels)
        return "stock.f is not lowered by what the registers emptied, once" + said;
    return std::string();
}

class SalesPowerCutTest : public ::testing::Test {
protected:
    void SetUp() override { HostSettings = IniFile(); }
    void TearDown() override
    {
        HostSettings = IniFile();
        std::remove(salesFile.c_str());
    }

    // Records the step from the folder's state, explores it under both
    // models and expects no failure; the registers stop once it is recorded.
    // A register sells during the step (sold adds it to the books), between
    // its reception and its close: a register not yet closed at a cut holds
    // that sale too.
    void RecordAndCheck(const std::string& step, registersim::RegisterNetwork& network,
                        const std::map<unsigned, std::string>& folderOf, const std::function<bool()>& work,
                        const std::function<void(Books&)>& sold,
                        const std::function<std::string(const std::vector<Books>&)>& claims,
                        const std::function<std::string(const Books&)>& next)
    {
        std::vector<unsigned> nodes;
        for (const auto& item : folderOf)
            nodes.push_back(item.first);
        const std::string root = folder.Path();
        CloseAllDatafiles();
        const powercut::Snapshot start = powercut::TakeSnapshot(root);
        const Books atStart = BooksOf(network, nodes);
        Books before = atStart;
        sold(before);
        std::vector<DiskOperation> operations;
        ASSERT_TRUE(powercut::RecordStep(root, work, operations)) << step;
        const Books after = BooksOf(network, nodes);
        network.Stop();
        powercut::LayOut(root, start.tree);
        const std::map<std::string, size_t> points = ClosePoints(root, operations);
        ASSERT_EQ(points.size(), folderOf.size()) << "every register was asked to close";

        const powercut::Check check = [&]() {
            const std::vector<Books> variants =
                RegistersAtCut(powercut::ChoiceUnderCheck().cut, folderOf, points, before, after);
            const std::string claimed = claims({atStart, before});
            return claimed.empty() ? ForEachVariant(variants, next) : claimed;
        };
        for (Model model : {Model::Ext4Ordered, Model::Posix}) {
            const powercut::Result result =
                powercut::Explore(step, root, start, operations, model, check, powercut::SuiteSample());
            EXPECT_GT(result.states, result.cuts / 2);
            EXPECT_TRUE(result.failures.empty())
                << step << " under " << powercut::NameOf(model) << ": " << result.failures.size() << " failures";
        }
    }

    ReplayFolder folder;
    // What the registers sell while a step runs, outside the folder.
    const std::string salesFile = folder.Path() + ".ventas";
};

// A reception says Recibida only once its file is on the disk whole.
TEST_F(SalesPowerCutTest, AReceptionNeverSaysMoreThanItsFolderHolds)
{
    registersim::RegisterNetwork network;
    network.Add(1);
    network.Add(2);
    ASSERT_TRUE(StartTargets(network, "1, 2"));
    network.Sell(1, Sale(1, 2, 5, 2, 10.5));
    network.Sell(1, Sale(2, 1, 1, 1, 3.25));
    network.Sell(2, ArticleSale(123, 2, 6));
    network.Sell(2, ArticleSale(555, 1, 10));
    const Books books = BooksOf(network, {1, 2});
    const std::map<unsigned, std::string> families = {{1, ReceivedFolderName(1, 1)}};
    const std::map<unsigned, std::string> articles = {{2, ArticleFolderName(2)}};
    CloseAllDatafiles();
    const auto results = powercut::RecordAndExplore(
        "reception of families and articles", folder.Path(),
        [] {
            ReceivedData data;
            ReceivedArticleData articleData;
            return ReceiveRegister(1, nullptr, data).message.empty() &&
                   ReceiveArticles(2, nullptr, articleData).message.empty();
        },
        [&] {
            const std::string said = FolderClaims(families, {books}, "acumfam.f", AcumuladoFamilias::DatafileCode,
                                                  sizeof(AcumuladoFamilias));
            return !said.empty() ? said
                                 : FolderClaims(articles, {books}, "acumplu.f", AcumuladoPLU::DatafileCode,
                                                sizeof(AcumuladoPLU));
        });
    for (const powercut::Result& result : results)
        EXPECT_TRUE(result.failures.empty()) << powercut::NameOf(result.model);
}

// What the next confirmation mends, each at least once: a reception cut
// short, a close asked for, a booking in part or whole.
const std::vector<platform::Recovery> NextConfirmationMends = {
    platform::Recovery::TornHeader,          platform::Recovery::ZeroSlotCut,
    platform::Recovery::UnkeptFolderRemoved, platform::Recovery::CloseSettled,
    platform::Recovery::BookingResumed,      platform::Recovery::BookedFolderRemoved,
};

TEST_F(SalesPowerCutTest, TheZCloseBooksWhatTheRegistersClosedOnceAfterAnyCut)
{
    const powercut::RecoveriesSince since;
    ASSERT_TRUE(WriteRecords<ConsolidadoFamilias>("cfams.f", {Booked(March13, 1, 2, 5, 1, 1)}));
    registersim::RegisterNetwork network;
    SimulatedRegister& one = network.Add(1);
    one.zNumber = 5, one.day = 14, one.month = 3, one.year = 2024;
    std::map<unsigned, std::string> folderOf = {{1, ReceivedFolderName(1, 5)}};
    std::map<unsigned, uint32_t> firstZ = {{1, 5}};
    // The second register only in the whole space: every check talks to
    // each register.
    if (powercut::WholeSpace()) {
        SimulatedRegister& two = network.Add(2);
        two.zNumber = 9, two.day = 15, two.month = 3, two.year = 2024;
        folderOf[2] = ReceivedFolderName(2, 9);
        firstZ[2] = 9;
    }
    ASSERT_TRUE(StartTargets(network, powercut::WholeSpace() ? "1, 2" : "1", salesFile));
    network.Sell(1, Sale(1, 2, 5, 2, 10.5));
    network.Sell(1, Sale(2, 1, 1, 1, 3.25));
    if (powercut::WholeSpace())
        network.Sell(2, Sale(1, 2, 5, 1, 0.75));
    const Booking booked = BookingIn("cfams.f");

    RecordAndCheck(
        powercut::WholeSpace() ? "Z close, two registers" : "Z close, one register", network, folderOf,
        [this, &folderOf] {
            // As the dialog runs it: each register received, then confirmed;
            // register 1 sells in between.
            ReceivedData data;
            LoadReceivedFolders(data);
            for (const auto& item : folderOf)
                if (!ReceiveRegister(item.first, nullptr, data).message.empty())
                    return false;
            WriteFileBytes(salesFile, "1 1 2 5 1 0.5\n");
            ConfirmZ(data, [](unsigned) { return true; }, [](const CajaZ&) {}, nullptr);
            return true;
        },
        [](Books& books) { registersim::AddFamilySale(books[1], Sale(1, 2, 5, 1, 0.5)); },
        [&](const std::vector<Books>& held) {
            return FolderClaims(folderOf, held, "acumfam.f", AcumuladoFamilias::DatafileCode,
                                sizeof(AcumuladoFamilias));
        },
        [&](const Books& books) { return NextZClose(books, booked, firstZ); });
    EXPECT_EQ(since.Missing(NextConfirmationMends), "");
}

TEST_F(SalesPowerCutTest, TheArticleConsolidationBooksWhatTheRegistersEmptiedOnceAfterAnyCut)
{
    const powercut::RecoveriesSince since;
    const PackedDate today = Today().Packed();
    ASSERT_TRUE(WriteRecords<ConsolidadoPLU>("cplu.f", {BookedArticle(March13, 20, 4, 10),
                                                        BookedArticle(today, 123, 1, 3)}));
    ASSERT_TRUE(WriteRecords<StockPLU>("stock.f", {Stock(20, 10, 2, 30), Stock(123, 3, 1, 10)}));
    registersim::RegisterNetwork network;
    network.Add(1);
    std::map<unsigned, std::string> folderOf = {{1, ArticleFolderName(1)}};
    if (powercut::WholeSpace()) {
        network.Add(2);
        folderOf[2] = ArticleFolderName(2);
    }
    ASSERT_TRUE(StartTargets(network, powercut::WholeSpace() ? "1, 2" : "1", salesFile));
    network.Sell(1, ArticleSale(20, 1, 2.5));
    network.Sell(1, ArticleSale(123, 1.5, 4.5));
    if (powercut::WholeSpace()) {
        network.Sell(2, ArticleSale(123, 2, 6));
        network.Sell(2, ArticleSale(555, 1, 10));
    }
    const ArticleBooking booked = ArticleBookingIn("cplu.f");
    const StockLevels stock = StockIn("stock.f");

    RecordAndCheck(
        powercut::WholeSpace() ? "article consolidation, two registers" : "article consolidation, one register",
        network, folderOf,
        [this, &folderOf] {
            ReceivedArticleData data;
            LoadArticleFolders(data);
            for (const auto& item : folderOf)
                if (!ReceiveArticles(item.first, nullptr, data).message.empty())
                    return false;
            WriteFileBytes(salesFile, "1 plu 20 1 2.5\n");
            ConfirmArticles(data, [](unsigned) {}, nullptr);
            return true;
        },
        [](Books& books) { registersim::AddArticleSale(books[1], ArticleSale(20, 1, 2.5)); },
        [&](const std::vector<Books>& held) {
            return FolderClaims(folderOf, held, "acumplu.f", AcumuladoPLU::DatafileCode, sizeof(AcumuladoPLU));
        },
        [&](const Books& books) { return NextArticleConfirmation(books, booked, stock); });
    EXPECT_EQ(since.Missing(NextConfirmationMends), "");
}

// ---- the zeroings

// "_Volver Consolidados a Cero" and "_Volver Stock a Cero" once answered
// yes: true when they zeroed.
bool ZeroConsolidatedSales()
{
    return ZeroConsolidated().empty();
}

bool ZeroStockValues()
{
    bool zeroed = false;
    return ZeroStock(zeroed).empty() && zeroed;
}

// The next confirmation with no register on the line (none is a target):
// what was closed is booked, nobody is asked.
void ConfirmClosedFolders()
{
    CloseAllDatafiles();
    {
        ReceivedData data;
        LoadReceivedFolders(data);
        ConfirmZ(data, [](unsigned) { return false; }, [](const CajaZ&) {}, nullptr);
    }
    {
        ReceivedArticleData data;
        LoadArticleFolders(data);
        ConfirmArticles(data, [](unsigned) {}, nullptr);
    }
    CloseAllDatafiles();
}

void MakeClosedFolders()
{
    ASSERT_TRUE(MakeDirectory("1.4.z"));
    WriteFileBytes("1.4.z/estado", "Cerrada 14032024 caja\n");
    ASSERT_TRUE(WriteRecords<AcumuladoFamilias>("1.4.z/acumfam.f", {[] {
                                                    AcumuladoFamilias sold{};
                                                    sold.Cajero = 1, sold.Fam = 2, sold.SubFam = 5;
                                                    sold.Cantidad = 3, sold.Monto = 4.5;
                                                    return sold;
                                                }()}));
    ASSERT_TRUE(MakeDirectory("1.plu"));
    WriteFileBytes("1.plu/estado", "Cerrada 14032024 pc\n");
    AcumuladoPLU sold[2]{};
    sold[0].Codigo = CodeOf(20), sold[0].Cantidad = 1, sold[0].Monto = 2.5;
    sold[1].Codigo = CodeOf(123), sold[1].Cantidad = 2, sold[1].Monto = 6;
    ASSERT_TRUE(WriteRecords<AcumuladoPLU>("1.plu/acumplu.f", {sold[0], sold[1]}));
}

std::string StateLine(const std::string& folder)
{
    return FileExists(folder) ? Trim(FileBytes(folder + "/estado")) : "gone";
}

// The booking of the folder ended by its first change after the folder says
// Consolidando, as a crash there leaves it.
void EndWhenUnderWay(const std::string& root, const std::string& folder, const std::function<void()>& confirm)
{
    CloseAllDatafiles();
    const powercut::Snapshot start = powercut::TakeSnapshot(root);
    for (unsigned long k = 1; k < 500; ++k) {
        powercut::LayOut(root, start.tree);
        const ChildEnd end = RunKilledAtChange(k, [&confirm] {
            confirm();
            return true;
        });
        CloseAllDatafiles();
        ASSERT_TRUE(end.crashed) << folder << ": the booking ended before it was under way";
        if (StateLine(folder).rfind("Consolidando", 0) == 0)
            return;
    }
    FAIL() << folder << " is never under way";
}

// Files with earlier sales, and a family folder and an article folder each
// left under way.
void BookingsUnderWay(const std::string& root)
{
    ASSERT_TRUE(WriteRecords<ConsolidadoFamilias>("cfams.f", {Booked(March13, 1, 1, 1, 1, 1)}));
    ASSERT_TRUE(WriteRecords<ConsolidadoPLU>("cplu.f", {BookedArticle(March13, 20, 4, 10)}));
    ASSERT_TRUE(WriteRecords<StockPLU>("stock.f", {Stock(20, 10, 2, 30), Stock(123, 3, 1, 10)}));
    MakeClosedFolders();
    EndWhenUnderWay(root, "1.4.z", [] {
        ReceivedData data;
        LoadReceivedFolders(data);
        ConfirmZ(data, [](unsigned) { return false; }, [](const CajaZ&) {}, nullptr);
    });
    EndWhenUnderWay(root, "1.plu", [] {
        ReceivedArticleData data;
        LoadArticleFolders(data);
        ConfirmArticles(data, [](unsigned) {}, nullptr);
    });
}

struct Sums {
    Booking families;
    ArticleBooking articles;
    StockLevels stock;
};

Sums SumsNow()
{
    CloseAllDatafiles();
    return Sums{BookingIn("cfams.f"), ArticleBookingIn("cplu.f"), StockIn("stock.f")};
}

std::string FoldersLeft()
{
    std::string left;
    for (const char* folder : {"1.4.z", "1.plu"})
        if (FileExists(folder))
            left += std::string(" ") + folder + " " + StateLine(folder);
    return left.empty() ? std::string() : "folders left:" + left;
}

}  // namespace

namespace {

class BookedFolderPowerCutTest : public ::testing::Test {
protected:
    void SetUp() override { HostSettings = IniFile(); }
    void TearDown() override { HostSettings = IniFile(); }

    void ExpectNoFailure(const std::string& step, const std::function<bool()>& work, const powercut::Check& check)
    {
        CloseAllDatafiles();
        for (const powercut::Result& result : powercut::RecordAndExplore(step, folder.Path(), work, check))
            EXPECT_TRUE(result.failures.empty()) << step << " under " << powercut::NameOf(result.model);
    }

    ReplayFolder folder;
};

// A folder left without its state counts as a reception under way, whose
// register's later Z would book its sales again: the removal of a booked
// folder leaves its state while anything else of it stands.
TEST_F(BookedFolderPowerCutTest, ARemovedFolderKeepsItsStateWhileItHoldsAnything)
{
    MakeClosedFolders();
    WriteFileBytes("1.4.z/estado", "Consolidada 14032024 caja\n");
    WriteFileBytes("1.plu/estado", "Consolidada 14032024 pc\n");
    ExpectNoFailure(
        "removal of booked folders",
        [] { return RemoveReceivedFolder("1.4.z") && RemoveReceivedFolder("1.plu"); },
        [] {
            for (const char* name : {"1.4.z", "1.plu"}) {
                if (!FileExists(name))
                    continue;
                const std::vector<std::string> names = FolderNames(name);
                if (!names.empty() && std::count(names.begin(), names.end(), "estado") == 0)
                    return std::string(name) + " holds files without its state";
            }
            return std::string();
        });
}

// The booking of closed folders, a copy of cfams.f and stock.f made in each
// and renamed over its file, cplu.f changed in place through its log: after
// the next confirmation each file holds the folders' sales once.
TEST_F(BookedFolderPowerCutTest, TheBookingOfClosedFoldersEndsOnceAfterAnyCut)
{
    ASSERT_TRUE(WriteRecords<ConsolidadoFamilias>("cfams.f", {Booked(March13, 1, 1, 1, 1, 1)}));
    ASSERT_TRUE(WriteRecords<ConsolidadoPLU>("cplu.f", {BookedArticle(March13, 20, 4, 10)}));
    ASSERT_TRUE(WriteRecords<StockPLU>("stock.f", {Stock(20, 10, 2, 30), Stock(123, 3, 1, 10)}));
    MakeClosedFolders();
    const powercut::Snapshot start = powercut::TakeSnapshot(folder.Path());
    ConfirmClosedFolders();
    const Sums booked = SumsNow();
    ASSERT_EQ(FoldersLeft(), "");
    powercut::LayOut(folder.Path(), start.tree);

    const powercut::RecoveriesSince since;
    ExpectNoFailure(
        "booking of closed folders",
        [] {
            ConfirmClosedFolders();
            return true;
        },
        [&booked] {
            ConfirmClosedFolders();
            const Sums now = SumsNow();
            if (now.families != booked.families)
                return std::string("cfams.f does not hold the folder's sales once");
            if (now.articles != booked.articles)
                return std::string("cplu.f does not hold the folder's sales once");
            if (now.stock != booked.stock)
                return std::string("stock.f is not lowered once");
            return FoldersLeft();
        });
    EXPECT_EQ(since.Missing({platform::Recovery::BookingResumed, platform::Recovery::BookedFolderRemoved}), "");
}

class ZeroingPowerCutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HostSettings = IniFile();
        BookingsUnderWay(folder.Path());
        // What completing the bookings leaves, for comparison.
        const powercut::Snapshot start = powercut::TakeSnapshot(folder.Path());
        ASSERT_EQ(FinishInterruptedBookings(), "");
        booked = SumsNow();
        powercut::LayOut(folder.Path(), start.tree);
    }
    void TearDown() override { HostSettings = IniFile(); }

    // A cut before the zeroing leaves the bookings under way, which the
    // next run completes.
    void ExpectNoFailure(const std::string& step, const std::function<bool()>& work, const powercut::Check& check)
    {
        CloseAllDatafiles();
        const powercut::RecoveriesSince since;
        for (const powercut::Result& result : RecordAndExploreSampled(step, folder.Path(), work, check))
            EXPECT_TRUE(result.failures.empty()) << step << " under " << powercut::NameOf(result.model);
        EXPECT_EQ(since.Missing({platform::Recovery::BookingResumed}), "");
    }

    ReplayFolder folder;
    Sums booked;
};

// Each consolidated file emptied or holding every booking; the stock lowered
// once by the articles' booking.
TEST_F(ZeroingPowerCutTest, ZeroingTheConsolidatedSalesLosesNoBookingHalf)
{
    ExpectNoFailure("zeroing consolidated sales", ZeroConsolidatedSales, [this] {
        ConfirmClosedFolders();
        const Sums now = SumsNow();
        if (!now.families.empty() && now.families != booked.families)
            return std::string("cfams.f neither emptied nor holding every booking");
        if (!now.articles.empty() && now.articles != booked.articles)
            return std::string("cplu.f neither emptied nor holding every booking");
        if (now.stock != booked.stock)
            return std::string("stock.f not lowered once by the booking");
        return FoldersLeft();
    });
}

// Each article's stock zeroed or lowered once by the booking; the sales
// booked once.
TEST_F(ZeroingPowerCutTest, ZeroingTheStockLosesNoBookingHalf)
{
    ExpectNoFailure("zeroing stock", ZeroStockValues, [this] {
        ConfirmClosedFolders();
        const Sums now = SumsNow();
        if (now.families != booked.families || now.articles != booked.articles)
            return std::string("the sales are not booked once");
        if (now.stock.size() != booked.stock.size())
            return std::string("stock.f lost an article");
        for (const auto& [code, levels] : now.stock) {
            const auto was = booked.stock.find(code);
            if (was == booked.stock.end())
                return "article " + std::to_string(code) + " that stock.f did not hold";
            auto zeroed = was->second;
            std::get<0>(zeroed) = 0;
            if (levels != was->second && levels != zeroed)
                return "article " + std::to_string(code) + " neither zeroed nor lowered once";
        }
        return FoldersLeft();
    });
}

}  // namespace
