/*
 * Edits one keyboard.f key record held as a copy in `key`. The constructor fills the two combos
 * from the token name tables and selects the record's values. It wires the parameter spin first,
 * then runs the token and program-token handlers once by hand, and only then connects the combo
 * signals. While the form is open, every combo or spin change is copied into the held record at
 * once, and the token decides whether the parameter spin and "Propiedades..." can be used. Accept
 * builds the final record from the held one plus the letter entry and the supervisor check, then
 * writes and journals it.
 */
#include "programming/uiKey.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "base/TextConversion.h"
#include "editors/EditorInput.h"
#include "programming/KeyTokens.h"
#include "programming/uiDepartamento.h"
#include "programming/uiFlatPLU.h"
#include "programming/uiPago.h"
#include "programming/uiRecDesc.h"
#include "programming/uiRecordForm.h"
#include "store/DatafileRegistry.h"
#include "ui/WidgetHelpers.h"

namespace
{

// Top of the parameter range when the token takes a parameter; the bottom is then 1, and both ends
// are 0 when it takes none.
constexpr unsigned HighestParameter = 9999;

// Runs the form of a record behind the key on the record's number.
template <class Form>
void RunForm(unsigned number)
{
    // The form lives only for this call and is given the parameter as the number of its record.
    Form form(static_cast<int>(number));
    form.Run(true);
}

}  // namespace

uiKey::uiKey(const KeyPrg& record)
    : uiForm("Programaci\xA2n de una tecla"),  // Programación
      key(record),
      file(*GetDataFile<KeyPrg>(true)),
      table(7, 2, true),
      functionCaption("Token:"),
      parameterCaption("SubToken:"),
      parameterRow(false, 0),
      properties("Propiedades..."),
      programModeCaption("Modo Programa:"),
      letterCaption("Letra:"),
      supervisor(OemToUtf8("S\xA2lo modo supervisor"))  // Sólo
{
    // The key's physical code.
    char code[32];
    // Formats the physical code as two hex digits followed by "h"; for example, Physical 26 gives
    // "1ah".
    std::snprintf(code, sizeof code, "C\xA2" "digo f\xA1sico: %02xh", key.Physical);  // Código físico
    codeLabel.set_text(OemToUtf8(code));
    SetWidgetFont(codeLabel, 10, true, false);

    // Function and its parameter; a function without a name is none.
    for (const auto& entry : TokenNames)
        function.Add(OemToUtf8(entry.second), static_cast<unsigned>(entry.first));
    function.Select(key.Token);
    SetUpSpin(parameter, 0, 0, 0, 0, 1, 3);
    SetWidgetFont(description, 10, false, true);
    parameterRow.pack_start(parameter, Gtk::PACK_SHRINK);
    parameterRow.pack_start(description, Gtk::PACK_SHRINK);
    // This is connected before OnTokenChanged runs below, so the range and value changes made
    // there already reach the held SubToken.
    parameter.signal_value_changed().connect(sigc::mem_fun(*this, &uiKey::OnSubTokenChanged));
    // Run by hand so the spin's range, sensitivity and description match the record's token, since
    // the combo's own signal is connected only further down.
    OnTokenChanged();

    // Function in program mode and the letters it types.
    for (const auto& entry : ProgramTokenNames)
        programMode.Add(OemToUtf8(entry.second), static_cast<unsigned>(entry.first));
    programMode.Select(key.PrgToken);
    // One byte of the field is left for the terminating zero.
    letters.set_max_length(sizeof key.Alphanumeric - 1);
    letters.set_text(ShownText(key.Alphanumeric));
    // Sets the letter entry's sensitivity for the record's program token.
    OnProgramTokenChanged();

    supervisor.set_active(key.Restricted != 0);

    // The table: captions on the left, controls on the right.
    const struct
    {
        Gtk::Widget* widget;
        unsigned column;
        unsigned row;
    } cells[] = {
        {&codeLabel, 0, 0},          {&functionCaption, 0, 1}, {&function, 1, 1},
        {&parameterCaption, 0, 2},   {&parameterRow, 1, 2},    {&properties, 1, 3},
        {&programModeCaption, 0, 4}, {&programMode, 1, 4},     {&letterCaption, 0, 5},
        {&letters, 1, 5},            {&supervisor, 0, 6},
    };
    for (Gtk::Label* caption : {&codeLabel, &functionCaption, &parameterCaption, &programModeCaption, &letterCaption})
        caption->set_alignment(0.0, 0.5);
    // Each widget fills exactly one cell; for example, {&function, 1, 1} spans columns 1 to 2 and
    // rows 1 to 2.
    for (const auto& cell : cells)
        table.attach(*cell.widget, cell.column, cell.column + 1, cell.row, cell.row + 1);
    table.set_row_spacings(5);
    Fields().pack_start(table, Gtk::PACK_SHRINK);

    // Every choice follows into the held record.
    function.get_entry()->signal_changed().connect(sigc::mem_fun(*this, &uiKey::OnTokenChanged));
    programMode.get_entry()->signal_changed().connect(sigc::mem_fun(*this, &uiKey::OnProgramTokenChanged));
    properties.signal_clicked().connect(sigc::mem_fun(*this, &uiKey::OnProperties));

    show_all_children();
}

