/*
 * Describes each preference the program keeps and converts between the values a form edits and the
 * text held in its preference record. Readers look up an id's row, then ask dbPreferences for that
 * section and variable, with the row's default text as the fallback. Stores first turn a value
 * into its stored text, then write through dbPreferences::SetText and return its JournalledEdit.
 * Helpers map header, trailer and trade-name ticket lines to their ids. They also fold a header
 * line's double-width mark and centring into its text and read them back out.
 */
#include "store/PreferenceVariables.h"

#include "base/DateTime.h"
#include "store/JournalledEdit.h"
#include "store/Preferences.h"
#include "store/StartupSettings.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

using K = PreferenceKind;
using P = PreferenceId;

// The default text shared by every YesNo row that starts out true.
const char* const Yes = "S\xA1";  // Sí

}  // namespace

// PreferenceVariableOf indexes this array by casting the id, so each row must sit at its own id's
// position. Any ids past the last row would read a zero-filled entry.
const PreferenceVariable PreferenceVariables[static_cast<size_t>(PreferenceId::Count)] = {
    {P::WeighPrefix, 0, 0, K::Integer, "23", 0, "Prefijo pesables:"},
    {P::WeighCode, 0, 1, K::Word, "Precio", 0, ""},
    {P::ProgrammingPassword, 0, 2, K::Integer, nullptr, 0, "Clave de programaci\xA2n:"},
    {P::NormalizeAmounts, 0, 3, K::FlagAsNumber, "1", 0, "Normalizar montos ingresados por teclado"},
    {P::CustomerEntryMode, 0, 4, K::Word, "Din\xA0micos", 0,
     "Al ingresar manualmente un\nnuevo cliente, aceptarlo..."},
    {P::AccumulateItems, 0, 5, K::YesNo, Yes, 0, "Acumular art\xA1" "culos individualmente"},
    {P::StubCopies, 0, 6, K::Integer, "1", 0, "Copias de talones:"},
    {P::BottleReturnWarning, 0, 7, K::FlagAsNumber, "1", 0, "Advertencia de devoluciones de envases"},
    {P::VoidDescription, 0, 8, K::Text, "", 40, "Descripci\xA2n para anulaci\xA2n:"},
    {P::SubtotalOnCustomerDisplay, 0, 9, K::FlagAsNumber, "0", 0,
     "Muestra subtotal en display de cliente"},
    {P::CheckDrawer, 0, 10, K::FlagAsNumber, "0", 0,
     "Comprueba el estado del caj\xA2n antes de abrir un comprobante"},
    {P::ModeKey, 0, 11, K::FlagAsNumber, "0", 0, "Usar llave de modo"},
    {P::CustomerDisplay, 0, 12, K::FlagAsNumber, "0", 0, "Usar display de cliente"},
    {P::FloatingCashier, 0, 13, K::FlagAsNumber, "0", 0, "Utilizar cajero flotante"},
    {P::CheckPaper, 0, 14, K::FlagAsNumber, "1", 0,
     "Comprueba el estado del papel antes de abrir un comprobante"},

    {P::DateFormatName, 1, 0, K::Word, "MMMDDYYYY", 0, "Formato de fecha:"},
    {P::SummerTime, 1, 1, K::YesNo, "No", 0, "Usar horario de verano"},

    // A ticket line is read whole, 46 characters at most (another writer's
    // may pass the 45 columns).
    {P::HeaderLine1, 2, 1, K::TicketLine, "", 46, ""},
    {P::HeaderLine2, 2, 2, K::TicketLine, "", 46, ""},
    {P::HeaderLine3, 2, 3, K::TicketLine, "", 46, ""},
    {P::HeaderLine4, 2, 4, K::TicketLine, "", 46, ""},
    {P::HeaderLine5, 2, 5, K::TicketLine, "", 46, ""},
    {P::HeaderLine6, 2, 6, K::TicketLine, "", 46, ""},
    {P::HeaderLine7, 2, 7, K::TicketLine, "", 46, ""},
    {P::TrailerLine1, 3, 1, K::TicketLine, "", 46, ""},
    {P::TrailerLine2, 3, 2, K::TicketLine, "", 46, ""},
    {P::TrailerLine3, 3, 3, K::TicketLine, "", 46, ""},
    {P::TradeNameLine1, 4, 1, K::TicketLine, "", 46, ""},
    {P::TradeNameLine2, 4, 2, K::TicketLine, "", 46, ""},

    {P::LimitWithoutCustomerData, 5, 0, K::Amount, "1000.00", 0,
     "L\xA1mite tiques factura sin datos cliente:"},
    {P::LimitWithCustomerData, 5, 1, K::Amount, "5000.00", 0,
     "L\xA1mite tiques factura con datos cliente:"},
    {P::LimitFinalConsumer, 5, 2, K::Amount, "1000.00", 0, "L\xA1mite tiques C a consumidor final:"},
    {P::PrintChange, 5, 4, K::YesNo, Yes, 0, "Impresi\xA2n de vuelto"},
    {P::PrintOptionalLegends, 5, 5, K::YesNo, Yes, 0, "Impresi\xA2n de leyendas opcionales"},
    {P::ReprintAfterPowerFailure, 5, 6, K::YesNo, Yes, 0,
     "Reimpresi\xA2n de comprobante ante falla de energ\xA1" "a"},
};

