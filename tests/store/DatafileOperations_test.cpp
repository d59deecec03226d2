// Operations on record files chosen by file code or file name.
#include "store/DatafileOperations.h"

#include "store/DataFile.h"
#include "support/CaptureOutput.h"
#include "support/RecordFileBytes.h"
#include "support/RecordStore.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

IVA Rate(uint8_t code, double value)
{
    IVA rate;
    rate.Codigo = code;
    rate.Valor = value;
    return rate;
}

// Codes of iva.f in key order, read by file code.
std::vector<int> CodesInOrder()
{
    std::vector<int> codes;
    IVA rate;
    for (int got = FirstByFilecode(7, &rate); got != 0; got = NextByFilecode(7, &rate))
        codes.push_back(rate.Codigo);
    return codes;
}

// A new file: the warnings of its missing header go to standard error.
class DatafileOperations : public ::testing::Test {
protected:
    DatafileFolder folder;
    CaptureOutput warnings{2};
};

}  // namespace

TEST_F(DatafileOperations, LengthsAndUnknownOperations)
{
    // The key length opens nothing; the record length and an unknown
    // operation take (and so open) the shared file.
    EXPECT_EQ(OpWithFilecode(DatafileOpKeyLength, 11, nullptr), 5);
    EXPECT_FALSE(std::filesystem::exists(folder.File("plu.f")));
    EXPECT_EQ(RecordLengthByFilecode(11), 53);
    EXPECT_TRUE(std::filesystem::exists(folder.File("plu.f")));
    EXPECT_EQ(OpWithFilecode(13, 7, nullptr), 0);
    EXPECT_TRUE(std::filesystem::exists(folder.File("iva.f")));
    EXPECT_EQ(RecordLengthByFilename("elsewhere/CAJEROS.F"), 37);
    EXPECT_TRUE(std::filesystem::exists(folder.File("cajeros.f")));
    EXPECT_FALSE(std::filesystem::exists(folder.File("elsewhere")));
}

TEST_F(DatafileOperations, WriteFindReadInOrderDeleteAndClear)
{
    IVA buffer;
    EXPECT_EQ(FirstByFilecode(7, &buffer), 0);
    EXPECT_TRUE(ClearByFilecode(7));

    for (IVA rate : {Rate(3, 21.0), Rate(1, 10.5), Rate(2, 27.0)}) {
        EXPECT_EQ(WriteByFilecode(7, &rate), 9);
    }
    EXPECT_EQ(CountByFilecode(7), 3);
    EXPECT_EQ(CodesInOrder(), (std::vector<int>{1, 2, 3}));

    // Find by the key byte alone: the whole record comes back.
    IVA key{};
    key.Codigo = 2;
    EXPECT_EQ(FindByFilecode(7, &key), 9);
    EXPECT_EQ(key.Valor, 27.0);
    IVA missing{};
    missing.Codigo = 9;
    EXPECT_EQ(FindByFilecode(7, &missing), 0);

    // Writing an existing key replaces it.
    IVA changed = Rate(2, 5.0);
    EXPECT_EQ(WriteByFilecode(7, &changed), 9);
    EXPECT_EQ(CountByFilecode(7), 3);
    key.Codigo = 2;
    ASSERT_EQ(FindByFilecode(7, &key), 9);
    EXPECT_EQ(key.Valor, 5.0);

    EXPECT_TRUE(DeleteByFilecode(7, &key));
    EXPECT_FALSE(DeleteByFilecode(7, &key));
    EXPECT_EQ(CodesInOrder(), (std::vector<int>{1, 3}));

    EXPECT_TRUE(ClearByFilecode(7));
    EXPECT_EQ(CountByFilecode(7), 0);
    EXPECT_EQ(FirstByFilecode(7, &buffer), 0);
    EXPECT_EQ(FileBytes(folder.File("iva.f")).size(), DatafileBlockSize);
}

