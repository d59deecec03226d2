// The customer editor over a clientes.f written beforehand: what it lists
// under a search, the fiscal rules every change passes (the CUIT/CUIL check
// digit on real numbers among them), what each edit and button writes to the
// file and to the journal, what it refuses, and the printed listing read back
// from a PDF.
#include "editors/uiClientes.h"

#include "EditorTestSupport.h"
#include "support/ReopenedFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

using editortest::Boxes;
using editortest::ColumnTexts;
using editortest::ForBothRegisters;
using editortest::Shown;
using editortest::TypeIn;

// Indices of the grid's view columns, left to right; TypeIn, Choose and get_column take them as
// the column to edit.
enum ClienteColumn {
    DocumentColumn, DocTypeColumn, ResponsibilityColumn, BusinessNameColumn, Address1Column, Address2Column
};
// The choices' places in their lists.
enum DocTypeChoice { CuitChoice, CuilChoice, DniChoice = 4, PassportChoice, NoneChoice = 7 };
// FinalConsumerChoice sits at place 5, so a choice of FinalConsumerChoice + 1 picks the entry
// after it.
enum ResponsibilityChoice { InscriptoChoice, FinalConsumerChoice = 5 };

// Builds a zero-filled record, so fields left unset stay zero. snprintf cuts each text to its
// field and always ends it with a NUL, which is why the listing test copies a full-width name in
// by hand.
Customer Client(const char* id, unsigned char docType, unsigned char type, const char* name,
                const char* address1 = "Calle 1", const char* address2 = "")
{
    Customer customer{};
    std::snprintf(customer.ID, sizeof customer.ID, "%s", id);
    customer.DocType = docType;
    customer.Type = type;
    std::snprintf(customer.Name, sizeof customer.Name, "%s", name);
    std::snprintf(customer.Address1, sizeof customer.Address1, "%s", address1);
    std::snprintf(customer.Address2, sizeof customer.Address2, "%s", address2);
    return customer;
}

// Reads back every journal entry, whatever file it belongs to, as text such as "4 C 11". The tests
// compare this with the entries their accepted writes should leave.
std::vector<std::string> CustomerJournal()
{
    return editortest::JournalOfAllFiles();
}

class ClientesTest : public editortest::EditorTest {
protected:
    // Reads clientes.f afresh on each call and returns the first record whose ID matches. nullopt
    // is how a test sees that a document no longer has a record.
    std::optional<Customer> Stored(const std::string& id)
    {
        for (const Customer& customer : OnDisk<Customer>())
            if (id == customer.ID)
                return customer;
        return std::nullopt;
    }
    // Returns the column's text row by row, in the order the grid shows the rows.
    std::vector<std::string> Texts(uiClientes& editor, const Gtk::TreeModelColumn<Glib::ustring>& column)
    {
        return ColumnTexts(editor.View(), column);
    }
    std::vector<std::string> Documents(uiClientes& editor) { return Texts(editor, editor.Columns().document); }
    // Picks the entry at place choice from the cell's choice list.
    void Choose(uiClientes& editor, int row, ClienteColumn column, int choice)
    {
        gui::ChooseInCell(editor.View(), Gtk::TreePath(std::to_string(row)), *editor.View().get_column(column),
                          choice);
    }
};

