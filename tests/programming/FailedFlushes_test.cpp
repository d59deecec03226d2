// An edit whose record file takes it but cannot put it on the disk, window by
// window: the window then shows what the file holds for the key, one box
// names the file (and says when the journal refused the entries too), and
// the journal keeps the key's entries, as the registers are owed what the
// file holds.
#include "KeyboardTestSupport.h"
#include "ProgrammingTestSupport.h"
#include "platform/PosixFile.h"
#include "programming/uiDepartamento.h"
#include "programming/uiFiscalConfig.h"
#include "programming/uiFlatPLU.h"
#include "programming/uiHeaders.h"
#include "programming/uiKey.h"
#include "programming/uiKeyboard.h"
#include "programming/uiPago.h"
#include "programming/uiPreferences.h"
#include "programming/uiRecDesc.h"
#include "store/PreferenceVariables.h"
#include "store/engine/DatafileFormat.h"
#include "support/ReopenedFile.h"
#include "support/UnflushedBox.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

using editortest::Boxes;
using keyboardtest::Key;
using keyboardtest::KeyCodes;
using keyboardtest::NewKeys;
using programmingtest::Flat;
using programmingtest::ProgrammingTest;
using programmingtest::TopWindow;

// The journal's entries of one change for the registers 1 and 3, as
// Journal() gives them.
template <class T>
std::vector<std::string> Changed(unsigned key)
{
    std::vector<std::string> entries;
    for (const char* node : {"1 ", "3 "})
        entries.push_back(node + std::to_string(FileCode<T>()) + " C " + std::to_string(key));
    return entries;
}

// The key of a preference as a journal entry's two key bytes read.
unsigned PrefNumber(int section, int variable)
{
    return static_cast<unsigned>(section) + 256u * static_cast<unsigned>(variable);
}

std::vector<std::string> PrefsChanged(const std::vector<std::pair<int, int>>& keys)
{
    std::vector<std::string> entries;
    for (const auto& [section, variable] : keys)
        for (const std::string& entry : Changed<Preference>(PrefNumber(section, variable)))
            entries.push_back(entry);
    return entries;
}

// What T's file holds of the record of that number, read from its bytes,
// as the text gives it; "(none)" when the file lacks it.
template <class T>
std::function<std::string()> HeldOf(unsigned number, std::function<std::string(const T&)> text)
{
    return [number, text] {
        for (const T& record : ProgrammingTest::OnDisk<T>())
            if (record.Numero == number)
                return text(record);
        return std::string("(none)");
    };
}

std::string KeyImage(const KeyPrg& key)
{
    return ImageOf(key);
}

// The keys of the grid that show a record (the numeric pad shows legends),
// each as the record it holds, and the same keys as keyboard.f holds them.
bool PadKey(char code)
{
    return (code >= '0' && code <= '9') || code == '.';
}
std::vector<std::string> KeysShown(uiKeyboard& keyboard)
{
    std::vector<std::string> shown;
    for (char code : KeyCodes)
        if (!PadKey(code)) {
            uiKeyboard::Button* key = keyboard.KeyButton(static_cast<unsigned char>(code));
            shown.push_back(key != nullptr ? KeyImage(key->Key()) : "(none)");
        }
    return shown;
}
std::vector<std::string> KeysHeld()
{
    std::vector<std::string> held;
    const std::vector<KeyPrg> stored = ProgrammingTest::OnDisk<KeyPrg>();
    for (char code : KeyCodes)
        if (!PadKey(code)) {
            std::string image = "(none)";
            for (const KeyPrg& key : stored)
                if (key.Physical == static_cast<unsigned char>(code))
                    image = KeyImage(key);
            held.push_back(image);
        }
    return held;
}

