// The bottle links over bottles.f and plu.f written beforehand: the list and
// the form driven as the user does, the links written and deleted, the
// bottle bits of the articles in plu.f, and the journal for each register.
#include "editors/uiEnvases.h"

#include "EditorTestSupport.h"
#include "editors/uiEnvase.h"
#include "editors/uiPLU.h"
#include "support/DiskChanges.h"
#include "support/ReopenedFile.h"
#include "support/UnflushedBox.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <tuple>

namespace {

using editortest::Boxes;
using editortest::ColumnTexts;
using editortest::Shown;

// Title the bottle-link form must carry, checked once the form is built from codes.
const char* const FormTitle = "Programación de artículos con envase";

// Builds an article from the code alone. snprintf cuts the description to the field's size and
// always ends it with a nul. The flags replace whatever the code constructor left; every other
// field keeps the constructor's value.
PLU ArticleWithFlags(double code, const char* description, uint32_t flags = 0)
{
    PLU article(code);
    std::snprintf(article.Descripcion, sizeof article.Descripcion, "%s", description);
    article.Flags = flags;
    return article;
}

// Makes a link from two article codes written as decimal text, the same form the dialog's entries
// take. For example, Link(2, 100) passes "2" and "100" to SetCodes.
BottleLink Link(unsigned article, unsigned bottle)
{
    BottleLink link;
    link.SetCodes(std::to_string(article).c_str(), std::to_string(bottle).c_str());
    return link;
}

// Soda and beer in returnable bottles of one and two litres; the soda is
// disabled, a bit the links leave alone.
const std::vector<PLU> Shop = {ArticleWithFlags(1, "Gaseosa", PLUFlag::Disabled), ArticleWithFlags(2, "Cerveza"),
                               ArticleWithFlags(100, "Envase 1 l"), ArticleWithFlags(101, "Envase 2 l")};

// These helpers read bottles.f and plu.f straight from the folder rather than through the editor,
// so each check sees what was actually written.
class EnvasesTest : public editortest::EditorTest {
protected:
    std::optional<uint32_t> Flags(unsigned code) { return FlagsIn(folder, code); }
    // Scans every record of plu.f in the given folder and matches on the stored bytes of Codigo,
    // taken from a PLU built with the same code, not on a double comparison. It returns nullopt
    // when no record has the code, so a missing article can be told from one whose flags are 0.
    std::optional<uint32_t> FlagsIn(AppFolder& in, unsigned code)
    {
        const PLU wanted(static_cast<double>(code));
        for (const PLU& article : RecordsInImage<PLU>(in.Read("plu.f")))
            if (std::memcmp(&article.Codigo, &wanted.Codigo, sizeof wanted.Codigo) == 0)
                return article.Flags;
        return std::nullopt;
    }

    std::vector<std::string> Links() { return LinksIn(folder); }
    // Each stored link becomes "article/bottle" in decimal. The list is sorted so the check does
    // not depend on the slot order in the file. The sort is by text, so "2/1099511627775" comes
    // after "0/0", and "200/101" comes before "201/100".
    std::vector<std::string> LinksIn(AppFolder& in)
    {
        std::vector<std::string> links;
        for (const BottleLink& link : RecordsInImage<BottleLink>(in.Read("bottles.f")))
            links.push_back(std::to_string(ArticleCodeValue(link.Codigo.bytes)) + "/" +
                            std::to_string(ArticleCodeValue(link.Envase.bytes)));
        std::sort(links.begin(), links.end());
        return links;
    }

    // Reads the list's store in display order. It shows the article and bottle descriptions, not
    // codes, and is not sorted, so it reports the editor's own order.
    std::vector<std::string> Rows(uiEnvases& list)
    {
        std::vector<std::string> rows;
        for (const Gtk::TreeModel::Row& row : list.Store()->children())
            rows.push_back(Glib::ustring(row[list.Columns().article]).raw() + " | " +
                           Glib::ustring(row[list.Columns().bottle]).raw());
        return rows;
    }