// A file received whole: cleared, put record by record, committed once.
TEST_F(DatafileOperations, ReceivedFileIsSearchableAfterTheCommit)
{
    IVA old = Rate(7, 1.0);
    ASSERT_EQ(WriteByFilecode(7, &old), 9);
    ASSERT_TRUE(ClearByFilecode(7));
    for (IVA rate : {Rate(5, 1.0), Rate(4, 2.0), Rate(6, 3.0)}) {
        EXPECT_EQ(PutByFilecode(7, &rate), 9);
    }
    IVA key{};
    key.Codigo = 4;
    EXPECT_EQ(FindByFilecode(7, &key), 0);
    EXPECT_EQ(CountByFilecode(7), 0);
    EXPECT_TRUE(CommitByFilecode(7));
    EXPECT_EQ(CountByFilecode(7), 3);
    EXPECT_EQ(FindByFilecode(7, &key), 9);
    EXPECT_EQ(CodesInOrder(), (std::vector<int>{4, 5, 6}));

    // Append places the record last whatever its key.
    IVA appended = Rate(1, 9.0);
    EXPECT_EQ(AppendByFilecode(7, &appended), 9);
    EXPECT_EQ(CodesInOrder(), (std::vector<int>{4, 5, 6, 1}));
}

// By name the shared object under its default name is used, whatever
// folder the name carries.
TEST_F(DatafileOperations, ByNameActsOnTheSharedFile)
{
    IVA rate = Rate(1, 21.0);
    EXPECT_EQ(OpWithFilename(DatafileOpWrite, "some/folder/IVA.F", &rate), 9);
    EXPECT_EQ(GetDataFile<IVA>()->GetCount(), 1u);
    EXPECT_EQ(GetDataFile<IVA>()->GetName(), "iva.f");
    EXPECT_FALSE(std::filesystem::exists("some"));
}

TEST_F(DatafileOperations, RefusedRecordReturnsZeroWithTheCause)
{
    for (uint8_t code = 0; code < 20; ++code) {
        IVA rate = Rate(code, code);
        ASSERT_EQ(WriteByFilecode(7, &rate), 9);
    }
    IVA one_more = Rate(20, 1.0);
    EXPECT_EQ(WriteByFilecode(7, &one_more), 0);
    EXPECT_EQ(LastCode(), 2);
    EXPECT_EQ(LastContext(), "Tabla de IVA: Base de datos llena (20 registros)");
    EXPECT_EQ(PutByFilecode(7, &one_more), 0);
    EXPECT_EQ(CountByFilecode(7), 20);
}

// Reopening by operation 0 reads the file again as it is on disk.
TEST_F(DatafileOperations, ReopenReadsTheFileAgain)
{
    IVA rate = Rate(1, 21.0);
    ASSERT_EQ(WriteByFilecode(7, &rate), 9);
    {
        DataFile<IVA> other;
        ASSERT_TRUE(other.Open("iva.f"));
        IVA added = Rate(2, 10.5);
        ASSERT_TRUE(other.Write(added));
    }
    EXPECT_EQ(CountByFilecode(7), 1);
    EXPECT_EQ(OpWithFilecode(DatafileOpReopen, 7, nullptr), 1);
    EXPECT_EQ(CountByFilecode(7), 2);
    EXPECT_EQ(FileBytes(folder.File("iva.bak")), FileBytes(folder.File("iva.f")));
}

using DatafileOperationsDeathTest = ::testing::Test;

TEST(DatafileOperationsDeathTest, CodesAndNamesOutsideTheCatalogueEndTheProgram)
{
    DatafileFolder folder;
    EXPECT_EXIT(CountByFilecode(19), ::testing::ExitedWithCode(1),
                "^OpWithFilecode: 19: Filename not found$");
    EXPECT_EXIT(OpWithFilecode(DatafileOpKeyLength, 16, nullptr), ::testing::ExitedWithCode(1),
                "^OpWithFilecode: 16: Filename not found$");
    EXPECT_EXIT(RecordLengthByFilename("conf/host.a"), ::testing::ExitedWithCode(1),
                "^OpWithFilename: conf/host.a: Filecode not found$");
}