// A ticket line of the grid as it would be stored, and as prefs.f holds it.
std::string LineShown(uiHeaders& dialog, unsigned panel, unsigned line)
{
    const uiHeaders::HeaderTrailerModelColumns& c = dialog.Columns();
    const Gtk::TreeRow row = dialog.Panel(panel).store->children()[line - 1];
    if (!row[c.visible])
        return "";
    return BuildHeaderLine(Utf8ToOem(row[c.text]).raw(), row[c.doubleWidth], row[c.centred]);
}

// What the form shows of a value, and what the program keeps of it.
std::string CopiesShown(uiPreferences& form)
{
    return std::to_string(form.StubCopiesSpin().get_value_as_int()) + " kept " +
           std::to_string(GeneralPreferences.StubCopies);
}
std::string PrefixShown(uiPreferences& form)
{
    return std::to_string(form.WeighPrefixSpin().get_value_as_int()) + " kept " +
           std::to_string(GeneralPreferences.WeighPrefix);
}
// The same value as prefs.f holds it, or its default.
std::string NumberHeld(int section, int variable, const char* fallback)
{
    const std::string stored = StoredPreference(section, variable);
    const std::string value = stored == "(none)" ? fallback : stored;
    return value + " kept " + value;
}

// Every section-0 and section-1 variable the point-of-sale form stores.
std::vector<Preference> EveryPreference()
{
    return {Pref(0, 0, "42"),        Pref(0, 1, "Peso"), Pref(0, 2, "123456"), Pref(0, 3, "0"),
            Pref(0, 4, "Temporarios"), Pref(0, 5, "No"), Pref(0, 6, "3"),      Pref(0, 7, "0"),
            Pref(0, 8, "Anulado"),   Pref(0, 9, "1"),    Pref(0, 10, "1"),     Pref(0, 12, "1"),
            Pref(0, 13, "1"),        Pref(0, 14, "0"),   Pref(1, 0, "DDMMYYYY"), Pref(1, 1, "S\xA1")};
}
std::vector<Preference> Without(std::vector<Preference> records, int section, int variable)
{
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [&](const Preference& p) { return p.Seccion == section && p.Variable == variable; }),
                  records.end());
    return records;
}
// The fiscal controller's six variables at their defaults.
std::vector<Preference> FiscalDefaults()
{
    return {Pref(5, 0, "1000.00"), Pref(5, 1, "5000.00"), Pref(5, 2, "1000.00"),
            Pref(5, 4, "S\xA1"),   Pref(5, 5, "S\xA1"),   Pref(5, 6, "S\xA1")};
}

class FailedFlushTest : public ProgrammingTest {
protected:
    // The files every case starts from, then the case's own prefs.f and
    // keyboard.f; the program's settings as read from them.
    void Fresh(const std::vector<Preference>& prefs, const std::vector<KeyPrg>& keys)
    {
        CloseAllDatafiles();
        programmingtest::WriteKeyRecords();
        WriteRecords<FlatPLU>({Flat(3, "7790001")});
        PLU article(7790001.0);
        std::strcpy(article.Descripcion, "Yerba 1kg");
        WriteRecords<PLU>({article});
        WriteRecords<KeyPrg>(keys);
        WriteFileBytes("prefs.f", PrefsFile(prefs));
        WriteRecords<Updates::Record>({});
        LoadDateFormat();
        LoadGeneralPreferences();
        // The journal open before the windows, as the program has it.
        Updates().Summary();
    }

    // Runs a form, whose script step changes it and accepts; the form must
    // close on its own, as the file took the change.
    void Accept(uiForm& form, const std::function<void()>& change)
    {
        RunWith(form, [&](gui::Script& script) {
            script.Do("change the form and accept", [&] {
                change();
                form.AcceptButton().clicked();
                if (WindowStack.Contains(&form)) {
                    ADD_FAILURE() << "the form stayed open";
                    form.CancelButton().clicked();
                }
            });
        });
    }

