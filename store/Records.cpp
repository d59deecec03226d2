/*
 * Builds, reads and clears the article-related records. Codes pass into and out of ArticleCode
 * through their text form. PLU's flags are a bit set that is changed and tested a mask at a time.
 */
#include "store/Records.h"

#include <cstdio>
#include <cstdlib>

PLU::PLU()
{
    // Empties the description and zeroes the fields after it; the code keeps its zero default.
    Clear();
}

PLU::PLU(double number)
{
    SetCode(number);
}

PLU::PLU(const char* text)
{
    SetCode(text);
}

PLU::PLU(const ArticleCode& code)
{
    SetCode(code);
}

void PLU::SetCode(const ArticleCode& code)
{
    Codigo = code;
}

void PLU::SetCode(const char* text)
{
    ArticleCodeFromText(text, Codigo);
}

void PLU::SetCode(double number)
{
    // A double holds every 40-bit value, so the text is exact; a value too
    // big for the buffer is cut and still converts without failing.
    char text[64];
    // %.0f rounds to a whole number, so 1234.6 becomes "1235".
    std::snprintf(text, sizeof text, "%.0f", number);
    ArticleCodeFromText(text, Codigo);
}

void PLU::GetCode(ArticleCode& code) const
{
    code = Codigo;
}

void PLU::GetCodeText(char* buffer) const
{
    ArticleCodeToText(Codigo, buffer);
}

double PLU::GetCodeValue() const
{
    char text[ArticleCodeTextSize];
    ArticleCodeToText(Codigo, text);
    // atof reads the code's text, so only its leading number counts.
    return std::atof(text);
}

void PLU::Clear()
{
    Descripcion[0] = '\0';
    Departamento = 0;
    Flags = 0;
    Precio = 0.0;
    IVA = 0;
    IVA_FacturaA = 0;
    ImpInterno = 0.0;
}

void PLU::SetFlag(uint32_t bits)
{
    Flags = Flags | bits;
}

void PLU::SetFlag(uint32_t bits, bool on)
{
    if (on)
        SetFlag(bits);
    else
        ClearFlag(bits);
}

void PLU::ClearFlag(uint32_t bits)
{
    Flags = Flags & ~bits;
}

bool PLU::HasFlags(uint32_t bits) const
{
    // True only when every bit asked for is set: Flags 0b0101 with bits 0b0110 gives false, and
    // bits 0 always gives true.
    return (Flags & bits) == bits;
}

void BottleLink::SetCodes(const char* article, const char* bottle)
{
    if (article != nullptr)
        ArticleCodeFromText(article, Codigo);
    if (bottle != nullptr)
        ArticleCodeFromText(bottle, Envase);
}

void BottleLink::GetCodes(char* article, char* bottle) const
{
    if (article != nullptr)
        ArticleCodeToText(Codigo, article);
    if (bottle != nullptr)
        ArticleCodeToText(Envase, bottle);
}

StockPLU::StockPLU() = default;

StockPLU::StockPLU(const char* text)
{
    ArticleCodeFromText(text, Codigo);
}

StockPLU::StockPLU(const ArticleCode& code) : Codigo(code) {}
