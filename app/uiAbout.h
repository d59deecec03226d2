// The about box: the program's icon, its product text with the version, and
// one button that closes it.
#pragma once

#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/buttonbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "ui/uiWindow.h"

class uiAbout : public uiWindow
{
public:
    uiAbout();
    ~uiAbout() override;

    const std::string Version;

private:
    void OnAccept();

    Gtk::VBox box;
    Gtk::HBox row;
    Gtk::Label product;
    Gtk::Image image;
    Gtk::HButtonBox buttons;
    Gtk::Button accept;
};
