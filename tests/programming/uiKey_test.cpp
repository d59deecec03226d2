// The key programming dialog on a real keyboard.f: what it shows of a key,
// how choosing a function sets the parameter, the letters a key stores, and
// the bytes and journal entries of "Aceptar"; plus the names of the key
// functions and the description of a key's parameter, read from real files.
#include <cstdio>
#include "programming/uiKey.h"

#include "KeyboardTestSupport.h"
#include "ProgrammingTestSupport.h"
#include "programming/KeyTokens.h"
#include "support/ReopenedFile.h"

namespace {

using keyboardtest::Key;
using programmingtest::Flat;
using programmingtest::ProgrammingTest;

std::string ComboText(uiChoiceCombo& combo)
{
    return combo.get_entry()->get_text().raw();
}

// The parameter's spin button as "value [lowest, highest]", with "off" when
// it cannot be used.
std::string Parameter(uiKey& dialog)
{
    double lowest = 0, highest = 0;
    dialog.ParameterSpin().get_range(lowest, highest);
    return std::to_string(dialog.ParameterSpin().get_value_as_int()) + " [" + std::to_string(int(lowest)) + ", " +
           std::to_string(int(highest)) + "]" + (dialog.ParameterSpin().get_sensitive() ? "" : " off");
}

std::string Held(const KeyPrg& key)
{
    return "token " + std::to_string(key.Token) + " sub " + std::to_string(key.SubToken) + " prg " +
           std::to_string(key.PrgToken);
}

template <class T>
T Described(unsigned number, const char* description)
{
    T record{};
    record.Numero = static_cast<uint16_t>(number);
    std::snprintf(record.Descripcion, sizeof record.Descripcion, "%s", description);
    return record;
}

class KeyTest : public ProgrammingTest {
protected:
    void Accept(uiKey& dialog, const std::function<void()>& change)
    {
        RunWith(dialog, [&](gui::Script& script) {
            script.Do("change the key and accept", [&] {
                change();
                dialog.AcceptButton().clicked();
            });
        });
    }
};

}  // namespace

TEST(KeyTokens, NamesAndNumbers)
{
    EXPECT_EQ(TokenName(TokenNames, 11), "Anulación");
    EXPECT_EQ(TokenName(TokenNames, 29), "Nota crédito");
    EXPECT_EQ(TokenName(TokenNames, 4), "Familia desconocida");
    EXPECT_EQ(TokenName(ProgramTokenNames, 6), "Letra/Número");
    EXPECT_EQ(TokenName(ProgramTokenNames, 0), "");
    EXPECT_EQ(TokenName(ProgramTokenNames, 1), "Familia desconocida");
    EXPECT_EQ(TokenByName(TokenNames, "Cajón"), 22);
    EXPECT_EQ(TokenByName(ProgramTokenNames, "Arriba"), 13);
    EXPECT_EQ(TokenByName(TokenNames, "Cajon"), 0);
    EXPECT_EQ(TokenByName(TokenNames, "Familia desconocida"), 0);
}

// A key's parameter described by the record it names, or by the key's
// function when that record is missing or cannot be read.
TEST_F(KeyTest, TheParameterIsDescribedByTheRecordItNames)
{
    WriteRecords<Pago>({Described<Pago>(3, "Tarjeta cr\x82" "dito"), Described<Pago>(5, "Cheque")});
    WriteRecords<Departamento>({Described<Departamento>(1, "Almac\x82n")});
    WriteRecords<RecargoDescuento>({Described<RecargoDescuento>(2, "Jubilados")});
    PLU yerba(7790001.0);
    std::strcpy(yerba.Descripcion, "Yerba 1kg");
    WriteRecords<PLU>({yerba});
    WriteRecords<FlatPLU>({Flat(1, "7790001"), Flat(2, "12345678"), Flat(3, "123456789"), Flat(4, "007790001")});
    const struct {
        KeyPrg key;
        const char* description;
    } cases[] = {
        {Key('A', 2, 3), "Tarjeta crédito"},
        {Key('A', 2, 4), "Medio de Pago"},
        {Key('A', 3, 1), "Almacén"},
        {Key('A', 3, 3), "Departamento"},
        {Key('A', 27, 2), "Jubilados"},
        {Key('A', 27, 1), "Rec/Desc"},
        {Key('A', 28, 1), "Yerba 1kg"},
        {Key('A', 28, 4), "Yerba 1kg"},  // leading zeros name the same article
        {Key('A', 28, 2), "PLU 12345678"},
        {Key('A', 28, 3), "PLU 12345..."},
        {Key('A', 28, 5), "FlatPLU"},
        {Key('A', 9, 3), "Subtotal"},
        {Key('A', 33), "Familia desconocida"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Held(c.key));
        EXPECT_EQ(SubTokenDescription(c.key), c.description);
    }
    // A medium that cannot be read.
    ReopenedFile unreadable("pagos.f", O_WRONLY);
    ASSERT_EQ(unreadable.Count(), 1u);
    EXPECT_EQ(SubTokenDescription(Key('A', 2, 5)), "Medio de Pago");
}

