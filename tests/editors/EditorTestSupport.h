// What the editor tests share: a working folder that is also the application
// folder, with two target registers in host.a; record files written by hand
// before an editor opens them and read back as bytes; the journal as read
// from updates.f; an editor shown on screen, its cells edited and its
// buttons clicked as the user does, and every message box it opens noted
// and answered.
#pragma once

#include "base/IniFile.h"
#include "platform/PosixFile.h"
#include "store/Catalogue.h"
#include "store/DataFile.h"
#include "store/Records.h"
#include "store/Updates.h"
#include "support/GuiTest.h"
#include "support/PdfTools.h"
#include "support/RecordFileBytes.h"
#include "support/RecordStore.h"
#include "ui/Printer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace editortest {

// While it lives, every message box that opens is noted and answered: a
// question with the answer given, any other box with OK.
class Boxes {
public:
    explicit Boxes(int answer = Gtk::RESPONSE_YES) : answer_(answer)
    {
        poll_ = Glib::signal_timeout().connect(
            [this]() {
                // A box is told by a mark on it, not by its address: the next
                // box may be made where the last one was.
                Gtk::MessageDialog* box = gui::OpenMessageBox();
                if (box == nullptr || g_object_get_data(G_OBJECT(box->gobj()), "qvx-answered") != nullptr)
                    return true;
                g_object_set_data(G_OBJECT(box->gobj()), "qvx-answered", box);
                seen.push_back(gui::Describe(*box));
                gui::AnswerBox(*box, seen.back().type == Gtk::MESSAGE_QUESTION ? answer_ : Gtk::RESPONSE_OK);
                return true;
            },
            5);
    }
    ~Boxes() { poll_.disconnect(); }
    Boxes(const Boxes&) = delete;
    Boxes& operator=(const Boxes&) = delete;

    // "kind: text" of every box, in order; kind is error, warning, question
    // or info.
    std::vector<std::string> Shown() const
    {
        std::vector<std::string> shown;
        for (const gui::SeenBox& box : seen) {
            const char* kind = box.type == Gtk::MESSAGE_ERROR     ? "error"
                               : box.type == Gtk::MESSAGE_WARNING ? "warning"
                               : box.type == Gtk::MESSAGE_QUESTION ? "question"
                                                                   : "info";
            shown.push_back(std::string(kind) + ": " + box.text);
        }
        return shown;
    }

    std::vector<gui::SeenBox> seen;

private:
    int answer_;
    sigc::connection poll_;
};

// While it lives, every flush of the file of that name fails.
class FailingFlushes {
public:
    explicit FailingFlushes(const std::string& name) { platform::FailFlushesOf(name); }
    explicit FailingFlushes(const std::vector<std::string>& names) { platform::FailFlushesOf(names); }
    ~FailingFlushes() { platform::FailFlushesOf(""); }
    FailingFlushes(const FailingFlushes&) = delete;
    FailingFlushes& operator=(const FailingFlushes&) = delete;
};

// One journal entry as "node file kind key": kind C (addition or change),
// D (deletion) or W (whole file), the key the number its key bytes hold.
inline std::string EntryText(const Updates::Record& entry, unsigned keyLength)
{
    uint64_t key = 0;
    std::memcpy(&key, entry.Key, keyLength);
    const char kind = entry.UpdateType == Updates::Deletion    ? 'D'
                      : entry.UpdateType == Updates::WholeFile ? 'W'
                                                               : 'C';
    return std::to_string(entry.Node) + " " + std::to_string(entry.Filecode) + " " + kind + " " +
           std::to_string(key);
}

// Every entry of updates.f, read from its bytes, in Number order.
inline std::vector<std::string> JournalOnDisk(unsigned keyLength)
{
    std::map<uint32_t, std::string> byNumber;
    for (const Updates::Record& entry : RecordsInImage<Updates::Record>(FileBytes("updates.f")))
        byNumber[entry.Number] = EntryText(entry, keyLength);
    std::vector<std::string> entries;
    for (const auto& entry : byNumber)
        entries.push_back(entry.second);
    return entries;
}

// One entry as "node file kind key" with its key as the file's records hold
// it: a customer's document as text, a bottle link as "article/bottle", any
// other key as the number its bytes hold.
inline std::string EntryOfFile(const Updates::Record& entry)
{
    const char kind = entry.UpdateType == Updates::Deletion    ? 'D'
                      : entry.UpdateType == Updates::WholeFile ? 'W'
                                                               : 'C';
    std::string key;
    if (entry.Filecode == Customer::DatafileCode) {
        key.assign(reinterpret_cast<const char*>(entry.Key), strnlen(reinterpret_cast<const char*>(entry.Key), 13));
    } else if (entry.Filecode == BottleLink::DatafileCode) {
        key = std::to_string(ArticleCodeValue(entry.Key)) + "/" + std::to_string(ArticleCodeValue(entry.Key + 5));
    } else {
        uint64_t number = 0;
        std::memcpy(&number, entry.Key, static_cast<size_t>(KeyLengthByFilecode(entry.Filecode)));
        key = std::to_string(number);
    }
    return std::to_string(entry.Node) + " " + std::to_string(entry.Filecode) + " " + kind + " " + key;
}

// Every entry of updates.f in Number order, whatever its file.
inline std::vector<std::string> JournalOfAllFiles()
{
    std::map<uint32_t, std::string> byNumber;
    for (const Updates::Record& entry : RecordsInImage<Updates::Record>(FileBytes("updates.f")))
        byNumber[entry.Number] = EntryOfFile(entry);
    std::vector<std::string> entries;
    for (const auto& entry : byNumber)
        entries.push_back(entry.second);
    return entries;
}

