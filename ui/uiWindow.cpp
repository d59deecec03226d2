#include "ui/uiWindow.h"

#include <algorithm>

#include <gdkmm/cursor.h>
#include <gtkmm/main.h>

uiWindowStack WindowStack;

namespace
{
// Empty until the main window names its icon.
std::string defaultIconPath;

// Walks the descendants of the container: every widget not in the keep set is
// handed to the visitor, and every container is walked in turn, kept or not.
template <typename Visit>
void WalkChildren(Gtk::Container& container, const uiWidgetSet& keep, Visit visit)
{
    std::vector<Gtk::Widget*> children = container.get_children();
    for (Gtk::Widget* child : children) {
        if (keep.count(child) == 0)
            visit(*child);
        if (Gtk::Container* inner = dynamic_cast<Gtk::Container*>(child))
            WalkChildren(*inner, keep, visit);
    }
}

void SetCursorType(Gtk::Widget& widget, Gdk::CursorType type)
{
    Glib::RefPtr<Gdk::Window> drawing = widget.get_window();
    if (drawing)
        drawing->set_cursor(Gdk::Cursor(type));
}
}  // namespace

bool uiWindowStack::Contains(const Gtk::Window* window) const
{
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}

void uiWindowStack::Remove(const Gtk::Window* window)
{
    auto found = std::find(windows.rbegin(), windows.rend(), window);
    if (found != windows.rend())
        windows.erase(std::next(found).base());
}

uiWindow::uiWindow()
    : Gtk::Window(Gtk::WINDOW_TOPLEVEL)
{
    signal_delete_event().connect(sigc::mem_fun(*this, &uiWindow::OnDeleteEvent));
    if (!defaultIconPath.empty())
        SetWindowIcon(*this, defaultIconPath);
}

uiWindow::~uiWindow()
{
    // A window destroyed without Close (an early return of its owner) must
    // not stay on the stack as a dangling parent for later windows.
    WindowStack.Remove(this);
    if (modalLoop)
        modalLoop->quit();
}

void uiWindow::Run(bool modal)
{
    // 1-2: modality, and the place over the window below.
    if (modal)
        set_modal(true);
    Gtk::Window* covered = WindowStack.Top();
    if (covered == nullptr) {
        set_type_hint(Gdk::WINDOW_TYPE_HINT_NORMAL);
        set_position(Gtk::WIN_POS_CENTER_ALWAYS);
    } else {
        set_transient_for(*covered);
        set_type_hint(Gdk::WINDOW_TYPE_HINT_DIALOG);
        set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
    }

    // 3-5: show it, make the covered window wait, push.
    show_all();
    if (covered != nullptr)
        SetWatchCursor(*covered);
    WindowStack.Push(this);

    // 6: a modal run lasts until Close ends this window's own loop, so a loop
    // below never ends one above it or the other way round.
    if (modal) {
        Glib::RefPtr<Glib::MainLoop> loop = Glib::MainLoop::create();
        modalLoop = loop;
        loop->run();
        if (modalLoop == loop)
            modalLoop.reset();
    }

    // 7: the window now on top is usable again.
    if (Gtk::Window* top = WindowStack.Top())
        SetNormalCursor(*top);
}

void uiWindow::Close()
{
    if (modalLoop)
        modalLoop->quit();
    else
        hide();
    WindowStack.Remove(this);
}

bool uiWindow::OnDeleteEvent(GdkEventAny*)
{
    if (busy)
        return true;
    Close();
    // Handled here: the owner destroys the window after its run, and its
    // widgets must still be there when the owner reads them.
    return true;
}

bool uiWindow::on_expose_event(GdkEventExpose* event)
{
    bool handled = Gtk::Window::on_expose_event(event);
    AfterExpose();
    return handled;
}

void uiWindow::BeginBusy(const uiWidgetSet& keep)
{
    SetWatchCursor(*this);
    WalkChildren(*this, keep, [this](Gtk::Widget& widget) {
        if (widget.get_sensitive()) {
            widget.set_sensitive(false);
            madeInsensitive.insert(&widget);
        }
    });
    busy = true;
}

void uiWindow::EndBusy(const uiWidgetSet& keep)
{
    SetNormalCursor(*this);
    // Only widgets still in the window are looked at, so one destroyed while
    // busy is never touched.
    WalkChildren(*this, keep, [this](Gtk::Widget& widget) {
        if (madeInsensitive.count(&widget) != 0)
            widget.set_sensitive(true);
    });
    madeInsensitive.clear();
    busy = false;
}

void uiWindow::SetDefaultIcon(const std::string& path)
{
    defaultIconPath = path;
}

void SetChildrenSensitive(Gtk::Container& container, bool sensitive, const uiWidgetSet& keep)
{
    WalkChildren(container, keep, [sensitive](Gtk::Widget& widget) { widget.set_sensitive(sensitive); });
}

void SetWatchCursor(Gtk::Widget& widget)
{
    SetCursorType(widget, Gdk::WATCH);
}

void SetNormalCursor(Gtk::Widget& widget)
{
    SetCursorType(widget, Gdk::LEFT_PTR);
}

void SetWindowIcon(Gtk::Window& window, const std::string& path)
{
    try {
        window.set_icon_from_file(path);
    } catch (const Glib::Error&) {
        // No icon; nothing to report.
    }
}

void SetWidgetFont(Gtk::Widget& widget, int points, bool bold, bool italic)
{
    Pango::FontDescription font = widget.get_style()->get_font();
    font.set_size(points * Pango::SCALE);
    font.set_weight(bold ? Pango::WEIGHT_BOLD : Pango::WEIGHT_NORMAL);
    font.set_style(italic ? Pango::STYLE_ITALIC : Pango::STYLE_NORMAL);
    widget.modify_font(font);
}

void FlushEvents()
{
    while (Gtk::Main::events_pending())
        Gtk::Main::iteration(false);
}
