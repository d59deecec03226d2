/*
 * Tests for the store's record types. Most cases check key order through operator< alone, in both
 * directions, so fields outside the key are shown not to matter. Further cases cover PLU code
 * conversion, Clear and flags, BottleLink's partial code updates, StockPLU constructors and the
 * field schemas.
 */
#include "store/Records.h"
#include "store/Updates.h"

#include "base/DateTime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Checking both directions catches a comparison that answers true both ways or that ignores its
// arguments' order.
template <class T>
void ExpectOrdered(const T& lower, const T& higher)
{
    EXPECT_TRUE(lower < higher);
    EXPECT_FALSE(higher < lower);
}

// Equal keys show up as neither record being less than the other, even when fields outside the key
// differ.
template <class T>
void ExpectSameKey(const T& a, const T& b)
{
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
}

// The result of ArticleCodeFromText is not checked, so callers must pass text it accepts.
ArticleCode Code(const char* text)
{
    ArticleCode code;
    ArticleCodeFromText(text, code);
    return code;
}

Customer CustomerWithId(const char* id)
{
    Customer c;
    // memcpy has no bound, so id must not be longer than the ID field; a thirteen-digit id fills
    // it with no terminator.
    std::memcpy(c.ID, id, std::strlen(id));  // the rest stays NUL
    return c;
}

TEST(RecordOrderTest, CustomerIdsOrderAsText)
{
    struct Case {
        const char* lower;
        const char* higher;
    };
    // IDs compare byte by byte as text, not as numbers: "10" < "9" because '1' < '9', and "" < "0"
    // because a shorter prefix comes first. "\x7F" < "\x80" shows bytes compare as unsigned, since
    // a signed 0x80 would be -128 and sort first.
    const Case cases[] = {{"10", "9"}, {"123", "13"}, {"", "0"}, {"20111", "2012"}, {"\x7F", "\x80"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lower) + " < " + c.higher);
        ExpectOrdered(CustomerWithId(c.lower), CustomerWithId(c.higher));
    }
}

TEST(RecordOrderTest, CustomerIdFillingItsFieldComparesWithinTheWidth)
{
    // Thirteen digits and no NUL: the bytes after the field must not decide.
    Customer a = CustomerWithId("1234567890123");
    Customer b = CustomerWithId("1234567890123");
    // DocType and Name differ, yet the keys are equal, so the comparison stops at the end of the
    // ID field.
    a.DocType = 'C';
    b.DocType = '2';
    std::strcpy(a.Name, "Alpha");
    std::strcpy(b.Name, "Beta");
    ExpectSameKey(a, b);

    // The twelve-digit ID has a NUL where a holds '3', so it sorts lower even though DocType 0xFF
    // follows.
    Customer shorter = CustomerWithId("123456789012");
    shorter.DocType = 0xFF;
    ExpectOrdered(shorter, a);

    Customer c = CustomerWithId("1234567890124");
    c.DocType = 0;
    ExpectOrdered(a, c);
}

TEST(RecordOrderTest, ConsolidatedFamiliesOrderByCalendarThenCashierSectionItem)
{
    // Only the key fields are set; the date is stored packed.
    auto record = [](Date date, uint16_t cajero, uint16_t familia, uint16_t sub) {
        ConsolidadoFamilias r;
        r.Fecha = date.Packed();
        r.Cajero = cajero;
        r.Familia = familia;
        r.SubFamilia = sub;
        return r;
    };
    Date dec31(2003, 12, 31), jan2(2004, 1, 2), feb1(2004, 2, 1), jan31(2004, 1, 31);
    // Packed numbers order by day first; the key must not.
    ASSERT_GT(jan31.Packed(), feb1.Packed());
    ExpectOrdered(record(jan31, 0, 0, 0), record(feb1, 0, 0, 0));
    // The date decides before anything else: Dec 31 with 9, 9, 9 still sorts below Jan 2 with 1,
    // 0, 0.
    ExpectOrdered(record(dec31, 9, 9, 9), record(jan2, 1, 0, 0));
    ExpectOrdered(record(jan2, 9, 9, 9), record(feb1, 1, 0, 0));
    ExpectOrdered(record(jan2, 1, 9, 9), record(jan2, 2, 0, 0));
    ExpectOrdered(record(jan2, 1, 1, 9), record(jan2, 1, 2, 0));
    // 255 against 256 needs the full 16-bit value, not just the low byte.
    ExpectOrdered(record(jan2, 1, 1, 255), record(jan2, 1, 1, 256));
    ExpectSameKey(record(jan2, 1, 1, 1), record(jan2, 1, 1, 1));
    // A default Date() sorts before 1997-01-01, even with every other field at its maximum.
    ExpectOrdered(record(Date(), 65535, 65535, 65535), record(Date(1997, 1, 1), 0, 0, 0));
}

