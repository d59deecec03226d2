#include "sales/ArticleConsolidation.h"

#include "base/Errors.h"
#include "base/FileSystem.h"
#include "link/CommLink.h"
#include "platform/PosixFile.h"
#include "platform/Recoveries.h"
#include "sales/SalesText.h"
#include "store/Catalogue.h"
#include "store/DataFile.h"
#include "store/Records.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>

namespace {

const char* const FolderSuffix = ".plu";
const char* const NotEmptied = "; no se borr\xA2 la caja";  // borró
const char* const NoNewSales = "No hay nuevas ventas";
const char* const Unconfirmed = "borrado sin confirmar";
const char* const UnconfirmedEmptying = "Borrado sin confirmar";
const char* const AllArticlesHeld = ": la caja tiene todos los art\xA1" "culos recibidos";  // artículos

bool IsEmptied(FolderStep step)
{
    return step >= FolderStep::Closed;
}

// Reads the folder's acumplu.f into the entry's sales: every record, also
// one whose Cantidad is 0; a code keeps its last record.
FolderFile ReadArticleFolderFile(const std::string& folder, ReceivedArticles& entry)
{
    DataFile<AcumuladoPLU> file;
    if (!file.Open(folder + "/" + FileName<AcumuladoPLU>()))
        return FolderFile::Unreadable;
    const uint32_t count = file.GetCount();
    entry.sales.clear();
    AcumuladoPLU record;
    for (uint32_t i = 0; i < count && file.ReadRecord(record); ++i) {
        char code[ArticleCodeTextSize];
        ArticleCodeToText(record.Codigo, code);
        entry.sales[code] = Numerics::Totals(record.Cantidad, record.Monto);
    }
    file.Close();
    return count == 0 ? FolderFile::Empty : FolderFile::Records;
}

// The node of a folder name "<node>.plu"; 0 for any other name.
unsigned NodeOfFolder(const std::string& name)
{
    const size_t dot = name.find('.');
    if (dot == 0 || dot == std::string::npos || name.substr(dot) != FolderSuffix)
        return 0;
    for (size_t i = 0; i < dot; ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i])))
            return 0;
    const unsigned long node = std::strtoul(name.c_str(), nullptr, 10);
    return node >= 1 && node <= 32 ? static_cast<unsigned>(node) : 0;
}

// The steps of one register's confirmation on its own link.
class ArticleClose {
public:
    ArticleClose(unsigned node, ReceivedArticles& entry, LinkLog log)
        : node_(node), entry_(entry), folder_(ArticleFolderName(node)), log_(log)
    {
    }

    ArticleResult Run();
    // After a folder an earlier run left was booked (result): the register
    // may have sold since, and its sales could not be received while that
    // folder stood, so it is received and emptied now, into a new folder.
    ArticleResult SalesSince(ArticleResult booked);

private:
    CommLink& Link()
    {
        if (!link_)
            link_ = std::make_unique<CommLink>(NodeBit(node_), log_);
        return *link_;
    }
    int Result() { return Link().result[node_ - 1]; }

    bool SetState(FolderStep step, PackedDate date = 0, DateOrigin origin = DateOrigin::Pc)
    {
        FolderState next{step, date, origin};
        if (!WriteFolderState(folder_, next))
            return false;
        entry_.state = next;
        return true;
    }
    static ArticleResult Fail(const std::string& text)
    {
        ArticleResult result;
        result.text = text;
        return result;
    }
    int ReceiveAgain();
    ArticleResult EmptyNow();
    ArticleResult BookEmptied(const char* unsaved);
    ArticleResult SettleEarlierEmptying();

    // Whether an F whose reply was not read emptied the accumulators: Yes,
    // or open, the register unreadable (readCode says why) or still holding
    // every article received.
    enum class Emptied { Yes, Unreadable, AllHeld };
    Emptied AskWhetherEmptied(int& readCode);

    const unsigned node_;
    ReceivedArticles& entry_;
    const std::string folder_;
    LinkLog log_;
    std::unique_ptr<CommLink> link_;
};

