/*
 * Tests the catalogue of data files: each row of DatafileTable ties a file code to a file name, a
 * description, a record limit, send and receive flags, a record length and a key length. Lookups
 * go by path, matching the base name without regard to case, or by code, by description or by
 * record type. The row-returning finders give nullptr for unknown codes and names, and
 * DescriptionByFilecode gives a fixed text. GetFilecode, MaxRecords, the key-length lookups and
 * FilecodeByDescription end the program with exit code 1 and a message instead.
 */
#include "store/Catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CatalogueTest, NamesMatchByBaseNameWithoutRegardToCase)
{
    // An upper-case name under a Unix path matches plu.f, and a mixed-case name under Windows
    // separators matches clientes.f.
    EXPECT_EQ(KeyLengthByFilename("/data/tienda.cfg/PLU.F"), 5);
    EXPECT_EQ(KeyLengthByFilename("C:\\qvx\\Clientes.F"), 13);
    // Directory parts are ignored even when they contain dots.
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
    // The base name is whatever follows the later separator of either kind, and it is empty when
    // the path ends in one.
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
    // Codes without a row, such as 16, 19 and 0, give this fixed text rather than ending the
    // program.
    EXPECT_STREQ(DescriptionByFilecode(16), "Unknown datafile");
    EXPECT_STREQ(DescriptionByFilecode(19), "Unknown datafile");
    EXPECT_STREQ(DescriptionByFilecode(0), "Unknown datafile");
    EXPECT_EQ(FilecodeByDescription("Art\xA1" "culos"), 11);
    // The whole description must match, so this longer text maps to 22, not 11.
    EXPECT_EQ(FilecodeByDescription("Consolidado de Art\xA1" "culos"), 22);
}

