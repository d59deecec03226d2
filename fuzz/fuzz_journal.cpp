// The change journal over an updates.f of arbitrary bytes, worked on by
// operations the input chooses. Every operation completes; on a journal
// whose Numbers are unique, new entries are numbered above all others, a
// journalled change leaves each target register one entry for that file and
// key (none when a whole file of it is pending first), an entry inserted
// with any key length leaves what a rescan of the journal does, purges and
// removals take out what they name, and what the journal reports is what
// the file holds.
#include "FuzzSupport.h"

#include "base/Errors.h"
#include "base/IniFile.h"
#include "store/Catalogue.h"
#include "store/DatafileRegistry.h"
#include "store/Records.h"
#include "store/Updates.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

namespace {

using Entry = Updates::Record;

const std::string& JournalPath()
{
    static const std::string path = ScratchFolder() + "/updates.f";
    return path;
}

// The entries as they lie in updates.f.
std::vector<Entry> EntriesOnDisk()
{
    const std::string bytes = ReadWholeFile(JournalPath());
    std::vector<Entry> entries;
    const uint32_t count = RecordsInFileOfSize(bytes.size(), sizeof(Entry));
    for (uint32_t slot = 0; slot < count; ++slot) {
        Entry entry;
        std::memcpy(&entry, bytes.data() + RecordOffset(slot, sizeof(Entry)), sizeof entry);
        entries.push_back(entry);
    }
    return entries;
}

bool NumbersUnique(const std::vector<Entry>& entries)
{
    std::set<uint32_t> numbers;
    for (const Entry& entry : entries)
        numbers.insert(entry.Number);
    return numbers.size() == entries.size();
}

uint32_t HighestNumber(const std::vector<Entry>& entries)
{
    uint32_t highest = 0;
    for (const Entry& entry : entries)
        highest = std::max(highest, entry.Number);
    return highest;
}

const int Filecodes[] = {3, 7, 11, 15};  // cajeros.f, iva.f, plu.f, prefs.f
const unsigned Targets[] = {1, 3};

// above: the highest Number before the operation, -1 for none.
void CheckChange(int filecode, const unsigned char* record, int type, int64_t above)
{
    const size_t keyLength = std::min<size_t>(KeyLengthByFilecode(filecode), sizeof(Entry::Key));
    const std::vector<Entry> entries = EntriesOnDisk();
    for (unsigned node : Targets) {
        uint32_t firstWholeFile = UINT32_MAX;
        for (const Entry& e : entries) {
            if (e.Node == node && e.Filecode == filecode && e.UpdateType == Updates::WholeFile)
                firstWholeFile = std::min(firstWholeFile, e.Number);
        }
        int same = 0, sameBeforeWholeFile = 0;
        bool newest = false;
        for (const Entry& e : entries) {
            if (e.Node != node || e.Filecode != filecode || e.UpdateType == Updates::WholeFile ||
                std::memcmp(e.Key, record, keyLength) != 0)
                continue;
            ++same;
            if (e.Number < firstWholeFile)
                ++sameBeforeWholeFile;
            if (static_cast<int64_t>(e.Number) > above && e.UpdateType == type)
                newest = true;
        }
        if (firstWholeFile == UINT32_MAX)
            FUZZ_CHECK(same == 1 && newest, "node %u file %d: %d entries of the key, new one %d", node,
                       filecode, same, newest);
        else
            FUZZ_CHECK(sameBeforeWholeFile == 0, "node %u file %d: a change before a pending whole file",
                       node, filecode);
    }
}

// The journal after Insert of the entry with key length k, by the rescan
// the journal's rules describe: the register's entries in Number order, the
// first of them of the entry's file decides; a same key (its first k bytes)
// is removed and the scan starts again, a whole file drops the entry.
std::vector<Entry> InsertedByRescan(std::vector<Entry> entries, const Entry& entry, size_t k)
{
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.Number < b.Number; });
    for (;;) {
        auto decides = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) {
            return e.Node == entry.Node && e.Filecode == entry.Filecode &&
                   (e.UpdateType == Updates::WholeFile || std::memcmp(e.Key, entry.Key, k) == 0);
        });
        if (decides == entries.end()) {
            entries.push_back(entry);
            return entries;
        }
        if (decides->UpdateType == Updates::WholeFile)
            return entries;
        entries.erase(decides);
    }
}

