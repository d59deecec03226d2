// Record files opened from arbitrary bytes, for several record types (the
// first input byte picks one; the next record-size bytes are a record to
// add, the rest is the file). Opening moves a record only for a delete mark
// that a delete of that file could have been writing, and then as that
// delete would have ended; whatever else lies in the mark's place is
// cleared. A file that opens reads back every indexed record in key order
// and finds each by its key; a record written to it is there after the file
// is opened again, and so is everything that was, and deleting it again
// leaves the others; deleting several in one batch does what deleting them
// in turn does.
//
// A first byte from 0x80 on runs a program instead (tests/store/
// RecordFileModel.h): a file of up to tens of thousands of records laid out
// in or out of key order, opened from disk into every form its index takes,
// then edits, reads and opens again, each against a plain model.
#include "FuzzSupport.h"
#include "tests/store/RecordFileModel.h"

#include "store/Catalogue.h"
#include "store/DataFile.h"
#include "store/Records.h"
#include "store/Updates.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {

template <class T>
std::string ImageOf(const T& record)
{
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

// Every indexed record in key order, each found again by its key.
template <class T>
std::vector<T> ReadAll(DataFile<T>& file)
{
    std::vector<T> records;
    const uint32_t count = file.GetCount();
    if (count == 0)
        return records;
    FUZZ_CHECK(file.Seek(0), "seek to the first of %u records", count);
    for (uint32_t i = 0; i < count; ++i) {
        T record;
        FUZZ_CHECK(file.ReadRecord(record), "record %u of %u reads: %s", i, count,
                   LastErrorRecord().context);
        if (!records.empty())
            FUZZ_CHECK(!(record < records.back()), "record %u is out of key order", i);
        records.push_back(record);
    }
    T beyond;
    FUZZ_CHECK(!file.ReadRecord(beyond), "no record after the last");
    for (const T& record : records) {
        T found;
        FUZZ_CHECK(file.Find(record) && file.ReadRecord(found) && KeysEqual(found, record),
                   "an indexed record is found by its key");
    }
    return records;
}

// The record images, in an order that ignores the slots they lie in.
template <class T>
std::multiset<std::string> Images(const std::vector<T>& records)
{
    std::multiset<std::string> images;
    for (const T& record : records)
        images.insert(ImageOf(record));
    return images;
}

// The record images in the file's slots, in slot order.
template <class T>
std::vector<std::string> Slots(const std::string& fileBytes)
{
    std::vector<std::string> slots;
    const uint32_t count = RecordsInFileOfSize(fileBytes.size(), sizeof(T));
    for (uint32_t slot = 0; slot < count; ++slot)
        slots.push_back(fileBytes.substr(RecordOffset(slot, sizeof(T)), sizeof(T)));
    return slots;
}

uint32_t Field(const std::string& bytes, size_t offset)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Whether a delete of a file of n records under the limit writes this mark
// at some point: each number c of indexed records it can have (all n within
// the limit, fewer when records are staged; a full index over the limit) and
// each hole h below c, the marks it writes in turn.
bool WrittenByADelete(const DeleteMark& mark, uint32_t n, uint32_t limit)
{
    if (mark.records != n)
        return false;
    auto indexedCount = [&](uint64_t c) { return c >= 1 && c <= n && (n <= limit || c == limit); };
    const uint64_t last = uint64_t{n} - 1;
    if (mark.tag == DeleteMarkStarted) {
        // DEL1 (h, c-1, n): the last indexed record fills the hole, unless
        // the hole is that record and a staged one or one over the limit
        // takes its place (DEL2 at once).
        const uint64_t c = uint64_t{mark.from} + 1;
        return indexedCount(c) &&
               (mark.slot < mark.from || (mark.slot == mark.from && mark.from == last));
    }
    if (mark.tag == DeleteMarkMoving) {
        // DEL2 (c-1, n-1, n) when records lie beyond the indexed ones.
        const uint64_t c = uint64_t{mark.slot} + 1;
        return indexedCount(c) && mark.from == last && mark.slot < last;
    }
    return false;
}

// The slots once a batch mark is dealt with: its whole plan carried out and
// the file cut to the records left, or a plan cut short cut off.
template <class T>
std::vector<std::string> SlotsAfterBatch(const std::string& fileBytes, const DeleteMark& mark)
{
    std::vector<std::string> slots = Slots<T>(fileBytes);
    if (slots.size() < mark.records)
        return slots;
    const uint32_t planAt = RecordOffset(mark.records, sizeof(T));
    const uint32_t planSize = BatchPlanSize(mark.slot, sizeof(T));
    uint32_t keep = mark.records;
    if (fileBytes.size() >= size_t{planAt} + planSize &&
        WholeBatchPlan(mark, reinterpret_cast<const unsigned char*>(fileBytes.data()) + planAt, sizeof(T))) {
        const auto* plan = reinterpret_cast<const unsigned char*>(fileBytes.data()) + planAt;
        for (uint32_t k = 0; k < mark.slot; ++k) {
            const BatchPlanEntry entry = BatchPlanEntryAt(plan, k, sizeof(T));
            slots[entry.slot].assign(reinterpret_cast<const char*>(entry.record), sizeof(T));
        }
        keep = mark.from;
    }
    slots.resize(std::min<size_t>(slots.size(), keep));
    return slots;
}

// Then staged records past the stored count end at a slot of zeros.
std::vector<std::string> CutAtZeros(std::vector<std::string> slots, const std::string& fileBytes)
{
    if (fileBytes.size() < 8)
        return slots;
    for (size_t slot = Field(fileBytes, 4); slot < slots.size(); ++slot)
        if (slots[slot].find_first_not_of('\0') == std::string::npos) {
            slots.resize(slot);
            break;
        }
    return slots;
}

// The slots once a delete whose mark lies there is finished or undone;
// nothing moves for anything else.
template <class T>
std::vector<std::string> SlotsAfterMark(const std::string& fileBytes, uint32_t limit)
{
    std::vector<std::string> slots = Slots<T>(fileBytes);
    if (fileBytes.size() < DeleteMarkOffset + DeleteMarkSize)
        return slots;
    const std::string bytes = fileBytes.substr(DeleteMarkOffset, DeleteMarkSize);
    DeleteMark batch;
    if (TrustedBatchMark(reinterpret_cast<const unsigned char*>(bytes.data()), DeleteMarkSize, limit, batch))
        return SlotsAfterBatch<T>(fileBytes, batch);
    const DeleteMark mark{Field(bytes, 0), Field(bytes, 4), Field(bytes, 8), Field(bytes, 12)};
    const DeleteMarkBytes written = EncodeDeleteMark(mark);
    const uint32_t n = static_cast<uint32_t>(slots.size());
    if (bytes != std::string(written.begin(), written.end()) || !WrittenByADelete(mark, n, limit))
        return slots;
    uint32_t hole = mark.slot;
    if (mark.tag == DeleteMarkStarted) {
        if (slots[mark.slot] != slots[mark.from])
            return slots;  // not moved yet: the delete did not happen
        hole = mark.from;
    }
    slots[hole] = slots.back();
    slots.pop_back();
    return slots;
}

// The slots the file holds once opened.
template <class T>
std::vector<std::string> SlotsAfterOpen(const std::string& fileBytes, uint32_t limit)
{
    return CutAtZeros(SlotsAfterMark<T>(fileBytes, limit), fileBytes);
}

template <class T>
void CheckFile(const std::string& fileBytes, const T& added)
{
    const std::string path = ScratchFolder() + "/" + FileName<T>();
    WriteWholeFile(path, fileBytes);
    const uint32_t limit = MaxRecords(path.c_str());

    auto file = std::make_unique<DataFile<T>>();
    if (!file->Open(path))
        return;  // refused with the cause recorded; nothing more to hold
    const std::string opened = ReadWholeFile(path);
    const std::vector<std::string> slots = SlotsAfterOpen<T>(fileBytes, limit);
    FUZZ_CHECK(Slots<T>(opened) == slots, "opening leaves %zu slots, %zu expected",
               Slots<T>(opened).size(), slots.size());
    FUZZ_CHECK(opened.size() < DeleteMarkOffset ||
                   opened.substr(DeleteMarkOffset, DeleteMarkSize).find_first_not_of('\0') ==
                       std::string::npos,
               "the delete mark's place is clear once the file is open");
    const std::vector<T> before = ReadAll(*file);
    FUZZ_CHECK(before.size() <= limit, "%zu records indexed over a limit of %u", before.size(), limit);

    // Writing rewrites the last record of the same key in key order, or adds
    // the record.
    std::vector<T> expected = before;
    bool present = false;
    for (size_t i = expected.size(); i-- > 0;) {
        if (KeysEqual(expected[i], added)) {
            expected[i] = added;
            present = true;
            break;
        }
    }
    if (!present)
        expected.push_back(added);
    if (!file->Write(added)) {
        FUZZ_CHECK(!present && before.size() == limit, "a write fails only on a full file: %s",
                   LastErrorRecord().context);
        return;
    }
    FUZZ_CHECK(file->GetCount() == expected.size(), "count %u after the write, %zu expected",
               file->GetCount(), expected.size());
    file = std::make_unique<DataFile<T>>();
    FUZZ_CHECK(file->Open(path), "the file opens again after a write: %s", LastErrorRecord().context);
    FUZZ_CHECK(Images(ReadAll(*file)) == Images(expected),
               "after the write and a new open the file holds what it held and the record");

    // Deleting takes that record out again.
    FUZZ_CHECK(file->Delete(added), "the written record deletes: %s", LastErrorRecord().context);
    std::multiset<std::string> left = Images(expected);
    left.erase(left.find(ImageOf(added)));
    // A record kept beyond the limit takes the freed place.
    const bool beyondLimit = slots.size() > before.size();
    const size_t count = left.size() + (beyondLimit ? 1 : 0);
    FUZZ_CHECK(file->GetCount() == count, "count %u after the deletion, %zu expected",
               file->GetCount(), count);
    file = std::make_unique<DataFile<T>>();
    FUZZ_CHECK(file->Open(path), "the file opens again after a deletion: %s",
               LastErrorRecord().context);
    const std::multiset<std::string> after = Images(ReadAll(*file));
    FUZZ_CHECK(after.size() == count && std::includes(after.begin(), after.end(), left.begin(), left.end()),
               "after the deletion the others are all there");

    // Deleting every other record and the written one (gone, or a twin's
    // key) in one batch leaves the bytes, count and cursor that deleting
    // them in turn leaves, in a copy of the file.
    std::vector<T> keys;
    const std::vector<T> now = ReadAll(*file);
    for (size_t i = 0; i < now.size(); i += 2)
        keys.push_back(now[i]);
    keys.push_back(added);
    file.reset();
    const std::string copyFolder = ScratchFolder() + "/in-turn";
    std::filesystem::create_directories(copyFolder);
    const std::string copy = copyFolder + "/" + FileName<T>();
    WriteWholeFile(copy, ReadWholeFile(path));
    DataFile<T> all, inTurn;
    FUZZ_CHECK(all.Open(path) && inTurn.Open(copy), "both copies open: %s", LastErrorRecord().context);
    for (const T& key : keys)
        inTurn.Delete(key);
    FUZZ_CHECK(all.DeleteAll(keys), "the batch deletes: %s", LastErrorRecord().context);
    FUZZ_CHECK(ReadWholeFile(path) == ReadWholeFile(copy), "the batch leaves the bytes the deletes in turn leave");
    FUZZ_CHECK(all.GetCount() == inTurn.GetCount() && all.GetPosition() == inTurn.GetPosition(),
               "the batch leaves the count and cursor the deletes in turn leave");
}

template <class T>
void Run(const uint8_t* data, size_t size)
{
    T added{};
    const size_t take = size < sizeof added ? size : sizeof added;
    std::memcpy(static_cast<void*>(&added), data, take);
    CheckFile<T>(Bytes(data + take, size - take), added);
}

// The file with its mark's place holding these bytes.
std::string WithMark(std::string file, const std::string& mark)
{
    file.resize(std::max<size_t>(file.size(), DeleteMarkOffset + mark.size()), '\0');
    return file.replace(DeleteMarkOffset, mark.size(), mark);
}

std::string MarkOf(uint32_t tag, uint32_t slot, uint32_t from, uint32_t records)
{
    const DeleteMarkBytes bytes = EncodeDeleteMark({tag, slot, from, records});
    return std::string(bytes.begin(), bytes.end());
}

// A file of each type made by the project's own code: a few records, one
// deleted; then the same file with delete marks that a delete writes, before
// and after its move, and with marks that none writes.
template <class T>
void AddSeed(SeedWriter& seeds, uint8_t selector)
{
    const std::string path = ScratchFolder() + "/" + FileName<T>();
    T added{};
    {
        DataFile<T> file;
        if (!file.Create(path, T::Schema, static_cast<unsigned>(std::size(T::Schema))))
            return;
        for (int i = 0; i < 5; ++i) {
            T record{};
            auto* bytes = reinterpret_cast<unsigned char*>(&record);
            for (size_t b = 0; b < sizeof record; ++b)
                bytes[b] = static_cast<unsigned char>('0' + (i * 7 + b) % 10);
            file.Write(record);
            if (i == 2)
                added = record;
        }
        file.Delete(added);
    }
    const std::string head = std::string(1, static_cast<char>(selector)) + ImageOf(added);
    const std::string file = ReadWholeFile(path);
    seeds.Add(head + file);

    const uint32_t n = RecordsInFileOfSize(file.size(), sizeof(T));
    if (n < 2)
        return;
    std::string moved = file;  // the last record already in slot 0
    moved.replace(RecordOffset(0, sizeof(T)), sizeof(T),
                  file.substr(RecordOffset(n - 1, sizeof(T)), sizeof(T)));
    std::string badCheck = MarkOf(DeleteMarkMoving, 0, n - 1, n);
    badCheck.back() ^= 1;
    const std::string marked[] = {
        WithMark(file, MarkOf(DeleteMarkStarted, 0, n - 1, n)),
        WithMark(moved, MarkOf(DeleteMarkStarted, 0, n - 1, n)),
        WithMark(file, MarkOf(DeleteMarkMoving, 0, n - 1, n)),
        WithMark(file, MarkOf(DeleteMarkStarted, 0, 0, n)),
        WithMark(file, MarkOf(DeleteMarkMoving, n - 1, n - 1, n)),
        WithMark(file, badCheck),
        WithMark(file, "DEL1 not a mark at all"),
    };
    for (const std::string& bytes : marked)
        seeds.Add(head + bytes);
}

}  // namespace

