// The register keyboard as the administrator programs it: from the keyboard
// editor a key's dialog, from there the form of the record behind the key,
// each a modal dialog inside the other and each storing and journalling its
// own records; and every level left without accepting, which leaves every
// record file as it was.
#include "KeyboardTestSupport.h"
#include "KeyProgrammingSteps.h"
#include "ProgrammingTestSupport.h"

namespace {

using keyboardtest::Key;
using keyboardtest::NewKeys;
using programmingtest::ProgrammingTest;
using namespace keyprogramming;

class KeyProgrammingTest : public ProgrammingTest {
};

}  // namespace

// On an empty keyboard.f: keys programmed as a payment medium, a department,
// a surcharge and a flat PLU whose article is picked in the article search,
// each record written through its form; the keys' own
// records, the mode key, and one journal entry per register and change, each
// with a Number of its own.
TEST_F(KeyProgrammingTest, KeysProgrammedThroughTheFormsOfTheirRecords)
{
    SetUpShop();
    uiKeyboard keyboard;
    RunWith(keyboard, [&](gui::Script& script) {
        ProgramKey(script, keyboard, 'A', "Medio de Pago", 2, [](gui::Script& s) {
            InForm<uiPago>(s, [](uiPago& form) {
                EXPECT_EQ(form.Heading().get_text(), "Pago número 2");
                form.DescriptionEntry().set_text("Tarjeta");
                form.MaximumPaymentSpin().set_value(5000);
                form.ChangeMediumCombo().get_entry()->set_text("Efectivo");
                form.AcceptButton().clicked();
            });
        }, "Tarjeta");
        ProgramKey(script, keyboard, 'B', "Departamento", 4, [](gui::Script& s) {
            InForm<uiDepartamento>(s, [](uiDepartamento& form) {
                form.DescriptionEntry().set_text("Bebidas");
                form.RateCombo().get_entry()->set_text("21.00%");
                form.AcceptButton().clicked();
            });
        }, "Bebidas");
        ProgramKey(script, keyboard, 'C', "Rec/Desc", 1, [](gui::Script& s) {
            InForm<uiRecDesc>(s, [](uiRecDesc& form) {
                form.DescriptionEntry().set_text("Jubilados");
                form.FixedPercentSpin().set_value(10);
                form.DiscountButton().set_active(true);
                form.AcceptButton().clicked();
            });
        }, "Jubilados");
        ProgramKey(script, keyboard, 'D', "FlatPLU", 3, [](gui::Script& s) { PickArticle(s, "7790001"); },
                   "Yerba 1kg");
        script.Do("the keys show their records; tick the mode key and accept", [&] {
            EXPECT_EQ(keyboard.KeyButton('A')->DescriptionLabel().get_text(), "Tarjeta");
            EXPECT_EQ(keyboard.KeyButton('B')->DescriptionLabel().get_text(), "Bebidas");
            EXPECT_EQ(keyboard.KeyButton('C')->DescriptionLabel().get_text(), "Jubilados");
            EXPECT_EQ(keyboard.KeyButton('D')->DescriptionLabel().get_text(), "Yerba 1kg");
            keyboard.ModeKeyButton().set_active(true);
            keyboard.AcceptButton().clicked();
        });
    });

    ASSERT_TRUE((FlushSharedFiles<Pago, Departamento, RecargoDescuento, FlatPLU, KeyPrg>()));
    Pago card{};
    card.Numero = 2;
    std::strcpy(card.Descripcion, "Tarjeta");
    card.MaximoPago = 5000;
    card.NumeroCambio = 1;
    EXPECT_EQ(folder.Read("pagos.f"), RecordFileImage<Pago>({Cash(), card}));
    Departamento drinks{};
    drinks.Numero = 4;
    std::strcpy(drinks.Descripcion, "Bebidas");
    drinks.IVA = 5;
    EXPECT_EQ(folder.Read("dtos.f"), RecordFileImage<Departamento>({drinks}));
    RecargoDescuento pensioners{};
    pensioners.Numero = 1;
    std::strcpy(pensioners.Descripcion, "Jubilados");
    pensioners.PorcFijo = 10;
    pensioners.Signo = 255;
    EXPECT_EQ(folder.Read("recdesc.f"), RecordFileImage<RecargoDescuento>({pensioners}));
    FlatPLU yerba{};
    yerba.Numero = 3;
    std::strcpy(yerba.PLUCode, "7790001");
    EXPECT_EQ(folder.Read("flatplu.f"), RecordFileImage<FlatPLU>({yerba}));
    std::vector<KeyPrg> keys = NewKeys();
    keys[0] = Key('A', 2, 2);
    keys[1] = Key('B', 3, 4);
    keys[2] = Key('C', 27, 1);
    keys[3] = Key('D', 28, 3);
    EXPECT_EQ(folder.Read("keyboard.f"), RecordFileImage<KeyPrg>(keys));
    EXPECT_EQ(StoredPreference(0, 11), "1");

    // The keys' new records first, each programmed key's entry replaced by
    // its later change; then each form's record before its key.
    std::vector<std::string> changes;
    for (const KeyPrg& key : NewKeys("ABCD"))
        changes.push_back("14 C " + std::to_string(key.Physical));
    for (const char* change : {"10 C 2", "14 C 65", "5 C 4", "14 C 66", "12 C 1", "14 C 67", "6 C 3", "14 C 68", "15 C 2816"})
        changes.push_back(change);
    EXPECT_EQ(Journal(), ForTargets(changes));
    EXPECT_TRUE(NumbersUnique());
}

