// "Programación de artículos con envase": the form of one bottle link, its
// article and its bottle given by code (typed, or found with "Buscar"), each
// with its description. "Aceptar" writes the link and marks the article as
// linked to a bottle and the bottle as a bottle.
#pragma once

#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include "store/Records.h"
#include "store/Updates.h"
#include "ui/uiForm.h"

class EditRun;

class uiEnvase : public uiForm
{
public:
    // The codes of the link to change; both empty for a new link.
    uiEnvase(const Glib::ustring& article, const Glib::ustring& bottle);
    ~uiEnvase() override;

    Gtk::Entry& ArticleEntry() { return articleEntry; }
    Gtk::Entry& BottleEntry() { return bottleEntry; }
    Gtk::Label& ArticleDescription() { return articleDescription; }
    Gtk::Label& BottleDescription() { return bottleDescription; }
    Gtk::Button& SearchArticleButton() { return searchArticleButton; }
    Gtk::Button& SearchBottleButton() { return searchBottleButton; }

private:
    bool Accept() override;

    // A row of the form: the label taking the spare width, aligned to the
    // bottom left, then the control.
    void AddFormRow(Gtk::HBox& row, Gtk::Label& label, Gtk::Widget& control);
    void OnSearch(Gtk::Entry* entry, Gtk::Label* description);
    bool OnCodeKey(GdkEventKey* event, Gtk::Entry* entry, Gtk::Label* description);
    // The link of the two entries; false, after a message, when an entry
    // holds no article code.
    bool LinkOfEntries(BottleLink& link);

    // Each edit of an "Aceptar" (the link, the articles' marks) joins its
    // run, written with its flush left for the end.
    // The link of the opening codes gives way to the changed one; it comes
    // back when the changed one cannot be written.
    bool ReplaceLink(const BottleLink& link, EditRun& edits);
    bool WriteLink(const BottleLink& link, EditRun& edits);
    // The bits of the article set or cleared (BottleLinks.h).
    bool Mark(const ArticleCode& code, uint32_t bits, bool on, EditRun& edits);

    Gtk::HBox articleRow;
    Gtk::HBox articleDescriptionRow;
    Gtk::HBox bottleRow;
    Gtk::HBox bottleDescriptionRow;
    Gtk::Label articleLabel;
    Gtk::Entry articleEntry;
    Gtk::Label articleDescription;
    Gtk::Label bottleLabel;
    Gtk::Entry bottleEntry;
    Gtk::Label bottleDescription;
    Gtk::Button searchArticleButton;
    Gtk::Button searchBottleButton;

    const Glib::ustring openingArticle;
    const Glib::ustring openingBottle;
    DataFile<BottleLink>* links;
    Updates journal;
};
