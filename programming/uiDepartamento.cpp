/*
 * Builds the department form over the record uiRecordForm holds: a description entry, the
 * bottle-return check, a rate chooser filled from iva.f and the internal-tax spin. ReadFields
 * copies these widgets back into the edited record. It refuses only when no IVA rate can be
 * determined.
 */
#include "programming/uiDepartamento.h"

#include "editors/EditorInput.h"
#include "ui/WidgetHelpers.h"

namespace
{

const char* const NoRateChosen = "Ha de seleccionarse una tasa de IVA";

}  // namespace

uiDepartamento::uiDepartamento(int department)
    : uiRecordForm<Departamento>("Programaci\xA2n de departamentos", "Departamento n\xA3mero",  // Programación, número
                                 "departamento", department),
      bottleReturn(OemToUtf8("Devoluci\xA2n de Envases"))  // Devolución
{
    // The rows, under the heading.
    description.set_max_length(sizeof record.Descripcion - 1);
    description.set_text(ShownText(record.Descripcion));
    AddRow(Fields(), "Descripci\xA2n:", description);  // Descripción
    bottleReturn.set_active(record.EsEnvase != 0);
    Fields().pack_start(bottleReturn, Gtk::PACK_SHRINK);

    // The rates of iva.f in code order; one that cannot be read is left out.
    DataFile<IVA>& rates = *GetDataFile<IVA>(true);
    // The count is taken once and reading starts at record 0. A record that fails to read is
    // skipped, but the loop still counts it, so the rates after it are still tried.
    const uint32_t count = rates.GetCount();
    rates.Seek(0);
    for (uint32_t n = 0; n < count; ++n) {
        IVA stored;
        if (rates.ReadRecord(stored))
            rate.Add(PercentText(stored.Valor), stored.Codigo);
    }
    rate.Select(record.IVA);
    AddRow(Fields(), "IVA:", rate);

    SetUpSpin(internalTax, 0, 100, record.ImpuestoInterno, 3);
    AddRow(Fields(), "% Impuestos Internos:", internalTax);

    show_all_children();
}

uiDepartamento::~uiDepartamento() = default;

bool uiDepartamento::ReadFields(Departamento& edited)
{
    // 256 cannot be any uint8_t IVA code, so it marks "nothing chosen". A stored department passes
    // its own IVA as the fallback instead, so only a new department reaches the warning.
    constexpr unsigned None = 256;
    const unsigned chosen = rate.Value(Stored() ? record.IVA : None);
    if (chosen == None) {
        ShowWarning("%s", NoRateChosen);
        return false;
    }
    // Nothing is written into edited until the rate check has passed, so a refusal leaves edited
    // untouched.
    StoreText(edited.Descripcion, description.get_text());
    edited.EsEnvase = bottleReturn.get_active() ? 1 : 0;
    edited.IVA = static_cast<uint8_t>(chosen);
    edited.ImpuestoInterno = ShownValue(internalTax);
    return true;
}
