// The register update dialog against simulated registers on a pseudo-terminal:
// the journal tree, one frame per change for all its registers, whole files in
// blocks, and what a failing register keeps.
#include "link/uiUpdate.h"

#include "DialogTestSupport.h"
#include "store/Catalogue.h"
#include "store/DataFile.h"
#include "store/DatafileOperations.h"
#include "store/DatafileRegistry.h"
#include "store/Records.h"
#include "store/Updates.h"
#include "support/ReopenedFile.h"

#include <cstring>
#include <map>

namespace {

using dialogtest::Bytes;
using dialogtest::LineFrame;
using linktest::BytesOf;

PLU Article(double code, const char* description, double price)
{
    PLU plu(code);
    std::snprintf(plu.Descripcion, sizeof plu.Descripcion, "%s", description);
    plu.Precio = price;
    return plu;
}

// Writes records to plu.f: 7790001, 7790002, ...
void WriteArticles(unsigned count)
{
    GetDataFile<PLU>(false);  // an empty plu.f is there too
    for (unsigned i = 0; i < count; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "Articulo %u", i);
        ASSERT_TRUE(GetDataFile<PLU>(false)->Write(Article(7790001.0 + i, name, 10.0 + i)));
    }
}

// The local file's records in key order, as bytes.
std::vector<Bytes> LocalRecords(int fileCode)
{
    std::vector<Bytes> records;
    std::vector<unsigned char> buffer(static_cast<size_t>(RecordLengthByFilecode(fileCode)));
    for (int length = FirstByFilecode(fileCode, buffer.data()); length > 0;
         length = NextByFilecode(fileCode, buffer.data()))
        records.emplace_back(buffer.begin(), buffer.begin() + length);
    return records;
}

// The journal's entries as "node:file:kind", by Number.
std::vector<std::string> JournalEntries()
{
    Updates journal;
    std::map<uint32_t, std::string> byNumber;
    for (const auto& node : journal.Summary())
        for (const auto& kind : node.second)
            for (uint32_t number : kind.second) {
                Updates::Record entry = journal.Get(number);
                byNumber[number] = std::to_string(entry.Node) + ":" + std::to_string(entry.Filecode) +
                                   ":" + std::to_string(entry.UpdateType);
            }
    std::vector<std::string> out;
    for (const auto& entry : byNumber)
        out.push_back(entry.second);
    return out;
}

// Each row of the tree as "node|description|changes|deletions|whole|result",
// file rows indented by two blanks.
std::vector<std::string> TreeRows(uiUpdate& dialog)
{
    const uiUpdate::ModelColumns& c = dialog.Columns();
    auto text = [&](const Gtk::TreeRow& row) {
        return std::to_string(row[c.node]) + "|" + Glib::ustring(row[c.description]).raw() + "|" +
               Glib::ustring(row[c.changes]).raw() + "|" + Glib::ustring(row[c.deletions]).raw() + "|" +
               Glib::ustring(row[c.wholeFiles]).raw() + "|" + Glib::ustring(row[c.result]).raw();
    };
    std::vector<std::string> rows;
    for (Gtk::TreeRow node : dialog.Model()->children()) {
        rows.push_back(text(node));
        for (Gtk::TreeRow file : node.children())
            rows.push_back("  " + text(file));
    }
    return rows;
}

class UpdateTest : public dialogtest::LinkDialogTest {
protected:
    // Runs the dialog, presses "_Actualizar", waits for the run to end and
    // closes the dialog; every text of the progress label is kept.
    void Transmit(uiUpdate& dialog)
    {
        dialog.ProgressLabel().property_label().signal_changed().connect(
            [&]() { progress.push_back(dialog.ProgressLabel().get_text().raw()); });
        gui::Script script;
        script.Do("press _Actualizar", [&]() { dialog.TransmitButton().clicked(); });
        script.When(
            "the run to end", [&]() { return !dialog.IsBusy(); },
            [&]() {
                transmitSensitive = dialog.TransmitButton().is_sensitive();
                dialog.CloseButton().clicked();
            });
        dialog.Run(true);
        EXPECT_TRUE(script.Finished());
    }

