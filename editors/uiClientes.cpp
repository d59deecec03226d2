/*
 * Builds the customer editor on the table-editor kit. The constructor lays out six columns, fills
 * the two choice columns from the tables below, loads the records and wires four buttons. Each
 * text or choice edit passes its change through EditCustomer, which applies it, runs Validate
 * (which may rewrite the document type or the responsibility) and, once written, refreshes both
 * choice cells through ShowCodes. A document edit instead checks that the new key is free, copies
 * the old record under it and then moves or writes it. RowAdded raises highestDocument from each
 * record it is given, and OnNew numbers new customers from it.
 */
#include "editors/uiClientes.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "base/TextConversion.h"
#include "editors/EditorInput.h"
#include "ui/WidgetHelpers.h"

namespace
{

// Programación de Clientes
const TableEditorLayout ClientesLayout = {"Programaci\xA2" "n de Clientes", 800, 500, true, false, "cliente"};
const EditorWords ClientesWords = {"cliente", "actualizar"};

// The choices in the order offered.
const struct {
    // The code stored in Customer::DocType; the text is what the Tipo cell shows, and the column
    // is sized by it.
    Customer::Documents code;
    const char* text;
} DocumentTypes[] = {
    {Customer::CUIT, "CUIT"}, {Customer::CUIL, "CUIL"},           {Customer::LE, "LE"},
    {Customer::LC, "LC"},     {Customer::DNI, "DNI"},             {Customer::Pasaporte, "Pasaporte"},
    {Customer::CI, "CI"},     {Customer::Ninguno, "Ninguno"},
};

// Offered in this order by the Responsabilidad IVA column; the codes go into Customer::Type, which
// Validate compares with ConsumidorFinal and NoCategory.
const struct {
    Customer::TipoCliente code;
    const char* text;
} Responsibilities[] = {
    {Customer::Inscripto, "Inscripto"},
    {Customer::Exento, "Exento"},
    {Customer::NoResponsable, "No responsable"},
    {Customer::Monotributista, "Monotributista"},
    {Customer::MonotributistaSocial, "Monotributista Social"},
    {Customer::ConsumidorFinal, "Consumidor final"},
    {Customer::PeqContrEventual, "Peq. Contr. Eventual"},
    {Customer::PeqContrEvSocial, "Peq. Contr. Ev. Social"},
};

// A responsibility the validation knows that the choices do not offer.
constexpr unsigned char NoCategory = 'N';

// Documents of up to seven digits number the new customers.
constexpr uint32_t LastNumbered = 9999998;

// The field may fill every byte with no terminator, so strnlen stops at size: bytes 'a','b',0,'x'
// with size 4 give "ab", and four non-NUL bytes give all four.
std::string Text(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

// The texts a choice column offers, to size it by.
template <class Choices>
std::vector<Glib::ustring> ChoiceTexts(const Choices& choices)
{
    std::vector<Glib::ustring> texts;
    // Takes any array of structs with a text member, so both choice tables above can use it.
    for (const auto& choice : choices)
        texts.push_back(choice.text);
    return texts;
}

std::string DocumentOf(const Customer& record)
{
    // Everything before the first NUL of ID, blanks included, so IsBlank in Validate can catch a
    // document made only of blanks.
    return Text(record.ID, sizeof record.ID);
}

}  // namespace

uiClientes::uiClientes()
    : uiTableEditor<Customer>(ClientesLayout, ClientesWords),
      documentColumn("Documento", store, columns.document),
      docTypeColumn("Tipo", store, columns.docType),
      responsibilityColumn("Responsabilidad IVA", store, columns.responsibility),
      nameColumn(OemToUtf8("Raz\xA2" "n social"), store, columns.name),       // Razón social
      address1Column(OemToUtf8("Direcci\xA2" "n 1"), store, columns.address1),  // Dirección 1
      address2Column(OemToUtf8("Direcci\xA2" "n 2"), store, columns.address2),
      newButton("_Nueva", true),
      deleteButton("_Borrar", true),
      printButton("_Imprimir", true),
      acceptButton("_Aceptar", true)
{
    // UseColumns must run before the columns are built. FillCombos must run before Load because
    // FillRow reads the choice texts through DocTypeText and ResponsibilityText, and those look up
    // the choices FillCombos appends.
    UseColumns(columns);
    SetupColumns();
    FillCombos();
    Load("");

    // Buttons; the search row is the kit's.
    SetButtons({&newButton, &deleteButton, &printButton, &acceptButton});
    newButton.signal_clicked().connect(sigc::mem_fun(*this, &uiClientes::OnNew));
    deleteButton.signal_clicked().connect(sigc::mem_fun(*this, &uiClientes::OnDelete));
    printButton.signal_clicked().connect(sigc::mem_fun(*this, &uiClientes::OnPrint));
    acceptButton.signal_clicked().connect(sigc::mem_fun(*this, &uiClientes::OnAccept));
}

uiClientes::~uiClientes() = default;

void uiClientes::SetupColumns()
{
    view.append_column(documentColumn);
    // The width of a full ID less its terminator, the same count as DocumentDigits.
    FitColumnTo(view, documentColumn, {FullFieldText(sizeof(Customer::ID) - 1)});
    documentColumn.signal_changed.connect(sigc::mem_fun(*this, &uiClientes::OnDocumentEdited));
    view.append_column(docTypeColumn);
    // Each choice column is sized to the widest text it offers.
    FitColumnTo(view, docTypeColumn, ChoiceTexts(DocumentTypes));
    docTypeColumn.signal_changed.connect(sigc::mem_fun(*this, &uiClientes::OnDocTypeEdited));
    view.append_column(responsibilityColumn);
    FitColumnTo(view, responsibilityColumn, ChoiceTexts(Responsibilities));
    responsibilityColumn.signal_changed.connect(sigc::mem_fun(*this, &uiClientes::OnIvaResponsibilityEdited));
    // field returns the buffer inside the record being edited, so one OnTextEdited can write
    // whichever line the column shows. The lambdas capture nothing, so they convert to plain
    // function pointers.
    struct Line {
        uiTextColumn& column;
        char* (*field)(Customer&);
    };
    for (const Line& line : {Line{nameColumn, [](Customer& c) { return c.Name; }},
                             Line{address1Column, [](Customer& c) { return c.Address1; }},
                             Line{address2Column, [](Customer& c) { return c.Address2; }}}) {
        view.append_column(line.column);
        // All three columns are sized by the Name field's length, and OnTextEdited cuts every one
        // of them to that same length.
        FitColumnTo(view, line.column, {FullFieldText(sizeof(Customer::Name) - 1)});
        // sigc::bind appends field after the three arguments the column's signal passes.
        line.column.signal_changed.connect(sigc::bind(sigc::mem_fun(*this, &uiClientes::OnTextEdited), line.field));
    }
    AppendFiller(columns.filler);
}

void uiClientes::FillCombos()
{
    // Cleared first so that a second call does not double the choices.
    docTypeColumn.Clear();
    for (const auto& type : DocumentTypes)
        docTypeColumn.Append(type.text, type.code);
    responsibilityColumn.Clear();
    for (const auto& responsibility : Responsibilities)
        responsibilityColumn.Append(responsibility.text, responsibility.code);
}

// ---- what the kit asks of the editor

Glib::ustring uiClientes::DocTypeText(const Customer& record) const
{
    return docTypeColumn.TextOf(static_cast<Customer::Documents>(record.DocType), Customer::Ninguno);
}

Glib::ustring uiClientes::ResponsibilityText(const Customer& record) const
{
    return responsibilityColumn.TextOf(static_cast<Customer::TipoCliente>(record.Type), Customer::ConsumidorFinal);
}

void uiClientes::FillRow(RowValues& row, const Customer& record)
{
    // Choice cells hold the texts, not the codes, which is why KeyOfRow rebuilds the key from the
    // document cell alone.
    row[columns.document] = ShownText(record.ID);
    row[columns.docType] = DocTypeText(record);
    row[columns.responsibility] = ResponsibilityText(record);
    row[columns.name] = ShownText(record.Name);
    row[columns.address1] = ShownText(record.Address1);
    row[columns.address2] = ShownText(record.Address2);
}

Customer uiClientes::KeyOfRow(const Gtk::TreeModel::Row& row) const
{
    // Only ID is filled and every other field is zero: the document cell alone identifies the
    // row's customer.
    Customer key{};
    StoreText(key.ID, row[columns.document]);
    return key;
}

std::string uiClientes::KeyText(const Customer& record) const
{
    return DocumentOf(record);
}

// "el cliente 20 (Peña)"
std::string uiClientes::QuestionName(const Gtk::TreeModel::Row& row) const
{
    return KeyText(KeyOfRow(row)) + " (" + InMessage(Glib::ustring(row[columns.name]).raw()) + ")";
}

bool uiClientes::Shows(const Customer& record, const SearchFilter& filter) const
{
    // The raw Name field is passed with its size, so a name that fills its whole field still
    // bounds the match.
    return filter.Matches(DocumentOf(record).c_str(), record.Name, sizeof record.Name);
}

void uiClientes::RowAdded(const Customer& record)
{
    // The leading digits; longer numbers (CUIT) never count.
    uint32_t number = 0;
    // Reads digits until the field ends or a non-digit comes. For example "1234" gives 1234,
    // "20-12" gives 20, and a blank ID or one starting with a letter gives 0, which never raises
    // the highest.
    for (const char* c = record.ID; c < record.ID + sizeof record.ID && *c >= '0' && *c <= '9'; ++c) {
        number = number * 10 + static_cast<uint32_t>(*c - '0');
        // Leaves as soon as the value passes 9999998. An eleven-digit CUIT such as 20123456789
        // leaves at its eighth digit, and 9999999 itself is refused, so ++highestDocument in OnNew
        // stays within seven digits and the uint32_t never overflows.
        if (number > LastNumbered)
            return;
    }
    if (number > highestDocument)
        highestDocument = number;
}

// ---- the fiscal rules

bool uiClientes::IsValidCuit(const std::string& text)
{
    static const unsigned Weights[] = {5, 4, 3, 2, 7, 6, 5, 4, 3, 2, 1};
    // Exactly eleven digits, the count of Weights. For example, 20123456786 weighs
    // 10+0+3+4+21+24+25+24+21+16+6 = 154 = 14×11 and passes, while 20123456780 gives 148, which is
    // 5 past a multiple of 11, and fails.
    if (text.size() != std::size(Weights) || !IsAllDigits(text))
        return false;
    unsigned sum = 0;
    for (size_t i = 0; i < text.size(); ++i)
        sum += Weights[i] * static_cast<unsigned>(text[i] - '0');
    return sum % 11 == 0;
}

bool uiClientes::IsAllDigits(const std::string& text)
{
    return text.find_first_not_of("0123456789") == std::string::npos;
}

bool uiClientes::IsBlank(const std::string& text)
{
    return text.find_first_not_of(' ') == std::string::npos;
}

bool uiClientes::Validate(Customer& record)
{
    const std::string document = DocumentOf(record);
    // 1.
    if (IsBlank(document)) {
        // Each refusal shows only its own message and returns, so later rules go unchecked.
        ShowError("Debe tener un n\xA3mero de documento");  // número
        return false;
    }
    // 2-3. Anyone but a final consumer is known by a CUIT; without a
    // document one is a final consumer.
    if (record.Type != Customer::ConsumidorFinal && record.Type != NoCategory && record.DocType != Customer::CUIT)
        record.DocType = Customer::CUIT;
    // Runs after the CUIT rule, so a type already set to CUIT there is left alone. Ninguno with
    // Inscripto becomes CUIT above, while Ninguno with NoCategory becomes ConsumidorFinal here.
    // Both rewrites stay in the record even if a later rule refuses it.
    if (record.DocType == Customer::Ninguno && record.Type != Customer::ConsumidorFinal)
        record.Type = Customer::ConsumidorFinal;
    // 4-7.
    if ((record.DocType == Customer::CUIT || record.DocType == Customer::CUIL) && !IsValidCuit(document)) {
        // Because of the rewrite above, a non-final consumer whose document is an eight-digit DNI
        // is refused here.
        ShowError("CUIT/CUIL inv\xA0lido");  // inválido
        return false;
    }
    // Only a Pasaporte may hold letters. Blanks are not digits, so a document with blanks fails
    // here unless it is a Pasaporte.
    if (record.DocType != Customer::Pasaporte && !IsAllDigits(document)) {
        ShowError("El documento no puede ser alfanum\x82rico");  // alfanumérico
        return false;
    }
    // A customer of type Ninguno may have a blank name and blank addresses; any other type needs a
    // name and at least one of the two address lines.
    if (record.DocType != Customer::Ninguno && IsBlank(Text(record.Name, sizeof record.Name))) {
        ShowError("La raz\xA2n social no puede estar vac\xA1" "a");  // razón, vacía
        return false;
    }
    if (record.DocType != Customer::Ninguno && IsBlank(Text(record.Address1, sizeof record.Address1)) &&
        IsBlank(Text(record.Address2, sizeof record.Address2))) {
        ShowError("La direcci\xA2n no puede estar vac\xA1" "a");  // dirección, vacía
        return false;
    }
    return true;
}

// ---- cell edits

bool uiClientes::EditCustomer(const Glib::ustring& path, const Glib::ustring& oldText, Glib::ustring& newText,
                              const std::function<void(Customer&)>& change, Customer& written)
{
    // The lambda returns false to refuse the edit. written is copied only after Validate accepts,
    // so it holds the codes Validate may have set, not only those the edit chose.
    const bool done = EditCell(path, oldText, newText, [&](Customer& record) {
        change(record);
        if (!Validate(record))
            return false;
        written = record;
        return true;
    });
    if (done)
        ShowCodes(path, written);
    return done;
}

// The rules may have set the document type or the responsibility.
void uiClientes::ShowCodes(const Glib::ustring& path, const Customer& record)
{
    // get_iter gives a false iterator for a path that no longer exists, and then nothing is shown.
    if (Gtk::TreeModel::iterator row = store->get_iter(path)) {
        (*row)[columns.docType] = DocTypeText(record);
        (*row)[columns.responsibility] = ResponsibilityText(record);
    }
}

void uiClientes::OnTextEdited(const Glib::ustring& path, const Glib::ustring& oldText, Glib::ustring& newText,
                              char* (*field)(Customer&))
{
    // The name and both address lines are cut to the Name field's length. Unchanged text ends here
    // without a write.
    newText = CutText(newText, sizeof(Customer::Name) - 1);
    if (newText.raw() == oldText.raw())
        return;
    Customer written;
    EditCustomer(path, oldText, newText,
                 [&](Customer& record) { StoreText(field(record), sizeof(Customer::Name), newText); }, written);
}

void uiClientes::OnDocTypeEdited(const Glib::ustring& path, const Glib::ustring& oldText, Glib::ustring& newText,
                                 const Customer::Documents&, const Customer::Documents& newType)
{
    Customer written;
    // The cell takes the written code's text. Choosing DNI for an Inscripto customer is turned
    // into CUIT by Validate, so the cell shows CUIT, provided the document passes the check digit.
    if (EditCustomer(path, oldText, newText, [&](Customer& record) { record.DocType = newType; }, written))
        newText = DocTypeText(written);
}

void uiClientes::OnIvaResponsibilityEdited(const Glib::ustring& path, const Glib::ustring& oldText,
                                           Glib::ustring& newText, const Customer::TipoCliente&,
                                           const Customer::TipoCliente& newType)
{
    Customer written;
    // Choosing Inscripto for a Ninguno customer sets its type to CUIT, so its document must then
    // be an eleven-digit number with a valid check digit or the edit is refused.
    if (EditCustomer(path, oldText, newText, [&](Customer& record) { record.Type = newType; }, written))
        newText = ResponsibilityText(written);
}

// A new document: the customer is written under it first, then its old
// document is deleted; the registers get both.
void uiClientes::OnDocumentEdited(const Glib::ustring& path, const Glib::ustring& oldText, Glib::ustring& newText)
{
    // 1. A whole number of at most twelve digits, never cut to fit.
    std::string digits;
    // Putting oldText back into newText restores the cell on every refusal below.
    if (!ReadWholeNumberText(newText, digits) || digits.size() > DocumentDigits) {
        // El documento debe ser un número entero de hasta 12 cifras
        ShowError("El documento debe ser un n\xA3mero entero de hasta %u cifras",
                  static_cast<unsigned>(DocumentDigits));
        newText = oldText;
        return;
    }
    // The cell shows the digits as read, so another spelling of the same document ends at the
    // comparison without a write.
    newText = digits;
    if (newText.raw() == oldText.raw())
        return;

    // 2. The new document must be free.
    Customer moved{};
    // moved holds only the new ID while the free-key check runs; KeyIsFree shows its message
    // through the lambda.
    StoreText(moved.ID, newText);
    if (!KeyIsFree(moved, [] { ShowError("Ese cliente ya existe"); })) {
        newText = oldText;
        return;
    }

    // 3. The customer moves to the new document with all its fields; one gone
    // from the file leaves only the document, which the rules refuse.
    Customer old{};
    StoreText(old.ID, oldText);
    const std::string oldOem = InMessage(oldText.raw());
    const Lookup oldLookup = Find(old);
    // An unreadable old record stops the move before anything is written.
    if (oldLookup == Lookup::Unreadable) {
        const ErrorRecord& error = LastErrorRecord();
        ShowWarning("No se pudo leer anterior cliente %s: (%s: %s)", oldOem.c_str(), error.context, error.text);
        newText = oldText;
        return;
    }
    if (oldLookup == Lookup::Found) {
        // The old record is copied whole and the new ID is put back over it; document keeps that
        // ID across the assignment.
        const Customer document = moved;
        moved = old;
        std::memcpy(moved.ID, document.ID, sizeof moved.ID);
    } else {
        ShowWarning("No se pudo encontrar anterior cliente %s", oldOem.c_str());
    }
    // Validate runs on the moved record before anything is written. A found customer goes through
    // MoveRecord with both keys, and one not found is written fresh under the new document.
    if (!Validate(moved) || !(oldLookup == Lookup::Found ? MoveRecord(path, old, moved) : WriteRecord(moved))) {
        newText = oldText;
        return;
    }
    // Validate may have changed the type or the responsibility, so both choice cells are
    // refreshed.
    ShowCodes(path, moved);
}

// ---- buttons

// "_Nueva": the number after the highest listed, or the next free one after
// it, so that no customer on file is replaced.
void uiClientes::OnNew()
{
    uint64_t number = 0;
    auto keyOf = [](uint64_t n) {
        Customer key{};
        // snprintf writes n as decimal and truncates at the size of ID.
        std::snprintf(key.ID, sizeof key.ID, "%llu", static_cast<unsigned long long>(n));
        return key;
    };
    constexpr uint64_t Last = 999999999999;  // twelve digits
    // highestDocument is incremented in place before the search. With 1500 the highest listed, the
    // search starts at 1501.
    if (!FreeNumber(static_cast<uint64_t>(++highestDocument), Last, keyOf, number)) {
        ShowNoFreeNumber(Last);
        return;
    }
    Customer record = keyOf(number);
    // Ninguno with ConsumidorFinal skips both rewrites in Validate. The name and address are
    // filled so the new record would pass the blank-name and blank-address rules.
    record.DocType = Customer::Ninguno;
    record.Type = Customer::ConsumidorFinal;
    std::snprintf(record.Name, sizeof record.Name, "Nuevo cliente");
    std::snprintf(record.Address1, sizeof record.Address1, "Direcci\xA2n");  // Dirección
    AddNewRecord(record);
}

std::string uiClientes::PrintLine(const std::string& document, const std::string& type,
                                  const std::string& responsibility, const std::string& name)
{
    char line[128];
    // Widths 12, 10, 16 and 45, with each field cut to its width because the precision equals the
    // width. The document is right-aligned and the others left-aligned, so a line is 86 characters
    // and fits the 128-byte buffer.
    std::snprintf(line, sizeof line, "%*.*s %-*.*s %-*.*s %-*.*s", 12, 12, document.c_str(), 10, 10, type.c_str(),
                  16, 16, responsibility.c_str(), 45, 45, name.c_str());
    return line;
}

void uiClientes::OnPrint()
{
    // The heading is built with PrintLine so the titles line up with the rows.
    const ListingLayout listing = {"Corvana: Listado de Clientes", "Reporte de Clientes",
                                   PrintLine("Documento", "Tipo", "Resp. IVA", "Nombre")};
    PrintListing(listing, [this](const Gtk::TreeModel::Row& row) {
        // Cell texts are UTF-8 and are converted with Utf8ToAnsi before printing.
        return PrintLine(Utf8ToAnsi(row[columns.document]).raw(), Utf8ToAnsi(row[columns.docType]).raw(),
                         Utf8ToAnsi(row[columns.responsibility]).raw(), Utf8ToAnsi(row[columns.name]).raw());
    });
}
