// The change journal: 1,000 article edits journalled for 4 target registers,
// the cost of one entry as the journal grows, an edit as the editors make it
// (journalled, then written) against the write followed by its entries, with
// the flushes of each, and ScheduleNode on a journal of 10,000 entries. Runs
// in a temporary folder of its own.
#include "base/IniFile.h"
#include "platform/PosixFile.h"
#include "store/DataFile.h"
#include "store/DatafileRegistry.h"
#include "store/JournalledEdit.h"
#include "store/Updates.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double MicrosecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

PLU Article(double code)
{
    PLU article(code);
    std::snprintf(article.Descripcion, sizeof article.Descripcion, "Articulo %.0f", code);
    article.Precio = 10 + code / 100;
    return article;
}

// Fresh updates.f and plu.f: the shared files are closed and removed.
void StartOver()
{
    CloseAllDatafiles();
    for (const char* name : {"updates.f", "updates.bak", "plu.f", "plu.bak"})
        std::remove(name);
}

}  // namespace

int main()
{
    char folder[] = "/tmp/qvx-bench-journal-XXXXXX";
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0) {
        std::perror("temporary folder");
        return 1;
    }
    HostSettings.SetString("Communications", "TargetNodes", "1, 2, 3, 4");

    // 1. 1,000 article edits, each written to plu.f and journalled.
    StartOver();
    {
        DataFile<PLU>* plu = GetDataFile<PLU>(false);
        Updates journal;
        double writing = 0, journalling = 0;
        const unsigned long flushesBefore = platform::FlushesCounted();
        for (int i = 1; i <= 1000; ++i) {
            PLU article = Article(i);
            auto start = Clock::now();
            plu->Write(article);
            writing += MicrosecondsSince(start);
            start = Clock::now();
            journal.AddChange(11, &article);
            journalling += MicrosecondsSince(start);
        }
        std::printf("1000 article edits, 4 target registers: %u entries\n",
                    GetDataFile<Updates::Record>(false)->GetCount());
        std::printf("  plu.f writes      %8.1f ms  (%6.1f us per edit)\n", writing / 1000,
                    writing / 1000);
        std::printf("  journal entries   %8.1f ms  (%6.1f us per edit, %5.1f us per entry)\n",
                    journalling / 1000, journalling / 1000, journalling / 4000);
        std::printf("  flushes           %8.2f per edit\n", (platform::FlushesCounted() - flushesBefore) / 1000.0);

        // The same articles edited again: each entry replaces a pending one.
        const unsigned long flushesAgain = platform::FlushesCounted();
        auto start = Clock::now();
        for (int i = 1; i <= 1000; ++i) {
            PLU article = Article(i);
            journal.AddChange(11, &article);
        }
        double again = MicrosecondsSince(start);
        std::printf("  edited again      %8.1f ms  (%6.1f us per edit, replacing 4 entries each)\n",
                    again / 1000, again / 1000);
        std::printf("  flushes           %8.2f per edit again\n", (platform::FlushesCounted() - flushesAgain) / 1000.0);
    }

    // 2. The cost of one entry as the journal grows to its limit.
    StartOver();
    {
        Updates journal;
        std::printf("cost of one entry by journal size (125 new articles, 500 entries, each):\n");
        int code = 1;
        for (int size = 0; size <= 16000; size += 2000) {
            while (GetDataFile<Updates::Record>(false)->GetCount() < static_cast<uint32_t>(size)) {
                PLU article = Article(100000 + code++);
                journal.AddChange(11, &article);
            }
            auto start = Clock::now();
            for (int i = 0; i < 125; ++i) {
                PLU article = Article(100000 + code++);
                journal.AddChange(11, &article);
            }
            std::printf("  %5d entries: %6.1f us per entry\n", size, MicrosecondsSince(start) / 500);
        }
    }

    // 3. An edit of an article pending in the journal (its 4 entries
    // replaced), as the editors make it and the other way round, as the
    // journal grows: time and flushes per edit.
    StartOver();
    {
        DataFile<PLU>* plu = GetDataFile<PLU>(false);
        Updates journal;
        std::printf("an edit of a pending article by journal size (20 edits each way):\n");
        int code = 1;
        for (int size : {0, 8000}) {
            while (GetDataFile<Updates::Record>(false)->GetCount() < static_cast<uint32_t>(size)) {
                PLU article = Article(100000 + code++);
                journal.AddChange(11, &article);
            }
            PLU article = Article(100000 + code);
            JournalAndWrite(*plu, journal, article);
            double took[2] = {};
            unsigned long flushes[2] = {};
            for (int i = 0; i < 20; ++i) {
                for (int order = 0; order < 2; ++order) {
                    article.Precio += 1;
                    const unsigned long flushed = platform::FlushesCounted();
                    auto start = Clock::now();
                    if (order == 0) {
                        JournalAndWrite(*plu, journal, article);
                    } else {
                        plu->Write(article);
                        journal.AddChange(11, &article);
                    }
                    took[order] += MicrosecondsSince(start);
                    flushes[order] += platform::FlushesCounted() - flushed;
                }
            }
            std::printf("  %5d entries: journalled first %7.1f us, %4.1f flushes; written first %7.1f us, "
                        "%4.1f flushes\n",
                        size, took[0] / 20, flushes[0] / 20.0, took[1] / 20, flushes[1] / 20.0);
        }
    }

    // 4. ScheduleNode on a journal of 10,000 entries, 2,500 per register.
    StartOver();
    {
        Updates journal;
        for (int i = 1; i <= 2500; ++i) {
            PLU article = Article(i);
            journal.AddChange(11, &article);
        }
        uint32_t before = GetDataFile<Updates::Record>(false)->GetCount();
        const unsigned long flushesBefore = platform::FlushesCounted();
        auto start = Clock::now();
        journal.ScheduleNode(3);
        double took = MicrosecondsSince(start);
        std::printf("ScheduleNode(3) on %u entries: %.1f ms, %u entries after, %lu flushes\n", before,
                    took / 1000, GetDataFile<Updates::Record>(false)->GetCount(),
                    platform::FlushesCounted() - flushesBefore);
    }

    CloseAllDatafiles();
    if (chdir("/") == 0)
        std::filesystem::remove_all(folder);
    return 0;
}
