#include "store/Updates.h"

#include "base/Errors.h"
#include "base/TextConversion.h"
#include "store/Catalogue.h"
#include "store/DataFile.h"
#include "store/DatafileRegistry.h"
#include "store/TargetNodes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <tuple>

namespace {

using Record = Updates::Record;
constexpr size_t KeyBytes = sizeof(Record::Key);

// The key bytes of an entry that the supersede rule compares: the first k
// of its file's key length (all 20 for a code the catalogue lacks).
int KeyLengthOf(int filecode)
{
    const DatafileTableRow* row = FindDatafileRow(filecode);
    return row != nullptr ? static_cast<int>(std::min<uint32_t>(row->keyLength, KeyBytes))
                          : static_cast<int>(KeyBytes);
}

// The same for a code that must be in the catalogue (the program ends
// otherwise).
int CatalogueKeyLength(int filecode)
{
    return std::min(KeyLengthByFilecode(filecode), static_cast<int>(KeyBytes));
}

struct ChangeKey {
    int node;
    int filecode;
    std::array<uint8_t, KeyBytes> key{};

    ChangeKey(const Record& entry, int keyLength) : node(entry.Node), filecode(entry.Filecode)
    {
        std::memcpy(key.data(), entry.Key, static_cast<size_t>(keyLength));
    }
    bool operator<(const ChangeKey& other) const
    {
        return std::tie(node, filecode, key) < std::tie(other.node, other.filecode, other.key);
    }
};

using NodeFile = std::pair<int, int>;
using Numbers = std::set<uint32_t>;

// updates.f in memory, kept in step with the shared file object by every
// journal operation, so that no operation has to read the whole journal.
// It is read again from the file when the registry's objects changed or the
// file's count is not the one the journal left.
class JournalMirror {
public:
    void Sync(DataFile<Record>* file)
    {
        if (file != file_ || generation_ != DatafileRegistryGeneration() ||
            file->GetCount() != expectedCount_)
            Rebuild(file);
    }

    void Added(const Record& entry)
    {
        Index(entry);
        ++expectedCount_;
    }

    void Removed(uint32_t number)
    {
        auto found = entries_.find(number);
        if (found != entries_.end()) {
            const Record& entry = found->second;
            Unindex(changes_, ChangeKey(entry, KeyLengthOf(entry.Filecode)), number,
                    entry.UpdateType != Updates::WholeFile);
            Unindex(wholeFiles_, NodeFile(entry.Node, entry.Filecode), number,
                    entry.UpdateType == Updates::WholeFile);
            Unindex(byNodeFile_, NodeFile(entry.Node, entry.Filecode), number, true);
            Unindex(byNode_, static_cast<int>(entry.Node), number, true);
            entries_.erase(found);
        }
        --expectedCount_;
    }

    // After a failure the file may hold anything: read it again next time.
    void Invalidate() { file_ = nullptr; }

    const std::map<uint32_t, Record>& Entries() const { return entries_; }

    // The lowest Number held under a key, or NoNumber.
    template <class Key>
    static uint32_t Lowest(const std::map<Key, Numbers>& map, const Key& key)
    {
        auto found = map.find(key);
        return found == map.end() ? NoNumber : *found->second.begin();
    }

    const std::map<ChangeKey, Numbers>& Changes() const { return changes_; }
    const std::map<NodeFile, Numbers>& WholeFiles() const { return wholeFiles_; }
    const std::map<NodeFile, Numbers>& ByNodeFile() const { return byNodeFile_; }
    const std::map<int, Numbers>& ByNode() const { return byNode_; }

    static constexpr uint32_t NoNumber = UINT32_MAX;

private:
    void Rebuild(DataFile<Record>* file)
    {
        entries_.clear();
        changes_.clear();
        wholeFiles_.clear();
        byNodeFile_.clear();
        byNode_.clear();
        // A read that fails ends the scan as if the end had been reached.
        uint32_t count = file->GetCount();
        if (count > 0 && file->Seek(0)) {
            Record entry;
            for (uint32_t i = 0; i < count && file->ReadRecord(entry); ++i)
                Index(entry);
        }
        file_ = file;
        generation_ = DatafileRegistryGeneration();
        expectedCount_ = count;
    }