uiKey::~uiKey() = default;

void uiKey::OnTokenChanged()
{
    key.Token = static_cast<uint16_t>(function.Value(0));
    const bool withParameter = TokenHasParameter(key.Token);
    // Widening the range moves the shown value into it, which the value's
    // handler takes as the parameter: the held one is set again after it.
    const unsigned held = withParameter ? key.SubToken : 0;
    parameter.set_range(withParameter ? 1 : 0, withParameter ? HighestParameter : 0);
    parameter.set_sensitive(withParameter);
    properties.set_sensitive(withParameter);
    // Puts back the parameter the range change may have overwritten.
    key.SubToken = static_cast<uint16_t>(held);
    parameter.set_value(held);
    // Called even when set_value changed nothing, so the description and held value always follow
    // the spin. If the held parameter is 0 and the token takes one, the spin clamps it to 1 and
    // SubToken ends up as 1.
    OnSubTokenChanged();
}

void uiKey::OnProgramTokenChanged()
{
    key.PrgToken = static_cast<uint16_t>(programMode.Value(0));
    // Letters can only be typed for the letter program token; Accept clears them for any other
    // token.
    letters.set_sensitive(key.PrgToken == LetterProgramToken);
}

void uiKey::OnSubTokenChanged()
{
    key.SubToken = static_cast<uint16_t>(parameter.get_value_as_int());
    ShowSubTokenDescription();
}

void uiKey::ShowSubTokenDescription()
{
    description.set_text("(" + SubTokenDescription(key) + ")");
}

void uiKey::OnProperties()
{
    // Commits a number typed into the spin but not yet activated, so the form opens on the number
    // shown.
    parameter.update();
    // Only these four tokens have a form; any other token returns without redrawing the
    // description.
    switch (key.Token) {
    case PaymentMediumToken:
        RunForm<uiPago>(key.SubToken);
        break;
    case DepartmentToken:
        RunForm<uiDepartamento>(key.SubToken);
        break;
    case SurchargeDiscountToken:
        RunForm<uiRecDesc>(key.SubToken);
        break;
    case FlatPLUToken:
        RunForm<uiFlatPLU>(key.SubToken);
        break;
    default:
        return;
    }
    // The form may have stored the record the parameter names, so the description is built again
    // from it.
    ShowSubTokenDescription();
}

bool uiKey::Accept()
{
    parameter.update();
    // The work is done on a copy, so a failed write leaves the held key exactly as it was.
    KeyPrg edited = key;
    // The entry's sensitivity stands for the letter program token; any other token stores an
    // all-zero letter field.
    if (letters.get_sensitive())
        StoreText(edited.Alphanumeric, letters.get_text());
    else
        std::fill(std::begin(edited.Alphanumeric), std::end(edited.Alphanumeric), '\0');
    edited.Restricted = supervisor.get_active() ? 1 : 0;
    char name[16];
    // The journal names the key, for example "tecla 1ah".
    std::snprintf(name, sizeof name, "tecla %02xh", edited.Physical);
    // On failure, Accept returns false without touching the held key.
    if (!WriteAndJournal(file, journal, edited, "tecla", name))
        return false;
    // The held key changes only after a successful write, so Key() reports the stored record.
    key = edited;
    return true;
}
