// The article search over a plu.f written beforehand, run modally as its
// callers run it: what it lists and counts under a search, the code it leaves
// for the caller, and that it writes nothing.
#include "editors/uiSearchPLU.h"

#include "EditorTestSupport.h"

#include <cstdio>
#include <filesystem>

namespace {

using editortest::ColumnTexts;

// Copies the description with snprintf, so a description longer than the field is cut short but
// still terminated. The default price of 1.0 is what the price test later reads back as "1.00".
PLU PricedArticle(double code, const char* description, double price = 1.0)
{
    PLU article(code);
    std::snprintf(article.Descripcion, sizeof article.Descripcion, "%s", description);
    article.Precio = price;
    return article;
}

class SearchPLUTest : public editortest::EditorTest {
protected:
    // Returns the code column of each row as text, in the order the view shows the rows.
    std::vector<std::string> Codes(uiSearchPLU& search)
    {
        return ColumnTexts(search.View(), search.Columns().code);
    }
};

// The articles are written in this order, but the list is expected in ascending numeric code
// order: 7, 8, 9, 12, 312, 1200.
const std::vector<PLU> Articles = {PricedArticle(12, "Yerba"), PricedArticle(312, "Az\xA3" "car"),  // Azúcar
                                   PricedArticle(1200, "Harina"), PricedArticle(7, "LECHE ENTERA"),
                                   PricedArticle(8, "Galletas x12"), PricedArticle(9, "A\xA5" "O NUEVO")};  // AÑO

TEST_F(SearchPLUTest, ListsAndCountsTheArticlesTheFilterLetsThrough)
{
    WriteFile(Articles);
    uiSearchPLU search;
    editortest::Shown<uiSearchPLU> shown(search);
    EXPECT_EQ(search.get_title(), "Búsqueda de Artículos");
    // Rows are sorted by code as numbers, not as text, so "12" comes before "312" and "1200", and
    // "7" comes before all three.
    EXPECT_EQ(Codes(search), (std::vector<std::string>{"7", "8", "9", "12", "312", "1200"}));
    EXPECT_EQ(search.CountLabel().get_text(), "6 artículos de 6.");
    struct Case {
        const char* filter;
        guint key;  // 0: "B_uscar"
        std::vector<std::string> codes;
        const char* count;
    };
    // The cases run one after another on the same dialog, so each starts from the list the
    // previous case left. "12" matches codes 12, 312 and 1200, and also 8 through "x12" in its
    // description. Counts of 0 and 1 use the singular "artículo".
    const Case cases[] = {
        {"12", 0, {"8", "12", "312", "1200"}, "4 artículos de 6."},
        {"leche", GDK_Return, {"7"}, "1 artículo de 6."},
        {"año", GDK_KP_Enter, {"9"}, "1 artículo de 6."},
        // Other keys do not search.
        {"harina", GDK_a, {"9"}, "1 artículo de 6."},
        {"", 0, {"7", "8", "9", "12", "312", "1200"}, "6 artículos de 6."},
        {"sal", 0, {}, "0 artículo de 6."},
    };
    // A failure message names the filter of the case being run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        search.SearchEntry().set_text(c.filter);
        // A key of 0 means clicking the button; any other key is released with the entry focused.
        if (c.key == 0) {
            search.SearchButton().clicked();
        } else {
            search.SearchEntry().grab_focus();
            // The "harina" case releases GDK_a, and the list of the "año" case stays in place.
            editortest::ReleaseKey(search, c.key);
        }
        // Pending events are handled before the view is read.
        gui::Flush();
        EXPECT_EQ(Codes(search), c.codes);
        EXPECT_EQ(search.CountLabel().get_text(), c.count);
    }
}

// The dialog is never shown here, so the constructor alone loads the list and sets the count.
TEST_F(SearchPLUTest, AnEmptyFileGivesAnEmptyList)
{
    WriteFile<PLU>({});
    uiSearchPLU search;
    EXPECT_TRUE(Codes(search).empty());
    EXPECT_EQ(search.CountLabel().get_text(), "0 artículo de 0.");
}

TEST_F(SearchPLUTest, OnlyAceptarWithARowChosenLeavesACodeForTheCaller)
{
    WriteFile(Articles);
    struct Case {
        const char* ending;
        std::string selected;
    };
    const Case cases[] = {
        {"_Aceptar", "312"},
        {"_Cancelar", ""},
        {"frame", ""},
    };
    // Each case builds a fresh dialog, so no chosen row or code carries over from the previous
    // case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ending);
        uiSearchPLU search;
        // The steps run in turn while Run(true) holds the dialog modal.
        gui::Script script;
        // Without a chosen row "_Aceptar" leaves the dialog open.
        script.Do("_Aceptar without a row", [&]() { editortest::Click(search, "_Aceptar"); });
        // Path "4" is the fifth row in code order, which is article 312.
        script.Do("a row chosen", [&]() { search.View().get_selection()->select(Gtk::TreePath("4")); });
        script.Do(c.ending, [&]() {
            if (std::string(c.ending) == "frame")
                gui::CloseFromWindowManager(search);
            else
                editortest::Click(search, c.ending);
        });
        search.Run(true);
        EXPECT_TRUE(script.Finished());
        // Cancelling or closing from the window manager leaves SelectedCode empty even though a
        // row was chosen.
        EXPECT_EQ(search.SelectedCode.raw(), c.selected);
    }
}

TEST_F(SearchPLUTest, APriceTypedIntoTheListStaysInItsCellAndNothingIsWritten)
{
    WriteFile(Articles);
    const std::string before = folder.Read("plu.f");
    uiSearchPLU search;
    editortest::Shown<uiSearchPLU> shown(search);
    // Row 0 is article 7; column 2 is the cell read back below as the price.
    editortest::TypeIn(search.View(), 0, 2, "99");
    Numerics::uiAmount price = (*search.Store()->children().begin())[search.Columns().price];
    EXPECT_EQ(price.amount.ToString(), "99.00");
    // Searching reloads the rows from plu.f, so the typed 99 gives way to the stored 1.00.
    search.SearchButton().clicked();
    price = (*search.Store()->children().begin())[search.Columns().price];
    EXPECT_EQ(price.amount.ToString(), "1.00");
    // plu.f keeps its bytes and no updates.f appears, so the typed price reached no file.
    EXPECT_EQ(folder.Read("plu.f"), before);
    EXPECT_FALSE(std::filesystem::exists("updates.f"));
}

}  // namespace
