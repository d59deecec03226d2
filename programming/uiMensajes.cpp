/*
 * Lists every message number from 0 to MessageCount − 1 in a table editor, each read through the
 * base editor's Find. A number without a record is given its identifier as text, in memory only.
 * An unreadable record is reported and listed with an empty text. The search folds the identifier,
 * the text and the filter the same way, byte by byte in code page 850. A cell edit goes through
 * EditCell, which rereads the record through ReadRowRecord before the new text is applied.
 */
#include "programming/uiMensajes.h"

#include <cstdio>
#include <cstring>

#include "base/TextConversion.h"
#include "editors/EditorInput.h"
#include "programming/MessageIdentifiers.h"
#include "ui/WidgetHelpers.h"

namespace
{

// Modificación de Mensajes
TableEditorLayout MakeLayout()
{
    TableEditorLayout layout = {"Modificaci\xA2n de Mensajes", 620, 480, false, true, nullptr};
    layout.searchWithoutCount = true;
    return layout;
}
const EditorWords MensajesWords = {"mensaje", "actualizar"};

// Code page 850 folded for the search: no case, no accents but the tilde.
std::string Folded(const std::string& oem)
{
    std::string folded = oem;
    // Each byte is folded on its own.
    for (char& c : folded)
        c = FoldAccent(c, true);
    return folded;
}

}  // namespace

uiMensajes::ModelColumns::ModelColumns()
{
    add(number);
    add(identifier);
    add(text);
    add(filler);
}

uiMensajes::ModelColumns::~ModelColumns() = default;

uiMensajes::uiMensajes()
    : uiTableEditor<Message>(MakeLayout(), MensajesWords),
      textColumn("Mensaje", store, columns.text),
      closeButton("_Cerrar", true)
{
    UseColumns(columns);
    view.append_column(OemToUtf8("Identificador"), columns.identifier);
    // The identifier column is sized for the widest identifier in the list.
    FitColumnTo(view, *view.get_column(0),
                std::vector<Glib::ustring>(MessageIdentifiers, MessageIdentifiers + MessageCount));
    view.append_column(textColumn);
    // The text column is sized for a text that fills the whole field, excluding its terminating
    // zero.
    FitColumnTo(view, textColumn, {FullFieldText(sizeof(Message::Texto) - 1)});
    textColumn.signal_changed.connect(sigc::mem_fun(*this, &uiMensajes::OnTextEdited));
    AppendFiller(columns.filler);
    Load("");

    SetButtons({&closeButton});
    closeButton.signal_clicked().connect(sigc::mem_fun(*this, &uiMensajes::OnAccept));
}

uiMensajes::~uiMensajes() = default;

void uiMensajes::Load(const Glib::ustring& filter)
{
    BeginLoading();
    store->clear();
    for (unsigned number = 0; number < MessageCount; ++number) {
        Message message;
        // GetMessage has already reported the failure; the row still appears under its identifier,
        // with an empty text.
        if (!GetMessage(number, message)) {
            // Listed by its identifier, with no text at hand.
            message = Message{};
            message.Numero = static_cast<uint16_t>(number);
        }
        if (filter.empty() || Matches(message, filter))
            AddRow(message, false);
    }
    EndLoading();
}

bool uiMensajes::Matches(const Message& message, const Glib::ustring& filter)
{
    // The filter is converted to code page 850 before folding, so both sides compare the same
    // bytes. This is recomputed for each message.
    const std::string search = Folded(Utf8ToOem(filter).raw());
    if (Folded(MessageIdentifiers[message.Numero]).find(search) != std::string::npos)
        return true;
    // strnlen bounds a text that fills the field with no terminating zero.
    const std::string text(message.Texto, strnlen(message.Texto, sizeof message.Texto));
    return Folded(text).find(search) != std::string::npos;
}

void uiMensajes::FillRow(RowValues& row, const Message& record)
{
    row[columns.number] = record.Numero;
    row[columns.identifier] = MessageIdentifiers[record.Numero];
    row[columns.text] = ShownText(record.Texto);
}

Message uiMensajes::KeyOfRow(const Gtk::TreeModel::Row& row) const
{
    Message key{};
    // The row's key is its message number alone, read from the hidden column.
    key.Numero = static_cast<uint16_t>(static_cast<unsigned>(row[columns.number]));
    return key;
}

std::string uiMensajes::KeyText(const Message& record) const
{
    return std::to_string(record.Numero);
}

bool uiMensajes::GetMessage(unsigned number, Message& message)
{
    message = Message{};
    message.Numero = static_cast<uint16_t>(number);
    switch (Find(message)) {
    case Lookup::Found:
        return true;
    case Lookup::Missing:
        // Only in memory: nothing is written until the text is changed.
        std::snprintf(message.Texto, sizeof message.Texto, "%s", MessageIdentifiers[number]);
        return true;
    case Lookup::Unreadable:
        break;
    }
    ShowUnreadable(message);
    return false;
}

bool uiMensajes::ReadRowRecord(const Glib::ustring& path, Message& record)
{
    // Read from messages.f again, not taken from the row.
    Gtk::TreeModel::iterator row = store->get_iter(path);
    // This is false when the path no longer names a row.
    return row && GetMessage(static_cast<unsigned>((*row)[columns.number]), record);
}

void uiMensajes::OnTextEdited(const Glib::ustring& path, const Glib::ustring& oldText, Glib::ustring& newText)
{
    // The text is cut to the field before comparing, so an edit whose cut form equals the old text
    // writes nothing.
    newText = CutText(newText, sizeof(Message::Texto) - 1);
    if (newText.raw() == oldText.raw())
        return;
    // The record handed to EditCell has been read from messages.f again, and only its text is
    // replaced.
    EditCell(path, oldText, newText, [&](Message& record) {
        StoreText(record.Texto, newText);
        return true;
    });
}
