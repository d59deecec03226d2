// "Programación de artículos en tecla (Flat PLU)": one flat-PLU key of
// flatplu.f, the one a register key points to: the code of the article the
// key sells, typed or picked in the article search, with the article's
// description beside it.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include "programming/uiRecordForm.h"
#include "store/Records.h"

class uiFlatPLU : public uiRecordForm<FlatPLU>
{
public:
    explicit uiFlatPLU(int number);
    ~uiFlatPLU() override;

    Gtk::Entry& CodeEntry() { return code; }
    Gtk::Label& ArticleLabel() { return article; }
    Gtk::Button& SearchButton() { return search; }

private:
    bool ReadFields(FlatPLU& edited) override;

    // The description of the article the typed code names, or "(no existe)".
    void ShowArticle();
    void OnSearch();

    Gtk::Entry code;
    Gtk::HBox articleRow;
    Gtk::Label article;
    Gtk::Button search;
};
