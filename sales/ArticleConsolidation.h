// The article accumulators received from the registers and their
// consolidation, without the window: each register's received folder
// "<node>.plu" in the configuration folder, what it holds, the reception of a
// register into it and the confirmation that empties the register and books
// its sales, every step kept durable by ReceivedFolder. The dialog
// uiConsolidacionPLU shows and drives them; a test can drive them without a
// window.
//
// A register's accumulators are emptied (command F) only once they lie in
// its folder, received again right before, so that what it sold since the
// reception is booked too; the folder says Cerrando while the command is out
// and Cerrada, with the day's date, once the register emptied them. The sales
// then go into cplu.f in place (one record per date and article, added to)
// and into stock.f through a copy (Pos lowered for the articles that have a
// stock record; stock.f gets no new record), both or neither. A register
// whose reception failed is neither emptied nor booked. A folder an earlier
// run left (emptied, or Cerrando) is settled first, and then the register is
// received and emptied in the same run, so that what it sold since is not
// left in it unsaid.
//
// Whether a register emptied them when the reply to its F was not read:
//
//   F's reply lost in this run, a status showed the F done   emptied
//   the register answered F with a code of its own            not emptied
//   otherwise, the register read again:
//     an article received no longer there (empty too)         emptied
//     every article received still there                      open
//       (whatever the quantities: a return or a void lowers one, a new sale
//       of every article received, as a register that sells one article
//       makes, brings them all back)
//     unreadable                                              open
//
// Across runs only the reading tells (the link of the F is gone). An open
// case books nothing and keeps the folder Cerrando: the summary says so, and
// each confirmation asks again.
#ifndef QVX_SALES_ARTICLECONSOLIDATION_H
#define QVX_SALES_ARTICLECONSOLIDATION_H

#include "link/LinkFrame.h"
#include "sales/AccumulatedTotals.h"
#include "sales/ReceivedFolder.h"

#include <functional>
#include <map>
#include <string>

// What is known of one register's received folder.
struct ReceivedArticles {
    ArticleTotals sales;     // by code text, "100" before "20"
    FolderState state;
    bool stateRead = true;   // false: its state file could not be read
    bool fileRead = true;    // false: its acumplu.f could not be read
    bool target = true;      // its register is one of the target registers
};

// By register.
using ReceivedArticleData = std::map<unsigned, ReceivedArticles>;

// "<node>.plu".
std::string ArticleFolderName(unsigned node);

// Why a folder is not confirmed as it stands (code page 850), with "Error" or
// "Advertencia" in kind; "" when it can be.
std::string ArticleFolderProblem(const ReceivedArticles& entry, const char*& kind);

// Reads every received folder of the configuration folder into data: a
// folder that holds nothing worth keeping is removed, one whose sales are
// booked already has its removal finished, one whose register is no target
// is kept and marked.
void LoadArticleFolders(ReceivedArticleData& data);

// "_Recibir" for one register: its acumplu.f received into its folder. The
// message (code page 850) is "" when it went well or when the register has no
// sales (it then has no folder); error tells an error from a warning. A
// register that is no target is not asked anything: its message says so.
struct ArticleReception {
    std::string message;
    bool error = false;
    std::string uncreatedFolder;  // the folder that could not be made, if any
};
ArticleReception ReceiveArticles(unsigned node, LinkLog log, ReceivedArticleData& data);

// The outcome of one register's confirmation, for the summary.
struct ArticleResult {
    std::string text;           // code page 850: the date booked under, or what failed
    bool booked = false;        // its sales are in cplu.f and stock.f
    bool stockChanged = false;  // some stock record was lowered
};

// Confirms every received folder, a folder left Consolidando first (no other
// register is emptied while one cannot be completed), then by register;
// working is told of each register before its turn. The data follows what
// was done.
std::map<unsigned, ArticleResult> ConfirmArticles(ReceivedArticleData& data,
                                                  const std::function<void(unsigned node)>& working, LinkLog log);

// Completes every booking an interruption left under way (a folder left
// Consolidando), without a word to the registers, and stops at the first
// that cannot be completed; working is told of each. What was booked leaves
// the data.
std::map<unsigned, ArticleResult> FinishArticleBookings(ReceivedArticleData& data,
                                                        const std::function<void(unsigned node)>& working);

// Books a folder whose register emptied its accumulators (Cerrada or later)
// into cplu.f and stock.f and removes it: what the confirmation does once a
// register is emptied.
ArticleResult BookArticleFolder(unsigned node, ReceivedArticles& entry);

#endif
