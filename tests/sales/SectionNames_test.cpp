// The texts of the accumulators' numbers, looked up in real record files of
// a working folder.
#include "sales/SectionNames.h"

#include "support/RecordStore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A record numbered `number` whose text field holds `text` (code page 850),
// cut to the field's width without a NUL when it is that long.
template <class T, size_t N>
T Numbered(uint16_t number, char (T::*field)[N], const std::string& text)
{
    T record{};
    record.Numero = number;
    std::memcpy(record.*field, text.data(), std::min(text.size(), N));
    return record;
}

PLU DescribedArticle(const char* code, const std::string& description)
{
    PLU article(code);
    std::memcpy(article.Descripcion, description.data(), description.size());
    return article;
}

class SectionNamesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WriteRecords<Pago>(FileName<Pago>(), {Numbered(2, &Pago::Descripcion, "Tarjeta"),
                                                          Numbered(3, &Pago::Descripcion, "Cheque")}));
        ASSERT_TRUE(WriteRecords<Departamento>(FileName<Departamento>(),
                                               {Numbered(4, &Departamento::Descripcion, "Panader\xA1" "a")}));  // Panadería
        ASSERT_TRUE(WriteRecords<RecargoDescuento>(FileName<RecargoDescuento>(),
                                                   {Numbered(1, &RecargoDescuento::Descripcion, "Jubilados")}));
        ASSERT_TRUE(WriteRecords<Cajero>(FileName<Cajero>(), {Numbered(5, &Cajero::Nombre, "Mu\xA4" "oz"),  // Muñoz
                                                              Numbered(6, &Cajero::Nombre, std::string(31, 'M'))}));
        ASSERT_TRUE(WriteRecords<PLU>(FileName<PLU>(), {DescribedArticle("7790001", "Caf\x82 molido"),  // Café
                                                        DescribedArticle("42", std::string(24, 'X'))}));
    }

    DatafileFolder folder;
};

TEST(SectionName, EightSectionsAndNothingOutside)
{
    const std::vector<std::pair<int, std::string>> cases = {
        {-1, ""},
        {0, "Art\xC3\xAD" "culos"},
        {1, "Medios de Pago"},
        {2, "Departamentos"},
        {3, "Anulaciones"},
        {4, "Cancelaciones"},
        {5, "Recargos/Descuentos"},
        {6, "Dinero recibido"},
        {7, "Dinero entregado"},
        {8, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SectionName(c.first).raw(), c.second) << c.first;
}

TEST_F(SectionNamesTest, ItemsComeFromTheFileOfTheirSection)
{
    struct Case {
        unsigned section;
        int item;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {1, 2, "Tarjeta"},
        {6, 2, "Tarjeta"},  // money received and given back are payment media too
        {7, 3, "Cheque"},
        {1, 65536 + 2, "Tarjeta"},  // the low 16 bits are the record's number
        {2, 4, "Panader\xC3\xAD" "a"},
        {2, 9, ""},  // no department 9
        {5, 1, "Jubilados"},
        {5, 2, ""},
        {8, 2, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SectionItemName(c.section, c.item).raw(), c.expected) << c.section << "/" << c.item;
}

TEST(SectionItemName, SectionsWithoutItemNamesOpenNoFile)
{
    DatafileFolder empty;
    for (unsigned section : {0u, 3u, 4u, 9u})
        EXPECT_EQ(SectionItemName(section, 1), "") << section;
    EXPECT_TRUE(FolderNames(empty.Path()).empty());
    EXPECT_TRUE(DatafileRegistry.empty());
}

TEST_F(SectionNamesTest, CashierNameOrTheNumberWithAQuestionMark)
{
    EXPECT_EQ(CashierName(5).raw(), "Mu\xC3\xB1oz");
    EXPECT_EQ(CashierName(6).raw(), std::string(31, 'M'));  // a name filling its field
    EXPECT_EQ(CashierName(7).raw(), "Cajero 7 (?)");
    // The fallback names the whole number; the lookup only its low 16 bits.
    EXPECT_EQ(CashierName(65536 + 7).raw(), "Cajero 65543 (?)");
    EXPECT_EQ(CashierName(65536 + 5).raw(), "Mu\xC3\xB1oz");
}

TEST_F(SectionNamesTest, ArticleDescriptionByItsCodeText)
{
    EXPECT_EQ(ArticleDescription("7790001").raw(), "Caf\xC3\xA9 molido");
    EXPECT_EQ(ArticleDescription("42").raw(), std::string(24, 'X'));
    EXPECT_EQ(ArticleDescription("123").raw(), "Art\xC3\xAD" "culo no encontrado");
}

}  // namespace
