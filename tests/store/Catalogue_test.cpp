#include "store/Catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CatalogueTest, NamesMatchByBaseNameWithoutRegardToCase)
{
    EXPECT_EQ(KeyLengthByFilename("/data/tienda.cfg/PLU.F"), 5);
    EXPECT_EQ(KeyLengthByFilename("C:\\qvx\\Clientes.F"), 13);
    EXPECT_EQ(MaxRecords("tienda.cfg/3.17.z/acumfam.f"), 4200u);
    EXPECT_EQ(GetFilecode("tienda.cfg/3.17.z/acumfam.f"), 1);
    EXPECT_EQ(GetFilecode("cplu.f"), 22);
    EXPECT_EQ(KeyLengthByFilecode(22), 9);
}

TEST(CatalogueTest, BaseNameTakesWhicheverSeparatorStandsLater)
{
    struct Case {
        const char* path;
        const char* base;
    };
    const Case cases[] = {
        {"a\\b/c.f", "c.f"},
        {"a/b\\c.f", "c.f"},
        {"plu.f", "plu.f"},
        {"dir/", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(BaseName(c.path), c.base) << c.path;
}

TEST(CatalogueTest, DescriptionsByCodeAndBack)
{
    EXPECT_STREQ(DescriptionByFilecode(11), "Art\xA1" "culos");
    EXPECT_STREQ(DescriptionByFilecode(16), "Unknown datafile");
    EXPECT_STREQ(DescriptionByFilecode(19), "Unknown datafile");
    EXPECT_STREQ(DescriptionByFilecode(0), "Unknown datafile");
    EXPECT_EQ(FilecodeByDescription("Art\xA1" "culos"), 11);
    EXPECT_EQ(FilecodeByDescription("Consolidado de Art\xA1" "culos"), 22);
}

TEST(CatalogueTest, TransmitFileCodesAreTheMasterFiles)
{
    EXPECT_EQ(TransmitFileCodes(), (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
}

TEST(CatalogueTest, RowsAgreeWithTheirRecordTypesAndNames)
{
    int previous = 0;
    for (const DatafileTableRow& row : DatafileTable) {
        int code = row.fileCode();
        SCOPED_TRACE(code);
        EXPECT_GT(code, previous);
        EXPECT_NE(code, 16);
        EXPECT_NE(code, 19);
        previous = code;
        EXPECT_STREQ(row.fileName(), FilecodeNames[code]);
        EXPECT_EQ(FindDatafileRow(code), &row);
        EXPECT_EQ(FindDatafileRowByName(row.fileName()), &row);
        EXPECT_EQ(FilecodeByDescription(row.description), code);
        EXPECT_LE(row.keyLength, row.recordLength);
        EXPECT_LE(row.keyLength, 20u) << "a journal entry holds at most 20 key bytes";
    }
    EXPECT_STREQ(FilecodeNames[16], "drivers.a");
    EXPECT_STREQ(FilecodeNames[19], "host.a");
    EXPECT_STREQ(FileName<PLU>(), "plu.f");
    EXPECT_EQ(FileCode<Updates::Record>(), 20);
    EXPECT_EQ(KeyLength<ConsolidadoFamilias>(), 10);
    EXPECT_EQ(FindDatafileRow(19), nullptr);
    EXPECT_EQ(FindDatafileRowByName("host.a"), nullptr);
}

TEST(CatalogueDeathTest, UnknownNamesCodesAndDescriptionsEndTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(GetFilecode("dir/nada.f"), testing::ExitedWithCode(1),
                "^GetFilecode: dir/nada\\.f: Filecode not found$");
    EXPECT_EXIT(MaxRecords("dir/nada.f"), testing::ExitedWithCode(1),
                "^dir/nada\\.f: MaxRecords not found$");
    EXPECT_EXIT(KeyLengthByFilename("dir/host.a"), testing::ExitedWithCode(1),
                "^OpWithFilename: dir/host\\.a: Filecode not found$");
    EXPECT_EXIT(KeyLengthByFilecode(19), testing::ExitedWithCode(1),
                "^OpWithFilecode: 19: Filename not found$");
    EXPECT_EXIT(FilecodeByDescription("art\xA1" "culos"), testing::ExitedWithCode(1),
                "^art.culos: Invalid description$");
}

}  // namespace
