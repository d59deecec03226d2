#include "sales/InterruptedBookings.h"

#include "sales/ArticleConsolidation.h"
#include "sales/FamilyConsolidation.h"
#include "sales/SalesText.h"
#include "base/FileSystem.h"
#include "store/DatafileRegistry.h"
#include "store/Records.h"

std::string FinishInterruptedBookings()
{
    std::string unfinished;
    ReceivedData families;
    LoadReceivedFolders(families);
    for (const auto& result : FinishFamilyBookings(families, [](const CajaZ&) {})) {
        if (families[result.first].state.step != FolderStep::Consolidated)
            unfinished += Formatted("Caja %u, Z %u: %s\n", static_cast<unsigned>(result.first.caja),
                                    static_cast<unsigned>(result.first.Z), result.second.text.c_str());
    }
    ReceivedArticleData articles;
    LoadArticleFolders(articles);
    for (const auto& result : FinishArticleBookings(articles, [](unsigned) {})) {
        if (!result.second.booked)
            unfinished += Formatted("Caja %u: %s\n", result.first, result.second.text.c_str());
    }
    return unfinished;
}

namespace {

// Empties one consolidated file through an object of its own. The shared
// object is dropped first so that no stale index outlives the clearing; a
// missing file is left missing.
template <class T>
void ClearConsolidated()
{
    DropSharedDatafile(FileCode<T>());
    if (!FileExists(FileName<T>()))
        return;
    DataFile<T> file;
    if (file.Open(FileName<T>()))
        file.Clear();
}

}  // namespace

std::string ZeroConsolidated()
{
    // A booking left under way would put back part of what is emptied.
    const std::string unfinished = FinishInterruptedBookings();
    if (unfinished.empty()) {
        ClearConsolidated<ConsolidadoFamilias>();
        ClearConsolidated<ConsolidadoPLU>();
    }
    return unfinished;
}

std::string ZeroStock(bool& zeroed)
{
    // A booking left under way would lower the zeroed stock by sales made
    // before the zeroing.
    const std::string unfinished = FinishInterruptedBookings();
    zeroed = true;
    if (unfinished.empty()) {
        DataFile<StockPLU>* stock = GetDataFile<StockPLU>(true);
        stock->Seek(0);
        const uint32_t count = stock->GetCount();
        for (uint32_t n = 0; n < count && zeroed; ++n) {
            // Written back only once read; a failure ends the zeroing.
            StockPLU record;
            zeroed = stock->ReadRecord(record);
            record.Pos = 0;
            zeroed = zeroed && stock->Write(record);
        }
    }
    return unfinished;
}
