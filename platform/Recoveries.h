// What a next run mends of a change that a crash or a power cut cut short,
// counted for the tests that cut changes short: they tell which mendings
// each of their cases ran, and see a sample that stops reaching one. The
// program only counts.
#ifndef QVX_PLATFORM_RECOVERIES_H
#define QVX_PLATFORM_RECOVERIES_H

namespace platform {

enum class Recovery {
    // A record file as it opens (store/engine/).
    TornHeader,        // shorter than its header (never written, or empty)
    DeleteUndone,      // a delete's mark, nothing moved yet: cleared
    DeleteFinished,    // a delete's record moved: the file cut
    StrayMarkCleared,  // a mark no delete of the file could have left as it is
    BatchRedone,       // a batch's whole plan carried out again, the file cut
    BatchPlanCutOff,   // a batch's plan cut short: nothing moved, cut off
    BatchMarkCleared,  // a batch whose file was cut already
    ZeroSlotCut,       // records past the count cut at a slot of zeros
    CountRaised,       // a count below the records held
    // A record file that does not open (store/DatafileRegistry).
    RestoredFromCopy,  // its backup or default copied over it
    CreatedEmpty,      // no copy that opens: created empty
    // A received sales folder as the next confirmation finds it (sales/).
    BookedFolderRemoved,  // Consolidada: what is left of it removed
    UnkeptFolderRemoved,  // nothing worth keeping: removed
    CloseSettled,         // Cerrando: settled by what the register holds
    BookingResumed,       // Consolidando: the booking completed
    // The installer (setup/).
    InstallResumed,  // an install or uninstall left under way
    Count
};

void NoteRecovery(Recovery recovery);
// Those noted by this process since it started (a child forked from it
// starts from its parent's).
unsigned long RecoveriesNoted(Recovery recovery);
// Its name in the tests' reports.
const char* RecoveryName(Recovery recovery);

}  // namespace platform

#endif
