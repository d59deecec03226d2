#include "programming/uiPago.h"

#include <cstring>

#include "base/TextConversion.h"
#include "editors/EditorInput.h"
#include "ui/WidgetHelpers.h"

namespace
{

constexpr double HighestAmount = 999999999;

}  // namespace

uiPago::uiPago(int medium)
    : uiRecordForm<Pago>("Programaci\xA2n de medio de pago", "Pago n\xA3mero", "pago", medium),  // Programación, número
      changeCompulsory("Cambio obligatorio"),
      subtotalCompulsory("Subtotal obligatorio")
{
    // A medium pagos.f lacks: its change comes from itself; the first medium
    // of an empty file is cash.
    if (!Stored()) {
        if (file.GetCount() == 0)
            std::strcpy(record.Descripcion, "Efectivo");
        record.NumeroCambio = static_cast<uint16_t>(number);
    }

    // The rows, under the heading.
    description.set_max_length(sizeof record.Descripcion - 1);
    description.set_text(ShownText(record.Descripcion));
    AddRow(Fields(), "Descripci\xA2n:", description);  // Descripción
    SetUpSpin(maximumPayment, 0, HighestAmount, record.MaximoPago, 2);
    AddRow(Fields(), "M\xA0ximo pago:", maximumPayment);  // Máximo
    SetUpSpin(maximumChange, 0, HighestAmount, record.MaximoCambio, 2);
    AddRow(Fields(), "M\xA0ximo cambio:", maximumChange);
    FillChangeMedia();
    AddRow(Fields(), "Cambio descuenta en:", changeMedium);
    changeCompulsory.set_active(record.CambioOblig != 0);
    Fields().pack_start(changeCompulsory, Gtk::PACK_SHRINK);
    subtotalCompulsory.set_active(record.SubtotalOblig != 0);
    Fields().pack_start(subtotalCompulsory, Gtk::PACK_SHRINK);

    // The medium itself is listed under the description as it is typed.
    description.signal_changed().connect(sigc::mem_fun(*this, &uiPago::FillChangeMedia));

    show_all_children();
}

uiPago::~uiPago() = default;

void uiPago::FillChangeMedia()
{
    const unsigned chosen = changeMedium.Value(record.NumeroCambio);
    changeMedium.Clear();
    bool itselfStored = false;
    const uint32_t count = file.GetCount();
    file.Seek(0);
    for (uint32_t n = 0; n < count; ++n) {
        Pago medium;
        // One that cannot be read is left out.
        if (!file.ReadRecord(medium))
            continue;
        changeMedium.Add(ShownText(medium.Descripcion), medium.Numero);
        itselfStored = itselfStored || medium.Numero == number;
    }
    if (!itselfStored)
        changeMedium.Add(description.get_text(), number);
    // A medium that no longer exists gives way to the medium itself.
    if (!changeMedium.Select(chosen))
        changeMedium.Select(number);
}

bool uiPago::ReadFields(Pago& edited)
{
    StoreText(edited.Descripcion, description.get_text());
    edited.MaximoPago = ShownValue(maximumPayment);
    edited.MaximoCambio = ShownValue(maximumChange);
    edited.NumeroCambio = static_cast<uint16_t>(changeMedium.Value(number));
    edited.CambioOblig = changeCompulsory.get_active() ? 1 : 0;
    edited.SubtotalOblig = subtotalCompulsory.get_active() ? 1 : 0;
    return true;
}
