/*
 * Keeps one ErrorRecord for the whole process, which LastErrorRecord hands out by reference.
 * SetError overwrites its code, text and context, while AddErrorContext puts new text in front of
 * the existing context. Texts come from the ErrorTexts table through a linear search in
 * FindErrorText, so the record's text pointer always refers to static strings.
 */
#include "base/Errors.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

const ErrorTextRow ErrorTexts[ErrorTextCount] = {
    {0, "No error"},
    {1, "Error de lectura"},
    {2, "Error de escritura"},
    {3, "Error de apertura"},
    {4, "Error de posicionamiento"},
    {5, "Error de cierre"},
    {6, "Error en formato de campo"},
    {7, "Fin de archivo"},
    {8, "Error de mutex"},
    {9, "Error de sem\xA0" "foro"},  // semáforo
    {10, "Error de reloj de tiempo real"},
    {11, "Error de dispositivo"},
    {12, "Tiempo de espera agotado"},
    {13, "Par\xA0" "metro inv\xA0" "lido"},  // Parámetro inválido
    {14, "Respuesta inv\xA0" "lida"},        // Respuesta inválida
    {15, "Error de controlador fiscal"},
    {16, "N\xA3" "mero de Z no consistente"},  // Número
    {17, "Error en cierre diario"},
    {18, "Error en estado de controlador"},
    {19, "Error en chequeo de memoria fiscal"},
    {20, "Error en memoria de trabajo"},
    {21, "Comando desconocido"},
    {22, "Campo de datos invalido"},
    {23, "Comando invalido"},
    {24, "Desborde del total"},
    {25, "Memoria fiscal casi llena"},
    {26, "Memoria fiscal llena"},
    {27, "Error de impresora"},
    {28, "Impresor fuera de l\xA1" "nea"},  // línea
    {29, "Falta papel de auditoria"},
    {30, "Falta papel de tickets"},
};

const char* const NoErrorDescription = "No description available.";

namespace {

constexpr size_t ContextSize = sizeof(ErrorRecord::context);

// Starts as code 0, with the first row's text and an empty context.
ErrorRecord LastError = {0, ErrorTexts[0].text, ""};

// Work buffers of the joining, as large as the context.
char NewText[ContextSize];
char Joined[ContextSize];

__attribute__((format(printf, 2, 0)))
void FormatInto(char (&buffer)[ContextSize], const char* format, va_list args)
{
    // vsnprintf cuts the text at 127 characters plus the terminator; a formatting error leaves the
    // buffer empty.
    int n = std::vsnprintf(buffer, ContextSize, format, args);
    if (n < 0)
        buffer[0] = '\0';
}

// Appends text at *used, never past the last character of the buffer.
void AppendCut(char (&buffer)[ContextSize], size_t& used, const char* text)
{
    // used never exceeds 127, so room cannot wrap. With used at 120, a 20-character text is cut to
    // its first 7 characters.
    size_t room = ContextSize - 1 - used;
    size_t length = std::strlen(text);
    if (length > room)
        length = room;
    std::memcpy(buffer + used, text, length);
    used += length;
    buffer[used] = '\0';
}

}  // namespace

bool SetError(int32_t code, const char* format, ...)
{
    LastError.code = code;
    if (format == nullptr) {
        std::snprintf(LastError.context, ContextSize, "%s", "No context given.");
    } else {
        va_list args;
        va_start(args, format);
        FormatInto(LastError.context, format, args);
        va_end(args);
    }
    LastError.text = FindErrorText(code);
    // True only for code 0, so any failure code makes the call return false.
    return code == 0;
}

bool AddErrorContext(int32_t code, const char* format, ...)
{
    LastError.code = code;
    va_list args;
    va_start(args, format);
    // The new text is formatted on its own first, because the old context is still needed as the
    // last part of the join.
    FormatInto(NewText, format, args);
    va_end(args);
    // The cut always takes the end, so the old context loses its tail first.
    size_t used = 0;
    Joined[0] = '\0';
    AppendCut(Joined, used, NewText);
    AppendCut(Joined, used, ": ");
    AppendCut(Joined, used, LastError.context);
    // Joined is copied back whole only after the join, since the old context was one of its
    // sources.
    std::memcpy(LastError.context, Joined, ContextSize);
    LastError.text = FindErrorText(code);
    return code == 0;
}

const ErrorRecord& LastErrorRecord()
{
    return LastError;
}

const char* FindErrorText(int32_t code)
{
    // A code with no row, such as -1, falls through to NoErrorDescription.
    for (const ErrorTextRow& row : ErrorTexts) {
        if (row.code == code)
            return row.text;
    }
    return NoErrorDescription;
}

const char* ErrorText(int32_t code)
{
    return FindErrorText(code);
}
