/*
 * Edits the article (PLU) file in a grid where each field of an article is a cell, changed in
 * place and written through the kit's EditCell. The IVA and department cells offer choices read
 * once from their files; the constructor makes sure a first rate and department exist, builds the
 * columns, fills the choices and only then loads the rows, because FillRow turns rate and
 * department numbers into texts through those choices. RowAdded tracks the highest code listed,
 * from which "_Nueva" picks a free code. A code edit moves the whole record to its new key, and
 * "_Imprimir" prints the listed rows as fixed-width lines.
 */
#include "editors/uiPLU.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "base/TextConversion.h"
#include "editors/EditorInput.h"
#include "editors/FirstRecords.h"
#include "ui/WidgetHelpers.h"

namespace
{

// Programación de Artículos
const TableEditorLayout PLULayout = {"Programaci\xA2" "n de Art\xA1" "culos", 800, 500, true, false,
                                  "art\xA1" "culo"};
const EditorWords PLUWords = {"art\xA1" "culo", "actualizar"};

// Reporte de Artículos; Código, Descripción
const char* const ListingTitle = "Reporte de Art\xA1" "culos";

// What a choice cell shows for a code that has no choice.
constexpr unsigned NoChoice = UINT_MAX;

// The code text serves both as a cell and as the key text, and KeyOfRow reads it back through the
// PLU constructor.
std::string CodeText(const PLU& record)
{
    char text[ArticleCodeTextSize];
    record.GetCodeText(text);
    return text;
}

}  // namespace

uiPLU::uiPLU()
    : uiTableEditor<PLU>(PLULayout, PLUWords),
      ivaFile(GetDataFile<IVA>(true)),
      departmentFile(GetDataFile<Departamento>(true)),
      codeColumn(OemToUtf8("C\xA2" "digo"), store, columns.code),                  // Código
      descriptionColumn(OemToUtf8("Descripci\xA2" "n"), store, columns.description),  // Descripción
      openDescriptionColumn("Abierta", store, columns.openDescription),
      priceColumn("Precio", store, columns.price),
      openPriceColumn("Abierto", store, columns.openPrice),
      departmentColumn("Departamento", store, columns.department),
      ivaColumn("IVA (B/C)", store, columns.iva),
      ivaAColumn("IVA (A)", store, columns.ivaA),
      internalTaxColumn("Imp. Int.", store, columns.internalTax),
      fixedTaxColumn("Fijo", store, columns.fixedTax),
      fractionalColumn("Fracc", store, columns.fractional),
      disabledColumn("Desact", store, columns.disabled),
      newButton("_Nueva", true),
      deleteButton("_Borrar", true),
      printButton("_Imprimir", true),
      acceptButton("_Aceptar", true)
{
    UseColumns(columns);
    // Runs before FillCombos so that the choice lists hold at least the records it makes.
    EnsureDefaults();
    SetupColumns();
    UseFixedHeightRows();
    FillCombos();

    // Buttons; the search row is the kit's.
    SetButtons({&newButton, &deleteButton, &printButton, &acceptButton});
    newButton.signal_clicked().connect(sigc::mem_fun(*this, &uiPLU::OnNew));
    deleteButton.signal_clicked().connect(sigc::mem_fun(*this, &uiPLU::OnDelete));
    printButton.signal_clicked().connect(sigc::mem_fun(*this, &uiPLU::OnPrint));
    acceptButton.signal_clicked().connect(sigc::mem_fun(*this, &uiPLU::OnAccept));
}

uiPLU::~uiPLU() = default;

// iva.f and dtos.f hold at least one record each, whose lowest code new
// articles take. A first department is not written at a rate that iva.f
// could not take.
void uiPLU::EnsureDefaults()
{
    // OnNew gives each new article defaultIva and defaultDepartment, which these calls are passed.
    if (EnsureFirstRate(journal, defaultIva))
        EnsureFirstDepartment(journal, defaultIva, defaultDepartment);
}

