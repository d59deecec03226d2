// Message boxes over a real window (text, type, buttons, answer), their
// fallback to standard error while no window is open, and the fatal-error box.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/Errors.h"
#include "support/CaptureOutput.h"
#include "support/GuiTest.h"
#include "ui/MessageBoxes.h"
#include "ui/uiWindow.h"

namespace
{
// A window on the stack for the boxes to stand over.
class MessageBoxTest : public ::testing::Test
{
protected:
    // The stack must start empty so that host is the only window, the parent every box is expected
    // to name, and the one entry counted by WindowStack.Size().
    void SetUp() override
    {
        ASSERT_TRUE(WindowStack.Empty());
        host.Run(false);
    }
    // Closes host first, then checks that the stack is empty and that no box is left open for the
    // next test.
    void TearDown() override
    {
        host.Close();
        EXPECT_TRUE(WindowStack.Empty());
        EXPECT_EQ(gui::OpenMessageBox(), nullptr);
    }

    // Calls `show` with a script that answers the box it opens.
    gui::SeenBox ShowAndAnswer(const std::function<void()>& show, int response)
    {
        // The answer is scripted before `show` runs. AnswerNextBox fills `seen` from the box, and
        // Finished fails the test when the scripted answer never ran.
        gui::SeenBox seen;
        gui::Script script;
        gui::AnswerNextBox(script, response, &seen);
        show();
        EXPECT_TRUE(script.Finished());
        return seen;
    }

    uiWindow host;
};

// "Artículo ñandú: 12%" in code page 850 and in UTF-8.
const char* const Cp850Format = "Art\xA1" "culo %s: %d%%";
const char* const Cp850Word = "\xA4" "and\xA3";
const char* const Utf8Text = "Art\xC3\xAD" "culo \xC3\xB1" "and\xC3\xBA: 12%";

// Puts responses in order so that lists of buttons compare equal whatever order the box holds them
// in.
std::vector<int> Sorted(std::vector<int> responses)
{
    std::sort(responses.begin(), responses.end());
    return responses;
}
}  // namespace

