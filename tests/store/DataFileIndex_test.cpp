// How the record-file object builds and keeps its index: memory that grows
// with the file, insertions that give the order a full sort gives, and the
// records read a run of blocks at a time at open.
#include "store/DataFile.h"

#include "platform/PosixFile.h"
#include "support/IoCalls.h"
#include "support/LastError.h"
#include "support/RecordFileBytes.h"
#include "support/RecordStore.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

template <class T>
std::vector<std::string> ImagesInKeyOrder(DataFile<T>& file)
{
    std::vector<std::string> images;
    if (!file.Seek(0))
        return images;
    T record;
    while (file.GetPosition() < file.GetCount()) {
        EXPECT_TRUE(file.ReadRecord(record));
        images.push_back(ImageOf(record));
    }
    return images;
}

size_t HeapInUse()
{
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

TEST(DataFileIndexTest, MemoryGrowsWithTheFileNotWithItsLimit)
{
    TempFolder folder;
    const std::string path = folder.File("cplu.f");  // limit 7,500,000 records
    {
        DataFile<ConsolidadoPLU> file;
        ASSERT_TRUE(CreateRecordFile(file, path));
        for (unsigned i = 0; i < 3; ++i) {
            ConsolidadoPLU record;
            record.Fecha = 0x01012004;
            record.Codigo.bytes[0] = static_cast<unsigned char>(i);
            ASSERT_TRUE(file.Write(record));
        }
    }
    size_t before = HeapInUse();
    DataFile<ConsolidadoPLU> file;
    ASSERT_TRUE(file.Open(path));
    size_t grown = HeapInUse() - before;
    EXPECT_EQ(file.GetCount(), 3u);
    // An index and key cache sized for the limit would take some 97 MB.
    EXPECT_LT(grown, 1u << 20) << grown << " bytes for three records";
}

TEST(DataFileIndexTest, InsertionsGiveTheOrderOfAFullSort)
{
    TempFolder folder;
    const std::string path = folder.File("clientes.f");
    std::mt19937 random(7);
    std::vector<std::string> ids;
    DataFile<Customer> file;
    ASSERT_TRUE(CreateRecordFile(file, path));
    for (int i = 0; i < 400; ++i) {
        Customer customer;
        std::string id = std::to_string(random() % 100000);
        std::strcpy(customer.ID, id.c_str());
        std::snprintf(customer.Name, sizeof customer.Name, "cliente %d", i);
        if (i % 2 == 0) {
            ASSERT_TRUE(file.Write(customer));
        } else {
            // Staged twins of one key are allowed: they stay side by side.
            ASSERT_TRUE(file.Put(customer));
            if (i % 10 == 1) {
                ASSERT_TRUE(file.Put(customer));
            }
            if (i % 5 == 0) {
                ASSERT_TRUE(file.Commit());
            }
        }
        ids.push_back(id);
    }
    ASSERT_TRUE(file.Commit());
    std::vector<std::string> kept = ImagesInKeyOrder(file);

    // IDs order as text.
    std::vector<std::string> readIds;
    for (const std::string& image : kept)
        readIds.push_back(image.c_str());
    EXPECT_TRUE(std::is_sorted(readIds.begin(), readIds.end()));

    // Reopening sorts the whole index from scratch.
    DataFile<Customer> again;
    ASSERT_TRUE(again.Open(path));
    EXPECT_EQ(ImagesInKeyOrder(again), kept);
}

TEST(DataFileIndexTest, OpeningReadsRunsOfBlocks)
{
    if (ReadCallsSoFar() < 0)
        GTEST_SKIP() << "/proc/self/io is not readable here";
    TempFolder folder;
    const std::string path = folder.File("plu.f");
    {
        DataFile<PLU> file;
        ASSERT_TRUE(CreateRecordFile(file, path));
        for (unsigned i = 0; i < 15000; ++i) {
            PLU article(static_cast<double>((i * 7919u) % 15000u));
            ASSERT_TRUE(file.Put(article));
        }
        ASSERT_TRUE(file.Commit());
    }
    long long before = ReadCallsSoFar();
    DataFile<PLU> file;
    ASSERT_TRUE(file.Open(path));
    long long reads = ReadCallsSoFar() - before;
    EXPECT_EQ(file.GetCount(), 15000u);
    EXPECT_LT(reads, 100) << "15,000 records are 1,667 blocks, far fewer runs";
    PLU last;
    ASSERT_TRUE(file.Seek(14999));
    ASSERT_TRUE(file.ReadRecord(last));
    EXPECT_EQ(last.GetCodeValue(), 14999.0);
}

}  // namespace

namespace {

// Files whose slots stand in various orders open into the order that
// sorting their records by the type's own operator< gives.
template <class T>
void ExpectOpenedInKeyOrder(const std::string& path, std::vector<T> records)
{
    {
        DataFile<T> writer;
        ASSERT_TRUE(CreateRecordFile(writer, path));
        for (const T& record : records)
            ASSERT_TRUE(writer.Append(record));
    }
    DataFile<T> file;
    ASSERT_TRUE(file.Open(path));
    std::vector<std::string> opened = ImagesInKeyOrder(file);
    std::stable_sort(records.begin(), records.end());
    std::vector<std::string> expected;
    for (const T& record : records)
        expected.push_back(ImageOf(record));
    EXPECT_EQ(opened, expected);
}

template <class T>
void ExpectEveryArrangementSorted(const std::string& folderPath, std::vector<T> sorted)
{
    std::mt19937 random(11);
    std::sort(sorted.begin(), sorted.end());
    std::vector<T> nearly = sorted;  // a few records moved into holes
    for (int i = 0; i < 20; ++i)
        std::swap(nearly[random() % nearly.size()], nearly[nearly.size() - 1 - i]);
    std::vector<T> reversed(sorted.rbegin(), sorted.rend());
    std::vector<T> shuffled = sorted;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    const std::vector<T>* arrangements[] = {&sorted, &nearly, &reversed, &shuffled};
    int n = 0;
    for (const std::vector<T>* arrangement : arrangements) {
        SCOPED_TRACE(n);
        std::string folder = folderPath + "/" + std::to_string(n++);
        std::filesystem::create_directory(folder);
        ExpectOpenedInKeyOrder(folder + "/" + FileName<T>(), *arrangement);
    }
}

TEST(DataFileIndexTest, OpeningSortsEveryArrangementOfSlots)
{
    TempFolder folder;
    std::mt19937 random(3);
    std::vector<ConsolidadoPLU> sales;
    for (uint32_t i = 0; i < 3000; ++i) {
        ConsolidadoPLU sale;
        unsigned day = 1 + random() % 28, month = 1 + random() % 12;
        sale.Fecha = (day / 10 << 28) | (day % 10 << 24) | (month / 10 << 20) | (month % 10 << 16) |
                     0x2004;
        uint64_t code = (static_cast<uint64_t>(random()) << 8 | i) & 0xFFFFFFFFFFull;
        std::memcpy(sale.Codigo.bytes, &code, 5);
        sales.push_back(sale);
    }
    std::filesystem::create_directory(folder.File("cplu"));
    ExpectEveryArrangementSorted(folder.File("cplu"), sales);

    std::vector<AcumuladoFamilias> accumulators;
    for (uint32_t i = 0; i < 3000; ++i) {
        AcumuladoFamilias a;
        a.Cajero = static_cast<uint16_t>(65535 - i % 7);
        a.Fam = static_cast<uint16_t>(65535 - i / 7);  // high values use every key bit
        a.SubFam = static_cast<uint16_t>(random());
        accumulators.push_back(a);
    }
    std::filesystem::create_directory(folder.File("acumfam"));
    ExpectEveryArrangementSorted(folder.File("acumfam"), accumulators);
}

}  // namespace