    // The form of the record of that number, changed and accepted; what its
    // fields then show.
    template <class Form>
    std::function<std::string()> RunForm(unsigned number, std::function<void(Form&)> change,
                                         std::function<std::string(Form&)> shown)
    {
        return [this, number, change, shown] {
            Form form(static_cast<int>(number));
            Accept(form, [&] { change(form); });
            return shown(form);
        };
    }
};

}  // namespace

TEST_F(FailedFlushTest, TheWindowShowsWhatTheFileHoldsAndOneBoxSaysIt)
{
    const std::vector<KeyPrg> keyboard = NewKeys();
    struct Case {
        const char* name;
        const char* file;  // whose flushes fail
        bool journalRefuses;
        std::vector<Preference> prefs;
        std::vector<KeyPrg> keys;
        // Makes the change through the window as the user does, and gives
        // what the window then shows of the key.
        std::function<std::string()> change;
        // What the file holds for the key, read from its bytes.
        std::function<std::string()> held;
        std::vector<std::string> boxes;
        std::vector<std::string> journal;
    };
    // The record forms: each change, what the form shows of it once closed,
    // and the same of the record as the file holds it.
    auto pago = [&](unsigned number) {
        return RunForm<uiPago>(
            number, [](uiPago& f) { f.DescriptionEntry().set_text("Cheque"); },
            [](uiPago& f) { return f.DescriptionEntry().get_text().raw(); });
    };
    auto pagoHeld = [](unsigned number) {
        return HeldOf<Pago>(number, [](const Pago& r) { return std::string(r.Descripcion); });
    };
    auto departamento = [&](unsigned number) {
        return RunForm<uiDepartamento>(
            number,
            [](uiDepartamento& f) {
                f.DescriptionEntry().set_text("Bazar");
                f.RateCombo().Select(1);
            },
            [](uiDepartamento& f) {
                return f.DescriptionEntry().get_text().raw() + " IVA " + std::to_string(f.RateCombo().Value(0));
            });
    };
    auto departamentoHeld = [](unsigned number) {
        return HeldOf<Departamento>(number, [](const Departamento& r) {
            return std::string(r.Descripcion) + " IVA " + std::to_string(r.IVA);
        });
    };
    auto recDesc = [&](unsigned number) {
        return RunForm<uiRecDesc>(
            number,
            [](uiRecDesc& f) {
                f.DescriptionEntry().set_text("Descuento socio");
                f.DiscountButton().set_active(true);
            },
            [](uiRecDesc& f) {
                return f.DescriptionEntry().get_text().raw() + " signo " + (f.DiscountButton().get_active() ? "255" : "1");
            });
    };
    auto recDescHeld = [](unsigned number) {
        return HeldOf<RecargoDescuento>(number, [](const RecargoDescuento& r) {
            return std::string(r.Descripcion) + " signo " + std::to_string(r.Signo);
        });
    };
    auto flat = [&](unsigned number) {
        return RunForm<uiFlatPLU>(
            number, [](uiFlatPLU& f) { f.CodeEntry().set_text("7790002"); },
            [](uiFlatPLU& f) { return f.CodeEntry().get_text().raw(); });
    };
    auto flatHeld = [](unsigned number) {
        return HeldOf<FlatPLU>(number, [](const FlatPLU& r) { return std::string(r.PLUCode); });
    };
    // The keyboard opened on a keyboard.f that lacks every key: each gets
    // its record.
    auto openKeyboard = [&] {
        uiKeyboard opened;
        return testing::PrintToString(KeysShown(opened));
    };
    auto keysHeld = [] { return testing::PrintToString(KeysHeld()); };
    std::vector<std::string> everyKey;
    for (const KeyPrg& key : NewKeys())
        for (const std::string& entry : Changed<KeyPrg>(key.Physical))
            everyKey.push_back(entry);
    // A key programmed in its dialog from the keyboard, which then shows it
    // afresh.
    auto programKey = [&] {
        uiKeyboard opened;
        RunWith(opened, [&](gui::Script& script) {
            script.Do("click the key", [&] { opened.KeyButton('A')->clicked(); });
            script.When(
                "the key's dialog", [] { return TopWindow<uiKey>() != nullptr; },
                [&] {
                    TopWindow<uiKey>()->SupervisorButton().set_active(true);
                    TopWindow<uiKey>()->AcceptButton().clicked();
                });
            script.When(
                "the keyboard again", [&] { return TopWindow<uiKeyboard>() == &opened; },
                [&] { gui::CloseFromWindowManager(opened); });
        });
        return KeyImage(opened.KeyButton('A')->Key());
    };
    auto keyAHeld = [] {
        for (const KeyPrg& key : OnDisk<KeyPrg>())
            if (key.Physical == 'A')
                return KeyImage(key);
        return std::string("(none)");
    };
    auto modeKey = [&] {
        uiKeyboard opened;
        RunWith(opened, [&](gui::Script& script) {
            script.Do("tick the mode key and accept", [&] {
                opened.ModeKeyButton().set_active(true);
                opened.AcceptButton().clicked();
            });
        });
        return std::string(opened.ModeKeyButton().get_active() ? "1" : "0");
    };
    // A ticket line typed in its grid.
    auto typeLine = [&](unsigned panel, unsigned line, const char* text) {
        return [&, panel, line, text] {
            uiHeaders dialog;
            RunWith(dialog, [&](gui::Script& script) {
                script.Do("type the line, then leave", [&] {
                    gui::EditCell(dialog.Panel(panel).view, Gtk::TreePath(std::to_string(line - 1)),
                                  dialog.Panel(panel).text, text);
                    dialog.AcceptButton().clicked();
                });
            });
            return LineShown(dialog, panel, line);
        };
    };
    auto lineHeld = [](int section, int line) { return [=] { return StoredPreference(section, line); }; };
    auto preferences = [&](const std::function<void(uiPreferences&)>& change,
                           const std::function<std::string(uiPreferences&)>& shown) {
        return [&, change, shown] {
            uiPreferences form;
            Accept(form, [&] { change(form); });
            return shown(form);
        };
    };
    auto fiscal = [&](bool printChange) {
        return [&, printChange] {
            uiFiscalConfig form;
            Accept(form, [&] { form.PrintChangeButton().set_active(printChange); });
            return std::string(form.PrintChangeButton().get_active() ? "1" : "0");
        };
    };
    auto fiscalHeld = [] { return std::string(PreferenceTextIsTrue(StoredPreference(5, 4).c_str()) ? "1" : "0"); };
    const std::string reminder = "warning: Estos cambios no tendr\xC3\xA1n efecto hasta la pr\xC3\xB3xima Z";
    // prefs.f full: a key it lacks is refused.
    std::vector<Preference> fullPrefs = Without(EveryPreference(), 0, 6);
    for (int i = 0; fullPrefs.size() < 100; ++i)
        fullPrefs.push_back(Pref(6 + i / 50, i % 50, "x"));

    const Case cases[] = {
        {"a payment medium changed", "pagos.f", false, {}, keyboard, pago(3),
         pagoHeld(3), {UnflushedBox({"pagos.f"}, "pago 3")}, Changed<Pago>(3)},
        {"a payment medium made", "pagos.f", false, {}, keyboard, pago(4),
         pagoHeld(4), {UnflushedBox({"pagos.f"}, "pago 4")}, Changed<Pago>(4)},
        {"a payment medium changed, the journal refusing", "pagos.f", true, {}, keyboard, pago(3),
         pagoHeld(3), {UnflushedBox({"pagos.f"}, "pago 3", true)}, {}},
        {"a department changed", "dtos.f", false, {}, keyboard, departamento(3), departamentoHeld(3),
         {UnflushedBox({"dtos.f"}, "departamento 3")}, Changed<Departamento>(3)},
        {"a department made", "dtos.f", false, {}, keyboard, departamento(4), departamentoHeld(4),
         {UnflushedBox({"dtos.f"}, "departamento 4")}, Changed<Departamento>(4)},
        {"a surcharge changed", "recdesc.f", false, {}, keyboard, recDesc(3), recDescHeld(3),
         {UnflushedBox({"recdesc.f"}, "Recargo/Descuento 3")}, Changed<RecargoDescuento>(3)},
        {"a discount made", "recdesc.f", false, {}, keyboard, recDesc(4), recDescHeld(4),
         {UnflushedBox({"recdesc.f"}, "Recargo/Descuento 4")}, Changed<RecargoDescuento>(4)},
        {"a flat-PLU key changed", "flatplu.f", false, {}, keyboard, flat(3), flatHeld(3),
         {UnflushedBox({"flatplu.f"}, "Flat PLU 3")}, Changed<FlatPLU>(3)},
        {"a flat-PLU key made", "flatplu.f", false, {}, keyboard, flat(4), flatHeld(4),
         {UnflushedBox({"flatplu.f"}, "Flat PLU 4")}, Changed<FlatPLU>(4)},
        {"a key programmed", "keyboard.f", false, {}, keyboard, programKey, keyAHeld,
         {UnflushedBox({"keyboard.f"}, "tecla 41h")}, Changed<KeyPrg>('A')},
        {"the keys given their records", "keyboard.f", false, {}, {}, openKeyboard, keysHeld,
         {UnflushedBox({"keyboard.f"}, "las teclas")}, everyKey},
        {"the keys given their records, the journal refusing", "keyboard.f", true, {}, {}, openKeyboard, keysHeld,
         {UnflushedBox({"keyboard.f"}, "las teclas", true)}, {}},
        {"the mode key changed", "prefs.f", false, {Pref(0, 11, "0")}, keyboard, modeKey,
         [] { return StoredPreference(0, 11); }, {UnflushedBox({"prefs.f"}, "la llave de modo")}, PrefsChanged({{0, 11}})},
        {"the mode key set", "prefs.f", false, {}, keyboard, modeKey, [] { return StoredPreference(0, 11); },
         {UnflushedBox({"prefs.f"}, "la llave de modo")}, PrefsChanged({{0, 11}})},
        {"a ticket header line changed", "prefs.f", false, {Pref(2, 1, "Kiosco")}, keyboard,
         typeLine(1, 1, "Almacen"), lineHeld(2, 1),
         {UnflushedBox({"prefs.f"}, "la l\xC3\xADnea 1 de Encabezado de ticket")}, PrefsChanged({{2, 1}})},
        {"a ticket trailer line made", "prefs.f", false, {}, keyboard, typeLine(2, 3, "Gracias"), lineHeld(3, 3),
         {UnflushedBox({"prefs.f"}, "la l\xC3\xADnea 3 de Pie de ticket")}, PrefsChanged({{3, 3}})},
        {"a trade-name line changed, the journal refusing", "prefs.f", true, {Pref(4, 1, "Kiosco")}, keyboard,
         typeLine(0, 1, "Almacen"), lineHeld(4, 1),
         {UnflushedBox({"prefs.f"}, "la l\xC3\xADnea 1 de Nombre de Fantas\xC3\xAD" "a", true)}, {}},
        {"a point-of-sale preference changed", "prefs.f", false, EveryPreference(), keyboard,
         preferences([](uiPreferences& f) { f.StubCopiesSpin().set_value(4); }, CopiesShown),
         [] { return NumberHeld(0, 6, "1"); }, {UnflushedBox({"prefs.f"}, "las preferencias")}, PrefsChanged({{0, 6}})},
        {"a point-of-sale preference made", "prefs.f", false, Without(EveryPreference(), 0, 6), keyboard,
         preferences([](uiPreferences& f) { f.StubCopiesSpin().set_value(4); }, CopiesShown),
         [] { return NumberHeld(0, 6, "1"); }, {UnflushedBox({"prefs.f"}, "las preferencias")}, PrefsChanged({{0, 6}})},
        {"a point-of-sale preference changed, the journal refusing", "prefs.f", true, EveryPreference(), keyboard,
         preferences([](uiPreferences& f) { f.StubCopiesSpin().set_value(4); }, CopiesShown),
         [] { return NumberHeld(0, 6, "1"); }, {UnflushedBox({"prefs.f"}, "las preferencias", true)}, {}},
        // The value refused is read back as the default it is without its
        // record; the one written, as written.
        {"a point-of-sale preference refused by a full prefs.f, another changed", "prefs.f", false, fullPrefs,
         keyboard,
         preferences(
             [](uiPreferences& f) {
                 f.StubCopiesSpin().set_value(4);
                 f.WeighPrefixSpin().set_value(43);
             },
             [](uiPreferences& f) { return CopiesShown(f) + ", " + PrefixShown(f); }),
         [] { return NumberHeld(0, 6, "1") + ", " + NumberHeld(0, 0, "23"); },
         {"warning: Error de escritura: Preferencias: Base de datos llena (100 registros)",
          UnflushedBox({"prefs.f"}, "las preferencias")},
         PrefsChanged({{0, 0}})},
        {"a fiscal option changed", "prefs.f", false, FiscalDefaults(), keyboard, fiscal(false), fiscalHeld,
         {UnflushedBox({"prefs.f"}, "las preferencias"), reminder}, PrefsChanged({{5, 4}})},
        {"a fiscal option made", "prefs.f", false, Without(FiscalDefaults(), 5, 4), keyboard, fiscal(true),
         fiscalHeld, {UnflushedBox({"prefs.f"}, "las preferencias"), reminder}, PrefsChanged({{5, 4}})},
    };

    uiWindow parent;
    parent.Run(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh(c.prefs, c.keys);
        std::string shown;
        Boxes boxes;
        {
            std::unique_ptr<ReopenedFile> unwritable;
            if (c.journalRefuses) {
                unwritable = std::make_unique<ReopenedFile>("updates.f", O_RDONLY);
                ASSERT_EQ(unwritable->Count(), 1u);
            }
            platform::FailFlushesOf(c.file);
            shown = c.change();
            platform::FailFlushesOf("");
        }
        gui::RunUntil([&] { return gui::OpenMessageBox() == nullptr; }, "the boxes to be answered");
        EXPECT_EQ(shown, c.held());
        EXPECT_EQ(boxes.Shown(), c.boxes);
        EXPECT_EQ(Journal(), c.journal);
    }
    parent.Close();
}

// The keys given their records cannot all be read back after keyboard.f's
// flush failed: one box says so, then one the flush.
TEST_F(FailedFlushTest, KeysThatCannotBeReadBackAreSaidOnce)
{
    uiWindow parent;
    parent.Run(false);
    Fresh({}, {});
    Boxes boxes;
    {
        platform::FailFlushesOf("keyboard.f");
        // Every record of keyboard.f; the other files opened hold fewer.
        platform::FailReadsAt(RecordOffset(0, sizeof(KeyPrg)), RecordOffset(KeyCodes.size(), sizeof(KeyPrg)));
        uiKeyboard opened;
        platform::FailReadsAt(-1);
        platform::FailFlushesOf("");
    }
    gui::RunUntil([&] { return gui::OpenMessageBox() == nullptr; }, "the boxes to be answered");
    ASSERT_EQ(boxes.seen.size(), 2u) << testing::PrintToString(boxes.Shown());
    EXPECT_EQ(boxes.Shown()[0].rfind("error: No se pudo leer tecla: (", 0), 0u) << boxes.Shown()[0];
    EXPECT_EQ(boxes.Shown()[1], UnflushedBox({"keyboard.f"}, "las teclas"));
    parent.Close();
}
