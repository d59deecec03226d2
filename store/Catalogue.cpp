/*
 * Holds the catalogue of record files as one table row per record type, with a table of default
 * names indexed by file code. Each row gets its name and its code through functions of its type,
 * so a row's name is the FilecodeNames entry at its type's code. Lookups scan the rows in order;
 * lookups by name first cut the path down to its base name. Lookups that find no row call
 * FatalError with the name or the code.
 */
#include "store/Catalogue.h"

#include "ui/MessageBoxes.h"

#include <cstring>

namespace {

// Builds a row from the record type plus the four arguments: the record length is sizeof(T) and
// the key length is T::KeySize, so a row always matches its record type.
template <class T>
constexpr DatafileTableRow Row(const char* description, uint32_t maxRecords, uint8_t sent,
                               uint8_t received)
{
    return {&FileName<T>,     &FileCode<T>, description, maxRecords, sent, received,
            sizeof(T), T::KeySize};
}

// ASCII letters without regard to case, as file names are matched.
bool SameNameIgnoringCase(const char* a, const char* b)
{
    // Only A to Z are folded. The loop stops at the first difference, which includes one name
    // ending before the other, or at a NUL both names reach together, so "PLU.F" matches "plu.f".
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
        if (x == '\0')
            return true;
    }
}

}  // namespace

// Indexed by file code, so its 24 entries run from 0 up to HighestFilecode.
const char* const FilecodeNames[HighestFilecode + 1] = {
    "",           "acumfam.f", "acumplu.f",  "cajeros.f", "clientes.f", "dtos.f",
    "flatplu.f",  "iva.f",     "messages.f", "reportes.f", "pagos.f",   "plu.f",
    "recdesc.f",  "bottles.f", "keyboard.f", "prefs.f",   "drivers.a",  "ticket.f",
    "recover.f",  "host.a",    "updates.f",  "cfams.f",   "cplu.f",     "stock.f",
};

// After the description come the record limit, whether the file is sent to the registers, and
// whether it comes back from them.
const DatafileTableRow DatafileTable[DatafileCount] = {
    Row<AcumuladoFamilias>("Acumulado de familias", 4200, 0, 1),
    Row<AcumuladoPLU>("Acumulado de art\xA1" "culos", 15000, 0, 1),  // artículos
    Row<Cajero>("Cajeros", 30, 1, 0),
    Row<Customer>("Clientes", 2000, 1, 0),
    Row<Departamento>("Departamentos", 100, 1, 0),
    Row<FlatPLU>("Art\xA1" "culos en tecla", 30, 1, 0),  // Artículos
    Row<IVA>("Tabla de IVA", 20, 1, 0),
    Row<Message>("Mensajes", 500, 1, 0),
    Row<OpcionesReporte>("Opciones de reporte", 20, 1, 0),
    Row<Pago>("Medios de pago", 20, 1, 0),
    Row<PLU>("Art\xA1" "culos", 15000, 1, 0),  // Artículos
    Row<RecargoDescuento>("Recargos/Descuentos", 10, 1, 0),
    Row<BottleLink>("Envases", 100, 1, 0),
    Row<KeyPrg>("Teclado", 100, 1, 0),
    Row<Preference>("Preferencias", 100, 1, 0),
    Row<TicketTemporario::Item>("Ticket Temporario", 2000, 0, 1),
    Row<TicketRecover::Item>("Ticket Recuperacion", 2000, 0, 1),
    Row<Updates::Record>("Actualizaciones", 17600, 0, 0),
    Row<ConsolidadoFamilias>("Consolidado de Familias", 2100000, 0, 0),
    Row<ConsolidadoPLU>("Consolidado de Art\xA1" "culos", 7500000, 0, 0),  // Artículos
    Row<StockPLU>("Stock de art\xA1" "culos", 15000, 0, 0),  // artículos
};

const char* BaseName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    // With neither separator the whole path comes back; data\dir/plu.f gives plu.f.
    const char* last = slash > backslash ? slash : backslash;
    return last != nullptr ? last + 1 : path;
}

const DatafileTableRow* FindDatafileRow(int code)
{
    for (const DatafileTableRow& row : DatafileTable) {
        if (row.fileCode() == code)
            return &row;
    }
    return nullptr;
}

const DatafileTableRow* FindDatafileRowByName(const char* name)
{
    // Only the base name is compared, so a path in any folder finds the row of its file name.
    const char* base = BaseName(name);
    for (const DatafileTableRow& row : DatafileTable) {
        if (SameNameIgnoringCase(row.fileName(), base))
            return &row;
    }
    return nullptr;
}

int GetFilecode(const char* name)
{
    const DatafileTableRow* row = FindDatafileRowByName(name);
    if (row == nullptr)
        FatalError("GetFilecode: %s: Filecode not found", name);
    return row->fileCode();
}

uint32_t MaxRecords(const char* name)
{
    const DatafileTableRow* row = FindDatafileRowByName(name);
    if (row == nullptr)
        FatalError("%s: MaxRecords not found", name);
    return row->MaxRecords;
}

int KeyLengthByFilename(const char* name)
{
    const DatafileTableRow* row = FindDatafileRowByName(name);
    if (row == nullptr)
        FatalError("OpWithFilename: %s: Filecode not found", name);
    return static_cast<int>(row->keyLength);
}

int KeyLengthByFilecode(int code)
{
    const DatafileTableRow* row = FindDatafileRow(code);
    if (row == nullptr)
        FatalError("OpWithFilecode: %u: Filename not found", static_cast<unsigned>(code));
    return static_cast<int>(row->keyLength);
}

const char* DescriptionByFilecode(int code)
{
    const DatafileTableRow* row = FindDatafileRow(code);
    // Gives a fixed text instead of failing, so messages can name codes that are not in the
    // catalogue.
    return row != nullptr ? row->description : "Unknown datafile";
}

int FilecodeByDescription(const char* description)
{
    for (const DatafileTableRow& row : DatafileTable) {
        if (std::strcmp(row.description, description) == 0)
            return row.fileCode();
    }
    // Reached only when no row's description matches.
    FatalError("%s: Invalid description", description);
}

std::vector<int> TransmitFileCodes()
{
    std::vector<int> codes;
    for (const DatafileTableRow& row : DatafileTable) {
        // Thirteen rows of the table set sent, so thirteen codes come back.
        if (row.sent != 0)
            codes.push_back(row.fileCode());
    }
    return codes;
}
