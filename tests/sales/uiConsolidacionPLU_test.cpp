// The article consolidation dialog against simulated registers on a
// pseudo-terminal: receiving into the folders, the tree, the confirmation
// that empties the registers and books their sales into cplu.f and stock.f,
// the printout, and the faults it must survive without losing or doubling a
// sale.
#include "sales/uiConsolidacionPLU.h"

#include "SalesTestSupport.h"
#include "base/FileSystem.h"
#include "base/StringUtilities.h"
#include "base/TextConversion.h"
#include "link/uiChooseNodes.h"
#include "support/FileSizeLimit.h"
#include "support/PdfTools.h"
#include "ui/Printer.h"

#include <memory>
#include <regex>

namespace {

using namespace salestest;

// Quantity and amount by article code.
using ArticleTotalsByCode = std::map<uint64_t, std::pair<double, double>>;

PLU PluRecord(uint64_t code, const char* description)
{
    PLU article(CodeOf(code));
    std::strncpy(article.Descripcion, description, sizeof article.Descripcion - 1);
    return article;
}

class ArticleConsolidationTest : public SalesTest {
protected:
    void SetUp() override
    {
        SalesTest::SetUp();
        ASSERT_TRUE(WriteRecords<PLU>("plu.f", {PluRecord(20, "Yerba"), PluRecord(100, "Az\xA3" "car"),  // Azúcar
                                                PluRecord(123, "Caf\x82")}));                            // Café
        ASSERT_TRUE(WriteRecords<StockPLU>("stock.f", {Stock(20, 10, 2, 30), Stock(100, 1, 5, 20), Stock(123, 3, 1, 10)}));
        ASSERT_TRUE(WriteRecords<ConsolidadoPLU>("cplu.f", {BookedArticle(March13, 20, 4, 10)}));
    }

    void TearDown() override
    {
        if (dialog) {
            dialog->Close();
            dialog.reset();
        }
        SalesTest::TearDown();
    }

    uiConsolidacionPLU& Open()
    {
        dialog = std::make_unique<uiConsolidacionPLU>();
        dialog->Run(false);
        return *dialog;
    }

    void Reopen()
    {
        dialog->Close();
        dialog.reset();
        CloseAllDatafiles();
        Open();
    }

    // "_Recibir", the node chooser accepted as it opens (the target
    // registers ticked) or with the given registers ticked.
    void Receive(const std::set<unsigned>& ticked = {})
    {
        gui::Script script;
        script.When(
            "the node chooser opens",
            [] { return gui::FindWindow(OemToUtf8("Selecci\xA2" "n de Nodos")) != nullptr; },
            [ticked] {
                auto* chooser = dynamic_cast<uiChooseNodes*>(gui::FindWindow(OemToUtf8("Selecci\xA2" "n de Nodos")));
                ASSERT_NE(chooser, nullptr);
                if (!ticked.empty())
                    for (unsigned node = 1; node <= 32; ++node)
                        chooser->Nodes().Button(node).set_active(ticked.count(node) > 0);
                chooser->AcceptButton().clicked();
            });
        gui::FindButton(*dialog, "_Recibir")->clicked();
        EXPECT_TRUE(script.Finished());
        EXPECT_FALSE(dialog->IsBusy());
    }

    // "C_onfirmar y borrar en caja": the text of the box that follows.
    std::string Confirm()
    {
        gui::Script script;
        gui::SeenBox summary;
        script.When(
            "the summary", []() { return gui::OpenMessageBox() != nullptr; },
            [&summary]() {
                Gtk::MessageDialog* box = gui::OpenMessageBox();
                summary = gui::Describe(*box);
                gui::AnswerBox(*box, Gtk::RESPONSE_OK);
            });
        gui::FindButton(*dialog, "C_onfirmar y borrar en caja")->clicked();
        EXPECT_TRUE(script.Finished());
        EXPECT_FALSE(dialog->IsBusy());
        return summary.text;
    }

