// What the tests of the file reception and reinstallation dialogs share:
// record files written through the record store, the journal as a list of
// entries, and the user's steps in the dialogs (ticks, the node chooser, the
// question) and what their rows show.
#ifndef QVX_TESTS_LINK_DIALOGS_FILELISTDIALOGS_H
#define QVX_TESTS_LINK_DIALOGS_FILELISTDIALOGS_H

#include "DialogTestSupport.h"
#include "base/TextConversion.h"
#include "link/uiChooseNodes.h"
#include "link/uiReceive.h"
#include "store/DataFile.h"
#include "store/Updates.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace filedialogs {

// The file code the dialogs' tests name most: plu.f's.
const int PluCode = PLU::DatafileCode;

// Writes a record file with the store's own layout, the records in the
// order a register keeps them (by their key bytes), which is also the order
// in which it hands them out.
template <class T>
void WriteRecordFile(const std::string& path, std::vector<T> records)
{
    std::sort(records.begin(), records.end(), [](const T& a, const T& b) {
        return std::memcmp(&a, &b, T::KeySize) < 0;
    });
    DataFile<T> file;
    ASSERT_TRUE(CreateRecordFile(file, path)) << path;
    for (const T& record : records)
        ASSERT_TRUE(file.Write(record)) << path;
}

// Puts records straight into a running register's memory, for contents that
// the record store would not write.
template <class T>
void GiveRegister(registersim::RegisterNetwork& network, unsigned node, const std::vector<T>& records)
{
    network.With(node, [&](registersim::SimulatedRegister& r) {
        registersim::RegisterFile& file = r.files[T::DatafileCode];
        file.keyLength = T::KeySize;
        for (const T& record : records)
            file.records[linktest::BytesOf(&record, T::KeySize)] = linktest::BytesOf(record);
    });
}

inline PLU ArticleInDepartment1(double code, const char* description, double price)
{
    PLU plu(code);
    std::strncpy(plu.Descripcion, description, sizeof plu.Descripcion - 1);
    plu.Precio = price;
    plu.Departamento = 1;
    return plu;
}

inline Cajero Cashier(uint16_t number)
{
    Cajero c{};
    c.Numero = number;
    std::strcpy(c.Nombre, "CAJERO");
    return c;
}

// n articles whose codes run over several bytes, so that the register's
// order and the key order differ.
inline std::vector<PLU> Articles(unsigned n, unsigned salt)
{
    std::vector<PLU> out;
    for (unsigned i = 0; i < n; ++i)
        out.push_back(ArticleInDepartment1(7790000000000.0 + i * 997 + salt, "ARTICULO", 1.25 * (i + salt)));
    return out;
}

// One journal entry as the tests compare them.
using Entry = std::tuple<int, int, int, std::string>;  // node, file code, type, key bytes

inline std::multiset<Entry> JournalEntries()
{
    std::multiset<Entry> entries;
    Updates journal;
    for (const auto& node : journal.Summary())
        for (const auto& type : node.second)
            for (uint32_t number : type.second) {
                Updates::Record r = journal.Get(number);
                std::string key(reinterpret_cast<const char*>(r.Key), sizeof r.Key);
                if (r.UpdateType == Updates::WholeFile)
                    key.clear();
                entries.insert(Entry{r.Node, r.Filecode, r.UpdateType, key});
            }
    return entries;
}

// The entries with that node and file code taken out.
inline std::multiset<Entry> Without(std::multiset<Entry> entries, int node, int filecode)
{
    for (auto at = entries.begin(); at != entries.end();)
        at = std::get<0>(*at) == node && std::get<1>(*at) == filecode ? entries.erase(at) : std::next(at);
    return entries;
}

// Reading the dialog's list with a column record of the same layout.
struct FileList {
    explicit FileList(uiFileTransferDialog& dialog)
        : view(*gui::FindWidgets<Gtk::TreeView>(dialog).at(0)), model(view.get_model())
    {
    }

    std::vector<Glib::ustring> Descriptions() const
    {
        std::vector<Glib::ustring> out;
        for (const Gtk::TreeModel::Row& row : model->children())
            out.push_back(row[columns.description]);
        return out;
    }
    Gtk::TreeModel::Row RowOf(int filecode) const
    {
        const Glib::ustring wanted = OemToUtf8(DescriptionByFilecode(filecode));
        for (const Gtk::TreeModel::Row& row : model->children())
            if (row[columns.description] == wanted)
                return row;
        ADD_FAILURE() << "no row for file " << filecode;
        return *model->children().begin();
    }
    Glib::ustring Result(int filecode) const { return RowOf(filecode)[columns.result]; }
    bool Ticked(int filecode) const { return RowOf(filecode)[columns.tick]; }
    // A real click on the row's tick cell.
    void Tick(int filecode)
    {
        gui::ClickCell(view, model->get_path(RowOf(filecode)), *view.get_column(1));
    }
    // Every text the result cell of the row takes from now on, in order.
    std::vector<std::string>& RecordResults(int filecode)
    {
        const Gtk::TreePath watched = model->get_path(RowOf(filecode));
        lastResult = Result(filecode).raw();
        model->signal_row_changed().connect(
            [this, watched](const Gtk::TreePath& path, const Gtk::TreeModel::iterator& row) {
                Glib::ustring text = (*row)[columns.result];
                if (path == watched && text.raw() != lastResult) {
                    results.push_back(text.raw());
                    lastResult = text.raw();
                }
            });
        return results;
    }

    Gtk::TreeView& view;
    Glib::RefPtr<Gtk::TreeModel> model;
    uiFileTransferDialog::ModelColumns columns;
    std::vector<std::string> results;
    std::string lastResult;
};

// The user's answers to a run: in the node chooser either the register
// `node` alone (0: accept the ticks it starts with; -1: cancel), then the
// question answered with `answer`.
inline void AnswerRun(gui::Script& script, int node, int answer, gui::SeenBox* question)
{
    script.When(
        "the node chooser opens",
        [] { return gui::FindWindow(OemToUtf8("Selecci\xA2" "n de Nodos")) != nullptr; },
        [node] {
            auto* chooser = dynamic_cast<uiChooseNodes*>(gui::FindWindow(OemToUtf8("Selecci\xA2" "n de Nodos")));
            ASSERT_NE(chooser, nullptr);
            if (node < 0) {
                chooser->CancelButton().clicked();
                return;
            }
            if (node > 0) {
                for (unsigned n = 1; n <= 32; ++n)
                    chooser->Nodes().Button(n).set_active(false);
                chooser->Nodes().Button(static_cast<unsigned>(node)).set_active(true);
            }
            chooser->AcceptButton().clicked();
        });
    if (node >= 0)
        gui::AnswerNextBox(script, answer, question);
}

}  // namespace filedialogs

#endif
