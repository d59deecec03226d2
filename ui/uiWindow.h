// The base of every window and dialog of the program: the process-wide stack
// of open windows, modal runs in nested main loops, the busy state with its
// wait cursor, the close guard and a hook after every redraw.
#pragma once

#include <deque>
#include <set>
#include <string>

#include <glibmm/main.h>
#include <gtkmm/window.h>

typedef std::set<Gtk::Widget*> uiWidgetSet;

// The windows that have been run and not yet closed, in the order of their
// runs; the top is the parent of the next window run and of every message
// box. It does not own the windows and touches no GTK when built or destroyed.
class uiWindowStack
{
public:
    bool Empty() const { return windows.empty(); }
    size_t Size() const { return windows.size(); }
    // The most recently run window still open; null when none is.
    Gtk::Window* Top() const { return windows.empty() ? nullptr : windows.back(); }
    bool Contains(const Gtk::Window* window) const;

    void Push(Gtk::Window* window) { windows.push_back(window); }
    // Takes the window out wherever it stands (its latest run); a window that
    // is not on the stack leaves it unchanged, so the stack never underflows.
    void Remove(const Gtk::Window* window);

private:
    std::deque<Gtk::Window*> windows;
};

extern uiWindowStack WindowStack;

class uiWindow : public Gtk::Window
{
public:
    uiWindow();
    ~uiWindow() override;

    // Shows the window over the top of the window stack; a modal run returns
    // only after the window has been closed.
    void Run(bool modal);
    // Ends the window's modal run (or hides a window run without one) and
    // takes it off the window stack.
    void Close();

    void BeginBusy(const uiWidgetSet& keep);
    void EndBusy(const uiWidgetSet& keep);
    // A window that is not closable refuses the window manager's close button.
    void SetClosable(bool closable) { busy = !closable; }
    bool IsBusy() const { return busy; }

    // Runs after every redraw of the window.
    virtual void AfterExpose() {}

    // Windows constructed from now on take their icon from this file.
    static void SetDefaultIcon(const std::string& path);

protected:
    bool OnDeleteEvent(GdkEventAny* event);
    bool on_expose_event(GdkEventExpose* event) override;

private:
    bool busy = false;
    // The nested loop of a modal run in progress; null otherwise.
    Glib::RefPtr<Glib::MainLoop> modalLoop;
    // What BeginBusy made insensitive, so that EndBusy gives back just that.
    uiWidgetSet madeInsensitive;
};

// Sets the sensitivity of every descendant of the container that is not in
// the keep set; the walk goes on below kept containers too.
void SetChildrenSensitive(Gtk::Container& container, bool sensitive, const uiWidgetSet& keep);

// Cursor of a realised widget's drawing window; unrealised widgets are left.
void SetWatchCursor(Gtk::Widget& widget);
void SetNormalCursor(Gtk::Widget& widget);

// A missing or unreadable icon file leaves the window without an icon.
void SetWindowIcon(Gtk::Window& window, const std::string& path);

// Font of the widget's current style at the given size, weight and slant.
void SetWidgetFont(Gtk::Widget& widget, int points, bool bold, bool italic);

// Lets GTK handle what is pending (redraws, input) between the steps of a
// long operation; returns when nothing is pending.
void FlushEvents();
