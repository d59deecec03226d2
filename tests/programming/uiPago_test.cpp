// The payment-medium form on a real pagos.f: what it shows of a stored
// medium, of one the file lacks and of an empty file; the media offered as
// the change medium, each keeping its own number even where descriptions
// repeat; a choice that typing the description leaves alone; and the bytes
// and journal entries "Aceptar" makes.
#include <cstdio>
#include "programming/uiPago.h"

#include "ProgrammingTestSupport.h"

namespace {

using programmingtest::ProgrammingTest;

Pago Medium(unsigned number, const char* description, unsigned change = 0)
{
    Pago medium{};
    medium.Numero = static_cast<uint16_t>(number);
    std::snprintf(medium.Descripcion, sizeof medium.Descripcion, "%s", description);
    medium.NumeroCambio = static_cast<uint16_t>(change == 0 ? number : change);
    return medium;
}

std::vector<std::string> Texts(uiPago& form)
{
    std::vector<std::string> texts;
    for (const Glib::ustring& text : form.ChangeMediumCombo().Texts())
        texts.push_back(text.raw());
    return texts;
}

std::string Chosen(uiPago& form)
{
    return form.ChangeMediumCombo().get_entry()->get_text().raw();
}

class PagoTest : public ProgrammingTest {
protected:
    // Runs the form on the number: the change made, then "Aceptar".
    void Accept(unsigned number, const std::function<void(uiPago&)>& change)
    {
        uiPago form(static_cast<int>(number));
        RunWith(form, [&](gui::Script& script) {
            script.Do("change the form and accept", [&] {
                change(form);
                form.AcceptButton().clicked();
            });
        });
    }
};

}  // namespace

TEST_F(PagoTest, ShowsAStoredMediumAndStoresWhatTheFormShows)
{
    Pago card = Medium(2, "Tarjeta", 1);
    card.MaximoPago = 5000;
    card.MaximoCambio = 0.5;
    card.SubtotalOblig = 7;  // any byte but 0 is set
    WriteRecords<Pago>({Medium(1, "Efectivo"), card, Medium(4, "Cheque")});
    {
        uiPago form(2);
        EXPECT_EQ(form.get_title(), "Programación de medio de pago");
        EXPECT_EQ(form.Heading().get_text(), "Pago número 2");
        EXPECT_EQ(form.DescriptionEntry().get_text(), "Tarjeta");
        EXPECT_EQ(form.DescriptionEntry().get_max_length(), 23);
        EXPECT_EQ(form.MaximumPaymentSpin().get_text(), "5000.00");
        EXPECT_EQ(form.MaximumChangeSpin().get_text(), "0.50");
        EXPECT_EQ(Texts(form), (std::vector<std::string>{"Efectivo", "Tarjeta", "Cheque"}));
        EXPECT_EQ(Chosen(form), "Efectivo");
        EXPECT_FALSE(form.ChangeCompulsoryButton().get_active());
        EXPECT_TRUE(form.SubtotalCompulsoryButton().get_active());
    }
    Accept(2, [](uiPago& form) {
        form.DescriptionEntry().set_text("Tarjeta crédito");
        form.MaximumPaymentSpin().set_value(1234.567);
        form.MaximumChangeSpin().set_value(2e9);  // above the range
        form.ChangeMediumCombo().get_entry()->set_text("Cheque");
        form.ChangeCompulsoryButton().set_active(true);
    });
    Pago expected = Medium(2, "Tarjeta cr\x82" "dito", 4);
    expected.MaximoPago = 1234.57;
    expected.MaximoCambio = 999999999;
    expected.CambioOblig = 1;
    expected.SubtotalOblig = 1;
    EXPECT_EQ(folder.Read("pagos.f"), RecordFileImage<Pago>({Medium(1, "Efectivo"), expected, Medium(4, "Cheque")}));
    EXPECT_EQ(Journal(), ForTargets({"10 C 2"}));
}

