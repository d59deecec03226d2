// How the programming windows say the edits that are not one record's alone:
// a run of edits of one file flushed once at its end, and the edit of a
// preference. Each is said in one box, as editors/EditOutcome.h says an edit.
#pragma once

#include <string>

#include "base/Errors.h"
#include "editors/EditOutcome.h"
#include "store/Catalogue.h"
#include "store/JournalledEdit.h"
#include "store/Records.h"
#include "ui/MessageBoxes.h"

// The edits of one record file made with EditFlush::Later, then its one
// flush: what the file took comes out as one edit's outcome, so that a window
// says it once however many edits the run made.
class EditRun
{
public:
    // Takes an edit of the run; the causes of its first refusal and of its
    // first journal refusal are kept.
    void Add(JournalledEdit edit)
    {
        if (edit == JournalledEdit::NotMade && !refused) {
            refused = true;
            refusal = LastErrorRecord();
        } else if (edit == JournalledEdit::NotJournalled && !journalRefused) {
            journalRefused = true;
            journalRefusal = LastErrorRecord();
        }
    }

    // Whether the file refused an edit of the run; true puts the cause of
    // the first back in the last-error record.
    bool Refused() const
    {
        if (refused)
            SetError(refusal.code, "%s", refusal.context);
        return refused;
    }

    // The outcome of what the file took, given whether its flush put it on
    // the disk; its cause in the last-error record (a failed flush's own).
    JournalledEdit Flushed(bool flushed) const
    {
        if (!flushed)
            return journalRefused ? JournalledEdit::NotFlushedNorJournalled : JournalledEdit::NotFlushed;
        if (!journalRefused)
            return JournalledEdit::Done;
        SetError(journalRefusal.code, "%s", journalRefusal.context);
        return JournalledEdit::NotJournalled;
    }

private:
    bool refused = false;
    bool journalRefused = false;
    ErrorRecord refusal{};
    ErrorRecord journalRefusal{};
};

// Says the outcome of an edit of prefs.f, naming the setting as "<what>": a
// refused write in the store's warning, anything else as SayEditOutcome says
// it. True when prefs.f took the edit.
inline bool SayPreferenceEdit(JournalledEdit edit, const std::string& what)
{
    if (edit != JournalledEdit::NotMade)
        return SayEditOutcome(edit, what, FileName<Preference>());
    WarnLastError(true);
    return false;
}