ArticleResult ArticleClose::Run()
{
    if (!entry_.stateRead || !entry_.fileRead) {
        const char* kind = nullptr;
        return Fail(ArticleFolderProblem(entry_, kind) +
                    (IsEmptied(entry_.state.step) ? "; no se pudo consolidar" : NotEmptied));
    }
    // A register that is no target is not emptied (what it emptied before is
    // booked all the same).
    if (!entry_.target && entry_.state.step < FolderStep::Closing)
        return Fail(NotTargetText + std::string(NotEmptied));
    switch (entry_.state.step) {
    case FolderStep::Receiving:
        return Fail(std::string("Recepci\xA2" "n incompleta") + NotEmptied);  // Recepción
    case FolderStep::Received:
        return EmptyNow();
    case FolderStep::Closing:
        platform::NoteRecovery(platform::Recovery::CloseSettled);
        return SettleEarlierEmptying();
    case FolderStep::Closed:
    case FolderStep::Consolidating:
    case FolderStep::Consolidated:
        break;
    }
    return SalesSince(BookArticleFolder(node_, entry_));
}

// Receives the register's accumulators again, into a folder of their own
// inside its folder; only a whole reception replaces its acumplu.f, so a
// register that cannot be received keeps its folder as it was.
int ArticleClose::ReceiveAgain()
{
    const std::string fresh = folder_ + "/recibiendo";
    if (FileExists(fresh))
        RemoveTree(fresh);
    if (!MakeDirectory(fresh))
        return SetError(3, "No se pudo crear %s", fresh.c_str()), -1;
    const std::string received = fresh + "/" + FileName<AcumuladoPLU>();
    int code = ReceiveRecords<AcumuladoPLU>(Link(), node_, CurrentDirectory() + "/" + received);
    if (code == 0 && !platform::ReplaceFile(received, folder_ + "/" + FileName<AcumuladoPLU>()))
        code = (SetError(2, "Can't rename \"%s\"", received.c_str()), -1);
    // The rename is on the disk once both folders are: the folder's own
    // flush comes with its next state.
    if (code == 0 && !platform::SyncFolder(fresh))
        code = (SetError(2, "Can't flush %s", fresh.c_str()), -1);
    RemoveTree(fresh);
    return code;
}

// The register emptied its accumulators though its reply was not read: the
// folder is booked under the PC's date. unsaved goes before the text of a
// state that cannot be written.
ArticleResult ArticleClose::BookEmptied(const char* unsaved)
{
    if (!SetState(FolderStep::Closed, Today().Packed(), DateOrigin::LostReply))
        return Fail(unsaved + std::string("No se pudo guardar el estado ") + LocalError());
    return BookArticleFolder(node_, entry_);
}

// An F that went out in an earlier run, which ended before its reply was
// read: that link is gone, only the register's accumulators can tell.
ArticleResult ArticleClose::SettleEarlierEmptying()
{
    int readCode = 0;
    switch (AskWhetherEmptied(readCode)) {
    case Emptied::Yes:
        break;
    case Emptied::Unreadable:
        return Fail(std::string("Error borrando: ") + ErrorText(readCode) + "; " + Unconfirmed);
    case Emptied::AllHeld:
        return Fail(UnconfirmedEmptying + std::string(AllArticlesHeld));
    }
    return SalesSince(BookEmptied(""));
}

