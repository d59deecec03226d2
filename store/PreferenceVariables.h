// The preference keys of prefs.f that the system uses: for every (section,
// variable) its kind of value, the text it is stored as, the value read while
// its record is missing, and the label of the dialog that edits it. Every
// reader and writer of a preference goes through this table, so a key's
// stored form is written down once.
//
// Sections: 0 general point-of-sale settings, 1 date, 2 ticket header lines
// 1-7, 3 ticket trailer lines 1-3, 4 trade-name lines 1-2, 5 fiscal
// controller. Sections 6 and above are not used.
//
// A stored ticket line (sections 2-4) is empty when the line is not printed,
// otherwise the byte 0xF4 when it is printed in double width, the blanks that
// centre it, and the text: 45 columns, 22 in double width. A centred line of
// three letters is 21 blanks and the letters; in double width 0xF4, 9 blanks
// and the letters.
#ifndef QVX_STORE_PREFERENCEVARIABLES_H
#define QVX_STORE_PREFERENCEVARIABLES_H

#include "base/Numerics.h"
#include "store/EditFlush.h"

#include <cstddef>
#include <cstdint>
#include <string>

class dbPreferences;
enum class JournalledEdit;  // store/JournalledEdit.h

enum class PreferenceKind : uint8_t {
    Integer,       // "%d"
    FlagAsNumber,  // "1" / "0", read as yes/no
    YesNo,         // "Sí" / "No"
    Text,
    Word,          // a text out of a fixed set
    Amount,        // "%.2f"
    TicketLine,
};

enum class PreferenceId : uint8_t {
    // Section 0.
    WeighPrefix,
    WeighCode,            // word "Peso" / "Precio"
    ProgrammingPassword,  // default: the installation's setting
    NormalizeAmounts,
    CustomerEntryMode,    // word "Dinámicos" / "Estáticos" / "Temporarios"
    AccumulateItems,
    StubCopies,
    BottleReturnWarning,
    VoidDescription,
    SubtotalOnCustomerDisplay,
    CheckDrawer,
    ModeKey,  // "Usar llave de modo", the keyboard editor's
    CustomerDisplay,
    FloatingCashier,
    CheckPaper,
    // Section 1.
    DateFormatName,
    SummerTime,
    // Section 2, 3 and 4: ticket lines numbered from 1.
    HeaderLine1, HeaderLine2, HeaderLine3, HeaderLine4, HeaderLine5, HeaderLine6, HeaderLine7,
    TrailerLine1, TrailerLine2, TrailerLine3,
    TradeNameLine1, TradeNameLine2,
    // Section 5.
    LimitWithoutCustomerData,
    LimitWithCustomerData,
    LimitFinalConsumer,
    PrintChange,
    PrintOptionalLegends,
    ReprintAfterPowerFailure,
    Count
};

struct PreferenceVariable {
    PreferenceId id;
    uint8_t section;
    uint8_t variable;
    PreferenceKind kind;
    // The value while the record is missing, as it would be stored; null for
    // the programming password, whose default is a setting of the
    // installation (DefaultProgrammingPassword).
    const char* defaultText;
    // The longest value its dialog takes, in characters; 0: the store's 80.
    unsigned maxChars;
    // Its label in the dialog that edits it, code page 850; "" for ticket lines.
    const char* label;
};

// Every key of sections 0 to 5, in the order of PreferenceId.
extern const PreferenceVariable PreferenceVariables[static_cast<size_t>(PreferenceId::Count)];

const PreferenceVariable& PreferenceVariableOf(PreferenceId id);

// The sections of the ticket lines, with their line counts.
enum : uint8_t { HeaderSection = 2, TrailerSection = 3, TradeNameSection = 4 };
unsigned TicketLineCount(unsigned section);
// The key of line n (from 1) of a ticket-line section.
PreferenceId TicketLineId(unsigned section, unsigned line);

// ---- Stored forms ----

// The text a value of the variable's kind is stored as. A flag is "1"/"0" or
// "Sí"/"No" by the variable's kind.
std::string PreferenceText(PreferenceId id, bool flag);
std::string PreferenceText(PreferenceId id, int number);
std::string PreferenceText(PreferenceId id, const Numerics::Amount& amount);

// The word of a weighable article's code, and back: weight when the second
// character, upper-cased, is E.
const char* WeighCodeWord(bool isWeight);
bool WeighCodeIsWeight(const char* word);

// The customer-entry words by letter code ('D', 'S', 'T'), and back: the
// first character upper-cased, E gives 'S', T gives 'T', anything else 'D'.
const char* CustomerEntryWord(uint32_t code);
uint32_t CustomerEntryCode(const char* word);

// The DateFormatNames name of a format 1 to 8; null for another number. The
// format of a name compared whole and case-sensitively; 0 when it is none.
const char* DateFormatNameOf(unsigned format);
unsigned DateFormatOfName(const char* name);

// The stored ticket line of a text (code page 850): the mark, the centring
// blanks and the text, cut to 22 characters in double width.
std::string BuildHeaderLine(const std::string& text, bool doubleWidth, bool centred);
// The text of a stored ticket line and its two flags. The line counts as
// centred when twice its leading blanks and the length after them reach the
// width less one; a line that is not centred keeps its leading blanks.
std::string ParseHeaderLine(const std::string& line, bool& doubleWidth, bool& centred);
// Widths of a ticket line in characters.
constexpr unsigned TicketLineWidth = 45;
constexpr unsigned DoubleWidthLineWidth = 22;
constexpr unsigned char DoubleWidthMark = 0xF4;

// ---- Reading and storing by key ----

// The value as its kind reads it, or the variable's default while the record
// is missing.
int ReadPreferenceInteger(dbPreferences& preferences, PreferenceId id);
bool ReadPreferenceFlag(dbPreferences& preferences, PreferenceId id);
// At most the variable's maxChars characters (80 when it has none).
std::string ReadPreferenceText(dbPreferences& preferences, PreferenceId id);
Numerics::Amount ReadPreferenceAmount(dbPreferences& preferences, PreferenceId id);

// Stores the value in its kind's form and journals it: what the edit did,
// for the window to say (dbPreferences::Store).
JournalledEdit StorePreferenceFlag(dbPreferences& preferences, PreferenceId id, bool flag);
JournalledEdit StorePreferenceInteger(dbPreferences& preferences, PreferenceId id, int number);
JournalledEdit StorePreferenceText(dbPreferences& preferences, PreferenceId id, const std::string& text);

// Stores the stored text only when the record does not already hold exactly
// it, so an unchanged value makes no journal entry (and is Done); prefs.f is
// flushed (or left to the caller's flush).
JournalledEdit StoreChangedPreference(dbPreferences& preferences, PreferenceId id, const std::string& text,
                                      EditFlush flush = EditFlush::Now);

#endif
