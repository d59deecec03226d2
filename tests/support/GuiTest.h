// Helpers for tests that drive real gtkmm windows (under Xvfb, see
// scripts/with-display): run the main loop until something holds, script what
// a user does inside nested modal loops, find and answer message boxes, edit
// grid cells and click check boxes the way GTK delivers them.
//
// A test never waits a fixed time: every step waits for a condition, and a
// watchdog fails the test when a condition never comes true, so a loop that
// is stuck fails the test instead of hanging it.
#pragma once

#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/combobox.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/main.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/treeview.h>
#include <gtkmm/window.h>

namespace gui
{

// How long a condition may take before the test counts as stuck. Only a guard
// against hangs: nothing is measured against it.
constexpr unsigned StuckSeconds = 30;

// While it lives, a main loop (the test's or a nested one) that is still
// running after StuckSeconds fails the test and ends the test program, which
// CTest reports as that test's failure.
class Watchdog
{
public:
    explicit Watchdog(const std::string& what, unsigned seconds = StuckSeconds)
    {
        timer = Glib::signal_timeout().connect_seconds(
            [what, seconds]() {
                ADD_FAILURE() << "stuck for " << seconds << " s: " << what;
                std::fflush(stdout);
                std::fflush(stderr);
                std::_Exit(1);
                return false;
            },
            seconds);
    }
    ~Watchdog() { timer.disconnect(); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    sigc::connection timer;
};

// Installed once by a test program's main(): every test gets a watchdog, so
// even a box or modal run that no script answers fails its test instead of
// hanging the program.
class WatchEveryTest : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart(const ::testing::TestInfo& test) override
    {
        watchdog.reset(new Watchdog(std::string("test ") + test.test_suite_name() + "." + test.name(),
                                    4 * StuckSeconds));
    }
    void OnTestEnd(const ::testing::TestInfo&) override { watchdog.reset(); }

private:
    std::unique_ptr<Watchdog> watchdog;
};

// Runs the main loop until done() holds; the watchdog fails the test when it
// does not come true in StuckSeconds.
inline void RunUntil(const std::function<bool()>& done, const std::string& what)
{
    Watchdog watchdog("waiting for " + what);
    // A short poll keeps the blocking iteration from sleeping past done().
    sigc::connection poll = Glib::signal_timeout().connect([]() { return true; }, 5);
    while (!done())
        Gtk::Main::iteration(true);
    poll.disconnect();
}

// The dispatch depth of the Flush under way, -1 when none is.
inline int& FlushingDepth()
{
    static int depth = -1;
    return depth;
}

// Handles what is pending now, without waiting.
inline void Flush()
{
    const int outer = FlushingDepth();
    FlushingDepth() = g_main_depth();
    while (Gtk::Main::events_pending())
        Gtk::Main::iteration(false);
    FlushingDepth() = outer;
}

// Steps of a user's actions, each done as soon as its condition holds and the
// steps before it are done. The steps run from the main loop, so they run
// inside whatever nested loop (modal run, message box) the test has entered.
// Destroying a script with steps left fails the test.
class Script
{
public:
    Script() : watchdog("a scripted step that never became ready")
    {
        poll = Glib::signal_timeout().connect(sigc::mem_fun(*this, &Script::Poll), 5);
    }
    ~Script()
    {
        poll.disconnect();
        action.disconnect();
        for (const Step& step : steps)
            ADD_FAILURE() << "scripted step never ran: " << step.what;
    }
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;

    Script& When(const std::string& what, std::function<bool()> ready, std::function<void()> act)
    {
        steps.push_back(Step{what, std::move(ready), std::move(act)});
        return *this;
    }
    Script& Do(const std::string& what, std::function<void()> act)
    {
        return When(what, []() { return true; }, std::move(act));
    }
    bool Finished() const { return steps.empty(); }

private:
    struct Step
    {
        std::string what;
        std::function<bool()> ready;
        std::function<void()> act;
    };

    bool Poll()
    {
        if (acting || steps.empty() || !steps.front().ready())
            return true;
        // A Flush inside a step's action handles what that action caused; the
        // next step waits for the action to end (a window it closed is still
        // on screen until then), unless the action is inside a modal loop.
        if (FlushingDepth() >= 0 && g_main_depth() <= FlushingDepth() + 1)
            return true;
        // The action runs from an idle call of its own: it may enter a nested
        // loop (a modal run, a box), inside which this timer, no longer busy,
        // goes on with the later steps.
        auto step = std::make_shared<Step>(std::move(steps.front()));
        steps.pop_front();
        acting = true;
        action = Glib::signal_idle().connect([this, step]() {
            acting = false;
            step->act();
            return false;
        });
        return true;
    }