namespace {

// cplu.f in key order, as the consolidations leave it: days of 2,000
// articles each, one day after another.
std::vector<ConsolidadoPLU> SalesInKeyOrder(uint32_t days, uint32_t perDay)
{
    std::vector<ConsolidadoPLU> sales;
    for (uint32_t day = 0; day < days; ++day) {
        for (uint32_t article = 0; article < perDay; ++article) {
            ConsolidadoPLU sale;
            const unsigned dayOfMonth = 1 + day % 28, month = 1 + day / 28 % 12, year = 2004 + day / 336;
            auto bcd = [](unsigned v) { return (v / 10) << 4 | (v % 10); };
            sale.Fecha = bcd(dayOfMonth) << 24 | bcd(month) << 16 | bcd(year / 100) << 8 | bcd(year % 100);
            const uint64_t code = 7790000000ull + article * 7;
            std::memcpy(sale.Codigo.bytes, &code, 5);
            sale.Monto = day * 1000.0 + article;
            sales.push_back(sale);
        }
    }
    return sales;
}

std::vector<std::string> SortedImages(std::vector<ConsolidadoPLU> records)
{
    std::sort(records.begin(), records.end());
    std::vector<std::string> images;
    for (const ConsolidadoPLU& record : records)
        images.push_back(ImageOf(record));
    return images;
}

// Deletes move the newest records into the holes they leave, side by side
// where neighbouring records go: opening again sets aside only the records
// about those holes, and the rest of the file stays in its compact form
// (were everything after a moved record set aside, every key would be held).
TEST(DataFileIndexTest, NeighbouringHolesKeepAReopenedFileCompact)
{
    TempFolder folder;
    const std::string path = folder.File("cplu.f");
    std::vector<ConsolidadoPLU> sales = SalesInKeyOrder(20, 2000);
    WriteFileBytes(path, RecordFileImage(sales));
    std::vector<ConsolidadoPLU> kept = sales;
    {
        DataFile<ConsolidadoPLU> file;
        ASSERT_TRUE(file.Open(path));
        // Runs of 1, 2, 3 and 10 neighbours, and records at chunk boundaries.
        std::vector<size_t> gone = {700, 5000, 5001, 9000, 9001, 9002, 512, 1024, 1536, 2048};
        for (size_t i = 20000; i < 20010; ++i)
            gone.push_back(i);
        std::sort(gone.rbegin(), gone.rend());
        for (size_t i : gone) {
            ASSERT_TRUE(file.Delete(sales[i])) << i;
            kept.erase(kept.begin() + i);
        }
    }
    DataFile<ConsolidadoPLU> file;
    ASSERT_TRUE(file.Open(path)) << LastContext();
    EXPECT_LT(file.MemoryUsed(), 2 * kept.size()) << "the reopened file is held compact";
    EXPECT_EQ(ImagesInKeyOrder(file), SortedImages(kept));
    for (size_t i = 0; i < kept.size(); i += 97) {
        ConsolidadoPLU found;
        ASSERT_TRUE(file.Find(kept[i]) && file.ReadRecord(found));
        EXPECT_EQ(ImageOf(found), ImageOf(kept[i]));
    }
}

// Records out of place in a file otherwise in key order are set aside alone:
// a record below its neighbours (a hole filled by a delete), a tail of new
// keys in no order; the records in order about them stay compact. Runs in
// order below or above their neighbours open in key order too.
TEST(DataFileIndexTest, RecordsOutOfPlaceAreSetAsideAlone)
{
    TempFolder folder;
    const std::vector<ConsolidadoPLU> sorted = SalesInKeyOrder(20, 2000);
    const size_t n = sorted.size();
    std::mt19937 random(31);
    // A new key right after an existing one (codes step by 7).
    auto after = [&sorted](size_t i) {
        ConsolidadoPLU record = sorted[i];
        uint64_t code = 0;
        std::memcpy(&code, record.Codigo.bytes, 5);
        code += 3;
        std::memcpy(record.Codigo.bytes, &code, 5);
        return record;
    };
    using Arrange = std::function<size_t(std::vector<ConsolidadoPLU>&)>;  // gives the records out of place
    const struct {
        const char* name;
        Arrange arrange;
        double mostBytesEach;  // of memory beyond the file in order, a record out of place (0: not checked)
    } cases[] = {
        {"new keys in no order after the last",
         [&](auto& r) {
             for (int i = 0; i < 3000; ++i)
                 r.push_back(after(random() % n));
             return size_t{3000};
         },
         20},
        {"records below their neighbours, one in every 80",
         [&](auto& r) {
             for (size_t slot = 1000; slot < n; slot += 80)
                 r[slot] = after(random() % (slot - 500));
             return (n - 1000 + 79) / 80;
         },
         24},
        {"records above their neighbours, one in every 80",
         [&](auto& r) {
             for (size_t slot = 1000; slot < n - 1000; slot += 80)
                 r[slot] = after(slot + 500 + random() % (n - slot - 500));
             return (n - 2000 + 79) / 80;
         },
         24},
        {"new keys in key order after the last",
         [&](auto& r) {
             for (size_t i = 0; i < 1000; ++i)
                 r.push_back(after(i * 30));
             return size_t{1000};
         },
         0},
        {"runs of 2, 3 and 12 records above their neighbours",
         [&](auto& r) {
             size_t slot = 3000;
             for (size_t run : {2, 3, 12, 2, 3, 12}) {
                 for (size_t k = 0; k < run; ++k)
                     r[slot + k] = after(n - 100 + k * 5);
                 slot += 5000;
             }
             return size_t{34};
         },
         0},
    };
    const std::string inOrder = folder.File("inorder/cplu.f");
    std::filesystem::create_directory(folder.File("inorder"));
    WriteFileBytes(inOrder, RecordFileImage(sorted));
    DataFile<ConsolidadoPLU> base;
    ASSERT_TRUE(base.Open(inOrder)) << LastContext();
    const size_t baseBytes = base.MemoryUsed();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ConsolidadoPLU> records = sorted;
        const size_t outOfPlace = c.arrange(records);
        for (size_t slot = 0; slot < records.size(); ++slot)
            records[slot].Cantidad = static_cast<double>(slot);
        const std::string path = folder.File("cplu.f");
        WriteFileBytes(path, RecordFileImage(records));
        DataFile<ConsolidadoPLU> file;
        ASSERT_TRUE(file.Open(path)) << LastContext();
        if (c.mostBytesEach > 0) {
            const double bytes = static_cast<double>(file.MemoryUsed()) - static_cast<double>(baseBytes);
            EXPECT_LT(bytes, c.mostBytesEach * static_cast<double>(outOfPlace));
        }
        std::stable_sort(records.begin(), records.end());  // equal keys in slot order
        std::vector<std::string> expected;
        for (const ConsolidadoPLU& record : records)
            expected.push_back(ImageOf(record));
        EXPECT_EQ(ImagesInKeyOrder(file), expected);
    }
}