// Receives the register again, empties its accumulators and books them.
ArticleResult ArticleClose::EmptyNow()
{
    const int received = ReceiveAgain();
    if (received != 0)
        return Fail("Error al recibir: " + ReceptionText(received) + NotEmptied);
    const FolderFile file = ReadArticleFolderFile(folder_, entry_);
    if (file != FolderFile::Records) {
        // It has nothing left to empty (or its file cannot be read back).
        entry_.fileRead = file != FolderFile::Unreadable;
        return Fail(file == FolderFile::Empty ? std::string(NoNewSales) : "No se pudo leer acumplu.f" + std::string(NotEmptied));
    }

    // From here the register may empty them: the folder must say so first.
    if (!SetState(FolderStep::Closing))
        return Fail("No se pudo guardar el estado " + LocalError() + NotEmptied);
    if (Link().ClearFile(AcumuladoPLU::DatafileCode)) {
        if (!SetState(FolderStep::Closed, Today().Packed(), DateOrigin::Pc))
            return Fail("Borrada en caja; no se pudo guardar el estado " + LocalError());
        return BookArticleFolder(node_, entry_);
    }

    // A register that answered with its own code refused and keeps them.
    const int code = Result();
    const std::string failure = std::string("Error borrando: ") + ErrorText(code);
    if (code != 12 && code != 14) {
        SetState(FolderStep::Received);
        return Fail(failure);
    }
    // Its reply was lost or garbled: a status that showed the F done says it
    // emptied them, else its accumulators may tell.
    if (Link().Finished(node_))
        return BookEmptied("Borrada en caja; ");
    int readCode = 0;
    const Emptied emptied = AskWhetherEmptied(readCode);
    if (emptied == Emptied::Yes)
        return BookEmptied("Borrada en caja; ");
    return Fail(failure + "; " + Unconfirmed + (emptied == Emptied::AllHeld ? AllArticlesHeld : ""));
}

// An article's record stays in the register until it is emptied, whatever
// is sold or returned: a record of an article received that is no longer
// there was emptied. Quantities tell nothing (a return lowers one, a new sale of every
// article received brings them all back), so an article still there leaves
// it open, and nothing is booked on a guess.
ArticleClose::Emptied ArticleClose::AskWhetherEmptied(int& readCode)
{
    std::set<std::string> held;
    const int code = ReadRegisterRecords<AcumuladoPLU>(Link(), node_, [&held](const AcumuladoPLU& record) {
        char text[ArticleCodeTextSize];
        ArticleCodeToText(record.Codigo, text);
        held.insert(text);
        return true;
    });
    if (code != 0) {
        readCode = code;
        return Emptied::Unreadable;
    }
    for (const auto& article : entry_.sales)
        if (held.count(article.first) == 0)
            return Emptied::Yes;
    return entry_.sales.empty() ? Emptied::Yes : Emptied::AllHeld;
}

ArticleResult ArticleClose::SalesSince(ArticleResult booked)
{
    if (!booked.booked || !entry_.target)
        return booked;
    entry_ = ReceivedArticles();
    if (!MakeDirectory(folder_)) {
        booked.text += "; No se pudo crear " + folder_ + NotEmptied;
        return booked;
    }
    const ArticleResult since = EmptyNow();
    if (since.booked) {
        if (since.text != booked.text)
            booked.text += "; " + since.text;
        booked.stockChanged = booked.stockChanged || since.stockChanged;
        return booked;
    }
    if (since.text != NoNewSales)
        booked.text += "; " + since.text;
    // A folder whose register was not emptied and that holds nothing to show
    // goes, as a reception without sales leaves none.
    if (entry_.state.step == FolderStep::Receiving || since.text == NoNewSales) {
        if (!RemoveTree(folder_)) {
            std::printf("No se pudo borrar %s!!\n", folder_.c_str());
            std::fflush(stdout);
        }
    }
    return booked;
}

// stock.f through a copy: each article's quantity off the Pos of its stock
// record; an article without one gets none.
bool LowerStock(const std::string& copyPath, const ArticleTotals& sales, bool& lowered)
{
    DataFile<StockPLU> copy;
    if (!OpenCopyOf(FileName<StockPLU>(), copyPath, copy))
        return false;
    lowered = false;
    std::vector<StockPLU> keys;
    keys.reserve(sales.size());
    for (const auto& article : sales)
        keys.push_back(StockPLU(article.first.c_str()));
    // Every stock record found first (read on in key order when the articles
    // cover the file); two texts of one code lower it one after the other.
    std::vector<StockPLU> stored;
    std::vector<char> found;
    if (!FindStored(copy, keys, stored, found))
        return false;
    std::map<uint64_t, size_t> lowering;  // code, its record in stored
    std::vector<StockPLU> written;
    size_t i = 0;
    for (const auto& article : sales) {
        const size_t at = i++;
        if (!found[at])
            continue;
        const auto before = lowering.emplace(ArticleCodeValue(stored[at].Codigo.bytes), at).first;
        StockPLU& stock = stored[before->second];
        stock.Pos -= article.second.quantity.Value();
        written.push_back(stock);
    }
    lowered = !written.empty();
    return copy.PutAll(written);
}

}  // namespace

