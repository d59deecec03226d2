// The family consolidation dialog against simulated registers on a
// pseudo-terminal: receiving into the folders, the tree, the Z close with
// its summary and the booking into cfams.f, the printout, and the faults a
// Z close must survive without losing or doubling a sale.
#include "sales/uiConsolidacionFamilias.h"

#include "SalesTestSupport.h"
#include "base/FileSystem.h"
#include "base/StringUtilities.h"
#include "base/TextConversion.h"
#include "link/uiChooseNodes.h"
#include "platform/RecordingPrintDevice.h"
#include "support/PdfTools.h"
#include "ui/Printer.h"

#include <csignal>
#include <regex>
#include <sys/resource.h>

namespace {

using namespace salestest;
using registersim::LineFrame;

const PackedDate March14 = 0x14032024, March15 = 0x15032024;

// A step that answers the message box whose text holds `part`.
void AnswerBoxWith(gui::Script& script, const std::string& part, int response, gui::SeenBox* seen)
{
    script.When(
        "a message box with \"" + part + "\"",
        [part]() {
            Gtk::MessageDialog* box = gui::OpenMessageBox();
            return box != nullptr && box->property_text().get_value().raw().find(part) != std::string::npos;
        },
        [response, seen]() {
            Gtk::MessageDialog* box = gui::OpenMessageBox();
            if (seen != nullptr)
                *seen = gui::Describe(*box);
            gui::AnswerBox(*box, response);
        });
}

const char* const SyncQuestion = "Desea sincronizar la fecha y la hora de las cajas exitosas con esta PC?";

class ConsolidationDialogTest : public SalesTest {
protected:
    void TearDown() override
    {
        if (dialog) {
            dialog->Close();
            dialog.reset();
        }
        SalesTest::TearDown();
    }

    uiConsolidacionFamilias& Open()
    {
        dialog = std::make_unique<uiConsolidacionFamilias>();
        dialog->Run(false);
        return *dialog;
    }

    // "_Recibir", with the node chooser accepted as it opens (the target
    // registers ticked), or with only the given node ticked.
    void Receive(unsigned only = 0)
    {
        gui::Script script;
        script.When(
            "the node chooser opens",
            [] { return gui::FindWindow(OemToUtf8("Selecci\xA2" "n de Nodos")) != nullptr; },
            [only] {
                auto* chooser = dynamic_cast<uiChooseNodes*>(gui::FindWindow(OemToUtf8("Selecci\xA2" "n de Nodos")));
                ASSERT_NE(chooser, nullptr);
                if (only != 0)
                    for (unsigned n = 1; n <= 32; ++n)
                        chooser->Nodes().Button(n).set_active(n == only);
                chooser->AcceptButton().clicked();
            });
        gui::FindButton(*dialog, "_Recibir")->clicked();
        EXPECT_TRUE(script.Finished());
        EXPECT_FALSE(dialog->IsBusy());
    }

    // "C_onfirmar y hacer Z": the summary box (its text is returned) and the
    // question of the clocks answered with `synchronize` (0: not asked).
    std::string Confirm(int synchronize = Gtk::RESPONSE_NO, const std::vector<unsigned>& withoutSales = {},
                        int withoutSalesAnswer = Gtk::RESPONSE_YES)
    {
        gui::Script script;
        for (unsigned node : withoutSales)
            AnswerBoxWith(script, "La caja " + std::to_string(node) + " no tiene ventas", withoutSalesAnswer, nullptr);
        gui::SeenBox summary;
        script.When(
            "the summary", []() {
                Gtk::MessageDialog* box = gui::OpenMessageBox();
                if (box == nullptr)
                    return false;
                const std::string text = box->property_text().get_value().raw();
                return text.compare(0, 5, "Caja ") == 0 || text == "No hay nodos para consolidar";
            },
            [&summary]() {
                Gtk::MessageDialog* box = gui::OpenMessageBox();
                summary = gui::Describe(*box);
                gui::AnswerBox(*box, Gtk::RESPONSE_OK);
            });
        if (synchronize != 0)
            AnswerBoxWith(script, SyncQuestion, synchronize, nullptr);
        gui::FindButton(*dialog, "C_onfirmar y hacer Z")->clicked();
        EXPECT_TRUE(script.Finished());
        EXPECT_FALSE(dialog->IsBusy());
        return summary.text;
    }