// A batch committed into compact chunks waits there, a few keys a chunk,
// and must leave the order an insertion of each key at once gives: after
// every equal key, staged twins in the order they were put, a key before
// the first one opening the file, with records set aside at the open in
// the same chunks.
TEST(DataFileIndexTest, ACommitIntoCompactChunksGivesTheOrderOfInsertingAtOnce)
{
    TempFolder folder;
    const std::string path = folder.File("cplu.f");
    std::vector<ConsolidadoPLU> sales = SalesInKeyOrder(20, 2000);
    WriteFileBytes(path, RecordFileImage(sales));
    std::vector<ConsolidadoPLU> model = sales;  // in slot order
    {
        DataFile<ConsolidadoPLU> file;
        ASSERT_TRUE(file.Open(path));
        // The records moved into these holes are set aside by the next open.
        for (size_t i : {30000u, 12000u, 4000u}) {
            ASSERT_TRUE(file.Delete(sales[i])) << i;
            model[i] = model.back();
            model.pop_back();
        }
    }
    DataFile<ConsolidadoPLU> file;
    ASSERT_TRUE(file.Open(path)) << LastContext();
    std::mt19937 random(23);
    auto newSale = [&random](uint32_t fecha, uint64_t code) {
        ConsolidadoPLU sale;
        sale.Fecha = fecha;
        std::memcpy(sale.Codigo.bytes, &code, 5);
        sale.Monto = static_cast<double>(random() % 1000000);
        return sale;
    };
    for (int batch = 0; batch < 2; ++batch) {
        std::vector<ConsolidadoPLU> put;
        // New keys between the codes of a day (every seventh code is taken;
        // each batch its own codes between), twins among them; and a key
        // before the first one.
        for (int i = 0; i < 60; ++i) {
            const ConsolidadoPLU& near = sales[random() % sales.size()];
            uint64_t code = 0;
            std::memcpy(&code, near.Codigo.bytes, 5);
            code += 1 + 3 * batch + random() % 3;
            put.push_back(newSale(near.Fecha, code));
            if (i % 10 == 0)
                put.push_back(newSale(near.Fecha, code));
        }
        put.push_back(newSale(0x01012004, 7789999990ull + batch));
        for (const ConsolidadoPLU& sale : put) {
            ASSERT_TRUE(file.Put(sale));
            model.push_back(sale);
        }
        ASSERT_TRUE(file.Commit()) << LastContext();
        if (batch == 0) {
            EXPECT_LT(file.MemoryUsed(), 2 * model.size()) << "the chunks stay compact";
        }

        // Equal keys in slot order: a stable sort of the slots by key.
        std::vector<ConsolidadoPLU> ordered = model;
        std::stable_sort(ordered.begin(), ordered.end(), [](const ConsolidadoPLU& a, const ConsolidadoPLU& b) {
            return CompareKeys<ConsolidadoPLU>(RecordBytes(a), RecordBytes(b)) < 0;
        });
        // Each new key found (the last of equal keys), before the whole
        // order is read.
        for (const ConsolidadoPLU& sale : put) {
            auto after = std::upper_bound(ordered.begin(), ordered.end(), sale,
                                          [](const ConsolidadoPLU& a, const ConsolidadoPLU& b) {
                                              return CompareKeys<ConsolidadoPLU>(RecordBytes(a), RecordBytes(b)) < 0;
                                          });
            ConsolidadoPLU found;
            ASSERT_TRUE(file.Find(sale) && file.ReadRecord(found));
            EXPECT_EQ(ImageOf(found), ImageOf(*(after - 1)));
        }
        std::vector<std::string> images;
        for (const ConsolidadoPLU& sale : ordered)
            images.push_back(ImageOf(sale));
        EXPECT_EQ(ImagesInKeyOrder(file), images);
    }
}

