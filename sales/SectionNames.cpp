#include "sales/SectionNames.h"

#include "base/TextConversion.h"
#include "store/DataFile.h"
#include "store/DatafileRegistry.h"
#include "store/Records.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Held in code page 850, like every stored text.
const char* const SectionNames[SectionCount] = {
    "Art\xA1" "culos",  // Artículos
    "Medios de Pago",
    "Departamentos",
    "Anulaciones",
    "Cancelaciones",
    "Recargos/Descuentos",
    "Dinero recibido",
    "Dinero entregado",
};

const char* const ArticleNotFound = "Art\xA1" "culo no encontrado";  // Artículo

// A text field of a record, which need not end in a NUL within its width.
template <size_t N>
Glib::ustring TextOfField(const char (&field)[N])
{
    return OemToUtf8(std::string(field, strnlen(field, N)));
}

// Finds the record with the key of `record` in the shared file of T and
// reads it into `record`.
template <class T>
bool LookUp(T& record)
{
    DataFile<T>* file = GetDataFile<T>(true);
    return file->Find(record) && file->ReadRecord(record);
}

// The Descripcion of the record numbered `number` (low 16 bits), or "".
template <class T>
Glib::ustring DescriptionOf(int number)
{
    T record;
    record.Numero = static_cast<uint16_t>(number);
    return LookUp(record) ? TextOfField(record.Descripcion) : Glib::ustring();
}

}  // namespace

Glib::ustring SectionName(int section)
{
    if (section < 0 || section >= SectionCount)
        return Glib::ustring();
    return OemToUtf8(SectionNames[section]);
}

Glib::ustring SectionItemName(unsigned section, int item)
{
    switch (section) {
    case 1:
    case 6:
    case 7:
        return DescriptionOf<Pago>(item);
    case 2:
        return DescriptionOf<Departamento>(item);
    case 5:
        return DescriptionOf<RecargoDescuento>(item);
    default:
        // The other sections' items have no names of their own.
        return Glib::ustring();
    }
}

Glib::ustring CashierName(int cashier)
{
    Cajero record;
    record.Numero = static_cast<uint16_t>(cashier);
    if (LookUp(record))
        return TextOfField(record.Nombre);
    char text[32];
    std::snprintf(text, sizeof text, "Cajero %u (?)", static_cast<unsigned>(cashier));
    return text;
}

Glib::ustring ArticleDescription(const Glib::ustring& code)
{
    PLU record(code.c_str());
    if (LookUp(record))
        return TextOfField(record.Descripcion);
    return OemToUtf8(ArticleNotFound);
}
