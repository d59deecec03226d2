// The editors' common shape as the larger editors use it: the search row and
// the count label, loading in key order, a file that cannot be read while
// loading, and the printed listing of the rows shown, read back from a PDF.
// A small editor of messages.f made here fills the shape in. Then what every
// editor's new-record button journals.
#include "editors/uiTableEditor.h"

#include "EditorTestSupport.h"
#include "base/TextConversion.h"
#include "editors/EditorInput.h"
#include "editors/uiCajeros.h"
#include "editors/uiDepartamentos.h"
#include "editors/uiIVA.h"
#include "support/PdfTools.h"
#include "support/ReopenedFile.h"
#include "ui/Printer.h"
#include "ui/uiGridColumns.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <regex>

namespace {

using editortest::Boxes;
using editortest::ColumnTexts;
using editortest::Shown;

const TableEditorLayout Layout = {"Lista de mensajes", 400, 300, false, false, "mensaje"};
const EditorWords Words = {"mensaje", "actualizar"};
// The title comes back as the PDF Title. The next two strings open every page, the headings
// without their leading spaces once read back from the PDF.
const ListingLayout Listing = {"Corvana: Listado de Mensajes", "Reporte de Mensajes", "  Num. Texto"};

class MessageList : public uiTableEditor<Message> {
public:
    // The third column holds nothing; the first test checks that its header title is empty.
    class ModelColumns : public Gtk::TreeModelColumnRecord {
    public:
        ModelColumns()
        {
            add(number);
            add(text);
            add(filler);
        }
        Gtk::TreeModelColumn<unsigned> number;
        Gtk::TreeModelColumn<Glib::ustring> text;
        Gtk::TreeModelColumn<Glib::ustring> filler;
    };

    // The columns are appended as number, text and filler, which puts the filler at index 2.
    // Load("") fills the list in the constructor, before the editor is shown.
    MessageList()
        : uiTableEditor<Message>(Layout, Words),
          textColumn("Mensaje", store, columns.text),
          printButton("_Imprimir", true),
          acceptButton("_Aceptar", true)
    {
        UseColumns(columns);
        AppendNumberColumn("N\xC3\xBAmero", columns.number);
        view.append_column(textColumn);
        AppendFiller(columns.filler);
        Load("");
        SetButtons({&printButton, &acceptButton});
        printButton.signal_clicked().connect([this]() {
            // Each row prints as its number right-aligned in six places and then its text, padded
            // or cut to 40 characters. The text is converted from UTF-8 before formatting, so the
            // widths count characters in that converted form.
            PrintListing(Listing, [this](const Gtk::TreeModel::Row& row) {
                char line[80];
                std::snprintf(line, sizeof line, "%6u %-40.40s", static_cast<unsigned>(row[columns.number]),
                              Utf8ToAnsi(Glib::ustring(row[columns.text])).c_str());
                return std::string(line);
            });
        });
        acceptButton.signal_clicked().connect(sigc::mem_fun(*this, &MessageList::OnAccept));
    }

    ModelColumns columns;

private:
    // The stored text goes through ShownText before it reaches the row.
    void FillRow(RowValues& row, const Message& record) override
    {
        row[columns.number] = record.Numero;
        row[columns.text] = ShownText(record.Texto);
    }
    // Only Numero is set on the rebuilt key; the rest of the record stays zeroed, and the row's
    // number is narrowed to 16 bits.
    Message KeyOfRow(const Gtk::TreeModel::Row& row) const override
    {
        Message key{};
        key.Numero = static_cast<uint16_t>(static_cast<unsigned>(row[columns.number]));
        return key;
    }
    std::string KeyText(const Message& record) const override { return std::to_string(record.Numero); }
    // The filter sees the number as decimal text plus the text field with its buffer size, so the
    // match is bounded by the field.
    bool Shows(const Message& record, const SearchFilter& filter) const override
    {
        return filter.Matches(std::to_string(record.Numero).c_str(), record.Texto, sizeof record.Texto);
    }