TEST(RecordOrderTest, ConsolidatedArticlesOrderByCalendarThenCode)
{
    auto record = [](Date date, const char* code) {
        ConsolidadoPLU r;
        r.Fecha = date.Packed();
        r.Codigo = Code(code);
        return r;
    };
    // Codes compare by numeric value across a byte boundary, and the date outranks the code in the
    // next two pairs.
    ExpectOrdered(record(Date(2004, 5, 3), "255"), record(Date(2004, 5, 3), "256"));
    ExpectOrdered(record(Date(2004, 5, 3), "999999"), record(Date(2004, 5, 4), "1"));
    ExpectOrdered(record(Date(2003, 12, 31), "5"), record(Date(2004, 1, 1), "4"));
}

TEST(RecordOrderTest, MultiFieldAndWideIntegerKeys)
{
    // BottleLink keys on the article code first, then the bottle code.
    BottleLink a, b, c;
    a.SetCodes("100", "5");
    b.SetCodes("100", "6");
    c.SetCodes("101", "1");
    ExpectOrdered(a, b);
    ExpectOrdered(b, c);
    BottleLink a2;
    a2.SetCodes("100", "5");
    ExpectSameKey(a, a2);

    // Seccion outranks Variable.
    Preference p1, p2;
    p1.Seccion = 0;
    p1.Variable = 255;
    p2.Seccion = 1;
    p2.Variable = 0;
    ExpectOrdered(p1, p2);

    Updates::Record u255, u256;
    u255.Number = 255;
    u256.Number = 256;
    ExpectOrdered(u255, u256);

    // The key order is Cajero, then Fam, then SubFam, and SubFam is compared beyond its low byte.
    AcumuladoFamilias f1, f2;
    f1.Cajero = 1;
    f1.Fam = 7;
    f2.Cajero = 2;
    ExpectOrdered(f1, f2);
    f2.Cajero = 1;
    f2.Fam = 7;
    f2.SubFam = 256;
    f1.SubFam = 255;
    ExpectOrdered(f1, f2);

    Departamento d1, d2;
    d1.Numero = 255;
    d2.Numero = 256;
    ExpectOrdered(d1, d2);
}

TEST(RecordOrderTest, TicketItemsOrderByNumberOnly)
{
    TicketTemporario::Item a, b;
    a.Numero = 7;
    b.Numero = 7;
    // Tipo and Blob differ, yet the keys are equal, so only Numero is compared.
    a.Tipo = 1;
    b.Tipo = 2;
    a.Blob[0] = 9;
    ExpectSameKey(a, b);
    b.Numero = 0x100;
    ExpectOrdered(a, b);

    TicketRecover::Item r1, r2;
    // The values differ first in the top byte, so a byte-wise comparison from the low end would
    // give the wrong order.
    r1.Numero = 0x01000000;
    r2.Numero = 0x00FFFFFF;
    ExpectOrdered(r2, r1);
}

