// The combo column: picks from the drop-down as the user makes them, its
// signal with texts and values, a handler's message box after the cell's
// editing, and the text-value map behind TextOf.
#include <gtkmm/combobox.h>

#include <functional>
#include <string>
#include <vector>

#include "GridWindow.h"
#include "support/CaptureOutput.h"
#include "ui/MessageBoxes.h"

namespace
{
const std::vector<GridRow> ComboRows = {
    {false, "Ana", 1.0, 1.0, "Exento"},
    {false, "Luis", 2.0, 2.0, "Otro"},  // no choice has this text
};

struct Emission
{
    std::string path, oldText, newText;
    char oldValue, newValue;
    bool operator==(const Emission& o) const
    {
        return path == o.path && oldText == o.oldText && newText == o.newText && oldValue == o.oldValue &&
               newValue == o.newValue;
    }
};

// The customer editor's column of VAT categories, in its order.
void FillCategories(uiComboColumn<char>& column)
{
    column.Clear();
    column.Append("Inscripto", 'I');
    column.Append("Exento", 'E');
    column.Append("Consumidor final", 'C');
}

// The rows of the drop-down that editing the cell shows.
std::vector<std::string> DropDown(GridWindow& grid, int row)
{
    std::vector<std::string> texts;
    Gtk::ComboBox* combo =
        dynamic_cast<Gtk::ComboBox*>(gui::StartEditing(grid.view, Gtk::TreePath(std::to_string(row)), grid.choiceColumn));
    EXPECT_NE(combo, nullptr);
    if (combo == nullptr)
        return texts;
    for (const Gtk::TreeModel::Row& choice : combo->get_model()->children()) {
        Glib::ustring text;
        choice.get_value(0, text);
        texts.push_back(text.raw());
    }
    // Left as Escape leaves it. (An empty drop-down takes no focus, so no key
    // would reach it.)
    g_object_set(combo->gobj(), "editing-canceled", TRUE, nullptr);
    gtk_cell_editable_editing_done(GTK_CELL_EDITABLE(combo->gobj()));
    gtk_cell_editable_remove_widget(GTK_CELL_EDITABLE(combo->gobj()));
    gui::Flush();
    EXPECT_TRUE(grid.view.get_children().empty());
    return texts;
}

// Runs the column's cell-data function on a row, as drawing the row does.
void Draw(GridWindow& grid, int row)
{
    grid.choiceColumn.cell_set_cell_data(grid.store, grid.store->children()[row], false, false);
}
}  // namespace

