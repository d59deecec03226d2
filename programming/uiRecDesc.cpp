/*
 * Builds the surcharge/discount form on uiRecordForm: the constructor fills the widgets from the
 * record the base class looked up, giving a record recdesc.f lacks the surcharge sign, and
 * ReadFields copies the widgets back into the record that the base class then journals and writes.
 */
#include "programming/uiRecDesc.h"

#include "editors/EditorInput.h"
#include "ui/WidgetHelpers.h"

uiRecDesc::uiRecDesc(int recordNumber)
    : uiRecordForm<RecargoDescuento>("Programaci\xA2n de recargos/descuentos",  // Programación
                                     "Recargo/Descuento n\xA3mero", "Recargo/Descuento", recordNumber),  // número
      onlyOne(OemToUtf8("S\xA2lo un recargo/descuento por documento")),  // Sólo
      signRow(false, 0),
      surcharge("Recargo"),
      discount("Descuento")
{
    // One recdesc.f lacks is a surcharge until the user says otherwise.
    if (!Stored())
        record.Signo = Surcharge;

    // The rows, under the heading.
    description.set_max_length(sizeof record.Descripcion - 1);
    description.set_text(ShownText(record.Descripcion));
    AddRow(Fields(), "Descripci\xA2n:", description);  // Descripción
    // Both percentages run from 0 to 100 with two decimals.
    SetUpSpin(fixedPercent, 0, 100, record.PorcFijo, 2);
    AddRow(Fields(), "Porcentaje fijo:", fixedPercent);
    SetUpSpin(maximumPercent, 0, 100, record.MaxPorc, 2);
    AddRow(Fields(), "M\xA0ximo porcentaje:", maximumPercent);  // Máximo

    // The sign: one of two buttons.
    Gtk::RadioButton::Group group = surcharge.get_group();
    discount.set_group(group);
    // Read as a signed byte, the stored 255 (Discount) is -1, so it and a stored 0 both show as a
    // discount; 1 and above show as a surcharge.
    if (static_cast<int8_t>(record.Signo) < 1)
        discount.set_active(true);
    else
        surcharge.set_active(true);
    signRow.set_border_width(5);
    signRow.pack_start(surcharge, Gtk::PACK_SHRINK);
    signRow.pack_start(discount, Gtk::PACK_SHRINK);
    Fields().pack_start(signRow, Gtk::PACK_SHRINK);

    onlyOne.set_active(record.SoloUno != 0);
    Fields().pack_start(onlyOne, Gtk::PACK_SHRINK);

    show_all_children();
}

uiRecDesc::~uiRecDesc() = default;

bool uiRecDesc::ReadFields(RecargoDescuento& edited)
{
    StoreText(edited.Descripcion, description.get_text());
    edited.PorcFijo = ShownValue(fixedPercent);
    edited.MaxPorc = ShownValue(maximumPercent);
    edited.SoloUno = onlyOne.get_active() ? 1 : 0;
    // The two buttons share one group, so exactly one is active; any other stored value is
    // rewritten here as 1 or 255.
    edited.Signo = surcharge.get_active() ? Surcharge : Discount;
    return true;
}
