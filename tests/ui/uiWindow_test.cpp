// uiWindow on real windows: the window stack with nested modal runs, closing
// from anywhere in the stack, the close guard, the busy state, the redraw hook.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/GuiTest.h"
#include "ui/uiWindow.h"

namespace
{
// Every test starts and ends with no window open.
class uiWindowTest : public ::testing::Test
{
protected:
    // Exercises uiWindow and its helpers on real, shown windows. Run pushes windows onto the
    // shared WindowStack, and Close or destruction takes them off. Modal runs nest through
    // gui::Script steps that fire inside each loop. The tests also cover the busy state, which
    // refuses window-manager closes and greys out children, along with cursors, icons, fonts and
    // the AfterExpose hook. The fixture checks that the stack is empty before and after each test,
    // so every test must close or destroy every window it ran, and tests that need a realised
    // window first wait for one with gui::RunUntil.
    void SetUp() override { ASSERT_TRUE(WindowStack.Empty()); }
    // A test that leaves a window on the stack fails here even if its own checks passed.
    void TearDown() override { EXPECT_TRUE(WindowStack.Empty()); }
};

// Reads the window's cursor type through gui::CursorTypeOf; a window never realised reads -1.
int CursorOf(Gtk::Window& window)
{
    return gui::CursorTypeOf(window);
}
}  // namespace

TEST_F(uiWindowTest, NestedModalRunsReturnOnlyAfterTheirWindowCloses)
{
    uiWindow main, first, second;
    std::vector<std::string> events;
    gui::Script script;
    // Each When step runs inside the modal loop whose window it waits for, so opening the next
    // window from a step nests one loop inside another.
    script
        .When("the main window shows", [&] { return main.get_visible(); },
              [&] {
                  // The first window has no parent and a normal hint.
                  EXPECT_EQ(WindowStack.Top(), &main);
                  EXPECT_EQ(main.get_transient_for(), nullptr);
                  EXPECT_EQ(main.get_type_hint(), Gdk::WINDOW_TYPE_HINT_NORMAL);
                  EXPECT_EQ(main.property_window_position().get_value(), Gtk::WIN_POS_CENTER_ALWAYS);
                  // Blocks here until first closes, so "first returned" is logged only then.
                  first.Run(true);
                  events.push_back("first returned");
              })
        .When("the first dialog shows", [&] { return first.get_visible(); },
              [&] {
                  second.Run(true);
                  events.push_back("second returned");
              })
        .When("the second dialog shows", [&] { return second.get_visible(); },
              [&] {
                  EXPECT_EQ(WindowStack.Size(), 3u);
                  EXPECT_EQ(WindowStack.Top(), &second);
                  EXPECT_EQ(first.get_transient_for(), &main);
                  EXPECT_EQ(second.get_transient_for(), &first);
                  EXPECT_EQ(second.get_type_hint(), Gdk::WINDOW_TYPE_HINT_DIALOG);
                  EXPECT_EQ(second.property_window_position().get_value(), Gtk::WIN_POS_CENTER_ON_PARENT);
                  EXPECT_TRUE(second.get_modal());
                  // Every window below the top shows the watch cursor while a modal dialog is on
                  // top.
                  EXPECT_EQ(CursorOf(main), GDK_WATCH);
                  EXPECT_EQ(CursorOf(first), GDK_WATCH);
                  events.push_back("closing second");
                  second.Close();
              })
        .When("the second run returns", [&] { return events.back() == "second returned"; },
              [&] {
                  // The covered dialog is usable again; the main window still waits.
                  EXPECT_EQ(WindowStack.Top(), &first);
                  // Closing second restores the normal pointer on first only; main stays busy
                  // under first.
                  EXPECT_EQ(CursorOf(first), GDK_LEFT_PTR);
                  EXPECT_EQ(CursorOf(main), GDK_WATCH);
                  events.push_back("closing first");
                  first.Close();
              })
        .When("the first run returns", [&] { return events.back() == "first returned"; },
              [&] {
                  EXPECT_EQ(CursorOf(main), GDK_LEFT_PTR);
                  events.push_back("closing main");
                  main.Close();
              });
    main.Run(true);
    events.push_back("main returned");

    EXPECT_TRUE(script.Finished());
    // The event order shows that each Run(true) returned only after its own Close, innermost
    // first.
    EXPECT_EQ(events, (std::vector<std::string>{"closing second", "second returned", "closing first",
                                                "first returned", "closing main", "main returned"}));
}

