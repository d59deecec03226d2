// The record-file object against an in-memory model: random writes, puts,
// commits, deletes, finds, clears and reopens; after each step the counts,
// and regularly every record in key order and the file itself, must agree.
#include "store/DataFile.h"
#include "store/Updates.h"

#include "RecordFileModel.h"
#include "support/RecordFileBytes.h"
#include "support/RecordStore.h"
#include "support/Sampling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

StockPLU Stock(uint64_t code, double pos = 0.0)
{
    StockPLU record(std::to_string(code).c_str());
    record.Pos = pos;
    return record;
}

class Model {
public:
    std::map<uint64_t, double> indexed;
    std::map<uint64_t, double> staged;

    void Commit()
    {
        indexed.insert(staged.begin(), staged.end());
        staged.clear();
    }
};

class RecordFileModelTest : public testing::TestWithParam<unsigned> {
protected:
    void Reopen()
    {
        file.reset();
        // Closed, the file counts every record it holds, staged ones too.
        EXPECT_EQ(ReadLittleEndian32(FileBytes(path), 4), model.indexed.size() + model.staged.size());
        file.reset(new DataFile<StockPLU>);
        ASSERT_TRUE(file->Open(path)) << LastContext();
    }

    void ExpectSameAsModel()
    {
        ASSERT_EQ(file->GetCount(), model.indexed.size());
        std::string bytes = FileBytes(path);
        ASSERT_GE(bytes.size(), 485u);
        // Records written since the last flush may be left out.
        EXPECT_LE(ReadLittleEndian32(bytes, 4), model.indexed.size() + model.staged.size());
        uint32_t onDisk = RecordsInFileOfSize(bytes.size(), sizeof(StockPLU));
        EXPECT_EQ(onDisk, model.indexed.size() + model.staged.size());

        if (model.indexed.empty()) {
            EXPECT_FALSE(file->Seek(0));
            return;
        }
        ASSERT_TRUE(file->Seek(0));
        for (const auto& [code, pos] : model.indexed) {
            StockPLU record;
            ASSERT_TRUE(file->ReadRecord(record)) << LastContext();
            ASSERT_EQ(CompareArticleCodes(record.Codigo, Stock(code).Codigo), 0) << code;
            ASSERT_EQ(+record.Pos, pos) << code;
        }
    }

    void SetUp() override
    {
        path = folder.File("stock.f");
        file.reset(new DataFile<StockPLU>);
        ASSERT_TRUE(CreateRecordFile(*file, path));
    }

    TempFolder folder;
    std::string path;
    std::unique_ptr<DataFile<StockPLU>> file;
    Model model;
};

TEST_P(RecordFileModelTest, RandomSequenceAgreesWithTheModel)
{
    std::mt19937 random(GetParam());
    // Codes around byte boundaries, so that the byte order of the key counts.
    auto pickCode = [&random]() -> uint64_t {
        uint64_t base = (random() % 3) * 250;
        return base + random() % 20;
    };
    for (int step = 0; step < 3000; ++step) {
        const double value = step + 0.5;
        const uint64_t code = pickCode();
        const unsigned op = random() % 100;
        SCOPED_TRACE("step " + std::to_string(step) + " op " + std::to_string(op) + " code " +
                     std::to_string(code));
        if (op < 30) {
            ASSERT_TRUE(file->Write(Stock(code, value))) << LastContext();
            model.Commit();
            model.indexed[code] = value;
        } else if (op < 55) {
            if (model.staged.count(code) != 0) {
                // A second Put of a staged key would stage a twin; commit first.
                ASSERT_TRUE(file->Commit());
                model.Commit();
            }
            ASSERT_TRUE(file->Put(Stock(code, value))) << LastContext();
            if (model.indexed.count(code) != 0)
                model.indexed[code] = value;
            else
                model.staged[code] = value;
        } else if (op < 62) {
            ASSERT_TRUE(file->Commit());
            model.Commit();
        } else if (op < 82) {
            bool present = model.indexed.erase(code) != 0;
            ASSERT_EQ(file->Delete(Stock(code)), present) << LastContext();
        } else if (op < 94) {
            bool present = model.indexed.count(code) != 0;
            ASSERT_EQ(file->Find(Stock(code)), present);
            if (present) {
                StockPLU record;
                ASSERT_TRUE(file->ReadRecord(record));
                ASSERT_EQ(+record.Pos, model.indexed[code]);
            }
        } else if (op < 99) {
            Reopen();
            model.Commit();
        } else {
            file->Clear();
            model.indexed.clear();
            model.staged.clear();
        }
        ASSERT_EQ(file->GetCount(), model.indexed.size());
        if (step % 50 == 0) {
            ASSERT_NO_FATAL_FAILURE(ExpectSameAsModel());
        }
    }
    ASSERT_NO_FATAL_FAILURE(ExpectSameAsModel());
    ASSERT_TRUE(file->Commit());
    model.Commit();
    Reopen();
    ASSERT_NO_FATAL_FAILURE(ExpectSameAsModel());
}

