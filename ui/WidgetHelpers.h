// Small pieces of window layout that many dialogs share.
#pragma once

#include <initializer_list>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/buttonbox.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinbutton.h>
#include <gtkmm/treeview.h>
#include <gtkmm/window.h>

// A dialog's row of buttons: at the end of the row, 5 pixels apart, in the
// order given (the last one rightmost).
void FillButtonRow(Gtk::ButtonBox& row, std::initializer_list<Gtk::Button*> buttons);

// A scrolled list with an etched-in frame and scroll bars only when needed,
// packed into the box so that it takes the box's spare room.
void PackScrolledList(Gtk::Box& box, Gtk::ScrolledWindow& scroller);

// A form's row: the label, aligned left and centred, takes the row's spare
// width; its control keeps its natural size.
void FillRow(Gtk::HBox& row, Gtk::Label& label, Gtk::Widget& control);

// A spin button of numbers only, from lowest to highest with that many
// decimals, stepping by step and page; the value is clamped to the range.
void SetUpSpin(Gtk::SpinButton& spin, double lowest, double highest, double value,
               unsigned digits = 0, double step = 1, double page = 3);

// The spin button's value as it shows it: what was typed taken in first, then
// rounded (half away from zero) to the decimals it shows.
double ShownValue(Gtk::SpinButton& spin);

// Where a window opens: at least width by height (a size a window is given
// is where it starts, never a cap), and wide and tall enough for its title
// and everything it holds, with every column of its scrolled list and the
// list's first `rows` rows shown without scrolling; a window that can be
// resized opens no wider than the screen, where a list wider than that
// scrolls. A window that cannot be resized is given that size as its least.
// Call it once the window is built and its list filled.
void OpenLargeEnough(Gtk::Window& window, int width, int height, Gtk::TreeView* list = nullptr, int rows = 0);

// Makes the column at least as wide as its heading and as the widest of the
// texts (UTF-8) in the list's font, so that both show whole. The column is in
// the list already: its heading is drawn there.
void FitColumnTo(Gtk::TreeView& list, Gtk::TreeViewColumn& column, const std::vector<Glib::ustring>& texts);

// Makes the entry wide enough to show the text (UTF-8) whole; it never
// narrows it.
void FitEntryTo(Gtk::Entry& entry, const Glib::ustring& text);

// A text of that many capitals, as wide as a text field of the registers may
// be when it is full: the widest a column showing such a field must take.
Glib::ustring FullFieldText(size_t characters);