TEST(PLURecordTest, CodeFromNumberTextAndBytes)
{
    // A PLU is built from a number, from text or from an ArticleCode, and GetCodeText writes the
    // whole number as decimal text.
    PLU fromNumber(42.0);
    EXPECT_DOUBLE_EQ(fromNumber.GetCodeValue(), 42.0);
    char text[ArticleCodeTextSize];
    fromNumber.GetCodeText(text);
    EXPECT_STREQ(text, "42");

    // 1099511627775 is 2^40 - 1, a code wider than 32 bits.
    PLU fromText("1099511627775");
    EXPECT_DOUBLE_EQ(fromText.GetCodeValue(), 1099511627775.0);

    PLU fromCode(Code("256"));
    ArticleCode out;
    fromCode.GetCode(out);
    EXPECT_EQ(CompareArticleCodes(out, Code("256")), 0);

    PLU p;
    p.SetCode(123456789.4);  // the nearest whole number
    EXPECT_DOUBLE_EQ(p.GetCodeValue(), 123456789.0);
    p.SetCode("77");
    EXPECT_DOUBLE_EQ(p.GetCodeValue(), 77.0);
}

TEST(PLURecordTest, ClearKeepsCodeAndTheBytesAfterTheDescriptionTerminator)
{
    PLU p(Code("987654"));
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&p);
    // Every byte after the first five becomes 0xAB. Clear must keep the code in bytes 0 to 4, zero
    // byte 5, leave bytes 6 to 28 alone and zero everything from 29 on.
    std::memset(bytes + 5, 0xAB, sizeof p - 5);
    p.Clear();
    EXPECT_DOUBLE_EQ(p.GetCodeValue(), 987654.0);
    EXPECT_EQ(bytes[5], 0);
    for (size_t i = 6; i < 29; ++i)
        EXPECT_EQ(bytes[i], 0xAB) << "byte " << i;
    for (size_t i = 29; i < sizeof p; ++i)
        EXPECT_EQ(bytes[i], 0) << "byte " << i;
}

TEST(PLURecordTest, Flags)
{
    PLU p;
    // HasFlags is true only when every bit of the mask is set, so an empty mask always passes.
    EXPECT_TRUE(p.HasFlags(0));
    p.SetFlag(1);
    EXPECT_FALSE(p.HasFlags(3));
    p.SetFlag(2, true);
    EXPECT_TRUE(p.HasFlags(3));
    p.SetFlag(64);
    p.SetFlag(1, false);
    // 64 | 2 = 66; the unary plus forces integer promotion so a failure prints a number.
    EXPECT_EQ(+p.Flags, 66u);
    p.ClearFlag(64 | 2);
    EXPECT_EQ(+p.Flags, 0u);
}

TEST(BottleLinkRecordTest, SetCodesKeepsWhatIsNotGiven)
{
    BottleLink link;
    link.SetCodes("1234", "99");
    // A nullptr argument leaves that code as it was; in GetCodes it skips that output.
    link.SetCodes(nullptr, "7");
    char article[ArticleCodeTextSize], bottle[ArticleCodeTextSize];
    link.GetCodes(article, bottle);
    EXPECT_STREQ(article, "1234");
    EXPECT_STREQ(bottle, "7");
    link.SetCodes("5", nullptr);
    link.GetCodes(article, nullptr);
    EXPECT_STREQ(article, "5");
}

TEST(StockPLURecordTest, Constructors)
{
    // The default constructor leaves every byte zero.
    StockPLU empty;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&empty);
    for (size_t i = 0; i < sizeof empty; ++i)
        EXPECT_EQ(bytes[i], 0) << "byte " << i;

    StockPLU fromText("300");
    EXPECT_EQ(CompareArticleCodes(fromText.Codigo, Code("300")), 0);
    EXPECT_EQ(+fromText.Pos, 0.0);
    StockPLU fromCode(Code("301"));
    // "300" < "301" shows the key is Codigo.
    ExpectOrdered(fromText, fromCode);
}

TEST(RecordSchemaTest, EverySchemaFitsAHeader)
{
    const FieldDescriptor* table = nullptr;
    unsigned count = 0;
    // FieldSchema fills in both the table pointer and the entry count.
    FieldSchema<PLU>(table, count);
    EXPECT_EQ(count, 8u);
    EXPECT_STREQ(table[7].name, "ImpInterno");
    FieldSchema<TicketTemporario::Item>(table, count);
    EXPECT_EQ(count, 5u);
    EXPECT_STREQ(table[4].name, "Blob");
    EXPECT_EQ(table[4].width, 112);
}

}  // namespace