TEST_F(uiWindowTest, ClosingAnOuterModalWindowLeavesTheInnerRunning)
{
    uiWindow outer, inner;
    std::vector<std::string> events;
    gui::Script script;
    script
        .When("the outer window shows", [&] { return outer.get_visible(); },
              [&] {
                  inner.Run(true);
                  events.push_back("inner returned");
              })
        .When("the inner window shows", [&] { return inner.get_visible(); },
              [&] {
                  // Closes outer while inner's loop is running; the stack then holds inner alone.
                  outer.Close();
                  events.push_back("outer closed");
                  EXPECT_EQ(WindowStack.Size(), 1u);
                  EXPECT_EQ(WindowStack.Top(), &inner);
              })
        // The inner loop must still be running: closing the outer window
        // ended no loop but its own.
        .Do("close the inner window", [&] {
            events.push_back("closing inner");
            inner.Close();
        });
    outer.Run(true);
    events.push_back("outer returned");

    // "outer returned" comes last: outer's Run, started first, can only return once the inner loop
    // nested in it has ended.
    EXPECT_EQ(events,
              (std::vector<std::string>{"outer closed", "closing inner", "inner returned", "outer returned"}));
}

TEST_F(uiWindowTest, CloseTakesTheClosedWindowOutWhereverItStands)
{
    uiWindow a, b, c, neverRun;
    a.Run(false);
    b.Run(false);
    c.Run(false);

    struct Case
    {
        uiWindow* closed;
        std::vector<Gtk::Window*> left;
    };
    // Closing a window that is not on the stack, whether closed already or never run, hides it and
    // changes nothing else.
    const std::vector<Case> cases = {
        {&b, {&a, &c}},        // from the middle
        {&b, {&a, &c}},        // again: nothing else is popped
        {&neverRun, {&a, &c}}, // never run: nothing is popped
        {&c, {&a}},
        {&a, {}},
        {&a, {}},              // an empty stack stays empty
    };
    for (const Case& step : cases) {
        step.closed->Close();
        EXPECT_FALSE(step.closed->get_visible());
        std::vector<Gtk::Window*> left;
        // Checks membership for all four windows, so an unexpected survivor shows up in the list.
        for (Gtk::Window* window : {static_cast<Gtk::Window*>(&a), static_cast<Gtk::Window*>(&b),
                                    static_cast<Gtk::Window*>(&c), static_cast<Gtk::Window*>(&neverRun)})
            if (WindowStack.Contains(window))
                left.push_back(window);
        EXPECT_EQ(left, step.left);
        EXPECT_EQ(WindowStack.Size(), step.left.size());
        EXPECT_EQ(WindowStack.Top(), step.left.empty() ? nullptr : step.left.back());
    }
}

TEST_F(uiWindowTest, WindowDestroyedWithoutCloseLeavesTheStack)
{
    uiWindow main;
    main.Run(false);
    {
        // Destroyed at the end of the block without Close; its destructor has to take it off the
        // stack.
        uiWindow dialog;
        dialog.Run(false);
        EXPECT_EQ(WindowStack.Top(), &dialog);
    }
    EXPECT_EQ(WindowStack.Size(), 1u);
    EXPECT_EQ(WindowStack.Top(), &main);
    main.Close();
}