void uiPLU::SetupColumns()
{
    // Each column at least as wide as its field's widest content: the
    // columns have a fixed width, which long texts do not widen.
    struct Shape {
        Gtk::TreeViewColumn& column;
        int width;
        std::vector<Glib::ustring> widest;
    };
    const Glib::ustring description = FullFieldText(sizeof(PLU::Descripcion) - 1);
    const Glib::ustring department = FullFieldText(sizeof(Departamento::Descripcion) - 1);
    const Glib::ustring rate = PercentText(100.0);
    codeColumn.AlignRight();
    // For example, the code column starts at 90 pixels and is fitted to the digits of
    // MaxArticleCode; the flag columns pass no sample text and rely on their minimum.
    for (const Shape& shape :
         {Shape{codeColumn, 90, {std::to_string(MaxArticleCode)}}, Shape{descriptionColumn, 180, {description}},
          Shape{openDescriptionColumn, 30, {}}, Shape{priceColumn, 50, {Numerics::Amount(MaxPrice).ToString()}},
          Shape{openPriceColumn, 30, {}}, Shape{departmentColumn, 100, {department}}, Shape{ivaColumn, 50, {rate}},
          Shape{ivaAColumn, 50, {rate}}, Shape{internalTaxColumn, 60, {uiDoubleColumn::Format(MaxPrice)}},
          Shape{fixedTaxColumn, 30, {}}, Shape{fractionalColumn, 30, {}}, Shape{disabledColumn, 30, {}}}) {
        shape.column.set_min_width(shape.width);
        view.append_column(shape.column);
        FitColumnTo(view, shape.column, shape.widest);
    }
    AppendFiller(columns.filler);

    codeColumn.signal_changed.connect(sigc::mem_fun(*this, &uiPLU::OnCodeEdited));
    descriptionColumn.signal_changed.connect(sigc::mem_fun(*this, &uiPLU::OnDescriptionEdited));
    priceColumn.signal_changed.connect(sigc::mem_fun(*this, &uiPLU::OnPriceEdited));
    departmentColumn.signal_changed.connect(sigc::mem_fun(*this, &uiPLU::OnDepartmentEdited));
    ivaColumn.signal_changed.connect(sigc::mem_fun(*this, &uiPLU::OnIvaEdited));
    ivaAColumn.signal_changed.connect(sigc::mem_fun(*this, &uiPLU::OnIvaAEdited));
    internalTaxColumn.signal_changed.connect(sigc::mem_fun(*this, &uiPLU::OnInternalTaxEdited));
    struct Flag {
        uiBoolColumn& column;
        uint32_t bit;
    };
    // One handler serves all five flag columns; the bound bit says which flag a toggle changes.
    for (const Flag& flag : {Flag{openDescriptionColumn, PLUFlag::OpenDescription},
                             Flag{openPriceColumn, PLUFlag::OpenPrice}, Flag{fixedTaxColumn, PLUFlag::FixedTax},
                             Flag{fractionalColumn, PLUFlag::Fractional}, Flag{disabledColumn, PLUFlag::Disabled}})
        flag.column.signal_changed.connect(sigc::bind(sigc::mem_fun(*this, &uiPLU::OnFlagToggled), flag.bit));
}

// The IVA classes and departments offered, in key order; then the list.
void uiPLU::FillCombos()
{
    // Records are read in sequence from the start; a failed read warns once and stops, keeping the
    // choices read so far.
    ivaFile->Seek(0);
    for (uint32_t n = ivaFile->GetCount(); n > 0; --n) {
        IVA rate{};
        if (!ivaFile->ReadRecord(rate)) {
            ShowWarning("Error leyendo IVA");
            break;
        }
        // Both rate columns get the same choices: the percentage as text, the rate's code as
        // value.
        ivaColumn.Append(PercentText(rate.Valor), rate.Codigo);
        ivaAColumn.Append(PercentText(rate.Valor), rate.Codigo);
    }
    departmentFile->Seek(0);
    for (uint32_t n = departmentFile->GetCount(); n > 0; --n) {
        Departamento department{};
        if (!departmentFile->ReadRecord(department)) {
            ShowWarning("Error leyendo departamento");
            break;
        }
        departmentColumn.Append(ShownText(department.Descripcion), department.Numero);
    }
    // Loaded only now, because FillRow looks the texts up in the choices just filled.
    Load("");
}

// ---- what the kit asks of the editor