    void Index(const Record& entry)
    {
        const uint32_t number = entry.Number;
        entries_[number] = entry;
        if (entry.UpdateType == Updates::WholeFile)
            wholeFiles_[NodeFile(entry.Node, entry.Filecode)].insert(number);
        else
            changes_[ChangeKey(entry, KeyLengthOf(entry.Filecode))].insert(number);
        byNodeFile_[NodeFile(entry.Node, entry.Filecode)].insert(number);
        byNode_[entry.Node].insert(number);
    }

    template <class Key>
    static void Unindex(std::map<Key, Numbers>& map, const Key& key, uint32_t number, bool held)
    {
        if (!held)
            return;
        auto found = map.find(key);
        if (found == map.end())
            return;
        found->second.erase(number);
        if (found->second.empty())
            map.erase(found);
    }

    DataFile<Record>* file_ = nullptr;
    unsigned generation_ = 0;
    uint32_t expectedCount_ = 0;
    std::map<uint32_t, Record> entries_;
    std::map<ChangeKey, Numbers> changes_;   // deletions and changes
    std::map<NodeFile, Numbers> wholeFiles_; // whole-file entries
    std::map<NodeFile, Numbers> byNodeFile_;
    std::map<int, Numbers> byNode_;
};

JournalMirror Mirror;

Record WholeFileEntry(uint32_t number, int node, int filecode)
{
    Record entry{};
    entry.Number = number;
    entry.Node = static_cast<uint8_t>(node);
    entry.Filecode = static_cast<uint16_t>(filecode);
    entry.UpdateType = Updates::WholeFile;
    return entry;
}

}  // namespace

Updates::Updates() : file_(GetDataFile<Record>(false)), nextNumber_(0)
{
    // A damaged updates.f is restored or recreated silently.
    Mirror.Sync(file_);
    const auto& entries = Mirror.Entries();
    if (!entries.empty())
        nextNumber_ = uint64_t{entries.rbegin()->first} + 1;
}

Updates::~Updates() = default;

// Numbers are unique and increasing: past the last one no entry can be added.
static bool NumberingExhausted(const std::string& fileName)
{
    return SetError(2, "%s: Numeraci\xA2n de cambios agotada", InMessage(fileName).c_str());
}

// Raised past the highest Number in the file first: other journal objects
// may have added entries since this one was made.
uint64_t Updates::NextNumber()
{
    Mirror.Sync(file_);
    const auto& entries = Mirror.Entries();
    if (!entries.empty() && uint64_t{entries.rbegin()->first} + 1 > nextNumber_)
        nextNumber_ = uint64_t{entries.rbegin()->first} + 1;
    return nextNumber_;
}

bool Updates::TakeNumber(uint32_t& number)
{
    // A Number that wrapped to 0 would overwrite the oldest pending change.
    if (NextNumber() > UINT32_MAX)
        return NumberingExhausted(file_->GetName());
    number = static_cast<uint32_t>(nextNumber_++);
    return true;
}

bool Updates::WriteEntry(const Record& entry)
{
    Mirror.Sync(file_);
    if (!file_->Write(entry)) {
        Mirror.Invalidate();
        return false;
    }
    Mirror.Added(entry);
    return true;
}

// One batch, flushed by its commit: a change's entries are on the disk
// before the record file takes the change, and before what they supersede
// goes.
bool Updates::WriteEntries(const std::vector<Record>& entries)
{
    if (entries.empty())
        return true;
    Mirror.Sync(file_);
    if (!file_->PutAll(entries) || !file_->Commit()) {
        Mirror.Invalidate();
        return false;
    }
    for (const Record& entry : entries)
        Mirror.Added(entry);
    return true;
}

bool Updates::DeleteEntry(uint32_t number)
{
    Mirror.Sync(file_);
    if (Mirror.Entries().count(number) == 0)
        return false;
    Record key{};
    key.Number = number;
    if (!file_->Delete(key)) {
        Mirror.Invalidate();
        return false;
    }
    Mirror.Removed(number);
    return true;
}