    // The tree, a line per row depth first: the four texts, the numbers as
    // shown and the colour of the numbers.
    std::vector<std::string> Tree()
    {
        std::vector<std::string> lines;
        const uiConsolidacionFamilias::ModelColumns& c = dialog->Columns();
        std::function<void(const Gtk::TreeModel::Children&, int)> walk = [&](const Gtk::TreeModel::Children& rows,
                                                                               int depth) {
            for (const Gtk::TreeRow& row : rows) {
                const Gdk::Color colour = row[c.foreground];
                const char* name = colour.get_blue() == 0      ? "black"
                                   : colour.get_red() == 0     ? "blue"
                                                               : "white";
                char numbers[64];
                std::snprintf(numbers, sizeof numbers, "%.3f|%.2f|%s", static_cast<double>(row[c.Cantidad]),
                              static_cast<double>(row[c.Monto]), name);
                lines.push_back(std::string(static_cast<size_t>(depth) * 2, ' ') + Glib::ustring(row[c.Caja]).raw() +
                                "|" + Glib::ustring(row[c.Cajero]).raw() + "|" + Glib::ustring(row[c.Familia]).raw() +
                                "|" + Glib::ustring(row[c.SubFamilia]).raw() + "|" + numbers);
                walk(row.children(), depth + 1);
            }
        };
        walk(dialog->View().get_model()->children(), 0);
        return lines;
    }

