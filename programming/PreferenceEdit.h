// How the programming windows say the edit of a preference, in one box, as
// editors/EditOutcome.h says an edit.
#pragma once

#include <string>

#include "base/Errors.h"
#include "editors/EditOutcome.h"
#include "store/Catalogue.h"
#include "store/JournalledEdit.h"
#include "store/Records.h"
#include "ui/MessageBoxes.h"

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
