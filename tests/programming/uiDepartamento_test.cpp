// The department form on real dtos.f and iva.f: what it shows, the rates it
// offers (each keeping its own code where rates repeat), what "Aceptar"
// stores and journals, and accepting without a rate chosen.
#include <cstdio>
#include "programming/uiDepartamento.h"

#include "ProgrammingTestSupport.h"

namespace {

using editortest::Boxes;
using editortest::Rate;
using programmingtest::ProgrammingTest;

Departamento Department(unsigned number, const char* description, unsigned rate)
{
    Departamento department{};
    department.Numero = static_cast<uint16_t>(number);
    std::snprintf(department.Descripcion, sizeof department.Descripcion, "%s", description);
    department.IVA = static_cast<uint8_t>(rate);
    return department;
}

std::string Chosen(uiDepartamento& form)
{
    return form.RateCombo().get_entry()->get_text().raw();
}

class DepartamentoTest : public ProgrammingTest {
protected:
    // Runs the form on the number: the change made, then "Aceptar"; true
    // when the form closed.
    bool Accept(unsigned number, const std::function<void(uiDepartamento&)>& change)
    {
        uiDepartamento form(static_cast<int>(number));
        bool closed = true;
        RunWith(form, [&](gui::Script& script) {
            script.Do("change the form and accept", [&] {
                change(form);
                form.AcceptButton().clicked();
                closed = !WindowStack.Contains(&form);
                if (!closed)
                    form.CancelButton().clicked();
            });
        });
        return closed;
    }
};

}  // namespace

TEST_F(DepartamentoTest, ShowsADepartmentAndStoresWhatTheFormShows)
{
    Departamento grocery = Department(4, "Almac\x82n", 2);
    grocery.EsEnvase = 1;
    grocery.ImpuestoInterno = 8.125;
    WriteRecords<Departamento>({Department(1, "Bebidas", 1), grocery});
    WriteRecords<IVA>({Rate(1, 21), Rate(2, 10.5), Rate(3, 27)});
    {
        uiDepartamento form(4);
        EXPECT_EQ(form.get_title(), "Programación de departamentos");
        EXPECT_EQ(form.Heading().get_text(), "Departamento número 4");
        EXPECT_EQ(form.DescriptionEntry().get_text(), "Almacén");
        EXPECT_TRUE(form.BottleReturnButton().get_active());
        EXPECT_EQ(form.RateCombo().Texts(), (std::vector<Glib::ustring>{"21.00%", "10.50%", "27.00%"}));
        EXPECT_EQ(Chosen(form), "10.50%");
        EXPECT_EQ(form.InternalTaxSpin().get_text(), "8.125");
    }
    ASSERT_TRUE(Accept(4, [](uiDepartamento& form) {
        form.DescriptionEntry().set_text("Almacén y bazar de barrio");  // 25 characters
        form.BottleReturnButton().set_active(false);
        form.RateCombo().get_entry()->set_text("27.00%");
        form.InternalTaxSpin().set_value(120);
    }));
    Departamento expected = Department(4, "Almac\x82n y bazar de barr", 3);
    expected.ImpuestoInterno = 100;
    EXPECT_EQ(folder.Read("dtos.f"), RecordFileImage<Departamento>({Department(1, "Bebidas", 1), expected}));
    EXPECT_EQ(Journal(), ForTargets({"5 C 4"}));
}

// Two codes of the same rate: listed apart, each stores its own code.
TEST_F(DepartamentoTest, RatesThatRepeatEachStoreTheirOwnCode)
{
    WriteRecords<IVA>({Rate(1, 21), Rate(4, 10.5), Rate(7, 21)});
    WriteRecords<Departamento>({Department(2, "Bebidas", 7)});
    {
        uiDepartamento form(2);
        EXPECT_EQ(form.RateCombo().Texts(), (std::vector<Glib::ustring>{"21.00%", "10.50%", "21.00% (3)"}));
        EXPECT_EQ(Chosen(form), "21.00% (3)");
    }
    for (const auto& [text, code] : std::vector<std::pair<const char*, unsigned>>{{"21.00%", 1}, {"21.00% (3)", 7}}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(Accept(2, [&](uiDepartamento& form) { form.RateCombo().get_entry()->set_text(text); }));
        EXPECT_EQ(OnDisk<Departamento>().at(0).IVA, code);
    }
}

// No rate chosen: a stored department keeps its code, also one iva.f no
// longer has; a new one starts on code 0 where iva.f has it, and otherwise
// is refused until a rate is chosen.
TEST_F(DepartamentoTest, WithoutARateChosenTheStoredCodeStaysOrTheFormAsksForOne)
{
    struct Case {
        const char* what;
        std::vector<IVA> rates;
        unsigned number;
        const char* shown;
        bool closes;
        int stored;  // the code stored; -1 nothing stored
    };
    const Case cases[] = {
        {"stored, its rate gone", {Rate(1, 21)}, 2, "", true, 5},
        {"stored, iva.f empty", {}, 2, "", true, 5},
        {"new, code 0 in iva.f", {Rate(0, 0), Rate(1, 21)}, 9, "0.00%", true, 0},
        {"new, no code 0", {Rate(1, 21)}, 9, "", false, -1},
        {"new, iva.f empty", {}, 9, "", false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppFolder here;
        WriteRecords<IVA>(c.rates);
        WriteRecords<Departamento>({Department(2, "Bebidas", 5)});
        const std::string before = here.Read("dtos.f");
        Boxes boxes;
        bool shown = false;
        EXPECT_EQ(Accept(c.number,
                         [&](uiDepartamento& form) {
                             shown = Chosen(form) == c.shown;
                             form.DescriptionEntry().set_text("Otro");
                         }),
                  c.closes);
        EXPECT_TRUE(shown);
        if (c.stored < 0) {
            EXPECT_EQ(boxes.Shown(), std::vector<std::string>{"warning: Ha de seleccionarse una tasa de IVA"});
            EXPECT_EQ(here.Read("dtos.f"), before);
            EXPECT_TRUE(Journal().empty());
            continue;
        }
        EXPECT_TRUE(boxes.Shown().empty());
        const std::vector<Departamento> stored = OnDisk<Departamento>();
        EXPECT_EQ(stored.back().Numero, c.number);
        EXPECT_EQ(stored.back().IVA, static_cast<unsigned>(c.stored));
        EXPECT_EQ(Journal(), ForTargets({"5 C " + std::to_string(c.number)}));
    }
}
