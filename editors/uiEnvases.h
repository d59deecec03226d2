// "Programación de Envases": the links of articles to their returnable
// bottles in bottles.f, listed by the two articles' descriptions; a link is
// made or changed in its own form (uiEnvase) and deleted here.
#pragma once

#include <gtkmm/button.h>

#include "editors/uiTableEditor.h"
#include "store/Records.h"

class uiEnvases : public uiTableEditor<BottleLink>
{
public:
    uiEnvases();
    ~uiEnvases() override;

    class ModelColumns : public Gtk::TreeModelColumnRecord
    {
    public:
        ModelColumns()
        {
            add(articleCode);
            add(article);
            add(bottleCode);
            add(bottle);
            add(filler);
        }
        // The codes are not shown; the buttons read them.
        Gtk::TreeModelColumn<Glib::ustring> articleCode;
        Gtk::TreeModelColumn<Glib::ustring> article;
        Gtk::TreeModelColumn<Glib::ustring> bottleCode;
        Gtk::TreeModelColumn<Glib::ustring> bottle;
        Gtk::TreeModelColumn<Glib::ustring> filler;
    };
    const ModelColumns& Columns() const { return columns; }

private:
    void FillRow(RowValues& row, const BottleLink& record) override;
    // Only links whose article and bottle are both on file are listed.
    bool Shows(const BottleLink& record, const SearchFilter& filter) const override;
    BottleLink KeyOfRow(const Gtk::TreeModel::Row& row) const override;
    std::string KeyText(const BottleLink& record) const override;
    std::string DeleteQuestion(const Gtk::TreeModel::Row& row) const override;
    void ShowDeleteFailure(const BottleLink& key) override;
    void RecordDeleted(const BottleLink& key, EditRun& deletion) override;

    void OnNew();
    void OnEdit();
    void RunForm(const Glib::ustring& article, const Glib::ustring& bottle);

    ModelColumns columns;
    Gtk::Button newButton;
    Gtk::Button editButton;
    Gtk::Button deleteButton;
    Gtk::Button acceptButton;
};