const PreferenceVariable& PreferenceVariableOf(PreferenceId id)
{
    // There is no bounds check: the id must be below PreferenceId::Count.
    return PreferenceVariables[static_cast<size_t>(id)];
}

unsigned TicketLineCount(unsigned section)
{
    // These counts must match the numbered rows in the table: 7 header, 3 trailer and 2 trade-name
    // lines. Any other section has no lines.
    switch (section) {
    case HeaderSection:
        return 7;
    case TrailerSection:
        return 3;
    case TradeNameSection:
        return 2;
    default:
        return 0;
    }
}

PreferenceId TicketLineId(unsigned section, unsigned line)
{
    const P first = section == HeaderSection    ? P::HeaderLine1
                    : section == TrailerSection ? P::TrailerLine1
                                                : P::TradeNameLine1;
    return static_cast<P>(static_cast<unsigned>(first) + line - 1);
}

// ---- Stored forms ----

std::string PreferenceText(PreferenceId id, bool flag)
{
    // A YesNo preference stores the PreferenceYes or PreferenceNo word. Every other kind stores
    // "1" or "0".
    if (PreferenceVariableOf(id).kind == K::YesNo)
        return flag ? PreferenceYes : PreferenceNo;
    return flag ? "1" : "0";
}

std::string PreferenceText(PreferenceId, int number)
{
    return std::to_string(number);
}

std::string PreferenceText(PreferenceId, const Numerics::Amount& amount)
{
    // The buffer is sized to the record's value field, so the text always fits when it is stored.
    char text[sizeof(Preference::Valor)];
    amount.ToText(text, sizeof text);
    return text;
}

const char* WeighCodeWord(bool isWeight)
{
    return isWeight ? "Peso" : "Precio";
}

bool WeighCodeIsWeight(const char* word)
{
    // Only the second letter is checked: "Peso" has 'e' and means weight, while "Precio" has 'r'
    // and means price. A word shorter than two characters means price.
    return std::strlen(word) >= 2 && std::toupper(static_cast<unsigned char>(word[1])) == 'E';
}

const char* CustomerEntryWord(uint32_t code)
{
    // Any code other than 'S' or 'T' gives the same word as the table's default.
    switch (code) {
    case 'S':
        return "Est\xA0ticos";
    case 'T':
        return "Temporarios";
    default:
        return "Din\xA0micos";
    }
}

uint32_t CustomerEntryCode(const char* word)
{
    // This inverts CustomerEntryWord by first letter only: a word starting with E gives 'S', T
    // gives 'T', and anything else, including an empty word, gives 'D'.
    switch (std::toupper(static_cast<unsigned char>(word[0]))) {
    case 'E':
        return 'S';
    case 'T':
        return 'T';
    default:
        return 'D';
    }
}

const char* DateFormatNameOf(unsigned format)
{
    for (const DateFormatName& name : DateFormatNames)
        if (name.format == format)
            return name.name;
    // An unknown format has no name, and callers must handle the null.
    return nullptr;
}

unsigned DateFormatOfName(const char* name)
{
    // Matching is exact and case-sensitive. An unknown name gives 0.
    for (const DateFormatName& format : DateFormatNames)
        if (std::strcmp(name, format.name) == 0)
            return format.format;
    return 0;
}