    std::unique_ptr<uiConsolidacionFamilias> dialog;
};

// Three registers with sales are received, shown, printed and closed; one
// sells between the reception and the confirmation. cfams.f ends up with
// exactly what the registers closed, under the dates of their Zs, added to
// what it held; the folders are gone and the clocks are set.
TEST_F(ConsolidationDialogTest, ThreeRegistersAreClosedAndBookedUnderTheirZDates)
{
    ASSERT_TRUE(
        WriteRecords<ConsolidadoFamilias>("cfams.f", {Booked(March13, 1, 1, 1, 1, 1), Booked(March14, 1, 2, 5, 4, 20)}));
    AddRegister(1, 5, 14, 3, 2024);
    AddRegister(2, 9, 14, 3, 2024);
    AddRegister(3, 2, 15, 3, 2024);
    Start("1, 2, 3");
    network.Sell(1, Sale(1, 2, 5, 2, 10.5));
    network.Sell(1, Sale(1, 1, 1, 1, 10.5));
    network.Sell(1, Sale(2, 2, 5, 1, 4.25));
    network.Sell(2, Sale(1, 2, 5, 3, 7.75));
    network.Sell(2, Sale(1, 2, 6, 1, 1.25));
    network.Sell(3, Sale(2, 6, 2, 1, 100));
    network.Sell(3, Sale(2, 4, 1, 0, 5));  // Cantidad 0: neither shown nor booked

    Open();
    EXPECT_EQ(dialog->get_title(), "Consolidaci\xC3\xB3n de acumulados");
    Receive();
    EXPECT_EQ(ReceivedFolders(folder.Path()), (std::vector<std::string>{"1.5.z", "2.9.z", "3.2.z"}));
    EXPECT_EQ(folder.Read("1.5.z/estado"), "Recibida\n");
    const std::vector<std::string> tree = {
        "1 (Z #5)|Todos los cajeros|Todas las familias|Todas las subfamilias|0.000|0.00|white",
        "  1 (Z #5)|ANA|Todas las familias|Todas las subfamilias|0.000|0.00|white",
        "    1 (Z #5)|ANA|Medios de Pago|Todas las subfamilias|1.000|10.50|blue",
        "      1 (Z #5)|ANA|Medios de Pago|Efectivo|1.000|10.50|black",
        "    1 (Z #5)|ANA|Departamentos|Todas las subfamilias|2.000|10.50|blue",
        "      1 (Z #5)|ANA|Departamentos|Almac\xC3\xA9n|2.000|10.50|black",
        "  1 (Z #5)|BETO|Todas las familias|Todas las subfamilias|0.000|0.00|white",
        "    1 (Z #5)|BETO|Departamentos|Todas las subfamilias|1.000|4.25|blue",
        "      1 (Z #5)|BETO|Departamentos|Almac\xC3\xA9n|1.000|4.25|black",
        "2 (Z #9)|Todos los cajeros|Todas las familias|Todas las subfamilias|0.000|0.00|white",
        "  2 (Z #9)|ANA|Todas las familias|Todas las subfamilias|0.000|0.00|white",
        "    2 (Z #9)|ANA|Departamentos|Todas las subfamilias|4.000|9.00|blue",
        "      2 (Z #9)|ANA|Departamentos|Almac\xC3\xA9n|3.000|7.75|black",
        "      2 (Z #9)|ANA|Departamentos||1.000|1.25|black",
        "3 (Z #2)|Todos los cajeros|Todas las familias|Todas las subfamilias|0.000|0.00|white",
        "  3 (Z #2)|BETO|Todas las familias|Todas las subfamilias|0.000|0.00|white",
        "    3 (Z #2)|BETO|Dinero recibido|Todas las subfamilias|1.000|100.00|blue",
        "      3 (Z #2)|BETO|Dinero recibido|Tarjeta|1.000|100.00|black",
    };
    EXPECT_EQ(Tree(), tree);

    // The printout, read back from a PDF file.
    TempFolder out;
    const std::string pdfPath = out.File("consolidacion.pdf");
    ReportPrinter.Use(MakePdfPrintDevice(pdfPath, pdf::A4()));
    gui::FindButton(*dialog, "_Imprimir")->clicked();
    ReportPrinter.Release();
    ASSERT_EQ(pdf::Pages(pdfPath), 1);
    std::vector<std::string> printed;
    for (const std::string& line : pdf::PageLines(pdfPath, 1))  // centred: blanks collapse
        printed.push_back(std::regex_replace(Trim(line), std::regex(" +"), " "));
    ASSERT_GE(printed.size(), 3u);
    EXPECT_EQ(printed[1], "Acumulados de Caja");
    const std::vector<std::string> body = {
        "Caja Cajero Familia SubFamilia Cantidad Monto",
        "1 ANA Medios de Pago Efectivo 1.000 10.50",
        "1 ANA Medios de Pago Total 1.000 10.50",
        "1 ANA Departamentos Almacén 2.000 10.50",
        "1 ANA Departamentos Total 2.000 10.50",
        "1 BETO Departamentos Almacén 1.000 4.25",
        "1 BETO Departamentos Total 1.000 4.25",
        "2 ANA Departamentos Almacén 3.000 7.75",
        "2 ANA Departamentos 1.000 1.25",
        "2 ANA Departamentos Total 4.000 9.00",
        "3 BETO Dinero recibido Tarjeta 1.000 100.00",
        "3 BETO Dinero recibido Total 1.000 100.00",
    };
    EXPECT_EQ(std::vector<std::string>(printed.begin() + 2, printed.end()), body);

    // Register 2 sells more before the close: those sales are booked too.
    network.Sell(2, Sale(1, 2, 5, 1, 2.25));
    network.Sell(2, Sale(3, 0, 7, 2, 3));
    network.ClearFrames();
    const std::string summary = Confirm(Gtk::RESPONSE_YES);
    EXPECT_EQ(summary, "Caja 1, Z 5: Marzo 14, 2024\nCaja 2, Z 9: Marzo 14, 2024\nCaja 3, Z 2: Marzo 15, 2024\n");

    EXPECT_EQ(ImagesOnDisk(folder.File("cfams.f"), sizeof(ConsolidadoFamilias)),
              ImagesOf({Booked(March13, 1, 1, 1, 1, 1), Booked(March14, 1, 1, 1, 1, 10.5),
                        Booked(March14, 1, 2, 5, 10, 40.5), Booked(March14, 1, 2, 6, 1, 1.25),
                        Booked(March14, 2, 2, 5, 1, 4.25), Booked(March14, 3, 0, 7, 2, 3),
                        Booked(March15, 2, 6, 2, 1, 100)}));
    EXPECT_EQ(ReadLittleEndian32(FileBytes(folder.File("cfams.f")), 4), 7u) << "the header's record count";
    EXPECT_TRUE(ReceivedFolders(folder.Path()).empty());
    EXPECT_TRUE(Tree().empty());
    for (unsigned node : {1u, 2u, 3u}) {
        EXPECT_EQ(Register(node, [](registersim::SimulatedRegister& r) { return r.closedZs.size(); }), 1u) << node;
        EXPECT_EQ(RegisterRecords(node, AcumuladoFamilias::DatafileCode).size(), 0u) << node;
    }

    // One date and time frame for the three registers, with today's date.
    std::vector<LineFrame> clock;
    for (const LineFrame& f : Commands())
        if (f.command == CmdSetDateTime)
            clock.push_back(f);
    ASSERT_EQ(clock.size(), 1u);
    EXPECT_EQ(clock[0].mask, NodeMask(7));
    char today[10];
    Today().Format(today, sizeof today, 1);
    EXPECT_EQ(std::string(clock[0].data.begin(), clock[0].data.begin() + 6), today);
    // Each register was received again right before its Z.
    EXPECT_EQ(CommandTrace().substr(0, 6), "z1 f1 ");
}

// A register that stops answering after it was received keeps its folder
// and is not closed; the others are.
TEST_F(ConsolidationDialogTest, ASilentRegisterKeepsItsFolderAndIsNotClosed)
{
    AddRegister(1, 5, 14, 3, 2024);
    AddRegister(2, 7, 14, 3, 2024);
    Start("1, 2");
    network.Sell(1, Sale(1, 2, 5, 1, 1));
    network.Sell(2, Sale(2, 2, 5, 2, 2));
    Open();
    Receive();
    network.With(2, [](registersim::SimulatedRegister& r) { r.silent = true; });

    network.ClearFrames();
    EXPECT_EQ(Confirm(Gtk::RESPONSE_YES),
              "Caja 1, Z 5: Marzo 14, 2024\nCaja 2, Z 7: Error en Z: Tiempo de espera agotado\n");
    // Only the register that closed has its clock set.
    std::vector<NodeMask> clocks;
    for (const LineFrame& f : Commands())
        if (f.command == CmdSetDateTime)
            clocks.push_back(f.mask);
    EXPECT_EQ(clocks, std::vector<NodeMask>{NodeBit(1)});
    EXPECT_EQ(ReceivedFolders(folder.Path()), std::vector<std::string>{"2.7.z"});
    EXPECT_EQ(folder.Read("2.7.z/estado"), "Recibida\n");
    EXPECT_EQ(Register(2, [](registersim::SimulatedRegister& r) { return r.closedZs.size(); }), 0u);
    EXPECT_EQ(BookingIn(folder.File("cfams.f")), (Booking{{FamilyKey{March14, 1, 2, 5}, {1, 1}}}));
    // The tree shows what is left to close.
    ASSERT_FALSE(Tree().empty());
    EXPECT_EQ(Tree()[0], "2 (Z #7)|Todos los cajeros|Todas las familias|Todas las subfamilias|0.000|0.00|white");

    // Back on the line, it is closed by the next confirmation.
    network.With(2, [](registersim::SimulatedRegister& r) { r.silent = false; });
    EXPECT_EQ(Confirm(Gtk::RESPONSE_NO), "Caja 2, Z 7: Marzo 14, 2024\n");
    EXPECT_EQ(BookingIn(folder.File("cfams.f")),
              (Booking{{FamilyKey{March14, 1, 2, 5}, {1, 1}}, {FamilyKey{March14, 2, 2, 5}, {2, 2}}}));
}

// A reception cut short keeps what came in, marked, and its register is not
// closed until it is received whole.
TEST_F(ConsolidationDialogTest, ARegisterWhoseReceptionFailedIsMarkedAndNotClosed)
{
    AddRegister(2, 7, 14, 3, 2024).silentFromCommand = 4;  // z, f and one n are answered
    Start("2");
    for (uint16_t item = 1; item <= 4; ++item)
        network.Sell(2, Sale(1, 2, item, 1, 1));
    Open();
    Receive();
    EXPECT_EQ(folder.Read("2.7.z/estado"), "Recibiendo\n");
    const std::vector<std::string> tree = Tree();
    ASSERT_EQ(tree.size(), 6u);
    EXPECT_EQ(tree[0], "2 (Z #7)|Error|Recepci\xC3\xB3n incompleta|Todas las subfamilias|0.000|0.00|white");
    EXPECT_EQ(tree[3], "      2 (Z #7)|ANA|Departamentos||1.000|1.00|black");
    EXPECT_EQ(tree[5], "2|Error|Tiempo de espera agotado||0.000|0.00|white");

    network.With(2, [](registersim::SimulatedRegister& r) { r.silent = false; });
    EXPECT_EQ(Confirm(0), "Caja 2, Z 7: Recepci\xC3\xB3n incompleta; Z no realizada\n");
    EXPECT_EQ(Register(2, [](registersim::SimulatedRegister& r) { return r.closedZs.size(); }), 0u);
    EXPECT_FALSE(FileExists(folder.File("cfams.f")) && !BookingIn(folder.File("cfams.f")).empty());

    // Received whole, it closes with all four sales.
    Receive();
    EXPECT_EQ(Confirm(Gtk::RESPONSE_NO), "Caja 2, Z 7: Marzo 14, 2024\n");
    EXPECT_EQ(BookingIn(folder.File("cfams.f")).size(), 4u);
}

// A received folder written by hand: its state file (none when empty) and
// its acumfam.f (raw bytes, or records).
void MakeFolder(const std::string& name, const std::string& state, const std::vector<AcumuladoFamilias>& records,
                const std::string& rawFile = std::string())
{
    ASSERT_TRUE(MakeDirectory(name));
    if (!state.empty())
        WriteFileBytes(name + "/estado", state);
    if (!rawFile.empty())
        WriteFileBytes(name + "/acumfam.f", rawFile);
    else
        ASSERT_TRUE(WriteRecords(name + "/acumfam.f", records));
}

AcumuladoFamilias Accumulated(uint16_t cashier, uint16_t family, uint16_t item, double quantity, double amount)
{
    AcumuladoFamilias a;
    a.Cajero = cashier;
    a.Fam = family;
    a.SubFam = item;
    a.Cantidad = quantity;
    a.Monto = amount;
    return a;
}

// What opening the dialog does with the folders it finds, and what the
// confirmation does with each: sales are kept until they are booked, also
// those of a register that is no longer a target; nothing is closed that
// cannot be read.
TEST_F(ConsolidationDialogTest, FoldersAreKeptUntilBookedAndMarkedWhenTheyCannotBeClosed)
{
    AddRegister(1, 4, 14, 3, 2024);
    Start("1, 2, 3");
    network.Sell(1, Sale(1, 2, 5, 1, 1));
    const AcumuladoFamilias sale = Accumulated(2, 2, 5, 3, 4.5);
    MakeFolder("1.4.z", "Recibida\n", {Accumulated(1, 2, 5, 1, 1)});
    MakeFolder("5.3.z", "Recibida\n", {sale});                     // no longer a target
    MakeFolder("2.6.z", "Cerrada 14032024 caja\n", {sale});        // closed, not yet booked
    MakeFolder("2.7.z", "Consolidada 14032024 caja\n", {sale});    // booked: only its removal was left
    MakeFolder("3.1.z", "Recibida\n", {});                         // no records
    MakeFolder("3.2.z", "Recibida\n", {Accumulated(1, 2, 5, 0, 9)});  // only Cantidad 0
    MakeFolder("3.3.z", "Cerrada 14032024 caja\n", {}, "not a record file");
    MakeFolder("3.4.z", "Cerr", {sale});                            // a state that is no state
    MakeFolder("3.5.z", "Recibida\n", {}, "not a record file");    // never closed: nothing to keep
    for (const char* name : {"0.5.z", "5.0.z", "abc.z"})
        MakeFolder(name, "", {sale});

    Open();
    EXPECT_EQ(ReceivedFolders(folder.Path()),
              (std::vector<std::string>{"0.5.z", "1.4.z", "2.6.z", "3.2.z", "3.3.z", "3.4.z", "5.0.z", "5.3.z",
                                        "abc.z"}));
    std::vector<std::string> tops;
    const uiConsolidacionFamilias::ModelColumns& c = dialog->Columns();
    for (const Gtk::TreeRow& row : dialog->View().get_model()->children())
        tops.push_back(Glib::ustring(row[c.Caja]).raw() + "|" + Glib::ustring(row[c.Cajero]).raw() + "|" +
                       Glib::ustring(row[c.Familia]).raw());
    EXPECT_EQ(tops, (std::vector<std::string>{
                        "1 (Z #4)|Todos los cajeros|Todas las familias",
                        "2 (Z #6)|Advertencia|Z cerrada, falta consolidar",
                        "3 (Z #3)|Error|No se pudo leer acumfam.f",
                        "3 (Z #4)|Error|Estado ilegible",
                        "5 (Z #3)|Advertencia|No est\xC3\xA1 en la lista de cajas",
                    }));

    // The register without sales is not wanted closed.
    EXPECT_EQ(Confirm(Gtk::RESPONSE_NO, {3}, Gtk::RESPONSE_NO),
              "Caja 1, Z 4: Marzo 14, 2024\n"
              "Caja 2, Z 6: Marzo 14, 2024 (Z ya cerrada)\n"
              "Caja 3, Z 3: No se pudo leer acumfam.f; no se pudo consolidar\n"
              "Caja 3, Z 4: Estado ilegible; Z no realizada\n"
              "Caja 5, Z 3: No est\xC3\xA1 en la lista de cajas; Z no realizada\n");
    EXPECT_EQ(BookingIn(folder.File("cfams.f")),
              (Booking{{FamilyKey{March14, 1, 2, 5}, {1, 1}}, {FamilyKey{March14, 2, 2, 5}, {3, 4.5}}}));
    EXPECT_EQ(ReceivedFolders(folder.Path()),
              (std::vector<std::string>{"0.5.z", "3.2.z", "3.3.z", "3.4.z", "5.0.z", "5.3.z", "abc.z"}));
    EXPECT_EQ(CommandTrace(), "z1 f1 n1 Z1") << "only register 1 was asked anything";
}

// A register that is no target, though chosen, is not asked anything: a
// warning says so, and it gets no folder.
TEST_F(ConsolidationDialogTest, ARegisterThatIsNoTargetIsNotReceived)
{
    AddRegister(1, 4, 14, 3, 2024);
    AddRegister(2, 6, 14, 3, 2024);
    Start("1");
    network.Sell(2, Sale(1, 2, 5, 1, 1));
    Open();
    network.ClearFrames();
    Receive(2);
    EXPECT_EQ(CommandTrace(), "");
    EXPECT_TRUE(ReceivedFolders(folder.Path()).empty());
    EXPECT_EQ(Tree(), std::vector<std::string>{"2|Advertencia|No est\xC3\xA1 en la lista de cajas||0.000|0.00|white"});
    EXPECT_EQ(Confirm(0), "No hay nodos para consolidar");
    EXPECT_EQ(CommandTrace(), "");
}

// A register received without sales has no folder; its Z is closed only when
// the user wants it, and it is received again before, in case it sold since.
class WithoutSalesTest : public ConsolidationDialogTest, public ::testing::WithParamInterface<bool> {};

TEST_P(WithoutSalesTest, ClosedOnlyWhenTheUserWantsIt)
{
    const bool close = GetParam();
    AddRegister(3, 8, 15, 3, 2024);
    Start("3");
    Open();
    Receive();
    EXPECT_TRUE(ReceivedFolders(folder.Path()).empty());
    EXPECT_EQ(Tree(), std::vector<std::string>{"3|Advertencia|No hay nuevas ventas||0.000|0.00|white"});

    network.Sell(3, Sale(1, 1, 2, 1, 6.25));  // sold after all
    const std::string summary =
        Confirm(close ? Gtk::RESPONSE_NO : 0, {3}, close ? Gtk::RESPONSE_YES : Gtk::RESPONSE_NO);
    EXPECT_EQ(summary, close ? "Caja 3, Z 8: Marzo 15, 2024\n" : "No hay nodos para consolidar");
    EXPECT_EQ(Register(3, [](registersim::SimulatedRegister& r) { return r.closedZs.size(); }), close ? 1u : 0u);
    EXPECT_EQ(BookingIn(folder.File("cfams.f")),
              close ? (Booking{{FamilyKey{March15, 1, 1, 2}, {1, 6.25}}}) : Booking{});
    EXPECT_TRUE(ReceivedFolders(folder.Path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Answer, WithoutSalesTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return std::string(param.param ? "Yes" : "No");
                         });

// cfams.f cannot grow (the files of this process are limited to a size):
// the registers are closed, but nothing reaches cfams.f, their folders stay
// closed and the summary says so; the next confirmation books them without
// another Z.
TEST_F(ConsolidationDialogTest, AFailedWriteOfCfamsLeavesItAsItWasAndTheFolderForTheNextRun)
{
    std::vector<ConsolidadoFamilias> earlier;
    for (uint16_t item = 1; item <= 10; ++item)
        earlier.push_back(Booked(March13, 1, 1, item, 1, 1));
    ASSERT_TRUE(WriteRecords("cfams.f", earlier));
    const std::string before = FileBytes(folder.File("cfams.f"));
    AddRegister(1, 4, 14, 3, 2024);
    AddRegister(2, 6, 14, 3, 2024);
    Start("1, 2");
    network.Sell(1, Sale(1, 2, 5, 1, 1));
    network.Sell(2, Sale(2, 2, 5, 2, 2));
    Open();
    Receive();

    // Room for cfams.f as it is, and for the folders' small files.
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = before.size() + 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const std::string summary = Confirm(Gtk::RESPONSE_NO);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    std::signal(SIGXFSZ, previous);

    EXPECT_TRUE(std::regex_match(summary, std::regex("Caja 1, Z 4: Marzo 14, 2024; no se pudo consolidar \\(.*\\)\n"
                                                     "Caja 2, Z 6: Marzo 14, 2024; no se pudo consolidar \\(.*\\)\n")))
        << summary;
    EXPECT_EQ(FileBytes(folder.File("cfams.f")), before);
    EXPECT_EQ(folder.Read("1.4.z/estado"), "Cerrada 14032024 caja\n");
    EXPECT_EQ(folder.Read("2.6.z/estado"), "Cerrada 14032024 caja\n");

    network.ClearFrames();
    EXPECT_EQ(Confirm(0), "Caja 1, Z 4: Marzo 14, 2024 (Z ya cerrada)\nCaja 2, Z 6: Marzo 14, 2024 (Z ya cerrada)\n");
    EXPECT_EQ(CommandTrace(), "");
    Booking expected = BookingIn(folder.File("cfams.f"));
    EXPECT_EQ(expected.size(), 12u);
    EXPECT_EQ(expected[(FamilyKey{March14, 1, 2, 5})], std::make_pair(1.0, 1.0));
    EXPECT_EQ(expected[(FamilyKey{March14, 2, 2, 5})], std::make_pair(2.0, 2.0));
    EXPECT_TRUE(ReceivedFolders(folder.Path()).empty());
}

// The printout on a device with fixed metrics: an empty tree prints the page
// head and the column titles only; a family longer than a page goes on after
// a new head and the titles, and ends with its bold total and a rule; a total
// that opens a page is printed bold after the head, and its rule follows it.
TEST_F(ConsolidationDialogTest, APrintoutLongerThanAPageRepeatsTheHeadAndTitles)
{
    SetTargets("3");
    auto print = [&](std::shared_ptr<PrintRecord> record) {
        ReportPrinter.Use(std::make_unique<RecordingPrintDevice>(record, 7000, 3000));
        ReportPrinter.SetMargins(400, 200);
        gui::FindButton(*dialog, "_Imprimir")->clicked();
        ReportPrinter.Release();
    };
    // Each page's texts, and whether each was bold.
    auto pages = [](const PrintRecord& record) {
        std::vector<std::vector<std::pair<std::string, bool>>> out;
        for (const PrintRecord::Event& e : record.events) {
            if (e.kind == PrintRecord::Kind::StartPage)
                out.emplace_back();
            else if (e.kind == PrintRecord::Kind::Text && Trim(e.text) != "")
                out.back().emplace_back(std::regex_replace(Trim(e.text), std::regex(" +"), " "), e.font.weight > 400);
        }
        return out;
    };
    const std::string titles = "Caja Cajero Familia SubFamilia Cantidad Monto";

    Open();
    auto empty = std::make_shared<PrintRecord>();
    print(empty);
    ASSERT_EQ(empty->events.front().text, "Corvana: Consolidacion de Familias");
    auto emptyPages = pages(*empty);
    ASSERT_EQ(emptyPages.size(), 1u);
    ASSERT_EQ(emptyPages[0].size(), 3u);  // date and page, title, column titles
    EXPECT_EQ(emptyPages[0][1].first, "Acumulados de Caja");
    EXPECT_EQ(emptyPages[0][2], std::make_pair(titles, true));
    dialog->Close();

    // One family of register 3 with subfamilies 1 to `count`, printed: its
    // pages after the head (checked on each), "(bold)" after a bold line,
    // and the last text drawn.
    struct Printout {
        std::vector<std::vector<std::string>> bodies;
        PrintRecord::Event last;
    };
    auto printFamily = [&](unsigned count) {
        Printout out;
        std::vector<AcumuladoFamilias> sales;
        for (uint16_t item = 1; item <= count; ++item)
            sales.push_back(Accumulated(1, 2, item, 1, item));
        RemoveTree("3.4.z");
        MakeFolder("3.4.z", "Recibida\n", sales);
        Open();
        auto record = std::make_shared<PrintRecord>();
        print(record);
        dialog->Close();
        dialog.reset();
        for (const auto& page : pages(*record)) {
            EXPECT_GE(page.size(), 3u);
            if (page.size() < 3)
                continue;
            EXPECT_EQ(page[1].first, "Acumulados de Caja");
            EXPECT_EQ(page[2], std::make_pair(titles, true));
            out.bodies.emplace_back();
            for (size_t i = 3; i < page.size(); ++i)
                out.bodies.back().push_back(page[i].first + (page[i].second ? " (bold)" : ""));
        }
        out.last = record->Texts().back();
        return out;
    };
    auto itemLine = [](unsigned item) {
        char line[64];
        std::snprintf(line, sizeof line, "3 ANA Departamentos %s1.000 %u.00", item == 5 ? "Almac\xE9n " : "", item);
        return std::string(line);
    };
    auto totalLine = [](unsigned count) {
        return "3 ANA Departamentos Total " + std::to_string(count) + ".000 " +
               std::to_string(count * (count + 1) / 2) + ".00 (bold)";
    };

    const Printout thirty = printFamily(30);
    ASSERT_EQ(thirty.bodies.size(), 2u);
    std::vector<std::string> body = thirty.bodies[0];
    body.insert(body.end(), thirty.bodies[1].begin(), thirty.bodies[1].end());
    ASSERT_EQ(body.size(), 31u);
    for (unsigned item = 1; item <= 30; ++item)
        EXPECT_EQ(body[item - 1], itemLine(item));
    EXPECT_EQ(body[30], totalLine(30));
    // The rule under the total: as long as the line, 95 characters.
    EXPECT_EQ(thirty.last.text, std::string(95, ' '));
    EXPECT_TRUE(thirty.last.font.underline);

    // As many subfamilies as page 1 holds: the total opens page 2, bold,
    // under the head, and its rule ends the printout.
    const unsigned fill = static_cast<unsigned>(thirty.bodies[0].size());
    const Printout full = printFamily(fill);
    ASSERT_EQ(full.bodies.size(), 2u);
    ASSERT_EQ(full.bodies[0].size(), fill);
    for (unsigned item = 1; item <= fill; ++item)
        EXPECT_EQ(full.bodies[0][item - 1], itemLine(item));
    EXPECT_EQ(full.bodies[1], std::vector<std::string>{totalLine(fill)});
    EXPECT_EQ(full.last.text, std::string(95, ' '));
    EXPECT_TRUE(full.last.font.underline);
}

// A register that reports an impossible date for its Z is booked under the
// PC's date, and the summary says so.
TEST_F(ConsolidationDialogTest, AnInvalidZDateIsBookedUnderThePcsDate)
{
    AddRegister(1, 3, 31, 2, 2024);
    Start("1");
    network.Sell(1, Sale(1, 2, 5, 1, 2.5));
    Open();
    Receive();
    EXPECT_EQ(Confirm(Gtk::RESPONSE_NO),
              "Caja 1, Z 3: Fecha inv\xC3\xA1lida; consolidada con la fecha de esta PC, " + TodayText() + "\n");
    EXPECT_EQ(BookingIn(folder.File("cfams.f")), (Booking{{FamilyKey{Today().Packed(), 1, 2, 5}, {1, 2.5}}}));
}

// A register that closes its Z and loses the reply is booked once: at once
// when its Z number can be asked, on the next run when it cannot.
struct LostReply {
    const char* name;
    bool silentAfterTheZ;
    const char* firstSummary;
};

void PrintTo(const LostReply& reply, std::ostream* out)
{
    *out << reply.name;
}

class LostZReplyTest : public ConsolidationDialogTest, public ::testing::WithParamInterface<LostReply> {};

TEST_P(LostZReplyTest, TheClosedZIsBookedOnceAndNeverClosedAgain)
{
    AddRegister(4, 11, 14, 3, 2024).loseZReplies = 1;
    Start("4");
    network.Sell(4, Sale(1, 2, 5, 1, 0.5));
    Open();
    Receive();
    if (GetParam().silentAfterTheZ)  // z, f, n (its end of file) and Z are answered
        network.With(4, [](registersim::SimulatedRegister& r) { r.silentFromCommand = 5; });
    const std::string booked =
        "Caja 4, Z 11: Z cerrada sin respuesta; consolidada con la fecha de esta PC, " + TodayText() + "\n";
    // Closed in this run, it is offered the PC's clock.
    EXPECT_EQ(Confirm(GetParam().silentAfterTheZ ? 0 : Gtk::RESPONSE_NO),
              GetParam().firstSummary ? std::string(GetParam().firstSummary) : booked);

    if (GetParam().silentAfterTheZ) {
        EXPECT_EQ(folder.Read("4.11.z/estado"), "Cerrando\n");
        EXPECT_FALSE(FileExists(folder.File("cfams.f")) && !BookingIn(folder.File("cfams.f")).empty());
        // The next run, with the register back on the line.
        dialog->Close();
        dialog.reset();
        CloseAllDatafiles();
        network.With(4, [](registersim::SimulatedRegister& r) { r.silent = false; });
        network.ClearFrames();
        Open();
        EXPECT_EQ(Tree()[0], "4 (Z #11)|Advertencia|Z pedida sin respuesta|Todas las subfamilias|0.000|0.00|white");
        EXPECT_EQ(Confirm(0), booked);
        EXPECT_EQ(CommandTrace(), "z8") << "its Z number only: no second Z";
    }
    EXPECT_EQ(BookingIn(folder.File("cfams.f")), (Booking{{FamilyKey{Today().Packed(), 1, 2, 5}, {1, 0.5}}}));
    EXPECT_TRUE(ReceivedFolders(folder.Path()).empty());
    EXPECT_EQ(Register(4, [](registersim::SimulatedRegister& r) { return r.closedZs.size(); }), 1u);
    EXPECT_EQ(Register(4, [](registersim::SimulatedRegister& r) { return r.zNumber; }), 12u);
}

INSTANTIATE_TEST_SUITE_P(
    AskedAtOnceOrNextRun, LostZReplyTest,
    ::testing::Values(LostReply{"RegisterAnswersItsZNumber", false, nullptr},
                      LostReply{"RegisterSilentAfterItsZ", true,
                                "Caja 4, Z 11: Error en Z: Tiempo de espera agotado; Z sin confirmar\n"}),
    [](const ::testing::TestParamInfo<LostReply>& param) { return std::string(param.param.name); });

}  // namespace
