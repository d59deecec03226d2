// A record file against a plain model of its slots and key order, driven by
// a program of bytes: first the shape of a file written to disk and opened
// (its record type, its size, how far its slots stand from key order, equal
// keys), then writes, puts, commits, deletes, finds, reads in key order,
// appends, clears and opens again, each checked against the model as it is
// done. Large files open into compact chunks, out of order ones into dense
// chunks, records out of place wait in their chunks; the keys the edits
// take aim at the last slot, the chunks' edges and the keys added lately.
// The model test runs random programs, fuzz_datafile the ones it finds.
#pragma once

#include "base/Errors.h"
#include "store/Catalogue.h"
#include "store/DataFile.h"
#include "store/Records.h"
#include "store/Updates.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

// Records of each type made from a key number k, whose order is the key
// order, and a stamp byte that tells two records of one key apart.
template <class T>
struct ModelKeys;

template <>
struct ModelKeys<Updates::Record> {
    static Updates::Record Make(uint32_t k, uint8_t stamp)
    {
        Updates::Record entry{};
        entry.Number = k;
        entry.Node = stamp;
        return entry;
    }
    static uint32_t Key(const Updates::Record& entry) { return entry.Number; }
    static uint8_t Stamp(const Updates::Record& entry) { return entry.Node; }
};

template <>
struct ModelKeys<PLU> {
    static PLU Make(uint32_t k, uint8_t stamp)
    {
        PLU article;
        std::memcpy(article.Codigo.bytes, &k, 4);
        article.IVA = stamp;
        return article;
    }
    static uint32_t Key(const PLU& article)
    {
        return static_cast<uint32_t>(ArticleCodeValue(article.Codigo.bytes));
    }
    static uint8_t Stamp(const PLU& article) { return article.IVA; }
};

// A day for every 256 keys (the calendar's order of the packed date, not a
// real date), the family the rest.
template <>
struct ModelKeys<ConsolidadoFamilias> {
    static constexpr uint32_t FirstDay = 0x20040000;
    static ConsolidadoFamilias Make(uint32_t k, uint8_t stamp)
    {
        ConsolidadoFamilias sales;
        const uint32_t day = FirstDay + (k >> 8);
        sales.Fecha = (day >> 16) | ((day >> 8) & 0xFF) << 16 | (day & 0xFF) << 24;
        sales.Familia = static_cast<uint16_t>(k & 0xFF);
        sales.Cantidad = stamp;
        return sales;
    }
    static uint32_t Key(const ConsolidadoFamilias& sales)
    {
        return (ChronologicalDate(sales.Fecha) - FirstDay) << 8 | sales.Familia;
    }
    static uint8_t Stamp(const ConsolidadoFamilias& sales) { return static_cast<uint8_t>(sales.Cantidad); }
};

// Text keys: decimal digits, compared as text.
template <>
struct ModelKeys<Customer> {
    static Customer Make(uint32_t k, uint8_t stamp)
    {
        Customer customer;
        std::snprintf(customer.ID, sizeof customer.ID, "%012u", k);
        customer.Type = stamp;
        return customer;
    }
    static uint32_t Key(const Customer& customer)
    {
        return static_cast<uint32_t>(std::strtoul(customer.ID, nullptr, 10));
    }
    static uint8_t Stamp(const Customer& customer) { return customer.Type; }
};

template <class T>
class RecordFileModel {
public:
    using Keys = ModelKeys<T>;
    struct Record {
        uint32_t key;
        uint8_t stamp;
    };
    // The shapes a program's first bytes choose.
    enum Layout { InKeyOrder, MovedToTheEnd, Deleted, Rotated, Shuffled, Swapped, Layouts };
    enum Op { Write, Put, Commit, Delete, Find, Read, Reopen, DeleteAll, PutAll, Append, Clear, Ops };
    enum Aim { Existing, Between, AfterAll, LastSlot, ChunkEdge, Lately, Raw, Aims };
    static constexpr uint32_t MostRecords = 32000;

    explicit RecordFileModel(std::string path) : path_(std::move(path)), limit_(MaxRecords(path_.c_str())) {}

    // Bytes of a program's shape: records (of at most the file's limit and
    // MostRecords), layout, its parameter, key spacing (1 to 4) with equal
    // keys (twins) or not.
    static std::string Shape(uint32_t records, Layout layout, uint8_t parameter, uint8_t spacing, bool twins)
    {
        const uint8_t keys = static_cast<uint8_t>((spacing - 1) & 3) | (twins ? 4 : 0);
        return {static_cast<char>(records & 0xFF), static_cast<char>(records >> 8 & 0xFF),
                static_cast<char>(records >> 16 & 0xFF), static_cast<char>(layout), static_cast<char>(parameter),
                static_cast<char>(keys)};
    }
    static std::string Step(Op op, Aim aim, uint16_t argument)
    {
        return {static_cast<char>(op + Ops * aim), static_cast<char>(argument & 0xFF),
                static_cast<char>(argument >> 8)};
    }