// Deletes among the keys a commit left waiting in compact chunks, and among
// records an open set aside, against a model of the positions and slots: a
// delete takes the last of the equal keys and moves the last slot's record
// into its hole, where that record keeps its place in key order, also once
// its chunk must hold its keys. Where no chunk must (nothing shares a key, a
// few keys a chunk) the file stays held compact.
TEST(DataFileIndexTest, DeletesAmongWaitingKeysFollowTheModel)
{
    struct Case {
        const char* name;
        uint32_t setAside;     // old keys written again at the end before the open
        uint32_t batch;        // new keys a commit, each in a chunk of its own...
        bool clustered;        // ...or all in one chunk...
        bool atEnds;           // ...or each after the last record of its chunk
        bool writeFirst;       // a key written into every other chunk before each commit
        bool twins;            // each new key put twice
        uint32_t oldDeletes;   // old records anywhere
        uint32_t nearDeletes;  // old records beside the new keys
        uint32_t newDeletes;   // new keys
        bool compact;
    };
    const Case cases[] = {
        {"deletes of old records move the waiting keys", 0, 40, false, false, false, false, 40, 0, 0, true},
        {"holes beside the waiting keys", 0, 40, false, false, false, false, 0, 40, 0, true},
        {"the waiting keys deleted", 0, 40, false, false, false, false, 0, 0, 40, true},
        {"all mixed", 0, 40, false, false, false, false, 15, 15, 15, true},
        {"twins waiting", 0, 20, false, false, false, true, 20, 10, 10, false},
        {"more keys than a chunk keeps waiting", 0, 12, true, false, false, false, 10, 10, 5, false},
        {"keys between chunks, every other one written first", 0, 40, false, true, true, false, 20, 10, 10, false},
        {"records set aside sharing their keys", 6, 20, false, false, false, false, 20, 10, 10, false},
    };
    const std::vector<ConsolidadoPLU> sales = SalesInKeyOrder(20, 2000);
    auto key = [](const std::string& image) { return reinterpret_cast<const unsigned char*>(image.data()); };
    auto keyLess = [&key](const std::string& a, const std::string& b) {
        return CompareKeys<ConsolidadoPLU>(key(a), key(b)) < 0;
    };
    auto recordOf = [](const std::string& image) {
        ConsolidadoPLU record;
        std::memcpy(static_cast<void*>(&record), image.data(), sizeof record);
        return record;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string path = folder.File("cplu.f");
        std::mt19937 random(41);
        std::vector<ConsolidadoPLU> image = sales;
        for (uint32_t i = 0; i < c.setAside; ++i) {
            image.push_back(sales[random() % (sales.size() - 1000)]);
            image.back().Cantidad = 2;
        }
        WriteFileBytes(path, RecordFileImage(image));
        std::vector<std::string> slots;  // the model: images by slot...
        for (const ConsolidadoPLU& record : image)
            slots.push_back(ImageOf(record));
        std::vector<uint32_t> order(slots.size());  // ...and slots in key order, equal keys by slot
        for (uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](uint32_t a, uint32_t b) { return keyLess(slots[a], slots[b]); });

        auto modelDelete = [&](const std::string& gone) {
            auto after = std::upper_bound(order.begin(), order.end(), gone,
                                          [&](const std::string& k, uint32_t s) { return keyLess(k, slots[s]); });
            ASSERT_TRUE(after != order.begin() && !keyLess(slots[*(after - 1)], gone));
            const uint32_t hole = *(after - 1), last = static_cast<uint32_t>(slots.size() - 1);
            order.erase(after - 1);
            if (hole != last) {
                *std::find(order.begin(), order.end(), last) = hole;
                slots[hole] = slots[last];
            }
            slots.pop_back();
        };
        auto expectSameAsModel = [&](DataFile<ConsolidadoPLU>& file) {
            std::vector<std::string> inOrder;
            for (uint32_t s : order)
                inOrder.push_back(slots[s]);
            EXPECT_EQ(ImagesInKeyOrder(file), inOrder);
            std::vector<std::string> onDisk;
            for (const ConsolidadoPLU& record : RecordsInImage<ConsolidadoPLU>(FileBytes(path)))
                onDisk.push_back(ImageOf(record));
            EXPECT_EQ(onDisk, slots);
            // A find gives the last of equal keys.
            for (size_t p = 0; p < order.size(); p += 101) {
                const std::string& wanted = slots[order[p]];
                auto after = std::upper_bound(order.begin(), order.end(), wanted,
                                              [&](const std::string& k, uint32_t s) { return keyLess(k, slots[s]); });
                ConsolidadoPLU found;
                ASSERT_TRUE(file.Find(recordOf(wanted)) && file.ReadRecord(found));
                EXPECT_EQ(ImageOf(found), slots[*(after - 1)]) << p;
            }
        };

        DataFile<ConsolidadoPLU> file;
        ASSERT_TRUE(file.Open(path)) << LastContext();
        std::vector<size_t> present(sales.size() - 1000);  // old records in all but the last chunks
        for (size_t i = 0; i < present.size(); ++i)
            present[i] = i;
        // A new key written at once, after the equal keys.
        auto write = [&](size_t i, uint64_t step) {
            ConsolidadoPLU sale = sales[i];
            uint64_t code = 0;
            std::memcpy(&code, sale.Codigo.bytes, 5);
            code += step;
            std::memcpy(sale.Codigo.bytes, &code, 5);
            ASSERT_TRUE(file.Write(sale)) << LastContext();
            slots.push_back(ImageOf(sale));
            order.insert(std::upper_bound(order.begin(), order.end(), slots.back(),
                                          [&](const std::string& k, uint32_t s) { return keyLess(k, slots[s]); }),
                         static_cast<uint32_t>(slots.size() - 1));
        };
        for (uint64_t round = 0; round < 2; ++round) {
            // New keys between the codes of a day (every seventh code is taken).
            std::vector<size_t> anchors;
            const size_t chunks = present.size() / 512, cluster = random() % chunks;
            while (anchors.size() < c.batch) {
                const size_t at = c.clustered ? cluster * 512 + random() % 512
                                  : c.atEnds  ? (random() % chunks) * 512 + 511
                                              : (random() % chunks) * 512 + random() % 512;
                bool taken = false;
                for (size_t a : anchors)
                    taken = taken || (c.clustered ? a == at : a / 512 == at / 512);
                if (!taken)
                    anchors.push_back(at);
            }
            for (size_t chunk = 0; c.writeFirst && chunk < chunks; chunk += 2)
                ASSERT_NO_FATAL_FAILURE(write(chunk * 512 + 100, 4 + round));
            std::vector<std::string> added;
            for (size_t a : anchors) {
                ConsolidadoPLU sale = sales[a];
                uint64_t code = 0;
                std::memcpy(&code, sale.Codigo.bytes, 5);
                code += 1 + round;
                std::memcpy(sale.Codigo.bytes, &code, 5);
                for (int twin = 0; twin < (c.twins ? 2 : 1); ++twin) {
                    sale.Monto = static_cast<double>(random() % 1000000);
                    ASSERT_TRUE(file.Put(sale));
                    added.push_back(ImageOf(sale));
                }
            }
            ASSERT_TRUE(file.Commit()) << LastContext();
            for (const std::string& bytes : added) {
                slots.push_back(bytes);
                order.insert(std::upper_bound(order.begin(), order.end(), bytes,
                                              [&](const std::string& k, uint32_t s) { return keyLess(k, slots[s]); }),
                             static_cast<uint32_t>(slots.size() - 1));
            }

            std::vector<std::string> gone;
            auto takeOld = [&](size_t i) {
                auto at = std::find(present.begin(), present.end(), i);
                if (at == present.end())
                    return;
                present.erase(at);
                gone.push_back(ImageOf(sales[i]));
            };
            for (uint32_t i = 0; i < c.oldDeletes; ++i)
                takeOld(present[random() % present.size()]);
            for (uint32_t i = 0; i < c.nearDeletes; ++i)
                takeOld(anchors[i % anchors.size()] + (i % 2 == 0 ? 1 : 0));
            for (uint32_t i = 0; i < c.newDeletes; ++i)
                gone.push_back(added[(i * 7) % added.size()]);
            std::shuffle(gone.begin(), gone.end(), random);
            for (const std::string& bytes : gone) {
                ASSERT_TRUE(file.Delete(recordOf(bytes))) << LastContext();
                ASSERT_NO_FATAL_FAILURE(modelDelete(bytes));
            }
            ASSERT_EQ(file.GetCount(), order.size());
            if (c.compact) {
                EXPECT_LT(file.MemoryUsed(), 2 * order.size()) << "the chunks stay compact";
            }
            ASSERT_NO_FATAL_FAILURE(expectSameAsModel(file));
        }
        // A write into each chunk needs its keys in memory: the records that
        // waited there keep their places among the others.
        for (size_t i = 100; i < present.size(); i += 300)
            ASSERT_NO_FATAL_FAILURE(write(i, 3));
        ASSERT_NO_FATAL_FAILURE(expectSameAsModel(file));
    }
}

