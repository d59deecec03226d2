/*
 * Holds the tables of key-function names and describes a key's parameter by the record it points
 * to. SubTokenDescription picks a file by the key's Token. Payment media, departments and
 * surcharges/discounts give their own description through StoredDescription. A flat-PLU key is
 * followed to the plu.f article whose code it holds. When no record is found, the function's name
 * from TokenNames is used. Table texts stay in code page 850 and go through OemToUtf8 each time
 * they are given out, so TokenByName compares converted names with the UTF-8 text it receives.
 */
#include "programming/KeyTokens.h"

#include <cstring>

#include "base/TextConversion.h"
#include "editors/EditorInput.h"
#include "editors/RecordLookup.h"
#include "store/DatafileRegistry.h"

// Numbers absent here, such as 4 to 6 or 32 to 34, have no entry, so TokenName gives them its
// fallback text.
const TokenTable TokenNames = {
    {0, "(libre)"},
    {1, "PLU"},
    {2, "Medio de Pago"},
    {3, "Departamento"},
    {7, "Cajero"},
    {8, "Clear"},
    {9, "Subtotal"},
    {10, "X/Hora"},
    {11, "Anulaci\xA2n"},    // Anulación
    {12, "Cancelaci\xA2n"},  // Cancelación
    {13, "Arriba"},
    {14, "Abajo"},
    {15, "Programa"},
    {21, "Consulta"},
    {22, "Caj\xA2n"},  // Cajón
    {23, "Recibido"},
    {24, "Pagado"},
    {25, "Factura"},
    {26, "Busq. PLU"},
    {27, "Rec/Desc"},
    {28, "FlatPLU"},
    {29, "Nota cr\x82" "dito"},  // crédito
    {30, "Dev. Env."},
    {31, "Monto"},
    {35, "Susp/Recup"},
};

// Entry 0 has an empty name, so TokenByName of "" returns 0, the same value it returns when no
// name matches.
const TokenTable ProgramTokenNames = {
    {0, ""},
    {6, "Letra/N\xA3mero"},  // Número
    {13, "Arriba"},
    {14, "Abajo"},
    {16, "Atr\xA0s"},  // Atrás
    {17, "Intro"},
    {18, "Escape"},
    {19, "May/min"},
};

namespace
{

// The description of the record of that number in T's file; false when it
// is missing or cannot be read.
template <class T>
bool StoredDescription(unsigned number, Glib::ustring& description)
{
    // Only Numero is set; the rest stays zeroed because Numero is the key LookUpRecord searches
    // by. The cast keeps the low 16 bits, so 65537 would look up record 1.
    T record{};
    record.Numero = static_cast<uint16_t>(number);
    if (LookUpRecord(*GetDataFile<T>(true), record) != RecordLookup::Found)
        return false;
    description = ShownText(record.Descripcion);
    return true;
}

// The article on a flat-PLU key, or "PLU <code>" when plu.f lacks it.
bool FlatPLUDescription(unsigned number, Glib::ustring& description)
{
    FlatPLU key{};
    key.Numero = static_cast<uint16_t>(number);
    if (LookUpRecord(*GetDataFile<FlatPLU>(true), key) != RecordLookup::Found)
        return false;
    // strnlen bounds the code by its array, so a code filling PLUCode without a terminating zero
    // is still read without running past it.
    const std::string code(key.PLUCode, strnlen(key.PLUCode, sizeof key.PLUCode));
    PLU article(code.c_str());
    if (LookUpRecord(*GetDataFile<PLU>(true), article) == RecordLookup::Found) {
        description = ShownText(article.Descripcion);
        return true;
    }
    // For code "1234567890", "PLU 1234567890" has 14 characters; that is over 12, so the first 9
    // ("PLU 12345") plus "..." give exactly 12.
    std::string text = "PLU " + code;
    if (text.size() > 12)
        text = text.substr(0, 9) + "...";
    description = OemToUtf8(text);
    return true;
}

}  // namespace

bool TokenHasParameter(int token)
{
    // These are the four tokens for which SubTokenDescription looks up a record.
    return token == PaymentMediumToken || token == DepartmentToken || token == SurchargeDiscountToken ||
           token == FlatPLUToken;
}

int TokenByName(const TokenTable& table, const Glib::ustring& name)
{
    // A std::map iterates in ascending key order, so when two entries share a name, the lower
    // number is returned.
    for (const auto& entry : table)
        if (OemToUtf8(entry.second) == name)
            return entry.first;
    return 0;
}

Glib::ustring TokenName(const TokenTable& table, int number)
{
    const auto found = table.find(number);
    return found == table.end() ? Glib::ustring("Familia desconocida") : OemToUtf8(found->second);
}

Glib::ustring SubTokenDescription(const KeyPrg& key)
{
    Glib::ustring description;
    bool described = false;
    switch (key.Token) {
    case PaymentMediumToken:
        described = StoredDescription<Pago>(key.SubToken, description);
        break;
    case DepartmentToken:
        described = StoredDescription<Departamento>(key.SubToken, description);
        break;
    case SurchargeDiscountToken:
        described = StoredDescription<RecargoDescuento>(key.SubToken, description);
        break;
    case FlatPLUToken:
        described = FlatPLUDescription(key.SubToken, description);
        break;
    default:
        break;
    }
    // description is used only after a successful lookup; a department key whose record is missing
    // shows the department function's own name instead.
    return described ? description : TokenName(TokenNames, key.Token);
}