    Bytes RegisterRecord(unsigned node, const PLU& plu)
    {
        Bytes record;
        network.With(node, [&](registersim::SimulatedRegister& reg) {
            auto found = reg.files[11].records.find(Bytes(plu.Codigo.bytes, plu.Codigo.bytes + 5));
            if (found != reg.files[11].records.end())
                record = found->second;
        });
        return record;
    }

    // The record counts of the M frames, in order.
    std::vector<unsigned> BlockCounts()
    {
        std::vector<unsigned> counts;
        for (const LineFrame& f : Commands())
            if (f.command == CmdSendBlock)
                counts.push_back(f.data[1] | f.data[2] << 8);
        return counts;
    }

    std::vector<std::string> progress;
    bool transmitSensitive = false;
};

TEST_F(UpdateTest, OneChangeForTwoRegistersGoesOutInOneFrameThenE)
{
    StartRegisters({1, 2}, true);
    SetTargets("1, 2");
    const PLU yerba = Article(7790001, "Yerba", 512.5);
    const PLU gone = Article(7790009, "Viejo", 1);
    ASSERT_TRUE(GetDataFile<PLU>(false)->Write(yerba));
    {
        Updates journal;
        ASSERT_TRUE(journal.AddChange(11, &yerba));
        ASSERT_TRUE(journal.AddDeletion(11, &gone));
    }
    network.With(2, [&](registersim::SimulatedRegister& reg) {
        reg.files[11].records[Bytes(gone.Codigo.bytes, gone.Codigo.bytes + 5)] = BytesOf(gone);
    });

    uiUpdate dialog;
    const std::vector<std::string> before = {
        "1||1 registro|1 registro||",
        "  1|Artículos|1 registro|1 registro||No transmitido",
        "2||1 registro|1 registro||",
        "  2|Artículos|1 registro|1 registro||No transmitido",
    };
    EXPECT_EQ(TreeRows(dialog), before);
    Transmit(dialog);

    // Deletions before changes; each once, to both registers; E to both.
    EXPECT_EQ(CommandTrace(), "D3 U3 E3");
    Bytes put = {11};
    Bytes image = BytesOf(yerba);
    put.insert(put.end(), image.begin(), image.end());
    put.push_back(0);
    for (const LineFrame& f : Commands())
        if (f.command == CmdPutRecord) {
            EXPECT_EQ(f.data, put);
        } else if (f.command == CmdDeleteRecord) {
            EXPECT_EQ(f.data, Bytes({11, gone.Codigo.bytes[0], gone.Codigo.bytes[1], gone.Codigo.bytes[2],
                                     gone.Codigo.bytes[3], gone.Codigo.bytes[4], 0}));
        }

    const std::vector<std::string> after = {
        "1||1 registro|1 registro||OK",
        "  1|Artículos|1 registro|1 registro||OK",
        "2||1 registro|1 registro||OK",
        "  2|Artículos|1 registro|1 registro||OK",
    };
    EXPECT_EQ(TreeRows(dialog), after);
    EXPECT_EQ(dialog.ProgressLabel().get_text(), "Transmisión completa.");
    EXPECT_EQ(dialog.StatusLabel().get_text(), "");
    EXPECT_TRUE(transmitSensitive);
    EXPECT_TRUE(JournalEntries().empty());
    for (unsigned node : {1u, 2u}) {
        EXPECT_EQ(RegisterRecord(node, yerba), image) << node;
        EXPECT_TRUE(RegisterRecord(node, gone).empty()) << node;
    }
}