void uiPLU::FillRow(RowValues& row, const PLU& record)
{
    row[columns.code] = CodeText(record);
    row[columns.description] = ShownText(record.Descripcion);
    row[columns.openDescription] = record.HasFlags(PLUFlag::OpenDescription);
    row[columns.price] = Numerics::uiAmount(record.Precio);
    row[columns.openPrice] = record.HasFlags(PLUFlag::OpenPrice);
    row[columns.department] = departmentColumn.TextOf(record.Departamento, NoChoice);
    row[columns.iva] = ivaColumn.TextOf(record.IVA, NoChoice);
    row[columns.ivaA] = ivaAColumn.TextOf(record.IVA_FacturaA, NoChoice);
    row[columns.internalTax] = record.ImpInterno;
    row[columns.fixedTax] = record.HasFlags(PLUFlag::FixedTax);
    row[columns.fractional] = record.HasFlags(PLUFlag::Fractional);
    row[columns.disabled] = record.HasFlags(PLUFlag::Disabled);
}

PLU uiPLU::KeyOfRow(const Gtk::TreeModel::Row& row) const
{
    // Only the code is taken from the row; the key record is used to find the article on file.
    return PLU(Glib::ustring(row[columns.code]).c_str());
}

std::string uiPLU::KeyText(const PLU& record) const
{
    return CodeText(record);
}

bool uiPLU::MatchesFilter(const PLU& record, const SearchFilter& filter)
{
    // When the filter looks at keys, the code text is matched too; otherwise an empty key text
    // leaves only the description, passed with its size.
    return filter.Matches(filter.LooksAtKey() ? CodeText(record).c_str() : "", record.Descripcion,
                          sizeof record.Descripcion);
}

bool uiPLU::Shows(const PLU& record, const SearchFilter& filter) const
{
    return MatchesFilter(record, filter);
}

void uiPLU::RowAdded(const PLU& record)
{
    // The code's bytes are turned into a number so codes can be compared.
    const uint64_t code = ArticleCodeValue(record.Codigo.bytes);
    if (code > highestCode)
        highestCode = code;
}

// ---- buttons

// "_Nueva": the code after the highest listed, or the next one free after it,
// so that no article on file is replaced.
void uiPLU::OnNew()
{
    uint64_t code = 0;
    auto keyOf = [](uint64_t number) { return PLU(static_cast<double>(number)); };
    // highestCode is raised before the search starts from it: with articles 1 to 40 listed, the
    // search starts at 41.
    if (!FreeNumber(++highestCode, MaxArticleCode, keyOf, code)) {
        ShowNoFreeNumber(MaxArticleCode);
        return;
    }
    PLU record = keyOf(code);
    // snprintf cuts the text to the field and always ends it with a terminator.
    std::snprintf(record.Descripcion, sizeof record.Descripcion, "Nuevo art\xA1" "culo");  // Nuevo artículo
    // A new article takes the rate and department ensured at start, and a price of 1.
    record.Departamento = defaultDepartment;
    record.Precio = 1.0;
    record.IVA = defaultIva;
    AddNewRecord(record);
}

// A new article the file refused is named by its code, as any other write.
void uiPLU::ShowNewFailure(const PLU& record)
{
    ShowWriteFailure(record);
}

std::string uiPLU::PrintLine(const std::string& code, const std::string& description, const std::string& price,
                             const std::string& department, const std::string& iva, const std::string& ivaA,
                             const std::string& tax)
{
    char line[128];
    // Each field is padded and cut to its width, since the precision equals the width: a
    // 30-character description prints only its first 23. Widths add up to 84, plus six spaces, 90
    // characters in all, inside the 128 of the buffer.
    std::snprintf(line, sizeof line, "%*.*s %-*.*s %*.*s %-*.*s %*.*s %*.*s %*.*s", 15, 15, code.c_str(), 23, 23,
                  description.c_str(), 10, 10, price.c_str(), 12, 12, department.c_str(), 7, 7, iva.c_str(), 7, 7,
                  ivaA.c_str(), 10, 10, tax.c_str());
    return line;
}

