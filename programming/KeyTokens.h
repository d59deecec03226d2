// What a register key does: the names of the functions a key can have
// (Token) and of its functions in program mode (PrgToken), and the short
// text that describes a key's parameter (SubToken) by the record it points
// to. Names are code page 850 in the tables and UTF-8 where they are given
// out.
#pragma once

#include <map>

#include <glibmm/ustring.h>

#include "store/Records.h"

// Function number -> name, in ascending number order.
using TokenTable = std::map<int, const char*>;

// The functions of a key; numbers without a name are not offered.
extern const TokenTable TokenNames;
// The functions of a key in program mode; 6 types the key's letters.
extern const TokenTable ProgramTokenNames;

// The functions whose parameter names a record.
enum : int {
    PaymentMediumToken = 2,     // pagos.f
    DepartmentToken = 3,        // dtos.f
    SurchargeDiscountToken = 27,  // recdesc.f
    FlatPLUToken = 28,          // flatplu.f, whose code names an article of plu.f
};
// The program-mode function that types the key's letters.
constexpr int LetterProgramToken = 6;

bool TokenHasParameter(int token);

// The number of the first name (in number order) that equals the text; 0
// when none does.
int TokenByName(const TokenTable& table, const Glib::ustring& name);
// The number's name; "Familia desconocida" when the table has none.
Glib::ustring TokenName(const TokenTable& table, int number);

// The key's parameter described: the description of the payment medium,
// department or surcharge/discount it names, the description of the article
// on the flat-PLU key it names ("PLU <code>" when the article is missing,
// cut to 12 characters), and for any other function, or a record that is
// missing or cannot be read, the function's name.
Glib::ustring SubTokenDescription(const KeyPrg& key);