TEST_F(MessageBoxTest, EachBoxShowsItsTextInUtf8WithItsTypeAndButtons)
{
    struct Case
    {
        const char* name;
        std::function<void()> show;
        Gtk::MessageType type;
        std::vector<int> responses;
        int answer;
    };
    // Each case formats the same code page 850 format and word, and expects "Art\xC3\xAD" "culo
    // \xC3\xB1" "and\xC3\xBA: 12%" in UTF-8. The question is answered No, the others OK, and each
    // answer is one of the case's responses.
    const std::vector<Case> cases = {
        {"info", [] { ShowInfo(Cp850Format, Cp850Word, 12); }, Gtk::MESSAGE_INFO, {Gtk::RESPONSE_OK}, Gtk::RESPONSE_OK},
        {"warning", [] { ShowWarning(Cp850Format, Cp850Word, 12); }, Gtk::MESSAGE_WARNING, {Gtk::RESPONSE_OK},
         Gtk::RESPONSE_OK},
        {"error", [] { ShowError(Cp850Format, Cp850Word, 12); }, Gtk::MESSAGE_ERROR, {Gtk::RESPONSE_OK},
         Gtk::RESPONSE_OK},
        {"question", [] { AskYesNo(Cp850Format, Cp850Word, 12); }, Gtk::MESSAGE_QUESTION,
         Sorted({Gtk::RESPONSE_YES, Gtk::RESPONSE_NO}), Gtk::RESPONSE_NO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gui::SeenBox seen = ShowAndAnswer(c.show, c.answer);
        EXPECT_EQ(seen.text, Utf8Text);
        EXPECT_EQ(seen.type, c.type);
        EXPECT_EQ(Sorted(seen.responses), c.responses);
        EXPECT_EQ(seen.parent, &host);
        EXPECT_TRUE(seen.modal);
        EXPECT_EQ(seen.title, "");
        // A box neither joins the window stack nor leaves a cursor behind.
        EXPECT_EQ(WindowStack.Size(), 1u);
    }
}

TEST_F(MessageBoxTest, QuestionIsYesOnlyWhenYesIsChosen)
{
    struct Case
    {
        int answer;
        bool yes;
    };
    // RESPONSE_DELETE_EVENT stands for a box closed without a button, and it must count as no.
    for (const Case& c : {Case{Gtk::RESPONSE_YES, true}, Case{Gtk::RESPONSE_NO, false},
                          Case{Gtk::RESPONSE_DELETE_EVENT, false}}) {
        SCOPED_TRACE(c.answer);
        // Both start at the opposite of the expected answer, so a call that never assigns its
        // result fails the check.
        bool formatted = !c.yes;
        bool ready = !c.yes;
        ShowAndAnswer([&] { formatted = AskYesNo("Borrar %s?", "plu.f"); }, c.answer);
        ShowAndAnswer([&] { ready = AskYesNo(Glib::ustring("Borrar plu.f?")); }, c.answer);
        EXPECT_EQ(formatted, c.yes);
        EXPECT_EQ(ready, c.yes);
    }
}

TEST_F(MessageBoxTest, ReadyTextIsShownLiterally)
{
    // The explicit length of 18 bytes builds the ustring from the raw bytes, and the expected text
    // keeps "100%" and "%s" unformatted.
    const Glib::ustring text("100% de %s en caj\xA0", 18);  // "cajá" in code page 850
    struct Case
    {
        const char* name;
        std::function<void()> show;
    };
    const std::vector<Case> cases = {
        {"info", [&] { ShowInfo(text); }},
        {"warning", [&] { ShowWarning(text); }},
        {"error", [&] { ShowError(text); }},
        {"question", [&] { AskYesNo(text); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the question has No among its buttons, so it is answered No and the others OK.
        gui::SeenBox seen = ShowAndAnswer(c.show, c.name == std::string("question") ? Gtk::RESPONSE_NO : Gtk::RESPONSE_OK);
        EXPECT_EQ(seen.text, "100% de %s en caj\xC3\xA1");
    }
}

TEST_F(MessageBoxTest, LongTextsAreCutTo1023Bytes)
{
    // 1500 bytes overflows the limit. The formatted box keeps "> " plus 1021 x's (1023 bytes), and
    // the ready text keeps 1023 x's.
    const std::string longWord(1500, 'x');
    gui::SeenBox formatted = ShowAndAnswer([&] { ShowWarning("> %s", longWord.c_str()); }, Gtk::RESPONSE_OK);
    EXPECT_EQ(formatted.text, "> " + longWord.substr(0, MessageTextLimit - 2));
    gui::SeenBox ready = ShowAndAnswer([&] { ShowError(Glib::ustring(longWord)); }, Gtk::RESPONSE_OK);
    EXPECT_EQ(ready.text, longWord.substr(0, MessageTextLimit));
    EXPECT_EQ(MessageTextLimit, 1023u);
}

TEST_F(MessageBoxTest, LastErrorWarningsShowCodeTextThenContext)
{
    // Code 3 with context "Open plu.f". WarnLastError(true) shows the code's text, a colon, then
    // the context, while WarnLastErrorContext shows the context alone.
    SetError(3, "Open %s", "plu.f");
    bool result = false;
    gui::SeenBox both = ShowAndAnswer([&] { result = WarnLastError(true); }, Gtk::RESPONSE_OK);
    EXPECT_TRUE(result);
    EXPECT_EQ(both.type, Gtk::MESSAGE_WARNING);
    EXPECT_EQ(both.text, "Error de apertura: Open plu.f");

    result = false;
    gui::SeenBox context = ShowAndAnswer([&] { result = WarnLastErrorContext(false); }, Gtk::RESPONSE_OK);
    EXPECT_TRUE(result);
    EXPECT_EQ(context.text, "Open plu.f");

    result = false;
    gui::SeenBox report = ShowAndAnswer([&] { result = ReportWarning(false, "Recuperando %s", "iva.f"); },
                                        Gtk::RESPONSE_OK);
    EXPECT_TRUE(result);
    EXPECT_EQ(report.type, Gtk::MESSAGE_WARNING);
    EXPECT_EQ(report.text, "Recuperando iva.f");
}

TEST(MessageBoxFallback, WithNoWindowTextsGoToStandardErrorAsFormatted)
{
    // With no window on the stack, no box opens. Texts go to standard error formatted but
    // unconverted and uncut, and questions return false and write nothing.
    ASSERT_TRUE(WindowStack.Empty());
    const std::string longWord(1500, 'y');
    SetError(1, "Read %s", "dtos.f");
    struct Case
    {
        const char* name;
        std::function<void()> show;
        std::string written;
    };
    const std::vector<Case> cases = {
        // Code page 850 bytes go out unconverted, with no newline added.
        {"info", [] { ShowInfo(Cp850Format, Cp850Word, 12); }, "Art\xA1" "culo \xA4" "and\xA3: 12%"},
        {"warning", [] { ShowWarning("No existe %s", "host.a"); }, "No existe host.a"},
        {"error", [] { ShowError("Error %d\n", 7); }, "Error 7\n"},
        {"ready text", [] { ShowError(Glib::ustring("50% %s %d")); }, "50% %s %d"},
        {"long text", [&] { ShowInfo("%s", longWord.c_str()); }, longWord},
        {"last error", [] { WarnLastError(true); }, "Error de lectura: Read dtos.f"},
        {"last error context", [] { WarnLastErrorContext(true); }, "Read dtos.f"},
        {"question", [] { EXPECT_FALSE(AskYesNo("Seguro %s?", "si")); }, ""},
        {"ready question", [] { EXPECT_FALSE(AskYesNo(Glib::ustring("Seguro?"))); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A capture per case keeps each case's output apart from the others.
        CaptureOutput error(2);
        c.show();
        EXPECT_EQ(error.Text(), c.written);
        EXPECT_EQ(gui::OpenMessageBox(), nullptr);
    }
}

TEST(FatalErrorDeathTest, WithNoWindowWritesTheTextAndExitsWithCode1)
{
    ASSERT_TRUE(WindowStack.Empty());
    // The regex is anchored at both ends, so nothing but the formatted text may reach standard
    // error before the exit with code 1.
    EXPECT_EXIT(FatalError("No se encuentra %s", "host.a"), ::testing::ExitedWithCode(1),
                "^No se encuentra host\\.a$");
}

TEST(FatalErrorDeathTest, WithAWindowShowsTheErrorBoxThenExitsWithCode1)
{
    ASSERT_TRUE(WindowStack.Empty());
    // The block runs in the death test's child process, so the window, the script and the printed
    // description exist only there.
    EXPECT_EXIT(
        {
            uiWindow window;
            window.Run(false);
            gui::Script script;
            script.When(
                "the error box opens", [] { return gui::OpenMessageBox() != nullptr; },
                [] {
                    // The box is described before AnswerBox is called, and its type and converted
                    // text go out as "[type|text]" for the parent's regex.
                    gui::SeenBox seen = gui::Describe(*gui::OpenMessageBox());
                    // Told on standard error so that the parent can check the box.
                    std::fprintf(stderr, "[%d|%s]", static_cast<int>(seen.type), seen.text.c_str());
                    gui::AnswerBox(*gui::OpenMessageBox(), Gtk::RESPONSE_OK);
                });
            FatalError("Driver '%s' inv\xA0" "lido", "X");
        },
        ::testing::ExitedWithCode(1),
        "^\\[" + std::to_string(Gtk::MESSAGE_ERROR) + "\\|Driver 'X' inv\xC3\xA1lido\\]$");
}