INSTANTIATE_TEST_SUITE_P(Seeds, RecordFileModelTest, testing::Values(1u, 2u, 3u, 4u));

}  // namespace

namespace {

// A consolidated sales file as the consolidations leave it: in key order and
// large enough that most of its keys are read from the file when a search
// needs them. The same kind of random work, with the keys of new days
// added last and a day's records read on from its first.
constexpr uint32_t BaseDays = 60, CodesPerDay = 200;

uint32_t PackedDay(uint32_t index)
{
    static const unsigned lengths[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};  // 2004
    unsigned month = 0, day = index;
    while (day >= lengths[month % 12])
        day -= lengths[month++ % 12];
    const unsigned year = 2004 + month / 12;
    auto bcd = [](unsigned v) { return (v / 10) << 4 | (v % 10); };
    return bcd(day + 1) << 24 | bcd(month % 12 + 1) << 16 | bcd(year / 100) << 8 | bcd(year % 100);
}

using SaleKey = std::pair<uint32_t, uint64_t>;  // day index, article code

ConsolidadoPLU Sale(const SaleKey& key, double amount = 0.0)
{
    ConsolidadoPLU sale;
    sale.Fecha = PackedDay(key.first);
    std::memcpy(sale.Codigo.bytes, &key.second, 5);
    sale.Cantidad = 1;
    sale.Monto = amount;
    return sale;
}

class ConsolidatedFileModelTest : public testing::TestWithParam<unsigned> {
protected:
    void SetUp() override
    {
        path = folder.File("cplu.f");
        std::vector<ConsolidadoPLU> sales;
        for (uint32_t day = 0; day < BaseDays; ++day) {
            for (uint64_t code = 0; code < CodesPerDay; ++code) {
                sales.push_back(Sale({day, 1000 + code * 3}, day + code / 1000.0));
                indexed[{day, 1000 + code * 3}] = day + code / 1000.0;
            }
        }
        WriteFileBytes(path, RecordFileImage(sales));
        Reopen();
        ASSERT_LT(file->MemoryUsed(), 2u * sales.size()) << "a file in key order is held compact";
    }

    void Reopen()
    {
        file.reset(new DataFile<ConsolidadoPLU>);
        ASSERT_TRUE(file->Open(path)) << LastContext();
        indexed.insert(staged.begin(), staged.end());
        staged.clear();
    }

    // The position the model gives the first key of a day.
    uint32_t FirstOfDay(uint32_t day) const
    {
        return static_cast<uint32_t>(std::distance(indexed.begin(), indexed.lower_bound({day, 0})));
    }