// Reading on in key order through records that lie side by side takes
// them in large reads; a write of the object drops what was read ahead, so
// reading on after it reads what was written.
TEST(DataFileIndexTest, ReadingOnReadsAheadUntilAWrite)
{
    if (ReadCallsSoFar() < 0)
        GTEST_SKIP() << "/proc/self/io is not readable here";
    TempFolder folder;
    const std::string path = folder.File("cplu.f");
    const std::vector<ConsolidadoPLU> sales = SalesInKeyOrder(30, 2000);
    WriteFileBytes(path, RecordFileImage(sales));
    DataFile<ConsolidadoPLU> file;
    ASSERT_TRUE(file.Open(path));

    const long long before = ReadCallsSoFar();
    ASSERT_TRUE(file.Seek(10000));
    ConsolidadoPLU record;
    for (uint32_t i = 0; i < 30000; ++i) {
        ASSERT_TRUE(file.ReadRecord(record)) << LastContext();
        ASSERT_EQ(ImageOf(record), ImageOf(sales[10000 + i]));
    }
    EXPECT_LT(ReadCallsSoFar() - before, 30) << "30,000 records are 1,500 blocks";

    ConsolidadoPLU changed = sales[40010];
    changed.Monto = -1;
    ASSERT_TRUE(file.Write(changed));
    ASSERT_TRUE(file.Seek(40000));
    for (uint32_t i = 40000; i < 40020; ++i) {
        ASSERT_TRUE(file.ReadRecord(record));
        EXPECT_EQ(ImageOf(record), ImageOf(i == 40010 ? changed : sales[i])) << i;
    }
}

// A small file whose key order jumps about its slots (articles added as they
// came) is read in picks of the records to come once reading on in key order
// goes on: the whole list costs a few dozen reads instead of one a record. A
// write drops the picks, and a short reading on picks nothing.
TEST(DataFileIndexTest, ReadingOnASmallFileOutOfOrderTakesAFewReads)
{
    if (ReadCallsSoFar() < 0)
        GTEST_SKIP() << "/proc/self/io is not readable here";
    TempFolder folder;
    const std::string path = folder.File("plu.f");
    std::vector<PLU> articles;
    for (uint32_t i = 0; i < 12000; ++i) {
        PLU article(static_cast<double>(100000 + i * 7));
        std::snprintf(article.Descripcion, sizeof article.Descripcion, "ARTICULO %u", i);
        article.Precio = i;
        articles.push_back(article);
    }
    std::shuffle(articles.begin(), articles.end(), std::mt19937(23));
    WriteFileBytes(path, RecordFileImage(articles));
    std::vector<PLU> inOrder = articles;
    std::sort(inOrder.begin(), inOrder.end());
    DataFile<PLU> file;
    ASSERT_TRUE(file.Open(path));

    PLU record;
    long long before = ReadCallsSoFar();
    ASSERT_TRUE(file.Seek(100));
    for (uint32_t i = 100; i < 130; ++i)
        ASSERT_TRUE(file.ReadRecord(record) && ImageOf(record) == ImageOf(inOrder[i])) << i;
    EXPECT_GE(ReadCallsSoFar() - before, 30) << "30 records read on: one read each";

    before = ReadCallsSoFar();
    ASSERT_TRUE(file.Seek(0));
    for (uint32_t i = 0; i < inOrder.size(); ++i) {
        ASSERT_TRUE(file.ReadRecord(record)) << LastContext();
        ASSERT_EQ(ImageOf(record), ImageOf(inOrder[i])) << i;
    }
    EXPECT_LT(ReadCallsSoFar() - before, 100) << "12,000 articles in key order";

    PLU changed = inOrder[5000];
    changed.Precio = -1;
    ASSERT_TRUE(file.Write(changed));
    ASSERT_TRUE(file.Seek(0));
    for (uint32_t i = 0; i < inOrder.size(); ++i) {
        ASSERT_TRUE(file.ReadRecord(record));
        ASSERT_EQ(ImageOf(record), ImageOf(i == 5000 ? changed : inOrder[i])) << i;
    }
}