    // The tree, a line per row depth first, the numbers as shown.
    std::vector<std::string> Tree()
    {
        std::vector<std::string> lines;
        const uiConsolidacionPLU::ModelColumns& c = dialog->Columns();
        std::function<void(const Gtk::TreeModel::Children&, int)> walk = [&](const Gtk::TreeModel::Children& rows,
                                                                               int depth) {
            for (const Gtk::TreeRow& row : rows) {
                char numbers[64];
                std::snprintf(numbers, sizeof numbers, "%.3f|%.2f", static_cast<double>(row[c.Cantidad]),
                              static_cast<double>(row[c.Monto]));
                lines.push_back(std::string(static_cast<size_t>(depth) * 2, ' ') + Glib::ustring(row[c.Caja]).raw() +
                                "|" + Glib::ustring(row[c.Numero]).raw() + "|" +
                                Glib::ustring(row[c.Descripcion]).raw() + "|" + numbers);
                walk(row.children(), depth + 1);
            }
        };
        walk(dialog->View().get_model()->children(), 0);
        return lines;
    }

    // The printout as a PDF file, its lines with the blanks of the centred
    // columns collapsed: the page's title and the rest.
    std::vector<std::string> Printed()
    {
        TempFolder out;
        const std::string pdfPath = out.File("articulos.pdf");
        ReportPrinter.Use(MakePdfPrintDevice(pdfPath, pdf::A4()));
        gui::FindButton(*dialog, "_Imprimir")->clicked();
        ReportPrinter.Release();
        EXPECT_EQ(pdf::Pages(pdfPath), 1);
        std::vector<std::string> printed;
        for (const std::string& line : pdf::PageLines(pdfPath, 1))
            printed.push_back(std::regex_replace(Trim(line), std::regex(" +"), " "));
        return printed.size() > 1 ? std::vector<std::string>(printed.begin() + 1, printed.end()) : printed;
    }

    std::vector<std::string> PluFolders() { return ReceivedFolders(folder.Path(), ".plu"); }

    size_t Emptyings(unsigned node)
    {
        return Register(node, [](registersim::SimulatedRegister& r) { return r.clearedFiles.size(); });
    }

    // The register's article accumulators: quantity and amount by code.
    ArticleTotalsByCode HeldArticles(unsigned node)
    {
        ArticleTotalsByCode held;
        for (const auto& image : RegisterRecords(node, AcumuladoPLU::DatafileCode)) {
            AcumuladoPLU a;
            std::memcpy(static_cast<void*>(&a), image.data(), sizeof a);
            held[ArticleCodeValue(a.Codigo.bytes)] = {a.Cantidad, a.Monto};
        }
        return held;
    }

    unsigned Commands(char letter)
    {
        unsigned count = 0;
        for (const registersim::LineFrame& f : dialogtest::LinkDialogTest::Commands())
            count += f.command == letter;
        return count;
    }

