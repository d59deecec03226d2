// What the programming dialogs store reaches a register: a preference, a
// ticket line, a new report and a message changed in their dialogs, and keys
// programmed in the keyboard editor with the records behind them, are sent
// by the update dialog to a simulated register on a pseudo-terminal, which
// afterwards holds exactly the local records of those files.
#include "KeyProgrammingSteps.h"
#include "editors/EditorTestSupport.h"
#include "link/dialogs/DialogTestSupport.h"
#include "link/uiUpdate.h"
#include "programming/uiHeaders.h"
#include "programming/uiMensajes.h"
#include "programming/uiPreferences.h"
#include "programming/uiReporte.h"
#include "support/PreferenceFiles.h"

namespace {

using editortest::Shown;

// The local file's records in key order, as the line carries them.
template <class T>
std::vector<registersim::Bytes> LocalRecords()
{
    std::vector<registersim::Bytes> records;
    DataFile<T>* file = GetDataFile<T>(false);
    file->Seek(0);
    for (uint32_t n = 0; n < file->GetCount(); ++n) {
        T record{};
        EXPECT_TRUE(file->ReadRecord(record));
        records.push_back(linktest::BytesOf(record));
    }
    return records;
}

class ProgrammingOnARegisterTest : public dialogtest::LinkDialogTest {
protected:
    // "_Actualizar" pressed in the update dialog, which is closed once the
    // run has ended; its last progress text.
    std::string Update()
    {
        uiUpdate update;
        gui::Script script;
        script.Do("press _Actualizar", [&]() { update.TransmitButton().clicked(); });
        script.When("the run to end", [&]() { return !update.IsBusy(); }, [&]() { update.CloseButton().clicked(); });
        update.Run(true);
        EXPECT_TRUE(script.Finished());
        return update.ProgressLabel().get_text().raw();
    }
};

}  // namespace

TEST_F(ProgrammingOnARegisterTest, TheUpdateDialogCarriesEveryChangeToTheRegister)
{
    StartRegisters({1});
    SetTargets("1");
    folder.Write("prefs.f", PrefsFile({}));
    LoadGeneralPreferences();

    // A preference: the weighable prefix.
    {
        uiPreferences form;
        gui::Script script;
        script.Do("a new prefix, accepted", [&] {
            form.WeighPrefixSpin().set_value(27);
            form.AcceptButton().clicked();
        });
        form.Run(true);
        EXPECT_TRUE(script.Finished());
    }
    // A ticket line, centred.
    {
        uiHeaders headers;
        headers.Run(false);
        uiHeaders::HeaderTrailerPanel& header = headers.Panel(1);
        gui::WaitForRows(header.view, header.text);
        gui::EditCell(header.view, Gtk::TreePath("0"), header.text, "Kiosco");
        gui::ClickCell(header.view, Gtk::TreePath("0"), header.centred);
        headers.Close();
    }
    // A new report, with its articles listed one by one.
    {
        uiReporte reports;
        Shown<uiReporte> shown(reports);
        editortest::Click(reports, "_Nueva");
        gui::ClickCell(reports.View(), Gtk::TreePath("0"), *reports.View().get_column(2));
    }
    // A message.
    {
        uiMensajes messages;
        Shown<uiMensajes> shown(messages);
        editortest::TypeIn(messages.View(), 20, 1, "Enero");
    }
    EXPECT_EQ(StoredPreference(0, 0), "27");
    EXPECT_EQ(StoredPreference(2, 1), std::string(19, ' ') + "Kiosco");

    uiUpdate update;
    gui::Script script;
    script.Do("press _Actualizar", [&]() { update.TransmitButton().clicked(); });
    script.When("the run to end", [&]() { return !update.IsBusy(); }, [&]() { update.CloseButton().clicked(); });
    update.Run(true);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(update.ProgressLabel().get_text(), "Transmisión completa.");

    EXPECT_EQ(RegisterRecords(1, FileCode<Preference>()), LocalRecords<Preference>());
    EXPECT_EQ(RegisterRecords(1, FileCode<OpcionesReporte>()), LocalRecords<OpcionesReporte>());
    EXPECT_EQ(RegisterRecords(1, FileCode<Message>()), LocalRecords<Message>());
    EXPECT_EQ(LocalRecords<OpcionesReporte>().size(), 1u);
    EXPECT_EQ(LocalRecords<Message>().size(), 1u);
    EXPECT_TRUE(editortest::JournalOnDisk(2).empty());
}

TEST_F(ProgrammingOnARegisterTest, TheUpdateDialogCarriesTheProgrammedKeysAndTheirRecords)
{
    using namespace keyprogramming;
    StartRegisters({1});
    SetTargets("1");
    folder.Write("prefs.f", PrefsFile({}));
    SetUpShop();
    {
        uiKeyboard keyboard;
        gui::Script script;
        ProgramKey(script, keyboard, 'A', "Medio de Pago", 2, [](gui::Script& s) {
            InForm<uiPago>(s, [](uiPago& form) {
                form.DescriptionEntry().set_text("Tarjeta");
                form.AcceptButton().clicked();
            });
        });
        ProgramKey(script, keyboard, 'B', "Departamento", 4, [](gui::Script& s) {
            InForm<uiDepartamento>(s, [](uiDepartamento& form) {
                form.DescriptionEntry().set_text("Bebidas");
                form.RateCombo().get_entry()->set_text("21.00%");
                form.AcceptButton().clicked();
            });
        });
        ProgramKey(script, keyboard, 'C', "Rec/Desc", 1, [](gui::Script& s) {
            InForm<uiRecDesc>(s, [](uiRecDesc& form) {
                form.DescriptionEntry().set_text("Jubilados");
                form.AcceptButton().clicked();
            });
        });
        ProgramKey(script, keyboard, 'D', "FlatPLU", 3, [](gui::Script& s) { PickArticle(s, "7790001"); });
        script.Do("accept the keyboard", [&] { keyboard.AcceptButton().clicked(); });
        keyboard.Run(true);
        EXPECT_TRUE(script.Finished());
    }

    EXPECT_EQ(Update(), "Transmisión completa.");
    EXPECT_EQ(RegisterRecords(1, FileCode<KeyPrg>()), LocalRecords<KeyPrg>());
    EXPECT_EQ(LocalRecords<KeyPrg>().size(), 59u);
    // The medium stored through its form; cash was never changed, so the
    // register was not sent it.
    EXPECT_EQ(RegisterRecords(1, FileCode<Pago>()), std::vector<registersim::Bytes>{LocalRecords<Pago>().at(1)});
    EXPECT_EQ(RegisterRecords(1, FileCode<Departamento>()), LocalRecords<Departamento>());
    EXPECT_EQ(RegisterRecords(1, FileCode<RecargoDescuento>()), LocalRecords<RecargoDescuento>());
    EXPECT_EQ(RegisterRecords(1, FileCode<FlatPLU>()), LocalRecords<FlatPLU>());
    EXPECT_EQ(LocalRecords<FlatPLU>().size(), 1u);
    EXPECT_EQ(RegisterRecords(1, FileCode<Preference>()), LocalRecords<Preference>());
    EXPECT_EQ(LocalRecords<Preference>().size(), 1u);
    EXPECT_TRUE(editortest::JournalOnDisk(2).empty());
}