// The first new key after an open takes a place in one chunk of the index,
// which holds its keys from then on; nothing grows in proportion to the file
// (an index of the 100,000 slots alone would be 400 KB).
// The picks give every record in key order, equal keys in slot order, and
// what the file holds after writes, deletes and commits in between, also
// when a write comes in the middle of a reading on.
TEST(DataFileIndexTest, PickedRecordsFollowTheKeyOrderThroughChanges)
{
    TempFolder folder;
    const std::string path = folder.File("plu.f");
    std::mt19937 random(41);
    auto article = [](uint32_t code, uint32_t i) {
        PLU a(static_cast<double>(code));
        std::snprintf(a.Descripcion, sizeof a.Descripcion, "ARTICULO %u", i);
        return a;
    };
    std::vector<PLU> articles;
    for (uint32_t i = 0; i < 5000; ++i)
        articles.push_back(article(200000 + (i % 4900) * 3, i));  // 100 codes twice
    std::shuffle(articles.begin(), articles.end(), random);
    WriteFileBytes(path, RecordFileImage(articles));
    std::vector<PLU> sorted = articles;
    std::stable_sort(sorted.begin(), sorted.end());
    std::vector<std::string> expected;
    for (const PLU& a : sorted)
        expected.push_back(ImageOf(a));

    DataFile<PLU> file;
    ASSERT_TRUE(file.Open(path));
    EXPECT_EQ(ImagesInKeyOrder(file), expected) << "equal keys in slot order";

    // Position by position from the last, never reading on: the index's order.
    auto oneByOne = [&file] {
        std::vector<std::string> images(file.GetCount());
        PLU record;
        for (uint32_t p = file.GetCount(); p-- > 0;) {
            EXPECT_TRUE(file.Seek(p) && file.ReadRecord(record));
            images[p] = ImageOf(record);
        }
        return images;
    };
    uint32_t next = 5000;
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 40; ++i) {
            PLU record;
            ASSERT_TRUE(file.Seek(random() % file.GetCount()) && file.ReadRecord(record));
            switch (i % 4) {
            case 0:
                ASSERT_TRUE(file.Write(article(100000 + random() % 200000 * 5, next++)));
                break;
            case 1:
                ASSERT_TRUE(file.Delete(record)) << LastContext();
                break;
            case 2:
                ASSERT_TRUE(file.Put(article(100001 + random() % 200000 * 5, next++)));
                break;
            default:
                std::snprintf(record.Descripcion, sizeof record.Descripcion, "CAMBIADO %u", next++);
                ASSERT_TRUE(file.Write(record));
            }
        }
        ASSERT_TRUE(file.Commit());
        const std::vector<std::string> truth = oneByOne();
        ASSERT_EQ(ImagesInKeyOrder(file), truth) << "round " << round;

        // A write a thousand positions on, while reading on from 1,000 (a
        // key held once, which the write finds where it was).
        const uint32_t from = 1000;
        uint32_t changedAt = 2000;
        auto code = [&truth](uint32_t p) { return truth[p].substr(0, PLU::KeySize); };
        while (code(changedAt) == code(changedAt - 1) || code(changedAt) == code(changedAt + 1))
            ++changedAt;
        PLU record, changed;
        ASSERT_TRUE(file.Seek(changedAt) && file.ReadRecord(changed));
        std::snprintf(changed.Descripcion, sizeof changed.Descripcion, "LEIDO %d", round);
        ASSERT_TRUE(file.Seek(from));
        for (uint32_t p = from; p < from + 500; ++p)
            ASSERT_TRUE(file.ReadRecord(record) && ImageOf(record) == truth[p]) << p;
        ASSERT_TRUE(file.Write(changed));
        ASSERT_TRUE(file.Seek(from + 500));
        for (uint32_t p = from + 500; p < file.GetCount(); ++p) {
            ASSERT_TRUE(file.ReadRecord(record));
            ASSERT_EQ(ImageOf(record), p == changedAt ? ImageOf(changed) : truth[p]) << p;
        }
    }
}

// Dense chunks hold the leading key bytes their entries share once, and
// slots in three bytes while they fit: keys that share less, and slots past
// 2^24, lay a chunk out again without changing what it gives.
TEST(DataFileIndexTest, DenseChunksGiveEveryKeyAndSlotWhateverTheyShare)
{
    DatafileIndex<ConsolidadoPLU> index([](uint32_t, uint32_t, unsigned char*) { return false; });
    constexpr uint32_t KeySize = ConsolidadoPLU::KeySize;
    struct Entry {
        std::string key;
        uint32_t slot;
    };
    std::vector<Entry> model;
    auto keyLess = [](const std::string& a, const std::string& b) {
        return CompareKeys<ConsolidadoPLU>(reinterpret_cast<const unsigned char*>(a.data()),
                                           reinterpret_cast<const unsigned char*>(b.data())) < 0;
    };
    std::mt19937 random(3);
    for (uint32_t i = 0; i < 6000; ++i) {
        ConsolidadoPLU sale;
        // One day first (chunks sharing the date and more), then others.
        sale.Fecha = i < 2500 ? 0x01012024 : 0x01012024 + (static_cast<uint32_t>(random() % 5) << 24);
        sale.Codigo.bytes[0] = static_cast<unsigned char>(random());
        sale.Codigo.bytes[1] = static_cast<unsigned char>(i < 4000 ? 7 : random());
        const std::string key(reinterpret_cast<const char*>(&sale), KeySize);
        const uint32_t slot = i % 7 == 3 ? (1u << 24) + i : i;
        const auto* bytes = reinterpret_cast<const unsigned char*>(key.data());
        uint32_t at = 0;
        ASSERT_TRUE(index.UpperBound(bytes, at));
        ASSERT_TRUE(index.Insert(at, bytes, slot));
        model.insert(std::upper_bound(model.begin(), model.end(), key,
                                      [&](const std::string& k, const Entry& e) { return keyLess(k, e.key); }),
                     {key, slot});
        if (i % 10 == 9) {
            const uint32_t gone = random() % index.Count();
            ASSERT_TRUE(index.PrepareErase(gone));
            index.Erase(gone);
            model.erase(model.begin() + gone);
        }
        if (i % 13 == 12) {
            const uint32_t moved = random() % index.Count();
            const uint32_t to = random() % 2 == 0 ? (1u << 25) + i : i + 100000;
            ASSERT_TRUE(index.PrepareSetSlot(moved));
            index.SetSlot(moved, to);
            model[moved].slot = to;
        }
    }
    ASSERT_EQ(index.Count(), model.size());
    unsigned char key[KeySize];
    for (uint32_t p = 0; p < index.Count(); ++p) {
        uint32_t slot = 0;
        ASSERT_TRUE(index.SlotAt(p, slot) && index.KeyAt(p, key));
        ASSERT_EQ(slot, model[p].slot) << p;
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(key), KeySize), model[p].key) << p;
    }
    for (uint32_t p = 0; p < index.Count(); p += 37) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(model[p].key.data());
        uint32_t lower = 0, upper = 0;
        ASSERT_TRUE(index.LowerBound(bytes, lower) && index.UpperBound(bytes, upper));
        const auto range = std::equal_range(model.begin(), model.end(), model[p], [&](const Entry& a, const Entry& b) {
            return keyLess(a.key, b.key);
        });
        EXPECT_EQ(lower, static_cast<uint32_t>(range.first - model.begin())) << p;
        EXPECT_EQ(upper, static_cast<uint32_t>(range.second - model.begin())) << p;
    }
    // A sort lays every chunk out afresh from the same entries.
    ASSERT_TRUE(index.Sort());
    for (uint32_t p = 0; p < index.Count(); ++p) {
        uint32_t slot = 0;
        ASSERT_TRUE(index.SlotAt(p, slot) && index.KeyAt(p, key));
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(key), KeySize), model[p].key) << p;
    }
}