    // The button label chooses between a new link and an edit. For "_Editar" the tests select a
    // row first.
    void RunForm(uiEnvases& list, const char* button, const char* article, const char* bottle)
    {
        editortest::RunLinkForm<uiEnvase>(list, button, article, bottle);
    }

    // The box helper answers the confirmation. Exactly one box is expected, so a deletion that
    // also reported an error would fail here.
    void Delete(uiEnvases& list, int row)
    {
        Boxes yes;
        editortest::ClickWithRow(list, list.View(), row, "_Borrar");
        EXPECT_EQ(yes.Shown(), std::vector<std::string>{"question: Está seguro de querer borrar esa entrada?"});
    }
};

// The file holds five links. Only those whose article and bottle are both in plu.f are listed, and
// bottles.f is left as it was.
TEST_F(EnvasesTest, ListsTheLinksWhoseTwoArticlesExistByTheirDescriptionsInKeyOrder)
{
    WriteFile(Shop);
    // Slots out of key order; 999 and 7 are not articles.
    WriteFile<BottleLink>({Link(2, 100), Link(1, 101), Link(5, 999), Link(1, 100), Link(7, 100)});
    uiEnvases list;
    Shown<uiEnvases> shown(list);
    EXPECT_EQ(list.get_title(), "Programación de Envases");
    std::vector<std::string> titles;
    for (Gtk::TreeViewColumn* column : list.View().get_columns())
        titles.push_back(column->get_title().raw());
    // The third column has an empty title; every column of the view is read, not only the two with
    // data.
    EXPECT_EQ(titles, (std::vector<std::string>{"Artículo", "Envase", ""}));
    // Key order puts article 1's links first, although the file holds 2/100 first.
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"Gaseosa | Envase 1 l", "Gaseosa | Envase 2 l",
                                                    "Cerveza | Envase 1 l"}));
    EXPECT_EQ(Links(), (std::vector<std::string>{"1/100", "1/101", "2/100", "5/999", "7/100"}));
}

// Starts from an empty bottles.f, so every link and mark comes from the form.
TEST_F(EnvasesTest, TheArticleKeepsItsBottleMarkUntilItsLastLinkIsDeletedAndEveryDeletionIsJournalled)
{
    WriteFile(Shop);
    WriteFile<BottleLink>({});
    uiEnvases list;
    Shown<uiEnvases> shown(list);

    // Each accepted link marks its article HasBottle and its bottle Bottle in plu.f.
    RunForm(list, "_Nuevo", "1", "100");
    RunForm(list, "_Nuevo", "1", "101");
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"Gaseosa | Envase 1 l", "Gaseosa | Envase 2 l"}));
    EXPECT_EQ(Links(), (std::vector<std::string>{"1/100", "1/101"}));
    // The link adds HasBottle on top of the Disabled bit the soda already had.
    EXPECT_EQ(Flags(1), PLUFlag::Disabled | PLUFlag::HasBottle);
    EXPECT_EQ(Flags(100), PLUFlag::Bottle);
    EXPECT_EQ(Flags(101), PLUFlag::Bottle);

    // One of two links: the other still ties the soda to a bottle.
    Delete(list, 0);
    // Deleting row 0 removes 1/100; the 1/101 link keeps the soda marked.
    EXPECT_EQ(Rows(list), std::vector<std::string>{"Gaseosa | Envase 2 l"});
    EXPECT_EQ(Flags(1), PLUFlag::Disabled | PLUFlag::HasBottle);

    // The last one: the soda loses the mark, the bottles keep theirs.
    Delete(list, 0);
    // The journal checked below holds article 1 once, and last, because its final write cleared
    // the mark after both deletions. Bottles 100 and 101 appear from their first write only.
    EXPECT_TRUE(Rows(list).empty());
    EXPECT_TRUE(Links().empty());
    // Only HasBottle goes; Disabled survives every rewrite of the record.
    EXPECT_EQ(Flags(1), PLUFlag::Disabled);
    EXPECT_EQ(Flags(100), PLUFlag::Bottle);
    EXPECT_EQ(Flags(101), PLUFlag::Bottle);

    // A later entry of a key replaces the earlier one.
    EXPECT_EQ(editortest::JournalOfAllFiles(),
              editortest::ForBothRegisters({"11 C 100", "11 C 101", "13 D 1/100", "13 D 1/101", "11 C 1"}));
}