    uiTextColumn textColumn;
    Gtk::Button printButton;
    Gtk::Button acceptButton;
};

// Texto is filled by snprintf, so longer text is cut to the field size.
Message Text(unsigned number, const char* text)
{
    Message message{};
    message.Numero = static_cast<uint16_t>(number);
    std::snprintf(message.Texto, sizeof message.Texto, "%s", text);
    return message;
}

class TableEditorTest : public editortest::EditorTest {
protected:
    // Reads the numbers from the store itself rather than from the view.
    std::vector<std::string> Numbers(MessageList& list)
    {
        std::vector<std::string> numbers;
        for (const Gtk::TreeModel::Row& row : list.Store()->children())
            numbers.push_back(std::to_string(static_cast<unsigned>(row[list.columns.number])));
        return numbers;
    }
};

TEST_F(TableEditorTest, SearchRowAboveTheListCountBesideTheButtonsRowsInKeyOrder)
{
    // The slots are out of key order, as deletions leave them.
    WriteFile<Message>({Text(5, "Cinco"), Text(1, "Uno"), Text(3, "Tres y cinco")});
    MessageList list;
    Shown<MessageList> shown(list);
    // The file holds slots 5, 1 and 3, which load as 1, 3, 5.
    EXPECT_EQ(Numbers(list), (std::vector<std::string>{"1", "3", "5"}));
    EXPECT_EQ(list.CountLabel().get_text(), "3 mensajes de 3.");
    EXPECT_EQ(list.CountLabel().get_style()->get_fg(Gtk::STATE_NORMAL).to_string(),
              Gdk::Color("dark red").to_string());

    // Top to bottom: the search row, the list, the count and the buttons.
    int searchY = 0, listY = 0, countY = 0, x = 0;
    list.SearchEntry().translate_coordinates(list, 0, 0, x, searchY);
    list.View().translate_coordinates(list, 0, 0, x, listY);
    list.CountLabel().translate_coordinates(list, 0, 0, x, countY);
    EXPECT_LT(searchY, listY);
    EXPECT_LT(listY, countY);
    int countX = 0, buttonX = 0, y = 0;
    list.CountLabel().translate_coordinates(list, 0, 0, countX, y);
    gui::FindButton(list, "_Imprimir")->translate_coordinates(list, 0, 0, buttonX, y);
    EXPECT_LT(countX, buttonX);
    // The tree view's own type-ahead search is off, so typing does not jump between rows.
    EXPECT_FALSE(list.View().get_enable_search());
    EXPECT_EQ(list.View().get_column(2)->get_title(), "");
}

TEST_F(TableEditorTest, BuscarAndEnterInTheEntryListWhatTheFilterLetsThroughAndCountIt)
{
    WriteFile<Message>({Text(1, "Uno"), Text(3, "Tres y cinco"), Text(5, "Cinco"), Text(7, "Siete")});
    MessageList list;
    Shown<MessageList> shown(list);
    struct Case {
        const char* filter;
        bool byEnter;
        std::vector<std::string> numbers;
        const char* count;
    };
    // The cases run in sequence on one editor. "inco" matches both "Tres y cinco" and "Cinco".
    // Counts of 2 and 4 use the plural "mensajes", and 0 and 1 the singular.
    const Case cases[] = {
        {"inco", false, {"3", "5"}, "2 mensajes de 4."},
        {"Siete", true, {"7"}, "1 mensaje de 4."},
        {"ocho", false, {}, "0 mensaje de 4."},
        {"", true, {"1", "3", "5", "7"}, "4 mensajes de 4."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        list.SearchEntry().set_text(c.filter);
        if (c.byEnter) {
            list.SearchEntry().grab_focus();
            editortest::ReleaseKey(list, GDK_Return);
        } else {
            list.SearchButton().clicked();
        }
        gui::Flush();
        EXPECT_EQ(Numbers(list), c.numbers);
        EXPECT_EQ(list.CountLabel().get_text(), c.count);
    }
}

TEST_F(TableEditorTest, AFileThatCannotBeReadWhileLoadingIsReportedWithTheRowsReadSoFar)
{
    WriteFile<Message>({Text(1, "Uno"), Text(2, "Dos")});
    GetDataFile<Message>(false);
    Boxes boxes;
    {
        // While this object lives, messages.f is reopened write-only, so the constructor's
        // sequential read fails.
        ReopenedFile unreadable("messages.f", O_WRONLY);
        ASSERT_EQ(unreadable.Count(), 1u);
        // The box needs a window below it.
        uiWindow below;
        below.Run(false);
        MessageList list;
        EXPECT_TRUE(Numbers(list).empty());
        // No row was read, yet the count still reports two records on file.
        EXPECT_EQ(list.CountLabel().get_text(), "0 mensaje de 2.");
        below.Close();
    }
    ASSERT_EQ(boxes.seen.size(), 1u);
    // rfind at position 0 returning 0 checks that the box text starts with this prefix.
    EXPECT_EQ(boxes.Shown()[0].rfind("warning: No se pudo leer mensaje secuencialmente: (messages.f", 0), 0u)
        << boxes.Shown()[0];
}

// A list kept from before the search is never shown for a file changed
// since that cannot be read again: the failure is reported as at any load.
TEST_F(TableEditorTest, AFileChangedAndUnreadableWhenTheSearchIsClearedIsReportedAndNoOldRowIsShown)
{
    WriteFile<Message>({Text(1, "Uno"), Text(2, "Dos"), Text(3, "Tres")});
    MessageList list;
    Shown<MessageList> shown(list);
    auto search = [&](const char* filter) {
        list.SearchEntry().set_text(filter);
        list.SearchButton().clicked();
        gui::Flush();
    };
    search("dos");
    ASSERT_EQ(Numbers(list), std::vector<std::string>{"2"});
    // Record 3 is rewritten while the list shows only record 2.
    ASSERT_TRUE(GetDataFile<Message>(true)->Write(Text(3, "Tres y medio")));
    Boxes boxes;
    {
        ReopenedFile unreadable("messages.f", O_WRONLY);
        ASSERT_EQ(unreadable.Count(), 1u);
        // Clearing the search reloads the file instead of bringing back the kept list, so the
        // failed read is reported.
        search("");
    }
    EXPECT_TRUE(Numbers(list).empty());
    EXPECT_EQ(list.CountLabel().get_text(), "0 mensaje de 3.");
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].rfind("warning: No se pudo leer mensaje secuencialmente: (messages.f", 0), 0u)
        << boxes.Shown()[0];

