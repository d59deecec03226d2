/*
 * Sends printf-style formats and ready texts to modal GTK message boxes over the window on top of
 * WindowStack. Each variadic function starts its va_list and passes it to the matching V function.
 * The three OK variants meet in ShowMessageV, which formats through FormatMessage and shows the
 * result with RunBox. Ready texts go through ShowMessageText or AskYesNo and are not formatted.
 * RunBox converts the text to UTF-8 only for the box and blocks until the box is closed, so the
 * caller goes on only after the user answers.
 */
#include "ui/MessageBoxes.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtkmm/messagedialog.h>

#include "base/Errors.h"
#include "base/TextConversion.h"
#include "ui/uiWindow.h"

namespace
{
// Formats into the box's buffer: at most MessageTextLimit bytes, cut beyond.
std::string FormatMessage(const char* format, va_list args) QVX_PRINTF(1, 0);
std::string FormatMessage(const char* format, va_list args)
{
    // The extra byte holds the terminator; vsnprintf cuts anything longer, so a 2000-byte result
    // keeps only its first 1023 bytes.
    char buffer[MessageTextLimit + 1];
    buffer[0] = '\0';
    // A null format and an encoding failure both give an empty text, and the box is still shown
    // with it.
    if (format != nullptr && std::vsnprintf(buffer, sizeof buffer, format, args) < 0)
        buffer[0] = '\0';
    return buffer;
}

// Shows a code-page-850 text in a box over the top window; true for Yes.
bool RunBox(const std::string& text, Gtk::MessageType type, Gtk::ButtonsType buttons)
{
    // The last argument makes the box modal. Only RESPONSE_YES counts, so closing a Yes/No box any
    // other way answers no, and the result of an OK box is ignored.
    Gtk::MessageDialog box(*WindowStack.Top(), OemToUtf8(Glib::ustring(text)), false, type, buttons, true);
    return box.run() == Gtk::RESPONSE_YES;
}

// The three OK boxes.
void ShowMessageV(const char* format, va_list args, Gtk::MessageType type) QVX_PRINTF(1, 0);
void ShowMessageV(const char* format, va_list args, Gtk::MessageType type)
{
    if (WindowStack.Empty()) {
        if (format != nullptr)
            std::vfprintf(stderr, format, args);
        return;
    }
    RunBox(FormatMessage(format, args), type, Gtk::BUTTONS_OK);
}

void ShowMessageText(const Glib::ustring& text, Gtk::MessageType type)
{
    const std::string& bytes = text.raw();
    if (WindowStack.Empty()) {
        std::fwrite(bytes.data(), 1, bytes.size(), stderr);
        return;
    }
    // Ready texts are cut by byte count to the same limit as formatted ones, but only in the box;
    // stderr gets the whole text.
    RunBox(bytes.substr(0, MessageTextLimit), type, Gtk::BUTTONS_OK);
}
}  // namespace

void ShowInfoV(const char* format, va_list args)
{
    ShowMessageV(format, args, Gtk::MESSAGE_INFO);
}

void ShowWarningV(const char* format, va_list args)
{
    ShowMessageV(format, args, Gtk::MESSAGE_WARNING);
}

void ShowErrorV(const char* format, va_list args)
{
    ShowMessageV(format, args, Gtk::MESSAGE_ERROR);
}

bool AskYesNoV(const char* format, va_list args)
{
    if (WindowStack.Empty())
        return false;
    return RunBox(FormatMessage(format, args), Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_YES_NO);
}

void ShowInfo(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ShowInfoV(format, args);
    va_end(args);
}

void ShowWarning(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ShowWarningV(format, args);
    va_end(args);
}

void ShowError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ShowErrorV(format, args);
    va_end(args);
}

bool AskYesNo(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    bool yes = AskYesNoV(format, args);
    va_end(args);
    return yes;
}

void ShowInfo(const Glib::ustring& text)
{
    ShowMessageText(text, Gtk::MESSAGE_INFO);
}

void ShowWarning(const Glib::ustring& text)
{
    ShowMessageText(text, Gtk::MESSAGE_WARNING);
}

void ShowError(const Glib::ustring& text)
{
    ShowMessageText(text, Gtk::MESSAGE_ERROR);
}

bool AskYesNo(const Glib::ustring& text)
{
    if (WindowStack.Empty())
        return false;
    return RunBox(text.raw().substr(0, MessageTextLimit), Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_YES_NO);
}

void FatalError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ShowErrorV(format, args);
    va_end(args);
    // exit runs only once the box is dismissed, since RunBox blocks until then.
    std::exit(1);
}

bool ReportWarning(bool, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ShowWarningV(format, args);
    va_end(args);
    // The flag is never read; the result is true whether the warning went to a box or to standard
    // error.
    return true;
}

bool WarnLastError(bool flag)
{
    const ErrorRecord& error = LastErrorRecord();
    // Two fields of the last error record fill the "text: context" format.
    return ReportWarning(flag, "%s: %s", error.text, error.context);
}

bool WarnLastErrorContext(bool flag)
{
    return ReportWarning(flag, "%s", LastErrorRecord().context);
}
