/*
 * Counts each recovery kind in an array of atomics indexed by the enum, so notes from any thread
 * add up without a lock. Relaxed order suffices because each count is read on its own and orders
 * nothing else. RecoveryName gives the text the tests report.
 */
#include "platform/Recoveries.h"

#include <atomic>

namespace platform {

namespace {

// Static storage starts every counter at zero; Count sizes the array, so each kind declared before
// Count has a slot.
std::atomic<unsigned long> noted[static_cast<int>(Recovery::Count)];

}  // namespace

void NoteRecovery(Recovery recovery)
{
    noted[static_cast<int>(recovery)].fetch_add(1, std::memory_order_relaxed);
}

unsigned long RecoveriesNoted(Recovery recovery)
{
    return noted[static_cast<int>(recovery)].load(std::memory_order_relaxed);
}

const char* RecoveryName(Recovery recovery)
{
    switch (recovery) {
    case Recovery::TornHeader: return "torn header";
    case Recovery::DeleteUndone: return "delete undone";
    case Recovery::DeleteFinished: return "delete finished";
    case Recovery::StrayMarkCleared: return "stray mark cleared";
    case Recovery::BatchRedone: return "batch redone";
    case Recovery::BatchPlanCutOff: return "batch plan cut off";
    case Recovery::BatchMarkCleared: return "batch mark cleared";
    case Recovery::ZeroSlotCut: return "slot of zeros cut";
    case Recovery::CountRaised: return "count raised";
    case Recovery::RestoredFromCopy: return "restored from copy";
    case Recovery::CreatedEmpty: return "created empty";
    case Recovery::BookedFolderRemoved: return "booked folder removed";
    case Recovery::UnkeptFolderRemoved: return "unkept folder removed";
    case Recovery::CloseSettled: return "close settled";
    case Recovery::BookingResumed: return "booking resumed";
    case Recovery::InstallResumed: return "install resumed";
    case Recovery::Count: break;
    }
    // Reached for Count itself or a value outside the enum.
    return "?";
}

}  // namespace platform