std::string BuildHeaderLine(const std::string& text, bool doubleWidth, bool centred)
{
    // 1-2.
    const size_t width = doubleWidth ? DoubleWidthLineWidth : TicketLineWidth;
    std::string line;
    std::string shown = text;
    // Only a double-width line is cut to its shorter width. It starts with the mark, which
    // ParseHeaderLine looks for.
    if (doubleWidth) {
        if (shown.size() > DoubleWidthLineWidth)
            shown.resize(DoubleWidthLineWidth);
        line += static_cast<char>(DoubleWidthMark);
    }
    // 3-4.
    if (centred && shown.size() < width)
        line.append((width - shown.size()) / 2, ' ');
    return line + shown;
}

std::string ParseHeaderLine(const std::string& line, bool& doubleWidth, bool& centred)
{
    // 1.
    doubleWidth = !line.empty() && static_cast<unsigned char>(line[0]) == DoubleWidthMark;
    // The mark is skipped, so blanks are counted from the first real character.
    const size_t start = doubleWidth ? 1 : 0;
    const size_t width = doubleWidth ? DoubleWidthLineWidth : TicketLineWidth;
    // 2.
    size_t textStart = line.find_first_not_of(' ', start);
    if (textStart == std::string::npos)
        textStart = line.size();
    const size_t blanks = textStart - start;
    const size_t length = line.size() - textStart;
    // 3.
    centred = 2 * blanks + length >= width - 1;
    return line.substr(centred ? textStart : start);
}

// ---- Reading and storing by key ----

int ReadPreferenceInteger(dbPreferences& preferences, PreferenceId id)
{
    const PreferenceVariable& v = PreferenceVariableOf(id);
    // Only the programming password row lacks default text, so its fallback comes from
    // DefaultProgrammingPassword.
    const int fallback = v.defaultText != nullptr ? std::atoi(v.defaultText)
                                                  : static_cast<int>(DefaultProgrammingPassword());
    return preferences.GetInt(v.section, v.variable, fallback);
}

bool ReadPreferenceFlag(dbPreferences& preferences, PreferenceId id)
{
    const PreferenceVariable& v = PreferenceVariableOf(id);
    return preferences.GetBool(v.section, v.variable, PreferenceTextIsTrue(v.defaultText));
}

std::string ReadPreferenceText(dbPreferences& preferences, PreferenceId id)
{
    const PreferenceVariable& v = PreferenceVariableOf(id);
    char text[sizeof(Preference::Valor)];
    // A row with a length cap reads at most that many characters plus the terminator: a ticket
    // line's 46 needs 47 bytes. Otherwise the whole value field is read.
    const size_t size = v.maxChars == 0 ? sizeof text : v.maxChars + 1;
    preferences.GetText(v.section, v.variable, v.defaultText, text, size);
    return text;
}

Numerics::Amount ReadPreferenceAmount(dbPreferences& preferences, PreferenceId id)
{
    const PreferenceVariable& v = PreferenceVariableOf(id);
    // The default text is parsed so that a missing record reads as the table's amount.
    const Numerics::Amount fallback(Numerics::ParseNumber(v.defaultText));
    return Numerics::Amount(preferences.GetReal(v.section, v.variable, fallback));
}

JournalledEdit StorePreferenceFlag(dbPreferences& preferences, PreferenceId id, bool flag)
{
    return StorePreferenceText(preferences, id, PreferenceText(id, flag));
}

JournalledEdit StorePreferenceInteger(dbPreferences& preferences, PreferenceId id, int number)
{
    return StorePreferenceText(preferences, id, PreferenceText(id, number));
}

JournalledEdit StorePreferenceText(dbPreferences& preferences, PreferenceId id, const std::string& text)
{
    const PreferenceVariable& v = PreferenceVariableOf(id);
    return preferences.SetText(v.section, v.variable, text.c_str());
}

JournalledEdit StoreChangedPreference(dbPreferences& preferences, PreferenceId id, const std::string& text, EditFlush flush)
{
    const PreferenceVariable& v = PreferenceVariableOf(id);
    // An unchanged value writes nothing and journals nothing, yet reports Done. This lets a form
    // save all its settings without sending the registers updates for settings that did not
    // change.
    if (preferences.Holds(v.section, v.variable, text.c_str()))
        return JournalledEdit::Done;
    // The caller's flush is passed on, so a run of settings can share one flush of the file.
    return preferences.SetText(v.section, v.variable, text.c_str(), flush);
}