std::string ArticleFolderName(unsigned node)
{
    return Formatted("%u%s", node, FolderSuffix);
}

std::string ArticleFolderProblem(const ReceivedArticles& entry, const char*& kind)
{
    kind = ErrorKind;
    if (!entry.stateRead)
        return "Estado ilegible";
    if (!entry.fileRead)
        return "No se pudo leer acumplu.f";
    if (entry.state.step == FolderStep::Receiving)
        return "Recepci\xA2" "n incompleta";  // Recepción
    kind = WarningKind;
    if (entry.state.step == FolderStep::Closing)
        return UnconfirmedEmptying;
    if (IsEmptied(entry.state.step))
        return "Borrada en caja, falta consolidar";
    if (!entry.target)
        return NotTargetText;
    return std::string();
}

void LoadArticleFolders(ReceivedArticleData& data)
{
    data.clear();
    for (const std::string& name : ListDirectory(FolderSuffix)) {
        const unsigned node = NodeOfFolder(name);
        if (node == 0)
            continue;
        FolderState state;
        const bool stateRead = ReadFolderState(name, state);
        if (stateRead && state.step == FolderStep::Consolidated) {
            platform::NoteRecovery(platform::Recovery::BookedFolderRemoved);
            if (!RemoveReceivedFolder(name))
                std::printf("Fall\xA2 borrar %s!\n", name.c_str());  // Falló
            continue;
        }

        // A folder of a register not yet emptied holds nothing the register
        // does not hold: it goes when it has nothing to show.
        ReceivedArticles entry;
        const FolderFile file = ReadArticleFolderFile(name, entry);
        const bool keep = file == FolderFile::Records ||
                          (file == FolderFile::Unreadable && (!stateRead || state.step >= FolderStep::Closing));
        if (!keep) {
            platform::NoteRecovery(platform::Recovery::UnkeptFolderRemoved);
            if (!RemoveTree(name))
                std::printf("Fall\xA2 borrar %s!\n", name.c_str());  // Falló
            continue;
        }
        entry.state = state;
        entry.stateRead = stateRead;
        entry.fileRead = file != FolderFile::Unreadable;
        entry.target = IsTargetRegister(node);
        data[node] = entry;
    }
    std::fflush(stdout);
}

ArticleReception ReceiveArticles(unsigned node, LinkLog log, ReceivedArticleData& data)
{
    ArticleReception outcome;
    const std::string name = ArticleFolderName(node);

    // Not a word to a register that is no target.
    if (!IsTargetRegister(node)) {
        outcome.message = NotTargetText;
        return outcome;
    }

    // A folder whose register may have emptied its accumulators holds sales
    // that only it holds: it is never received into.
    if (FileExists(name)) {
        FolderState state;
        if (!ReadFolderState(name, state)) {
            outcome.message = "Estado ilegible " + LocalError();
            outcome.error = true;
            return outcome;
        }
        if (state.step >= FolderStep::Closing) {
            ReceivedArticles entry;
            const char* kind = nullptr;
            entry.state = state;
            outcome.message = ArticleFolderProblem(entry, kind);
            return outcome;
        }
    }
    if (!FileExists(name) && !MakeDirectory(name)) {
        outcome.uncreatedFolder = name;
        return outcome;
    }

    int code = 0;
    {
        CommLink link(NodeBit(node), log);
        code = ReceiveIntoFolder<AcumuladoPLU>(link, node, name);
    }
    ReceivedArticles entry;
    const FolderFile file = ReadArticleFolderFile(name, entry);
    if (code != 0) {
        outcome.message = ReceptionText(code);
        outcome.error = true;
    }

    // A register without sales has no folder and no row.
    if (file != FolderFile::Records) {
        data.erase(node);
        if (!RemoveTree(name)) {
            std::printf("No se pudo borrar %s!!\n", name.c_str());
            std::fflush(stdout);
        }
        return outcome;
    }
    entry.state = FolderState{code == 0 ? FolderStep::Received : FolderStep::Receiving, 0, DateOrigin::Pc};
    data[node] = entry;
    return outcome;
}

