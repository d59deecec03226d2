// An edit made through each editor window while its record file cannot be
// flushed, so that the file takes the change but it may not be on the disk:
// the window then shows what the file holds (read from its bytes), one box
// says so naming the file, and the journal keeps the entries of the keys
// edited, as the update sends what the file holds.
#include "editors/uiCajeros.h"
#include "editors/uiClientes.h"
#include "editors/uiDepartamentos.h"
#include "editors/uiEnvase.h"
#include "editors/uiEnvases.h"
#include "editors/uiIVA.h"
#include "editors/uiPLU.h"

#include "EditorTestSupport.h"
#include "base/TextConversion.h"
#include "support/ReopenedFile.h"
#include "support/UnflushedBox.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

// Named, for the other tests of the unity unit have their own Case, Link...
namespace failedflush {

using editortest::Boxes;
using editortest::ClickWithRow;
using editortest::Department;
using editortest::ForBothRegisters;
using editortest::Rate;
using editortest::Shown;
using editortest::TypeIn;

// The rows a window shows, or a file holds, as "key text", sorted.
using Rows = std::vector<std::string>;

Rows Sorted(Rows rows)
{
    std::sort(rows.begin(), rows.end());
    return rows;
}

// What a window showed after the edit: its rows and its boxes but for the
// deletion question.
struct Seen {
    Rows rows;
    std::vector<std::string> boxes;
};

// Opens the editor over the files written, makes the edit with the file's
// flushes failing (and updates.f read-only when the journal refuses), and
// gives what it then shows.
template <class Editor>
Seen Through(const char* file, bool journalRefuses, const std::function<void(Editor&)>& edit,
             const std::function<Rows(Editor&)>& rows)
{
    Editor editor;
    Shown<Editor> shown(editor);
    Boxes boxes;
    {
        std::optional<ReopenedFile> readOnlyJournal;
        if (journalRefuses) {
            readOnlyJournal.emplace("updates.f", O_RDONLY);
            EXPECT_EQ(readOnlyJournal->Count(), 1u);
        }
        editortest::FailingFlushes failing(file);
        edit(editor);
    }
    Seen seen{Sorted(rows(editor)), {}};
    for (const std::string& box : boxes.Shown())
        if (box.rfind("question: ", 0) != 0)
            seen.boxes.push_back(box);
    return seen;
}

std::string Percent(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f%%", value);
    return text;
}

// A text field of a record, as a cell shows it.
std::string Shown850(const char* text)
{
    return OemToUtf8(text).raw();
}

std::string CodeOf(const ArticleCode& code)
{
    return std::to_string(ArticleCodeValue(code.bytes));
}

// ---- each window's rows, and what its file holds in the same shape

std::string CellText(unsigned number)
{
    return std::to_string(number);
}

std::string CellText(const Glib::ustring& text)
{
    return text.raw();
}

// A window's rows as "<key><between><text>", from two of its columns.
template <class Key>
Rows Joined(Gtk::TreeView& view, const Gtk::TreeModelColumn<Key>& key,
            const Gtk::TreeModelColumn<Glib::ustring>& text, const char* between = " ")
{
    Rows rows;
    for (const Gtk::TreeModel::Row& row : view.get_model()->children())
        rows.push_back(CellText(static_cast<Key>(row[key])) + between +
                       CellText(static_cast<Glib::ustring>(row[text])));
    return rows;
}

// The records of the file, each as rowOf makes it, read from its bytes.
template <class T, class RowOf>
Rows Held(RowOf rowOf)
{
    Rows rows;
    for (const T& record : RecordsInImage<T>(FileBytes(FileName<T>())))
        rows.push_back(rowOf(record));
    return Sorted(rows);
}

Rows IvaRows(uiIVA& editor)
{
    return Joined(editor.View(), editor.Columns().number, editor.Columns().percent);
}

Rows IvaHeld()
{
    return Held<IVA>([](const IVA& rate) { return std::to_string(rate.Codigo) + " " + Percent(rate.Valor); });
}

Rows CashierRows(uiCajeros& editor)
{
    return Joined(editor.View(), editor.Columns().number, editor.Columns().name);
}

Rows CashierHeld()
{
    return Held<Cajero>(
        [](const Cajero& cashier) { return CellText(cashier.Numero) + " " + Shown850(cashier.Nombre); });
}

Rows DepartmentRows(uiDepartamentos& editor)
{
    return Joined(editor.View(), editor.Columns().number, editor.Columns().description);
}

Rows DepartmentHeld()
{
    return Held<Departamento>([](const Departamento& department) {
        return CellText(department.Numero) + " " + Shown850(department.Descripcion);
    });
}

Rows CustomerRows(uiClientes& editor)
{
    return Joined(editor.View(), editor.Columns().document, editor.Columns().name);
}

Rows CustomerHeld()
{
    return Held<Customer>(
        [](const Customer& customer) { return std::string(customer.ID) + " " + Shown850(customer.Name); });
}

Rows ArticleRows(uiPLU& editor)
{
    return Joined(editor.View(), editor.Columns().code, editor.Columns().description);
}

Rows ArticleHeld()
{
    return Held<PLU>([](const PLU& article) { return CodeOf(article.Codigo) + " " + Shown850(article.Descripcion); });
}

Rows LinkRows(uiEnvases& list)
{
    return Joined(list.View(), list.Columns().articleCode, list.Columns().bottleCode, "/");
}

Rows LinkHeld()
{
    return Held<BottleLink>([](const BottleLink& link) { return CodeOf(link.Codigo) + "/" + CodeOf(link.Envase); });
}

// ---- the files each window opens over; records in key order, so that the
// last row is the last slot, whose deletion needs no flush before it is made

Cajero Cashier(unsigned number, const char* name)
{
    Cajero cashier{};
    cashier.Numero = static_cast<uint16_t>(number);
    std::snprintf(cashier.Nombre, sizeof cashier.Nombre, "%s", name);
    cashier.Clave = number;
    return cashier;
}

Customer Client(const char* id, const char* name)
{
    Customer customer{};
    std::snprintf(customer.ID, sizeof customer.ID, "%s", id);
    customer.DocType = Customer::Ninguno;
    customer.Type = Customer::ConsumidorFinal;
    std::snprintf(customer.Name, sizeof customer.Name, "%s", name);
    std::snprintf(customer.Address1, sizeof customer.Address1, "Calle 1");
    return customer;
}

PLU Article(double code, const char* description)
{
    PLU article(code);
    std::snprintf(article.Descripcion, sizeof article.Descripcion, "%s", description);
    article.Departamento = 1;
    article.Precio = 1.0;
    return article;
}

BottleLink Link(unsigned article, unsigned bottle)
{
    BottleLink link;
    link.SetCodes(std::to_string(article).c_str(), std::to_string(bottle).c_str());
    return link;
}

void WriteShop()
{
    WriteFileBytes("iva.f", RecordFileImage<IVA>({Rate(0, 21), Rate(1, 10.5)}));
    WriteFileBytes("dtos.f", RecordFileImage<Departamento>({Department(1, "Almacen"), Department(2, "Bebidas")}));
    WriteFileBytes("cajeros.f", RecordFileImage<Cajero>({Cashier(1, "Ana"), Cashier(4, "Bea")}));
    WriteFileBytes("clientes.f", RecordFileImage<Customer>({Client("10", "Perez"), Client("20", "Gomez")}));
    WriteFileBytes("plu.f", RecordFileImage<PLU>({Article(1, "Gaseosa"), Article(2, "Cerveza"),
                                                  Article(10, "Leche entera"), Article(100, "Envase 1 l"),
                                                  Article(101, "Envase 2 l")}));
    WriteFileBytes("bottles.f", RecordFileImage<BottleLink>({Link(1, 100)}));
}

// ---- the edits, as the user makes them

template <class Editor>
std::function<void(Editor&)> Typing(int row, int column, const char* text)
{
    return [=](Editor& editor) { TypeIn(editor.View(), row, column, text); };
}

template <class Editor>
std::function<void(Editor&)> Clicking(const char* button)
{
    return [=](Editor& editor) { editortest::Click(editor, button); };
}

template <class Editor>
std::function<void(Editor&)> Deleting(int row)
{
    return [=](Editor& editor) { ClickWithRow(editor, editor.View(), row, "_Borrar"); };
}

std::function<void(uiEnvases&)> LinkForm(const char* button, const char* article, const char* bottle)
{
    return [=](uiEnvases& list) {
        if (std::string(button) == "_Editar")
            list.View().get_selection()->select(Gtk::TreePath("0"));
        editortest::RunLinkForm<uiEnvase>(list, button, article, bottle);
    };
}

// Opens the editor, makes the edit with the file's flushes failing, and
// gives what the editor then shows.
using Edit = std::function<Seen(const char* file, bool journalRefuses)>;

template <class Editor>
Edit In(std::function<void(Editor&)> edit, Rows (*rows)(Editor&))
{
    return [=](const char* file, bool journalRefuses) { return Through<Editor>(file, journalRefuses, edit, rows); };
}

struct Case {
    const char* name;
    const char* file;  // the record file whose flushes fail
    bool journalRefuses;
    Edit edit;
    Rows (*held)();
    std::string what;  // the record the box names
    Rows journal;      // the entries of the keys edited
    // The start of the box of a step the file refused, said first; empty
    // when none was.
    std::string refused = "";
};

class FailedFlushTest : public editortest::EditorTest {};

TEST_F(FailedFlushTest, EveryWindowShowsWhatTheFileHoldsAndSaysTheChangeMayNotBeOnTheDisk)
{
    enum { IvaPercent = 1 };
    enum { CashierNumber = 0, CashierName = 1 };
    enum { DepartmentDescription = 1 };
    enum { CustomerDocument = 0, CustomerName = 3 };
    enum { ArticleCodeColumn = 0, ArticleDescription = 1 };
    const Case cases[] = {
        {"IVA, a change", "iva.f", false, In<uiIVA>(Typing<uiIVA>(1, IvaPercent, "27"), IvaRows), IvaHeld, "IVA 1",
         ForBothRegisters({"7 C 1"})},
        {"IVA, a new rate", "iva.f", false, In<uiIVA>(Clicking<uiIVA>("_Nuevo"), IvaRows), IvaHeld, "IVA 2",
         ForBothRegisters({"7 C 2"})},
        {"IVA, a deletion", "iva.f", false, In<uiIVA>(Deleting<uiIVA>(1), IvaRows), IvaHeld, "IVA 1",
         ForBothRegisters({"7 D 1"})},
        {"IVA, a change the journal refuses too", "iva.f", true,
         In<uiIVA>(Typing<uiIVA>(1, IvaPercent, "27"), IvaRows), IvaHeld, "IVA 1", {}},
        {"cashiers, a change", "cajeros.f", false,
         In<uiCajeros>(Typing<uiCajeros>(0, CashierName, "Anabel"), CashierRows), CashierHeld, "cajero 1",
         ForBothRegisters({"3 C 1"})},
        {"cashiers, a new cashier", "cajeros.f", false, In<uiCajeros>(Clicking<uiCajeros>("_Nuevo"), CashierRows),
         CashierHeld, "cajero 2", ForBothRegisters({"3 C 2"})},
        {"cashiers, a deletion", "cajeros.f", false, In<uiCajeros>(Deleting<uiCajeros>(1), CashierRows),
         CashierHeld, "cajero 4", ForBothRegisters({"3 D 4"})},
        // A change of key: the old key's deletion needs a flush before it is
        // made (its record is not the last slot), so the file refuses it and
        // holds both; the refusal is said before the flush.
        {"cashiers, a change of number", "cajeros.f", false,
         In<uiCajeros>(Typing<uiCajeros>(0, CashierNumber, "9"), CashierRows), CashierHeld, "cajero 9",
         ForBothRegisters({"3 C 9"}), "error: No se pudo borrar cajero 1: (cajeros.f"},
        {"cashiers, a change of number the journal refuses too", "cajeros.f", true,
         In<uiCajeros>(Typing<uiCajeros>(0, CashierNumber, "9"), CashierRows), CashierHeld, "cajero 9", {},
         "error: No se pudo borrar cajero 1: (cajeros.f"},
        {"departments, a change", "dtos.f", false,
         In<uiDepartamentos>(Typing<uiDepartamentos>(1, DepartmentDescription, "Lacteos"), DepartmentRows),
         DepartmentHeld, "departamento 2", ForBothRegisters({"5 C 2"})},
        {"departments, a new department", "dtos.f", false,
         In<uiDepartamentos>(Clicking<uiDepartamentos>("_Nueva"), DepartmentRows), DepartmentHeld,
         "departamento 3", ForBothRegisters({"5 C 3"})},
        {"departments, a deletion", "dtos.f", false,
         In<uiDepartamentos>(Deleting<uiDepartamentos>(1), DepartmentRows), DepartmentHeld, "departamento 2",
         ForBothRegisters({"5 D 2"})},
        {"customers, a change", "clientes.f", false,
         In<uiClientes>(Typing<uiClientes>(0, CustomerName, "Paz"), CustomerRows), CustomerHeld, "cliente 10",
         ForBothRegisters({"4 C 10"})},
        {"customers, a new customer", "clientes.f", false,
         In<uiClientes>(Clicking<uiClientes>("_Nueva"), CustomerRows), CustomerHeld, "cliente 21",
         ForBothRegisters({"4 C 21"})},
        {"customers, a deletion", "clientes.f", false, In<uiClientes>(Deleting<uiClientes>(1), CustomerRows),
         CustomerHeld, "cliente 20", ForBothRegisters({"4 D 20"})},
        {"customers, a change of document", "clientes.f", false,
         In<uiClientes>(Typing<uiClientes>(0, CustomerDocument, "30"), CustomerRows), CustomerHeld, "cliente 30",
         ForBothRegisters({"4 C 30"}), "error: No se pudo borrar cliente 10: (clientes.f"},
        {"articles, a change", "plu.f", false,
         In<uiPLU>(Typing<uiPLU>(2, ArticleDescription, "Leche descremada"), ArticleRows), ArticleHeld,
         "artículo 10", ForBothRegisters({"11 C 10"})},
        {"articles, a new article", "plu.f", false, In<uiPLU>(Clicking<uiPLU>("_Nueva"), ArticleRows), ArticleHeld,
         "artículo 102", ForBothRegisters({"11 C 102"})},
        {"articles, a deletion", "plu.f", false, In<uiPLU>(Deleting<uiPLU>(4), ArticleRows), ArticleHeld,
         "artículo 101", ForBothRegisters({"11 D 101"})},
        {"articles, a change of code", "plu.f", false, In<uiPLU>(Typing<uiPLU>(2, ArticleCodeColumn, "12"), ArticleRows),
         ArticleHeld, "artículo 12", ForBothRegisters({"11 C 12"}), "error: No se pudo borrar artículo 10: (plu.f"},
        {"bottle links, a new link", "bottles.f", false, In<uiEnvases>(LinkForm("_Nuevo", "2", "101"), LinkRows),
         LinkHeld, "envase 2/101", ForBothRegisters({"13 C 2/101", "11 C 2", "11 C 101"})},
        // The only link is the last slot: its deletion is made unflushed.
        {"bottle links, a change of link", "bottles.f", false,
         In<uiEnvases>(LinkForm("_Editar", "2", "100"), LinkRows), LinkHeld, "envase 2/100",
         ForBothRegisters({"13 D 1/100", "13 C 2/100", "11 C 1", "11 C 2", "11 C 100"})},
        {"bottle links, a deletion", "bottles.f", false, In<uiEnvases>(Deleting<uiEnvases>(0), LinkRows), LinkHeld,
         "envase 1/100", ForBothRegisters({"13 D 1/100", "11 C 1"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppFolder here;
        WriteShop();
        const Seen seen = c.edit(c.file, c.journalRefuses);
        EXPECT_EQ(seen.rows, c.held());
        const size_t refusals = c.refused.empty() ? 0 : 1;
        ASSERT_EQ(seen.boxes.size(), refusals + 1) << ::testing::PrintToString(seen.boxes);
        if (refusals != 0) {
            EXPECT_EQ(seen.boxes[0].rfind(c.refused, 0), 0u) << seen.boxes[0];
        }
        EXPECT_EQ(seen.boxes[refusals], UnflushedBox({c.file}, c.what, c.journalRefuses));
        EXPECT_EQ(editortest::JournalOfAllFiles(), c.journal);
    }
}

}  // namespace failedflush
