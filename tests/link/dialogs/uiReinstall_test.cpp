// The register reinstallation dialog against simulated registers on a
// pseudo-terminal: whole files forced onto one register with their progress
// in the row, that register's journal entries of a file it took removed, and
// the closing box.
#include "FileListDialogs.h"

#include "link/uiReinstall.h"
#include "store/DatafileRegistry.h"
#include "support/FileSizeLimit.h"

namespace {

using namespace dialogtest;
using namespace filedialogs;

const char* const Success = "Transmisi\xC3\xB3n exitosa";
const char* const Failure = "Hubo errores durante la transmisi\xC3\xB3n";

std::string ReinstallQuestion()
{
    return "En condiciones normales se deber\xC3\xAD" "a solamente utilizar la opci\xC3\xB3n de "
           "actualizaci\xC3\xB3n de cajas. Desde aqu\xC3\xAD se puede forzar la transmisi\xC3\xB3n de "
           "archivos completos en casos excepcionales. Est\xC3\xA1 seguro que esto es lo que desea "
           "hacer?";
}

class uiReinstallTest : public LinkDialogTest {
protected:
    // Pending article and cashier changes for every target.
    void FillJournal(const std::vector<PLU>& local)
    {
        Updates journal;
        ASSERT_TRUE(journal.AddChange(PluCode, &local[0]));
        ASSERT_TRUE(journal.AddDeletion(PluCode, &local[1]));
        Cajero cashier = Cashier(3);
        ASSERT_TRUE(journal.AddChange(Cajero::DatafileCode, &cashier));
    }

    // Ticks the files, presses "_Transmitir", chooses the register, answers
    // the warning Yes and closes the closing box; what the warning and the
    // box showed.
    std::pair<gui::SeenBox, gui::SeenBox> Transmit(uiReinstall& dialog, FileList& list,
                                                    std::initializer_list<int> files, int node)
    {
        for (int code : files)
            list.Tick(code);
        gui::SeenBox question, closing;
        gui::Script script;
        AnswerRun(script, node, Gtk::RESPONSE_YES, &question);
        gui::AnswerNextBox(script, Gtk::RESPONSE_OK, &closing);
        gui::FindButton(dialog, "_Transmitir")->clicked();
        EXPECT_TRUE(script.Finished());
        EXPECT_FALSE(dialog.IsBusy());
        return {question, closing};
    }
};

TEST_F(uiReinstallTest, SendsTheWholeFileWithItsProgressAndRemovesOnlyThatRegistersEntries)
{
    const std::vector<PLU> local = Articles(20, 1);
    WriteRecordFile(folder.File("plu.f"), local);
    SetTargets("1, 2, 3");
    FillJournal(local);
    const std::multiset<Entry> before = JournalEntries();
    StartRegisters({2});
    GiveRegister(network, 2, Articles(5, 40));  // replaced whole

    uiReinstall dialog;
    dialog.Run(false);
    FileList list(dialog);
    EXPECT_EQ(dialog.get_title(), "Reinstalaci\xC3\xB3n de caja");
    EXPECT_EQ(list.view.get_column(1)->get_title(), "Transmitir?");
    std::vector<std::string>& results = list.RecordResults(PluCode);
    auto boxes = Transmit(dialog, list, {PluCode}, 2);

    EXPECT_EQ(boxes.first.text, ReinstallQuestion());
    EXPECT_EQ(boxes.second.type, Gtk::MESSAGE_INFO);
    EXPECT_EQ(boxes.second.text, Success);
    // Blocks of 9, 9 and 2 articles.
    EXPECT_EQ(results, (std::vector<std::string>{"45%", "90%", "100%", "OK"}));
    EXPECT_EQ(CommandTrace(), "c2 M2 M2 M2 E2");

    std::vector<Bytes> expected;
    for (const PLU& plu : local) {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&plu);
        expected.push_back(Bytes(bytes, bytes + sizeof plu));
    }
    std::vector<Bytes> held = RegisterRecords(2, PluCode);
    std::sort(expected.begin(), expected.end());
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, expected);

    // Register 2's article entries are gone; its cashier entry and every
    // entry of registers 1 and 3 stay.
    EXPECT_EQ(JournalEntries(), Without(before, 2, PluCode));
    dialog.Close();
}