    // Empty when every step agreed with the model; otherwise what did not.
    std::string Run(const uint8_t* program, size_t size)
    {
        at_ = program;
        left_ = size;
        if (!MakeFile() || !Open())
            return failure_;
        for (step_ = 0; left_ >= 3; ++step_) {
            const uint8_t op = Byte();
            const uint16_t argument = static_cast<uint16_t>(Byte() | Byte() << 8);
            if (!Do(static_cast<Op>(op % Ops), static_cast<Aim>(op / Ops % Aims), argument))
                return failure_;
        }
        if (!CheckAll())
            return failure_;
        CommitModel();
        file_.reset();
        if (!Open() || !CheckAll())
            return failure_;
        return "";
    }

private:
    uint8_t Byte()
    {
        if (left_ == 0)
            return 0;
        --left_;
        return *at_++;
    }

    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char text[512];
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(text, sizeof text, format, arguments);
        va_end(arguments);
        failure_ = "step " + std::to_string(step_) + ": " + text + " (last error: " + LastErrorRecord().context + ")";
        return false;
    }

    // ---- the model ----

    uint32_t Total() const { return static_cast<uint32_t>(slots_.size()); }
    // The first position whose key orders after k.
    size_t UpperBound(uint32_t k) const
    {
        return static_cast<size_t>(std::upper_bound(order_.begin(), order_.end(), k,
                                                    [this](uint32_t key, uint32_t slot) { return key < slots_[slot].key; }) -
                                   order_.begin());
    }
    // The last position of k, or -1.
    int64_t LastPosition(uint32_t k) const
    {
        const size_t after = UpperBound(k);
        return after > 0 && slots_[order_[after - 1]].key == k ? static_cast<int64_t>(after - 1) : -1;
    }
    // As an open orders them: by key, equal keys by slot.
    void SortModel()
    {
        order_.resize(slots_.size());
        std::iota(order_.begin(), order_.end(), 0u);
        std::stable_sort(order_.begin(), order_.end(),
                         [this](uint32_t a, uint32_t b) { return slots_[a].key < slots_[b].key; });
        count_ = Total();
        mark_ = -1;
    }
    // The staged records join in (key, slot) order, each after the equal keys.
    void CommitModel()
    {
        if (count_ == Total())
            return;
        mark_ = -1;
        std::vector<uint32_t> staged(Total() - count_);
        std::iota(staged.begin(), staged.end(), count_);
        std::stable_sort(staged.begin(), staged.end(),
                         [this](uint32_t a, uint32_t b) { return slots_[a].key < slots_[b].key; });
        for (uint32_t slot : staged)
            order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(UpperBound(slots_[slot].key)), slot);
        count_ = Total();
    }
    // A delete of the record at a position: the last indexed record fills
    // its slot, the last staged one the last indexed slot.
    void DeleteModel(size_t position)
    {
        const uint32_t hole = order_[position], last = count_ - 1;
        order_.erase(order_.begin() + static_cast<std::ptrdiff_t>(position));
        if (hole != last) {
            *std::find(order_.begin(), order_.end(), last) = hole;
            slots_[hole] = slots_[last];
        }
        slots_[last] = slots_.back();
        slots_.pop_back();
        --count_;
        mark_ = -1;
    }

    // ---- the shape ----

    bool MakeFile()
    {
        uint32_t records = Byte();
        records |= Byte() << 8;
        records |= Byte() << 16;
        records %= std::min(limit_, MostRecords) + 1;
        const uint8_t layout = Byte() % Layouts, parameter = Byte(), keys = Byte();
        const uint32_t spacing = 1 + (keys & 3), base = (keys >> 3) * 1000u;
        std::mt19937 random(parameter);
        slots_.clear();
        for (uint32_t i = 0; i < records; ++i) {
            // Every (7 + parameter % 32)th record shares the key before it.
            const bool twin = (keys & 4) != 0 && i > 0 && i % (7 + parameter % 32) == 0;
            slots_.push_back({twin ? slots_.back().key : base + i * spacing, static_cast<uint8_t>(1 + i % 200)});
        }
        const uint32_t n = records;
        if (n > 1) {
            switch (layout) {
            case MovedToTheEnd: {
                // Records written again at the end, as after deletes.
                const uint32_t every = std::max(2u, n / (1 + parameter % 64));
                std::vector<Record> moved, kept;
                for (uint32_t i = 0; i < n; ++i)
                    (i % every == every / 2 ? moved : kept).push_back(slots_[i]);
                kept.insert(kept.end(), moved.begin(), moved.end());
                slots_ = kept;
                break;
            }
            case Deleted:
                // The holes of deletes, filled with the last records.
                for (uint32_t i = 0; i < 1u + parameter % 64 && slots_.size() > 1; ++i) {
                    const size_t hole = random() % slots_.size();
                    slots_[hole] = slots_.back();
                    slots_.pop_back();
                }
                break;
            case Rotated:
                std::rotate(slots_.begin(), slots_.begin() + random() % n, slots_.end());
                break;
            case Shuffled:
                std::shuffle(slots_.begin(), slots_.end(), random);
                break;
            case Swapped:
                for (uint32_t i = 0; i < 1u + parameter % 64; ++i) {
                    const size_t a = random() % n;
                    std::swap(slots_[a], slots_[(a + 1 + random() % 3) % n]);
                }
                break;
            default:
                break;
            }
        }
        // The file as the format lays it out.
        const FieldDescriptor* fields = nullptr;
        unsigned fieldCount = 0;
        FieldSchema<T>(fields, fieldCount);
        const DatafileHeader header = MakeDatafileHeader(fields, fieldCount);
        std::string bytes(reinterpret_cast<const char*>(&header), DatafileHeaderSize);
        for (uint32_t slot = 0; slot < slots_.size(); ++slot) {
            bytes.resize(RecordOffset(slot, sizeof(T)), '\0');
            const T record = Keys::Make(slots_[slot].key, slots_[slot].stamp);
            bytes.append(reinterpret_cast<const char*>(&record), sizeof record);
        }
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return out.good() || Fail("the file cannot be written");
    }

    bool Open()
    {
        file_ = std::make_unique<DataFile<T>>();
        if (!file_->Open(path_))
            return Fail("the file does not open");
        SortModel();
        return file_->GetCount() == count_ || Fail("count %u at the open, %u expected", file_->GetCount(), count_);
    }

    // ---- the steps ----

    uint32_t Aimed(Aim aim, uint16_t argument)
    {
        const uint32_t greatest = order_.empty() ? 0 : slots_[order_.back()].key;
        auto at = [this](size_t position) { return slots_[order_[std::min(position, order_.size() - 1)]].key; };
        switch (order_.empty() && aim != Raw && aim != Lately ? AfterAll : aim) {
        case Existing:
            return at(argument % order_.size());
        case Between:
            return at(argument % order_.size()) + 1;
        case AfterAll:
            return greatest + 1 + argument % 3;
        case LastSlot:
            return slots_[count_ > 0 ? count_ - 1 : 0].key;
        case ChunkEdge: {
            // Either side of a multiple of 512 (compact runs) or 1024 (dense chunks).
            const size_t edge = (argument >> 2) % (order_.size() / 512 + 1) * 512;
            return at(edge + (argument & 3) >= 2 ? edge + (argument & 3) - 2 : 0);
        }
        case Lately:
            return lately_.empty() ? argument : lately_[argument % lately_.size()];
        default:
            return argument;
        }
    }

    void Added(uint32_t k)
    {
        lately_.push_back(k);
        if (lately_.size() > 16)
            lately_.erase(lately_.begin());
    }

    bool ModelPut(uint32_t k, uint8_t stamp, bool done)
    {
        const int64_t position = LastPosition(k);
        if (position >= 0) {
            slots_[order_[static_cast<size_t>(position)]].stamp = stamp;
            mark_ = position;
            return done || Fail("put of present key %u fails", k);
        }
        if (Total() >= limit_)
            return !done || Fail("put of %u into a full file succeeds", k);
        if (!done)
            return Fail("put of new key %u fails", k);
        slots_.push_back({k, stamp});
        Added(k);
        return true;
    }

    bool Do(Op op, Aim aim, uint16_t argument)
    {
        const uint8_t stamp = static_cast<uint8_t>(201 + step_ % 55);
        const uint32_t k = Aimed(aim, argument);
        switch (op) {
        case Write: {
            const bool done = file_->Write(Keys::Make(k, stamp));
            CommitModel();
            const int64_t position = LastPosition(k);
            if (position >= 0) {
                slots_[order_[static_cast<size_t>(position)]].stamp = stamp;
                mark_ = position;
                if (!done)
                    return Fail("write of present key %u fails", k);
            } else if (count_ >= limit_) {
                if (done)
                    return Fail("write of %u into a full file succeeds", k);
            } else {
                if (!done)
                    return Fail("write of new key %u fails", k);
                slots_.push_back({k, stamp});
                order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(UpperBound(k)), count_);
                ++count_;
                mark_ = -1;
                Added(k);
            }
            break;
        }
        case Put:
            if (!ModelPut(k, stamp, file_->Put(Keys::Make(k, stamp))))
                return false;
            break;
        case PutAll: {
            // A few keys from k on, in turn; the first refused ends it.
            std::vector<T> records;
            for (uint32_t i = 0; i < 1u + argument % 5; ++i)
                records.push_back(Keys::Make(k + i * (1 + argument % 3), stamp));
            const bool done = file_->PutAll(records);
            bool all = true;
            for (const T& record : records) {
                const uint32_t key = Keys::Key(record);
                const bool fits = LastPosition(key) >= 0 || Total() < limit_;
                if (!fits) {
                    all = false;
                    break;
                }
                ModelPut(key, stamp, true);
            }
            if (done != all)
                return Fail("put of %zu keys from %u: %d, %d expected", records.size(), k, done, all);
            break;
        }
        case Commit:
            if (!file_->Commit())
                return Fail("commit fails");
            CommitModel();
            break;
        case Delete: {
            const int64_t position = LastPosition(k);
            if (file_->Delete(Keys::Make(k, 0)) != (position >= 0))
                return Fail("delete of %u: %s", k, position >= 0 ? "fails" : "finds a key not there");
            if (position >= 0)
                DeleteModel(static_cast<size_t>(position));
            break;
        }
        case DeleteAll: {
            std::vector<T> keys;
            for (uint32_t i = 0; i < 1u + argument % 6; ++i) {
                const uint32_t key = i % 2 == 0 ? k + i / 2 : Aimed(static_cast<Aim>(i % Aims), argument + 13 * i);
                keys.push_back(Keys::Make(key, 0));
            }
            if (!file_->DeleteAll(keys))
                return Fail("delete of %zu keys from %u fails", keys.size(), k);
            for (const T& key : keys) {
                const int64_t position = LastPosition(Keys::Key(key));
                if (position >= 0)
                    DeleteModel(static_cast<size_t>(position));
            }
            break;
        }
        case Find: {
            const bool atMark = mark_ >= 0 && slots_[order_[static_cast<size_t>(mark_)]].key == k;
            const int64_t position = atMark ? mark_ : LastPosition(k);
            if (file_->Find(Keys::Make(k, 0)) != (position >= 0))
                return Fail("find of %u: %s", k, position >= 0 ? "not found" : "found, not there");
            if (position >= 0) {
                T record;
                if (!file_->ReadRecord(record))
                    return Fail("the found record of %u does not read", k);
                mark_ = position;
                const Record& expected = slots_[order_[static_cast<size_t>(position)]];
                if (Keys::Key(record) != k || Keys::Stamp(record) != expected.stamp)
                    return Fail("find of %u gives %u/%u, %u/%u expected", k, Keys::Key(record),
                                Keys::Stamp(record), k, expected.stamp);
            }
            break;
        }
        case Read:
            if (!order_.empty() && !ReadOn(static_cast<uint32_t>(std::max<int64_t>(0, std::min<int64_t>(
                                                UpperBound(k), static_cast<int64_t>(order_.size()) - 1))),
                                            1 + argument % 40))
                return false;
            break;
        case Reopen:
            if (!CheckAll())
                return false;
            file_.reset();
            {
                // The mark of the last delete is cleared once the file closes.
                std::ifstream in(path_, std::ios::binary);
                std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                if (bytes.size() >= DeleteMarkOffset + DeleteMarkSize &&
                    bytes.find_first_not_of('\0', DeleteMarkOffset) < DeleteMarkOffset + DeleteMarkSize)
                    return Fail("a delete mark is left in a closed file");
                // Closed, the file's count covers every record it holds,
                // staged ones too.
                uint32_t header = 0;
                if (bytes.size() >= 8)
                    std::memcpy(&header, bytes.data() + 4, 4);
                if (header != Total())
                    return Fail("the closed file's header counts %u, %u expected", header, Total());
            }
            if (!Open() || !CheckAll())
                return false;
            break;
        case Append: {
            // Only at the end of the key order: an append before it leaves
            // the index unsorted, as the format has always allowed.
            CommitModel();
            const uint32_t greatest = order_.empty() ? 0 : slots_[order_.back()].key;
            const uint32_t key = order_.empty() ? k : greatest + argument % 2;
            const bool done = file_->Append(Keys::Make(key, stamp));
            if (count_ >= limit_) {
                if (done)
                    return Fail("append of %u to a full file succeeds", key);
                break;
            }
            if (!done)
                return Fail("append of %u fails", key);
            slots_.push_back({key, stamp});
            mark_ = count_;
            order_.push_back(count_++);
            Added(key);
            break;
        }
        case Clear:
            if (argument % 16 != 0)
                break;
            file_->Clear();
            slots_.clear();
            order_.clear();
            count_ = 0;
            mark_ = -1;
            break;
        default:
            break;
        }
        if (file_->GetCount() != count_)
            return Fail("count %u, %u expected", file_->GetCount(), count_);
        return true;
    }

    // Reads n records in key order from a position.
    bool ReadOn(uint32_t from, uint32_t n)
    {
        if (!file_->Seek(from))
            return Fail("seek to %u of %u fails", from, count_);
        for (uint32_t p = from; p < from + n && p < count_; ++p) {
            T record;
            if (!file_->ReadRecord(record))
                return Fail("record %u of %u does not read", p, count_);
            mark_ = p;
            const Record& expected = slots_[order_[p]];
            if (Keys::Key(record) != expected.key || Keys::Stamp(record) != expected.stamp)
                return Fail("record %u is %u/%u, %u/%u expected", p, Keys::Key(record), Keys::Stamp(record),
                            expected.key, expected.stamp);
        }
        return true;
    }

    // Every record in key order, the file's slots and its header's count.
    bool CheckAll()
    {
        if (file_->GetCount() != count_)
            return Fail("count %u, %u expected", file_->GetCount(), count_);
        if (count_ > 0 && !ReadOn(0, count_))
            return false;
        T beyond;
        if (file_->ReadRecord(beyond))
            return Fail("a record reads after the last");
        std::ifstream in(path_, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const uint32_t onDisk = RecordsInFileOfSize(bytes.size(), sizeof(T));
        if (onDisk != Total())
            return Fail("%u records on disk, %u expected", onDisk, Total());
        uint32_t header = 0;
        if (bytes.size() >= 8)
            std::memcpy(&header, bytes.data() + 4, 4);
        // Open, it may leave out records written since the last flush.
        if (header > Total())
            return Fail("the header counts %u, no more than %u expected", header, Total());
        for (uint32_t slot = 0; slot < onDisk; ++slot) {
            T record;
            std::memcpy(static_cast<void*>(&record), bytes.data() + RecordOffset(slot, sizeof(T)), sizeof record);
            if (Keys::Key(record) != slots_[slot].key || Keys::Stamp(record) != slots_[slot].stamp)
                return Fail("slot %u holds %u/%u, %u/%u expected", slot, Keys::Key(record), Keys::Stamp(record),
                            slots_[slot].key, slots_[slot].stamp);
        }
        return true;
    }

    std::string path_;
    uint32_t limit_;
    const uint8_t* at_ = nullptr;
    size_t left_ = 0;
    size_t step_ = 0;
    std::string failure_;
    std::vector<Record> slots_;    // every record on disk, indexed and staged
    uint32_t count_ = 0;           // of them indexed: the slots below
    std::vector<uint32_t> order_;  // indexed slots in key order
    // The position of the current record, or -1: a find of its key stops
    // there, also when a later record shares the key.
    int64_t mark_ = -1;
    std::vector<uint32_t> lately_; // keys added lately
    std::unique_ptr<DataFile<T>> file_;
};

// A program as fuzz_datafile takes it: its first byte (0x80 on) picks the
// record type, the file lies in the folder. Empty, or what disagreed.
inline std::string RunRecordFileProgram(const std::string& folder, const uint8_t* data, size_t size)
{
    if (size < 1)
        return "";
    auto run = [&](auto model) { return model.Run(data + 1, size - 1); };
    switch (data[0] % 4) {
    case 0:
        return run(RecordFileModel<Updates::Record>(folder + "/" + FileName<Updates::Record>()));
    case 1:
        return run(RecordFileModel<PLU>(folder + "/" + FileName<PLU>()));
    case 2:
        return run(RecordFileModel<ConsolidadoFamilias>(folder + "/" + FileName<ConsolidadoFamilias>()));
    default:
        return run(RecordFileModel<Customer>(folder + "/" + FileName<Customer>()));
    }
}
