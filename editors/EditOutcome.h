// What a window says of a journalled edit, or of a run of them, in as few
// boxes as the facts need: the registers will not get the change (the
// journal refused its entries), or the change may not be on the disk (a
// record file could not be flushed). Texts in code page 850.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/Errors.h"
#include "store/JournalledEdit.h"
#include "ui/MessageBoxes.h"

namespace edit_outcome {

// A record file by its name alone, as the boxes name it.
inline std::string FileNamed(const std::string& file)
{
    return std::filesystem::path(file).filename().string();
}

// "No se pudo guardar <files> en el disco: el cambio de <what> puede no
// estar en él[los] [ni anotado para las cajas]. (<causes>)": the files whose
// flush failed, each with its cause.
inline void SayNotOnDisk(const std::vector<std::pair<std::string, ErrorRecord>>& unflushed, const std::string& what,
                         bool journalRefused)
{
    std::string files, causes;
    for (const auto& [file, cause] : unflushed) {
        files += (files.empty() ? "" : " ni ") + FileNamed(file);
        causes += (causes.empty() ? "" : "; ") + std::string(cause.context) + ": " + cause.text;
    }
    // él, ellos
    ShowError("No se pudo guardar %s en el disco: el cambio de %s puede no estar en %s%s. (%s)", files.c_str(),
              what.c_str(), unflushed.size() > 1 ? "ellos" : "\x82l",
              journalRefused ? " ni anotado para las cajas" : "", causes.c_str());
}

}  // namespace edit_outcome

// Says the outcome, naming the record as "<what>" ("IVA 1", "tecla 4Ah") and
// the record file by its name. True when the record file took the change
// (even unflushed: the window then shows what the file holds); false when it
// refused it, whose cause stays in the last-error record for the caller's
// own words.
inline bool SayEditOutcome(JournalledEdit edit, const std::string& what, const std::string& file)
{
    const ErrorRecord& error = LastErrorRecord();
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
    edit_outcome::SayNotOnDisk({{file, error}}, what, edit == JournalledEdit::NotFlushedNorJournalled);
    return true;
}

// The edits of one step of a window (an "Aceptar", a change of key, a
// deletion and what it entails, the records given to the keys), in one or
// more record files, said as one. A file's refusal is said by the caller in
// its own words; what the files took is said once at the end: the files
// whose flush failed, all in one box, or else the first edit the journal
// refused.
class EditRun
{
public:
    // Takes an edit of the record named "what" in the record file "file"
    // (written with its flush left for the end, or flushed at once); true
    // when the file took it. The edit's cause stays in the last-error
    // record.
    bool Add(JournalledEdit edit, const std::string& what, const std::string& file)
    {
        const Kept kept{LastErrorRecord(), what, edit_outcome::FileNamed(file)};
        switch (edit) {
        case JournalledEdit::Done:
            break;
        case JournalledEdit::NotMade:
            if (!refusal)
                refusal = kept;
            return false;
        case JournalledEdit::NotJournalled:
            if (!journalRefusal)
                journalRefusal = kept;
            break;
        case JournalledEdit::NotFlushedNorJournalled:
            journalRefusedUnflushed = true;
            [[fallthrough]];
        case JournalledEdit::NotFlushed:
            Unflushed(kept.file, kept.cause);
            break;
        }
        changed.insert(kept.file);
        return true;
    }

    // Takes the flush of a file, once the run's edits of it are written;
    // false when it failed. A file the run did not change has nothing of it
    // to lose.
    bool Flushed(const std::string& file, bool flushed)
    {
        const std::string name = edit_outcome::FileNamed(file);
        if (!flushed && changed.count(name) != 0)
            Unflushed(name, LastErrorRecord());
        return flushed;
    }

    // Whether a file refused an edit of the run; true puts the cause of the
    // first back in the last-error record.
    bool Refused() const
    {
        if (refusal)
            SetError(refusal->cause.code, "%s", refusal->cause.context);
        return refusal.has_value();
    }

    // Says what the files took and may have lost, in one box: every file
    // whose flush failed, naming the run's change as "<what>"; or else the
    // first edit the journal refused, named as it was added.
    void Say(const std::string& what) const
    {
        const bool journalRefused = journalRefusal.has_value() || journalRefusedUnflushed;
        if (!unflushed.empty()) {
            edit_outcome::SayNotOnDisk(unflushed, what, journalRefused);
        } else if (journalRefusal) {
            SetError(journalRefusal->cause.code, "%s", journalRefusal->cause.context);
            SayEditOutcome(JournalledEdit::NotJournalled, journalRefusal->what, journalRefusal->file);
        }
    }

private:
    struct Kept {
        ErrorRecord cause;
        std::string what;
        std::string file;
    };

    // The first failed flush of each file is its cause.
    void Unflushed(const std::string& file, const ErrorRecord& cause)
    {
        for (const auto& named : unflushed)
            if (named.first == file)
                return;
        unflushed.emplace_back(file, cause);
    }

    std::optional<Kept> refusal;
    std::optional<Kept> journalRefusal;
    bool journalRefusedUnflushed = false;
    std::set<std::string> changed;  // the files that took an edit
    std::vector<std::pair<std::string, ErrorRecord>> unflushed;
};
