// "Modificación de Mensajes": the 413 texts the registers show and print, by
// their identifiers, with a search over identifiers and texts that ignores
// case and accents. A message without a record in messages.f shows its
// identifier as its text. A changed text is written and journalled at once;
// a text the file refuses is not journalled and the cell shows the stored
// text again.
#pragma once

#include <gtkmm/button.h>

#include "editors/uiTableEditor.h"
#include "store/Records.h"
#include "ui/uiGridColumns.h"

class uiMensajes : public uiTableEditor<Message>
{
public:
    uiMensajes();
    ~uiMensajes() override;

    class ModelColumns : public Gtk::TreeModelColumnRecord
    {
    public:
        ModelColumns();
        ~ModelColumns() override;
        Gtk::TreeModelColumn<unsigned> number;  // kept, not shown
        Gtk::TreeModelColumn<Glib::ustring> identifier;
        Gtk::TreeModelColumn<Glib::ustring> text;
        Gtk::TreeModelColumn<Glib::ustring> filler;
    };
    const ModelColumns& Columns() const { return columns; }

    uiTextColumn& TextColumn() { return textColumn; }
    Gtk::Button& CloseButton() { return closeButton; }

    // Lists the messages 0 to 412 whose identifier or text holds the search
    // text, as typed; all of them for the empty text.
    void Load(const Glib::ustring& filter) override;

    // Whether the message's identifier or text holds the search text (UTF-8),
    // both folded the same way.
    static bool Matches(const Message& message, const Glib::ustring& filter);

private:
    void FillRow(RowValues& row, const Message& record) override;
    Message KeyOfRow(const Gtk::TreeModel::Row& row) const override;
    std::string KeyText(const Message& record) const override;
    bool ReadRowRecord(const Glib::ustring& path, Message& record) override;

    // The message of a number: its record, or its identifier while it has
    // none. False, after an error, when its record cannot be read.
    bool GetMessage(unsigned number, Message& message);

    void OnTextEdited(const Glib::ustring& path, const Glib::ustring& oldText, Glib::ustring& newText);

    ModelColumns columns;
    uiTextColumn textColumn;
    Gtk::Button closeButton;
};
