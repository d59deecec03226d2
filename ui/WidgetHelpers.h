// Small pieces of window layout that many dialogs share.
#pragma once

#include <initializer_list>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/buttonbox.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinbutton.h>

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
