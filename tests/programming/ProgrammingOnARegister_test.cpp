// What the programming dialogs store reaches a register: a preference, a
// ticket line, a new report and a message changed in their dialogs are sent
// by the update dialog to a simulated register on a pseudo-terminal, which
// afterwards holds exactly the local records of prefs.f, reportes.f and
// messages.f.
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
