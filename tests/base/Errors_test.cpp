/*
 * Tests the error module's table of per-code texts and the last-error record that SetError and
 * AddErrorContext fill in. The record is process-wide state carried from one call to the next, so
 * each test sets it before reading it back through LastErrorRecord and LastContext. The first test
 * is the exception: it reads the record in a new process. Table texts are compared after
 * converting them from code page 850 to UTF-8, so every byte of every text is checked. The
 * remaining tests cover which codes succeed, how the context is formatted, how it is cut to 127
 * characters, and how added context is joined in front of the old.
 */
#include "base/Errors.h"

#include "platform/CodePages.h"
#include "support/LastError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

// Checked in a freshly started copy of the test program, whatever ran before.
TEST(Errors, RecordBeforeAnyErrorIsEmpty)
{
    // The threadsafe style runs the death-test child by re-executing the test program, so the
    // record it reads is the one a new process starts with, not one set by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty pattern accepts any stderr; only exit code 0 passes, and the child returns 0 only
    // when all three fields still hold their start values.
    EXPECT_EXIT(
        {
            const ErrorRecord& record = LastErrorRecord();
            bool fresh = record.code == 0 && std::strcmp(record.text, "No error") == 0 &&
                         record.context[0] == '\0';
            std::exit(fresh ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Errors, EveryCodeHasItsTextByteForByte)
{
    // The texts are listed in code order, so each index is the code whose text it holds; they are
    // written here in UTF-8.
    const char* expected[] = {
        "No error", "Error de lectura", "Error de escritura", "Error de apertura",
        "Error de posicionamiento", "Error de cierre", "Error en formato de campo",
        "Fin de archivo", "Error de mutex", "Error de semáforo",
        "Error de reloj de tiempo real", "Error de dispositivo", "Tiempo de espera agotado",
        "Parámetro inválido", "Respuesta inválida", "Error de controlador fiscal",
        "Número de Z no consistente", "Error en cierre diario",
        "Error en estado de controlador", "Error en chequeo de memoria fiscal",
        "Error en memoria de trabajo", "Comando desconocido", "Campo de datos invalido",
        "Comando invalido", "Desborde del total", "Memoria fiscal casi llena",
        "Memoria fiscal llena", "Error de impresora", "Impresor fuera de línea",
        "Falta papel de auditoria", "Falta papel de tickets"};
    // The table and this list must have the same size, so a code added to only one of them fails
    // here.
    ASSERT_EQ(sizeof expected / sizeof expected[0], ErrorTextCount);
    for (int code = 0; code < static_cast<int>(ErrorTextCount); ++code) {
        SCOPED_TRACE(code);
        // Each entry's code must equal its position, so a lookup by index and a lookup by code
        // agree.
        EXPECT_EQ(ErrorTexts[code].code, code);
        EXPECT_EQ(CodePages::Cp850ToUtf8(FindErrorText(code)), expected[code]);
        // For every code in range, ErrorText and FindErrorText give the same bytes.
        EXPECT_STREQ(ErrorText(code), FindErrorText(code));
    }
}

TEST(Errors, CodesOutsideTheTableHaveNoDescription)
{
    // The table holds codes 0 to 30, so 31 is the first code past its end; INT32_MIN is the lowest
    // value an int can hold.
    for (int code : {31, -1, 1000, INT32_MIN}) {
        SCOPED_TRACE(code);
        EXPECT_STREQ(FindErrorText(code), "No description available.");
        // Any nonzero code gives false, even one with no text, yet the code and the fallback text
        // are still recorded.
        EXPECT_FALSE(SetError(code, "x"));
        EXPECT_EQ(LastErrorRecord().code, code);  // kept unchanged
        EXPECT_STREQ(LastErrorRecord().text, "No description available.");
    }
}

TEST(Errors, SetErrorReturnsTrueOnlyForCodeZero)
{
    // Code zero is the only success, and its context is still stored.
    EXPECT_TRUE(SetError(0, "fine"));
    EXPECT_STREQ(LastErrorRecord().text, "No error");
    EXPECT_EQ(LastContext(), "fine");

    // The format and its arguments are expanded, and the result becomes the context.
    EXPECT_FALSE(SetError(2, "Error writing on \"%s\"", "plu.f"));
    EXPECT_EQ(LastErrorRecord().code, 2);
    EXPECT_STREQ(LastErrorRecord().text, "Error de escritura");
    EXPECT_EQ(LastContext(), "Error writing on \"plu.f\"");
}

TEST(Errors, NullFormatGivesNoContextGiven)
{
    const char* none = nullptr;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // A null format is accepted, and the context becomes a fixed placeholder.
    EXPECT_FALSE(SetError(3, none));
#pragma GCC diagnostic pop
    EXPECT_EQ(LastErrorRecord().code, 3);
    EXPECT_STREQ(LastErrorRecord().text, "Error de apertura");
    EXPECT_EQ(LastContext(), "No context given.");
}

TEST(Errors, LongContextIsCutTo127Characters)
{
    std::string text(200, 'x');
    // The letters a to z repeat, so a cut at the wrong place gives a different last character; the
    // 127th character is at index 126, which is 'w'.
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>('a' + i % 26);
    SetError(1, "%s", text.c_str());
    EXPECT_EQ(LastContext(), text.substr(0, 127));
    // The raw field holds exactly the 127 characters that LastContext returns.
    EXPECT_EQ(std::strlen(LastErrorRecord().context), 127u);
}

TEST(Errors, AddedContextGoesInFrontAndReplacesCodeAndText)
{
    // AddErrorContext puts the new text, then ": ", before the old context, and takes the code and
    // text of the new code.
    SetError(4, "Error seeking on \"%s\"", "plu.f");
    std::string seek = LastContext();
    EXPECT_FALSE(AddErrorContext(1, "Read %s", "plu.f"));
    EXPECT_EQ(LastErrorRecord().code, 1);
    EXPECT_STREQ(LastErrorRecord().text, "Error de lectura");
    EXPECT_EQ(LastContext(), "Read plu.f: " + seek);

    // A second call adds to the front again, so the contexts chain outward from the first error.
    EXPECT_FALSE(AddErrorContext(3, "Open"));
    EXPECT_STREQ(LastErrorRecord().text, "Error de apertura");
    EXPECT_EQ(LastContext(), "Open: Read plu.f: " + seek);

    // Like SetError, it returns true only for code zero.
    EXPECT_TRUE(AddErrorContext(0, "done"));
    EXPECT_STREQ(LastErrorRecord().text, "No error");
}

TEST(Errors, JoinedContextLosesTheOldTail)
{
    struct Case {
        size_t oldLength;
        size_t newLength;
    };
    // 120+2+10 gives 132, which is cut to 127 and loses 5 of the old tail; with 127/127 the added
    // text alone fills the limit; with 0/130 the added text is cut first; 50/50 gives 102 and fits
    // whole.
    for (Case c : {Case{120, 10}, Case{127, 127}, Case{0, 130}, Case{50, 50}}) {
        SCOPED_TRACE(std::to_string(c.oldLength) + "/" + std::to_string(c.newLength));
        std::string old(c.oldLength, 'o');
        for (size_t i = 0; i < old.size(); ++i)
            old[i] = static_cast<char>('0' + i % 10);
        std::string added(c.newLength, 'N');
        SetError(1, "%s", old.c_str());
        AddErrorContext(2, "%s", added.c_str());
        // The added text is cut to 127 before the join, and the joined text is cut to 127 again.
        std::string expected = (added.substr(0, 127) + ": " + old).substr(0, 127);
        EXPECT_EQ(LastContext(), expected);
    }
    // The case the rules name: 10 new characters, ": " and 115 of the old.
    SetError(1, "%s", std::string(120, 'o').c_str());
    AddErrorContext(2, "%s", "0123456789");
    // 10 characters, then 2 for ": ", then 115 of the old, make 127 in all.
    EXPECT_EQ(LastContext(), "0123456789: " + std::string(115, 'o'));
}