// Runs three edits on one link and checks the links, the marks and the journal after each.
TEST_F(EnvasesTest, EditingALinkReplacesItAndMovesTheMarksWithIt)
{
    WriteFile(Shop);
    WriteFile<BottleLink>({Link(1, 100)});
    // Copies Shop and sets the bits that link 1/100 stands for. plu.f then starts as if the link
    // had been entered through the form.
    std::vector<PLU> marked = Shop;
    marked[0].SetFlag(PLUFlag::HasBottle);
    marked[2].SetFlag(PLUFlag::Bottle);
    // Overwrites the plain Shop written above, so the marked articles are what the editor reads.
    WriteFile(marked);
    uiEnvases list;
    Shown<uiEnvases> shown(list);

    // Unchanged: the link and both articles are written again.
    list.View().get_selection()->select(Gtk::TreePath("0"));
    // Even with codes unchanged, the link and both of its articles are written again, so each gets
    // a journal entry.
    RunForm(list, "_Editar", "1", "100");
    EXPECT_EQ(Links(), std::vector<std::string>{"1/100"});
    EXPECT_EQ(editortest::JournalOfAllFiles(),
              editortest::ForBothRegisters({"13 C 1/100", "11 C 1", "11 C 100"}));

    // Another bottle: the soda stays marked, both bottles are bottles.
    list.View().get_selection()->select(Gtk::TreePath("0"));
    // Article 100 keeps Bottle after losing its link; the marks shown here are only ever added to
    // bottles.
    RunForm(list, "_Editar", "1", "101");
    EXPECT_EQ(Links(), std::vector<std::string>{"1/101"});
    EXPECT_EQ(Flags(1), PLUFlag::Disabled | PLUFlag::HasBottle);
    EXPECT_EQ(Flags(100), PLUFlag::Bottle);
    EXPECT_EQ(Flags(101), PLUFlag::Bottle);

    // Another article: the soda, left without a link, loses its mark.
    list.View().get_selection()->select(Gtk::TreePath("0"));
    // Only article 2 is listed now, because the list shows links whose two articles exist.
    RunForm(list, "_Editar", "2", "101");
    EXPECT_EQ(Links(), std::vector<std::string>{"2/101"});
    EXPECT_EQ(Rows(list), std::vector<std::string>{"Cerveza | Envase 2 l"});
    EXPECT_EQ(Flags(1), PLUFlag::Disabled);
    EXPECT_EQ(Flags(2), PLUFlag::HasBottle);
    // The three edits give 13 C 1/100, 11 C 1, 11 C 100, then 13 D 1/100, 13 C 1/101, 11 C 1, 11 C
    // 101, then 13 D 1/101, 13 C 2/101, 11 C 1, 11 C 2, 11 C 101. Keeping each key's latest entry,
    // placed at its latest position, leaves the expected sequence, with 11 C 100 first because it
    // was never rewritten.
    EXPECT_EQ(editortest::JournalOfAllFiles(),
              editortest::ForBothRegisters({"11 C 100", "13 D 1/100", "13 D 1/101", "13 C 2/101", "11 C 1",
                                            "11 C 2", "11 C 101"}));
}