// A medium pagos.f lacks is offered as its own change medium, under its
// description as it stands in the form; in an empty file it starts as cash.
TEST_F(PagoTest, AMediumTheFileLacksIsItsOwnChangeMedium)
{
    struct Case {
        std::vector<Pago> stored;
        const char* description;
        std::vector<std::string> offered;  // before anything is typed
    };
    const Case cases[] = {
        {{}, "Efectivo", {"Efectivo"}},
        {{Medium(1, "Efectivo"), Medium(2, "Tarjeta")}, "", {"Efectivo", "Tarjeta", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        AppFolder here;
        WriteRecords<Pago>(c.stored);
        {
            uiPago form(5);
            EXPECT_EQ(form.DescriptionEntry().get_text(), c.description);
            EXPECT_EQ(form.MaximumPaymentSpin().get_text(), "0.00");
            EXPECT_EQ(Texts(form), c.offered);
            EXPECT_EQ(Chosen(form), c.description);
            form.DescriptionEntry().set_text("Vales");
            std::vector<std::string> typed = c.offered;
            typed.back() = "Vales";
            EXPECT_EQ(Texts(form), typed);
            EXPECT_EQ(Chosen(form), "Vales");
        }
        Accept(5, [](uiPago& form) { form.DescriptionEntry().set_text("Vales"); });
        std::vector<Pago> expected = c.stored;
        expected.push_back(Medium(5, "Vales"));
        ASSERT_TRUE(FlushSharedFiles<Pago>());
        EXPECT_EQ(here.Read("pagos.f"), RecordFileImage<Pago>(expected));
        EXPECT_EQ(Journal(), ForTargets({"10 C 5"}));
    }
}

// A stored medium whose change medium no longer exists: the medium itself.
TEST_F(PagoTest, AChangeMediumThatNoLongerExistsGivesWayToTheMediumItself)
{
    WriteRecords<Pago>({Medium(1, "Efectivo"), Medium(2, "Tarjeta", 9)});
    uiPago form(2);
    EXPECT_EQ(Texts(form), (std::vector<std::string>{"Efectivo", "Tarjeta"}));
    EXPECT_EQ(Chosen(form), "Tarjeta");
}

// Media whose descriptions repeat, the one being edited among them as typed:
// each is listed apart and stores its own number.
TEST_F(PagoTest, MediaWithTheSameDescriptionEachStoreTheirOwnNumber)
{
    WriteRecords<Pago>({Medium(1, "Tarjeta"), Medium(2, "Efectivo"), Medium(3, "Tarjeta")});
    const std::vector<std::string> offered = {"Tarjeta", "Efectivo", "Tarjeta (3)", "Tarjeta (4)"};
    {
        uiPago form(6);
        form.DescriptionEntry().set_text("Tarjeta");
        EXPECT_EQ(Texts(form), offered);
        EXPECT_EQ(Chosen(form), "Tarjeta (4)");
    }
    const struct {
        const char* text;
        unsigned number;
    } choices[] = {{"Tarjeta", 1}, {"Tarjeta (3)", 3}, {"Tarjeta (4)", 6}, {"Efectivo", 2}};
    for (const auto& choice : choices) {
        SCOPED_TRACE(choice.text);
        Accept(6, [&](uiPago& form) {
            form.DescriptionEntry().set_text("Tarjeta");
            form.ChangeMediumCombo().get_entry()->set_text(choice.text);
        });
        EXPECT_EQ(OnDisk<Pago>().back().NumeroCambio, choice.number);
    }
}

// Typing the description after choosing the change medium keeps the choice,
// also when the choice is the medium itself, listed as typed.
TEST_F(PagoTest, TypingTheDescriptionKeepsTheChosenChangeMedium)
{
    const struct {
        unsigned number;
        const char* choice;
        const char* shown;  // after "Vale" is typed
        unsigned stored;
    } cases[] = {{7, "Tarjeta", "Tarjeta", 2}, {8, "Val", "Vale", 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        CloseAllDatafiles();
        WriteRecords<Pago>({Medium(1, "Efectivo"), Medium(2, "Tarjeta")});
        Accept(c.number, [&](uiPago& form) {
            form.DescriptionEntry().set_text("Val");
            form.ChangeMediumCombo().get_entry()->set_text(c.choice);
            form.DescriptionEntry().set_text("Vale");
            EXPECT_EQ(Chosen(form), c.shown);
        });
        EXPECT_EQ(OnDisk<Pago>().back().NumeroCambio, c.stored);
    }
}