TEST_F(ClientesTest, ListsInTextOrderAndTheSearchFindsByDocumentDigitsOrFoldedName)
{
    WriteFile<Customer>({Client("9", ' ', 'C', "Jos\x82 P\x82rez"),                     // José Pérez
                         Client("10", '2', 'C', "PE\xA5" "A HNOS"),                      // PEÑA
                         Client("30546689979", 'C', 'I', "Kiosco 45"),
                         Client("45", '9', 'x', "Otro")});
    uiClientes editor;
    Shown<uiClientes> shown(editor);
    EXPECT_EQ(editor.get_title(), "Programación de Clientes");
    // The order is by text, not by number: "10" comes before "30546689979", which comes before
    // "45" and "9".
    EXPECT_EQ(Documents(editor), (std::vector<std::string>{"10", "30546689979", "45", "9"}));
    // Codes the tables lack show as "Ninguno" and "Consumidor final".
    EXPECT_EQ(Texts(editor, editor.Columns().docType), (std::vector<std::string>{"DNI", "CUIT", "Ninguno", "Ninguno"}));
    EXPECT_EQ(Texts(editor, editor.Columns().responsibility),
              (std::vector<std::string>{"Consumidor final", "Inscripto", "Consumidor final", "Consumidor final"}));
    // The label counts the rows shown against all customers in the file.
    EXPECT_EQ(editor.CountLabel().get_text(), "4 clientes de 4.");
    struct Case {
        const char* filter;
        std::vector<std::string> documents;
        const char* count;
    };
    // "45" finds one row by its document and the other through its name, Kiosco 45, since the
    // CUIT's digits hold no "45". "peña" and "jose" match names written with capitals and accents.
    // A miss gives "0 cliente", singular, and an empty search shows every row again.
    const Case cases[] = {
        {"45", {"30546689979", "45"}, "2 clientes de 4."},
        {"peña", {"10"}, "1 cliente de 4."},
        {"jose", {"9"}, "1 cliente de 4."},
        {"Gómez", {}, "0 cliente de 4."},
        {"", {"10", "30546689979", "45", "9"}, "4 clientes de 4."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        editor.SearchEntry().set_text(c.filter);
        editor.SearchButton().clicked();
        gui::Flush();
        EXPECT_EQ(Documents(editor), c.documents);
        EXPECT_EQ(editor.CountLabel().get_text(), c.count);
    }
}

TEST_F(ClientesTest, TheCheckDigitOfRealCuitAndCuilNumbersIsAcceptedAndAWrongOneRefused)
{
    // A CUIL customer, then a CUIT one, in text order.
    WriteFile<Customer>({Client("30500010912", 'C', 'I', "Banco"), Client("27123456780", 'L', 'C', "Ana")});
    uiClientes editor;
    Shown<uiClientes> shown(editor);
    struct Case {
        int row;
        const char* typed;
        bool accepted;
    };
    const Case cases[] = {
        {1, "33693450239", true},    // AFIP
        {1, "30546689979", true},    // YPF
        {1, "30703088534", true},    // MercadoLibre
        {1, "33637617449", true},    // ANSES
        {1, "30546689970", false},   // YPF with another check digit
        {1, "30546698979", false},   // two digits swapped
        {1, "3054668997", false},    // ten digits
        {1, "305466899790", false},  // twelve digits
        {0, "20123456786", true},
        {0, "20123456787", false},
        {0, "20-12345678-6", false},  // read as 20
    };
    // Holds the document each row should show. It is updated only when a case is accepted, so a
    // refused case is checked against the last accepted value. Row 0 starts as the CUIL customer
    // and row 1 as the CUIT one.
    std::string current[] = {"27123456780", "30500010912"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Boxes boxes;
        // Both kinds of number go through the same check digit, and any length other than eleven
        // digits fails.
        TypeIn(editor.View(), c.row, DocumentColumn, c.typed);
        if (c.accepted) {
            EXPECT_TRUE(boxes.seen.empty());
            current[c.row] = c.typed;
        } else {
            EXPECT_EQ(boxes.Shown(), std::vector<std::string>{"error: CUIT/CUIL inválido"});
        }
        // The row keeps its place after a change. After a refusal it shows the old document again,
        // whose record is still on disk.
        EXPECT_EQ(Documents(editor)[static_cast<size_t>(c.row)], current[c.row]);
        EXPECT_TRUE(Stored(current[c.row]));
    }
    // Each accepted change replaced its record rather than adding one, so the file still holds
    // two.
    EXPECT_EQ(OnDisk<Customer>().size(), 2u);
    // The check can also be called without the grid. The second list refuses a changed final
    // digit, a letter in place of that digit, an empty text and a twelfth digit.
    for (const char* number : {"33693450239", "30546689979", "30703088534", "33637617449", "20123456786"})
        EXPECT_TRUE(uiClientes::IsValidCuit(number)) << number;
    for (const char* number : {"33693450238", "3369345023X", "", "336934502390"})
        EXPECT_FALSE(uiClientes::IsValidCuit(number)) << number;
}

TEST_F(ClientesTest, TheFiscalRulesSetTheCodesTheyImplyOrRefuseTheChange)
{
    WriteFile<Customer>({Client("12345678", '2', 'C', "Ana"),            // DNI
                         Client("20123456786", '2', 'C', "Beto"),        // DNI, a CUIT's number
                         Client("30", ' ', 'C', "X", "", ""),            // Ninguno, consumidor final
                         Client("40", '2', 'C', "Dora", "Calle 2", ""),  // DNI
                         Client("AB12", '3', 'C', "Eva"),                // passport
                         Client("12A4", '2', 'C', "Fito")});
    uiClientes editor;
    Shown<uiClientes> shown(editor);
    // Maps a document to its row index in the grid; an absent document yields the number of rows.
    auto Row = [&](const char* document) {
        std::vector<std::string> documents = Documents(editor);
        return static_cast<int>(std::find(documents.begin(), documents.end(), document) - documents.begin());
    };
    struct Case {
        const char* what;
        const char* document;
        ClienteColumn column;
        int choice;           // for a choice column
        const char* typed;    // for a text column
        const char* message;  // null: accepted
    };
    // Order matters. The third case empties the name of "30", which is why choosing DNI for it in
    // the sixth case is refused. Whitespace alone counts as an empty name, and the DNI check on a
    // lettered document runs even when the edit is to the name.
    const Case cases[] = {
        {"Inscripto makes a DNI a CUIT that fails", "12345678", ResponsibilityColumn, InscriptoChoice, nullptr,
         "error: CUIT/CUIL inválido"},
        {"Inscripto makes a DNI a CUIT that passes", "20123456786", ResponsibilityColumn, InscriptoChoice,
         nullptr, nullptr},
        {"no document type needs no name", "30", BusinessNameColumn, 0, "", nullptr},
        {"an empty name", "40", BusinessNameColumn, 0, "  ", "error: La razón social no puede estar vacía"},
        {"no address", "40", Address1Column, 0, "", "error: La dirección no puede estar vacía"},
        {"a document type needs a name", "30", DocTypeColumn, DniChoice, nullptr,
         "error: La razón social no puede estar vacía"},
        {"a passport may hold letters", "AB12", BusinessNameColumn, 0, "Eva María", nullptr},
        {"a DNI may not", "12A4", BusinessNameColumn, 0, "Fito Paez", "error: El documento no puede ser alfanumérico"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Snapshots the file and two columns, so that a refusal can be shown to have changed
        // neither the disk nor the grid.
        const std::string before = folder.Read("clientes.f");
        const std::vector<std::string> types = Texts(editor, editor.Columns().docType);
        const std::vector<std::string> names = Texts(editor, editor.Columns().name);
        Boxes boxes;
        // A case with typed text edits a text cell; a case without picks from a choice list.
        if (c.typed != nullptr)
            TypeIn(editor.View(), Row(c.document), c.column, c.typed);
        else
            Choose(editor, Row(c.document), c.column, c.choice);
        if (c.message != nullptr) {
            EXPECT_EQ(boxes.Shown(), std::vector<std::string>{c.message});
            EXPECT_EQ(folder.Read("clientes.f"), before);
            EXPECT_EQ(Texts(editor, editor.Columns().docType), types);
            EXPECT_EQ(Texts(editor, editor.Columns().name), names);
        } else {
            EXPECT_TRUE(boxes.seen.empty());
        }
    }
    // The CUIT's number became a CUIT, and its row says so.
    EXPECT_EQ(Stored("20123456786")->DocType, Customer::CUIT);
    EXPECT_EQ(Stored("20123456786")->Type, Customer::Inscripto);
    EXPECT_EQ(Texts(editor, editor.Columns().docType)[static_cast<size_t>(Row("20123456786"))], "CUIT");
    // The name typed in the grid is stored in the same one-byte form the fixtures use for accented
    // letters.
    EXPECT_STREQ(Stored("AB12")->Name, "Eva Mar\xA1" "a");
    // Only the three accepted edits are journalled, in the order they were made; refused ones
    // leave no entry.
    EXPECT_EQ(CustomerJournal(), ForBothRegisters({"4 C 20123456786", "4 C 30", "4 C AB12"}));
}

TEST_F(ClientesTest, ANewDocumentWritesTheCustomerUnderItFirstThenDeletesTheOldOneAndJournalsBoth)
{
    const Customer pena = Client("10", '2', 'C', "Pe\xA4" "a", "Calle 1", "Piso 2");
    WriteFile<Customer>({Client("9", ' ', 'C', "Jos\x82"), pena});
    uiClientes editor;
    Shown<uiClientes> shown(editor);
    {
        Boxes boxes;
        // Row 0 is "10" by text order, and typing "11" moves its record to the new document.
        TypeIn(editor.View(), 0, DocumentColumn, "11");
        EXPECT_TRUE(boxes.seen.empty());
    }
    // The changed row keeps its place instead of being sorted again.
    EXPECT_EQ(Documents(editor), (std::vector<std::string>{"11", "9"}));
    Customer moved = pena;
    std::snprintf(moved.ID, sizeof moved.ID, "11");
    // Every other field, the second address among them, carries over byte for byte to the record
    // under 11.
    EXPECT_EQ(ImageOf(*Stored("11")), ImageOf(moved));
    EXPECT_FALSE(Stored("10"));
    // The write under the new document is journalled before the deletion of the old one.
    EXPECT_EQ(CustomerJournal(), ForBothRegisters({"4 C 11", "4 D 10"}));

    // Refused, the old document back: another customer's, more digits than
    // the field holds (never cut), and what is no number.
    struct Case {
        const char* typed;
        const char* message;
    };
    const char* const notANumber = "error: El documento debe ser un número entero de hasta 12 cifras";
    // "inf" and "nan" are refused even though a floating-point parser would take them, and so is a
    // sign. Each refusal leaves row 0 showing "11".
    const Case cases[] = {
        {"9", "error: Ese cliente ya existe"},
        {"1234567890123", notANumber},
        {"inf", notANumber},
        {"nan", notANumber},
        {"-5", notANumber},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Boxes refused;
        TypeIn(editor.View(), 0, DocumentColumn, c.typed);
        EXPECT_EQ(refused.Shown(), std::vector<std::string>{c.message});
        EXPECT_EQ(Documents(editor), (std::vector<std::string>{"11", "9"}));
    }
    // Twelve digits fit; what is no number at all reads 0.
    TypeIn(editor.View(), 0, DocumentColumn, "123456789012");
    // Unlike "inf" or "nan", text with no digits at all is taken as 0 rather than refused, so row
    // 1's customer moves to document 0.
    TypeIn(editor.View(), 1, DocumentColumn, "abc");
    EXPECT_EQ(Documents(editor), (std::vector<std::string>{"123456789012", "0"}));
    EXPECT_STREQ(Stored("0")->Name, "Jos\x82");
    // Both changes moved records rather than copying them.
    EXPECT_EQ(OnDisk<Customer>().size(), 2u);
}

TEST_F(ClientesTest, NuevaTakesTheNumberAfterTheHighestShortDocumentAndNeverReplacesACustomer)
{
    // Of these documents, 5 is the one Nueva counts; 10000000 and the eleven-digit CUIT are passed
    // over, so Nueva gives 6.
    WriteFile<Customer>({Client("5", '2', 'C', "Ana"), Client("10000000", '2', 'C', "Beto"),
                         Client("30546689979", 'C', 'I', "YPF")});
    uiClientes editor;
    Shown<uiClientes> shown(editor);
    editortest::Click(editor, "_Nueva");
    // A new customer has no document type, is a final consumer and gets a placeholder name and
    // address.
    EXPECT_EQ(ImageOf(*Stored("6")), ImageOf(Client("6", ' ', 'C', "Nuevo cliente", "Direcci\xA2n", "")));
    EXPECT_EQ(Documents(editor).back(), "6");
    EXPECT_EQ(Texts(editor, editor.Columns().docType).back(), "Ninguno");
    EXPECT_EQ(Texts(editor, editor.Columns().responsibility).back(), "Consumidor final");
    EXPECT_EQ(Texts(editor, editor.Columns().address1).back(), "Dirección");
    // The new row is appended at the end, outside the text order, and is selected.
    EXPECT_TRUE(editor.View().get_selection()->is_selected(Gtk::TreePath("3")));
    editortest::Click(editor, "_Nueva");
    EXPECT_EQ(Documents(editor).back(), "7");
    // A document edit does not raise the highest number: 8 is taken when the
    // next new customer comes, which moves on to 9.
    TypeIn(editor.View(), 2, DocumentColumn, "8");
    editortest::Click(editor, "_Nueva");
    // Rows stay where they were added: the edited 8 sits in the old place of 5, then 6, 7 and 9
    // are appended.
    EXPECT_EQ(Documents(editor), (std::vector<std::string>{"10000000", "30546689979", "8", "6", "7", "9"}));
    EXPECT_STREQ(Stored("8")->Name, "Ana");
    // The move of 5 to 8 journals its write before its deletion, between the entries for the new
    // customers.
    EXPECT_EQ(CustomerJournal(), ForBothRegisters({"4 C 6", "4 C 7", "4 C 8", "4 D 5", "4 C 9"}));
}

TEST_F(ClientesTest, AWriteTheFileRefusesShowsWhyPutsTheOldValueBackAndJournalsNothing)
{
    struct Case {
        const char* what;
        ClienteColumn column;
        const char* typed;  // null: a choice
        std::string message;
    };
    // This suffix, added to each message by the failing write, names the file and the system's
    // reason.
    const std::string why = ": (clientes.f: Error writing on \"clientes.f\": Error de escritura)";
    const Case cases[] = {
        {"name", BusinessNameColumn, "Ana María", "error: No se pudo actualizar cliente 10" + why},
        {"address", Address2Column, "Piso 3", "error: No se pudo actualizar cliente 10" + why},
        {"document type", DocTypeColumn, nullptr, "error: No se pudo actualizar cliente 10" + why},
        {"document", DocumentColumn, "11", "error: No se pudo actualizar cliente 11" + why},
        {"new", DocumentColumn, "_Nueva", "error: No se pudo escribir nuevo cliente" + why},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new folder holding one customer, so no case sees another case's writes.
        AppFolder here;
        here.Write("clientes.f", RecordFileImage<Customer>({Client("10", '2', 'C', "Ana")}));
        const std::string before = here.Read("clientes.f");
        {
            uiClientes editor;
            Shown<uiClientes> shown(editor);
            Boxes boxes;
            {
                // While this object lives, clientes.f is reopened read-only, so every write fails.
                // The count assertion keeps a case from passing without that.
                ReopenedFile unwritable("clientes.f", O_RDONLY);
                ASSERT_EQ(unwritable.Count(), 1u);
                // A null typed picks a passport in the choice column. A text starting with '_'
                // names a button to click, and anything else is typed into the cell.
                if (c.typed == nullptr)
                    Choose(editor, 0, c.column, PassportChoice);
                else if (c.typed[0] == '_')
                    editortest::Click(editor, c.typed);
                else
                    TypeIn(editor.View(), 0, c.column, c.typed);
            }
            // Each case shows one box, and the grid shows the old values again in every column the
            // cases touch.
            EXPECT_EQ(boxes.Shown(), std::vector<std::string>{c.message});
            EXPECT_EQ(Documents(editor), std::vector<std::string>{"10"});
            EXPECT_EQ(Texts(editor, editor.Columns().docType), std::vector<std::string>{"DNI"});
            EXPECT_EQ(Texts(editor, editor.Columns().name), std::vector<std::string>{"Ana"});
            EXPECT_EQ(Texts(editor, editor.Columns().address2), std::vector<std::string>{""});
        }
        // The file, read after the editor is destroyed, still matches, and no journal entry was
        // made.
        EXPECT_EQ(here.Read("clientes.f"), before);
        EXPECT_TRUE(CustomerJournal().empty());
    }
}

TEST_F(ClientesTest, AnEditAfterAFailedReadWritesNothing)
{
    WriteFile<Customer>({Client("10", '2', 'C', "Ana"), Client("20", '2', 'C', "Beto")});
    const std::string before = folder.Read("clientes.f");
    uiClientes editor;
    Shown<uiClientes> shown(editor);
    Boxes boxes;
    {
        // With the file write-only it can no longer be read back, and each edit reads the record
        // before changing it.
        ReopenedFile unreadable("clientes.f", O_WRONLY);
        ASSERT_EQ(unreadable.Count(), 1u);
        TypeIn(editor.View(), 0, BusinessNameColumn, "Anabel");
        // FinalConsumerChoice + 1 is a choice other than the one shown, so a change is attempted.
        Choose(editor, 0, ResponsibilityColumn, FinalConsumerChoice + 1);
        TypeIn(editor.View(), 0, DocumentColumn, "11");
    }
    // Each of the three edits gives one box, and rfind at position 0 checks only how each message
    // starts. The document change gives a warning about reading the old customer instead of an
    // error.
    ASSERT_EQ(boxes.seen.size(), 3u);
    EXPECT_EQ(boxes.Shown()[0].rfind("error: No se pudo leer cliente 10: (clientes.f", 0), 0u) << boxes.Shown()[0];
    EXPECT_EQ(boxes.Shown()[1].rfind("error: No se pudo leer cliente 10: (clientes.f", 0), 0u) << boxes.Shown()[1];
    EXPECT_EQ(boxes.Shown()[2].rfind("warning: No se pudo leer anterior cliente 10: (clientes.f", 0), 0u)
        << boxes.Shown()[2];
    // All rows show what they showed before, and the file and journal are untouched.
    EXPECT_EQ(Documents(editor), (std::vector<std::string>{"10", "20"}));
    EXPECT_EQ(Texts(editor, editor.Columns().name), (std::vector<std::string>{"Ana", "Beto"}));
    EXPECT_EQ(Texts(editor, editor.Columns().responsibility),
              (std::vector<std::string>{"Consumidor final", "Consumidor final"}));
    EXPECT_EQ(folder.Read("clientes.f"), before);
    EXPECT_TRUE(CustomerJournal().empty());
}

TEST_F(ClientesTest, DeletionAsksNamingTheCustomerAsTheGridShowsItAndIsJournalled)
{
    WriteFile<Customer>({Client("10", '2', 'C', "Pe\xA4" "a"), Client("20", '2', 'C', "Beto")});
    uiClientes editor;
    Shown<uiClientes> shown(editor);
    {
        // Answering no keeps the customer. The question names the customer with the name as the
        // grid displays it.
        Boxes no(Gtk::RESPONSE_NO);
        editortest::ClickWithRow(editor, editor.View(), 0, "_Borrar");
        EXPECT_EQ(no.Shown(), std::vector<std::string>{"question: Está seguro de querer borrar el cliente 10 (Peña)?"});
    }
    EXPECT_TRUE(Stored("10"));
    {
        // The default answer lets the deletion go ahead.
        Boxes yes;
        editortest::ClickWithRow(editor, editor.View(), 0, "_Borrar");
    }
    EXPECT_EQ(Documents(editor), std::vector<std::string>{"20"});
    EXPECT_FALSE(Stored("10"));
    EXPECT_EQ(CustomerJournal(), ForBothRegisters({"4 D 10"}));
}

TEST_F(ClientesTest, ThePrintedListingHoldsEveryRowShownWithTheColumnTitlesOnEveryPage)
{
    std::vector<Customer> customers;
    // Odd numbers get no document type and the name Consumidor; even ones get a CUIT, Inscripto
    // and the accented name. The search for "a" below keeps only the even rows, since neither the
    // documents nor Consumidor contain an a.
    for (unsigned n = 1; n <= 160; ++n)
        customers.push_back(Client(std::to_string(1000 + n).c_str(), n % 2 ? ' ' : 'C', n % 2 ? 'C' : 'I',
                                   n % 2 ? "Consumidor" : "Almac\x82n Pe\xA4" "a"));  // Almacén Peña
    // A name that fills its field, without a terminating NUL.
    Customer filled = Client("2000", '3', 'p', "");
    const std::string longName = "Raz\xA2n social larga " + std::string(27, 'x');
    // The text is 19 characters before the x's plus 27 x's, 46 bytes in all. That is exactly the
    // field's size, so after the memcpy no NUL ends it.
    ASSERT_EQ(longName.size(), sizeof filled.Name);
    std::memcpy(filled.Name, longName.data(), sizeof filled.Name);
    customers.push_back(filled);
    WriteFile(customers);
    editortest::PdfPrinter printer;
    uiClientes editor;
    Shown<uiClientes> shown(editor);
    editor.SearchEntry().set_text("a");
    editor.SearchButton().clicked();
    gui::Flush();
    // The full-width name contains an a, so it is among the 81 rows shown.
    editortest::Click(editor, "_Imprimir");

    EXPECT_EQ(pdf::Info(printer.path, "Title"), "Corvana: Listado de Clientes");
    std::vector<std::string> expected;
    // The expected body lines follow grid order. The full-width name comes last, printed as its
    // first 45 characters: 19 plus 26 x's.
    for (unsigned n = 2; n <= 160; n += 2)
        expected.push_back(std::to_string(1000 + n) + " CUIT Inscripto Almacén Peña");
    // The responsibility is cut to 16 characters, the name to 45.
    expected.push_back("2000 Pasaporte Peq. Contr. Ev. Razón social larga " + std::string(26, 'x'));
    std::vector<std::string> printed;
    const int pages = pdf::Pages(printer.path);
    // 81 rows take more than one page.
    ASSERT_GE(pages, 2);
    for (int page = 1; page <= pages; ++page) {
        SCOPED_TRACE(page);
        std::vector<std::string> lines = printer.Page(page);
        ASSERT_GE(lines.size(), 3u);
        // Every page starts with the page-number line, the report title and the column titles. The
        // rest of each page is rows, collected here in page order.
        EXPECT_NE(lines[0].find("Página " + std::to_string(page)), std::string::npos) << lines[0];
        EXPECT_EQ(lines[1], "Reporte de Clientes");
        EXPECT_EQ(lines[2], "Documento Tipo Resp. IVA Nombre");
        printed.insert(printed.end(), lines.begin() + 3, lines.end());
    }
    EXPECT_EQ(printed, expected);

    // An empty list: one page with its head.
    editor.SearchEntry().set_text("zzz");
    editor.SearchButton().clicked();
    gui::Flush();
    editortest::Click(editor, "_Imprimir");
    ASSERT_EQ(pdf::Pages(printer.path), 1);
    // The single page holds only its three head lines.
    EXPECT_EQ(printer.Page(1).size(), 3u);
}

}  // namespace