TEST(DataFileIndexTest, ANewKeyAfterTheOpenGrowsOneChunk)
{
    TempFolder folder;
    const std::string path = folder.File("cplu.f");
    std::vector<ConsolidadoPLU> sales = SalesInKeyOrder(50, 2000);
    WriteFileBytes(path, RecordFileImage(sales));
    DataFile<ConsolidadoPLU> file;
    ASSERT_TRUE(file.Open(path));
    const size_t opened = file.MemoryUsed();
    EXPECT_LT(opened, 2 * sales.size());
    ConsolidadoPLU between = sales[55555];
    between.Codigo.bytes[0] ^= 1;  // the code plus or minus one, between two sold
    ASSERT_TRUE(file.Write(between));
    EXPECT_LT(file.MemoryUsed() - opened, 32u * 1024);
    ConsolidadoPLU found;
    ASSERT_TRUE(file.Find(between) && file.ReadRecord(found));
    EXPECT_EQ(ImageOf(found), ImageOf(between));
}

// The first slots of the parts an open splits a file of n records into:
// parts of whole blocks, as many as there are 256 KiB in the file, up to 32,
// built by threads of their own and joined where they meet.
std::vector<size_t> PartBoundaries(size_t n)
{
    constexpr size_t PerBlock = RecordsPerBlock(sizeof(ConsolidadoPLU));
    const size_t blocks = (n + PerBlock - 1) / PerBlock;
    const size_t parts = std::min<size_t>(32, n / (256 * 1024 / sizeof(ConsolidadoPLU)));
    std::vector<size_t> boundaries;
    const size_t perPart = (blocks + parts - 1) / parts * PerBlock;
    for (size_t first = perPart; first < n; first += perPart)
        boundaries.push_back(first);
    return boundaries;
}

