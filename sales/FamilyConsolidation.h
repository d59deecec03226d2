// The family accumulators received from the registers and their Z close,
// without the window: the received folders "%u.%u.z" (node and Z number) in
// the configuration folder, what they hold, the reception of one register
// into its folder and the confirmation of one received Z, every step kept
// durable by ReceivedFolder. The dialog uiConsolidacionFamilias shows and
// drives them; a test can drive them without a window.
//
// The Z close never takes stale sales: right before a register's Z its
// accumulators are received again into its folder, and a register whose
// reception fails is not closed. What a register closed reaches cfams.f
// once: under the Z's date, or under the PC's date when the register gives
// an invalid one or closes without answering (its Z number then shows that
// it closed).
#ifndef QVX_SALES_FAMILYCONSOLIDATION_H
#define QVX_SALES_FAMILYCONSOLIDATION_H

#include "base/Numerics.h"
#include "link/LinkFrame.h"
#include "sales/ReceivedFolder.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

// The key of a received Z: the register's node and its Z number.
struct CajaZ {
    uint32_t caja = 0;
    uint32_t Z = 0;

    bool operator<(const CajaZ& other) const
    {
        return caja != other.caja ? caja < other.caja : Z < other.Z;
    }
};

// Sales by cashier, family (accumulator section) and subfamily (its item).
using SubfamilyTotals = std::map<unsigned, Numerics::Totals>;
using FamilyTotals = std::map<int, SubfamilyTotals>;
using CashierTotals = std::map<unsigned, FamilyTotals>;

// What is known of one received Z. An entry without a folder stands for a
// register received without sales, which may be closed without sales.
struct ReceivedZ {
    CashierTotals sales;
    bool folder = false;
    FolderState state;
    bool stateRead = true;     // false: the state file could not be read
    bool fileRead = true;      // false: the folder's acumfam.f could not be read
    bool target = true;        // its register is one of the target registers
};

using ReceivedData = std::map<CajaZ, ReceivedZ>;

// "%u.%u.z" of the node and the Z number.
std::string ReceivedFolderName(unsigned node, uint32_t z);

// Why an entry is not closed as it stands (code page 850), with "Error" or
// "Advertencia" in kind; "" when it can be closed.
std::string EntryProblem(const ReceivedZ& entry, const char*& kind);

// Adds the sales of the folder's acumfam.f to the entry of (node, Z): a
// record with Cantidad 0 is skipped, a key keeps its last record. True when
// the file opened and holds at least one record.
bool LoadFolder(const std::string& name, unsigned node, uint32_t z, ReceivedData& data);

// Reads every received folder of the configuration folder into data: a
// folder whose register is no target is kept and marked, one that holds
// nothing to keep is removed, one whose totals are already consolidated has
// its removal finished.
void LoadReceivedFolders(ReceivedData& data);

// One register's reception ("_Recibir"): its Z number, its folder made or
// taken again, its acumfam.f received into it. A register that is no target
// is not asked anything: its message says so.
struct ReceiveOutcome {
    std::string message;          // code page 850; "" when all went well
    std::string uncreatedFolder;  // the folder that could not be made, if any
};
ReceiveOutcome ReceiveRegister(unsigned node, LinkLog log, ReceivedData& data);

// The outcome of one Z close, for the summary.
struct ResultadoZ {
    std::string text;        // code page 850
    bool ok = false;         // the register's Z is closed
    bool closedNow = false;  // it closed it in this run and answered
};

// Confirms one received Z: received again, closed, consolidated into cfams.f
// under the Z's date and its folder removed, or as much of it as an earlier
// run left to do. The entry follows what was done.
ResultadoZ CloseReceivedZ(const CajaZ& key, ReceivedZ& entry, LinkLog log);

// Confirms every received Z in key order: closeWithoutSales is asked for a
// register received without sales and may decline; working is told of each
// Z before its turn. Returns the result of each Z tried.
std::map<CajaZ, ResultadoZ> ConfirmZ(ReceivedData& data,
                                     const std::function<bool(unsigned node)>& closeWithoutSales,
                                     const std::function<void(const CajaZ&)>& working, LinkLog log);

// Completes every booking an interruption left under way (a folder left
// Consolidando), without a word to the registers; working is told of each.
// Returns the result of each tried; one is completed when its entry's state
// is Consolidada.
std::map<CajaZ, ResultadoZ> FinishFamilyBookings(ReceivedData& data,
                                                 const std::function<void(const CajaZ&)>& working);

// Sets the clocks of the registers of the mask to the PC's date and time;
// the result is not reported.
void SynchronizeDateTime(NodeMask registers, LinkLog log);

#endif