    void ExpectRecords(uint32_t from, std::map<SaleKey, double>::const_iterator begin,
                       std::map<SaleKey, double>::const_iterator end)
    {
        if (begin == end)
            return;
        ASSERT_TRUE(file->Seek(from));
        for (auto it = begin; it != end; ++it) {
            ConsolidadoPLU record;
            ASSERT_TRUE(file->ReadRecord(record)) << LastContext();
            ASSERT_EQ(CompareKeys<ConsolidadoPLU>(RecordBytes(record), RecordBytes(Sale(it->first))), 0)
                << "day " << it->first.first << " code " << it->first.second;
            ASSERT_EQ(+record.Monto, it->second);
        }
    }

    void ExpectSameAsModel()
    {
        ASSERT_EQ(file->GetCount(), indexed.size());
        const std::string bytes = FileBytes(path);
        // Records written since the last flush may be left out.
        EXPECT_LE(ReadLittleEndian32(bytes, 4), indexed.size() + staged.size());
        EXPECT_EQ(RecordsInFileOfSize(bytes.size(), sizeof(ConsolidadoPLU)), indexed.size() + staged.size());
        ExpectRecords(0, indexed.begin(), indexed.end());
    }

    TempFolder folder;
    std::string path;
    std::unique_ptr<DataFile<ConsolidadoPLU>> file;
    std::map<SaleKey, double> indexed, staged;
};

TEST_P(ConsolidatedFileModelTest, RandomWorkAgreesWithTheModel)
{
    std::mt19937 random(GetParam());
    uint32_t nextDay = BaseDays;
    uint64_t nextCode = 0;
    // Half the keys exist; a tenth belong to the newest day, in code order.
    auto pickKey = [&]() -> SaleKey {
        const unsigned kind = random() % 10;
        if (kind == 0) {
            if (nextCode >= 300) {
                ++nextDay;
                nextCode = 0;
            }
            return {nextDay, 1000 + 3 * nextCode++};
        }
        return {random() % (nextDay + 1), 1000 + random() % (2 * 3 * CodesPerDay)};
    };
    for (int step = 0; step < 3000; ++step) {
        const double value = step + 0.25;
        const SaleKey key = pickKey();
        const unsigned op = random() % 100;
        SCOPED_TRACE("step " + std::to_string(step) + " op " + std::to_string(op) + " day " +
                     std::to_string(key.first) + " code " + std::to_string(key.second));
        if (op < 25) {
            ASSERT_TRUE(file->Write(Sale(key, value))) << LastContext();
            indexed.insert(staged.begin(), staged.end());
            staged.clear();
            indexed[key] = value;
        } else if (op < 45) {
            if (staged.count(key) != 0) {
                ASSERT_TRUE(file->Commit());
                indexed.insert(staged.begin(), staged.end());
                staged.clear();
            }
            ASSERT_TRUE(file->Put(Sale(key, value))) << LastContext();
            (indexed.count(key) != 0 ? indexed : staged)[key] = value;
        } else if (op < 52) {
            ASSERT_TRUE(file->Commit()) << LastContext();
            indexed.insert(staged.begin(), staged.end());
            staged.clear();
        } else if (op < 72) {
            const bool present = indexed.erase(key) != 0;
            ASSERT_EQ(file->Delete(Sale(key)), present) << LastContext();
        } else if (op < 87) {
            const bool present = indexed.count(key) != 0;
            ASSERT_EQ(file->Find(Sale(key)), present) << LastContext();
            if (present) {
                ConsolidadoPLU record;
                ASSERT_TRUE(file->ReadRecord(record));
                ASSERT_EQ(+record.Monto, indexed[key]);
            }
        } else if (op < 96) {
            // A day's records, read on from its first as the reports read them.
            const auto begin = indexed.lower_bound({key.first, 0});
            ASSERT_NO_FATAL_FAILURE(ExpectRecords(FirstOfDay(key.first), begin,
                                                  indexed.lower_bound({key.first + 1, 0})));
        } else {
            ASSERT_NO_FATAL_FAILURE(Reopen());
        }
        ASSERT_EQ(file->GetCount(), indexed.size());
        if (step % 250 == 0) {
            ASSERT_NO_FATAL_FAILURE(ExpectSameAsModel());
        }
    }
    ASSERT_NO_FATAL_FAILURE(ExpectSameAsModel());
    ASSERT_NO_FATAL_FAILURE(Reopen());
    ASSERT_NO_FATAL_FAILURE(ExpectSameAsModel());
}

INSTANTIATE_TEST_SUITE_P(Seeds, ConsolidatedFileModelTest, testing::Values(1u, 2u, 3u));

}  // namespace

