#include "store/DataFile.h"

#include "base/Errors.h"
#include "platform/PosixFile.h"
#include "support/CaptureOutput.h"
#include "support/CrashChild.h"
#include "support/IoCalls.h"
#include "support/PreferenceFiles.h"
#include "support/RecordFileBytes.h"
#include "support/RecordStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::vector<ExpectedField> IvaFields = {{"Codigo", 0, 1}, {"Valor", 2, 8}};
const std::vector<ExpectedField> BottleFields = {{"Codigo", 4, 5}, {"Envase", 4, 5}};
const std::vector<ExpectedField> PluFields = {
    {"Codigo", 4, 5},       {"Descripcion", 1, 24}, {"Departamento", 0, 2}, {"Flags", 0, 4},
    {"Precio", 2, 8},       {"IVA", 0, 1},          {"IVA_FacturaA", 0, 1}, {"ImpInterno", 2, 8}};
const std::vector<ExpectedField> TicketFields = {
    {"Numero", 0, 4}, {"Tipo", 0, 1}, {"Monto", 2, 8}, {"Anulado", 3, 1}, {"Blob", 4, 112}};

IVA Iva(uint8_t code, double value = 0.0)
{
    IVA record;
    record.Codigo = code;
    record.Valor = value;
    return record;
}

// The bytes of an IVA record as the format lays them out, built by hand.
std::string IvaBytes(uint8_t code, double value)
{
    std::string bytes(1, static_cast<char>(code));
    bytes.append(reinterpret_cast<const char*>(&value), 8);
    return bytes;
}

BottleLink Bottle(unsigned article, unsigned bottle)
{
    BottleLink link;
    link.SetCodes(std::to_string(article).c_str(), std::to_string(bottle).c_str());
    return link;
}

// Every record in key order, from the first.
template <class T>
std::vector<T> ReadAll(DataFile<T>& file)
{
    std::vector<T> records;
    if (!file.Seek(0))
        return records;
    T record;
    for (uint32_t i = 0; i < file.GetCount(); ++i) {
        EXPECT_TRUE(file.ReadRecord(record)) << LastContext();
        records.push_back(record);
    }
    return records;
}

std::vector<int> IvaCodes(const std::vector<IVA>& records)
{
    std::vector<int> codes;
    for (const IVA& r : records)
        codes.push_back(r.Codigo);
    return codes;
}

// A record file written byte by byte: header (with a stated count) and the
// records in their slots by the block rule, computed here on its own.
std::string RawFileOf(uint32_t statedCount, const std::vector<ExpectedField>& fields,
                      const std::vector<std::string>& records, size_t recordSize)
{
    std::string bytes = ExpectedHeader(statedCount, fields);
    bytes.resize(512, '\0');
    size_t perBlock = 512 / recordSize;
    for (size_t i = 0; i < records.size(); ++i) {
        size_t offset = 512 * (1 + i / perBlock) + (i % perBlock) * recordSize;
        if (bytes.size() < offset)
            bytes.resize(offset, '\0');
        bytes.replace(offset, records[i].size(), records[i]);
    }
    return bytes;
}

class DataFileTest : public testing::Test {
protected:
    std::string Path(const std::string& name) const { return folder.File(name); }

    TempFolder folder;
};

// ---- byte-exact files ----

TEST_F(DataFileTest, ScriptedSequenceLeavesExactBytes)
{
    const std::string path = Path("iva.f");
    DataFile<IVA> file;

    ASSERT_TRUE(CreateRecordFile(file, path)) << LastContext();
    std::string created = FileBytes(path);
    EXPECT_EQ(created.size(), 485u);
    EXPECT_EQ(created, ExpectedHeader(0, IvaFields));

    // The count covers a new record once a flush has put it on the disk.
    ASSERT_TRUE(file.Write(Iva(1, 10.5)));
    std::string expected = ExpectedHeader(0, IvaFields) + std::string(27, '\0') + IvaBytes(1, 10.5);
    EXPECT_EQ(FileBytes(path), expected);
    ASSERT_TRUE(file.Flush());
    expected = ExpectedHeader(1, IvaFields) + std::string(27, '\0') + IvaBytes(1, 10.5);
    EXPECT_EQ(FileBytes(path), expected);

    ASSERT_TRUE(file.Write(Iva(3, 21.0)));
    ASSERT_TRUE(file.Write(Iva(2, 27.0)));
    expected = ExpectedHeader(1, IvaFields) + std::string(27, '\0') + IvaBytes(1, 10.5) +
               IvaBytes(3, 21.0) + IvaBytes(2, 27.0);
    EXPECT_EQ(FileBytes(path), expected);

    // The middle slot goes: the last record moves into it, the file is cut.
    ASSERT_TRUE(file.Delete(Iva(3)));
    expected = ExpectedHeader(2, IvaFields) + std::string(27, '\0') + IvaBytes(1, 10.5) +
               IvaBytes(2, 27.0);
    EXPECT_EQ(FileBytes(path), expected);
    EXPECT_EQ(IvaCodes(ReadAll(file)), (std::vector<int>{1, 2}));

    file.Clear();
    expected = ExpectedHeader(0, IvaFields) + std::string(27, '\0');
    EXPECT_EQ(FileBytes(path).size(), 512u);
    EXPECT_EQ(FileBytes(path), expected);
}

TEST_F(DataFileTest, NewFilesCarryTheirTypesDescriptors)
{
    struct Case {
        std::string name;
        std::vector<ExpectedField> fields;
        bool (*create)(const std::string&);
    };
    const Case cases[] = {
        {"bottles.f", BottleFields,
         [](const std::string& p) { DataFile<BottleLink> f; return CreateRecordFile(f, p); }},
        {"prefs.f", PreferenceFields,
         [](const std::string& p) { DataFile<Preference> f; return CreateRecordFile(f, p); }},
        {"plu.f", PluFields, [](const std::string& p) { DataFile<PLU> f; return CreateRecordFile(f, p); }},
        {"ticket.f", TicketFields,
         [](const std::string& p) { DataFile<TicketTemporario::Item> f; return CreateRecordFile(f, p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.create(Path(c.name))) << LastContext();
        EXPECT_EQ(FileBytes(Path(c.name)), ExpectedHeader(0, c.fields));
    }
}

TEST_F(DataFileTest, RecordsFillBlocksAndLeaveTheGapsZero)
{
    const std::string path = Path("bottles.f");
    DataFile<BottleLink> file;
    ASSERT_TRUE(CreateRecordFile(file, path));
    for (unsigned i = 0; i < 52; ++i)
        ASSERT_TRUE(file.Write(Bottle(1000 - i, i))) << i;
    ASSERT_TRUE(file.Flush());

    std::string bytes = FileBytes(path);
    ASSERT_EQ(bytes.size(), 1034u);  // slot 51 begins block 2, at 1024
    EXPECT_EQ(bytes.substr(1022, 2), std::string(2, '\0'));
    EXPECT_EQ(bytes.substr(512, 10), ImageOf(Bottle(1000, 0)));
    EXPECT_EQ(bytes.substr(1012, 10), ImageOf(Bottle(950, 50)));
    EXPECT_EQ(bytes.substr(1024, 10), ImageOf(Bottle(949, 51)));
    EXPECT_EQ(ReadLittleEndian32(bytes, 4), 52u);

    DataFile<BottleLink> again;
    ASSERT_TRUE(again.Open(path));
    std::vector<BottleLink> all = ReadAll(again);
    ASSERT_EQ(all.size(), 52u);
    EXPECT_EQ(ImageOf(all.front()), ImageOf(Bottle(949, 51)));
    EXPECT_EQ(ImageOf(all.back()), ImageOf(Bottle(1000, 0)));
}

TEST_F(DataFileTest, TicketItemsAreKeptWholeIncludingTheirGaps)
{
    const std::string path = Path("ticket.f");
    DataFile<TicketTemporario::Item> file;
    ASSERT_TRUE(CreateRecordFile(file, path));
    TicketTemporario::Item item;
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&item);
    for (size_t i = 0; i < sizeof item; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    ASSERT_TRUE(file.Write(item));
    file.Close();

    DataFile<TicketTemporario::Item> again;
    ASSERT_TRUE(again.Open(path));
    TicketTemporario::Item back;
    ASSERT_TRUE(again.Find(item));
    ASSERT_TRUE(again.ReadRecord(back));
    EXPECT_EQ(ImageOf(back), ImageOf(item));
    EXPECT_EQ(FileBytes(path).substr(512, 136), ImageOf(item));
}

// ---- opening ----

TEST_F(DataFileTest, OpenRefusesShortHeadersAndBadMagic)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* before;  // the message around the path
        const char* after;
    };
    std::string header = ExpectedHeader(0, IvaFields);
    std::string badMagic = header;
    badMagic[3] = 0x18;
    const Case cases[] = {
        {"short", header.substr(0, 484), "Invalid read header for ", ""},
        {"empty", "", "Invalid read header for ", ""},
        {"magic", badMagic, "", ": Bad format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string folderPath = Path(c.name);
        std::filesystem::create_directory(folderPath);
        std::string path = folderPath + "/iva.f";
        WriteFileBytes(path, c.bytes);
        DataFile<IVA> file;
        EXPECT_FALSE(file.Open(path));
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(LastCode(), 3);
        EXPECT_EQ(LastContext(), c.before + path + c.after);
        EXPECT_EQ(FileBytes(path), c.bytes) << "a refused file is left as it was";
    }
}

TEST_F(DataFileTest, OpeningAMissingFileCreatesItEmptyAndFails)
{
    const std::string path = Path("iva.f");
    DataFile<IVA> file;
    EXPECT_FALSE(file.Open(path));
    EXPECT_EQ(LastContext(), "Invalid read header for " + path);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);

    const std::string nowhere = Path("no/such/folder/iva.f");
    EXPECT_FALSE(file.Open(nowhere));
    EXPECT_EQ(LastCode(), 3);
    EXPECT_EQ(LastContext().rfind("Can't open " + nowhere + ": ", 0), 0u) << LastContext();
}

