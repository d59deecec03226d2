// The flat-PLU key form on real flatplu.f and plu.f: the code as stored and
// typed, the article's description beside it, the article search, and the
// bytes and journal entries of "Aceptar".
#include "programming/uiFlatPLU.h"

#include "ProgrammingTestSupport.h"
#include "editors/uiSearchPLU.h"

#include <cstdio>

namespace {

using programmingtest::Flat;
using programmingtest::ProgrammingTest;
using programmingtest::TopWindow;

PLU Article(double code, const char* description)
{
    PLU article(code);
    std::snprintf(article.Descripcion, sizeof article.Descripcion, "%s", description);
    return article;
}

class FlatPLUTest : public ProgrammingTest {
protected:
    void SetUp() override
    {
        ProgrammingTest::SetUp();
        WriteRecords<PLU>({Article(7790001, "Yerba 1kg"), Article(7790002, "Az\xA3" "car 1kg")});
    }
    void Accept(unsigned number, const std::function<void(uiFlatPLU&)>& change)
    {
        uiFlatPLU form(static_cast<int>(number));
        RunWith(form, [&](gui::Script& script) {
            script.Do("change the form and accept", [&] {
                change(form);
                form.AcceptButton().clicked();
            });
        });
    }
};

}  // namespace

TEST_F(FlatPLUTest, ShowsTheKeysArticleAndStoresTheCodeAsTyped)
{
    WriteRecords<FlatPLU>({Flat(1, "7790002"), Flat(2, "7790001")});
    {
        uiFlatPLU form(2);
        EXPECT_EQ(form.get_title(), "Programación de artículos en tecla (Flat PLU)");
        EXPECT_EQ(form.Heading().get_text(), "Flat número 2");
        EXPECT_EQ(form.CodeEntry().get_text(), "7790001");
        EXPECT_EQ(form.CodeEntry().get_max_length(), 15);
        EXPECT_EQ(form.ArticleLabel().get_text(), "Yerba 1kg");
    }
    // Leading zeros are stored as typed; the article is the same.
    Accept(2, [](uiFlatPLU& form) {
        form.CodeEntry().set_text("0007790002");
        form.CodeEntry().activate();
        EXPECT_EQ(form.ArticleLabel().get_text(), "Azúcar 1kg");
    });
    EXPECT_EQ(folder.Read("flatplu.f"), RecordFileImage<FlatPLU>({Flat(1, "7790002"), Flat(2, "0007790002")}));
    EXPECT_EQ(Journal(), ForTargets({"6 C 2"}));
}

// While a code is typed the description stays; Enter shows the article the
// code names, or "(no existe)".
TEST_F(FlatPLUTest, TheArticleFollowsTheCodeOnEnter)
{
    WriteRecords<FlatPLU>({Flat(3, "7790001")});
    uiFlatPLU form(3);
    form.Run(false);
    gui::RunUntil([&] { return form.CodeEntry().get_realized(); }, "the form on screen");
    form.CodeEntry().grab_focus();
    const struct {
        const char* typed;
        bool enter;
        const char* shown;
    } steps[] = {
        {"779000", false, "Yerba 1kg"},  {"779000", true, "(no existe)"}, {"7790002", false, "(no existe)"},
        {"7790002", true, "Azúcar 1kg"}, {"12a", true, "(no existe)"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.typed) + (step.enter ? " Enter" : ""));
        form.CodeEntry().set_text(step.typed);
        if (step.enter)
            gui::PressKey(form.CodeEntry(), GDK_Return);
        EXPECT_EQ(form.ArticleLabel().get_text(), step.shown);
    }
    form.Close();
}

// A number flatplu.f lacks opens with an empty code, which names article 0
// when plu.f has one; accepting it stores the empty code.
TEST_F(FlatPLUTest, ANumberTheFileLacksOpensWithAnEmptyCode)
{
    for (bool articleZero : {false, true}) {
        SCOPED_TRACE(articleZero);
        AppFolder here;
        WriteRecords<FlatPLU>({Flat(1, "7790001")});
        WriteRecords<PLU>(articleZero ? std::vector<PLU>{Article(0, "Varios")} : std::vector<PLU>{});
        Accept(9, [&](uiFlatPLU& form) {
            EXPECT_EQ(form.CodeEntry().get_text(), "");
            EXPECT_EQ(form.ArticleLabel().get_text(), articleZero ? "Varios" : "(no existe)");
        });
        ASSERT_TRUE(FlushSharedFiles<FlatPLU>());
        EXPECT_EQ(here.Read("flatplu.f"), RecordFileImage<FlatPLU>({Flat(1, "7790001"), Flat(9, "")}));
        EXPECT_EQ(Journal(), ForTargets({"6 C 9"}));
    }
}

// "Buscar": a row accepted in the search gives its code and description;
// the search cancelled or closed leaves both as they were.
TEST_F(FlatPLUTest, TheArticleSearchGivesTheCode)
{
    WriteRecords<FlatPLU>({Flat(1, "7790001")});
    const struct {
        const char* how;
        const char* code;
        const char* shown;
    } cases[] = {
        {"_Aceptar", "7790002", "Azúcar 1kg"},
        {"_Cancelar", "123", "Yerba 1kg"},
        {"close", "123", "Yerba 1kg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        uiFlatPLU form(1);
        RunWith(form, [&](gui::Script& script) {
            script.Do("type a code, then Buscar", [&] {
                form.CodeEntry().set_text("123");
                form.SearchButton().clicked();
            });
            script.When(
                "the search", [] { return TopWindow<uiSearchPLU>() != nullptr; },
                [&] {
                    uiSearchPLU& search = *TopWindow<uiSearchPLU>();
                    search.View().get_selection()->select(Gtk::TreePath("1"));
                    if (std::string(c.how) == "close")
                        gui::CloseFromWindowManager(search);
                    else
                        gui::FindButton(search, c.how)->clicked();
                });
            script.When("the form again", [&] { return TopWindow<uiFlatPLU>() == &form; },
                        [&] {
                            EXPECT_EQ(form.CodeEntry().get_text(), c.code);
                            EXPECT_EQ(form.ArticleLabel().get_text(), c.shown);
                            form.CancelButton().clicked();
                        });
        });
    }
}