namespace {

// updates.f opened from disk in every shape its index takes (small and
// dense; large, in key order and compact; nearly in order, with records
// set aside; out of order and dense), a record deleted where the index has
// an edge, then written again or followed by a new key, read back, deleted
// and written again, and opened again: each step against a plain map.
using JournalRecord = Updates::Record;

JournalRecord Journalled(uint32_t number, uint8_t stamp)
{
    JournalRecord entry{};
    entry.Number = number;
    entry.Node = stamp;
    entry.Filecode = static_cast<uint16_t>(number % 21);
    return entry;
}

enum class Layout { InKeyOrder, NearlyInOrder, OutOfOrder };
// What is deleted: by its place in key order, or the record of the last
// slot, or a new key a commit left waiting in its chunk, or the last record
// while a new one is staged.
enum class Gone { First, Middle, Last, LastSlot, RunEdge, DenseEdge, Waiting, WhileStaged };
enum class Then { WriteAfterAll, WriteSameKey };

class DeletedThenWrittenTest : public testing::Test {
protected:
    // Keys 0, 2, 4, ... (odd keys are free), laid in the file's slots.
    void MakeFile(uint32_t records, Layout layout)
    {
        std::vector<JournalRecord> slots;
        for (uint32_t i = 0; i < records; ++i)
            slots.push_back(Journalled(2 * i, 1));
        if (layout == Layout::NearlyInOrder) {
            // Every 300th record written again at the end, as records
            // moved by deletes stand after the next open.
            std::vector<JournalRecord> moved;
            for (uint32_t i = 150; i < slots.size(); i += 300 - 1) {
                moved.push_back(slots[i]);
                slots.erase(slots.begin() + i);
            }
            slots.insert(slots.end(), moved.begin(), moved.end());
        } else if (layout == Layout::OutOfOrder) {
            std::shuffle(slots.begin(), slots.end(), std::mt19937(7));
        }
        for (const JournalRecord& entry : slots)
            indexed[entry.Number] = entry.Node;
        WriteFileBytes(path, RecordFileImage(slots));
        lastSlotKey = slots.back().Number;
        Reopen();
    }

    void Reopen()
    {
        file = std::make_unique<DataFile<JournalRecord>>();
        ASSERT_TRUE(file->Open(path)) << LastContext();
        indexed.insert(staged.begin(), staged.end());
        staged.clear();
    }

    // The key at a place in key order.
    uint32_t KeyAt(size_t place) const { return std::next(indexed.begin(), static_cast<long>(place))->first; }

    void Write(uint32_t number, uint8_t stamp)
    {
        ASSERT_TRUE(file->Write(Journalled(number, stamp))) << number << ": " << LastContext();
        indexed.insert(staged.begin(), staged.end());
        staged.clear();
        indexed[number] = stamp;
    }

    void Delete(uint32_t number)
    {
        ASSERT_EQ(indexed.erase(number), 1u);
        ASSERT_TRUE(file->Delete(Journalled(number, 0))) << number << ": " << LastContext();
    }

    void ExpectSameAsModel()
    {
        ASSERT_EQ(file->GetCount(), indexed.size());
        const std::string bytes = FileBytes(path);
        // Records written since the last flush may be left out.
        EXPECT_LE(ReadLittleEndian32(bytes, 4), indexed.size() + staged.size());
        EXPECT_EQ(RecordsInFileOfSize(bytes.size(), sizeof(JournalRecord)), indexed.size() + staged.size());
        ASSERT_TRUE(file->Seek(0));
        for (const auto& [number, stamp] : indexed) {
            JournalRecord entry;
            ASSERT_TRUE(file->ReadRecord(entry)) << number << ": " << LastContext();
            ASSERT_EQ(entry.Number, number);
            ASSERT_EQ(entry.Node, stamp) << number;
        }
        JournalRecord beyond;
        EXPECT_FALSE(file->ReadRecord(beyond));
    }

