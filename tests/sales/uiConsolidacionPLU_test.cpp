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

#include <regex>

namespace {

using namespace salestest;

const PackedDate March13 = 0x13032024;

std::string TodayText()
{
    char text[100];
    Today().Format(text, sizeof text, 3);
    return text;
}

PLU Article(uint64_t code, const char* description)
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
        ASSERT_TRUE(WriteRecords<PLU>("plu.f", {Article(20, "Yerba"), Article(100, "Az\xA3" "car"),  // Azúcar
                                                Article(123, "Caf\x82")}));                            // Café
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

// An F without a reply: the register is read again. One that emptied its
// accumulators is booked once, at once when it can be read (it is empty), on
// the next run when it cannot, and never gets a second F; one that never
// heard the F still holds every article and is emptied by the next run.
struct LostReply {
    const char* name;
    bool emptiesWithoutAnswer;  // it empties them and loses its reply
    unsigned silentFrom;        // the command from which it is silent, after the reception
};

void PrintTo(const LostReply& reply, std::ostream* out)
{
    *out << reply.name;
}

class LostEmptyingReplyTest : public ArticleConsolidationTest, public ::testing::WithParamInterface<LostReply> {};

TEST_P(LostEmptyingReplyTest, EveryRegisterIsEmptiedAndBookedOnce)
{
    const LostReply& lost = GetParam();
    AddRegister(4, 1, 14, 3, 2024).loseClearReplies = lost.emptiesWithoutAnswer ? 1 : 0;
    Start("4");
    network.Sell(4, ArticleSale(123, 2, 0.5));
    network.Sell(4, ArticleSale(20, 1, 1.25));
    Open();
    Receive();
    // At the confirmation f, n and n (its end of file) come before the F.
    network.With(4, [&lost](registersim::SimulatedRegister& r) { r.silentFromCommand = lost.silentFrom; });

    const std::string booked = "Caja 4: " + TodayText() + "\nStock actualizado.";
    if (lost.silentFrom != 0) {
        EXPECT_EQ(Confirm(), "Caja 4: Error borrando: Tiempo de espera agotado; borrado sin confirmar\n");
        EXPECT_EQ(folder.Read("4.plu/estado"), "Cerrando\n");
        EXPECT_EQ(ArticleBookingIn(folder.File("cplu.f")).size(), 1u) << "nothing booked yet";
        EXPECT_EQ(Emptyings(4), lost.emptiesWithoutAnswer ? 1u : 0u);

        // The next run, with the register back on the line.
        network.With(4, [](registersim::SimulatedRegister& r) { r.silent = false; });
        Reopen();
        EXPECT_EQ(Tree()[0], "4|Advertencia|Borrado sin confirmar|3.000|1.75");
        network.ClearFrames();
    }
    EXPECT_EQ(Confirm(), booked);
    if (lost.silentFrom != 0) {
        EXPECT_EQ(Commands('F') > 0, !lost.emptiesWithoutAnswer) << "an F only where none was heard";
    }
    const PackedDate today = Today().Packed();
    EXPECT_EQ(ArticleBookingIn(folder.File("cplu.f")),
              (ArticleBooking{{{March13, 20}, {4, 10}}, {{today, 20}, {1, 1.25}}, {{today, 123}, {2, 0.5}}}));
    EXPECT_EQ(std::get<0>(StockIn(folder.File("stock.f"))[123]), 1);
    EXPECT_TRUE(PluFolders().empty());
    EXPECT_EQ(Emptyings(4), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    AskedAgain, LostEmptyingReplyTest,
    ::testing::Values(LostReply{"EmptiedAndReadAgainAtOnce", true, 0},
                      LostReply{"EmptiedAndSilentAfterwards", true, 5},
                      LostReply{"SilentBeforeItsEmptying", false, 4}),
    [](const ::testing::TestParamInfo<LostReply>& param) { return std::string(param.param.name); });

// cplu.f or stock.f cannot be written (the files of this process are
// limited to a size): the register is emptied, but its sales reach neither
// file, its folder stays Cerrada with them and the summary says so; the next
// confirmation books them without another F.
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
    EXPECT_EQ(CommandTrace(), "") << "booked without a word to the register";
    EXPECT_EQ(ArticleBookingIn(folder.File("cplu.f")).size(), 32u);
    EXPECT_EQ(std::get<0>(StockIn(folder.File("stock.f"))[20]), 8);
    EXPECT_TRUE(PluFolders().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, FailedWriteTest,
    ::testing::Values(FailedWrite{"CpluCannotGrow", "cplu.f", 0}, FailedWrite{"StockCannotBeCopied", "stock.f", 1}),
    [](const ::testing::TestParamInfo<FailedWrite>& param) { return std::string(param.param.name); });

}  // namespace
