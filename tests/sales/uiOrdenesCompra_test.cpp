// The purchase orders over 15,000 articles: the articles whose stock is
// below their minimum with what brings each back to its maximum, the article
// search, the printed listing read back from a PDF file, and nothing written.
#include "sales/uiOrdenesCompra.h"

#include "StockArticles.h"
#include "ui/uiGridColumns.h"

namespace {

using namespace stocktest;
using editortest::Shown;

// The rows as "code|description|to buy".
std::vector<std::string> Rows(uiOrdenesCompra& window)
{
    std::vector<std::string> rows;
    const uiOrdenesCompra::ModelColumns& c = window.Columns();
    for (const Gtk::TreeModel::Row& row : window.View().get_model()->children())
        rows.push_back(Glib::ustring(row[c.code]).raw() + "|" + Glib::ustring(row[c.description]).raw() + "|" +
                       uiDoubleColumn::Format(row[c.quantity]).raw());
    return rows;
}

using PurchaseOrdersTest = StockTest;

// Below the minimum, strictly: 12 (2 of 5), 5120 (below zero) and 7002 (-1
// of 0); not 120 (at its minimum), 7001 (0 of 0), nor 7003 and 7004, which
// have no stock record. The search narrows them down, the count says of how
// many articles.
TEST_F(PurchaseOrdersTest, ListsWhatIsBelowItsMinimumWithWhatToBuy)
{
    const std::string plu = folder.Read("plu.f"), stock = folder.Read("stock.f");
    uiOrdenesCompra window;
    Shown<uiOrdenesCompra> shown(window);
    EXPECT_EQ(window.get_title(), "Ordenes de Compra");
    EXPECT_EQ(Rows(window), (std::vector<std::string>{"12|Yerba 1kg|18.000000",
                                                      "5120|Fideos tirabuzon de sem|123456793.000000",
                                                      "7002|Cami\xC3\xB3n|1.000000"}));
    EXPECT_EQ(window.CountLabel().get_text(), "3 art\xC3\xAD" "culos de 15000.");

    struct Case {
        const char* search;
        size_t rows;
        const char* count;
    };
    for (const Case& c : {Case{"12", 2, "2 art\xC3\xAD" "culos de 15000."},
                          Case{"120", 1, "1 art\xC3\xAD" "culo de 15000."},
                          Case{"camion", 1, "1 art\xC3\xAD" "culo de 15000."},
                          Case{"pan", 0, "0 art\xC3\xAD" "culo de 15000."}}) {
        SCOPED_TRACE(c.search);
        window.SearchEntry().set_text(c.search);
        window.SearchButton().clicked();
        gui::Flush();
        EXPECT_EQ(Rows(window).size(), c.rows);
        EXPECT_EQ(window.CountLabel().get_text(), c.count);
    }

    // The printout: the rows of the last search, three decimals cut to ten
    // characters.
    window.SearchEntry().set_text("");
    window.SearchButton().clicked();
    {
        editortest::PdfPrinter printer;
        editortest::Click(window, "_Imprimir");
        ReportPrinter.Release();
        const std::vector<std::string> lines = printer.Page(1);
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
                  (std::vector<std::string>{"Ordenes de Compra", "C\xC3\xB3" "digo Descripci\xC3\xB3n Compra",
                                            "12 Yerba 1kg 18.000", "5120 Fideos tirabuzon de sem 123456793.",
                                            "7002 Cami\xC3\xB3n 1.000"}));
    }

    // It writes nothing.
    editortest::Click(window, "_Aceptar");
    CloseAllDatafiles();
    EXPECT_EQ(folder.Read("plu.f"), plu);
    EXPECT_EQ(folder.Read("stock.f"), stock);
    EXPECT_FALSE(FileExists(folder.File("updates.f")));
}

}  // namespace