TEST_F(DataFileTest, TheSizeCountsTheRecordsNotTheHeader)
{
    // bottles.f: 10-byte records, 51 to a block.
    std::vector<std::string> records;
    for (unsigned i = 0; i < 52; ++i)
        records.push_back(ImageOf(Bottle(i + 1, 0)));
    std::string full = RawFileOf(7, BottleFields, records, 10);
    ASSERT_EQ(full.size(), 1034u);
    struct Case {
        size_t size;
        uint32_t records;
    };
    const Case cases[] = {{485, 0}, {512, 0}, {521, 0}, {522, 1}, {1012, 50},
                          {1021, 50}, {1022, 51}, {1024, 51}, {1033, 51}, {1034, 52}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::string path = Path("size" + std::to_string(c.size));
        std::filesystem::create_directory(path);
        path += "/bottles.f";
        WriteFileBytes(path, full.substr(0, c.size));
        {
            DataFile<BottleLink> file;
            ASSERT_TRUE(file.Open(path)) << LastContext();
            EXPECT_EQ(file.GetCount(), c.records);
            EXPECT_EQ(ReadAll(file).size(), c.records);
        }
        std::string after = FileBytes(path);
        EXPECT_EQ(ReadLittleEndian32(after, 4), c.records) << "the closed file's header takes the true count";
        EXPECT_EQ(after.substr(0, 4), std::string("\x02\x03\x73\x19", 4));
    }
}

TEST_F(DataFileTest, FileNamesOutsideTheCatalogueEndTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = Path("nada.f");
    WriteFileBytes(path, ExpectedHeader(0, IvaFields));
    EXPECT_EXIT(
        {
            DataFile<IVA> file;
            file.Open(path);
        },
        testing::ExitedWithCode(1), "MaxRecords not found");
}

TEST_F(DataFileTest, PathsAreNotLimitedTo128Characters)
{
    std::string deep = folder.Path();
    while (deep.size() < 300)
        deep += "/carpeta-con-nombre-largo";
    std::filesystem::create_directories(deep);
    const std::string path = deep + "/iva.f";
    ASSERT_GT(path.size(), 300u);
    {
        DataFile<IVA> file;
        ASSERT_TRUE(CreateRecordFile(file, path)) << LastContext();
        ASSERT_TRUE(file.Write(Iva(4, 10.5)));
    }
    DataFile<IVA> file;
    ASSERT_TRUE(file.Open(path)) << LastContext();
    EXPECT_EQ(file.GetName(), path);
    EXPECT_EQ(file.GetCount(), 1u);
}

// ---- finding and reading ----

class FilledIvaTest : public DataFileTest {
protected:
    void SetUp() override
    {
        path = Path("iva.f");
        // Slots hold 30, 10, 20: the key order is not the slot order.
        ASSERT_TRUE(CreateRecordFile(file, path));
        ASSERT_TRUE(file.Write(Iva(30, 3.0)));
        ASSERT_TRUE(file.Write(Iva(10, 1.0)));
        ASSERT_TRUE(file.Write(Iva(20, 2.0)));
        file.Close();
        ASSERT_TRUE(file.Open(path));
    }

    std::string path;
    DataFile<IVA> file;
};

TEST_F(FilledIvaTest, ReadsInKeyOrder)
{
    EXPECT_EQ(IvaCodes(ReadAll(file)), (std::vector<int>{10, 20, 30}));
    ASSERT_TRUE(file.Seek(file.GetCount() - 1));
    IVA last;
    ASSERT_TRUE(file.ReadRecord(last));
    EXPECT_EQ(last.Codigo, 30);
    EXPECT_EQ(+last.Valor, 3.0);

    SetError(0, "untouched");
    EXPECT_FALSE(file.Seek(3));
    EXPECT_EQ(LastContext(), "untouched");
    EXPECT_EQ(file.GetPosition(), 3u) << "the cursor stays after the last read";

    IVA beyond;
    EXPECT_FALSE(file.ReadRecord(beyond));
    EXPECT_EQ(LastCode(), 1);
    EXPECT_EQ(LastContext(), path + ": attempt to read beyond EOF");
}

TEST_F(FilledIvaTest, FindBeforeBetweenAndAfterTheKeys)
{
    SetError(0, "untouched");
    for (uint8_t absent : {5, 15, 25, 35}) {
        EXPECT_FALSE(file.Find(Iva(absent))) << int(absent);
        EXPECT_EQ(LastContext(), "untouched");
    }
    for (uint8_t present : {10, 20, 30}) {
        ASSERT_TRUE(file.Find(Iva(present)));
        EXPECT_EQ(file.GetPosition(), present / 10u - 1);
        IVA record;
        ASSERT_TRUE(file.ReadRecord(record));
        EXPECT_EQ(record.Codigo, present);
        EXPECT_EQ(+record.Valor, present / 10.0);
    }
}

TEST_F(FilledIvaTest, FoundRecordIsDeliveredWithoutReadingAgain)
{
    ASSERT_TRUE(file.Find(Iva(20)));
    // Another writer changes the record behind the object's back: what Find
    // read is what ReadRecord delivers, also after a second Find.
    {
        std::fstream raw(path, std::ios::in | std::ios::out | std::ios::binary);
        raw.seekp(512 + 9 * 2 + 1);
        double changed = 99.0;
        raw.write(reinterpret_cast<const char*>(&changed), 8);
    }
    ASSERT_TRUE(file.Find(Iva(20)));
    IVA record;
    ASSERT_TRUE(file.ReadRecord(record));
    EXPECT_EQ(+record.Valor, 2.0);
    ASSERT_TRUE(file.Seek(1));
    ASSERT_TRUE(file.ReadRecord(record));
    EXPECT_EQ(+record.Valor, 2.0) << "Seek onto the current record reads nothing";
}