// Records out of place where two parts meet open into the order a sort of
// the whole file gives, equal keys in slot order, as one part reading the
// whole file gives it, and the rest of the file stays compact.
TEST(DataFileIndexTest, RecordsOutOfOrderWhereThePartsMeetOpenInKeyOrder)
{
    TempFolder folder;
    const std::vector<ConsolidadoPLU> sorted = SalesInKeyOrder(40, 2000);
    const size_t n = sorted.size();
    const std::vector<size_t> boundaries = PartBoundaries(n);
    using Arrange = std::function<void(std::vector<ConsolidadoPLU>&, size_t b, size_t i)>;
    auto sameKey = [](ConsolidadoPLU& record, const ConsolidadoPLU& as) {
        record.Fecha = as.Fecha;
        record.Codigo = as.Codigo;
    };
    const struct {
        const char* name;
        Arrange arrange;  // at boundary b, the i-th boundary
    } cases[] = {
        {"a high key first in a part", [n](auto& r, size_t b, size_t i) { std::swap(r[b], r[n - 1 - i]); }},
        {"a high key last in a part", [n](auto& r, size_t b, size_t i) { std::swap(r[b - 1], r[n - 1 - i]); }},
        {"a low key first in a part", [](auto& r, size_t b, size_t i) { std::swap(r[b], r[10 + i]); }},
        {"a low key last in a part", [](auto& r, size_t b, size_t i) { std::swap(r[b - 1], r[10 + i]); }},
        {"two neighbours a delete moved in",
         [n](auto& r, size_t b, size_t i) {
             std::swap(r[b - 1], r[n - 1 - 2 * i]);
             std::swap(r[b], r[n - 2 - 2 * i]);
         }},
        {"the 300 records before and after swapped",
         [](auto& r, size_t b, size_t) { std::swap_ranges(r.begin() + b - 300, r.begin() + b, r.begin() + b); }},
        {"600 records reversed across",
         [](auto& r, size_t b, size_t) { std::reverse(r.begin() + b - 300, r.begin() + b + 300); }},
        {"equal keys on both sides, lower than their neighbours",
         [&sameKey](auto& r, size_t b, size_t i) {
             for (size_t slot : {b - 2, b - 1, b, b + 1})
                 sameKey(r[slot], r[100 + i]);
         }},
        {"equal keys on both sides, one of them in order",
         [&sameKey](auto& r, size_t b, size_t) {
             for (size_t slot : {b - 300, b - 1, b})
                 sameKey(r[slot], r[b + 1]);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ConsolidadoPLU> records = sorted;
        for (size_t i = 0; i < boundaries.size(); ++i)
            c.arrange(records, boundaries[i], i);
        for (size_t slot = 0; slot < n; ++slot)
            records[slot].Cantidad = static_cast<double>(slot);  // equal keys stay apart
        const std::string path = folder.File("cplu.f");
        WriteFileBytes(path, RecordFileImage(records));
        DataFile<ConsolidadoPLU> file;
        ASSERT_TRUE(file.Open(path)) << LastContext();
        EXPECT_LT(file.MemoryUsed(), 2 * n) << "the file is held compact";
        std::vector<ConsolidadoPLU> expected = records;
        std::stable_sort(expected.begin(), expected.end());
        std::vector<std::string> images;
        for (const ConsolidadoPLU& record : expected)
            images.push_back(ImageOf(record));
        EXPECT_EQ(ImagesInKeyOrder(file), images);
        // A search finds the last of equal keys, the one in the highest slot.
        for (size_t b : boundaries) {
            for (size_t slot : {b - 1, b}) {
                ConsolidadoPLU found;
                ASSERT_TRUE(file.Find(records[slot]) && file.ReadRecord(found)) << slot;
                const ConsolidadoPLU& last = *std::find_if(expected.rbegin(), expected.rend(), [&](const auto& e) {
                    return KeysEqual(e, records[slot]);
                });
                EXPECT_EQ(ImageOf(found), ImageOf(last)) << slot;
            }
        }
    }
}

// A read that fails in any part of the open, on whatever thread, fails the
// open as a read error of the file; once the file reads again it opens.
TEST(DataFileIndexTest, AReadFailingInAnyPartFailsTheOpen)
{
    TempFolder folder;
    const std::vector<ConsolidadoPLU> sales = SalesInKeyOrder(40, 2000);
    const size_t n = sales.size();
    const std::string path = folder.File("cplu.f");
    WriteFileBytes(path, RecordFileImage(sales));
    std::vector<size_t> failing = {5, n / 2 + 123, n - 1};
    for (size_t b : PartBoundaries(n))
        failing.insert(failing.end(), {b - 1, b});
    for (size_t slot : failing) {
        SCOPED_TRACE(slot);
        platform::FailReadsAt(RecordOffset(static_cast<uint32_t>(slot), sizeof(ConsolidadoPLU)) + 3);
        DataFile<ConsolidadoPLU> file;
        const bool opened = file.Open(path);
        platform::FailReadsAt(-1);
        EXPECT_FALSE(opened);
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(LastCode(), 1);
        EXPECT_EQ(LastContext().rfind(path + ": Error reading on", 0), 0u) << LastContext();
    }
    DataFile<ConsolidadoPLU> file;
    ASSERT_TRUE(file.Open(path)) << LastContext();
    EXPECT_EQ(file.GetCount(), n);
    EXPECT_EQ(ImagesInKeyOrder(file), SortedImages(sales));
}

// Opens split between the threads they share, on several threads at once
// and then in a child made by fork() (which has none of its parent's
// threads), each give the whole file in key order; the records set aside
// (here thousands: keys of earlier days added last, as random new keys
// leave them) find their chunks on those threads too.
TEST(DataFileIndexTest, OpensInPartsAtOnceAndInAForkedChildGiveTheKeyOrder)
{
    TempFolder folder;
    std::vector<ConsolidadoPLU> records = SalesInKeyOrder(40, 2000);
    std::mt19937 random(23);
    for (uint32_t i = 0; i < 6000; ++i) {
        ConsolidadoPLU late = records[random() % records.size()];
        const uint64_t code = 8000000000ull + i;
        std::memcpy(late.Codigo.bytes, &code, 5);
        records.push_back(late);
    }
    const size_t n = records.size();
    const std::vector<size_t> boundaries = PartBoundaries(n);
    ASSERT_GE(boundaries.size(), 3u);
    for (size_t i = 0; i < boundaries.size(); ++i)
        std::swap(records[boundaries[i]], records[n - 1 - i]);  // work for the joins
    const std::string path = folder.File("cplu.f");
    WriteFileBytes(path, RecordFileImage(records));
    std::stable_sort(records.begin(), records.end());
    const std::vector<std::string> expected = SortedImages(records);
    auto opensInOrder = [&path, &expected] {
        DataFile<ConsolidadoPLU> file;
        return file.Open(path) && ImagesInKeyOrder(file) == expected;
    };

    constexpr int Threads = 6, Rounds = 4;
    std::vector<int> inOrder(Threads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            for (int r = 0; r < Rounds; ++r)
                inOrder[t] += opensInOrder() ? 1 : 0;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(inOrder, std::vector<int>(Threads, Rounds));

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(opensInOrder() && opensInOrder() ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(opensInOrder());
}

// Keys that are one number each (article codes) take the same ways.
TEST(DataFileIndexTest, ArticleFilesOpenInKeyOrderFromEveryArrangement)
{
    TempFolder folder;
    std::vector<PLU> articles;
    for (uint32_t i = 0; i < 14000; ++i)  // plu.f holds 15,000
        articles.push_back(PLU(static_cast<double>(7790000000ull + i * 13ull)));
    ExpectEveryArrangementSorted(folder.Path(), articles);
}

// An article file out of order is sorted whole; records of one code keep
// their slot order.
TEST(DataFileIndexTest, ArticlesOfOneCodeKeepTheirSlotOrder)
{
    TempFolder folder;
    std::mt19937 random(9);
    std::vector<PLU> articles;
    for (uint32_t i = 0; i < 12000; ++i) {
        PLU article(static_cast<double>(7790000000ull + (i < 9000 ? i : random() % 9000) * 13ull));
        std::snprintf(article.Descripcion, sizeof article.Descripcion, "ARTICULO %u", i);
        articles.push_back(article);
    }
    std::shuffle(articles.begin(), articles.end(), random);
    ExpectOpenedInKeyOrder(folder.File("plu.f"), articles);
}

TEST(DataFileIndexTest, LargerFilesOpenInKeyOrderFromEveryArrangement)
{
    TempFolder folder;
    std::mt19937 random(5);
    std::vector<ConsolidadoPLU> sales = SalesInKeyOrder(4, 2000);
    for (ConsolidadoPLU& sale : sales)
        sale.Codigo.bytes[4] = static_cast<unsigned char>(random());  // equal keys stay apart
    ExpectEveryArrangementSorted(folder.Path(), sales);
}

}  // namespace