TEST(uiComboColumnTest, PickEmitsTextsAndValuesOnlyWhenTheTextChanges)
{
    struct Case
    {
        const char* name;
        int row;
        int pick;
        std::function<void(const Glib::ustring&, Glib::ustring&)> handler;
        std::vector<Emission> emitted;
        const char* stored;
    };
    const std::vector<Case> cases = {
        {"another text", 0, 2, nullptr, {{"0", "Exento", "Consumidor final", 'E', 'C'}}, "Consumidor final"},
        {"the same text", 0, 1, nullptr, {}, "Exento"},
        {"refused by the handler", 0, 0,
         [](const Glib::ustring& oldText, Glib::ustring& newText) { newText = oldText; },
         {{"0", "Exento", "Inscripto", 'E', 'I'}}, "Exento"},
        // A text that is no choice stands for the default value.
        {"from a text without a choice", 1, 0, nullptr, {{"1", "Otro", "Inscripto", '\0', 'I'}}, "Inscripto"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridWindow grid(ComboRows);
        FillCategories(grid.choiceColumn);
        std::vector<Emission> emitted;
        grid.choiceColumn.signal_changed.connect([&](const Glib::ustring& path, const Glib::ustring& oldText,
                                                     Glib::ustring& newText, const char& oldValue,
                                                     const char& newValue) {
            // The row still holds the old text while handlers run.
            EXPECT_EQ(grid.Choice(c.row).raw(), oldText.raw());
            emitted.push_back({path.raw(), oldText.raw(), newText.raw(), oldValue, newValue});
            if (c.handler)
                c.handler(oldText, newText);
        });
        gui::ChooseInCell(grid.view, Gtk::TreePath(std::to_string(c.row)), grid.choiceColumn, c.pick);
        EXPECT_EQ(emitted, c.emitted);
        EXPECT_EQ(grid.Choice(c.row).raw(), c.stored);
    }
}

// A handler that refuses the pick with a message box, as the editors do:
// the box opens once the cell's editing has ended, whether the pick was
// confirmed with Enter before the drop-down opened or taken from the open
// drop-down. Nothing is left holding the pointer, so the window still takes
// clicks, and the toolkit complains of nothing on standard error.
TEST(uiComboColumnTest, AHandlersMessageBoxOpensOnceTheCellsEditingHasEnded)
{
    struct Case
    {
        const char* name;
        bool fromDropDown;
    };
    for (const Case& c : {Case{"Enter before the drop-down opens", false}, Case{"from the open drop-down", true}}) {
        SCOPED_TRACE(c.name);
        GridWindow grid(ComboRows);
        FillCategories(grid.choiceColumn);
        int handled = 0;
        bool editingUnderTheBox = false;
        grid.choiceColumn.signal_changed.connect([&](const Glib::ustring&, const Glib::ustring& oldText,
                                                     Glib::ustring& newText, const char&, const char&) {
            ++handled;
            editingUnderTheBox = !grid.view.get_children().empty();
            ShowError("%s", "Tipo no permitido");
            newText = oldText;
        });
        gui::Script script;
        gui::SeenBox seen;
        gui::AnswerNextBox(script, Gtk::RESPONSE_OK, &seen);
        CaptureOutput errors(2);
        Gtk::ComboBox* combo =
            dynamic_cast<Gtk::ComboBox*>(gui::StartEditing(grid.view, Gtk::TreePath("0"), grid.choiceColumn));
        ASSERT_NE(combo, nullptr);
        combo->set_active(2);
        if (c.fromDropDown)
            gui::RunUntil(
                [&, asked = g_get_monotonic_time()]() mutable {
                    gboolean shown = FALSE;
                    g_object_get(combo->gobj(), "popup-shown", &shown, nullptr);
                    // Another test program on the same display may hold the
                    // pointer for a moment, and a drop-down that cannot grab
                    // it does not open: it is asked again a while later.
                    if (!shown && g_get_monotonic_time() - asked > 300000) {
                        asked = g_get_monotonic_time();
                        combo->popup();
                    }
                    return shown != FALSE;
                },
                "the drop-down to open");
        gui::PressKey(*combo, GDK_Return);
        gui::RunUntil([&]() { return script.Finished(); }, "the box to be answered");
        gui::Settle();
        const std::string said = errors.Text();
        EXPECT_EQ(handled, 1);
        EXPECT_EQ(seen.text, "Tipo no permitido");
        EXPECT_FALSE(editingUnderTheBox);
        EXPECT_EQ(gtk_grab_get_current(), nullptr);
        EXPECT_EQ(said.find("-CRITICAL"), std::string::npos) << said;
        EXPECT_EQ(said.find("-WARNING"), std::string::npos) << said;
        EXPECT_EQ(grid.Choice(0).raw(), "Exento");
    }
}

namespace
{
// The window manager's focus on the window, as when the user works in it:
// its focus widget then takes the keys. Given right before a key, with
// nothing handled in between, so that no other window takes it meanwhile.
void FocusWindow(Gtk::Window& window)
{
    GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
    event->focus_change.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
    event->focus_change.send_event = TRUE;
    event->focus_change.in = TRUE;
    gtk_main_do_event(event);
    gdk_event_free(event);
}
}  // namespace

// Once the drop-down is gone, whatever ended the pick, the list has the
// keyboard focus again: its selection stays highlighted and Down moves on.
TEST(uiComboColumnTest, TheListHasTheKeyboardFocusAgainAfterAPick)
{
    struct Case
    {
        const char* name;
        int pick;
        guint key;
        bool refused;
    };
    const Case cases[] = {
        {"another choice", 2, GDK_Return, false},
        {"the same choice", 1, GDK_Return, false},
        {"a choice a handler refuses with a box", 2, GDK_Return, true},
        {"left with Escape", 2, GDK_Escape, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridWindow grid(ComboRows);
        FillCategories(grid.choiceColumn);
        gui::Script script;
        if (c.refused) {
            grid.choiceColumn.signal_changed.connect(
                [](const Glib::ustring&, const Glib::ustring& oldText, Glib::ustring& newText, const char&,
                   const char&) {
                    ShowError("%s", "Tipo no permitido");
                    newText = oldText;
                });
            gui::AnswerNextBox(script, Gtk::RESPONSE_OK, nullptr);
        }
        Gtk::ComboBox* combo =
            dynamic_cast<Gtk::ComboBox*>(gui::StartEditing(grid.view, Gtk::TreePath("0"), grid.choiceColumn));
        ASSERT_NE(combo, nullptr);
        combo->set_active(c.pick);
        gui::PressKey(*combo, c.key);
        gui::RunUntil([&]() { return script.Finished() && grid.view.get_children().empty(); },
                      "the pick to end");
        gui::Settle();
        EXPECT_EQ(grid.window.get_focus(), &grid.view);

        FocusWindow(grid.window);
        EXPECT_TRUE(grid.view.has_focus());
        gui::PressKey(grid.view, GDK_Down);
        Gtk::TreePath cursor;
        Gtk::TreeViewColumn* column = nullptr;
        grid.view.get_cursor(cursor, column);
        EXPECT_EQ(cursor.to_string().raw(), "1");
    }
}

TEST(uiComboColumnTest, CancelledPickEmitsAndStoresNothing)
{
    GridWindow grid(ComboRows);
    FillCategories(grid.choiceColumn);
    int emitted = 0;
    grid.choiceColumn.signal_changed.connect(
        [&](const Glib::ustring&, const Glib::ustring&, Glib::ustring&, const char&, const char&) { ++emitted; });
    Gtk::ComboBox* combo =
        dynamic_cast<Gtk::ComboBox*>(gui::StartEditing(grid.view, Gtk::TreePath("0"), grid.choiceColumn));
    ASSERT_NE(combo, nullptr);
    combo->set_active(2);
    gui::PressKey(*combo, GDK_Escape);
    gui::Flush();
    EXPECT_EQ(emitted, 0);
    EXPECT_EQ(grid.Choice(0).raw(), "Exento");
}

TEST(uiComboColumnTest, TextWithoutAChoiceIsNeverAddedToTheMap)
{
    GridWindow grid(ComboRows);
    FillCategories(grid.choiceColumn);
    Draw(grid, 0);
    EXPECT_EQ(grid.choiceColumn.Value(), 'E');
    Draw(grid, 1);
    EXPECT_EQ(grid.choiceColumn.Value(), '\0');
    // Had "Otro" been added with the default value, it would be found here.
    EXPECT_EQ(grid.choiceColumn.TextOf('\0', 'C').raw(), "Consumidor final");
    EXPECT_EQ(grid.choiceColumn.TextOf('\0', 'Z').raw(), "?");
    EXPECT_EQ(DropDown(grid, 0), (std::vector<std::string>{"Inscripto", "Exento", "Consumidor final"}));
}

TEST(uiComboColumnTest, TextOfFindsTheFirstTextOfAValueOrTheLastOfTheFallback)
{
    GridWindow grid(ComboRows);
    uiComboColumn<char>& column = grid.choiceColumn;
    column.Append("b", 'x');
    column.Append("a", 'x');
    column.Append("d", 'y');
    column.Append("c", 'y');
    struct Case
    {
        char value;
        char fallback;
        const char* text;
    };
    for (const Case& c : {Case{'x', 'y', "a"}, Case{'y', 'x', "c"}, Case{'z', 'y', "d"}, Case{'z', 'x', "b"},
                          Case{'z', 'w', "?"}})
        EXPECT_EQ(column.TextOf(c.value, c.fallback).raw(), c.text) << c.value << " " << c.fallback;
}

TEST(uiComboColumnTest, AppendTwiceListsTwiceAndClearEmptiesOnlyTheList)
{
    GridWindow grid(ComboRows);
    uiComboColumn<char>& column = grid.choiceColumn;
    column.Append("Exento", 'E');
    column.Append("Exento", 'X');
    EXPECT_EQ(DropDown(grid, 0), (std::vector<std::string>{"Exento", "Exento"}));
    EXPECT_EQ(column.TextOf('X', 'Z').raw(), "Exento");
    EXPECT_EQ(column.TextOf('E', 'Z').raw(), "?");

    column.Clear();
    EXPECT_TRUE(DropDown(grid, 0).empty());
    EXPECT_EQ(column.TextOf('X', 'Z').raw(), "Exento");
}

TEST(uiComboColumnTest, ShowValuePutsTheValuesFirstTextInTheCell)
{
    GridWindow grid(ComboRows);
    FillCategories(grid.choiceColumn);
    grid.choiceColumn.Append("Consumidor", 'C');
    std::vector<Gtk::CellRenderer*> renderers = grid.choiceColumn.get_cell_renderers();
    ASSERT_EQ(renderers.size(), 1u);
    Gtk::CellRendererCombo* renderer = dynamic_cast<Gtk::CellRendererCombo*>(renderers[0]);
    ASSERT_NE(renderer, nullptr);

    grid.choiceColumn.ShowValue('C');
    EXPECT_EQ(renderer->property_text().get_value().raw(), "Consumidor");
    grid.choiceColumn.ShowValue('Q');
    EXPECT_EQ(renderer->property_text().get_value().raw(), "Consumidor");
    grid.choiceColumn.ShowValue('I');
    EXPECT_EQ(renderer->property_text().get_value().raw(), "Inscripto");
}

TEST(uiComboColumnTest, OtherValueTypesBehaveAlike)
{
    GridRecord record;
    Glib::RefPtr<Gtk::ListStore> store;
    uiComboColumn<unsigned> codes("IVA", store, record.choice);
    uiComboColumn<Glib::ustring> names("Nombre", store, record.choice);
    codes.Append("21%", 1);
    codes.Append("10.5%", 2);
    names.Append("Uno", "1");
    // A code without a text and a fallback no text has: "?".
    EXPECT_EQ(codes.TextOf(7, 0xFFFFFFFFu).raw(), "?");
    EXPECT_EQ(codes.TextOf(2, 0xFFFFFFFFu).raw(), "10.5%");
    EXPECT_EQ(codes.TextOf(7, 1).raw(), "21%");
    EXPECT_EQ(names.TextOf("1", "").raw(), "Uno");
    EXPECT_EQ(names.TextOf("2", "").raw(), "?");
    EXPECT_EQ(names.Value().raw(), "");
    EXPECT_EQ(codes.Value(), 0u);
}
