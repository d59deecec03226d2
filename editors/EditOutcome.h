// What a window says of a journalled edit, in one box: the registers will not
// get the change (the journal refused its entries), or the change may not be
// on the disk (its record file could not be flushed). Texts in code page 850.
#pragma once

#include <filesystem>
#include <string>

#include "base/Errors.h"
#include "store/JournalledEdit.h"
#include "ui/MessageBoxes.h"

// Says the outcome, naming the record as "<what>" ("IVA 1", "tecla 4Ah") and
// the record file by its name. True when the record file took the change
// (even unflushed: the window then shows what the file holds); false when it
// refused it, whose cause stays in the last-error record for the caller's
// own words.
inline bool SayEditOutcome(JournalledEdit edit, const std::string& what, const std::string& file)
{
    const ErrorRecord& error = LastErrorRecord();
    const std::string name = std::filesystem::path(file).filename().string();
    switch (edit) {
    case JournalledEdit::Done:
        return true;
    case JournalledEdit::NotMade:
        return false;
    case JournalledEdit::NotJournalled:
        ShowError("No se pudo anotar el cambio de %s para las cajas: (%s: %s)", what.c_str(), error.context,
                  error.text);
        return true;
    case JournalledEdit::NotFlushed:
    case JournalledEdit::NotFlushedNorJournalled:
        break;
    }
    // él; ni
    ShowError("No se pudo guardar %s en el disco: el cambio de %s puede no estar en \x82l%s. (%s: %s)",
              name.c_str(), what.c_str(),
              edit == JournalledEdit::NotFlushedNorJournalled ? " ni anotado para las cajas" : "", error.context,
              error.text);
    return true;
}