TEST_F(FilledIvaTest, AStatedCountIsIgnoredAndCorrected)
{
    std::string bytes = FileBytes(path);
    bytes.replace(4, 4, LittleEndian(7, 4));
    WriteFileBytes(path, bytes);
    DataFile<IVA> again;
    ASSERT_TRUE(again.Open(path));
    EXPECT_EQ(again.GetCount(), 3u);
    EXPECT_EQ(ReadLittleEndian32(FileBytes(path), 4), 3u);
}

TEST_F(FilledIvaTest, KeyOfASlot)
{
    IVA key;
    ASSERT_TRUE(file.GetKey(0, key));
    EXPECT_EQ(key.Codigo, 30);
    EXPECT_EQ(+key.Valor, 0.0) << "only the key bytes are valid";
    EXPECT_FALSE(file.GetKey(3, key));
}

// ---- writing ----

TEST_F(FilledIvaTest, WriteOfANewKeyJoinsTheOrder)
{
    ASSERT_TRUE(file.Write(Iva(15, 1.5)));
    EXPECT_EQ(IvaCodes(ReadAll(file)), (std::vector<int>{10, 15, 20, 30}));
    std::string bytes = FileBytes(path);
    EXPECT_EQ(bytes.size(), 512u + 4 * 9);
    EXPECT_EQ(bytes.substr(512 + 3 * 9), IvaBytes(15, 1.5)) << "a new record takes the next slot";
    EXPECT_EQ(ReadLittleEndian32(bytes, 4), 3u) << "counted once on the disk";
    ASSERT_TRUE(file.Flush());
    EXPECT_EQ(ReadLittleEndian32(FileBytes(path), 4), 4u);
}

TEST_F(FilledIvaTest, WriteOfAnExistingKeyRewritesItsSlotOnly)
{
    std::string before = FileBytes(path);
    ASSERT_TRUE(file.Write(Iva(10, 11.0)));
    EXPECT_EQ(file.GetPosition(), 1u);
    std::string after = FileBytes(path);
    before.replace(512 + 9, 9, IvaBytes(10, 11.0));
    EXPECT_EQ(after, before);
    IVA record;
    ASSERT_TRUE(file.Seek(0));
    ASSERT_TRUE(file.ReadRecord(record));
    EXPECT_EQ(+record.Valor, 11.0);
}

TEST_F(FilledIvaTest, PutStagesUntilCommit)
{
    std::string before = FileBytes(path);
    for (uint8_t code : {25, 5, 40})
        ASSERT_TRUE(file.Put(Iva(code, code)));
    EXPECT_EQ(file.GetCount(), 3u);
    EXPECT_FALSE(file.Find(Iva(25)));
    EXPECT_EQ(ReadLittleEndian32(FileBytes(path), 4), 3u);
    EXPECT_EQ(FileBytes(path).size(), 512u + 6 * 9) << "staged records are already on disk";

    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(IvaCodes(ReadAll(file)), (std::vector<int>{5, 10, 20, 25, 30, 40}));
    EXPECT_EQ(ReadLittleEndian32(FileBytes(path), 4), 6u);

    std::string committed = FileBytes(path);
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(FileBytes(path), committed) << "nothing staged: nothing written";

    ASSERT_TRUE(file.Put(Iva(20, 22.0)));  // an indexed key is rewritten in place
    EXPECT_EQ(file.GetCount(), 6u);
    ASSERT_TRUE(file.Find(Iva(20)));
    IVA record;
    ASSERT_TRUE(file.ReadRecord(record));
    EXPECT_EQ(+record.Valor, 22.0);
}

TEST_F(FilledIvaTest, TwoPutsOfOneNewKeyLeaveTwoRecordsAndFindTakesTheLater)
{
    ASSERT_TRUE(file.Put(Iva(50, 1.0)));
    ASSERT_TRUE(file.Put(Iva(50, 2.0)));
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(file.GetCount(), 5u);
    ASSERT_TRUE(file.Find(Iva(50)));
    IVA record;
    ASSERT_TRUE(file.ReadRecord(record));
    EXPECT_EQ(+record.Valor, 2.0);
}

TEST_F(FilledIvaTest, AppendPlacesLastWhateverTheKey)
{
    ASSERT_TRUE(file.Append(Iva(1, 0.5)));
    EXPECT_EQ(IvaCodes(ReadAll(file)), (std::vector<int>{10, 20, 30, 1}));
    ASSERT_TRUE(file.Flush());
    EXPECT_EQ(ReadLittleEndian32(FileBytes(path), 4), 4u);
    // The next addition sorts the whole index again.
    ASSERT_TRUE(file.Write(Iva(25, 2.5)));
    EXPECT_EQ(IvaCodes(ReadAll(file)), (std::vector<int>{1, 10, 20, 25, 30}));
}

// ---- deleting, clearing, closing ----

TEST_F(FilledIvaTest, DeleteOfSlotZeroMovesTheLastRecordIn)
{
    // Slots: 0 holds 30, 1 holds 10, 2 holds 20.
    ASSERT_TRUE(file.Delete(Iva(30)));
    std::string bytes = FileBytes(path);
    EXPECT_EQ(bytes.size(), 512u + 2 * 9);
    EXPECT_EQ(bytes.substr(512), IvaBytes(20, 2.0) + IvaBytes(10, 1.0));
    EXPECT_EQ(IvaCodes(ReadAll(file)), (std::vector<int>{10, 20}));

    SetError(0, "untouched");
    EXPECT_FALSE(file.Delete(Iva(30)));
    EXPECT_EQ(LastContext(), "untouched");
}

TEST_F(FilledIvaTest, DeleteOfEveryRecordLeavesTheHeaderBlock)
{
    for (uint8_t code : {20, 10, 30})
        ASSERT_TRUE(file.Delete(Iva(code)));
    std::string bytes = FileBytes(path);
    EXPECT_EQ(bytes.size(), 512u);
    EXPECT_EQ(ReadLittleEndian32(bytes, 4), 0u);
    EXPECT_FALSE(file.Seek(0));
}

TEST_F(FilledIvaTest, DeleteWhileRecordsAreStagedKeepsTheStagedOnes)
{
    ASSERT_TRUE(file.Put(Iva(40, 4.0)));
    ASSERT_TRUE(file.Put(Iva(5, 0.5)));
    ASSERT_TRUE(file.Delete(Iva(30)));
    EXPECT_EQ(file.GetCount(), 2u);
    // The later staged record filled the freed slot and its old slot is cut
    // off: no copy of it is left to come back as a twin.
    EXPECT_EQ(FileBytes(path).substr(512),
              IvaBytes(20, 2.0) + IvaBytes(10, 1.0) + IvaBytes(5, 0.5) + IvaBytes(40, 4.0));
    {
        DataFile<IVA> reopened;  // staged records left uncommitted are indexed at open
        ASSERT_TRUE(reopened.Open(path));
        EXPECT_EQ(IvaCodes(ReadAll(reopened)), (std::vector<int>{5, 10, 20, 40}));
    }
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(IvaCodes(ReadAll(file)), (std::vector<int>{5, 10, 20, 40}));
    DataFile<IVA> again;
    ASSERT_TRUE(again.Open(path));
    EXPECT_EQ(IvaCodes(ReadAll(again)), (std::vector<int>{5, 10, 20, 40}));
}