// Form input that is not a usable code is refused, and a form left empty links code 0.
TEST_F(EnvasesTest, CodesThatAreNoArticleCodeAreRefusedAndAnEmptyFormLinksCodeZero)
{
    WriteFile(Shop);
    WriteFile<BottleLink>({});
    uiEnvases list;
    Shown<uiEnvases> shown(list);
    struct Case {
        const char* article;
        const char* bottle;
        std::vector<std::string> messages;
        std::vector<std::string> links;
    };
    // 1099511627775 is the largest code taken, and one more is refused. A 14-digit bottle, text,
    // and a minus sign are also refused, each with a message naming the field and the text.
    const Case cases[] = {
        {"abc", "100", {"error: Código de artículo inválido: abc"}, {}},
        {"1", "12345678901234", {"error: Código de envase inválido: 12345678901234"}, {}},
        {"1099511627776", "100", {"error: Código de artículo inválido: 1099511627776"}, {}},
        {"-1", "100", {"error: Código de artículo inválido: -1"}, {}},
        // Codes of no article are linked all the same; the list shows only
        // links of articles on file.
        {"", "", {}, {"0/0"}},
        {" 2 ", "1099511627775", {}, {"0/0", "2/1099511627775"}},
    };
    // All cases share one list and one bottles.f, so the expected links add up case after case.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.article) + "/" + c.bottle);
        Boxes boxes;
        RunForm(list, "_Nuevo", c.article, c.bottle);
        EXPECT_EQ(boxes.Shown(), c.messages);
        EXPECT_EQ(Links(), c.links);
        // No row ever appears: 0/0 has no articles, and bottle 1099511627775 is no article
        // although article 2 is.
        EXPECT_TRUE(Rows(list).empty());
    }
    // 2/1099511627775 marks article 2, so it is journalled. 0/0 touches no article, so plu.f gets
    // no entry for it.
    EXPECT_EQ(editortest::JournalOfAllFiles(),
              editortest::ForBothRegisters({"13 C 0/0", "13 C 2/1099511627775", "11 C 2"}));
}

// Drives the form the way a user would: typing, keys, and the article search cancelled and then
// accepted.
TEST_F(EnvasesTest, TheFormShowsTheDescriptionsOfItsCodesAndFindsArticlesWithTheSearch)
{
    WriteFile(Shop);
    WriteFile<BottleLink>({});
    // Built straight from the codes "1" and "". The article's description is looked up at once,
    // and the empty bottle code shows nothing.
    uiEnvase form("1", "");
    EXPECT_EQ(form.get_title(), FormTitle);
    EXPECT_EQ(form.ArticleEntry().get_max_length(), 15);
    EXPECT_EQ(form.ArticleDescription().get_text(), "Gaseosa");
    EXPECT_EQ(form.BottleDescription().get_text(), "");

    // The steps run in order while form.Run below is running. The When steps wait until the search
    // window is open, and Finished confirms every step ran.
    gui::Script script;
    // Return shows the description of what is typed; other keys do not.
    script.Do("type 555 and a", [&]() {
        form.BottleEntry().set_text("555");
        form.BottleEntry().grab_focus();
        // Releasing a letter key leaves the bottle description empty, as the next step checks.
        editortest::ReleaseKey(form, GDK_a);
    });
    script.Do("check and press Return", [&]() {
        EXPECT_EQ(form.BottleDescription().get_text(), "");
        editortest::ReleaseKey(form, GDK_Return);
        // 555 is not in plu.f, so Return shows the missing-article text instead of a description.
        EXPECT_EQ(form.BottleDescription().get_text(), "(no existe)");
    });
    // The search, cancelled, leaves the entry alone; accepted, it fills it.
    script.Do("search, cancelled", [&]() { form.SearchBottleButton().clicked(); });
    // The step waits for the search window before clicking Cancelar in it.
    script.When(
        "the search", []() { return gui::FindWindow("Búsqueda de Artículos") != nullptr; },
        [&]() { editortest::Click(*gui::FindWindow("Búsqueda de Artículos"), "_Cancelar"); });
    script.Do("search again", [&]() {
        EXPECT_EQ(form.BottleEntry().get_text(), "555");
        form.SearchBottleButton().clicked();
    });
    script.When(
        "the search again", []() { return gui::FindWindow("Búsqueda de Artículos") != nullptr; },
        [&]() {
            Gtk::Window* search = gui::FindWindow("Búsqueda de Artículos");
            std::vector<Gtk::TreeView*> views = gui::FindWidgets<Gtk::TreeView>(*search);
            // Row 3 of the search's first tree view is article 101 here: Shop's codes listed as 1,
            // 2, 100, 101. The accepted entry below confirms it.
            views[0]->get_selection()->select(Gtk::TreePath("3"));
            editortest::Click(*search, "_Aceptar");
        });
    script.Do("accept", [&]() {
        EXPECT_EQ(form.BottleEntry().get_text(), "101");
        EXPECT_EQ(form.BottleDescription().get_text(), "Envase 2 l");
        // Accepting writes link 1/101, which is checked after Run returns.
        form.AcceptButton().clicked();
    });
    form.Run(true);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(Links(), std::vector<std::string>{"1/101"});
}