    std::unique_ptr<uiConsolidacionPLU> dialog;
};

// Two registers are received, shown, printed, emptied and booked; one sells
// between the reception and the confirmation. At each F the register's
// accumulators already lie whole in its folder, which says Cerrando. cplu.f
// ends with what it held plus exactly what the registers emptied, under
// today's date (article 123, sold earlier today and by both, in one record),
// and stock.f with every Pos lowered by it, below zero too; article 555 has
// no stock record and gets none. Register 3 has no article sales: no row, no
// folder, no message.
TEST_F(ArticleConsolidationTest, TwoRegistersAreEmptiedOnlyOnceStoredAndBookedOnce)
{
    const PackedDate today = Today().Packed();
    ASSERT_TRUE(WriteRecords<ConsolidadoPLU>(
        "cplu.f", {BookedArticle(March13, 20, 4, 10), BookedArticle(today, 123, 1, 3)}));
    AddRegister(1, 1, 14, 3, 2024);
    AddRegister(2, 1, 14, 3, 2024);
    AddRegister(3, 1, 14, 3, 2024);
    Start("1, 2, 3");
    network.Sell(1, ArticleSale(20, 1, 2.5));
    network.Sell(1, ArticleSale(100, 2, 3));
    network.Sell(1, ArticleSale(123, 1.5, 4.5));
    network.Sell(2, ArticleSale(123, 2, 6));
    network.Sell(2, ArticleSale(555, 1, 10));
    for (unsigned node : {1u, 2u})  // the family accumulators are not touched
        network.Sell(node, Sale(1, 2, 5, 1, 1));

    // At each F: the folder's state and whether its acumplu.f holds what the
    // register is about to lose.
    std::map<unsigned, std::string> atEmptying;
    for (unsigned node : {1u, 2u}) {
        network.With(node, [&, node](registersim::SimulatedRegister& r) {
            r.beforeClear = [&, node](int code) {
                std::vector<std::string> held;
                for (const auto& record : r.files[code].records)
                    held.push_back(std::string(record.second.begin(), record.second.end()));
                std::sort(held.begin(), held.end());
                const std::string name = ArticleFolderName(node);
                atEmptying[node] = Trim(FileBytes(folder.File(name + "/estado"))) +
                                   (ImagesOnDisk(folder.File(name + "/acumplu.f"), sizeof(AcumuladoPLU)) == held
                                        ? ", all stored"
                                        : ", NOT STORED");
            };
        });
    }

    Open();
    EXPECT_EQ(dialog->get_title(), "Consolidaci\xC3\xB3n de acumulados de art\xC3\xAD" "culos");
    EXPECT_EQ(Tree(), std::vector<std::string>{"Total|||0.000|0.00"});
    const int width = dialog->size_request().width;
    Receive();
    EXPECT_FALSE(dialog->StatusLabel().get_text().empty());
    EXPECT_EQ(dialog->size_request().width, width) << "the link's progress does not widen the window";
    EXPECT_EQ(PluFolders(), (std::vector<std::string>{"1.plu", "2.plu"}));
    EXPECT_EQ(folder.Read("1.plu/estado"), "Recibida\n");
    const std::vector<std::string> tree = {
        "1|Todos los art\xC3\xAD" "culos||4.500|10.00",
        "  1|100|Az\xC3\xBA" "car|2.000|3.00",
        "  1|123|Caf\xC3\xA9|1.500|4.50",
        "  1|20|Yerba|1.000|2.50",
        "2|Todos los art\xC3\xAD" "culos||3.000|16.00",
        "  2|123|Caf\xC3\xA9|2.000|6.00",
        "  2|555|Art\xC3\xAD" "culo no encontrado|1.000|10.00",
        "Total|||7.500|26.00",
    };
    EXPECT_EQ(Tree(), tree);
    EXPECT_EQ(Printed(), (std::vector<std::string>{
                             "Acumulados de Art\xC3\xAD" "culos",
                             "Caja N\xC3\xBA" "mero Descripci\xC3\xB3n Cantidad Monto",
                             "1 100 Az\xC3\xBA" "car 2.000 3.00",
                             "1 123 Caf\xC3\xA9 1.500 4.50",
                             "1 20 Yerba 1.000 2.50",
                             "1 Total 4.500 10.00",
                             "2 123 Caf\xC3\xA9 2.000 6.00",
                             "2 555 Art\xC3\xAD" "culo no encontrado 1.000 10.00",
                             "2 Total 3.000 16.00",
                             "Total 7.500 26.00",
                         }));

    // Register 1 sells more before the confirmation: booked too.
    network.Sell(1, ArticleSale(20, 1, 2.5));
    EXPECT_EQ(Confirm(), "Caja 1: " + TodayText() + "\nCaja 2: " + TodayText() + "\nStock actualizado.");
    EXPECT_EQ(atEmptying, (std::map<unsigned, std::string>{{1, "Cerrando, all stored"}, {2, "Cerrando, all stored"}}));

    EXPECT_EQ(ImagesOnDisk(folder.File("cplu.f"), sizeof(ConsolidadoPLU)),
              ImagesOf(std::vector<ConsolidadoPLU>{BookedArticle(March13, 20, 4, 10), BookedArticle(today, 20, 2, 5),
                                                   BookedArticle(today, 100, 2, 3), BookedArticle(today, 123, 4.5, 13.5),
                                                   BookedArticle(today, 555, 1, 10)}));
    EXPECT_EQ(ImagesOnDisk(folder.File("stock.f"), sizeof(StockPLU)),
              ImagesOf(std::vector<StockPLU>{Stock(20, 8, 2, 30), Stock(100, -1, 5, 20), Stock(123, -0.5, 1, 10)}));
    ArticleBooking expected = {{{March13, 20}, {4, 10}}, {{today, 123}, {1, 3}}};
    StockLevels stock = {{20, {10, 2, 30}}, {100, {1, 5, 20}}, {123, {3, 1, 10}}};
    for (unsigned node : {1u, 2u}) {
        network.With(node, [&](registersim::SimulatedRegister& r) {
            r.beforeClear = nullptr;
            AddEmptiedArticles(r, today, expected, stock);
            EXPECT_TRUE(r.files[AcumuladoPLU::DatafileCode].records.empty());
            EXPECT_FALSE(r.files[AcumuladoFamilias::DatafileCode].records.empty());
        });
        EXPECT_EQ(Emptyings(node), 1u);
    }
    EXPECT_EQ(ArticleBookingIn(folder.File("cplu.f")), expected);
    EXPECT_EQ(StockIn(folder.File("stock.f")), stock);
    EXPECT_TRUE(PluFolders().empty());
    EXPECT_EQ(Tree(), std::vector<std::string>{"Total|||0.000|0.00"});

    // Nothing is left: confirming again books nothing.
    const std::string cplu = FileBytes(folder.File("cplu.f")), stockBytes = FileBytes(folder.File("stock.f"));
    EXPECT_EQ(Confirm(), "No hay nodos para consolidar");
    EXPECT_EQ(FileBytes(folder.File("cplu.f")), cplu);
    EXPECT_EQ(FileBytes(folder.File("stock.f")), stockBytes);
}

// A register that falls silent after it was received keeps its accumulators
// and its folder as received, and books nothing; the other is booked. Back on
// the line, it is booked by the next confirmation; its article has no stock
// record, so no stock is said to be updated.
TEST_F(ArticleConsolidationTest, ASilentRegisterKeepsItsAccumulators)
{
    AddRegister(1, 1, 14, 3, 2024);
    AddRegister(2, 1, 14, 3, 2024);
    Start("1, 2");
    network.Sell(1, ArticleSale(20, 1, 2.5));
    network.Sell(2, ArticleSale(555, 2, 3));
    Open();
    Receive();
    network.With(2, [](registersim::SimulatedRegister& r) { r.silent = true; });

    EXPECT_EQ(Confirm(), "Caja 1: " + TodayText() +
                             "\nCaja 2: Error al recibir: Tiempo de espera agotado; no se borr\xC3\xB3 la caja\n"
                             "Stock actualizado.");
    EXPECT_EQ(Emptyings(2), 0u);
    EXPECT_EQ(RegisterRecords(2, AcumuladoPLU::DatafileCode).size(), 1u);
    const PackedDate today = Today().Packed();
    EXPECT_EQ(ArticleBookingIn(folder.File("cplu.f")),
              (ArticleBooking{{{March13, 20}, {4, 10}}, {{today, 20}, {1, 2.5}}}));
    EXPECT_EQ(PluFolders(), std::vector<std::string>{"2.plu"});
    EXPECT_EQ(folder.Read("2.plu/estado"), "Recibida\n");
    EXPECT_EQ(Tree()[0], "2|Todos los art\xC3\xAD" "culos||2.000|3.00");

    network.With(2, [](registersim::SimulatedRegister& r) { r.silent = false; });
    const StockLevels stock = StockIn(folder.File("stock.f"));
    EXPECT_EQ(Confirm(), "Caja 2: " + TodayText() + "\n");
    EXPECT_EQ(ArticleBookingIn(folder.File("cplu.f")),
              (ArticleBooking{{{March13, 20}, {4, 10}}, {{today, 20}, {1, 2.5}}, {{today, 555}, {2, 3}}}));
    EXPECT_EQ(StockIn(folder.File("stock.f")), stock) << "stock.f is not extended";
    EXPECT_EQ(Emptyings(2), 1u);
}

// A reception cut short keeps what came in, shown and marked after the
// register's error; its register is neither emptied nor booked until it is
// received whole. The printout gives the error row as a total of zeros.
TEST_F(ArticleConsolidationTest, ARegisterWhoseTransferFailedIsMarkedAndNeitherEmptiedNorBooked)
{
    AddRegister(2, 1, 14, 3, 2024).silentFromCommand = 3;  // f and one n are answered
    Start("2");
    for (uint64_t code : {20, 100, 123, 200})
        network.Sell(2, ArticleSale(code, 1, 1));
    const std::string cplu = FileBytes(folder.File("cplu.f"));
    Open();
    Receive();
    EXPECT_EQ(folder.Read("2.plu/estado"), "Recibiendo\n");
    EXPECT_EQ(Tree(), (std::vector<std::string>{
                          "2|Error|Tiempo de espera agotado|0.000|0.00",
                          "2|Error|Recepci\xC3\xB3n incompleta|2.000|2.00",
                          "  2|100|Az\xC3\xBA" "car|1.000|1.00",
                          "  2|20|Yerba|1.000|1.00",
                          "Total|||2.000|2.00",
                      }));
    const std::vector<std::string> printed = Printed();
    EXPECT_EQ(std::vector<std::string>(printed.begin() + 2, printed.end()),
              (std::vector<std::string>{"2 Total 0.000 0.00", "2 100 Az\xC3\xBA" "car 1.000 1.00",
                                        "2 20 Yerba 1.000 1.00", "2 Total 2.000 2.00", "Total 2.000 2.00"}));

    network.With(2, [](registersim::SimulatedRegister& r) { r.silent = false; });
    network.ClearFrames();
    EXPECT_EQ(Confirm(), "Caja 2: Recepci\xC3\xB3n incompleta; no se borr\xC3\xB3 la caja\n");
    EXPECT_EQ(CommandTrace(), "") << "nothing is asked of it";
    EXPECT_EQ(FileBytes(folder.File("cplu.f")), cplu);

    // Received whole, it is emptied and booked with all four articles.
    Receive();
    EXPECT_EQ(Confirm(), "Caja 2: " + TodayText() + "\nStock actualizado.");
    EXPECT_EQ(ArticleBookingIn(folder.File("cplu.f")).size(), 5u);
    EXPECT_EQ(Emptyings(2), 1u);
}

// A register that is no target, though chosen, is not asked anything and
// gets a warning; the folder of one that stopped being a target is kept and
// shown, and the confirmation neither empties nor books it. Register 1, a
// target, goes on as usual.
TEST_F(ArticleConsolidationTest, ARegisterThatIsNoTargetIsNeitherReceivedNorEmptiedNorBooked)
{
    AddRegister(1, 1, 14, 3, 2024);
    AddRegister(2, 1, 14, 3, 2024);
    AddRegister(3, 1, 14, 3, 2024);
    Start("1");
    network.Sell(1, ArticleSale(20, 1, 2.5));
    network.Sell(2, ArticleSale(100, 2, 3));
    network.Sell(3, ArticleSale(123, 1, 4));
    // Received whole when register 3 was a target.
    ASSERT_TRUE(MakeDirectory("3.plu"));
    WriteFileBytes("3.plu/estado", "Recibida\n");
    AcumuladoPLU received;
    received.Codigo = CodeOf(123);
    received.Cantidad = 1;
    received.Monto = 4;
    ASSERT_TRUE(WriteRecords<AcumuladoPLU>("3.plu/acumplu.f", {received}));

    Open();
    const std::vector<std::string> third = {
        "3|Advertencia|No est\xC3\xA1 en la lista de cajas|1.000|4.00",
        "  3|123|Caf\xC3\xA9|1.000|4.00",
    };
    EXPECT_EQ(Tree(), (std::vector<std::string>{third[0], third[1], "Total|||1.000|4.00"}));
    network.ClearFrames();
    Receive({1, 2, 3});
    for (const registersim::LineFrame& frame : dialogtest::LinkDialogTest::Commands())
        EXPECT_EQ(frame.mask, NodeBit(1)) << frame.command << " to " << frame.mask;
    EXPECT_EQ(PluFolders(), (std::vector<std::string>{"1.plu", "3.plu"}));
    EXPECT_EQ(folder.Read("3.plu/estado"), "Recibida\n");
    EXPECT_EQ(Tree(), (std::vector<std::string>{
                          "2|Advertencia|No est\xC3\xA1 en la lista de cajas|0.000|0.00",
                          "3|Advertencia|No est\xC3\xA1 en la lista de cajas|0.000|0.00",
                          "1|Todos los art\xC3\xAD" "culos||1.000|2.50",
                          "  1|20|Yerba|1.000|2.50",
                          third[0],
                          third[1],
                          "Total|||2.000|6.50",
                      }));

    EXPECT_EQ(Confirm(), "Caja 1: " + TodayText() +
                             "\nCaja 3: No est\xC3\xA1 en la lista de cajas; no se borr\xC3\xB3 la caja\n"
                             "Stock actualizado.");
    for (unsigned node : {2u, 3u}) {
        EXPECT_EQ(Emptyings(node), 0u) << node;
        EXPECT_EQ(RegisterRecords(node, AcumuladoPLU::DatafileCode).size(), 1u) << node;
    }
    EXPECT_EQ(ArticleBookingIn(folder.File("cplu.f")),
              (ArticleBooking{{{March13, 20}, {4, 10}}, {{Today().Packed(), 20}, {1, 2.5}}}));
    EXPECT_EQ(PluFolders(), std::vector<std::string>{"3.plu"});
    EXPECT_EQ(folder.Read("3.plu/estado"), "Recibida\n");
    EXPECT_EQ(Tree(), (std::vector<std::string>{third[0], third[1], "Total|||1.000|4.00"}));
}

// An F whose reply was not read. The register is booked once, and only once
// it is known to have emptied its accumulators: in the same run a status
// that showed the F done tells, else (and across runs, whose link is gone)
// an article received that is no longer in the register. Every article still
// there leaves it open, whatever the quantities (a return, or a new sale of
// every article received): nothing is booked, the folder stays Cerrando and
// the summary says so, this run and the next. A folder an earlier run left is
// settled first, and the register is then received and emptied in the same
// run, so that what it sold since is booked too or said to be left.
struct UnreadReply {
    const char* name;
    bool oneArticle;      // it sold article 123 alone, else 123 and 20
    bool earlierRun;      // the F went out in an earlier run that ended before its reply was read
    bool emptied;         // it empties its accumulators at the F (else it never hears it)
    bool replyLost;       // its reply is lost, its status showing the F done
    bool statusLost;      // its status replies to the F come garbled: the link cannot tell
    unsigned silentFrom;  // it falls silent at that command of the confirmation
    std::vector<registersim::ArticleSale> since;  // sold after the F came (in this run, as the next command comes)
    // What follows ("%s" is today's date).
    const char* summary;
    ArticleTotalsByCode booked;  // under today's date
    ArticleTotalsByCode held;    // what the register holds at the end
    size_t emptyings;
    bool folderLeft;  // Cerrando
};

void PrintTo(const UnreadReply& reply, std::ostream* out)
{
    *out << reply.name;
}

class UnreadEmptyingReplyTest : public ArticleConsolidationTest, public ::testing::WithParamInterface<UnreadReply> {};

TEST_P(UnreadEmptyingReplyTest, TheRegisterIsBookedOnceOnlyWhenKnownToBeEmptied)
{
    const UnreadReply& row = GetParam();
    const PackedDate today = Today().Packed();
    AddRegister(4, 1, 14, 3, 2024);
    Start("4");
    network.Sell(4, ArticleSale(123, 2, 0.5));
    if (!row.oneArticle)
        network.Sell(4, ArticleSale(20, 1, 1.25));
    Open();
    Receive();

    if (row.earlierRun) {
        // The earlier run wrote Cerrando, sent the F and ended.
        ASSERT_TRUE(WriteFolderState("4.plu", FolderState{FolderStep::Closing}));
        if (row.emptied) {
            CommLink link(NodeBit(4), nullptr);
            ASSERT_TRUE(link.ClearFile(AcumuladoPLU::DatafileCode));
        }
        for (const registersim::ArticleSale& sale : row.since)
            network.Sell(4, sale);
        Reopen();
        EXPECT_EQ(Tree()[0].rfind("4|Advertencia|Borrado sin confirmar|", 0), 0u) << Tree()[0];
        network.ClearFrames();
        Receive();
        EXPECT_EQ(CommandTrace(), "") << "a folder that may hold what only it holds is never received into";
    }
    network.With(4, [&row](registersim::SimulatedRegister& r) {
        r.silentFromCommand = row.silentFrom;
        if (row.earlierRun)
            return;
        r.loseClearReplies = row.replyLost ? 1 : 0;
        if (row.statusLost)
            r.beforeClear = [&r](int) { r.badLengthReplies = 3; };
        // The F and its retransmissions are lost, or heard; the sales since
        // come with the next command.
        auto fCame = std::make_shared<bool>(false);
        auto sold = std::make_shared<bool>(false);
        r.beforeCommand = [&r, &row, fCame, sold](char command) {
            if (command == CmdClearFile) {
                if (!*fCame && !row.emptied)
                    r.loseCommands = 4;
                *fCame = true;
            } else if (*fCame && !*sold) {
                *sold = true;
                for (const registersim::ArticleSale& sale : row.since)
                    registersim::AddArticleSale(r, sale);
            }
        };
    });

    std::string summary = row.summary;
    if (summary.find("%s") != std::string::npos)
        summary.replace(summary.find("%s"), 2, TodayText());
    EXPECT_EQ(Confirm(), summary);
    ArticleBooking expected = {{{March13, 20}, {4, 10}}};
    for (const auto& article : row.booked)
        expected[ArticleKey{today, article.first}] = article.second;
    EXPECT_EQ(ArticleBookingIn(folder.File("cplu.f")), expected);
    EXPECT_EQ(HeldArticles(4), row.held);
    EXPECT_EQ(Emptyings(4), row.emptyings);
    EXPECT_EQ(PluFolders(), row.folderLeft ? std::vector<std::string>{"4.plu"} : std::vector<std::string>{});
    if (!row.folderLeft)
        return;
    EXPECT_EQ(folder.Read("4.plu/estado"), "Cerrando\n");

    // Open it stays: the next run, the register back on the line, asks again
    // and books nothing, nor sends an F.
    network.With(4, [](registersim::SimulatedRegister& r) {
        r.silent = false;
        r.loseCommands = 0;
        r.beforeCommand = nullptr;
        r.beforeClear = nullptr;
    });
    Reopen();
    network.ClearFrames();
    EXPECT_EQ(Confirm(), "Caja 4: Borrado sin confirmar: la caja tiene todos los art\xC3\xAD" "culos recibidos\n");
    EXPECT_EQ(Commands(CmdClearFile), 0u);
    EXPECT_EQ(ArticleBookingIn(folder.File("cplu.f")), expected);
    EXPECT_EQ(folder.Read("4.plu/estado"), "Cerrando\n");
}

const char* const BookedSummary = "Caja 4: %s\nStock actualizado.";
const char* const AllStillThere =
    "Caja 4: Error borrando: Tiempo de espera agotado; borrado sin confirmar: la caja tiene todos los "
    "art\xC3\xAD" "culos recibidos\n";
const char* const EarlierAllStillThere = "Caja 4: Borrado sin confirmar: la caja tiene todos los art\xC3\xAD" "culos recibidos\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadEmptyingReplyTest,
    ::testing::Values(
        // In the same run.
        UnreadReply{"ReplyLostStatusShowedItDone", false, false, true, true, false, 0, {}, BookedSummary,
                    {{123, {2, 0.5}}, {20, {1, 1.25}}}, {}, 1, false},
        UnreadReply{"ReplyLostItsOnlyArticleSoldAgain", true, false, true, true, false, 0, {ArticleSale(123, 2, 0.5)},
                    BookedSummary, {{123, {2, 0.5}}}, {}, 1, false},
        UnreadReply{"ReplyLostThenSilent", false, false, true, true, false, 5, {}, BookedSummary,
                    {{123, {2, 0.5}}, {20, {1, 1.25}}}, {}, 1, false},
        UnreadReply{"NeverHeardAndAReturn", false, false, false, false, false, 0, {ArticleSale(123, -1, -0.25)},
                    AllStillThere, {}, {{123, {1, 0.25}}, {20, {1, 1.25}}}, 0, true},
        UnreadReply{"StatusLostAnArticleSoldAgain", false, false, true, false, true, 0, {ArticleSale(123, 1, 0.25)},
                    BookedSummary, {{123, {2, 0.5}}, {20, {1, 1.25}}}, {{123, {1, 0.25}}}, 1, false},
        UnreadReply{"StatusLostItsOnlyArticleSoldAgain", true, false, true, false, true, 0, {ArticleSale(123, 2, 0.5)},
                    AllStillThere, {}, {{123, {2, 0.5}}}, 1, true},
        UnreadReply{"SilentFromItsF", false, false, false, false, false, 4, {},
                    "Caja 4: Error borrando: Tiempo de espera agotado; borrado sin confirmar\n", {},
                    {{123, {2, 0.5}}, {20, {1, 1.25}}}, 0, true},
        // Across runs.
        UnreadReply{"EmptiedThenAnotherArticleSold", false, true, true, false, false, 0, {ArticleSale(100, 2, 3)},
                    BookedSummary, {{123, {2, 0.5}}, {20, {1, 1.25}}, {100, {2, 3}}}, {}, 2, false},
        UnreadReply{"EmptiedThenOneOfTwoSoldAgain", false, true, true, false, false, 0, {ArticleSale(123, 1, 0.25)},
                    BookedSummary, {{123, {3, 0.75}}, {20, {1, 1.25}}}, {}, 2, false},
        UnreadReply{"EmptiedAndNothingSoldSince", true, true, true, false, false, 0, {}, BookedSummary,
                    {{123, {2, 0.5}}}, {}, 1, false},
        UnreadReply{"EmptiedThenItsOnlyArticleSoldAgain", true, true, true, false, false, 0, {ArticleSale(123, 1, 0.25)},
                    EarlierAllStillThere, {}, {{123, {1, 0.25}}}, 1, true},
        UnreadReply{"NeverEmptiedAndAReturn", false, true, false, false, false, 0, {ArticleSale(123, -1, -0.25)},
                    EarlierAllStillThere, {}, {{123, {1, 0.25}}, {20, {1, 1.25}}}, 0, true},
        UnreadReply{"EmptiedThenSoldAndSilentOnceRead", false, true, true, false, false, 3, {ArticleSale(100, 2, 3)},
                    "Caja 4: %s; Error al recibir: Tiempo de espera agotado; no se borr\xC3\xB3 la caja\nStock actualizado.",
                    {{123, {2, 0.5}}, {20, {1, 1.25}}}, {{100, {2, 3}}}, 1, false}),
    [](const ::testing::TestParamInfo<UnreadReply>& param) { return std::string(param.param.name); });

