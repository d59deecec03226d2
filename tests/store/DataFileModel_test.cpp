// The record-file object against an in-memory model: random writes, puts,
// commits, deletes, finds, clears and reopens; after each step the counts,
// and regularly every record in key order and the file itself, must agree.
#include "store/DataFile.h"

#include "support/RecordFileBytes.h"
#include "support/RecordStore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>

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
        file.reset(new DataFile<StockPLU>);
        ASSERT_TRUE(file->Open(path)) << LastContext();
    }

    void ExpectSameAsModel()
    {
        ASSERT_EQ(file->GetCount(), model.indexed.size());
        std::string bytes = FileBytes(path);
        ASSERT_GE(bytes.size(), 485u);
        EXPECT_EQ(ReadLittleEndian32(bytes, 4), model.indexed.size());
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