ArticleResult BookArticleFolder(unsigned node, ReceivedArticles& entry)
{
    const std::string folder = ArticleFolderName(node);
    const PackedDate date = entry.state.date;

    // cplu.f in place: one record per date and article, added to.
    std::vector<ConsolidadoPLU> sold;
    sold.reserve(entry.sales.size());
    for (const auto& article : entry.sales) {
        ConsolidadoPLU record;
        record.Fecha = date;
        record.Codigo = PLU(article.first.c_str()).Codigo;
        record.Cantidad = article.second.quantity.Value();
        record.Monto = article.second.amount.Value();
        sold.push_back(record);
    }
    std::vector<ConsolidatedFile> files = {
        InPlaceFile<ConsolidadoPLU>(std::move(sold), [](ConsolidadoPLU& record, const ConsolidadoPLU* stored) {
            if (stored != nullptr) {
                record.Cantidad += stored->Cantidad;
                record.Monto += stored->Monto;
            }
            return true;
        }),
    };
    // stock.f through a copy, when there is a stock.f to lower.
    bool lowered = false;
    const ArticleTotals& sales = entry.sales;
    if (entry.state.step != FolderStep::Closed || FileExists(FileName<StockPLU>()))
        files.push_back(ConsolidatedFile{StockPLU::DatafileCode, [&sales, &lowered](const std::string& copy) {
                                             return LowerStock(copy, sales, lowered);
                                         }});

    ArticleResult result;
    result.text = DateText(date);
    if (!Consolidate(folder, entry.state, files)) {
        result.text += "; no se pudo consolidar " + LocalError();
        return result;
    }
    if (!RemoveReceivedFolder(folder)) {
        std::printf("Fall\xA2 borrar %s!\n", folder.c_str());  // Falló
        std::fflush(stdout);
    }
    entry.sales.clear();
    result.booked = true;
    result.stockChanged = lowered;
    return result;
}

std::map<unsigned, ArticleResult> ConfirmArticles(ReceivedArticleData& data,
                                                  const std::function<void(unsigned node)>& working, LinkLog log)
{
    // A folder left Consolidando first: cplu.f may hold its sales in part,
    // and no other register's go in before they are whole.
    std::map<unsigned, ArticleResult> results = FinishArticleBookings(data, working);
    for (const auto& item : data)
        if (item.second.stateRead && item.second.state.step == FolderStep::Consolidating)
            return results;
    for (auto& result : results) {
        if (!result.second.booked)
            continue;
        ReceivedArticles since;
        since.target = IsTargetRegister(result.first);
        result.second = ArticleClose(result.first, since, log).SalesSince(result.second);
        data[result.first] = since;
    }
    for (auto& item : data) {
        if (results.count(item.first) > 0)
            continue;
        working(item.first);
        results[item.first] = ArticleClose(item.first, item.second, log).Run();
    }
    // A register whose folder is gone has nothing left to show.
    for (auto item = data.begin(); item != data.end();)
        item = FileExists(ArticleFolderName(item->first)) ? std::next(item) : data.erase(item);
    return results;
}

std::map<unsigned, ArticleResult> FinishArticleBookings(ReceivedArticleData& data,
                                                        const std::function<void(unsigned node)>& working)
{
    std::map<unsigned, ArticleResult> results;
    for (auto item = data.begin(); item != data.end();) {
        ReceivedArticles& entry = item->second;
        if (!entry.stateRead || entry.state.step != FolderStep::Consolidating) {
            ++item;
            continue;
        }
        working(item->first);
        ArticleResult& result = results[item->first];
        // Without its sales the stock's copy would be made again unlowered.
        if (!entry.fileRead) {
            const char* kind = nullptr;
            result.text = ArticleFolderProblem(entry, kind) + "; no se pudo consolidar";
            return results;
        }
        result = BookArticleFolder(item->first, entry);
        if (entry.state.step == FolderStep::Consolidating)
            return results;
        item = result.booked ? data.erase(item) : std::next(item);
    }
    return results;
}
