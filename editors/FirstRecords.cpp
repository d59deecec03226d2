#include "editors/FirstRecords.h"

#include <cstdio>
#include <string>

#include "editors/uiTableEditor.h"
#include "store/DatafileRegistry.h"
#include "store/Records.h"

namespace
{

// The first record of a file in key order: the one written into it when it
// is empty, else the one it holds; false when it cannot be read.
template <class T>
bool FirstRecord(Updates& journal, const T& seed, const char* noun, const std::string& key, T& first)
{
    DataFile<T>& file = *GetDataFile<T>(true);
    if (file.GetCount() == 0) {
        first = seed;
        SayIfNotJournalled(JournalAndWrite(file, journal, seed), noun, key);
        return true;
    }
    return file.Seek(0) && file.ReadRecord(first);
}

}  // namespace

uint8_t EnsureFirstRate(Updates& journal)
{
    IVA standard{};
    standard.Codigo = 0;
    standard.Valor = 21.0;
    IVA first{};
    return FirstRecord(journal, standard, "IVA", "0", first) ? first.Codigo : standard.Codigo;
}

uint16_t EnsureFirstDepartment(Updates& journal, uint8_t rate)
{
    Departamento department{};
    department.Numero = 1;
    std::snprintf(department.Descripcion, sizeof department.Descripcion, "Departamento %u", 1u);
    department.IVA = rate;
    Departamento first{};
    return FirstRecord(journal, department, "departamento", "1", first) ? first.Numero : department.Numero;
}