TEST_F(DataFileTest, DeleteFindsTheMovedRecordBySlotAmongEqualKeys)
{
    const std::string path = Path("iva.f");
    DataFile<IVA> file;
    ASSERT_TRUE(CreateRecordFile(file, path));
    // Slots: 0 key 9, then three records of key 5 (a, b, c).
    ASSERT_TRUE(file.Write(Iva(9, 9.0)));
    for (double value : {1.0, 2.0, 3.0})
        ASSERT_TRUE(file.Put(Iva(5, value)));
    ASSERT_TRUE(file.Commit());
    // Key 9 goes: c (slot 3) moves into slot 0 and keeps its place in the
    // order, so the equal keys no longer stand in slot order.
    ASSERT_TRUE(file.Delete(Iva(9)));
    // Key 5 goes: the last in the order (c, slot 0); b (slot 2) moves in.
    ASSERT_TRUE(file.Delete(Iva(5)));

    std::vector<IVA> left = ReadAll(file);
    ASSERT_EQ(left.size(), 2u);
    std::vector<double> values = {left[0].Valor, left[1].Valor};
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(FileBytes(path).size(), 512u + 2 * 9);

    DataFile<IVA> again;
    ASSERT_TRUE(again.Open(path));
    left = ReadAll(again);
    ASSERT_EQ(left.size(), 2u);
    values = {left[0].Valor, left[1].Valor};
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<double>{1.0, 2.0}));
}

// ---- interrupted deletes ----

// The IVA codes in the file's slots, in slot order, read from its bytes.
std::vector<int> IvaCodesOnDisk(const std::string& path)
{
    const std::string bytes = FileBytes(path);
    std::vector<int> codes;
    for (uint32_t slot = 0; slot < RecordsInFileOfSize(bytes.size(), 9); ++slot)
        codes.push_back(static_cast<unsigned char>(bytes[RecordOffset(slot, 9)]));
    return codes;
}

std::string IvaFileOfCodes(const std::vector<int>& codes)
{
    std::vector<std::string> records;
    for (int code : codes)
        records.push_back(IvaBytes(static_cast<uint8_t>(code), code / 10.0));
    return RawFileOf(static_cast<uint32_t>(codes.size()), IvaFields, records, 9);
}

std::string MarkBytes(uint32_t tag, uint32_t slot, uint32_t from, uint32_t records)
{
    const DeleteMarkBytes mark = EncodeDeleteMark({tag, slot, from, records});
    return std::string(mark.begin(), mark.end());
}

std::vector<int> Codes(int first, int last)
{
    std::vector<int> codes;
    for (int code = first; code <= last; ++code)
        codes.push_back(code);
    return codes;
}

// What a delete writes at 485 and what opening reads there are one layout:
// the tag, three little-endian fields and the CRC-32 of those 16 bytes.
TEST(DeleteMarkTest, LayoutOfTheMark)
{
    // The check values were computed apart, with zlib.crc32.
    EXPECT_EQ(MarkBytes(DeleteMarkStarted, 7, 9, 12),
              "DEL1" + LittleEndian(7, 4) + LittleEndian(9, 4) + LittleEndian(12, 4) +
                  LittleEndian(0x7f2a2bb4, 4));
    EXPECT_EQ(MarkBytes(DeleteMarkMoving, 2, 3, 4),
              "DEL2" + LittleEndian(2, 4) + LittleEndian(3, 4) + LittleEndian(4, 4) +
                  LittleEndian(0x0e37044d, 4));
}

// Opening a file whose reserved bytes hold a mark: only a mark that a delete
// of that file could have been writing moves a record; whatever else lies
// there is cleared and the records stay as they are.
TEST_F(DataFileTest, OpeningTrustsOnlyTheMarksADeleteWrites)
{
    const uint32_t Del1 = DeleteMarkStarted, Del2 = DeleteMarkMoving;
    std::string badCheck = MarkBytes(Del2, 1, 2, 3);
    badCheck[19] ^= 0x40;
    const std::vector<int> overLimit = Codes(1, 22);  // iva.f holds at most 20
    std::vector<int> overLimitMended = Codes(1, 21);
    overLimitMended[19] = 22;

    const struct {
        const char* name;
        std::vector<int> slots;
        std::string mark;
        std::vector<int> after;
    } cases[] = {
        // Marks a delete writes.
        {"DEL1 before the move: the delete did not happen", {30, 10, 20}, MarkBytes(Del1, 0, 2, 3),
         {30, 10, 20}},
        {"DEL1 after the move: finished", {20, 10, 20}, MarkBytes(Del1, 0, 2, 3), {20, 10}},
        {"DEL1 of the last slot: cut", {30, 10, 20}, MarkBytes(Del1, 2, 2, 3), {30, 10}},
        {"DEL2: the last record fills the slot", {30, 10, 20}, MarkBytes(Del2, 1, 2, 3), {30, 20}},
        {"DEL2 over the limit: the last indexed slot", overLimit, MarkBytes(Del2, 19, 21, 22),
         overLimitMended},
        // Bytes no delete of these files writes.
        {"DEL1 0 0 2 in a file of 2", {30, 10}, MarkBytes(Del1, 0, 0, 2), {30, 10}},
        {"DEL1 whose source is before the hole", {30, 10, 20}, MarkBytes(Del1, 1, 0, 3),
         {30, 10, 20}},
        {"DEL1 whose hole lies beyond the file", {30, 10, 20}, MarkBytes(Del1, 5, 2, 3),
         {30, 10, 20}},
        {"DEL2 that does not take the last record", {30, 10, 20}, MarkBytes(Del2, 0, 1, 3),
         {30, 10, 20}},
        {"DEL2 of the last slot itself", {30, 10, 20}, MarkBytes(Del2, 2, 2, 3), {30, 10, 20}},
        {"DEL1 over the limit from beyond the index", overLimit, MarkBytes(Del1, 0, 21, 22),
         overLimit},
        {"DEL2 over the limit into an unindexed slot", overLimit, MarkBytes(Del2, 20, 21, 22),
         overLimit},
        {"a file already cut", {30, 10, 20}, MarkBytes(Del1, 0, 3, 4), {30, 10, 20}},
        {"a check value that does not match", {30, 10, 20}, badCheck, {30, 10, 20}},
        {"bytes that are no mark", {30, 10, 20}, "not a delete mark!!", {30, 10, 20}},
    };
    const std::string path = Path("iva.f");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = IvaFileOfCodes(c.slots);
        bytes.replace(DeleteMarkOffset, c.mark.size(), c.mark);
        WriteFileBytes(path, bytes);

        DataFile<IVA> file;
        ASSERT_TRUE(file.Open(path)) << LastContext();
        EXPECT_EQ(IvaCodesOnDisk(path), c.after);
        EXPECT_EQ(file.GetCount(), std::min<size_t>(c.after.size(), 20));
        EXPECT_EQ(FileBytes(path).substr(DeleteMarkOffset, DeleteMarkSize), std::string(20, '\0'))
            << "the mark is cleared";
    }
}

// A header shorter than the mark's place is not made longer by clearing it.
TEST_F(DataFileTest, ReservedBytesOfAFileWithoutRecordsAreClearedInPlace)
{
    const std::string path = Path("iva.f");
    WriteFileBytes(path, ExpectedHeader(0, IvaFields) + "DEL1x");
    DataFile<IVA> file;
    ASSERT_TRUE(file.Open(path)) << LastContext();
    EXPECT_EQ(FileBytes(path), ExpectedHeader(0, IvaFields) + std::string(5, '\0'));
}

// A delete ended just after it wrote its mark: the mark has the shape the
// delete writes, and opening the file mends it.
TEST_F(DataFileTest, ADeleteEndedAfterItsMarkIsMendedAtTheNextOpen)
{
    const struct {
        const char* name;
        std::vector<int> staged;
        int deleted;
        std::string mark;
        std::vector<int> after;
    } cases[] = {
        {"a hole before the last slot", {}, 30, MarkBytes(DeleteMarkStarted, 0, 2, 3), {30, 10, 20}},
        {"the last slot", {}, 20, MarkBytes(DeleteMarkStarted, 2, 2, 3), {30, 10}},
        {"with a record staged", {5}, 30, MarkBytes(DeleteMarkStarted, 0, 2, 4), {30, 10, 20, 5}},
        {"the last indexed slot, a record staged", {5}, 20, MarkBytes(DeleteMarkMoving, 2, 3, 4),
         {30, 10, 5}},
    };
    const std::string path = Path("iva.f");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(path, IvaFileOfCodes({30, 10, 20}));
        std::fflush(nullptr);
        pid_t child = fork();
        if (child == 0) {
            DataFile<IVA> file;
            if (!file.Open(path))
                _exit(3);
            for (int code : c.staged)
                if (!file.Put(Iva(static_cast<uint8_t>(code), code / 10.0)))
                    _exit(4);
            platform::CrashAtFileChange(2);  // the mark is the first change
            file.Delete(Iva(static_cast<uint8_t>(c.deleted)));
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == platform::CrashExitCode);
        EXPECT_EQ(FileBytes(path).substr(DeleteMarkOffset, DeleteMarkSize), c.mark);

        DataFile<IVA> file;
        ASSERT_TRUE(file.Open(path)) << LastContext();
        EXPECT_EQ(IvaCodesOnDisk(path), c.after);
    }
}