TEST_F(uiWindowTest, CloseGuardRefusesTheWindowManagerWhileBusy)
{
    struct Case
    {
        const char* name;
        std::function<void(uiWindow&)> guard;
        std::function<void(uiWindow&)> release;
    };
    // A busy state and SetClosable(false) both make IsBusy true, and either one makes a
    // window-manager close do nothing.
    const std::vector<Case> cases = {
        {"busy state", [](uiWindow& w) { w.BeginBusy({}); }, [](uiWindow& w) { w.EndBusy({}); }},
        {"not closable", [](uiWindow& w) { w.SetClosable(false); }, [](uiWindow& w) { w.SetClosable(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uiWindow window;
        bool returned = false;
        gui::Script script;
        script
            .When("the window shows", [&] { return window.get_visible() && window.get_window(); },
                  [&] {
                      c.guard(window);
                      EXPECT_TRUE(window.IsBusy());
                      gui::CloseFromWindowManager(window);
                      EXPECT_TRUE(WindowStack.Contains(&window));
                      EXPECT_TRUE(window.get_visible());
                  })
            .Do("release and close again",
                [&] {
                    // Run(true) has not returned yet: the refused close left its loop running.
                    EXPECT_FALSE(returned);
                    c.release(window);
                    EXPECT_FALSE(window.IsBusy());
                    gui::CloseFromWindowManager(window);
                });
        window.Run(true);
        returned = true;
        EXPECT_TRUE(script.Finished());
        // After the release, the second close ends the run and takes the window off the stack.
        EXPECT_FALSE(WindowStack.Contains(&window));
    }
}

TEST_F(uiWindowTest, NonModalWindowClosedByTheWindowManagerIsHidden)
{
    uiWindow window;
    window.Run(false);
    // The close request needs a realised window, so the test waits for one first.
    gui::RunUntil([&] { return static_cast<bool>(window.get_window()); }, "the window to be realised");
    gui::CloseFromWindowManager(window);
    EXPECT_FALSE(window.get_visible());
    EXPECT_FALSE(WindowStack.Contains(&window));
}

namespace
{
// A window with widgets at several depths, one of them insensitive from the
// start, and a cursor to look at.
struct BusyWindow
{
    // Builds two levels of boxes: the window holds outer, outer holds three widgets and row, and
    // row holds two buttons. disabledLabel starts insensitive, and the constructor returns only
    // once the window is realised, so cursors can be set and read.
    BusyWindow()
    {
        window.add(outer);
        outer.pack_start(button);
        outer.pack_start(entry);
        outer.pack_start(disabledLabel);
        outer.pack_start(row);
        row.pack_start(inRow);
        row.pack_start(kept);
        disabledLabel.set_sensitive(false);
        window.Run(false);
        gui::RunUntil([&] { return static_cast<bool>(window.get_window()); }, "the window to be realised");
    }
    // Close takes the window off the stack, as the fixture's TearDown requires.
    ~BusyWindow() { window.Close(); }

    uiWindow window;
    Gtk::VBox outer;
    Gtk::Button button{"Uno"};
    Gtk::Entry entry;
    Gtk::Label disabledLabel{"Apagado"};
    Gtk::HBox row;
    Gtk::Button inRow{"Dos"};
    Gtk::Button kept{"Tres"};
};
}  // namespace

TEST_F(uiWindowTest, BusyStateDisablesAndRestoresExactlyWhatItDisabled)
{
    struct Case
    {
        const char* name;
        bool keepRowAndButton;
    };
    // Runs once with nothing kept and once keeping row and kept.
    for (const Case& c : {Case{"nothing kept", false}, Case{"a container and a button kept", true}}) {
        SCOPED_TRACE(c.name);
        BusyWindow w;
        uiWidgetSet keep;
        if (c.keepRowAndButton)
            keep = {&w.row, &w.kept};

        // The keep set spares only the widgets named in it; their children are still walked and
        // disabled.
        w.window.BeginBusy(keep);
        EXPECT_EQ(CursorOf(w.window), GDK_WATCH);
        EXPECT_TRUE(w.window.IsBusy());
        EXPECT_FALSE(w.outer.get_sensitive());
        EXPECT_FALSE(w.button.get_sensitive());
        EXPECT_FALSE(w.entry.get_sensitive());
        EXPECT_FALSE(w.disabledLabel.get_sensitive());
        // Below a kept container the walk goes on.
        EXPECT_FALSE(w.inRow.get_sensitive());
        EXPECT_EQ(w.row.get_sensitive(), c.keepRowAndButton);
        EXPECT_EQ(w.kept.get_sensitive(), c.keepRowAndButton);
        // Only the children are made insensitive; the window itself stays sensitive.
        EXPECT_TRUE(w.window.get_sensitive());

        w.window.EndBusy(keep);
        EXPECT_EQ(CursorOf(w.window), GDK_LEFT_PTR);
        EXPECT_FALSE(w.window.IsBusy());
        for (Gtk::Widget* widget : std::vector<Gtk::Widget*>{&w.outer, &w.button, &w.entry, &w.row, &w.inRow, &w.kept})
            EXPECT_TRUE(widget->get_sensitive()) << widget->get_name();
        // What was insensitive before stays so.
        EXPECT_FALSE(w.disabledLabel.get_sensitive());
    }
}

TEST_F(uiWindowTest, ChildrenSensitivityFollowsTheKeepSet)
{
    BusyWindow w;
    SetChildrenSensitive(w.window, false, {&w.entry});
    EXPECT_FALSE(w.button.get_sensitive());
    EXPECT_TRUE(w.entry.get_sensitive());
    // Unlike EndBusy, SetChildrenSensitive with true enables everything, including the label that
    // started insensitive.
    SetChildrenSensitive(w.window, true, {});
    for (Gtk::Widget* widget : std::vector<Gtk::Widget*>{&w.button, &w.entry, &w.disabledLabel, &w.inRow})
        EXPECT_TRUE(widget->get_sensitive()) << widget->get_name();
}

TEST_F(uiWindowTest, CursorsLeaveUnrealisedWidgetsAlone)
{
    uiWindow window;
    // The window was never shown, so neither the watch cursor nor the busy state sets a cursor on
    // it, and neither realises it.
    SetWatchCursor(window);
    EXPECT_EQ(CursorOf(window), -1);
    window.BeginBusy({});
    window.EndBusy({});
    EXPECT_FALSE(window.get_realized());
}

namespace
{
// Counts AfterExpose calls, so a test can see the hook run after each redraw.
class CountingWindow : public uiWindow
{
public:
    void AfterExpose() override { ++exposed; }
    int exposed = 0;
};
}  // namespace

TEST_F(uiWindowTest, AfterExposeRunsAfterEveryRedraw)
{
    CountingWindow window;
    // A default size gives the window an area to draw.
    window.set_default_size(200, 100);
    window.Run(false);
    gui::RunUntil([&] { return window.exposed >= 1; }, "the first redraw");
    int before = window.exposed;
    // Asks for one more redraw and waits until the count passes the value taken before it.
    window.queue_draw();
    gui::RunUntil([&] { return window.exposed > before; }, "a second redraw");
    window.Close();
}

TEST_F(uiWindowTest, DefaultIconReachesWindowsMadeAfterIt)
{
    TempFolder folder;
    std::string path = folder.File("qvx.png");
    // A 16 by 16 RGB image without alpha and with 8 bits per sample, saved as PNG in the temporary
    // folder.
    GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 16, 16);
    gdk_pixbuf_fill(image, 0x336699ff);
    ASSERT_TRUE(gdk_pixbuf_save(image, path.c_str(), "png", nullptr, nullptr));
    g_object_unref(image);

    uiWindow before;
    // SetDefaultIcon reaches only windows made after it: before has no icon and after gets the
    // 16-pixel image, while a missing file and an empty path each leave the next window without an
    // icon.
    uiWindow::SetDefaultIcon(path);
    uiWindow after;
    uiWindow::SetDefaultIcon(folder.File("missing.png"));
    uiWindow missing;
    uiWindow::SetDefaultIcon("");
    uiWindow none;

    EXPECT_FALSE(before.get_icon());
    ASSERT_TRUE(after.get_icon());
    EXPECT_EQ(after.get_icon()->get_width(), 16);
    EXPECT_FALSE(missing.get_icon());
    EXPECT_FALSE(none.get_icon());

    // SetWindowIcon sets the icon on a window that already exists.
    SetWindowIcon(before, path);
    EXPECT_TRUE(before.get_icon());
}

TEST_F(uiWindowTest, WidgetFontTakesSizeWeightAndSlant)
{
    struct Case
    {
        int points;
        bool bold;
        bool italic;
    };
    for (const Case& c : {Case{10, false, false}, Case{14, true, true}, Case{8, true, false}}) {
        Gtk::Label label("Caja");
        SetWidgetFont(label, c.points, c.bold, c.italic);
        Pango::FontDescription font = label.get_modifier_style()->get_font();
        // Sizes are in Pango units, so 14 points reads back as 14 * Pango::SCALE.
        EXPECT_EQ(font.get_size(), c.points * Pango::SCALE);
        EXPECT_EQ(font.get_weight(), c.bold ? Pango::WEIGHT_BOLD : Pango::WEIGHT_NORMAL);
        EXPECT_EQ(font.get_style(), c.italic ? Pango::STYLE_ITALIC : Pango::STYLE_NORMAL);
    }
}

TEST_F(uiWindowTest, FlushEventsHandlesWhatIsPending)
{
    int ran = 0;
    // Each idle handler returns false, so it runs once and is then removed; both must have run by
    // the time FlushEvents returns.
    Glib::signal_idle().connect([&] {
        ++ran;
        return false;
    });
    Glib::signal_idle().connect([&] {
        ++ran;
        return false;
    });
    FlushEvents();
    EXPECT_EQ(ran, 2);
}