std::string uiPLU::ListingLine(const Gtk::TreeModel::Row& row) const
{
    const Glib::ustring iva = row[columns.iva];
    const Glib::ustring ivaA = row[columns.ivaA];
    const Numerics::uiAmount price = row[columns.price];
    char tax[64];
    std::snprintf(tax, sizeof tax, "%.4f", static_cast<double>(row[columns.internalTax]));
    // Texts go from UTF-8 to ANSI for printing; the A rate is left blank when it matches the B/C
    // rate, so that column shows only rates that differ, and the tax gets four decimals.
    return PrintLine(Glib::ustring(row[columns.code]).raw(), Utf8ToAnsi(row[columns.description]).raw(),
                     price.amount.ToString().raw(), Utf8ToAnsi(row[columns.department]).raw(),
                     Utf8ToAnsi(iva).raw(), ivaA.raw() == iva.raw() ? "" : Utf8ToAnsi(ivaA).raw(), tax);
}

void uiPLU::OnPrint()
{
    // The heading goes through PrintLine so that the titles line up with the columns below them.
    const ListingLayout listing = {
        "Corvana: Listado de Articulos", ListingTitle,
        PrintLine(OemToAnsi("C\xA2" "digo").raw(), OemToAnsi("Descripci\xA2" "n").raw(), "Precio", "Departamento",
                  "IVA B/C", "IVA A", "Imp. Int.")};
    PrintListing(listing, [this](const Gtk::TreeModel::Row& row) { return ListingLine(row); });
}

// ---- cell edits

// A new code: the article is written under it first, then its old code is
// deleted; the registers get both.
void uiPLU::OnCodeEdited(const Glib::ustring& path, const Glib::ustring& oldText, Glib::ustring& newText)
{
    // 1. A whole number the code's five bytes hold.
    uint64_t code = 0;
    if (!ReadArticleCodeCell(newText, code)) {
        // El código debe ser un número entero...
        ShowError("El c\xA2" "digo debe ser un n\xA3" "mero entero de 0 a %llu",
                  static_cast<unsigned long long>(MaxArticleCode));
        newText = oldText;
        return;
    }
    // The new text is rebuilt from the parsed code, so an entry naming the same code in another
    // form matches the old text and writes nothing.
    PLU moved(static_cast<double>(code));
    newText = CodeText(moved);
    if (newText.raw() == oldText.raw())
        return;

    // 2. The new code must be free.
    if (!KeyIsFree(moved, [] { ShowWarning("Ese art\xA1" "culo ya existe"); })) {
        // KeyIsFree has already shown its warning when the new code is taken.
        newText = oldText;
        return;
    }

    // 3. The article moves to the new code with all its fields.
    PLU old(oldText.c_str());
    const std::string oldOem = Utf8ToOem(oldText).raw();
    // Found, Missing and Unreadable are handled apart, so that only a record actually read is
    // carried to the new code.
    switch (Find(old)) {
    case Lookup::Found:
        // The whole record is copied and only its code changed; if MoveRecord is refused, the cell
        // keeps the old code.
        moved = old;
        moved.SetCode(static_cast<double>(code));
        if (!MoveRecord(path, old, moved))
            newText = oldText;
        return;
    case Lookup::Missing:
        ShowWarning("No se pudo encontrar anterior art\xA1" "culo %s", oldOem.c_str());
        // The old article is not on file, so moved still holds only the new code and is written
        // with default fields.
        if (!WriteRecord(moved))
            newText = oldText;
        return;
    case Lookup::Unreadable:
        // Falls through to the message below, and the cell keeps its old code.
        break;
    }
    // Nothing made of empty fields takes the place of an article on file.
    const ErrorRecord& error = LastErrorRecord();
    ShowWarning("No se pudo leer anterior art\xA1" "culo %s: (%s: %s)", oldOem.c_str(), error.context, error.text);
    newText = oldText;
}

void uiPLU::OnDescriptionEdited(const Glib::ustring& path, const Glib::ustring& oldText, Glib::ustring& newText)
{
    // Cut to the field's size less one for the terminator; text that is unchanged after cutting
    // needs no write.
    newText = CutText(newText, sizeof(PLU::Descripcion) - 1);
    if (newText.raw() == oldText.raw())
        return;
    EditCell(path, oldText, newText, [&](PLU& record) {
        StoreText(record.Descripcion, newText);
        return true;
    });
}