// DeleteAll leaves the file, its count and the cursor as the same Deletes one
// after the other leave them: holes in the middle, the first and the last
// slot, records staged, records over the file's limit taking the freed
// places, every record, and a key that is not there (passed over).
TEST_F(DataFileTest, DeleteAllDoesWhatDeletesInTurnDo)
{
    std::vector<int> overLimitLeft = Codes(1, 22);
    for (int code : {20, 7, 3})
        overLimitLeft.erase(overLimitLeft.begin() + code - 1);
    const struct {
        const char* name;
        std::vector<int> slots;
        std::vector<int> staged;
        std::vector<int> keys;
        std::vector<int> left;  // codes in key order once committed
    } cases[] = {
        {"middle, first and last slots", {30, 10, 20, 40, 50, 60}, {}, {10, 30, 60, 20}, {40, 50}},
        {"a key that is not there", {30, 10, 20, 40, 50}, {}, {40, 15, 10}, {20, 30, 50}},
        {"records staged", {30, 10, 20, 40}, {5, 45}, {30, 40, 20}, {5, 10, 45}},
        {"records over the limit", Codes(1, 22), {}, {3, 20, 7}, overLimitLeft},
        {"every record", {30, 10, 20}, {}, {20, 10, 30}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string one = Path("one/iva.f"), all = Path("all/iva.f");
        std::filesystem::create_directories(Path("one"));
        std::filesystem::create_directories(Path("all"));
        WriteFileBytes(one, IvaFileOfCodes(c.slots));
        WriteFileBytes(all, IvaFileOfCodes(c.slots));
        DataFile<IVA> byDelete, byDeleteAll;
        ASSERT_TRUE(byDelete.Open(one) && byDeleteAll.Open(all)) << LastContext();
        std::vector<IVA> keys;
        for (int code : c.keys)
            keys.push_back(Iva(static_cast<uint8_t>(code)));
        for (int code : c.staged) {
            ASSERT_TRUE(byDelete.Put(Iva(static_cast<uint8_t>(code), code / 10.0)));
            ASSERT_TRUE(byDeleteAll.Put(Iva(static_cast<uint8_t>(code), code / 10.0)));
        }

        for (const IVA& key : keys)
            byDelete.Delete(key);
        EXPECT_TRUE(byDeleteAll.DeleteAll(keys)) << LastContext();
        EXPECT_EQ(FileBytes(all), FileBytes(one));
        EXPECT_EQ(byDeleteAll.GetPosition(), byDelete.GetPosition());
        EXPECT_EQ(byDeleteAll.GetCount(), byDelete.GetCount());
        ASSERT_TRUE(byDelete.Commit() && byDeleteAll.Commit());
        EXPECT_EQ(FileBytes(all), FileBytes(one));
        const std::vector<int> left = IvaCodes(ReadAll(byDeleteAll));
        EXPECT_EQ(left, c.left);
        byDelete.Close();
        byDeleteAll.Close();
        DataFile<IVA> reopened;
        ASSERT_TRUE(reopened.Open(all)) << LastContext();
        EXPECT_EQ(IvaCodes(ReadAll(reopened)), left);
        EXPECT_EQ(FileBytes(all).substr(DeleteMarkOffset, DeleteMarkSize), std::string(20, '\0'));
    }
}

// A DeleteAll ended at each change it makes: the file opens with each key
// of the batch there once or gone, and every other record there once; the
// batch done again deletes what is left of it.
TEST_F(DataFileTest, ADeleteAllEndedAtAnyChangeLeavesEachRecordOnceOrGone)
{
    const std::vector<int> slots = {30, 10, 20, 40, 50, 60, 70};
    const std::vector<int> batch = {10, 70, 30, 50};
    const std::vector<int> kept = {20, 40, 60};
    std::vector<IVA> keys;
    for (int code : batch)
        keys.push_back(Iva(static_cast<uint8_t>(code)));
    const std::string path = Path("iva.f");
    unsigned long changes = 0;
    for (unsigned long k = 1;; ++k) {
        SCOPED_TRACE("ended at change " + std::to_string(k));
        WriteFileBytes(path, IvaFileOfCodes(slots));
        // Opening a clean file changes nothing: every change counted is the batch's.
        const ChildEnd end = RunKilledAtChange(k, [&] {
            DataFile<IVA> file;
            return file.Open(path) && file.DeleteAll(keys);
        });
        if (end.finished) {
            changes = k - 1;
            break;
        }
        ASSERT_TRUE(end.crashed) << "the child ended with " << end.code;

        DataFile<IVA> file;
        ASSERT_TRUE(file.Open(path)) << LastContext();
        std::vector<int> codes = IvaCodesOnDisk(path);
        std::sort(codes.begin(), codes.end());
        EXPECT_EQ(std::adjacent_find(codes.begin(), codes.end()), codes.end()) << "a record twice";
        for (int code : kept)
            EXPECT_EQ(std::count(codes.begin(), codes.end(), code), 1) << code;
        for (int code : codes)
            EXPECT_TRUE(std::count(slots.begin(), slots.end(), code) == 1) << code;
        EXPECT_EQ(IvaCodes(ReadAll(file)), codes);

        ASSERT_TRUE(file.DeleteAll(keys)) << LastContext();
        EXPECT_EQ(IvaCodes(ReadAll(file)), kept);
    }
    // The batch's mark, its plan, the two slots below the new count that
    // take a kept record (slots 0 and 1 take 40 and 60), the cut, and the
    // count with the clear: whatever order the deletes came in.
    EXPECT_EQ(changes, 4u + 2);
}

TEST_F(FilledIvaTest, ClearLeavesTheHeaderBlockAndNothingToRead)
{
    std::string header = FileBytes(path).substr(0, 485);
    file.Clear();
    std::string bytes = FileBytes(path);
    EXPECT_EQ(bytes.size(), 512u);
    EXPECT_EQ(ReadLittleEndian32(bytes, 4), 0u);
    EXPECT_EQ(bytes.substr(8, 477), header.substr(8, 477));
    EXPECT_EQ(file.GetCount(), 0u);
    IVA record;
    EXPECT_FALSE(file.ReadRecord(record));
    EXPECT_EQ(LastContext(), path + ": attempt to read beyond EOF");
    ASSERT_TRUE(file.Write(Iva(7, 7.0)));
    EXPECT_EQ(IvaCodes(ReadAll(file)), (std::vector<int>{7}));
}

// What a list read from the file relies on to know it is still current.
TEST_F(FilledIvaTest, ChangesMoveAtEveryChangeEvenAFailedOneAndNeverAtAReadOrASearch)
{
    struct Step {
        const char* what;
        std::function<void()> step;
        bool moves;
    };
    IVA record;
    const Step steps[] = {
        {"reading in key order", [&] { ReadAll(file); }, false},
        {"a search",
         [&] {
             if (file.Find(Iva(20)))
                 file.ReadRecord(record);
         },
         false},
        {"a key by slot", [&] { file.GetKey(1, record); }, false},
        {"a commit with nothing staged", [&] { file.Commit(); }, false},
        {"a rewrite", [&] { file.Write(Iva(20, 2.5)); }, true},
        {"a new key", [&] { file.Write(Iva(25, 2.5)); }, true},
        {"a staged record", [&] { file.Put(Iva(26, 2.6)); }, true},
        {"its commit", [&] { file.Commit(); }, true},
        {"records put in one go", [&] { file.PutAll({Iva(27, 2.7), Iva(20, 2.0)}); }, true},
        {"an append", [&] { file.Append(Iva(1, 0.1)); }, true},
        {"a deletion", [&] { file.Delete(Iva(10)); }, true},
        {"a deletion of a missing key", [&] { file.Delete(Iva(99)); }, true},
        {"a clear", [&] { file.Clear(); }, true},
        {"a close", [&] { file.Close(); }, true},
        {"an open", [&] { file.Open(path); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const uint64_t before = file.Changes();
        step.step();
        EXPECT_EQ(file.Changes() != before, step.moves);
    }
}

TEST_F(FilledIvaTest, CloseTracesTheName)
{
    CaptureOutput output(1);
    file.Close();
    EXPECT_EQ(output.Text(), "Close(" + path + ")\n");
    EXPECT_FALSE(file.IsOpen());
}

// A file left counts every record it holds, whatever its object did since
// the last flush and however it leaves it: the header of a closed file is
// the format's count of its records. The records it had to count were
// flushed first; a file whose count needed nothing flushes nothing.
TEST_F(DataFileTest, AFileLeftCountsEveryRecordItHolds)
{
    const std::string path = Path("iva.f");
    std::filesystem::create_directory(Path("other"));
    const std::string other = Path("other/iva.f");
    const struct {
        const char* name;
        uint32_t statedCount;                   // of the file as it is opened
        size_t records;                         // it holds, written by hand
        std::function<bool(DataFile<IVA>&)> edit;
        bool flushes;                           // leaving it must flush
    } contents[] = {
        {"nothing written", 3, 3, [](DataFile<IVA>&) { return true; }, false},
        {"a rewrite in place", 3, 3, [](DataFile<IVA>& f) { return f.Write(Iva(100, 1.5)); }, false},
        {"new records written one by one", 3, 3,
         [](DataFile<IVA>& f) { return f.Write(Iva(40, 4.0)) && f.Write(Iva(50, 5.0)); }, true},
        {"records staged, never committed", 3, 3,
         [](DataFile<IVA>& f) { return f.Put(Iva(40, 4.0)) && f.Put(Iva(50, 5.0)); }, true},
        {"a record deleted while one is staged", 3, 3,
         [](DataFile<IVA>& f) { return f.Put(Iva(40, 4.0)) && f.Delete(Iva(99)); }, false},
        // iva.f holds at most 20 records: 3 stay past the limit.
        {"records past the limit", 23, 23, [](DataFile<IVA>&) { return true; }, false},
        {"records past the limit, one deleted", 23, 23, [](DataFile<IVA>& f) { return f.Delete(Iva(95)); },
         false},
    };
    const struct {
        const char* name;
        std::function<void(std::unique_ptr<DataFile<IVA>>&)> leave;
    } ways[] = {
        {"closed", [](std::unique_ptr<DataFile<IVA>>& f) { f->Close(); }},
        {"destroyed", [](std::unique_ptr<DataFile<IVA>>& f) { f.reset(); }},
        {"another file opened", [&](std::unique_ptr<DataFile<IVA>>& f) { ASSERT_TRUE(f->Open(other)); }},
        {"its count stored, kept open", [](std::unique_ptr<DataFile<IVA>>& f) { f->StoreWholeCount(); }},
    };
    for (const auto& c : contents) {
        for (const auto& way : ways) {
            SCOPED_TRACE(std::string(c.name) + ", " + way.name);
            std::vector<std::string> records;
            for (size_t i = 0; i < c.records; ++i)
                records.push_back(IvaBytes(static_cast<uint8_t>(100 - i), static_cast<double>(i)));
            WriteFileBytes(path, RawFileOf(c.statedCount, IvaFields, records, 9));
            WriteFileBytes(other, RawFileOf(0, IvaFields, {}, 9));
            auto file = std::make_unique<DataFile<IVA>>();
            ASSERT_TRUE(file->Open(path)) << LastContext();
            ASSERT_TRUE(c.edit(*file)) << LastContext();
            const unsigned long flushes = platform::FlushesCounted();
            way.leave(file);
            EXPECT_EQ(platform::FlushesCounted() > flushes, c.flushes);
            const std::string bytes = FileBytes(path);
            EXPECT_EQ(ReadLittleEndian32(bytes, 4), RecordsInFileOfSize(static_cast<uint32_t>(bytes.size()), 9));
        }
    }
}

// A file opened counting fewer records than it holds (a run ended without
// closing it, by an older program) is counted whole at once, its records
// flushed first: its backup copy, made at the open, is whole too. A whole
// file opens without a flush.
TEST_F(DataFileTest, AFileOpenedCountingTooFewIsCountedWholeAndSoIsItsBackup)
{
    DatafileFolder working;
    const std::string stale = RawFileOf(1, IvaFields, {IvaBytes(30, 3.0), IvaBytes(10, 1.0), IvaBytes(20, 2.0)}, 9);
    for (const uint32_t stated : {0u, 2u, 3u}) {
        SCOPED_TRACE("stated count " + std::to_string(stated));
        std::string bytes = stale;
        bytes.replace(4, 4, LittleEndian(stated, 4));
        WriteFileBytes("iva.f", bytes);
        {
            DataFile<IVA> file;
            const unsigned long flushes = platform::FlushesCounted();
            ASSERT_TRUE(file.Open("iva.f")) << LastContext();
            EXPECT_EQ(platform::FlushesCounted() > flushes, stated < 3);
            EXPECT_EQ(ReadLittleEndian32(FileBytes("iva.f"), 4), 3u);
        }
        // Opened as every shared file is, with its backup.
        CloseAllDatafiles();
        WriteFileBytes("iva.f", bytes);
        ASSERT_EQ(GetDataFile<IVA>(false)->GetCount(), 3u);
        EXPECT_EQ(ReadLittleEndian32(FileBytes("iva.bak"), 4), 3u);
        EXPECT_EQ(FileBytes("iva.bak"), FileBytes("iva.f"));
    }
}

// A flush puts on the disk what was written since the last one and stores
// the count that covers it; with nothing written since, it costs no fsync.
TEST_F(FilledIvaTest, AFlushCostsAnFsyncOnlyAfterSomethingWasWritten)
{
    const struct {
        const char* name;
        std::function<bool()> edit;
        unsigned long fsyncs;
        uint32_t count;
    } steps[] = {
        {"nothing written since the open", [] { return true; }, 0, 3},
        {"a rewrite in place", [&] { return file.Write(Iva(20, 2.5)); }, 1, 3},
        {"flushed already", [] { return true; }, 0, 3},
        {"a new record", [&] { return file.Write(Iva(40, 4.0)); }, 1, 4},
        // A delete flushes its own cut, and its moves.
        {"a delete of the last record, only a cut", [&] { return file.Delete(Iva(40)); }, 0, 3},
        {"a delete moving a record", [&] { return file.Delete(Iva(30)); }, 0, 2},
        {"a commit", [&] { return file.Put(Iva(5, 0.5)) && file.Commit(); }, 0, 3},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(step.edit()) << LastContext();
        const unsigned long before = platform::FlushesCounted();
        ASSERT_TRUE(file.Flush()) << LastContext();
        EXPECT_EQ(platform::FlushesCounted() - before, step.fsyncs);
        EXPECT_EQ(ReadLittleEndian32(FileBytes(path), 4), step.count);
    }
}

// ---- limits ----

// A record of T with a distinct key for every i below the type's limit.
template <class T>
T NumberedRecord(uint32_t i)
{
    T record;
    std::memcpy(static_cast<void*>(&record), &i, std::min<size_t>(4, T::KeySize));
    return record;
}

template <>
Customer NumberedRecord<Customer>(uint32_t i)
{
    Customer record;
    std::snprintf(record.ID, sizeof record.ID, "%u", i);
    return record;
}

// PutAll leaves the file, its count and the cursor as the same Puts one
// after the other leave them: rewrites of side-by-side records across
// blocks, new keys (one twice), a record rewritten twice; at the file's
// limit it stops where Put stops, with the same error.
TEST_F(DataFileTest, PutAllDoesWhatPutsInTurnDo)
{
    auto customer = [](int number, const char* name) {
        Customer c;
        std::snprintf(c.ID, sizeof c.ID, "C%05d", number);
        std::snprintf(c.Name, sizeof c.Name, "%s %d", name, number);
        return c;
    };
    std::vector<Customer> changes;
    for (int n = 105; n <= 125; ++n)
        changes.push_back(customer(n, "cambiado"));
    for (const Customer& c : {customer(500, "nuevo"), customer(50, "nuevo"), customer(110, "otra vez"),
                              customer(500, "nuevo otra vez"), customer(139, "cambiado")})
        changes.push_back(c);
    std::vector<Customer> atTheLimit = {customer(3, "cambiado"), customer(4, "cambiado")};
    for (int n = 5000; n < 5008; ++n)
        atTheLimit.push_back(customer(n, "nuevo"));
    const struct {
        const char* name;
        int first, count;  // customers stored before, by number
        std::vector<Customer> batch;
        bool ok;
        int staged;  // a new key put, found once committed
    } cases[] = {
        {"rewrites and new keys", 100, 40, changes, true, 500},
        {"at the file's limit", 0, 1995, atTheLimit, false, 5004},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string one = Path("one/clientes.f"), all = Path("all/clientes.f");
        std::filesystem::create_directories(Path("one"));
        std::filesystem::create_directories(Path("all"));
        DataFile<Customer> byPut, byPutAll;
        ASSERT_TRUE(CreateRecordFile(byPut, one));
        for (int n = c.first; n < c.first + c.count; ++n)
            ASSERT_TRUE(byPut.Put(customer(n, "cliente")));
        ASSERT_TRUE(byPut.Commit());
        byPut.Close();
        std::filesystem::copy_file(one, all, std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(byPut.Open(one) && byPutAll.Open(all));

        bool putOk = true;
        for (const Customer& record : c.batch)
            if (!(putOk = byPut.Put(record)))
                break;
        const std::string putError = putOk ? "" : LastContext();
        EXPECT_EQ(byPutAll.PutAll(c.batch), c.ok);
        EXPECT_EQ(putOk, c.ok);
        if (!c.ok) {
            EXPECT_EQ(LastContext(), putError);
        }
        EXPECT_EQ(FileBytes(all), FileBytes(one));
        EXPECT_EQ(byPutAll.GetPosition(), byPut.GetPosition());
        ASSERT_TRUE(byPut.Commit() && byPutAll.Commit());
        EXPECT_EQ(byPutAll.GetCount(), byPut.GetCount());
        EXPECT_EQ(FileBytes(all), FileBytes(one));
        Customer found = customer(c.staged, "");
        EXPECT_TRUE(byPutAll.Find(found));
        byPut.Close();
        byPutAll.Close();
    }
}

template <class T>
void ExpectFullAtTheLimit(const std::string& folderPath)
{
    const std::string path = folderPath + "/" + FileName<T>();
    const uint32_t limit = MaxRecords(FileName<T>());
    SCOPED_TRACE(FileName<T>());
    DataFile<T> file;
    ASSERT_TRUE(CreateRecordFile(file, path));
    for (uint32_t i = 0; i < limit; ++i)
        ASSERT_TRUE(file.Put(NumberedRecord<T>(i))) << i << ": " << LastContext();
    ASSERT_TRUE(file.Commit());
    ASSERT_EQ(file.GetCount(), limit);
    std::string before = FileBytes(path);

    char expected[256];
    std::snprintf(expected, sizeof expected, "%s: Base de datos llena (%u registros)",
                  DescriptionByFilecode(FileCode<T>()), limit);
    T extra = NumberedRecord<T>(limit);
    EXPECT_FALSE(file.Write(extra));
    EXPECT_EQ(LastCode(), 2);
    EXPECT_EQ(LastContext(), expected);
    EXPECT_FALSE(file.Put(extra));
    EXPECT_EQ(LastContext(), expected);
    EXPECT_FALSE(file.Append(extra));
    EXPECT_EQ(LastContext(), expected);
    EXPECT_EQ(FileBytes(path), before) << "nothing is written";
    EXPECT_TRUE(file.Write(NumberedRecord<T>(limit - 1))) << "a rewrite still fits";
}

TEST_F(DataFileTest, FullFileErrorAtEachLimit)
{
    ExpectFullAtTheLimit<AcumuladoFamilias>(folder.Path());
    ExpectFullAtTheLimit<AcumuladoPLU>(folder.Path());
    ExpectFullAtTheLimit<Cajero>(folder.Path());
    ExpectFullAtTheLimit<Customer>(folder.Path());
    ExpectFullAtTheLimit<Departamento>(folder.Path());
    ExpectFullAtTheLimit<FlatPLU>(folder.Path());
    ExpectFullAtTheLimit<IVA>(folder.Path());
    ExpectFullAtTheLimit<Message>(folder.Path());
    ExpectFullAtTheLimit<OpcionesReporte>(folder.Path());
    ExpectFullAtTheLimit<Pago>(folder.Path());
    ExpectFullAtTheLimit<PLU>(folder.Path());
    ExpectFullAtTheLimit<RecargoDescuento>(folder.Path());
    ExpectFullAtTheLimit<BottleLink>(folder.Path());
    ExpectFullAtTheLimit<KeyPrg>(folder.Path());
    ExpectFullAtTheLimit<Preference>(folder.Path());
    ExpectFullAtTheLimit<TicketTemporario::Item>(folder.Path());
    ExpectFullAtTheLimit<TicketRecover::Item>(folder.Path());
    ExpectFullAtTheLimit<Updates::Record>(folder.Path());
    ExpectFullAtTheLimit<StockPLU>(folder.Path());
}

TEST_F(DataFileTest, AFileInAReceivedFolderIsDescribedLikeItsName)
{
    std::filesystem::create_directory(Path("3.17.z"));
    const std::string path = Path("3.17.z/acumfam.f");
    DataFile<AcumuladoFamilias> file;
    ASSERT_TRUE(CreateRecordFile(file, path));
    for (uint32_t i = 0; i < 4200; ++i)
        ASSERT_TRUE(file.Put(NumberedRecord<AcumuladoFamilias>(i)));
    EXPECT_FALSE(file.Put(NumberedRecord<AcumuladoFamilias>(4200)));
    EXPECT_EQ(LastContext(), "Acumulado de familias: Base de datos llena (4200 registros)");
}

TEST_F(DataFileTest, RecordsBeyondTheLimitStayOnDisk)
{
    // iva.f holds at most 20 records; this one holds 23.
    const std::string path = Path("iva.f");
    std::vector<std::string> records;
    for (int i = 0; i < 23; ++i)
        records.push_back(IvaBytes(static_cast<uint8_t>(100 - i), i));
    const std::string original = RawFileOf(23, IvaFields, records, 9);
    WriteFileBytes(path, original);

    DataFile<IVA> file;
    ASSERT_TRUE(file.Open(path)) << LastContext();
    EXPECT_EQ(file.GetCount(), 20u);
    std::string opened = FileBytes(path);
    EXPECT_EQ(opened.size(), original.size()) << "nothing is cut";
    EXPECT_EQ(opened.substr(8), original.substr(8));
    EXPECT_EQ(ReadAll(file).size(), 20u);
    EXPECT_FALSE(file.Write(Iva(1)));

    // A deletion frees a place: the last record on disk takes it.
    ASSERT_TRUE(file.Delete(Iva(95)));
    EXPECT_EQ(file.GetCount(), 20u);
    EXPECT_EQ(FileBytes(path).size(), 512u + 22 * 9);
    ASSERT_TRUE(file.Find(Iva(78)));  // slot 22 before, now indexed

    DataFile<IVA> again;
    ASSERT_TRUE(again.Open(path));
    std::vector<int> onDisk;
    std::string bytes = FileBytes(path);
    for (size_t slot = 0; slot < 22; ++slot)
        onDisk.push_back(static_cast<unsigned char>(bytes[512 + slot * 9]));
    std::sort(onDisk.begin(), onDisk.end());
    std::vector<int> expected;
    for (int code = 78; code <= 100; ++code)
        if (code != 95)
            expected.push_back(code);
    EXPECT_EQ(onDisk, expected);
}

}  // namespace

namespace {

// The header an object's edits store their counts and marks into is that
// of the file it has open: once it opens another, the first stays as its
// edits left it.
TEST_F(FilledIvaTest, EditsAfterOpeningAnotherFileChangeOnlyItsHeader)
{
    std::filesystem::create_directory(Path("other"));
    const std::string other = Path("other/iva.f");
    {
        DataFile<IVA> creating;
        ASSERT_TRUE(CreateRecordFile(creating, other));
        ASSERT_TRUE(creating.Write(Iva(1, 1.0)));
    }
    ASSERT_TRUE(file.Write(Iva(40, 4.0)));
    ASSERT_TRUE(file.Delete(Iva(10)));
    const std::string first = FileBytes(path);
    EXPECT_EQ(first, RawFileOf(3, IvaFields, {IvaBytes(30, 3.0), IvaBytes(40, 4.0), IvaBytes(20, 2.0)}, 9));

    ASSERT_TRUE(file.Open(other)) << LastContext();
    ASSERT_TRUE(file.Write(Iva(2, 2.0)));
    EXPECT_EQ(FileBytes(other), RawFileOf(1, IvaFields, {IvaBytes(1, 1.0), IvaBytes(2, 2.0)}, 9));
    ASSERT_TRUE(file.Delete(Iva(1)));
    EXPECT_EQ(FileBytes(other), RawFileOf(1, IvaFields, {IvaBytes(2, 2.0)}, 9));
    EXPECT_EQ(FileBytes(path), first);
}

// An edit writes its records by system calls; the header's count and the
// delete marks are stored into the mapped header block: a new key is one
// write, a delete's move one, a delete of the last record none.
TEST_F(FilledIvaTest, EditsWriteOnlyTheirRecordsByASystemCall)
{
    if (WriteCallsSoFar() < 0)
        GTEST_SKIP() << "no count of write calls here";
    const struct {
        const char* name;
        std::function<bool()> edit;
        long long writes;
        std::vector<std::string> slots;
        uint32_t count;
    } steps[] = {
        // Counted once a flush puts it on the disk.
        {"new key", [&] { return file.Write(Iva(40, 4.0)); }, 1,
         {IvaBytes(30, 3.0), IvaBytes(10, 1.0), IvaBytes(20, 2.0), IvaBytes(40, 4.0)}, 3},
        {"delete moving the last record", [&] { return file.Delete(Iva(10)); }, 1,
         {IvaBytes(30, 3.0), IvaBytes(40, 4.0), IvaBytes(20, 2.0)}, 3},
        {"delete of the last record", [&] { return file.Delete(Iva(20)); }, 0,
         {IvaBytes(30, 3.0), IvaBytes(40, 4.0)}, 2},
        // Nothing is left to fill a slot: only the cut and the count.
        {"batch of deletes", [&] { return file.DeleteAll({Iva(30), Iva(40)}); }, 0, {}, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const long long before = WriteCallsSoFar();
        ASSERT_TRUE(step.edit()) << LastContext();
        EXPECT_EQ(WriteCallsSoFar() - before, step.writes);
        EXPECT_EQ(FileBytes(path), RawFileOf(step.count, IvaFields, step.slots, 9));
    }
}

TEST_F(FilledIvaTest, RecordsCutAwayBehindTheObjectFailReadsWithCode1)
{
    // Slots: 0 holds 30, 1 holds 10, 2 holds 20; cut the file inside slot 2.
    std::filesystem::resize_file(path, 512 + 2 * 9 + 4);
    IVA record;
    ASSERT_TRUE(file.Seek(1));
    EXPECT_FALSE(file.ReadRecord(record));
    EXPECT_EQ(LastCode(), 1);
    EXPECT_EQ(LastContext(), path + ": ReadRecord: unexpected EOF");
    EXPECT_EQ(file.GetPosition(), 1u) << "a failed read leaves the cursor";

    EXPECT_FALSE(file.Find(Iva(20)));
    EXPECT_EQ(LastCode(), 1);
    EXPECT_EQ(LastContext(), path + ": ReadAt: unexpected EOF");

    ASSERT_TRUE(file.Seek(0));
    ASSERT_TRUE(file.ReadRecord(record));
    EXPECT_EQ(record.Codigo, 10);
}

TEST_F(DataFileTest, CustomerIdsFillingTheirFieldAreOneKey)
{
    const std::string path = Path("clientes.f");
    DataFile<Customer> file;
    ASSERT_TRUE(CreateRecordFile(file, path));
    Customer first, second, shorter;
    std::memcpy(first.ID, "2033333333339", 13);  // no NUL inside the field
    std::memcpy(second.ID, "2033333333339", 13);
    std::memcpy(shorter.ID, "203333333333", 12);
    first.DocType = 'C';
    second.DocType = 'L';
    std::strcpy(second.Name, "OTRO NOMBRE");
    ASSERT_TRUE(file.Write(first));
    ASSERT_TRUE(file.Write(shorter));
    ASSERT_TRUE(file.Write(second));  // same key: rewritten in place
    EXPECT_EQ(file.GetCount(), 2u);
    ASSERT_TRUE(file.Find(first));
    Customer found;
    ASSERT_TRUE(file.ReadRecord(found));
    EXPECT_EQ(found.DocType, 'L');
    EXPECT_STREQ(found.Name, "OTRO NOMBRE");
    ASSERT_TRUE(file.Seek(0));
    ASSERT_TRUE(file.ReadRecord(found));
    EXPECT_EQ(std::string(found.ID, 12), "203333333333") << "the shorter ID orders first";
}

// A consolidated file at its limit, made of zero records in a sparse file.
template <class T>
void ExpectFullAtLargeLimit(const std::string& folderPath, const char* message)
{
    const std::string path = folderPath + "/" + FileName<T>();
    const uint32_t limit = MaxRecords(FileName<T>());
    {
        DataFile<T> file;
        ASSERT_TRUE(CreateRecordFile(file, path));
    }
    std::filesystem::resize_file(path, RecordOffset(limit, sizeof(T)));
    {
        // Its count stored, as the commits that filled it left it: records
        // of zeros past the count are taken for slots a power cut left.
        std::fstream header(path, std::ios::in | std::ios::out | std::ios::binary);
        header.seekp(4);
        header.write(reinterpret_cast<const char*>(&limit), 4);
    }
    DataFile<T> file;
    ASSERT_TRUE(file.Open(path)) << LastContext();
    ASSERT_EQ(file.GetCount(), limit);
    T fresh;
    fresh.Fecha = 0x01012004;
    EXPECT_FALSE(file.Write(fresh));
    EXPECT_EQ(LastCode(), 2);
    EXPECT_EQ(LastContext(), message);
    EXPECT_EQ(std::filesystem::file_size(path), RecordOffset(limit, sizeof(T)));
}

TEST_F(DataFileTest, FullFileErrorAtTheConsolidatedLimits)
{
    ExpectFullAtLargeLimit<ConsolidadoFamilias>(
        folder.Path(), "Consolidado de Familias: Base de datos llena (2100000 registros)");
    ExpectFullAtLargeLimit<ConsolidadoPLU>(
        folder.Path(), "Consolidado de Art\xA1" "culos: Base de datos llena (7500000 registros)");
}

}  // namespace
