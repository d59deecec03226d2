// The string prompt as the user meets it: the dialog is found on screen, text
// typed into its entry, and a button, Enter or the window manager ends it.
#include <functional>
#include <string>
#include <vector>

#include "support/GuiTest.h"
#include "ui/uiGetString.h"

namespace
{
// Opens the prompt with AskString and answers it from a gui::Script that fires once a window
// titled Title shows. The script types into the dialog's only entry and ends the dialog with
// Enter, a button or the window manager. AskAndAnswer wraps that round trip and also checks that
// the script ran and that the window stack is back to its old size, so every prompt leaves the
// stack as it found it. An optional look callback inspects the dialog before anything is typed.
const char* const Title = "Ingreso de datos";

Gtk::Entry& EntryOf(Gtk::Window& dialog)
{
    // Exactly one entry is expected; at(0) throws rather than reading past an empty result.
    std::vector<Gtk::Entry*> entries = gui::FindWidgets<Gtk::Entry>(dialog);
    EXPECT_EQ(entries.size(), 1u);
    return *entries.at(0);
}

// Asks, and when the dialog shows types `typed` and ends it with `finish`.
Glib::ustring AskAndAnswer(const Glib::ustring& prompt, bool hidden, const Glib::ustring& typed,
                           const std::function<void(Gtk::Window&, Gtk::Entry&)>& finish,
                           const std::function<void(Gtk::Window&)>& look = nullptr)
{
    gui::Script script;
    script.When(
        "the prompt shows", [] { return gui::FindWindow(Title) != nullptr; },
        [&] {
            Gtk::Window& dialog = *gui::FindWindow(Title);
            if (look)
                look(dialog);
            Gtk::Entry& entry = EntryOf(dialog);
            entry.set_text(typed);
            finish(dialog, entry);
        });
    // AskString returns only after the dialog has ended, so the script's action runs inside it,
    // and the stack size taken before must match the one after.
    size_t open = WindowStack.Size();
    Glib::ustring answer = AskString(prompt, hidden);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(WindowStack.Size(), open);
    return answer;
}

void Click(Gtk::Window& dialog, const char* label)
{
    Gtk::Button* button = gui::FindButton(dialog, label);
    ASSERT_NE(button, nullptr) << label;
    button->clicked();
}
}  // namespace

// Only Enter and Aceptar return what was typed; Cancelar and the window manager both give an empty
// answer, as does Aceptar on an empty entry.
TEST(uiGetStringTest, AnswerDependsOnHowTheUserEndsThePrompt)
{
    struct Case
    {
        const char* name;
        Glib::ustring typed;
        std::function<void(Gtk::Window&, Gtk::Entry&)> finish;
        Glib::ustring answer;
    };
    const std::vector<Case> cases = {
        {"Enter", "Sucursal", [](Gtk::Window&, Gtk::Entry& entry) { entry.activate(); }, "Sucursal"},
        {"Aceptar", "Centro", [](Gtk::Window& d, Gtk::Entry&) { Click(d, "Aceptar"); }, "Centro"},
        {"Aceptar with nothing typed", "", [](Gtk::Window& d, Gtk::Entry&) { Click(d, "Aceptar"); }, ""},
        {"Cancelar", "Centro", [](Gtk::Window& d, Gtk::Entry&) { Click(d, "Cancelar"); }, ""},
        {"window manager", "Centro", [](Gtk::Window& d, Gtk::Entry&) { gui::CloseFromWindowManager(d); }, ""},
        // Typed text comes back as UTF-8: the tilde n is two bytes.
        {"accented", "A\xC3\xB1o", [](Gtk::Window&, Gtk::Entry& entry) { entry.activate(); }, "A\xC3\xB1o"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Glib::ustring answer = AskAndAnswer("Nombre:", false, c.typed, c.finish);
        EXPECT_EQ(answer.raw(), c.answer.raw());
    }
}

TEST(uiGetStringTest, PromptInCodePage850ShowsItsAccentsOverTheTopWindow)
{
    // The main window is shown without a modal run, so the prompt has a top window to sit over.
    uiWindow main;
    main.Run(false);
    std::string shown;
    int size = 0;
    Gtk::Window* parent = nullptr;
    bool acceptIsDefault = false;
    AskAndAnswer(
        "Nueva configuraci\xA2n:", false, "x", [](Gtk::Window&, Gtk::Entry& entry) { entry.activate(); },
        [&](Gtk::Window& dialog) {
            std::vector<Gtk::Label*> labels = gui::FindWidgets<Gtk::Label>(dialog);
            ASSERT_FALSE(labels.empty());
            shown = labels.front()->get_text().raw();
            size = labels.front()->get_modifier_style()->get_font().get_size();
            parent = dialog.get_transient_for();
            acceptIsDefault = gui::FindButton(dialog, "Aceptar")->has_default();
        });
    main.Close();
    // The prompt's code-page bytes must reach the label as UTF-8.
    EXPECT_EQ(shown, "Nueva configuraci\xC3\xB3n:");
    // Font sizes are kept in Pango units, so 10 points reads back as 10 * Pango::SCALE.
    EXPECT_EQ(size, 10 * Pango::SCALE);
    EXPECT_EQ(parent, &main);
    EXPECT_TRUE(acceptIsDefault);
}

TEST(uiGetStringTest, HiddenPromptShowsStarsAndReturnsWhatWasTyped)
{
    for (bool hidden : {true, false}) {
        SCOPED_TRACE(hidden);
        // Starts as the opposite of what is expected, so a look that never ran fails the check
        // below.
        bool visible = hidden;
        gunichar mask = 0;
        Glib::ustring answer = AskAndAnswer(
            "Clave:", hidden, "s3cr\xC3\xA9t", [](Gtk::Window&, Gtk::Entry& entry) { entry.activate(); },
            [&](Gtk::Window& dialog) {
                visible = EntryOf(dialog).get_visibility();
                mask = EntryOf(dialog).get_invisible_char();
            });
        EXPECT_EQ(visible, !hidden);
        if (hidden) {
            // The star is checked only when the entry is hidden; a visible entry's mask is not
            // looked at.
            EXPECT_EQ(mask, static_cast<gunichar>('*'));
        }
        // Hiding changes only what is shown, not what comes back.
        EXPECT_EQ(answer.raw(), "s3cr\xC3\xA9t");
    }
}