// cplu.f or stock.f cannot be written (the files of this process are
// limited to a size): the register is emptied, but its sales reach neither
// file, its folder stays Cerrada with them and the summary says so; the next
// confirmation books them without another F, then finds nothing sold since.
struct FailedWrite {
    const char* name;
    const char* file;  // the file whose size the limit is
    long below;        // bytes under that size
};

void PrintTo(const FailedWrite& failure, std::ostream* out)
{
    *out << failure.name;
}

class FailedWriteTest : public ArticleConsolidationTest, public ::testing::WithParamInterface<FailedWrite> {};

TEST_P(FailedWriteTest, NeitherFileTakesTheSalesAndTheFolderWaitsForTheNextRun)
{
    // cplu.f larger than anything else written on the way.
    std::vector<ConsolidadoPLU> earlier;
    for (uint64_t code = 1000; code < 1030; ++code)
        earlier.push_back(BookedArticle(March13, code, 1, 1));
    ASSERT_TRUE(WriteRecords("cplu.f", earlier));
    const std::string cplu = FileBytes(folder.File("cplu.f")), stock = FileBytes(folder.File("stock.f"));
    AddRegister(1, 1, 14, 3, 2024);
    Start("1");
    network.Sell(1, ArticleSale(123, 1, 2));
    network.Sell(1, ArticleSale(20, 2, 1));
    Open();
    Receive();

    std::string summary;
    {
        FileSizeLimit limit(FileBytes(folder.File(GetParam().file)).size() - GetParam().below);
        summary = Confirm();
    }
    EXPECT_TRUE(std::regex_match(summary, std::regex("Caja 1: " + TodayText() + "; no se pudo consolidar \\(.+\\)\n")))
        << summary;
    EXPECT_EQ(Emptyings(1), 1u);
    CloseAllDatafiles();
    EXPECT_EQ(FileBytes(folder.File("cplu.f")), cplu);
    EXPECT_EQ(FileBytes(folder.File("stock.f")), stock);
    char state[64];
    std::snprintf(state, sizeof state, "Cerrada %08X pc\n", static_cast<unsigned>(Today().Packed()));
    EXPECT_EQ(folder.Read("1.plu/estado"), state);
    EXPECT_EQ(FolderNames(folder.File("1.plu")), (std::vector<std::string>{"acumplu.f", "estado"}));

    Reopen();
    EXPECT_EQ(Tree()[0], "1|Advertencia|Borrada en caja, falta consolidar|3.000|3.00");
    network.ClearFrames();
    EXPECT_EQ(Confirm(), "Caja 1: " + TodayText() + "\nStock actualizado.");
    EXPECT_EQ(CommandTrace(), "f1") << "booked without another F; then only asked what it sold since";
    EXPECT_EQ(ArticleBookingIn(folder.File("cplu.f")).size(), 32u);
    EXPECT_EQ(std::get<0>(StockIn(folder.File("stock.f"))[20]), 8);
    EXPECT_TRUE(PluFolders().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, FailedWriteTest,
    ::testing::Values(FailedWrite{"CpluCannotGrow", "cplu.f", 0}, FailedWrite{"StockCannotBeCopied", "stock.f", 1}),
    [](const ::testing::TestParamInfo<FailedWrite>& param) { return std::string(param.param.name); });

}  // namespace