    Watchdog watchdog;
    sigc::connection poll;
    sigc::connection action;
    std::deque<Step> steps;
    bool acting = false;
};

// Every descendant of the container of type T, depth first in child order.
template <typename T>
std::vector<T*> FindWidgets(Gtk::Container& container)
{
    std::vector<T*> found;
    std::vector<Gtk::Widget*> children = container.get_children();
    for (Gtk::Widget* child : children) {
        if (T* match = dynamic_cast<T*>(child))
            found.push_back(match);
        if (Gtk::Container* inner = dynamic_cast<Gtk::Container*>(child)) {
            std::vector<T*> below = FindWidgets<T>(*inner);
            found.insert(found.end(), below.begin(), below.end());
        }
    }
    return found;
}

// The button whose label (mnemonic underscores included) is `label`.
inline Gtk::Button* FindButton(Gtk::Container& container, const Glib::ustring& label)
{
    for (Gtk::Button* button : FindWidgets<Gtk::Button>(container))
        if (button->get_label() == label)
            return button;
    return nullptr;
}

// The cursor type of the widget's drawing window; -1 when it has none.
inline int CursorTypeOf(Gtk::Widget& widget)
{
    Glib::RefPtr<Gdk::Window> drawing = widget.get_window();
    if (!drawing)
        return -1;
    GdkCursor* cursor = gdk_window_get_cursor(drawing->gobj());
    return cursor == nullptr ? -1 : static_cast<int>(gdk_cursor_get_cursor_type(cursor));
}

// The shown top-level window with this title (UTF-8), if any.
inline Gtk::Window* FindWindow(const Glib::ustring& title)
{
    std::vector<Gtk::Window*> windows = Gtk::Window::list_toplevels();
    for (Gtk::Window* window : windows)
        if (window->get_visible() && window->get_title() == title)
            return window;
    return nullptr;
}

// What a message box showed, in the toolkit's UTF-8.
struct SeenBox
{
    Gtk::MessageType type = Gtk::MESSAGE_OTHER;
    std::string text;
    std::string title;
    std::vector<int> responses;  // of its buttons, in order
    Gtk::Window* parent = nullptr;
    bool modal = false;
};

// The message box on screen, if any.
inline Gtk::MessageDialog* OpenMessageBox()
{
    std::vector<Gtk::Window*> windows = Gtk::Window::list_toplevels();
    for (Gtk::Window* window : windows) {
        Gtk::MessageDialog* box = dynamic_cast<Gtk::MessageDialog*>(window);
        if (box != nullptr && box->get_visible())
            return box;
    }
    return nullptr;
}

inline SeenBox Describe(Gtk::MessageDialog& box)
{
    SeenBox seen;
    seen.type = box.property_message_type().get_value();
    seen.text = box.property_text().get_value().raw();
    seen.title = box.get_title().raw();
    for (Gtk::Button* button : FindWidgets<Gtk::Button>(*box.get_action_area()))
        seen.responses.push_back(box.get_response_for_widget(*button));
    seen.parent = box.get_transient_for();
    seen.modal = box.get_modal();
    return seen;
}

// Sends the window manager's close request for a shown window, as GDK
// delivers it when the user clicks the title bar's close button.
inline void CloseFromWindowManager(Gtk::Window& window)
{
    GdkEvent* event = gdk_event_new(GDK_DELETE);
    event->any.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
    event->any.send_event = TRUE;
    gtk_main_do_event(event);
    gdk_event_free(event);
}

// Answers the open box by clicking its button of the given response, or by
// the window manager's close request for Gtk::RESPONSE_DELETE_EVENT.
inline void AnswerBox(Gtk::MessageDialog& box, int response)
{
    if (response == Gtk::RESPONSE_DELETE_EVENT) {
        CloseFromWindowManager(box);
        return;
    }
    for (Gtk::Button* button : FindWidgets<Gtk::Button>(*box.get_action_area()))
        if (box.get_response_for_widget(*button) == response) {
            button->clicked();
            return;
        }
    ADD_FAILURE() << "the message box has no button for response " << response;
    box.response(response);
}

// A script step: when a message box opens, note what it shows and answer it.
inline void AnswerNextBox(Script& script, int response, SeenBox* seen)
{
    script.When(
        "a message box opens", []() { return OpenMessageBox() != nullptr; },
        [response, seen]() {
            Gtk::MessageDialog* box = OpenMessageBox();
            if (seen != nullptr)
                *seen = Describe(*box);
            AnswerBox(*box, response);
        });
}

// Presses a key in the window of the widget, as GDK delivers it: the window
// hands it to its focus widget. The press alone: a key that ends cell editing
// removes the widget that had the focus.
inline void PressKey(Gtk::Widget& widget, guint keyval)
{
    Gtk::Widget* toplevel = widget.get_toplevel();
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(toplevel->get_window()->gobj()));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    // Key bindings (Enter activating an entry) look the key up by its
    // hardware code, as the keyboard gives it.
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_default(), keyval, &keys, &count) && count > 0) {
        event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
        event->key.group = static_cast<guint8>(keys[0].group);
    }
    g_free(keys);
    gtk_main_do_event(event);
    gdk_event_free(event);
}