TEST_F(UpdateTest, SilentRegisterKeepsItsEntriesWhileTheOtherGetsEveryLaterChange)
{
    StartRegisters({1, 2});
    network.With(1, [](registersim::SimulatedRegister& reg) { reg.silent = true; });
    Cajero cashier{};
    cashier.Numero = 4;
    std::snprintf(cashier.Nombre, sizeof cashier.Nombre, "Ana");
    Departamento department{};
    department.Numero = 7;
    const PLU a = Article(7790001, "A", 1);
    const PLU b = Article(7790002, "B", 2);
    ASSERT_TRUE(GetDataFile<Cajero>(false)->Write(cashier));
    ASSERT_TRUE(GetDataFile<Departamento>(false)->Write(department));
    ASSERT_TRUE(GetDataFile<PLU>(false)->Write(a));
    ASSERT_TRUE(GetDataFile<PLU>(false)->Write(b));
    {
        // Register 1 alone has the cashier and the department pending; the
        // department's group has no register left once 1 has failed.
        Updates journal;
        SetTargets("1");
        ASSERT_TRUE(journal.AddChange(3, &cashier));
        ASSERT_TRUE(journal.AddChange(5, &department));
        SetTargets("1, 2");
        ASSERT_TRUE(journal.AddChange(11, &a));
        ASSERT_TRUE(journal.AddChange(11, &b));
    }
    const std::vector<std::string> pendingForOne = JournalEntries();

    uiUpdate dialog;
    Transmit(dialog);

    EXPECT_EQ(CommandTrace(), "U1 U2 U2 E2");
    const std::vector<std::string> rows = {
        "1||4 registros|||Tiempo de espera agotado",
        "  1|Cajeros|1 registro|||Tiempo de espera agotado",
        "  1|Departamentos|1 registro|||No transmitido",
        "  1|Artículos|2 registros|||No transmitido",
        "2||2 registros|||OK",
        "  2|Artículos|2 registros|||OK",
    };
    EXPECT_EQ(TreeRows(dialog), rows);
    EXPECT_EQ(dialog.ProgressLabel().get_text(), "");
    const std::vector<std::string> kept = {"1:3:1", "1:5:1", "1:11:1", "1:11:1"};
    EXPECT_EQ(JournalEntries(), kept);
    EXPECT_EQ(RegisterRecord(2, a), BytesOf(a));
    EXPECT_EQ(RegisterRecord(2, b), BytesOf(b));
}

struct WholeFileCase {
    unsigned records;
    std::vector<unsigned> blocks;
    std::vector<std::string> progress;
};

class WholeFileTest : public UpdateTest, public ::testing::WithParamInterface<WholeFileCase> {};

TEST_P(WholeFileTest, GoesAsBeginFileThenBlocksOfWholeRecords)
{
    const WholeFileCase& c = GetParam();
    StartRegisters({1}, true);
    SetTargets("1");
    WriteArticles(c.records);
    // Something the register held before: c empties the file first.
    const PLU old = Article(1234, "Anterior", 3);
    network.With(1, [&](registersim::SimulatedRegister& reg) {
        reg.files[11].records[Bytes(old.Codigo.bytes, old.Codigo.bytes + 5)] = BytesOf(old);
    });
    {
        Updates journal;
        ASSERT_TRUE(journal.AddWholeFile(11, 1));
    }

    uiUpdate dialog;
    EXPECT_EQ(TreeRows(dialog), std::vector<std::string>({"1||||1 archivo|", "  1|Artículos|||1 archivo|No transmitido"}));
    Transmit(dialog);

    std::string expectedTrace = "c1";
    for (size_t i = 0; i < c.blocks.size(); ++i)
        expectedTrace += " M1";
    EXPECT_EQ(CommandTrace(), expectedTrace + " E1");
    EXPECT_EQ(BlockCounts(), c.blocks);
    std::vector<std::string> shown = c.progress;
    shown.push_back("");
    shown.push_back("Transmisión completa.");
    progress.erase(progress.begin());  // emptied when the run starts
    EXPECT_EQ(progress, shown);
    EXPECT_EQ(RegisterRecords(1, 11), LocalRecords(11));
    EXPECT_EQ(RegisterRecords(1, 11).size(), c.records);
    // What the register wrote to its own plu.f when it took E.
    registersim::RegisterFile saved;
    ASSERT_TRUE(registersim::LoadRecordFile(folder.File("reg1/plu.f"), sizeof(PLU), 5, saved));
    std::vector<Bytes> savedRecords;
    for (const auto& record : saved.records)
        savedRecords.push_back(record.second);
    EXPECT_EQ(savedRecords, LocalRecords(11));
    EXPECT_TRUE(JournalEntries().empty());
    EXPECT_EQ(TreeRows(dialog)[1], "  1|Artículos|||1 archivo|OK");
}

