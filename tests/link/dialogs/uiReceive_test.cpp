// The file reception dialog against simulated registers on a pseudo-terminal:
// whole files replace the local ones only when they came in complete, the
// journal is brought in line and the preferences are read again.
#include "FileListDialogs.h"

#include "base/FileSystem.h"
#include "link/uiReceive.h"
#include "link/uiReinstall.h"
#include "store/DatafileRegistry.h"
#include "store/StartupSettings.h"
#include "store/TargetNodes.h"
#include "support/PreferenceFiles.h"

#include <filesystem>

namespace {

using namespace dialogtest;
using namespace filedialogs;

const int IvaCode = IVA::DatafileCode;
const int PrefsCode = Preference::DatafileCode;

std::string ReceiveQuestion()
{
    return "Recibir archivos de una caja importa reemplazar la base da datos actual con la recibida. Seguro?";
}

class uiReceiveTest : public LinkDialogTest {
protected:
    // The register's own file, in its folder, before the line starts.
    template <class T>
    std::string RegisterFile(unsigned node, const std::vector<T>& records)
    {
        std::string own = folder.File("reg" + std::to_string(node));
        std::filesystem::create_directories(own);
        std::string path = own + "/" + FileName<T>();
        WriteRecordFile(path, records);
        return path;
    }

    // Pending changes of plu.f and cajeros.f for the targets 1, 2 and 3, and
    // a whole plu.f for register 4, which is no target.
    void FillJournal(const std::vector<PLU>& local)
    {
        Updates journal;
        ASSERT_TRUE(journal.AddChange(PluCode, &local[0]));
        ASSERT_TRUE(journal.AddDeletion(PluCode, &local[1]));
        Cajero cashier = Cashier(7);
        ASSERT_TRUE(journal.AddChange(Cajero::DatafileCode, &cashier));
        ASSERT_TRUE(journal.AddWholeFile(PluCode, 4));
    }

