#include "sales/InterruptedBookings.h"

#include "sales/ArticleConsolidation.h"
#include "sales/FamilyConsolidation.h"
#include "sales/SalesText.h"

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
