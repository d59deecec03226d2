#include "link/uiUpdate.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "base/Errors.h"
#include "base/TextConversion.h"
#include "link/CommLink.h"
#include "link/FileTransfer.h"
#include "store/Catalogue.h"
#include "store/DatafileOperations.h"
#include "store/TargetNodes.h"
#include "ui/WidgetHelpers.h"

namespace
{

const char* const NotSentText = "No transmitido";
const char* const OkText = "OK";
const char* const CompleteText = "Transmisi\xA2" "n completa.";  // Transmisión

// The dialog whose status label the link's messages go to.
uiUpdate* StatusDialog = nullptr;

// Entries that carry the same change, for different registers.
struct ChangeGroup {
    std::vector<Updates::Record> entries;
};

// What a group sends: what the file holds for one key, or a whole file.
// Entries of a key carry the same thing whatever their kind (a change and a
// deletion both send the file's state), so this is Updates::SameChange less
// the kind: one frame for all their registers. A tag keeps a one-byte key
// apart from a kind.
std::string ChangeKey(const Updates::Record& entry)
{
    std::string key(reinterpret_cast<const char*>(&entry.Filecode), sizeof entry.Filecode);
    if (entry.UpdateType == Updates::AdditionOrChange || entry.UpdateType == Updates::Deletion) {
        const int length = KeyLengthByFilecode(entry.Filecode);
        key += 'k';
        key.append(reinterpret_cast<const char*>(entry.Key),
                   static_cast<size_t>(length > 0 && length <= 20 ? length : 20));
    } else {
        key += 't';
        key += static_cast<char>(entry.UpdateType);
    }
    return key;
}

// Groups in the order of their first entries; within a group, entries in the
// order given (node order).
std::vector<ChangeGroup> BuildGroups(Updates& journal, const std::vector<uint32_t>& entries)
{
    std::vector<ChangeGroup> groups;
    std::map<std::string, size_t> byChange;
    for (uint32_t number : entries) {
        Updates::Record entry = journal.Get(number);
        if (entry.Number != number)
            continue;  // gone since the tree was built
        auto found = byChange.emplace(ChangeKey(entry), groups.size());
        if (found.second)
            groups.emplace_back();
        groups[found.first->second].entries.push_back(entry);
    }
    return groups;
}

// One run's bookkeeping: who failed, who took what, and which result rows
// already show something worse than "OK".
class JournalRun
{
public:
    JournalRun(Updates& runJournal, const JournalRunView& runView) : journal(runJournal), view(runView) {}

    bool Send(const std::vector<uint32_t>& entries)
    {
        for (const ChangeGroup& group : BuildGroups(journal, entries))
            SendGroup(group);
        EndUpdate();
        return !anyFailed;
    }

private:
    void Show(unsigned node, int fileCode, const char* text)
    {
        // Within a run a row that shows a failure keeps it: a later "OK" of the
        // same register and file does not hide it.
        const std::pair<unsigned, int> row(node, fileCode);
        if (std::strcmp(text, OkText) == 0) {
            if (marked.count(row) != 0)
                return;
        } else {
            marked.insert(row);
        }
        if (view.result)
            view.result(node, fileCode, text);
    }

    void Progress(const char* text)
    {
        if (view.progress)
            view.progress(text);
    }