// A file of 100 links, for articles 200 to 299 each with bottle 100, is full. A new link is
// refused, but an edit reuses its slot.
TEST_F(EnvasesTest, AFullFileRefusesANewLinkButTakesAChangedOne)
{
    std::vector<PLU> articles = Shop;
    std::vector<BottleLink> links;
    for (unsigned code = 200; code < 300; ++code) {
        articles.push_back(ArticleWithFlags(code, "Agua"));
        links.push_back(Link(code, 100));
    }
    WriteFile(articles);
    WriteFile(links);
    uiEnvases list;
    Shown<uiEnvases> shown(list);
    {
        Boxes boxes;
        // The refusal names the file's capacity, 100 records, and nothing reaches the journal.
        RunForm(list, "_Nuevo", "1", "100");
        EXPECT_EQ(boxes.Shown(), std::vector<std::string>{"error: No se pudo escribir envase (Envases: Base de "
                                                          "datos llena (100 registros): Error de escritura)"});
    }
    EXPECT_EQ(OnDisk<BottleLink>().size(), 100u);
    EXPECT_TRUE(editortest::JournalOfAllFiles().empty());
    {
        Boxes boxes;
        list.View().get_selection()->select(Gtk::TreePath("0"));
        // Row 0 is 200/100, because articles 1 and 2 have no links. The edit replaces it without
        // needing a free slot.
        RunForm(list, "_Editar", "200", "101");
        EXPECT_TRUE(boxes.seen.empty());
    }
    EXPECT_EQ(OnDisk<BottleLink>().size(), 100u);
    // Sorted by text, 200/101 comes before every 201/... to 299/... entry.
    EXPECT_EQ(Links().front(), "200/101");
}

// Opening bottles.f read-only makes the deletion fail. Both the list and the file must keep both
// links.
TEST_F(EnvasesTest, ADeletionTheFileRefusesIsReportedAndNothingChanges)
{
    WriteFile(Shop);
    WriteFile<BottleLink>({Link(1, 100), Link(2, 100)});
    const std::string before = folder.Read("bottles.f");
    uiEnvases list;
    Shown<uiEnvases> shown(list);
    Boxes yes;
    {
        ReopenedFile unwritable("bottles.f", O_RDONLY);
        ASSERT_EQ(unwritable.Count(), 1u);
        editortest::ClickWithRow(list, list.View(), 0, "_Borrar");
    }
    // Two boxes: the confirmation, then the error.
    ASSERT_EQ(yes.seen.size(), 2u);
    // rfind at position 0 returning 0 is a starts-with check; the rest of the message depends on
    // the file layer.
    EXPECT_EQ(yes.Shown()[1].rfind("error: No se pudo borrar: (bottles.f", 0), 0u) << yes.Shown()[1];
    EXPECT_EQ(Rows(list).size(), 2u);
    EXPECT_EQ(folder.Read("bottles.f"), before);
    EXPECT_TRUE(editortest::JournalOfAllFiles().empty());
}

