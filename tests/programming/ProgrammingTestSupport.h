// What the programming dialog tests share: a working folder that is also the
// application folder, with host.a naming two target registers and the files
// the test writes beforehand; a dialog run modally while a script acts in it
// as the user does; the boxes it showed.
#pragma once

#include "base/IniFile.h"
#include "editors/EditorTestSupport.h"
#include "store/Catalogue.h"
#include "store/StartupSettings.h"
#include "support/Files.h"
#include "support/GuiTest.h"
#include "support/JournalEntries.h"
#include "support/PreferenceFiles.h"
#include "support/RecordStore.h"
#include "ui/uiWindow.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace programmingtest {

class ProgrammingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HostSettings = IniFile();
        HostSettings.SetString("Communications", "TargetNodes", "1, 3");
        WriteFileBytes("prefs.f", PrefsFile({}));
    }
    void TearDown() override { HostSettings = IniFile(); }

    // The (section, variable) key bytes of a journal entry of prefs.f.
    static std::string PrefKey(int section, int variable)
    {
        return std::string{static_cast<char>(section), static_cast<char>(variable)};
    }
    // One entry per target register (1 and 3) for each key, key by key.
    static std::vector<JournalEntry> PrefEntries(const std::vector<std::string>& keys)
    {
        std::vector<JournalEntry> entries;
        for (const std::string& key : keys)
            for (int node : {1, 3})
                entries.emplace_back(node, 15, 1, key);
        return entries;
    }

    // Runs the window modally; the steps act in it, and a box that opens is
    // answered by the step that waits for it. The window must close itself.
    void RunWith(uiWindow& window, const std::function<void(gui::Script&)>& steps)
    {
        gui::Script script;
        steps(script);
        window.Run(true);
        EXPECT_TRUE(script.Finished());
    }

public:
    // Writes a record file of the working folder by hand before a dialog
    // opens it.
    template <class T>
    static void WriteRecords(const std::vector<T>& records)
    {
        WriteFileBytes(FileName<T>(), RecordFileImage(records));
    }
    // The records of T's file in the working folder, slot by slot, read from
    // its bytes.
    template <class T>
    static std::vector<T> OnDisk()
    {
        return RecordsInImage<T>(FileBytes(FileName<T>()));
    }

protected:
    // Every entry of updates.f as "node file kind key", in Number order; two
    // key bytes are read, so a key of keyboard.f (one byte, then zeros) reads
    // as its code.
    static std::vector<std::string> Journal() { return editortest::JournalOnDisk(2); }
    // The entries of each change ("10 C 3") for the target registers 1 and 3.
    static std::vector<std::string> ForTargets(const std::vector<std::string>& changes)
    {
        std::vector<std::string> entries;
        for (const std::string& change : changes)
            for (const char* node : {"1 ", "3 "})
                entries.push_back(node + change);
        return entries;
    }
    // Whether every entry of updates.f has a Number of its own.
    static bool NumbersUnique()
    {
        std::set<uint32_t> numbers;
        const std::vector<Updates::Record> entries = RecordsInImage<Updates::Record>(FileBytes("updates.f"));
        for (const Updates::Record& entry : entries)
            numbers.insert(entry.Number);
        return numbers.size() == entries.size();
    }

    AppFolder folder;
};

// A flat-PLU record: its number and the article code it holds.
inline FlatPLU Flat(unsigned number, const char* code)
{
    FlatPLU flat{};
    flat.Numero = static_cast<uint16_t>(number);
    std::snprintf(flat.PLUCode, sizeof flat.PLUCode, "%s", code);
    return flat;
}

// The window at the top of the window stack when it is a W; null otherwise.
template <class W>
W* TopWindow()
{
    W* top = dynamic_cast<W*>(WindowStack.Top());
    return top != nullptr && top->get_visible() ? top : nullptr;
}

// The records behind register keys that the form tests start from: payment
// medium 3 "Tarjeta", department 3 "Almacén" at IVA rate 1 (21%) and
// surcharge 3 "Recargo tarjeta".
inline void WriteKeyRecords()
{
    Pago medium{};
    medium.Numero = 3;
    std::snprintf(medium.Descripcion, sizeof medium.Descripcion, "%s", "Tarjeta");
    medium.NumeroCambio = 3;
    ProgrammingTest::WriteRecords<Pago>({medium});
    Departamento department{};
    department.Numero = 3;
    std::snprintf(department.Descripcion, sizeof department.Descripcion, "%s", "Almac\x82n");
    department.IVA = 1;
    ProgrammingTest::WriteRecords<Departamento>({department});
    IVA rate{};
    rate.Codigo = 1;
    rate.Valor = 21;
    ProgrammingTest::WriteRecords<IVA>({rate});
    RecargoDescuento surcharge{};
    surcharge.Numero = 3;
    std::snprintf(surcharge.Descripcion, sizeof surcharge.Descripcion, "%s", "Recargo tarjeta");
    surcharge.Signo = 1;
    ProgrammingTest::WriteRecords<RecargoDescuento>({surcharge});
}

}  // namespace programmingtest