// An IVA rate of iva.f.
inline IVA Rate(unsigned code, double value)
{
    IVA rate{};
    rate.Codigo = static_cast<uint8_t>(code);
    rate.Valor = value;
    return rate;
}

// A department of dtos.f under the rate of that code.
inline Departamento Department(unsigned number, const char* description, unsigned iva = 0)
{
    Departamento department{};
    department.Numero = static_cast<uint16_t>(number);
    std::snprintf(department.Descripcion, sizeof department.Descripcion, "%s", description);
    department.IVA = static_cast<uint8_t>(iva);
    return department;
}

// The entries a change makes for the target registers 1 and 2.
inline std::vector<std::string> ForBothRegisters(const std::vector<std::string>& changes)
{
    std::vector<std::string> entries;
    for (const std::string& change : changes)
        for (const char* node : {"1 ", "2 "})
            entries.push_back(node + change);
    return entries;
}

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HostSettings = IniFile();
        HostSettings.SetString("Communications", "TargetNodes", "1, 2");
    }
    void TearDown() override { HostSettings = IniFile(); }

    // Writes a record file by hand before an editor opens it.
    template <class T>
    void WriteFile(const std::vector<T>& records)
    {
        folder.Write(FileName<T>(), RecordFileImage(records));
    }

    // The records of T's file, slot by slot, read from its bytes.
    template <class T>
    std::vector<T> OnDisk()
    {
        return RecordsInImage<T>(folder.Read(FileName<T>()));
    }

    AppFolder folder;
};

// While it lives, the report printer prints to a PDF file on A4.
class PdfPrinter {
public:
    PdfPrinter()
    {
        ReportPrinter.Use(MakePdfPrintDevice(path, pdf::A4()));
        ReportPrinter.SetMargins(400, 200);
    }
    ~PdfPrinter() { ReportPrinter.Release(); }
    PdfPrinter(const PdfPrinter&) = delete;
    PdfPrinter& operator=(const PdfPrinter&) = delete;

    // The lines of a printed page with runs of blanks as one.
    std::vector<std::string> Page(int page) const
    {
        std::vector<std::string> lines;
        for (const std::string& line : pdf::PageLines(path, page))
            lines.push_back(
                std::regex_replace(std::regex_replace(line, std::regex(" +"), " "), std::regex("^ "), ""));
        return lines;
    }

    TempFolder output;
    const std::string path = output.File("listado.pdf");
};

// The editor on screen for as long as it lives, not modal, so that the test
// drives it directly; closed at the end.
template <class Editor>
class Shown {
public:
    explicit Shown(Editor& editor) : editor_(editor)
    {
        editor_.Run(false);
        gui::RunUntil([&]() { return editor_.View().get_realized(); }, "the editor on screen");
    }
    ~Shown() { editor_.Close(); }

private:
    Editor& editor_;
};

// The texts of a row's cells of a text model column, top to bottom.
inline std::vector<std::string> ColumnTexts(Gtk::TreeView& view, const Gtk::TreeModelColumn<Glib::ustring>& column)
{
    std::vector<std::string> texts;
    for (const Gtk::TreeModel::Row& row : view.get_model()->children())
        texts.push_back(Glib::ustring(row[column]).raw());
    return texts;
}

// Types a text into the cell of the row and column (index in the view) and
// confirms it with Enter.
inline void TypeIn(Gtk::TreeView& view, int row, int column, const Glib::ustring& text)
{
    Gtk::TreeViewColumn& viewColumn = *view.get_column(column);
    gui::WaitForRows(view, viewColumn);
    gui::EditCell(view, Gtk::TreePath(std::to_string(row)), viewColumn, text);
}

// Selects the row and clicks the button.
inline void ClickWithRow(Gtk::Window& editor, Gtk::TreeView& view, int row, const Glib::ustring& button)
{
    view.get_selection()->select(Gtk::TreePath(std::to_string(row)));
    gui::FindButton(editor, button)->clicked();
    gui::Flush();
}

// Releases a key in the window, as GDK delivers it to the focus widget.
inline void ReleaseKey(Gtk::Window& window, guint keyval)
{
    GdkEvent* event = gdk_event_new(GDK_KEY_RELEASE);
    event->key.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
    event->key.send_event = TRUE;
    event->key.keyval = keyval;
    gtk_main_do_event(event);
    gdk_event_free(event);
}

inline void Click(Gtk::Window& editor, const Glib::ustring& button)
{
    Gtk::Button* found = gui::FindButton(editor, button);
    ASSERT_NE(found, nullptr) << button;
    found->clicked();
    gui::Flush();
}

// Clicks the bottle-link list's button, and in the link's form (a Form)
// that opens types the codes and accepts it; a form that stays open is then
// cancelled.
template <class Form>
void RunLinkForm(Gtk::Window& list, const char* button, const char* article, const char* bottle)
{
    const char* const title = "Programación de artículos con envase";
    gui::Script script;
    script.When(
        "the form", [&]() { return gui::FindWindow(title) != nullptr; },
        [&]() {
            Form* form = dynamic_cast<Form*>(gui::FindWindow(title));
            form->ArticleEntry().set_text(article);
            form->BottleEntry().set_text(bottle);
            form->AcceptButton().clicked();
        });
    script.Do("cancel a form left open", [&]() {
        if (Form* form = dynamic_cast<Form*>(gui::FindWindow(title)))
            form->CancelButton().clicked();
    });
    Click(list, button);
    gui::RunUntil([&]() { return script.Finished(); }, "the form's steps");
}

}  // namespace editortest