TEST_F(uiReinstallTest, SilentRegisterFailsTheFileAndKeepsItsEntries)
{
    const std::vector<PLU> local = Articles(20, 2);
    WriteRecordFile(folder.File("plu.f"), local);
    SetTargets("1, 2");
    FillJournal(local);
    const std::multiset<Entry> before = JournalEntries();
    StartRegisters({2});
    network.With(2, [](registersim::SimulatedRegister& r) { r.silent = true; });

    uiReinstall dialog;
    dialog.Run(false);
    FileList list(dialog);
    auto boxes = Transmit(dialog, list, {PluCode}, 2);

    EXPECT_EQ(list.Result(PluCode), "Tiempo de espera agotado");
    EXPECT_EQ(boxes.second.text, Failure);
    EXPECT_EQ(JournalEntries(), before);
    dialog.Close();
}

// A register that does not take c would otherwise have its file emptied by
// nothing and refilled by blocks it may take: the file fails at once.
TEST_F(uiReinstallTest, RefusedBeginFileFailsThatRegister)
{
    const std::vector<PLU> local = Articles(20, 3);
    WriteRecordFile(folder.File("plu.f"), local);
    SetTargets("2");
    FillJournal(local);
    const std::multiset<Entry> before = JournalEntries();
    StartRegisters({2});
    network.With(2, [](registersim::SimulatedRegister& r) { r.longResponses = 1; });

    uiReinstall dialog;
    dialog.Run(false);
    FileList list(dialog);
    auto boxes = Transmit(dialog, list, {PluCode}, 2);

    EXPECT_EQ(list.Result(PluCode), "Respuesta inv\xC3\xA1lida");
    EXPECT_EQ(CommandTrace(), "c2 E2");
    EXPECT_EQ(boxes.second.text, Failure);
    EXPECT_EQ(JournalEntries(), before);
    dialog.Close();
}

// The register took the file, but its entries of the file cannot leave the
// journal: the row and the closing box say so, and the entries stay whole.
TEST_F(uiReinstallTest, EntriesThatCannotLeaveTheJournalFailTheFile)
{
    const std::vector<PLU> local = Articles(20, 4);
    WriteRecordFile(folder.File("plu.f"), local);
    SetTargets("1, 2");
    FillJournal(local);
    const std::multiset<Entry> before = JournalEntries();
    StartRegisters({2});
    GetDataFile<PLU>(false);  // opened, and its copy made, before writes fail

    uiReinstall dialog;
    dialog.Run(false);
    FileList list(dialog);
    std::pair<gui::SeenBox, gui::SeenBox> boxes;
    {
        // No write reaches the journal's header or records.
        FileSizeLimit limit(256);
        boxes = Transmit(dialog, list, {PluCode}, 2);
    }

    EXPECT_EQ(CommandTrace(), "c2 M2 M2 M2 E2");
    const std::string shown = list.Result(PluCode).raw();
    EXPECT_NE(shown.find("updates.f"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Error de escritura"), std::string::npos) << shown;
    EXPECT_EQ(boxes.second.text, Failure);
    EXPECT_EQ(JournalEntries(), before);
    dialog.Close();
}

TEST_F(uiReinstallTest, FileWithoutRecordsSendsOnlyBeginFile)
{
    WriteRecordFile<PLU>(folder.File("plu.f"), {});
    SetTargets("2");
    StartRegisters({2});
    GiveRegister(network, 2, Articles(3, 9));

    uiReinstall dialog;
    dialog.Run(false);
    FileList list(dialog);
    std::vector<std::string>& results = list.RecordResults(PluCode);
    auto boxes = Transmit(dialog, list, {PluCode}, 2);

    EXPECT_EQ(results, (std::vector<std::string>{"0%", "OK"}));
    EXPECT_EQ(CommandTrace(), "c2 E2");
    EXPECT_TRUE(RegisterRecords(2, PluCode).empty());
    EXPECT_EQ(boxes.second.text, Success);
    dialog.Close();
}

// With no row ticked only E goes out, and its outcome decides the box.
class uiReinstallNothingTickedTest : public uiReinstallTest, public ::testing::WithParamInterface<bool> {
};

TEST_P(uiReinstallNothingTickedTest, OnlyEndUpdateDecidesTheBox)
{
    const bool silent = GetParam();
    SetTargets("2");
    StartRegisters({2});
    network.With(2, [&](registersim::SimulatedRegister& r) { r.silent = silent; });

    uiReinstall dialog;
    dialog.Run(false);
    FileList list(dialog);
    auto boxes = Transmit(dialog, list, {}, 2);

    EXPECT_EQ(CommandTrace(), "E2");
    EXPECT_EQ(boxes.second.text, silent ? Failure : Success);
    for (int code : TransmitFileCodes())
        EXPECT_EQ(list.Result(code), "") << code;
    dialog.Close();
}

INSTANTIATE_TEST_SUITE_P(RegisterAnswersOrNot, uiReinstallNothingTickedTest, ::testing::Bool());

}  // namespace