// A deletion in the list and the article mark it clears are one run: what
// went wrong with either is said once, naming the link.
TEST_F(EnvasesTest, ADeletionThatGoesWrongSaysSoInOneBox)
{
    // Each case names the flushes to fail, whether the journal is read-only, the expected start of
    // the error box, and the expected journal.
    struct Case {
        const char* name;
        std::vector<std::string> failingFlushes;
        bool journalRefuses;
        std::string said;  // the start of the box after the question
        std::vector<std::string> journal;
    };
    // A successful deletion journals the link's removal and the rewrite of article 1 that clears
    // its mark.
    const std::vector<std::string> journalled = editortest::ForBothRegisters({"13 D 1/100", "11 C 1"});
    const Case cases[] = {
        {"the journal refusing", {}, true, "error: No se pudo anotar el cambio de envase 1/100 para las cajas: (updates.f",
         {}},
        {"plu.f not flushed", {"plu.f"}, false, UnflushedBox({"plu.f"}, "envase 1/100"), journalled},
        {"neither flushed", {"bottles.f", "plu.f"}, false, UnflushedBox({"bottles.f", "plu.f"}, "envase 1/100"),
         journalled},
    };
    // Each case gets a fresh folder, so no link or flag carries over from the previous one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppFolder here;
        std::vector<PLU> articles = Shop;
        // Article 1 starts marked, so the deletion must also clear the mark in plu.f.
        articles[0].Flags |= PLUFlag::HasBottle;
        WriteFileBytes("plu.f", RecordFileImage(articles));
        WriteFileBytes("bottles.f", RecordFileImage<BottleLink>({Link(1, 100)}));
        uiEnvases list;
        Shown<uiEnvases> shown(list);
        Boxes yes;
        {
            // The read-only journal and the failing flushes last only until the closing brace, so
            // they affect only the click.
            std::optional<ReopenedFile> readOnlyJournal;
            if (c.journalRefuses)
                readOnlyJournal.emplace("updates.f", O_RDONLY);
            editortest::FailingFlushes failing(c.failingFlushes);
            editortest::ClickWithRow(list, list.View(), 0, "_Borrar");
        }
        // In every case the link and the mark are gone from the files. Only the box and the
        // journal differ: a refusing journal leaves it empty although both files changed.
        ASSERT_EQ(yes.seen.size(), 2u) << ::testing::PrintToString(yes.Shown());
        EXPECT_EQ(yes.Shown()[1].rfind(c.said, 0), 0u) << yes.Shown()[1];
        EXPECT_TRUE(Rows(list).empty());
        EXPECT_TRUE(LinksIn(here).empty());
        EXPECT_EQ(FlagsIn(here, 1), PLUFlag::Disabled);
        EXPECT_EQ(editortest::JournalOfAllFiles(), c.journal);
    }
}

