// The surcharge and discount form on a real recdesc.f: the sign as stored
// bytes show it and as "Aceptar" writes it, a number the file lacks, and the
// bytes and journal entries of what is stored.
#include <cstdio>
#include "programming/uiRecDesc.h"

#include "ProgrammingTestSupport.h"

namespace {

using programmingtest::ProgrammingTest;

// Value-initialising the record zeroes every field not set here, and snprintf cuts the description
// to fit and always ends it with a zero; the sign byte is stored exactly as given.
RecargoDescuento Record(unsigned number, const char* description, uint8_t sign)
{
    RecargoDescuento record{};
    record.Numero = static_cast<uint16_t>(number);
    std::snprintf(record.Descripcion, sizeof record.Descripcion, "%s", description);
    record.Signo = sign;
    return record;
}

class RecDescTest : public ProgrammingTest {
protected:
    // Builds the form for the number and runs it through one scripted step, which applies the
    // change and then clicks Aceptar.
    void Accept(unsigned number, const std::function<void(uiRecDesc&)>& change)
    {
        uiRecDesc form(static_cast<int>(number));
        RunWith(form, [&](gui::Script& script) {
            script.Do("change the form and accept", [&] {
                change(form);
                form.AcceptButton().clicked();
            });
        });
    }
};

}  // namespace

TEST_F(RecDescTest, ShowsARecordAndStoresWhatTheFormShows)
{
    // The sign 255 is -1 as a signed byte, so the form shows a discount.
    RecargoDescuento stored = Record(3, "Jubilados", 255);
    stored.PorcFijo = 10;
    stored.MaxPorc = 15.5;
    stored.SoloUno = 1;
    WriteRecords<RecargoDescuento>({Record(1, "Tarjeta", 1), stored});
    {
        uiRecDesc form(3);
        EXPECT_EQ(form.get_title(), "Programación de recargos/descuentos");
        EXPECT_EQ(form.Heading().get_text(), "Recargo/Descuento número 3");
        EXPECT_EQ(form.DescriptionEntry().get_text(), "Jubilados");
        EXPECT_EQ(form.FixedPercentSpin().get_text(), "10.00");
        EXPECT_EQ(form.MaximumPercentSpin().get_text(), "15.50");
        EXPECT_TRUE(form.DiscountButton().get_active());
        EXPECT_TRUE(form.OnlyOneButton().get_active());
    }
    Accept(3, [](uiRecDesc& form) {
        form.DescriptionEntry().set_text("Jubilados y pensionados");
        // The value is stored rounded to two decimals, so 12.345 becomes 12.35.
        form.FixedPercentSpin().set_value(12.345);
        // Values above the range are clamped, so 250 is stored as 100.
        form.MaximumPercentSpin().set_value(250);
        form.OnlyOneButton().set_active(false);
    });
    // SoloUno stays zero here because the form's box was cleared at 663.
    RecargoDescuento expected = Record(3, "Jubilados y pensionados", 255);
    expected.PorcFijo = 12.35;
    expected.MaxPorc = 100;
    // Record 1 is left alone, and record 3 is rewritten in its place with no new record added.
    EXPECT_EQ(folder.Read("recdesc.f"), RecordFileImage<RecargoDescuento>({Record(1, "Tarjeta", 1), expected}));
    // One entry per target for record 3.
    EXPECT_EQ(Journal(), ForTargets({"12 C 3"}));
}

// Signo read as a signed byte: 1 or more a surcharge, 0 or less a discount;
// written back as 1 or 255.
TEST_F(RecDescTest, TheSignAsStoredAndAsWritten)
{
    const struct {
        uint8_t stored;
        bool surcharge;
    } cases[] = {{1, true}, {127, true}, {0, false}, {128, false}, {255, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.stored));
        CloseAllDatafiles();
        WriteRecords<RecargoDescuento>({Record(2, "Cupones", c.stored)});
        Accept(2, [&](uiRecDesc& form) {
            EXPECT_EQ(form.SurchargeButton().get_active(), c.surcharge);
            EXPECT_NE(form.DiscountButton().get_active(), c.surcharge);
        });
        // Whatever byte was stored, only 1 or 255 is written back: 127 gives 1, and 0, 128 and 255
        // give 255.
        EXPECT_EQ(OnDisk<RecargoDescuento>().at(0).Signo, c.surcharge ? 1 : 255);
    }
}

// A number recdesc.f lacks opens empty as a surcharge, and accepting stores
// the sign the form shows.
TEST_F(RecDescTest, ANumberTheFileLacksOpensAsASurcharge)
{
    for (bool discount : {false, true}) {
        SCOPED_TRACE(discount);
        // Each pass gets its own folder, so record 6 is new in both passes.
        AppFolder here;
        WriteRecords<RecargoDescuento>({Record(1, "Tarjeta", 1)});
        Accept(6, [&](uiRecDesc& form) {
            EXPECT_EQ(form.DescriptionEntry().get_text(), "");
            EXPECT_EQ(form.FixedPercentSpin().get_text(), "0.00");
            EXPECT_EQ(form.MaximumPercentSpin().get_text(), "0.00");
            EXPECT_FALSE(form.OnlyOneButton().get_active());
            EXPECT_TRUE(form.SurchargeButton().get_active());
            EXPECT_FALSE(form.DiscountButton().get_active());
            if (discount)
                form.DiscountButton().set_active(true);
        });
        // Record 6 is added after record 1 with an empty description, and its sign is 255 only
        // when the discount button was chosen.
        ASSERT_TRUE(FlushSharedFiles<RecargoDescuento>());
        EXPECT_EQ(here.Read("recdesc.f"), RecordFileImage<RecargoDescuento>(
                                              {Record(1, "Tarjeta", 1), Record(6, "", discount ? 255 : 1)}));
        EXPECT_EQ(Journal(), ForTargets({"12 C 6"}));
    }
}