    void SendGroup(const ChangeGroup& group)
    {
        // 1. Registers that failed earlier in the run are left out; a group
        // that has none left is skipped, the later groups still go.
        NodeMask mask = 0;
        for (const Updates::Record& entry : group.entries)
            if ((failed & NodeBit(entry.Node)) == 0)
                mask |= NodeBit(entry.Node);
        if (mask == 0)
            return;

        // 2-3.
        const Updates::Record& first = group.entries.front();
        const int fileCode = first.Filecode;
        const int keyLength = KeyLengthByFilecode(fileCode);
        int32_t results[32] = {};
        switch (first.UpdateType) {
        case Updates::AdditionOrChange:
        case Updates::Deletion: {
            // An entry names a key to bring up to date, not what became of
            // it: an edit is journalled before its record is written, and a
            // cut in between leaves the entry beside the file's old state.
            // So the registers get what the file holds for the key now (U),
            // or its deletion (D) when it holds nothing.
            std::vector<unsigned char> record(static_cast<size_t>(RecordLengthByFilecode(fileCode)) + 20, 0);
            std::memcpy(record.data(), first.Key, static_cast<size_t>(keyLength));
            SetError(0, nullptr);
            const int length = FindByFilecode(fileCode, record.data());
            if (length == 0 && LastErrorRecord().code != 0) {
                // The file cannot say what it holds: nothing is sent (a
                // deletion would take a record it may hold from every
                // register), and the entries wait for a later run.
                const char* why = ErrorText(LastErrorRecord().code);
                for (const Updates::Record& entry : group.entries)
                    if ((mask & NodeBit(entry.Node)) != 0)
                        Show(entry.Node, fileCode, why);
                anyFailed = true;
                return;
            }
            CommLink link(mask, view.log);
            if (length > 0)
                link.PutRecord(fileCode, record.data(), static_cast<size_t>(length));
            else
                link.DeleteRecord(fileCode, first.Key, static_cast<size_t>(keyLength));
            std::memcpy(results, link.result, sizeof results);
            break;
        }
        default: {
            const char* description = DescriptionByFilecode(fileCode);
            FileSendResult sent = SendWholeFile(mask, fileCode, view.log, [&](unsigned percent) {
                char text[128];
                std::snprintf(text, sizeof text, "%s: %u%%", description, percent);
                Progress(text);
            });
            Progress("");
            std::memcpy(results, sent.result, sizeof results);
            break;
        }
        }

        // 4. Entries leave the journal once their register has taken E too.
        for (const Updates::Record& entry : group.entries) {
            const NodeMask bit = NodeBit(entry.Node);
            if ((mask & bit) == 0)
                continue;
            const int32_t code = results[entry.Node - 1];
            if (code == 0) {
                Show(entry.Node, fileCode, OkText);
                taken[entry.Node].push_back(entry.Number);
                takenFiles[entry.Node].insert(fileCode);
                accepted |= bit;
            } else {
                Show(entry.Node, fileCode, ErrorText(code));
                failed |= bit;
                anyFailed = true;
            }
        }
    }

    // 6. E to every register that took something; one that does not take it
    // keeps its entries, and its files show why.
    void EndUpdate()
    {
        if (accepted == 0)
            return;
        CommLink link(accepted, view.log);
        link.EndUpdate();
        // One batch for every register that took E: an entry whose removal
        // a power cut undoes is sent again, which does no harm.
        std::set<uint32_t> sent;
        for (unsigned node = 1; node <= 32; ++node) {
            if ((accepted & NodeBit(node)) == 0)
                continue;
            const int32_t code = link.result[node - 1];
            if (code == 0) {
                sent.insert(taken[node].begin(), taken[node].end());
                continue;
            }
            for (int fileCode : takenFiles[node])
                Show(node, fileCode, ErrorText(code));
            anyFailed = true;
        }
        journal.Remove(sent);
    }

    Updates& journal;
    const JournalRunView& view;
    NodeMask failed = 0;
    NodeMask accepted = 0;
    bool anyFailed = false;
    std::map<unsigned, std::vector<uint32_t>> taken;
    std::map<unsigned, std::set<int>> takenFiles;
    std::set<std::pair<unsigned, int>> marked;
};

// "%u %s%s": 1 registro, 3 registros, 2 archivos.
Glib::ustring CountText(unsigned count, int updateType)
{
    char text[64];
    std::snprintf(text, sizeof text, "%u %s%s", count,
                  updateType == Updates::WholeFile ? "archivo" : "registro", count == 1 ? "" : "s");
    return text;
}

}  // namespace

bool SendJournal(Updates& journal, const std::vector<uint32_t>& entries, const JournalRunView& view)
{
    JournalRun run(journal, view);
    return run.Send(entries);
}

uiUpdate::uiUpdate()
    : mainBox(false, 5),
      bottomBox(false, 5),
      transmit("_Actualizar", true),
      close("_Cerrar", true)
{
    // 2.
    set_title(OemToUtf8("Actualizaci\xA2" "n de cajas"));  // Actualización
    set_border_width(5);
    set_default_size(800, 500);
    maximize();

    // 3-6. The journal tree fills the window.
    add(mainBox);
    PackScrolledList(mainBox, scroller);
    model = Gtk::TreeStore::create(columns);
    view.set_model(model);
    view.get_selection()->set_mode(Gtk::SELECTION_SINGLE);
    SetupColumns();
    Refresh();
    scroller.add(view);

    // 7. Progress, status and the buttons, "_Actualizar" rightmost.
    mainBox.pack_start(bottomBox, Gtk::PACK_SHRINK);
    bottomBox.pack_start(progressLabel, Gtk::PACK_SHRINK);
    bottomBox.pack_start(statusLabel, Gtk::PACK_SHRINK);
    bottomBox.pack_start(buttonBox, Gtk::PACK_EXPAND_WIDGET);
    FillButtonRow(buttonBox, {&close, &transmit});

    // 8-9.
    transmit.signal_clicked().connect(sigc::mem_fun(*this, &uiUpdate::OnTransmit));
    close.signal_clicked().connect(sigc::mem_fun(*this, &uiUpdate::OnClose));
    StatusDialog = this;
}