bool Updates::DeleteEntries(const std::set<uint32_t>& numbers)
{
    Mirror.Sync(file_);
    std::vector<Record> keys;
    for (uint32_t number : numbers) {
        if (Mirror.Entries().count(number) == 0)
            continue;
        Record key{};
        key.Number = number;
        keys.push_back(key);
    }
    if (keys.empty())
        return true;
    const uint32_t before = file_->GetCount();
    if (!file_->DeleteAll(keys) || before - file_->GetCount() != keys.size()) {
        Mirror.Invalidate();
        return false;
    }
    for (const Record& key : keys)
        Mirror.Removed(key.Number);
    return true;
}

bool Updates::AddChange(int filecode, const void* record)
{
    return AddForTargets(filecode, record, AdditionOrChange);
}

bool Updates::AddDeletion(int filecode, const void* record)
{
    return AddForTargets(filecode, record, Deletion);
}

bool Updates::AddForTargets(int filecode, const void* record, int type)
{
    // 1.
    auto targets = ReadTargetNodes();
    int keyLength = CatalogueKeyLength(filecode);

    // 2.
    std::vector<Record> entries;
    for (unsigned node : targets) {
        Record entry{};
        if (!TakeNumber(entry.Number))
            return false;
        entry.Node = static_cast<uint8_t>(node);
        entry.Filecode = static_cast<uint16_t>(filecode);
        entry.UpdateType = static_cast<uint8_t>(type);
        std::memcpy(entry.Key, record, static_cast<size_t>(keyLength));
        entries.push_back(entry);
    }
    return InsertAll(entries, keyLength);
}

bool Updates::Insert(Record& entry, int keyLength)
{
    return InsertAll({entry}, keyLength);
}

// The new entries are on the disk before the older ones they replace go: a
// power cut in between leaves both, and the change is sent once more, never
// lost. An entry a pending whole file absorbs is not written.
bool Updates::InsertAll(const std::vector<Record>& entries, int keyLength)
{
    std::vector<Record> written;
    for (const Record& entry : entries)
        if (!WholeFilePending(entry))
            written.push_back(entry);
    if (!WriteEntries(written))
        return false;
    // What they supersede goes in one batch. A removal that fails leaves
    // older entries that are sent again, which does no harm.
    std::set<uint32_t> older;
    for (const Record& entry : entries)
        Superseded(entry, keyLength, older);
    DeleteEntries(older);
    return true;
}

bool Updates::WholeFilePending(const Record& entry)
{
    Mirror.Sync(file_);
    const NodeFile nodeFile(entry.Node, entry.Filecode);
    return JournalMirror::Lowest(Mirror.WholeFiles(), nodeFile) != JournalMirror::NoNumber;
}

// Every entry of the same register, file and key older than the entry and
// than the register's first pending whole file of that file.
void Updates::Superseded(const Record& entry, int keyLength, std::set<uint32_t>& numbers)
{
    Mirror.Sync(file_);
    const int k = std::clamp(keyLength, 0, static_cast<int>(KeyBytes));
    const NodeFile nodeFile(entry.Node, entry.Filecode);
    const uint32_t below = std::min(JournalMirror::Lowest(Mirror.WholeFiles(), nodeFile), entry.Number);
    if (k == KeyLengthOf(entry.Filecode)) {
        const auto found = Mirror.Changes().find(ChangeKey(entry, k));
        if (found != Mirror.Changes().end())
            numbers.insert(found->second.begin(), found->second.lower_bound(below));
        return;
    }
    const auto found = Mirror.ByNodeFile().find(nodeFile);
    if (found == Mirror.ByNodeFile().end())
        return;
    for (auto number = found->second.begin(); number != found->second.lower_bound(below); ++number) {
        const Record& e = Mirror.Entries().at(*number);
        if (e.UpdateType != Updates::WholeFile && std::memcmp(e.Key, entry.Key, static_cast<size_t>(k)) == 0)
            numbers.insert(*number);
    }
}