// Every level left without accepting, by "Cancelar" or by the window's close
// button, after changing what it shows: no record file changes by a byte.
TEST_F(KeyProgrammingTest, LeavingEachLevelWithoutAcceptingWritesNothing)
{
    SetUpShop();
    WriteRecords<KeyPrg>(NewKeys());
    const std::map<std::string, std::string> before = RecordFiles(folder);
    for (bool closeButton : {false, true}) {
        SCOPED_TRACE(closeButton ? "close button" : "Cancelar");
        uiKeyboard keyboard;
        RunWith(keyboard, [&](gui::Script& script) {
            LeaveKey(script, keyboard, 'A', "Medio de Pago", 1, closeButton, [&](gui::Script& s) {
                InForm<uiPago>(s, [&](uiPago& form) {
                    form.DescriptionEntry().set_text("Contado");
                    form.ChangeCompulsoryButton().set_active(true);
                    Leave(form, closeButton);
                });
            });
            LeaveKey(script, keyboard, 'B', "Departamento", 4, closeButton, [&](gui::Script& s) {
                InForm<uiDepartamento>(s, [&](uiDepartamento& form) {
                    form.DescriptionEntry().set_text("Bebidas");
                    form.RateCombo().get_entry()->set_text("21.00%");
                    Leave(form, closeButton);
                });
            });
            LeaveKey(script, keyboard, 'C', "Rec/Desc", 1, closeButton, [&](gui::Script& s) {
                InForm<uiRecDesc>(s, [&](uiRecDesc& form) {
                    form.DescriptionEntry().set_text("Jubilados");
                    Leave(form, closeButton);
                });
            });
            LeaveKey(script, keyboard, 'D', "FlatPLU", 3, closeButton, [&](gui::Script& s) {
                InForm<uiFlatPLU>(s, [&](uiFlatPLU& form) { form.SearchButton().clicked(); });
                s.When(
                    "the article search", [] { return TopWindow<uiSearchPLU>() != nullptr; },
                    [&] {
                        uiSearchPLU& search = *TopWindow<uiSearchPLU>();
                        search.View().get_selection()->select(Gtk::TreePath("0"));
                        if (closeButton)
                            gui::CloseFromWindowManager(search);
                        else
                            gui::FindButton(search, "_Cancelar")->clicked();
                    });
                InForm<uiFlatPLU>(s, [&](uiFlatPLU& form) {
                    form.CodeEntry().set_text("7790001");
                    Leave(form, closeButton);
                });
            });
            script.Do("tick the mode key and leave", [&] {
                keyboard.ModeKeyButton().set_active(true);
                gui::CloseFromWindowManager(keyboard);
            });
        });
        EXPECT_EQ(RecordFiles(folder), before);
    }
}
