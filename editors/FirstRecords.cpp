#include "editors/FirstRecords.h"

#include <cstdio>
#include <string>

#include "editors/EditOutcome.h"
#include "editors/uiTableEditor.h"
#include "store/DatafileRegistry.h"
#include "store/Records.h"

namespace
{

// The first record of a file in key order: the one written into it when it
// is empty, else the one it holds, whose key stands in first when it cannot
// be read. False when the empty file refused the seed.
template <class T>
bool FirstRecord(Updates& journal, const T& seed, const char* noun, const std::string& key, T& first)
{
    DataFile<T>& file = *GetDataFile<T>(true);
    first = seed;
    if (file.GetCount() == 0) {
        if (SayEditOutcome(JournalAndWrite(file, journal, seed), std::string(noun) + " " + key, file.GetName()))
            return true;
        ShowNewRecordRefused(noun);
        return false;
    }
    T read{};
    if (file.Seek(0) && file.ReadRecord(read))
        first = read;
    return true;
}

}  // namespace

bool EnsureFirstRate(Updates& journal, uint8_t& first)
{
    IVA standard{};
    standard.Codigo = 0;
    standard.Valor = 21.0;
    IVA rate{};
    const bool held = FirstRecord(journal, standard, "IVA", "0", rate);
    first = rate.Codigo;
    return held;
}

bool EnsureFirstDepartment(Updates& journal, uint8_t rate, uint16_t& first)
{
    Departamento seed{};
    seed.Numero = 1;
    std::snprintf(seed.Descripcion, sizeof seed.Descripcion, "Departamento %u", 1u);
    seed.IVA = rate;
    Departamento department{};
    const bool held = FirstRecord(journal, seed, "departamento", "1", department);
    first = department.Numero;
    return held;
}