    // Ticks the files, presses "_Recibir" and answers the chooser with node
    // (0: as it opens) and the question with Yes.
    gui::SeenBox Receive(uiReceive& dialog, FileList& list, std::initializer_list<int> files, int node)
    {
        for (int code : files)
            list.Tick(code);
        gui::SeenBox question;
        gui::Script script;
        AnswerRun(script, node, Gtk::RESPONSE_YES, &question);
        gui::FindButton(dialog, "_Recibir")->clicked();
        EXPECT_TRUE(script.Finished());
        return question;
    }
};

TEST_F(uiReceiveTest, ListsTheSentFilesWithTicksAndTheActionButtonRightmost)
{
    uiReceive dialog;
    dialog.Run(false);
    FileList list(dialog);

    std::vector<Glib::ustring> expected;
    for (int code : TransmitFileCodes())
        expected.push_back(OemToUtf8(DescriptionByFilecode(code)));
    EXPECT_EQ(list.Descriptions(), expected);
    EXPECT_EQ(list.Descriptions().front(), "Cajeros");
    EXPECT_EQ(list.Descriptions().back(), "Preferencias");
    EXPECT_EQ(dialog.get_title(), "Recepci\xC3\xB3n de archivos");
    EXPECT_EQ(list.view.get_column(1)->get_title(), "Recibir?");
    EXPECT_EQ(list.view.get_column(2)->get_title(), "Resultado");

    std::vector<Gtk::Button*> buttons = gui::FindWidgets<Gtk::Button>(dialog);
    ASSERT_FALSE(buttons.empty());
    EXPECT_EQ(buttons.back()->get_label(), "_Recibir");

    // A click ticks one row; "_Marcar Todo" ticks every row.
    list.Tick(PluCode);
    for (int code : TransmitFileCodes())
        EXPECT_EQ(list.Ticked(code), code == PluCode) << code;
    gui::FindButton(dialog, "_Marcar Todo")->clicked();
    for (int code : TransmitFileCodes())
        EXPECT_TRUE(list.Ticked(code)) << code;
    dialog.Close();
}

// Both file lists open wide and tall enough for every row with its longest
// result, and do not grow when the link's longest message comes.
TEST_F(uiReceiveTest, FileListsOpenLargeEnoughForTheirRowsResultsAndMessages)
{
    for (bool reception : {true, false}) {
        SCOPED_TRACE(reception ? "reception" : "reinstallation");
        std::unique_ptr<uiFileTransferDialog> dialog;
        if (reception)
            dialog = std::make_unique<uiReceive>();
        else
            dialog = std::make_unique<uiReinstall>();
        dialog->Run(false);
        gui::WaitUntilShown(*dialog);
        FileList list(*dialog);
        for (const Gtk::TreeModel::Row& row : list.model->children()) {
            Gtk::TreeModel::Row shown = row;
            shown[list.columns.result] = "Error en chequeo de memoria fiscal";
        }
        list.RowOf(PluCode)[list.columns.result] = "Tiempo de espera agotado";
        auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(list.view.get_parent());
        ASSERT_NE(scroller, nullptr);
        EXPECT_TRUE(gui::ShowsAll(*scroller));

        const int width = dialog->get_width();
        const char* longest = "Comando no recibido: retransmitiendo...";
        if (reception)
            uiReceive::ShowStatus("%s", longest);
        else
            uiReinstall::ShowStatus("%s", longest);
        gui::Settle();
        EXPECT_EQ(dialog->get_width(), width);
        EXPECT_GE(width, gui::BoldTitleWidth(*dialog) + 100);
        dialog->Close();
    }
}

TEST_F(uiReceiveTest, ReceivedFileEqualsTheRegistersAndTheOtherTargetsGetItWhole)
{
    const std::vector<PLU> local = Articles(12, 1);
    WriteRecordFile(folder.File("plu.f"), local);
    const std::string remote = RegisterFile(2, Articles(31, 5));
    SetTargets("1, 2, 3");
    FillJournal(local);
    const std::multiset<Entry> before = JournalEntries();
    StartRegisters({2}, true);

    uiReceive dialog;
    dialog.Run(false);
    FileList list(dialog);
    std::vector<std::string>& results = list.RecordResults(PluCode);
    gui::SeenBox question = Receive(dialog, list, {PluCode}, 2);

    EXPECT_EQ(question.text, ReceiveQuestion());
    EXPECT_EQ(results, (std::vector<std::string>{"Recibiendo...", "OK"}));
    EXPECT_EQ(FileBytes(folder.File("plu.f")), FileBytes(remote));
    EXPECT_FALSE(dialog.IsBusy());

    // One request per record and one that the register answers with 7,
    // all to register 2.
    std::string trace = CommandTrace();
    EXPECT_EQ(trace.substr(0, 3), "f2 ");
    EXPECT_EQ(std::count(trace.begin(), trace.end(), 'n'), 31);

    // Register 2 has no plu.f entry left; 1 and 3 have exactly one, the
    // whole file; register 4 and the other files are untouched.
    std::multiset<Entry> expected = Without(Without(Without(before, 1, PluCode), 2, PluCode), 3, PluCode);
    expected.insert(Entry{1, PluCode, Updates::WholeFile, ""});
    expected.insert(Entry{3, PluCode, Updates::WholeFile, ""});
    EXPECT_EQ(JournalEntries(), expected);
    dialog.Close();
}

TEST_F(uiReceiveTest, EmptyRemoteFileEmptiesTheLocalOne)
{
    WriteRecordFile(folder.File("plu.f"), Articles(9, 2));
    const std::string remote = RegisterFile<PLU>(2, {});
    SetTargets("1, 2");
    StartRegisters({2}, true);

    uiReceive dialog;
    dialog.Run(false);
    FileList list(dialog);
    Receive(dialog, list, {PluCode}, 2);

    EXPECT_EQ(list.Result(PluCode), "OK");
    EXPECT_EQ(FileBytes(folder.File("plu.f")), FileBytes(remote));
    EXPECT_EQ(CommandTrace(), "f2");
    EXPECT_EQ(JournalEntries(), (std::multiset<Entry>{Entry{1, PluCode, Updates::WholeFile, ""}}));
    dialog.Close();
}

// A transfer that does not end with the register's end of file leaves the
// local file exactly as it was: nothing of it is emptied, nothing is
// committed, no copy is left behind, and the journal stays as it was.
TEST_F(uiReceiveTest, RegisterSilentMidTransferLeavesTheLocalFileAsItWas)
{
    const std::vector<PLU> local = Articles(15, 3);
    WriteRecordFile(folder.File("plu.f"), local);
    RegisterFile(2, Articles(40, 4));
    SetTargets("1, 2, 3");
    FillJournal(local);
    const std::string localBefore = FileBytes(folder.File("plu.f"));
    const std::multiset<Entry> journalBefore = JournalEntries();
    StartRegisters({2}, true);
    const std::vector<std::string> namesBefore = FolderNames(folder.Path());

    uiReceive dialog;
    dialog.Run(false);
    FileList list(dialog);
    list.Tick(PluCode);
    gui::Script script;
    AnswerRun(script, 2, Gtk::RESPONSE_YES, nullptr);
    script.When(
        "a few records have come",
        [this] {
            std::string trace = CommandTrace();
            return std::count(trace.begin(), trace.end(), 'n') >= 3;
        },
        [&] {
            // Meanwhile the dialog is busy and only the list answers.
            EXPECT_TRUE(dialog.IsBusy());
            EXPECT_FALSE(gui::FindButton(dialog, "_Recibir")->is_sensitive());
            EXPECT_FALSE(gui::FindButton(dialog, "_Cerrar")->is_sensitive());
            EXPECT_TRUE(list.view.is_sensitive());
            EXPECT_EQ(list.Result(PluCode), "Recibiendo...");
            network.With(2, [](registersim::SimulatedRegister& r) { r.silent = true; });
        });
    gui::FindButton(dialog, "_Recibir")->clicked();
    EXPECT_TRUE(script.Finished());
    EXPECT_FALSE(dialog.IsBusy());
    EXPECT_TRUE(gui::FindButton(dialog, "_Recibir")->is_sensitive());

    EXPECT_EQ(list.Result(PluCode), "Tiempo de espera agotado");
    EXPECT_EQ(FileBytes(folder.File("plu.f")), localBefore);
    EXPECT_EQ(FolderNames(folder.Path()), namesBefore);
    EXPECT_EQ(JournalEntries(), journalBefore);
    // The shared plu.f reads the old records again.
    EXPECT_EQ(GetDataFile<PLU>(false)->GetCount(), local.size());
    dialog.Close();
}

// The journal can take the whole file for register 1 but no entry more:
// register 3 would be left without the received file pending, so the local
// file stays as it was and every register keeps what it had pending of it.
TEST_F(uiReceiveTest, JournalThatCannotTakeEveryWholeFileLeavesTheLocalFile)
{
    const std::vector<PLU> local = Articles(6, 8);
    WriteRecordFile(folder.File("plu.f"), local);
    RegisterFile(2, Articles(10, 9));
    SetTargets("1, 2, 3");
    // Pending changes whose Numbers leave room for one entry more.
    auto pending = [&](uint32_t number, uint8_t node, uint16_t filecode, const void* key, size_t length) {
        Updates::Record entry{};
        entry.Number = number;
        entry.Node = node;
        entry.Filecode = filecode;
        entry.UpdateType = Updates::AdditionOrChange;
        std::memcpy(entry.Key, key, length);
        return entry;
    };
    const Cajero cashier = Cashier(7);
    WriteRecordFile(folder.File("updates.f"),
                    std::vector<Updates::Record>{
                        pending(UINT32_MAX - 3, 3, PluCode, &local[0], PLU::KeySize),
                        pending(UINT32_MAX - 2, 2, PluCode, &local[1], PLU::KeySize),
                        pending(UINT32_MAX - 1, 3, Cajero::DatafileCode, &cashier, Cajero::KeySize)});
    const std::string localBefore = FileBytes(folder.File("plu.f"));
    const std::multiset<Entry> before = JournalEntries();
    StartRegisters({2}, true);

    uiReceive dialog;
    dialog.Run(false);
    FileList list(dialog);
    Receive(dialog, list, {PluCode}, 2);

    const std::string shown = list.Result(PluCode).raw();
    EXPECT_NE(shown.find("Numeración de cambios agotada"), std::string::npos) << shown;
    EXPECT_EQ(FileBytes(folder.File("plu.f")), localBefore);
    // Register 1 takes the unchanged file once more; 2 and 3 keep theirs.
    std::multiset<Entry> expected = before;
    expected.insert(Entry{1, PluCode, Updates::WholeFile, ""});
    EXPECT_EQ(JournalEntries(), expected);
    dialog.Close();
}

// iva.f takes at most 20 rates: a register holding 21 fails the file, and the
// local one stays whole.
TEST_F(uiReceiveTest, RecordTheLocalFileCannotTakeFailsTheFile)
{
    std::vector<IVA> rates;
    for (uint8_t code = 1; code <= 21; ++code)
        rates.push_back(IVA{code, 10.5});
    WriteRecordFile(folder.File("iva.f"), std::vector<IVA>(rates.begin(), rates.begin() + 3));
    SetTargets("1, 2");
    const std::string localBefore = FileBytes(folder.File("iva.f"));
    StartRegisters({2});
    GiveRegister(network, 2, rates);
    const std::vector<std::string> namesBefore = FolderNames(folder.Path());

    uiReceive dialog;
    dialog.Run(false);
    FileList list(dialog);
    Receive(dialog, list, {IvaCode}, 2);

    EXPECT_NE(list.Result(IvaCode).raw().find("Base de datos llena (20 registros)"), std::string::npos)
        << list.Result(IvaCode);
    EXPECT_EQ(FileBytes(folder.File("iva.f")), localBefore);
    EXPECT_EQ(FolderNames(folder.Path()), namesBefore);
    EXPECT_TRUE(JournalEntries().empty());
    dialog.Close();
}

// The general preferences are read again after prefs.f, whether it came or
// not: from the received file, or from the local one that stayed.
struct PreferenceCase {
    bool silent;
    uint32_t expectedPrefix;
    const char* result;
};

// Named in the test list by what the register does.
void PrintTo(const PreferenceCase& c, std::ostream* out)
{
    *out << (c.silent ? "silent register" : "register answers");
}

class uiReceivePreferencesTest : public uiReceiveTest,
                                 public ::testing::WithParamInterface<PreferenceCase> {
};

TEST_P(uiReceivePreferencesTest, ReceivingPreferencesReloadsThem)
{
    const PreferenceCase& c = GetParam();
    WriteRecordFile(folder.File("prefs.f"), std::vector<Preference>{Pref(0, 0, "20")});
    RegisterFile(2, std::vector<Preference>{Pref(0, 0, "27"), Pref(0, 6, "3")});
    SetTargets("2");
    StartRegisters({2}, true);
    network.With(2, [&](registersim::SimulatedRegister& r) { r.silent = c.silent; });
    GeneralPreferences.WeighPrefix = 99;

    uiReceive dialog;
    dialog.Run(false);
    FileList list(dialog);
    Receive(dialog, list, {PrefsCode}, 2);

    EXPECT_EQ(list.Result(PrefsCode), c.result);
    EXPECT_EQ(GeneralPreferences.WeighPrefix, c.expectedPrefix);
    dialog.Close();
}

INSTANTIATE_TEST_SUITE_P(RegisterAnswersOrNot, uiReceivePreferencesTest,
                         ::testing::Values(PreferenceCase{false, 27, "OK"},
                                           PreferenceCase{true, 20, "Tiempo de espera agotado"}),
                         [](const ::testing::TestParamInfo<PreferenceCase>& tested) {
                             return std::string(tested.param.silent ? "Silent" : "Answering");
                         });

// Every file of the list, in list order, from the lowest register of the
// chooser's result when it holds more than one.
TEST_F(uiReceiveTest, MarkAllReceivesEveryFileInListOrderFromTheLowestRegister)
{
    SetTargets("3, 5");
    StartRegisters({3, 5}, true);

    uiReceive dialog;
    dialog.Run(false);
    FileList list(dialog);
    gui::FindButton(dialog, "_Marcar Todo")->clicked();
    gui::Script script;
    AnswerRun(script, 0, Gtk::RESPONSE_YES, nullptr);
    gui::FindButton(dialog, "_Recibir")->clicked();
    EXPECT_TRUE(script.Finished());

    std::vector<int> asked;
    for (const LineFrame& f : Commands()) {
        EXPECT_EQ(f.mask, NodeBit(3));
        if (f.command == CmdFirstRecord)
            asked.push_back(f.data.at(0));
    }
    EXPECT_EQ(asked, TransmitFileCodes());
    for (int code : TransmitFileCodes())
        EXPECT_EQ(list.Result(code), "OK") << code;
    // Register 5 gets every file whole.
    EXPECT_EQ(JournalEntries().size(), TransmitFileCodes().size());
    for (const Entry& e : JournalEntries())
        EXPECT_EQ(std::get<0>(e), 5);
    dialog.Close();
}

// Cancelling the chooser or answering No changes nothing: no link is opened.
TEST_F(uiReceiveTest, CancelledChooserOrNoChangesNothing)
{
    WriteRecordFile(folder.File("plu.f"), Articles(4, 6));
    RegisterFile(2, Articles(8, 7));
    SetTargets("1, 2");
    const std::string before = FileBytes(folder.File("plu.f"));
    StartRegisters({2}, true);

    for (int node : {-1, 2}) {
        uiReceive dialog;
        dialog.Run(false);
        FileList list(dialog);
        list.Tick(PluCode);
        gui::Script script;
        AnswerRun(script, node, Gtk::RESPONSE_NO, nullptr);
        gui::FindButton(dialog, "_Recibir")->clicked();
        EXPECT_TRUE(script.Finished());
        EXPECT_EQ(list.Result(PluCode), "");
        dialog.Close();
    }
    EXPECT_TRUE(network.Frames().empty());
    EXPECT_EQ(FileBytes(folder.File("plu.f")), before);
    EXPECT_TRUE(JournalEntries().empty());
}

}  // namespace