// An "Aceptar" that goes wrong says so in as few boxes as it takes: a
// refusal, then what the files took and may have lost (the files whose flush
// failed, or else the journal's refusal) in one box. Each file is flushed
// whatever the other's flush did, and the list shows what they hold.
TEST_F(EnvasesTest, AnAcceptThatGoesWrongSaysSoOnceAndFlushesEachFile)
{
    // A failing "Aceptar" for a new link 2/101 is checked case by case: the boxes, whether each
    // file changed and was flushed afterwards, the flags of article 2 and bottle 101, and the
    // journal.
    struct Case {
        const char* name;
        std::vector<std::string> failingFlushes;
        const char* readOnly;  // "": none
        std::vector<std::string> said;  // the start of each box
        bool linksFlushed;
        bool articlesChanged;
        bool articlesFlushed;
        std::optional<uint32_t> articleFlags;
        std::vector<std::string> journal;
    };
    // A full success journals the link, then article 2 and bottle 101, in that order.
    const std::vector<std::string> journalled = editortest::ForBothRegisters({"13 C 2/101", "11 C 2", "11 C 101"});
    // In the last case plu.f is read-only. The article write is refused, so neither 2 nor 101 is
    // marked (flags 0), but the link was already written and journalled, and its unflushed file
    // gets a second box.
    const Case cases[] = {
        {"bottles.f not flushed", {"bottles.f"}, "", {UnflushedBox({"bottles.f"}, "envase 2/101")}, false, true,
         true, PLUFlag::HasBottle, journalled},
        {"plu.f not flushed", {"plu.f"}, "", {UnflushedBox({"plu.f"}, "envase 2/101")}, true, true, false,
         PLUFlag::HasBottle, journalled},
        {"neither flushed", {"bottles.f", "plu.f"}, "", {UnflushedBox({"bottles.f", "plu.f"}, "envase 2/101")},
         false, true, false, PLUFlag::HasBottle, journalled},
        {"the journal refusing", {}, "updates.f",
         {"error: No se pudo anotar el cambio de envase 2/101 para las cajas: (updates.f"}, true, true, true,
         PLUFlag::HasBottle, {}},
        // The link stands in bottles.f and the journal though the form stays
        // open: its failed flush is said after the article's refusal.
        {"plu.f refusing the mark, bottles.f not flushed", {"bottles.f"}, "plu.f",
         {"error: No se pudo escribir art\xC3\xAD" "culo 2: (plu.f", UnflushedBox({"bottles.f"}, "envase 2/101")},
         false, false, true, 0u, editortest::ForBothRegisters({"13 C 2/101"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppFolder here;
        WriteFileBytes("plu.f", RecordFileImage(Shop));
        WriteFileBytes("bottles.f", RecordFileImage<BottleLink>({Link(1, 100)}));
        uiEnvases list;
        Shown<uiEnvases> shown(list);
        Boxes boxes;
        // Every disk operation made inside the lambda is recorded, and each file's changes and
        // later flushes are judged from the record.
        const std::vector<diskchanges::Operation> operations = diskchanges::Recorded([&]() {
            std::optional<ReopenedFile> readOnly;
            // An empty readOnly text means no file is reopened.
            if (*c.readOnly != '\0')
                readOnly.emplace(c.readOnly, O_RDONLY);
            editortest::FailingFlushes failing(c.failingFlushes);
            RunForm(list, "_Nuevo", "2", "101");
        });
        ASSERT_EQ(boxes.seen.size(), c.said.size()) << ::testing::PrintToString(boxes.Shown());
        for (size_t box = 0; box < c.said.size(); ++box)
            EXPECT_EQ(boxes.Shown()[box].rfind(c.said[box], 0), 0u) << boxes.Shown()[box];
        // bottles.f always changes. plu.f changes except where it refuses the mark, and
        // flushedAfter is only checked for a file that changed.
        for (const auto& [file, changed, flushed] :
             {std::make_tuple("bottles.f", true, c.linksFlushed),
              std::make_tuple("plu.f", c.articlesChanged, c.articlesFlushed)}) {
            SCOPED_TRACE(file);
            const diskchanges::RecordChanges changes = diskchanges::RecordChangesOf(operations, file);
            EXPECT_EQ(changes.changed, changed);
            if (changed) {
                EXPECT_EQ(changes.flushedAfter, flushed);
            }
        }
        // The new link stands in bottles.f and in the list in every case, even where the form
        // reported a failure.
        EXPECT_EQ(LinksIn(here), (std::vector<std::string>{"1/100", "2/101"}));
        EXPECT_EQ(Rows(list), (std::vector<std::string>{"Gaseosa | Envase 1 l", "Cerveza | Envase 2 l"}));
        EXPECT_EQ(FlagsIn(here, 2), c.articleFlags);
        // Without the article write, 101 keeps the 0 flags it had in Shop.
        EXPECT_EQ(FlagsIn(here, 101), c.articlesChanged ? std::optional<uint32_t>(PLUFlag::Bottle) : 0u);
        EXPECT_EQ(editortest::JournalOfAllFiles(), c.journal);
    }
}

}  // namespace