bool Updates::ScheduleNode(int node)
{
    // Nothing is purged unless every whole-file entry can be numbered.
    if (NextNumber() + TransmitFileCodes().size() > uint64_t{UINT32_MAX} + 1)
        return NumberingExhausted(file_->GetName());
    // 1. The whole files, written directly without the supersede check, are
    // on the disk before the node's older entries go: a power cut in between
    // leaves both, never the node without its changes.
    std::vector<Record> wholeFiles;
    uint32_t first = JournalMirror::NoNumber;
    for (int filecode : TransmitFileCodes()) {
        uint32_t number = 0;
        if (!TakeNumber(number))
            return false;
        first = std::min(first, number);
        wholeFiles.push_back(WholeFileEntry(number, node, filecode));
    }
    if (!WriteEntries(wholeFiles))
        return false;
    // 2. Numbers grow: every older entry of the node is below the first new one.
    Mirror.Sync(file_);
    std::set<uint32_t> older;
    if (auto found = Mirror.ByNode().find(node); found != Mirror.ByNode().end())
        older = Numbers(found->second.begin(), found->second.lower_bound(first));
    return DeleteEntries(older);
}

bool Updates::PurgeNode(int node)
{
    Mirror.Sync(file_);
    if (auto found = Mirror.ByNode().find(node); found != Mirror.ByNode().end())
        DeleteEntries(Numbers(found->second));
    Mirror.Sync(file_);
    return JournalMirror::Lowest(Mirror.ByNode(), node) == JournalMirror::NoNumber;
}

bool Updates::RemoveFirstOfNode(int node)
{
    Mirror.Sync(file_);
    uint32_t first = JournalMirror::Lowest(Mirror.ByNode(), node);
    return first != JournalMirror::NoNumber && DeleteEntry(first);
}

bool Updates::AddWholeFile(int filecode, int node)
{
    uint32_t number = 0;
    return TakeNumber(number) && WriteEntry(WholeFileEntry(number, node, filecode));
}

bool Updates::PurgeFile(int filecode, int node)
{
    return RemoveFileEntriesBelow(filecode, node, JournalMirror::NoNumber);
}

bool Updates::ReplaceByWholeFile(int filecode, int node)
{
    uint32_t number = 0;
    if (!TakeNumber(number) || !WriteEntry(WholeFileEntry(number, node, filecode)))
        return false;
    // Numbers grow: every other entry of the file is older than the new one.
    return RemoveFileEntriesBelow(filecode, node, number);
}

bool Updates::RemoveFileEntriesBelow(int filecode, int node, uint32_t number)
{
    Mirror.Sync(file_);
    auto found = Mirror.ByNodeFile().find(NodeFile(node, filecode));
    if (found == Mirror.ByNodeFile().end())
        return true;
    return DeleteEntries(Numbers(found->second.begin(), found->second.lower_bound(number)));
}

Updates::SummaryMap Updates::Summary()
{
    Mirror.Sync(file_);
    SummaryMap summary;
    for (const auto& numbered : Mirror.Entries())
        summary[numbered.second.Node][numbered.second.UpdateType].push_back(numbered.first);
    return summary;
}

Updates::Record Updates::Get(uint32_t number)
{
    Record key{};
    key.Number = number;
    Record entry{};
    if (!file_->Find(key) || !file_->ReadRecord(entry))
        return Record{};
    return entry;
}

bool Updates::Remove(uint32_t number)
{
    return DeleteEntry(number);
}

bool Updates::Remove(const std::set<uint32_t>& numbers)
{
    return DeleteEntries(numbers);
}

bool Updates::SameChange(const Record& a, const Record& b)
{
    if (a.Filecode != b.Filecode || a.UpdateType != b.UpdateType)
        return false;
    if (a.UpdateType == WholeFile)
        return true;
    int keyLength = CatalogueKeyLength(a.Filecode);
    return std::memcmp(a.Key, b.Key, static_cast<size_t>(keyLength)) == 0;
}