std::vector<std::string> Images(const std::vector<Entry>& entries)
{
    std::vector<std::string> images;
    for (const Entry& e : entries)
        images.emplace_back(reinterpret_cast<const char*>(&e), sizeof e);
    std::sort(images.begin(), images.end());
    return images;
}

// The journal works on updates.f of the working folder: the scratch folder,
// with two target registers.
void EnterScratchFolder()
{
    static const bool ready = [] {
        if (::chdir(ScratchFolder().c_str()) != 0)
            std::abort();
        HostSettings.SetString("Communications", "TargetNodes", "1,3");
        return true;
    }();
    (void)ready;
}

}  // namespace

void MakeSeeds(SeedWriter& seeds)
{
    EnterScratchFolder();
    // Journals made by the journal itself, and the operations after them.
    for (int variant = 0; variant < 2; ++variant) {
        CloseAllDatafiles();
        std::remove(JournalPath().c_str());
        {
            Updates journal;
            PLU article(1001.0);
            journal.AddChange(PLU::DatafileCode, &article);
            article.SetCode(1002.0);
            journal.AddDeletion(PLU::DatafileCode, &article);
            if (variant == 1)
                journal.AddWholeFile(Cajero::DatafileCode, 3);
        }
        CloseAllDatafiles();
        const std::string file = ReadWholeFile(JournalPath());
        std::string ops;
        for (int i = 0; i < 8; ++i)
            ops += std::string{static_cast<char>(i), static_cast<char>(i * 37), '\x01', '\x02', '\x03'};
        // FuzzedDataProvider takes plain bytes from the front and the
        // operation bytes from the back: the file first, then the operations.
        seeds.Add(std::string(1, static_cast<char>(file.size() >> 8)) +
                  std::string(1, static_cast<char>(file.size())) + file + ops);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EnterScratchFolder();

    FuzzedDataProvider input(data, size);
    const size_t fileSize = input.ConsumeIntegralInRange<size_t>(0, 4096);
    const std::string file = input.ConsumeBytesAsString(fileSize);

    // Nothing is left of the last input: no backup to restore from either.
    CloseAllDatafiles();
    for (const char* name : {"updates.bak", "updates.err", "updates.def"})
        std::remove((ScratchFolder() + "/" + name).c_str());
    WriteWholeFile(JournalPath(), file);

    Updates journal;
    // The checks hold for journals as the program keeps them: Numbers unique.
    // Near the last Number an entry may be refused (never numbered over an
    // older one), so success is only asked for while Numbers are left.
    const std::vector<Entry> start = EntriesOnDisk();
    const bool unique = NumbersUnique(start);
    for (int step = 0; step < 16 && input.remaining_bytes() > 0; ++step) {
        const std::vector<Entry> before = EntriesOnDisk();
        const int64_t above = before.empty() ? -1 : static_cast<int64_t>(HighestNumber(before));
        const bool room = above < static_cast<int64_t>(UINT32_MAX) - 64;
        const int filecode = input.PickValueInArray(Filecodes);
        const unsigned node = input.ConsumeIntegralInRange<unsigned>(0, 33);
        unsigned char record[32] = {};
        const std::string key = input.ConsumeBytesAsString(6);
        std::memcpy(record, key.data(), key.size());

        switch (input.ConsumeIntegralInRange<int>(0, 8)) {
        case 0:
        case 1: {
            const int type = input.ConsumeBool() ? Updates::AdditionOrChange : Updates::Deletion;
            const bool journalled = type == Updates::Deletion ? journal.AddDeletion(filecode, record)
                                                              : journal.AddChange(filecode, record);
            FUZZ_CHECK(journalled || !room, "a change is journalled");
            if (unique && room)
                CheckChange(filecode, record, type, above);
            break;
        }
        case 2:
            FUZZ_CHECK(journal.AddWholeFile(filecode, static_cast<int>(node)) || !room,
                       "a whole file is journalled");
            if (unique && room) {
                const std::vector<Entry> after = EntriesOnDisk();
                FUZZ_CHECK(std::any_of(after.begin(), after.end(),
                                       [&](const Entry& e) {
                                           return static_cast<int64_t>(e.Number) > above &&
                                                  e.Node == static_cast<uint8_t>(node) &&
                                                  e.Filecode == filecode &&
                                                  e.UpdateType == Updates::WholeFile;
                                       }),
                           "the whole-file entry is there, numbered above the others");
            }
            break;
        case 3:
            FUZZ_CHECK(journal.PurgeFile(filecode, static_cast<int>(node)) || !unique, "a purge is done");
            if (unique) {
                for (const Entry& e : EntriesOnDisk())
                    FUZZ_CHECK(e.Node != node || e.Filecode != filecode, "a purged file keeps an entry");
            }
            break;
        case 4:
            journal.RemoveFirstOfNode(static_cast<int>(node));
            break;
        case 5:
            if (!before.empty())
                journal.Remove(before[node % before.size()].Number);
            break;
        case 6:
            if (journal.ScheduleNode(static_cast<int>(node)) && unique) {
                std::multiset<int> files;
                for (const Entry& e : EntriesOnDisk()) {
                    if (e.Node == static_cast<uint8_t>(node)) {
                        FUZZ_CHECK(e.UpdateType == Updates::WholeFile, "a scheduled node keeps a change");
                        files.insert(e.Filecode);
                    }
                }
                const std::vector<int> sent = TransmitFileCodes();
                FUZZ_CHECK(files == std::multiset<int>(sent.begin(), sent.end()),
                           "a scheduled node gets one whole file of each file sent");
            }
            break;
        case 7: {
            const bool replaced = journal.ReplaceByWholeFile(filecode, static_cast<int>(node));
            FUZZ_CHECK(replaced || !room, "a whole file takes the place of the file's entries");
            if (unique && replaced) {
                unsigned left = 0;
                for (const Entry& e : EntriesOnDisk()) {
                    if (e.Node != static_cast<uint8_t>(node) || e.Filecode != filecode)
                        continue;
                    ++left;
                    FUZZ_CHECK(e.UpdateType == Updates::WholeFile && static_cast<int64_t>(e.Number) > above,
                               "the file's one entry is the new whole file");
                }
                FUZZ_CHECK(left == 1, "%u entries of the file left, 1 expected", left);
            }
            break;
        }
        case 8: {
            // A caller's own key length, shorter or longer than the file's.
            const int k = input.ConsumeIntegralInRange<int>(0, sizeof(Entry::Key));
            Entry entry{};
            entry.Number = static_cast<uint32_t>(above + 1);
            entry.Node = static_cast<uint8_t>(node);
            entry.Filecode = static_cast<uint16_t>(filecode);
            entry.UpdateType = input.ConsumeBool() ? Updates::AdditionOrChange : Updates::Deletion;
            std::memcpy(entry.Key, record, sizeof entry.Key);
            Entry inserted = entry;
            const bool written = journal.Insert(inserted, k);
            if (unique && room) {
                FUZZ_CHECK(written, "an entry is inserted: %s", LastErrorRecord().context);
                FUZZ_CHECK(Images(EntriesOnDisk()) == Images(InsertedByRescan(before, entry, k)),
                           "Insert with key length %d leaves what the rescan does", k);
            }
            break;
        }
        default:
            break;
        }

        // What the journal reports is what the file holds.
        if (unique) {
            const std::vector<Entry> after = EntriesOnDisk();
            FUZZ_CHECK(NumbersUnique(after), "Numbers stay unique");
            size_t reported = 0;
            for (const auto& [reportedNode, types] : journal.Summary()) {
                for (const auto& [type, numbers] : types) {
                    reported += numbers.size();
                    for (uint32_t number : numbers) {
                        const Entry entry = journal.Get(number);
                        FUZZ_CHECK(entry.Number == number && entry.Node == reportedNode &&
                                       entry.UpdateType == type,
                                   "entry %u as the summary has it", number);
                    }
                }
            }
            FUZZ_CHECK(reported == after.size(), "the summary has %zu entries, the file %zu", reported,
                       after.size());
        }
    }
    return 0;
}