TEST_F(KeyTest, ShowsTheKey)
{
    WriteRecords<Pago>({Described<Pago>(3, "Tarjeta")});
    KeyPrg payment = Key('A', 2, 3, 6, "ABCD");
    payment.Restricted = 1;
    {
        uiKey dialog(payment);
        EXPECT_EQ(dialog.get_title(), "Programación de una tecla");
        EXPECT_EQ(dialog.CodeLabel().get_text(), "Código físico: 41h");
        EXPECT_EQ(ComboText(dialog.FunctionCombo()), "Medio de Pago");
        EXPECT_EQ(Parameter(dialog), "3 [1, 9999]");
        EXPECT_TRUE(dialog.PropertiesButton().get_sensitive());
        EXPECT_EQ(dialog.DescriptionLabel().get_text(), "(Tarjeta)");
        EXPECT_EQ(ComboText(dialog.ProgramModeCombo()), "Letra/Número");
        EXPECT_EQ(dialog.LetterEntry().get_text(), "ABCD");
        EXPECT_TRUE(dialog.LetterEntry().get_sensitive());
        EXPECT_TRUE(dialog.SupervisorButton().get_active());
        EXPECT_EQ(Held(dialog.Key()), "token 2 sub 3 prg 6");
    }
    // Numbers without a name are held as none.
    uiKey dialog(Key('\r', 5, 7, 99, "AB"));
    EXPECT_EQ(dialog.CodeLabel().get_text(), "Código físico: 0dh");
    EXPECT_EQ(ComboText(dialog.FunctionCombo()), "");
    EXPECT_EQ(Parameter(dialog), "0 [0, 0] off");
    EXPECT_FALSE(dialog.PropertiesButton().get_sensitive());
    EXPECT_EQ(dialog.DescriptionLabel().get_text(), "((libre))");
    EXPECT_EQ(ComboText(dialog.ProgramModeCombo()), "");
    EXPECT_FALSE(dialog.LetterEntry().get_sensitive());
    EXPECT_FALSE(dialog.SupervisorButton().get_active());
    EXPECT_EQ(Held(dialog.Key()), "token 0 sub 0 prg 0");
}

// A function with a parameter takes 1 to 9999 and keeps the parameter held;
// any other has none.
TEST_F(KeyTest, ChoosingAFunctionSetsItsParameter)
{
    uiKey dialog(Key('A', 1));
    const struct {
        const char* function;
        int parameter;  // typed after the choice; -1 none
        const char* spin;
        const char* held;
        const char* description;
    } steps[] = {
        {"Medio de Pago", -1, "1 [1, 9999]", "token 2 sub 1 prg 0", "(Medio de Pago)"},
        {"Medio de Pago", 12000, "9999 [1, 9999]", "token 2 sub 9999 prg 0", "(Medio de Pago)"},
        {"Departamento", 45, "45 [1, 9999]", "token 3 sub 45 prg 0", "(Departamento)"},
        {"FlatPLU", -1, "45 [1, 9999]", "token 28 sub 45 prg 0", "(FlatPLU)"},
        {"PLU", -1, "0 [0, 0] off", "token 1 sub 0 prg 0", "(PLU)"},
        {"Rec/Desc", -1, "1 [1, 9999]", "token 27 sub 1 prg 0", "(Rec/Desc)"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.function);
        dialog.FunctionCombo().get_entry()->set_text(step.function);
        if (step.parameter >= 0)
            dialog.ParameterSpin().set_value(step.parameter);
        EXPECT_EQ(Parameter(dialog), step.spin);
        EXPECT_EQ(dialog.PropertiesButton().get_sensitive(), std::string(step.spin).find("off") == std::string::npos);
        EXPECT_EQ(Held(dialog.Key()), step.held);
        EXPECT_EQ(dialog.DescriptionLabel().get_text(), step.description);
    }
}

// The letters are stored only with "Letra/Número" and at most four of them;
// "Aceptar" writes the key over its record and journals it.
TEST_F(KeyTest, AceptarStoresTheKeyWithItsLettersInLetterModeOnly)
{
    const struct {
        const char* programMode;
        const char* typed;
        KeyPrg stored;
    } cases[] = {
        {"Letra/Número", "ÑAND\xC3\x9A", Key('A', 9, 0, 6, "\xA5" "AND")},
        {"Arriba", "XY", Key('A', 9, 0, 13)},
        {"", "XY", Key('A', 9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.programMode);
        AppFolder here;
        WriteRecords<KeyPrg>({Key('0', 0, 0, 6, "0"), Key('A', 2, 3, 6, "Q")});
        uiKey dialog(Key('A', 2, 3, 6, "Q"));
        Accept(dialog, [&] {
            dialog.FunctionCombo().get_entry()->set_text("Subtotal");
            dialog.ProgramModeCombo().get_entry()->set_text(c.programMode);
            dialog.LetterEntry().set_text(c.typed);
        });
        EXPECT_EQ(here.Read("keyboard.f"), RecordFileImage<KeyPrg>({Key('0', 0, 0, 6, "0"), c.stored}));
        EXPECT_EQ(Journal(), ForTargets({"14 C 65"}));
    }
}