TEST(CatalogueTest, TransmitFileCodesAreTheMasterFiles)
{
    // These are exactly the rows whose sent flag is 1 in the table checked below, in code order.
    EXPECT_EQ(TransmitFileCodes(), (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
}

TEST(CatalogueTest, RowsAgreeWithTheirRecordTypesAndNames)
{
    int previous = 0;
    for (const DatafileTableRow& row : DatafileTable) {
        int code = row.fileCode();
        SCOPED_TRACE(code);
        // Codes rise strictly and skip 16 and 19, while FilecodeNames, indexed by code, still
        // names those two.
        EXPECT_GT(code, previous);
        EXPECT_NE(code, 16);
        EXPECT_NE(code, 19);
        previous = code;
        EXPECT_STREQ(row.fileName(), FilecodeNames[code]);
        // The finders return the address of the table row itself.
        EXPECT_EQ(FindDatafileRow(code), &row);
        EXPECT_EQ(FindDatafileRowByName(row.fileName()), &row);
        // Each description leads back to its own row's code, so no two rows share one.
        EXPECT_EQ(FilecodeByDescription(row.description), code);
        EXPECT_LE(row.keyLength, row.recordLength);
        EXPECT_LE(row.keyLength, 20u) << "a journal entry holds at most 20 key bytes";
    }
    EXPECT_STREQ(FilecodeNames[16], "drivers.a");
    EXPECT_STREQ(FilecodeNames[19], "host.a");
    // The template lookups go by record type and agree with the rows for plu.f, updates.f (20) and
    // cfams.f (key 10).
    EXPECT_STREQ(FileName<PLU>(), "plu.f");
    EXPECT_EQ(FileCode<Updates::Record>(), 20);
    EXPECT_EQ(KeyLength<ConsolidadoFamilias>(), 10);
    // A code or name without a row gives nullptr here instead of ending the program.
    EXPECT_EQ(FindDatafileRow(19), nullptr);
    EXPECT_EQ(FindDatafileRowByName("host.a"), nullptr);
}

TEST(CatalogueTest, RowsHoldTheFilesOfTheSystem)
{
    struct Expected {
        int code;
        const char* name;
        const char* description;
        uint32_t limit;
        int sent, received;
        uint32_t recordLength, keyLength;
    };
    const Expected files[] = {
        {1, "acumfam.f", "Acumulado de familias", 4200, 0, 1, 22, 6},
        {2, "acumplu.f", "Acumulado de art\xA1" "culos", 15000, 0, 1, 21, 5},
        {3, "cajeros.f", "Cajeros", 30, 1, 0, 37, 2},
        {4, "clientes.f", "Clientes", 2000, 1, 0, 153, 13},
        {5, "dtos.f", "Departamentos", 100, 1, 0, 36, 2},
        {6, "flatplu.f", "Art\xA1" "culos en tecla", 30, 1, 0, 18, 2},
        {7, "iva.f", "Tabla de IVA", 20, 1, 0, 9, 1},
        {8, "messages.f", "Mensajes", 500, 1, 0, 52, 2},
        {9, "reportes.f", "Opciones de reporte", 20, 1, 0, 30, 2},
        {10, "pagos.f", "Medios de pago", 20, 1, 0, 46, 2},
        {11, "plu.f", "Art\xA1" "culos", 15000, 1, 0, 53, 5},
        {12, "recdesc.f", "Recargos/Descuentos", 10, 1, 0, 44, 2},
        {13, "bottles.f", "Envases", 100, 1, 0, 10, 10},
        {14, "keyboard.f", "Teclado", 100, 1, 0, 13, 1},
        {15, "prefs.f", "Preferencias", 100, 1, 0, 83, 2},
        {17, "ticket.f", "Ticket Temporario", 2000, 0, 1, 136, 4},
        {18, "recover.f", "Ticket Recuperacion", 2000, 0, 1, 72, 4},
        {20, "updates.f", "Actualizaciones", 17600, 0, 0, 28, 4},
        {21, "cfams.f", "Consolidado de Familias", 2100000, 0, 0, 26, 10},
        {22, "cplu.f", "Consolidado de Art\xA1" "culos", 7500000, 0, 0, 25, 9},
        {23, "stock.f", "Stock de art\xA1" "culos", 15000, 0, 0, 29, 5},
    };
    // With equal counts the loop can compare the rows by position.
    ASSERT_EQ(std::size(files), DatafileCount);
    for (size_t i = 0; i < DatafileCount; ++i) {
        const Expected& e = files[i];
        const DatafileTableRow& row = DatafileTable[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(row.fileCode(), e.code);
        EXPECT_STREQ(row.fileName(), e.name);
        EXPECT_STREQ(row.description, e.description);
        EXPECT_EQ(row.MaxRecords, e.limit);
        EXPECT_EQ(row.sent, e.sent);
        EXPECT_EQ(row.received, e.received);
        EXPECT_EQ(row.recordLength, e.recordLength);
        EXPECT_EQ(row.keyLength, e.keyLength);
        EXPECT_EQ(KeyLengthByFilecode(e.code), static_cast<int>(e.keyLength));
        // The limit is also reached by name through MaxRecords.
        EXPECT_EQ(MaxRecords(e.name), e.limit);
    }
}

TEST(CatalogueDeathTest, UnknownNamesCodesAndDescriptionsEndTheProgram)
{
    // The threadsafe style runs each death check in a fresh run of the test binary instead of a
    // plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each message is matched whole, with dots escaped; its prefix differs from function to
    // function.
    EXPECT_EXIT(GetFilecode("dir/nada.f"), testing::ExitedWithCode(1),
                "^GetFilecode: dir/nada\\.f: Filecode not found$");
    EXPECT_EXIT(MaxRecords("dir/nada.f"), testing::ExitedWithCode(1),
                "^dir/nada\\.f: MaxRecords not found$");
    // host.a has a name in FilecodeNames but no row, so a lookup by filename still ends the
    // program.
    EXPECT_EXIT(KeyLengthByFilename("dir/host.a"), testing::ExitedWithCode(1),
                "^OpWithFilename: dir/host\\.a: Filecode not found$");
    EXPECT_EXIT(KeyLengthByFilecode(19), testing::ExitedWithCode(1),
                "^OpWithFilecode: 19: Filename not found$");
    // Description lookup is case-sensitive: a lower-case first letter is not found.
    EXPECT_EXIT(FilecodeByDescription("art\xA1" "culos"), testing::ExitedWithCode(1),
                "^art.culos: Invalid description$");
}

}  // namespace