    // Once the file can be read again, clearing the search shows all three rows with the rewritten
    // text.
    search("");
    EXPECT_EQ(Numbers(list), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(ColumnTexts(list.View(), list.columns.text), (std::vector<std::string>{"Uno", "Dos", "Tres y medio"}));
}

// Prints to a PDF file on A4 and reads it back.
class ListingTest : public TableEditorTest {
protected:
    // Returns the text lines of one page of the printed PDF.
    std::vector<std::string> Page(int page) { return printer.Page(page); }

    editortest::PdfPrinter printer;
    const std::string& pdfPath = printer.path;
};

TEST_F(ListingTest, EveryPageHasTheHeaderAndHeadingsAndTheRowsShownFollowInTheirOrder)
{
    std::vector<Message> messages;
    // Odd numbers get "Non" and even ones "Par …", so the "Par" filter leaves the 75 even numbers,
    // which fill two pages.
    for (unsigned number = 1; number <= 150; ++number)
        messages.push_back(Text(number, number % 2 ? "Non" : "Par \xA4" "and\xA3"));  // ñandú
    WriteFile(messages);
    MessageList list;
    Shown<MessageList> shown(list);
    list.SearchEntry().set_text("Par");
    list.SearchButton().clicked();
    editortest::Click(list, "_Imprimir");

    ASSERT_EQ(pdf::Pages(pdfPath), 2);
    EXPECT_EQ(pdf::Info(pdfPath, "Title"), "Corvana: Listado de Mensajes");
    // Starting at 2 and stepping by 2 for each row line on both pages, ending at 152 shows that 2
    // through 150 each printed once, in order.
    unsigned expected = 2;
    for (int page = 1; page <= 2; ++page) {
        SCOPED_TRACE(page);
        std::vector<std::string> lines = Page(page);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_NE(lines[0].find("Página " + std::to_string(page)), std::string::npos) << lines[0];
        EXPECT_EQ(lines[1], "Reporte de Mensajes");
        EXPECT_EQ(lines[2], "Num. Texto");
        for (size_t i = 3; i < lines.size(); ++i, expected += 2)
            EXPECT_EQ(lines[i], std::to_string(expected) + " Par ñandú");
    }
    EXPECT_EQ(expected, 152u);
}

TEST_F(ListingTest, APrinterThatCannotStartIsReported)
{
    WriteFile<Message>({Text(1, "Uno")});
    // Releasing the report printer leaves none chosen, so printing reports the error below.
    ReportPrinter.Release();
    MessageList list;
    Shown<MessageList> shown(list);
    Boxes boxes;
    editortest::Click(list, "_Imprimir");
    EXPECT_EQ(boxes.Shown(), std::vector<std::string>{"error: No se pudo imprimir: (Corvana: Listado de Mensajes: no "
                                                      "hay impresora elegida: Error de impresora)"});
}

// What one click of an editor's new-record button left: the journal, the
// boxes shown and whether the record file changed.
struct AfterNew {
    std::vector<std::string> journal;
    std::vector<std::string> boxes;
    bool fileChanged;
};

// The file's bytes are read before the click. When refused, the file is reopened read-only only
// for the length of the click. The journal is read back with the given key length.
template <class Editor>
AfterNew ClickNew(const char* button, const std::string& fileName, unsigned keyLength, bool refused)
{
    Editor editor;
    Shown<Editor> shown(editor);
    Boxes boxes;
    const std::string before = FileBytes(fileName);
    {
        // The optional reopens the file only when refused, and its block ends before the bytes are
        // compared.
        std::optional<ReopenedFile> unwritable;
        if (refused)
            unwritable.emplace(fileName, O_RDONLY);
        editortest::Click(editor, button);
    }
    // fileChanged is true when the record file's bytes differ from those read before the click.
    return {editortest::JournalOnDisk(keyLength), boxes.Shown(), FileBytes(fileName) != before};
}

// A new record reaches the registers as soon as it is written, even if it is
// never edited afterwards; one the file refused reaches nothing.
TEST_F(TableEditorTest, ANewRecordIsJournalledForEveryTargetRegisterOnceWritten)
{
    IVA rate{};
    rate.Valor = 21;
    Departamento department{};
    department.Numero = 3;
    Cajero first{}, third{};
    first.Numero = 1;
    third.Numero = 3;
    struct Case {
        const char* editor;
        std::function<void(AppFolder&)> files;  // written before the editor opens
        std::function<AfterNew(bool refused)> clickNew;
        // With cashiers 1 and 3 on file the expected entry ends in 2; with department 3 on file it
        // ends in 4.
        std::string newRecord;  // its entry: "file kind key"
        std::string refusal;
    };
    // Every refusal box ends with this same text.
    const std::string why = "Error de escritura)";
    const Case cases[] = {
        {"IVA",
         [&](AppFolder& here) { here.Write("iva.f", RecordFileImage<IVA>({rate})); },
         [](bool refused) { return ClickNew<uiIVA>("_Nuevo", "iva.f", IVA::KeySize, refused); }, "7 C 1",
         "error: No se pudo escribir nuevo IVA: (iva.f: Error writing on \"iva.f\": " + why},
        {"departamentos",
         [&](AppFolder& here) {
             here.Write("iva.f", RecordFileImage<IVA>({rate}));
             here.Write("dtos.f", RecordFileImage<Departamento>({department}));
         },
         [](bool refused) {
             return ClickNew<uiDepartamentos>("_Nueva", "dtos.f", Departamento::KeySize, refused);
         },
         "5 C 4", "error: No se pudo escribir nuevo departamento: (dtos.f: Error writing on \"dtos.f\": " + why},
        {"cajeros",
         [&](AppFolder& here) { here.Write("cajeros.f", RecordFileImage<Cajero>({first, third})); },
         [](bool refused) { return ClickNew<uiCajeros>("_Nuevo", "cajeros.f", Cajero::KeySize, refused); },
         "3 C 2", "error: No se pudo escribir nuevo cajero: (cajeros.f: Error writing on \"cajeros.f\": " + why},
    };
    for (const Case& c : cases) {
        // Each editor runs twice, once writing normally and once refused, each time in a fresh
        // AppFolder so no file or journal carries over.
        for (bool refused : {false, true}) {
            SCOPED_TRACE(std::string(c.editor) + (refused ? ", refused" : ""));
            AppFolder here;
            c.files(here);
            const AfterNew after = c.clickNew(refused);
            EXPECT_EQ(after.fileChanged, !refused);
            if (refused) {
                EXPECT_EQ(after.boxes, std::vector<std::string>{c.refusal});
                EXPECT_TRUE(after.journal.empty());
            } else {
                EXPECT_TRUE(after.boxes.empty());
                // The single new-record entry is expected once for each of both registers.
                EXPECT_EQ(after.journal, editortest::ForBothRegisters({c.newRecord}));
            }
        }
    }
}

}  // namespace