// Puts the cursor on the cell with editing started, as a click on an editable
// cell does, and returns the widget the renderer put there (null if none).
inline Gtk::Widget* StartEditing(Gtk::TreeView& view, const Gtk::TreePath& path, Gtk::TreeViewColumn& column)
{
    view.set_cursor(path, column, true);
    for (Gtk::Widget* child : view.get_children())
        if (GTK_IS_CELL_EDITABLE(child->gobj())) {
            RunUntil([child] { return child->get_realized(); }, "the cell's editing widget to be realised");
            return child;
        }
    return nullptr;
}

// Edits a text cell as the user does: editing started on the cell, the text
// typed into the entry, the entry activated (Enter).
inline void EditCell(Gtk::TreeView& view, const Gtk::TreePath& path, Gtk::TreeViewColumn& column,
                     const Glib::ustring& text)
{
    Gtk::Entry* entry = dynamic_cast<Gtk::Entry*>(StartEditing(view, path, column));
    ASSERT_NE(entry, nullptr) << "no entry in the cell " << path.to_string();
    entry->set_text(text);
    entry->activate();
    Flush();
}

// Starts editing a text cell and leaves it with Escape.
inline void CancelCellEdit(Gtk::TreeView& view, const Gtk::TreePath& path, Gtk::TreeViewColumn& column,
                           const Glib::ustring& text)
{
    Gtk::Entry* entry = dynamic_cast<Gtk::Entry*>(StartEditing(view, path, column));
    ASSERT_NE(entry, nullptr) << "no entry in the cell " << path.to_string();
    entry->set_text(text);
    PressKey(*entry, GDK_Escape);
    Flush();
}

// Picks the choice at `index` of a combo cell's drop-down and confirms it
// with Enter, as the user does.
inline void ChooseInCell(Gtk::TreeView& view, const Gtk::TreePath& path, Gtk::TreeViewColumn& column, int index)
{
    Gtk::ComboBox* combo = dynamic_cast<Gtk::ComboBox*>(StartEditing(view, path, column));
    ASSERT_NE(combo, nullptr) << "no combo box in the cell " << path.to_string();
    combo->set_active(index);
    PressKey(*combo, GDK_Return);
    Flush();
}

// Waits until the view has laid out its rows, so cells have their places.
inline void WaitForRows(Gtk::TreeView& view, Gtk::TreeViewColumn& column)
{
    RunUntil(
        [&]() {
            Gdk::Rectangle area;
            view.get_cell_area(Gtk::TreePath("0"), column, area);
            return view.get_realized() && view.get_bin_window() && area.get_height() > 0;
        },
        "the tree view to lay out its rows");
}

// A real mouse click (press and release of button 1) in the middle of a cell.
inline void ClickCell(Gtk::TreeView& view, const Gtk::TreePath& path, Gtk::TreeViewColumn& column)
{
    WaitForRows(view, column);
    Gdk::Rectangle area;
    view.get_cell_area(path, column, area);
    Glib::RefPtr<Gdk::Window> bin = view.get_bin_window();
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        event->button.window = GDK_WINDOW(g_object_ref(bin->gobj()));
        event->button.send_event = TRUE;
        event->button.time = GDK_CURRENT_TIME;
        event->button.x = area.get_x() + area.get_width() / 2.0;
        event->button.y = area.get_y() + area.get_height() / 2.0;
        event->button.button = 1;
        event->button.device = gdk_device_get_core_pointer();
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
    Flush();
}

// Lets the X server and the toolkit finish what is under way: every request
// sent has been taken, and every event that came of it handled.
inline void Settle()
{
    gdk_display_sync(gdk_display_get_default());
    Flush();
}

// Waits until the window is on screen with its size given.
inline void WaitUntilShown(Gtk::Window& window)
{
    RunUntil([&]() { return window.get_mapped() && window.get_width() > 1; }, "the window to be shown");
    Settle();
}

// Whether the scrolled window shows the whole of what it holds, in both
// directions, without scrolling.
inline bool ShowsAll(Gtk::ScrolledWindow& scroller)
{
    Settle();
    const Gtk::Adjustment* across = scroller.get_hadjustment();
    const Gtk::Adjustment* down = scroller.get_vadjustment();
    return across->get_upper() <= across->get_page_size() && down->get_upper() <= down->get_page_size();
}

// The width of the window's title in bold, as a title bar shows it.
inline int BoldTitleWidth(Gtk::Window& window)
{
    Glib::RefPtr<Pango::Layout> layout = window.create_pango_layout(window.get_title());
    Pango::FontDescription font = window.get_style()->get_font();
    font.set_weight(Pango::WEIGHT_BOLD);
    layout->set_font_description(font);
    int width = 0, height = 0;
    layout->get_pixel_size(width, height);
    return width;
}

}  // namespace gui