INSTANTIATE_TEST_SUITE_P(
    Records, WholeFileTest,
    ::testing::Values(
        WholeFileCase{20, {9, 9, 2}, {"Artículos: 45%", "Artículos: 90%", "Artículos: 100%"}},
        // The third block is empty: 100 percent twice, no third M.
        WholeFileCase{18, {9, 9}, {"Artículos: 50%", "Artículos: 100%", "Artículos: 100%"}},
        WholeFileCase{0, {}, {"Artículos: 0%"}}));

// The soak's deletion of a cashier: register 1 answers late and then twice,
// so its second answer still lies on the line when register 2 is polled;
// register 2 missed the command once, or every time it was sent. A
// register's entry leaves the journal only when that register deleted the
// cashier.
struct LateAnswerCase {
    const char* name;
    unsigned lost;  // deletions register 2 misses
    std::string trace;
    std::vector<std::string> rows;
    std::vector<std::string> kept;
    std::string progress;
};

void PrintTo(const LateAnswerCase& c, std::ostream* out)
{
    *out << c.name;
}

class LateAnswerTest : public UpdateTest, public ::testing::WithParamInterface<LateAnswerCase> {};

TEST_P(LateAnswerTest, ARegisterIsDoneOnlyByItsOwnAnswer)
{
    const LateAnswerCase& c = GetParam();
    SCOPED_TRACE(c.name);
    StartRegisters({1, 2}, true);
    SetTargets("1, 2");
    Cajero cashier{};
    cashier.Numero = 9;
    std::snprintf(cashier.Nombre, sizeof cashier.Nombre, "Borrado");
    GetDataFile<Cajero>(false);  // cajeros.f is there, without the cashier
    {
        Updates journal;
        ASSERT_TRUE(journal.AddDeletion(3, &cashier));
    }
    for (unsigned node : {1u, 2u})
        network.With(node, [&](registersim::SimulatedRegister& reg) {
            reg.files[3].records[BytesOf(&cashier.Numero, sizeof cashier.Numero)] = BytesOf(cashier);
        });
    network.With(1, [](registersim::SimulatedRegister& reg) { reg.lateAnswers = 1; });
    network.With(2, [&](registersim::SimulatedRegister& reg) { reg.loseCommands = c.lost; });

    uiUpdate dialog;
    Transmit(dialog);

    EXPECT_EQ(CommandTrace(), c.trace);
    EXPECT_EQ(TreeRows(dialog), c.rows);
    EXPECT_EQ(JournalEntries(), c.kept);
    EXPECT_EQ(dialog.ProgressLabel().get_text(), c.progress);
    EXPECT_TRUE(RegisterRecords(1, 3).empty());
    // What register 2 holds agrees with what the journal keeps for it.
    EXPECT_EQ(RegisterRecords(2, 3).empty(), c.kept.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Soak, LateAnswerTest,
    ::testing::Values(
        LateAnswerCase{"register 2 gets the deletion again",
                       1,
                       "D3 D2 E3",
                       {"1|||1 registro||OK", "  1|Cajeros||1 registro||OK", "2|||1 registro||OK",
                        "  2|Cajeros||1 registro||OK"},
                       {},
                       "Transmisión completa."},
        LateAnswerCase{"register 2 never hears the deletion",
                       4,
                       "D3 D2 D2 D2 E1",
                       {"1|||1 registro||OK", "  1|Cajeros||1 registro||OK",
                        "2|||1 registro||Tiempo de espera agotado",
                        "  2|Cajeros||1 registro||Tiempo de espera agotado"},
                       {"2:3:0"},
                       ""}),
    [](const ::testing::TestParamInfo<LateAnswerCase>& param) {
        return param.param.lost == 1 ? "Once" : "Always";
    });

TEST_F(UpdateTest, RefusedBeginFileFailsThatRegisterAlone)
{
    StartRegisters({1, 2}, true);
    SetTargets("1, 2");
    WriteArticles(20);
    {
        Updates journal;
        ASSERT_TRUE(journal.AddWholeFile(11, 1));
        ASSERT_TRUE(journal.AddWholeFile(11, 2));
    }
    // Register 2 answers c with one byte too many.
    network.With(2, [](registersim::SimulatedRegister& reg) { reg.longResponses = 1; });

    // Register 1 drops a file begun with c when a new link is announced.
    network.With(1, [](registersim::SimulatedRegister& reg) { reg.restartsOnAnnounce = true; });

    uiUpdate dialog;
    Transmit(dialog);

    // Register 1 begins the file again on the link of its own.
    EXPECT_EQ(CommandTrace(), "c3 c1 M1 M1 M1 E1");
    EXPECT_EQ(TreeRows(dialog)[1], "  1|Artículos|||1 archivo|OK");
    EXPECT_EQ(TreeRows(dialog)[3], "  2|Artículos|||1 archivo|Respuesta inválida");
    EXPECT_EQ(dialog.ProgressLabel().get_text(), "");
    EXPECT_EQ(JournalEntries(), std::vector<std::string>({"2:11:2"}));
    EXPECT_EQ(RegisterRecords(1, 11), LocalRecords(11));
}

// The register that took the refused block as well gets the whole file again
// from its start on a new link, since the new link's N may make a register
// drop a file it has begun: going on with the rest would leave it holding the
// last block alone while it reads "OK".
TEST_F(UpdateTest, RegisterThatTookPartOfAFileKeepsItsEntryAndTheOtherGetsAllAgain)
{
    StartRegisters({1, 2}, true);
    network.With(1, [](registersim::SimulatedRegister& reg) { reg.restartsOnAnnounce = true; });
    SetTargets("1, 2");
    WriteArticles(20);
    {
        Updates journal;
        ASSERT_TRUE(journal.AddWholeFile(11, 1));
        ASSERT_TRUE(journal.AddWholeFile(11, 2));
    }

    uiUpdate dialog;
    // Register 2 garbles its answer to the second block: the progress label
    // shows 90 percent once that block is made and before it goes out.
    dialog.ProgressLabel().property_label().signal_changed().connect([&]() {
        if (dialog.ProgressLabel().get_text() == "Artículos: 90%")
            network.With(2, [](registersim::SimulatedRegister& reg) { reg.longResponses = 1; });
    });
    Transmit(dialog);

    EXPECT_EQ(CommandTrace(), "c3 M3 M3 c1 M1 M1 M1 E1");
    EXPECT_EQ(TreeRows(dialog)[1], "  1|Artículos|||1 archivo|OK");
    EXPECT_EQ(TreeRows(dialog)[3], "  2|Artículos|||1 archivo|Respuesta inválida");
    EXPECT_EQ(dialog.ProgressLabel().get_text(), "");
    EXPECT_EQ(JournalEntries(), std::vector<std::string>({"2:11:2"}));
    EXPECT_EQ(RegisterRecords(1, 11), LocalRecords(11));
    EXPECT_EQ(RegisterRecords(2, 11).size(), 18u);
}

TEST_F(UpdateTest, RefusedEndUpdateKeepsThatRegistersEntries)
{
    // Register 2 cannot write its files when the update ends.
    network.Add(2, folder.File("missing/reg2"));
    StartRegisters({1}, true);
    SetTargets("1, 2");
    const PLU a = Article(7790001, "A", 1);
    ASSERT_TRUE(GetDataFile<PLU>(false)->Write(a));
    {
        Updates journal;
        ASSERT_TRUE(journal.AddChange(11, &a));
    }

    uiUpdate dialog;
    Transmit(dialog);

    EXPECT_EQ(CommandTrace(), "U3 E3");
    const std::vector<std::string> rows = {
        "1||1 registro|||OK",
        "  1|Artículos|1 registro|||OK",
        "2||1 registro|||Error de escritura",
        "  2|Artículos|1 registro|||Error de escritura",
    };
    EXPECT_EQ(TreeRows(dialog), rows);
    EXPECT_EQ(dialog.ProgressLabel().get_text(), "");
    EXPECT_EQ(JournalEntries(), std::vector<std::string>({"2:11:1"}));
}

// A change whose record has left the file without a deletion being
// journalled (a file received from a register replaces plu.f that way, and
// an edit cut between its entries and its record leaves it too): the
// deletion goes out, so the register does not keep the record for good.
TEST_F(UpdateTest, ChangeWhoseRecordIsGoneSendsItsDeletion)
{
    StartRegisters({1});
    SetTargets("1");
    const PLU gone = Article(7790005, "Borrado", 1);
    const PLU kept = Article(7790006, "Queda", 2);
    ASSERT_TRUE(GetDataFile<PLU>(false)->Write(gone));
    ASSERT_TRUE(GetDataFile<PLU>(false)->Write(kept));
    network.With(1, [&](registersim::SimulatedRegister& reg) {
        reg.files[11].records[Bytes(gone.Codigo.bytes, gone.Codigo.bytes + 5)] = BytesOf(gone);
    });
    {
        Updates journal;
        ASSERT_TRUE(journal.AddChange(11, &gone));
        ASSERT_TRUE(journal.AddChange(11, &kept));
    }
    ASSERT_TRUE(GetDataFile<PLU>(false)->Delete(gone));

    uiUpdate dialog;
    Transmit(dialog);

    EXPECT_EQ(CommandTrace(), "D1 U1 E1");
    for (const LineFrame& f : Commands()) {
        if (f.command == CmdDeleteRecord) {
            EXPECT_EQ(f.data, Bytes({11, gone.Codigo.bytes[0], gone.Codigo.bytes[1], gone.Codigo.bytes[2],
                                     gone.Codigo.bytes[3], gone.Codigo.bytes[4], 0}));
        }
    }
    EXPECT_EQ(TreeRows(dialog)[1], "  1|Artículos|2 registros|||OK");
    EXPECT_EQ(dialog.ProgressLabel().get_text(), "Transmisión completa.");
    EXPECT_TRUE(JournalEntries().empty());
    EXPECT_TRUE(RegisterRecord(1, gone).empty());
    EXPECT_EQ(RegisterRecord(1, kept), BytesOf(kept));
}

// An entry names a key to bring up to date: whatever its kind, the update
// sends what plu.f holds for the key (U), or its deletion (D) when it holds
// nothing, as an edit is journalled before its record is written and a cut
// between the two leaves the entry beside the file's old state. Entries of
// one key that differ only in kind carry the same thing: one frame for all
// their registers.
struct KeyStateCase {
    const char* name;
    int kindFor1, kindFor2;  // the entry of each register
    bool fileHolds;
    std::string trace;
};

void PrintTo(const KeyStateCase& c, std::ostream* out)
{
    *out << c.name;
}

class KeyStateTest : public UpdateTest, public ::testing::WithParamInterface<KeyStateCase> {};

TEST_P(KeyStateTest, EveryRegisterGetsWhatTheFileHoldsForTheKey)
{
    const KeyStateCase& c = GetParam();
    StartRegisters({1, 2}, true);
    const PLU before = Article(7790005, "Antes", 1);
    const PLU now = Article(7790005, "Ahora", 2);
    GetDataFile<PLU>(false);
    if (c.fileHolds) {
        ASSERT_TRUE(GetDataFile<PLU>(false)->Write(now));
    }
    for (unsigned node : {1u, 2u})
        network.With(node, [&](registersim::SimulatedRegister& reg) {
            reg.files[11].records[Bytes(before.Codigo.bytes, before.Codigo.bytes + 5)] = BytesOf(before);
        });
    {
        Updates journal;
        for (const auto& [node, kind] : {std::make_pair("1", c.kindFor1), std::make_pair("2", c.kindFor2)}) {
            SetTargets(node);
            ASSERT_TRUE(kind == Updates::Deletion ? journal.AddDeletion(11, &now) : journal.AddChange(11, &now));
        }
        SetTargets("1, 2");
    }

    uiUpdate dialog;
    Transmit(dialog);

    EXPECT_EQ(CommandTrace(), c.trace);
    EXPECT_EQ(TreeRows(dialog)[1].substr(TreeRows(dialog)[1].rfind('|')), "|OK");
    EXPECT_EQ(TreeRows(dialog)[3].substr(TreeRows(dialog)[3].rfind('|')), "|OK");
    EXPECT_TRUE(JournalEntries().empty());
    for (unsigned node : {1u, 2u}) {
        EXPECT_EQ(RegisterRecords(node, 11), LocalRecords(11)) << node;
        // What it wrote to its own plu.f when it took E.
        registersim::RegisterFile saved;
        ASSERT_TRUE(registersim::LoadRecordFile(folder.File("reg" + std::to_string(node) + "/plu.f"), sizeof(PLU),
                                                5, saved));
        std::vector<Bytes> savedRecords;
        for (const auto& record : saved.records)
            savedRecords.push_back(record.second);
        EXPECT_EQ(savedRecords, LocalRecords(11)) << node;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, KeyStateTest,
    ::testing::Values(
        KeyStateCase{"changes whose record is gone", Updates::AdditionOrChange, Updates::AdditionOrChange, false,
                     "D3 E3"},
        KeyStateCase{"deletions whose record is still there", Updates::Deletion, Updates::Deletion, true,
                     "U3 E3"},
        KeyStateCase{"a deletion and a change, the record there", Updates::Deletion, Updates::AdditionOrChange,
                     true, "U3 E3"},
        KeyStateCase{"a change and a deletion, the record gone", Updates::AdditionOrChange, Updates::Deletion,
                     false, "D3 E3"}),
    [](const ::testing::TestParamInfo<KeyStateCase>& param) {
        return std::string(param.param.kindFor1 == Updates::Deletion ? "Deletion" : "Change") +
               (param.param.kindFor2 == Updates::Deletion ? "Deletion" : "Change") +
               (param.param.fileHolds ? "RecordThere" : "RecordGone");
    });

// A rate's key is one byte, 2 here, the kind of a whole file: the change
// of rate 2 and the whole iva.f are still two things to send.
TEST_F(UpdateTest, AOneByteKeyIsNotTakenForAWholeFile)
{
    StartRegisters({1, 2});
    IVA rate{};
    rate.Codigo = Updates::WholeFile;
    rate.Valor = 21;
    ASSERT_TRUE(GetDataFile<IVA>(false)->Write(rate));
    {
        Updates journal;
        SetTargets("1");
        ASSERT_TRUE(journal.AddChange(7, &rate));
        ASSERT_TRUE(journal.AddWholeFile(7, 2));
        SetTargets("1, 2");
    }

    uiUpdate dialog;
    Transmit(dialog);

    EXPECT_EQ(CommandTrace(), "U1 c2 M2 E3");
    EXPECT_TRUE(JournalEntries().empty());
    for (unsigned node : {1u, 2u})
        EXPECT_EQ(RegisterRecords(node, 7), LocalRecords(7)) << node;
}

// A plu.f that cannot be read says nothing of the key: no deletion goes out
// in its place, the entries stay for a later run and the rows show why.
TEST_F(UpdateTest, AFileThatCannotBeReadSendsNothingForItsKeys)
{
    StartRegisters({1, 2});
    SetTargets("1, 2");
    const PLU article = Article(7790005, "Queda", 1);
    ASSERT_TRUE(GetDataFile<PLU>(false)->Write(article));
    ASSERT_TRUE(GetDataFile<PLU>(false)->Flush());
    for (unsigned node : {1u, 2u})
        network.With(node, [&](registersim::SimulatedRegister& reg) {
            reg.files[11].records[Bytes(article.Codigo.bytes, article.Codigo.bytes + 5)] = BytesOf(article);
        });
    {
        Updates journal;
        ASSERT_TRUE(journal.AddChange(11, &article));
    }

    uiUpdate dialog;
    {
        ReopenedFile unreadable(folder.File("plu.f"), O_WRONLY);
        ASSERT_GT(unreadable.Count(), 0u);
        Transmit(dialog);
    }

    EXPECT_EQ(CommandTrace(), "");
    EXPECT_EQ(TreeRows(dialog)[1], "  1|Artículos|1 registro|||Error de lectura");
    EXPECT_EQ(TreeRows(dialog)[3], "  2|Artículos|1 registro|||Error de lectura");
    EXPECT_EQ(dialog.ProgressLabel().get_text(), "");
    EXPECT_EQ(JournalEntries(), std::vector<std::string>({"1:11:1", "2:11:1"}));
    EXPECT_EQ(RegisterRecord(1, article), BytesOf(article));
    EXPECT_EQ(RegisterRecord(2, article), BytesOf(article));
}

TEST_F(UpdateTest, TreeCountsEachKindAndDropsRegistersNoLongerTargets)
{
    SetTargets("1, 3");
    const PLU a = Article(7790001, "A", 1);
    const PLU b = Article(7790002, "B", 2);
    const PLU c = Article(7790003, "C", 3);
    IVA rate{};
    rate.Codigo = 2;
    {
        Updates journal;
        ASSERT_TRUE(journal.AddChange(11, &a));
        ASSERT_TRUE(journal.AddChange(11, &b));
        ASSERT_TRUE(journal.AddDeletion(11, &c));
        ASSERT_TRUE(journal.AddChange(7, &rate));
        ASSERT_TRUE(journal.AddWholeFile(5, 1));
        ASSERT_TRUE(journal.AddWholeFile(4, 1));
    }
    SetTargets("1");

    uiUpdate dialog;
    const std::vector<std::string> rows = {
        "1||3 registros|1 registro|2 archivos|",
        "  1|Clientes|||1 archivo|No transmitido",
        "  1|Departamentos|||1 archivo|No transmitido",
        "  1|Tabla de IVA|1 registro|||No transmitido",
        "  1|Artículos|2 registros|1 registro||No transmitido",
    };
    EXPECT_EQ(TreeRows(dialog), rows);
    // Register 3 is no longer a target: its entries are gone.
    for (const std::string& entry : JournalEntries())
        EXPECT_EQ(entry.substr(0, 2), "1:");
    EXPECT_EQ(JournalEntries().size(), 6u);
    // Shown entries: by file, then deletions, changes, whole files.
    Updates journal;
    std::vector<std::string> order;
    for (uint32_t number : dialog.ShownEntries()) {
        Updates::Record entry = journal.Get(number);
        order.push_back(std::to_string(entry.Filecode) + ":" + std::to_string(entry.UpdateType));
    }
    EXPECT_EQ(order, std::vector<std::string>({"4:2", "5:2", "7:1", "11:0", "11:1", "11:1"}));
}

TEST_F(UpdateTest, TreeOpensExpandedUpToFourteenRegisters)
{
    const PLU a = Article(7790001, "A", 1);
    for (unsigned registers : {14u, 15u}) {
        SCOPED_TRACE(registers);
        std::string targets;
        for (unsigned node = 1; node <= registers; ++node)
            targets += (node == 1 ? "" : ", ") + std::to_string(node);
        SetTargets(targets);
        {
            Updates journal;
            ASSERT_TRUE(journal.AddChange(11, &a));
        }
        uiUpdate dialog;
        EXPECT_EQ(dialog.Model()->children().size(), registers);
        EXPECT_EQ(dialog.View().row_expanded(Gtk::TreePath("0")), registers <= 14);
        EXPECT_EQ(dialog.View().row_expanded(Gtk::TreePath(std::to_string(registers - 1))), registers <= 14);
    }
}

TEST_F(UpdateTest, NothingPendingOpensNoLink)
{
    StartRegisters({1});
    SetTargets("1");
    uiUpdate dialog;
    Transmit(dialog);
    EXPECT_TRUE(network.Frames().empty());
    EXPECT_TRUE(TreeRows(dialog).empty());
    EXPECT_EQ(dialog.ProgressLabel().get_text(), "");
}

}  // namespace