    void ExpectFound(uint32_t number)
    {
        const auto at = indexed.find(number);
        ASSERT_EQ(file->Find(Journalled(number, 0)), at != indexed.end()) << number << ": " << LastContext();
        if (at == indexed.end())
            return;
        JournalRecord entry;
        ASSERT_TRUE(file->ReadRecord(entry));
        EXPECT_EQ(entry.Node, at->second) << number;
    }

    TempFolder folder;
    const std::string path = folder.File("updates.f");
    std::unique_ptr<DataFile<JournalRecord>> file;
    std::map<uint32_t, uint8_t> indexed, staged;
    uint32_t lastSlotKey = 0;
};

TEST_F(DeletedThenWrittenTest, EveryShapeOfTheIndexTakesWritesAfterADelete)
{
    const char* const layouts[] = {"in key order", "nearly in order", "out of order"};
    const char* const places[] = {"first", "middle", "last", "last slot", "run edge", "dense edge", "waiting",
                                  "while staged"};
    // Below the size at which an open keeps chunks compact, above it, and
    // of several runs and chunks.
    for (uint32_t records : {3000u, 5000u, 12000u}) {
        for (Layout layout : {Layout::InKeyOrder, Layout::NearlyInOrder, Layout::OutOfOrder}) {
            for (Gone gone : {Gone::First, Gone::Middle, Gone::Last, Gone::LastSlot, Gone::RunEdge, Gone::DenseEdge,
                              Gone::Waiting, Gone::WhileStaged}) {
                for (Then then : {Then::WriteAfterAll, Then::WriteSameKey}) {
                    SCOPED_TRACE(std::to_string(records) + " records " + layouts[static_cast<int>(layout)] +
                                 ", delete " + places[static_cast<int>(gone)] +
                                 (then == Then::WriteAfterAll ? ", write after all" : ", write the same key"));
                    indexed.clear();
                    staged.clear();
                    ASSERT_NO_FATAL_FAILURE(MakeFile(records, layout));

                    uint32_t key = 0;
                    switch (gone) {
                    case Gone::First: key = KeyAt(0); break;
                    case Gone::Middle: key = KeyAt(records / 2); break;
                    case Gone::Last: key = KeyAt(records - 1); break;
                    case Gone::LastSlot: key = lastSlotKey; break;
                    case Gone::RunEdge: key = KeyAt(512); break;
                    case Gone::DenseEdge: key = KeyAt(1024); break;
                    case Gone::Waiting:
                        // A few new keys between others, committed at once.
                        for (uint32_t place : {700u, 1500u, records - 2}) {
                            ASSERT_TRUE(file->Put(Journalled(KeyAt(place) + 1, 2)));
                            staged[KeyAt(place) + 1] = 2;
                        }
                        key = KeyAt(1500) + 1;
                        ASSERT_TRUE(file->Commit()) << LastContext();
                        indexed.insert(staged.begin(), staged.end());
                        staged.clear();
                        break;
                    case Gone::WhileStaged:
                        ASSERT_TRUE(file->Put(Journalled(KeyAt(100) + 1, 3)));
                        staged[KeyAt(100) + 1] = 3;
                        key = KeyAt(indexed.size() - 1);
                        break;
                    }
                    ASSERT_NO_FATAL_FAILURE(Delete(key));
                    const uint32_t after = indexed.rbegin()->first + 2;
                    ASSERT_NO_FATAL_FAILURE(Write(then == Then::WriteAfterAll ? after : key, 4));
                    ASSERT_NO_FATAL_FAILURE(ExpectSameAsModel());
                    for (uint32_t near : {key - 2, key, key + 2, after})
                        ASSERT_NO_FATAL_FAILURE(ExpectFound(near));

                    // Later deletes and writes on the same object.
                    ASSERT_NO_FATAL_FAILURE(Delete(indexed.rbegin()->first));
                    ASSERT_NO_FATAL_FAILURE(Write(key, 5));
                    ASSERT_NO_FATAL_FAILURE(Write(after + 2, 6));
                    ASSERT_NO_FATAL_FAILURE(ExpectSameAsModel());
                    ASSERT_NO_FATAL_FAILURE(Reopen());
                    ASSERT_NO_FATAL_FAILURE(ExpectSameAsModel());
                    ASSERT_NO_FATAL_FAILURE(ExpectFound(key));
                }
            }
        }
    }
}

}  // namespace

