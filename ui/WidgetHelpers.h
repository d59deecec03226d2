// Small pieces of window layout that many dialogs share.
#pragma once

#include <initializer_list>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/buttonbox.h>
#include <gtkmm/scrolledwindow.h>

// A dialog's row of buttons: at the end of the row, 5 pixels apart, in the
// order given (the last one rightmost).
void FillButtonRow(Gtk::ButtonBox& row, std::initializer_list<Gtk::Button*> buttons);

// A scrolled list with an etched-in frame and scroll bars only when needed,
// packed into the box so that it takes the box's spare room.
void PackScrolledList(Gtk::Box& box, Gtk::ScrolledWindow& scroller);