uiUpdate::~uiUpdate()
{
    if (StatusDialog == this)
        StatusDialog = nullptr;
}

void uiUpdate::SetupColumns()
{
    view.append_column("Caja", columns.node);
    view.append_column("Novedad", columns.description);
    view.append_column("Altas/Modificaciones", columns.changes);
    view.append_column("Bajas", columns.deletions);
    view.append_column("Archivos completos", columns.wholeFiles);
    view.append_column("Resultado", columns.result);
    view.append_column("", columns.empty);
    if (Gtk::CellRenderer* cell = view.get_column_cell_renderer(0))
        cell->property_xalign() = 1.0;
}

void uiUpdate::Refresh()
{
    // 1-2.
    shown.clear();
    model->clear();
    const std::set<unsigned> targets = ReadTargetNodes();
    const Updates::SummaryMap summary = journal.Summary();

    // 3. A node row per target register, a file row per file under it.
    unsigned nodeRows = 0;
    for (const auto& node : summary) {
        if (targets.count(static_cast<unsigned>(node.first)) == 0) {
            journal.PurgeNode(node.first);
            continue;
        }
        // File code -> kind -> Numbers.
        std::map<int, std::map<int, std::vector<uint32_t>>> byFile;
        for (const auto& kind : node.second)
            for (uint32_t number : kind.second)
                byFile[journal.Get(number).Filecode][kind.first].push_back(number);

        Gtk::TreeRow nodeRow = *model->append();
        nodeRow[columns.node] = static_cast<unsigned>(node.first);
        ++nodeRows;
        for (const auto& file : byFile) {
            Gtk::TreeRow fileRow = *model->append(nodeRow.children());
            fileRow[columns.node] = static_cast<unsigned>(node.first);
            fileRow[columns.description] = OemToUtf8(DescriptionByFilecode(file.first));
            fileRow[columns.result] = NotSentText;
            for (const auto& kind : file.second) {
                const Gtk::TreeModelColumn<Glib::ustring>& cell =
                    kind.first == Updates::Deletion ? columns.deletions
                    : kind.first == Updates::WholeFile ? columns.wholeFiles
                                                        : columns.changes;
                const unsigned count = static_cast<unsigned>(kind.second.size());
                fileRow[cell] = CountText(count, kind.first);
                const Glib::ustring sum = nodeRow[cell];
                nodeRow[cell] = CountText(static_cast<unsigned>(std::strtoul(sum.c_str(), nullptr, 10)) + count,
                                          kind.first);
                shown.insert(shown.end(), kind.second.begin(), kind.second.end());
            }
        }
    }

    // 4.
    if (nodeRows <= 14)
        view.expand_all();
}

void uiUpdate::SetResult(unsigned node, unsigned fileCode, const Glib::ustring& text)
{
    const Glib::ustring description = OemToUtf8(DescriptionByFilecode(static_cast<int>(fileCode)));
    for (Gtk::TreeRow nodeRow : model->children())
        for (Gtk::TreeRow fileRow : nodeRow.children())
            if (fileRow[columns.node] == node && fileRow[columns.description] == description) {
                fileRow[columns.result] = text;
                nodeRow[columns.result] = text;
                return;
            }
}

void uiUpdate::ShowStatus(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (StatusDialog != nullptr)
        StatusDialog->statusLabel.set_text(text);
    FlushEvents();
}

void uiUpdate::ShowProgress(const char* text)
{
    progressLabel.set_text(OemToUtf8(text));
    FlushEvents();
}

void uiUpdate::OnTransmit()
{
    // 1-3.
    Refresh();
    if (shown.empty())
        return;

    // 4. The list stays scrollable; the buttons wait and closing is refused.
    const uiWidgetSet keep = {&mainBox, &bottomBox, &progressLabel, &statusLabel, &scroller, &view};
    BeginBusy(keep);
    progressLabel.set_text("");

    // 5-6.
    JournalRunView runView;
    runView.log = &uiUpdate::ShowStatus;
    runView.result = [this](unsigned node, int fileCode, const char* text) {
        SetResult(node, static_cast<unsigned>(fileCode), OemToUtf8(text));
    };
    runView.progress = [this](const char* text) { ShowProgress(text); };
    if (SendJournal(journal, shown, runView)) {
        progressLabel.set_text(OemToUtf8(CompleteText));
        statusLabel.set_text("");
    }

    // 7.
    EndBusy(uiWidgetSet());
}

void uiUpdate::OnClose()
{
    Close();
}