namespace {

// Random programs (tests/store/RecordFileModel.h) over every shape of the
// index, for keys that are numbers, dates and text: files below and above
// the size at which an open keeps chunks compact, at the limit, and large
// enough to open in parts; each step against the plain model.
template <class T>
void RunRandomPrograms(std::vector<uint32_t> sizes, unsigned seed)
{
    using Program = RecordFileModel<T>;
    std::mt19937 random(seed);
    for (uint32_t records : sizes) {
        for (int layout = 0; layout < Program::Layouts; ++layout) {
            for (bool twins : {false, true}) {
                std::string program = Program::Shape(records, static_cast<typename Program::Layout>(layout),
                                                   static_cast<uint8_t>(random()), 1 + random() % 4, twins);
                const int steps = sampling::Pick(50, 200, 200);
                for (int step = 0; step < steps; ++step)
                    program += Program::Step(static_cast<typename Program::Op>(random() % Program::Ops),
                                           static_cast<typename Program::Aim>(random() % Program::Aims),
                                           static_cast<uint16_t>(random()));
                SCOPED_TRACE(std::string(FileName<T>()) + ", " + std::to_string(records) + " records, layout " +
                             std::to_string(layout) + (twins ? ", twins" : ""));
                TempFolder folder;
                Program model(folder.File(FileName<T>()));
                ASSERT_EQ(model.Run(reinterpret_cast<const uint8_t*>(program.data()), program.size()), "");
            }
        }
    }
}

// One test a record type, so that they run side by side.
TEST(RecordFileProgramsTest, JournalEntriesInEveryShapeOfTheIndexAgreeWithTheModelStepByStep)
{
    RunRandomPrograms<Updates::Record>({3000, 5000, 17600}, 1);
}

TEST(RecordFileProgramsTest, ArticlesInEveryShapeOfTheIndexAgreeWithTheModelStepByStep)
{
    RunRandomPrograms<PLU>({4095, 4096, 9000, 15000}, 2);
}

TEST(RecordFileProgramsTest, FamilySalesInEveryShapeOfTheIndexAgreeWithTheModelStepByStep)
{
    RunRandomPrograms<ConsolidadoFamilias>({6000, 21000}, 3);
}

TEST(RecordFileProgramsTest, CustomersInEveryShapeOfTheIndexAgreeWithTheModelStepByStep)
{
    RunRandomPrograms<Customer>({2000}, 4);
}

// The programs fuzz_datafile keeps in its seed folder, each of which once
// found a fault, run again.
TEST(RecordFileProgramsTest, KeptFuzzInputsAgreeWithTheModel)
{
    const std::filesystem::path kept = std::filesystem::path(QVX_SOURCE_DIR) / "fuzz" / "seeds" / "fuzz_datafile";
    size_t programs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kept)) {
        const std::string bytes = FileBytes(entry.path().string());
        if (bytes.empty() || static_cast<unsigned char>(bytes[0]) < 0x80)
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        TempFolder folder;
        EXPECT_EQ(RunRecordFileProgram(folder.Path(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                  "");
        ++programs;
    }
    EXPECT_GE(programs, 5u);
}

}  // namespace