#define QVX_FUZZ_TYPES(X) \
    X(PLU) X(IVA) X(Customer) X(BottleLink) X(Preference) X(Message) X(ConsolidadoFamilias) X(Updates::Record)

// Programs over each type's shapes: the last record deleted, then written
// again or followed by a new key, read and opened again; then steps drawn
// at random.
template <class T>
void AddProgramSeeds(SeedWriter& seeds, uint8_t selector, std::vector<uint32_t> sizes)
{
    using Model = RecordFileModel<T>;
    std::mt19937 random(selector);
    for (uint32_t records : sizes) {
        for (int layout = 0; layout < Model::Layouts; ++layout) {
            std::string program = std::string(1, static_cast<char>(0x80 | selector)) +
                                  Model::Shape(records, static_cast<typename Model::Layout>(layout),
                                               static_cast<uint8_t>(random()), 1 + layout % 2, layout == 2);
            program += Model::Step(Model::Delete, Model::LastSlot, 0);
            program += Model::Step(Model::Write, layout % 2 == 0 ? Model::AfterAll : Model::Lately, 0);
            program += Model::Step(Model::Find, Model::AfterAll, 0);
            program += Model::Step(Model::Delete, Model::ChunkEdge, 6);
            program += Model::Step(Model::Write, Model::Between, 512);
            program += Model::Step(Model::Reopen, Model::Existing, 0);
            for (int i = 0; i < 40; ++i)
                program += Model::Step(static_cast<typename Model::Op>(random() % Model::Ops),
                                       static_cast<typename Model::Aim>(random() % Model::Aims),
                                       static_cast<uint16_t>(random()));
            seeds.Add(program);
        }
    }
}

void MakeSeeds(SeedWriter& seeds)
{
    uint8_t selector = 0;
#define X(T) AddSeed<T>(seeds, selector++);
    QVX_FUZZ_TYPES(X)
#undef X
    AddProgramSeeds<Updates::Record>(seeds, 0, {3000, 5000, 12000});
    AddProgramSeeds<PLU>(seeds, 1, {4096, 9000});
    AddProgramSeeds<ConsolidadoFamilias>(seeds, 2, {5000, 21000});
    AddProgramSeeds<Customer>(seeds, 3, {2000});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    uint8_t choice = data[0];
    if (choice >= 0x80) {
        const std::string failure = RunRecordFileProgram(ScratchFolder(), data, size);
        FUZZ_CHECK(failure.empty(), "%s", failure.c_str());
        return 0;
    }
    uint8_t selector = 0;
#define X(T)                            \
    if (choice % 8 == selector++) {     \
        Run<T>(data + 1, size - 1);     \
        return 0;                       \
    }
    QVX_FUZZ_TYPES(X)
#undef X
    return 0;
}