// A negative price is taken as its positive; a price the listing cannot
// show, or no number at all, is refused.
void uiPLU::OnPriceEdited(const Glib::ustring& path, const Numerics::uiAmount& oldAmount,
                         Numerics::uiAmount& newAmount)
{
    double price = newAmount.amount.Value();
    // Example: -12.5 becomes 12.5. A negative zero is not below zero and passes unchanged, which
    // the addition below deals with.
    if (newAmount.amount < Numerics::Amount(0.0))
        price = -price;
    // Written as a negated range so that NaN, which fails every comparison, is refused too.
    if (!(price >= 0.0 && price <= MaxPrice)) {
        // El precio debe ser un número...
        ShowError("El precio debe ser un n\xA3" "mero de 0 a %.2f", MaxPrice);
        newAmount = oldAmount;
        return;
    }
    price += 0.0;  // no "-0.00"
    newAmount = Numerics::uiAmount(price);
    EditCell(path, oldAmount, newAmount, [&](PLU& record) {
        record.Precio = newAmount.amount.Value();
        return true;
    });
}

// A percentage from 0 to 100; with "Fijo", an amount from 0 to the price on
// file.
void uiPLU::OnInternalTaxEdited(const Glib::ustring& path, double oldValue, double& newValue)
{
    // The limit is checked against the record as read, so with Fijo and a price of 10.00 on file,
    // 12 is refused and 3.5 accepted; without Fijo, 3.5 is taken as a percentage.
    EditCell(path, oldValue, newValue, [&](PLU& record) {
        if (record.HasFlags(PLUFlag::FixedTax)) {
            if (!(newValue >= 0.0 && newValue <= record.Precio)) {
                ShowError("El impuesto interno fijo debe ser un importe de 0 al precio (%.2f)", record.Precio);
                return false;
            }
        } else if (!(newValue >= 0.0 && newValue <= 100.0)) {
            ShowError("El impuesto interno debe ser un porcentaje de 0 a 100");
            // Returning false refuses the edit, and ImpInterno is not changed.
            return false;
        }
        record.ImpInterno = newValue;
        return true;
    });
}

void uiPLU::OnDepartmentEdited(const Glib::ustring& path, const Glib::ustring& oldText, Glib::ustring& newText,
                               const unsigned&, const unsigned& newNumber)
{
    EditCell(path, oldText, newText, [&](PLU& record) {
        // The choice's number is narrowed to the record's 16-bit field.
        record.Departamento = static_cast<uint16_t>(newNumber);
        return true;
    });
}

// The class of B and C invoices; an A class equal to it follows it, and its
// cell shows so at once.
void uiPLU::OnIvaEdited(const Glib::ustring& path, const Glib::ustring& oldText, Glib::ustring& newText,
                        const unsigned&, const unsigned& newCode)
{
    bool ivaAFollows = false;
    const bool written = EditCell(path, oldText, newText, [&](PLU& record) {
        // Decided from the record on file before the change: with both classes at code 2, setting
        // B/C to 3 moves A to 3 as well; an A class at 1 stays at 1.
        ivaAFollows = record.IVA_FacturaA == record.IVA;
        if (ivaAFollows)
            record.IVA_FacturaA = static_cast<uint8_t>(newCode);
        record.IVA = static_cast<uint8_t>(newCode);
        return true;
    });
    // The A cell is set here because the cell being edited is the B/C one; nothing changes when
    // the write was refused.
    if (written && ivaAFollows)
        if (Gtk::TreeModel::iterator row = store->get_iter(path))
            (*row)[columns.ivaA] = ivaAColumn.TextOf(newCode, NoChoice);
}

void uiPLU::OnIvaAEdited(const Glib::ustring& path, const Glib::ustring& oldText, Glib::ustring& newText,
                         const unsigned&, const unsigned& newCode)
{
    EditCell(path, oldText, newText, [&](PLU& record) {
        // Changing A alone leaves B/C as it is, and the two may then differ.
        record.IVA_FacturaA = static_cast<uint8_t>(newCode);
        return true;
    });
}

void uiPLU::OnFlagToggled(const Glib::ustring& path, bool& state, uint32_t bit)
{
    // The toggle has already set state to its new value, so the old one is its negation.
    const bool oldState = !state;
    EditCell(path, oldState, state, [&](PLU& record) {
        record.SetFlag(bit, state);
        return true;
    });
}
