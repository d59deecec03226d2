// The shape every grid editor of a master file shares, written once.
//
// An editor is a modal dialog over one record file: a list of its records in
// key order, cells that change one field of a record, buttons that add and
// delete records, and, in the larger editors, a search row with a count of
// the records shown and a printed listing. Every change is entered in the
// change journal for the registers and then written to the record file at
// once (JournalledEdit.h).
//
// uiTableEditorFrame holds what does not depend on the record type: the
// window, its boxes, the tree view over a list store, the buttons, the search
// row and count label, and the printed listing of the rows shown.
// uiRecordList<T> adds the record file and loading: the records in key order,
// those the search filter lets through, counted. A list that only shows
// records (the article search) stops there. uiTableEditor<T> adds the
// journal: the cycle of a cell edit (read the row's record by its key,
// change a field, journal it, write it; any refusal puts the cell's old value
// back), new records appended at the end, deletion after a yes/no question,
// and the change of a record's key. An edit whose file could not be flushed
// stands in the file: the rows of its keys then show what the file holds,
// read back.
//
// An editor fills it in with its model columns and grid columns, what a row
// shows of a record (FillRow), how a row gives its record's key (KeyOfRow),
// the words its messages use, and a handler per editable column that checks
// the typed value and changes its field inside EditCell.
//
// The search row's list under the empty filter (the whole list) is kept
// while a search shows fewer rows: going back to it shows it again as it
// was when nothing was written since, or brings it up to date row by row
// against the records it was made of, so that a long list comes back
// without converting and filling every row again.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/buttonbox.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/liststore.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/treeview.h>

#include "base/Errors.h"
#include "editors/EditOutcome.h"
#include "editors/RecordLookup.h"
#include "editors/SearchFilter.h"
#include "store/DataFile.h"
#include "store/DatafileRegistry.h"
#include "store/JournalledEdit.h"
#include "store/Updates.h"
#include "ui/MessageBoxes.h"
#include "ui/uiWindow.h"

// The cells of a row on its way into the list, set as a row's cells are
// (row[column] = value) and stored in one go when the row is appended: a
// long list fills several times faster than cell by cell.
class RowValues
{
public:
    template <class V>
    class Cell
    {
    public:
        Cell(RowValues& row, int column) : row_(row), column_(column) {}
        void operator=(const V& value)
        {
            Glib::Value<V> cell;
            cell.init(Glib::Value<V>::value_type());
            cell.set(value);
            row_.Take(column_, cell);
        }

    private:
        RowValues& row_;
        int column_;
    };

    RowValues() = default;
    ~RowValues();
    RowValues(const RowValues&) = delete;
    RowValues& operator=(const RowValues&) = delete;

    template <class V>
    Cell<V> operator[](const Gtk::TreeModelColumn<V>& column)
    {
        return Cell<V>(*this, column.index());
    }

    // Appends a row holding the cells set to the store.
    Gtk::TreeModel::iterator AppendTo(const Glib::RefPtr<Gtk::ListStore>& store);
    // Inserts such a row at a position of the store.
    void InsertInto(const Glib::RefPtr<Gtk::ListStore>& store, int position);
    // Sets the cells set in a row of the store.
    void WriteTo(const Glib::RefPtr<Gtk::ListStore>& store, const Gtk::TreeModel::iterator& row);

private:
    void Take(int column, const Glib::ValueBase& value);

    std::vector<int> columns;
    std::vector<GValue> values;
};

// How an editor's window looks.
struct TableEditorLayout
{
    const char* title;  // code page 850
    int width;
    int height;
    bool maximised;
    // The tree view's own search as the user types in the list.
    bool typeAheadSearch;
    // With a search row above the list and a count label beside the buttons:
    // what the label counts, singular and in code page 850 ("art\xA1" "culo"
    // gives "2 artículos de 7."). Null: neither.
    const char* countNoun;
    // The search row alone, without the count label.
    bool searchWithoutCount = false;
};

// A printed listing of the rows shown: each page starts with the common page
// header and the column headings.
struct ListingLayout
{
    const char* documentName;  // the print job's name (Windows character set)
    const char* title;         // the page header's title, code page 850
    std::string headings;      // Windows character set
};

class uiTableEditorFrame : public uiWindow
{
public:
    ~uiTableEditorFrame() override;

    Gtk::TreeView& View() { return view; }
    Glib::RefPtr<Gtk::ListStore>& Store() { return store; }
    Gtk::Entry& SearchEntry() { return searchEntry; }
    Gtk::Button& SearchButton() { return searchButton; }
    Gtk::Label& CountLabel() { return countLabel; }

    // Fills the list again with the records that the filter (UTF-8, as typed)
    // lets through; the empty filter lets every record through.
    virtual void Load(const Glib::ustring& filter) = 0;
    // The search row's search: as Load, except that the empty filter takes
    // the whole list kept, if any.
    virtual void Search(const Glib::ustring& filter) = 0;

protected:
    explicit uiTableEditorFrame(const TableEditorLayout& layout);

    // The list store over the editor's model columns, shown by the view.
    void UseColumns(const Gtk::TreeModelColumnRecord& columns);
    // The last column: an empty title over a model column that stays empty.
    void AppendFiller(const Gtk::TreeModelColumn<Glib::ustring>& filler);
    // Every column of the fixed width its minimum gives (never narrower than
    // its heading) and rows of one height, so that a long list is shown
    // without measuring each row.
    void UseFixedHeightRows();
    // A plain column over a number, right-aligned, that cannot be edited.
    void AppendNumberColumn(const Glib::ustring& title, const Gtk::TreeModelColumn<unsigned>& number);
    // The buttons in their order, the last one rightmost.
    void SetButtons(std::initializer_list<Gtk::Button*> buttons);

    // The selected row; an invalid iterator when none is.
    Gtk::TreeModel::iterator SelectedRow();
    // Scrolls to the row and selects it.
    void ShowRow(const Gtk::TreeModel::iterator& row);
    // "%u <noun>%s de %u." in the count label.
    void ShowCount(uint32_t shown, uint32_t total);
    // Wait cursor while the list fills. The list fills a new store away
    // from the view, which takes it whole at the end.
    void BeginLoading();
    void EndLoading();
    // Keeps the list as the whole list, made of the file's records at
    // changes; from now on any change of its rows on screen is noticed.
    void KeepWholeList(Glib::RefPtr<Gtk::ListStore> list, uint64_t changes);
    void ForgetWholeList();
    // Whether a row of the whole list kept was changed, added or removed
    // since it was kept: a cell typed into, a row of a new record.
    bool WholeListTouched() const { return wholeListTouched; }
    // Shows the whole list kept as a new load would: the view takes it
    // afresh and the count is shown.
    void ShowWholeList(uint32_t total);

    // Prints the rows shown, in their order, one line each as lineOf makes
    // it (Windows character set); a line that does not fit goes on a new
    // page. A printer that cannot start the document is reported.
    void PrintListing(const ListingLayout& layout,
                      const std::function<std::string(const Gtk::TreeModel::Row&)>& lineOf);

    void OnAccept();

    // Opens wide enough for its title and every column of its list, each
    // as wide as its heading and the widest content the editor gave it.
    void on_show() override;

    Glib::RefPtr<Gtk::ListStore> store;
    // The list under the empty filter (null: none kept), which is store
    // while it is shown, and the file's Changes() when its rows were last
    // made of what the file holds.
    Glib::RefPtr<Gtk::ListStore> wholeList;
    uint64_t wholeListChanges = 0;
    Gtk::VBox box;
    Gtk::HBox searchRow;
    Gtk::Entry searchEntry;
    Gtk::Button searchButton;
    Gtk::ScrolledWindow scroller;
    Gtk::TreeView view;
    Gtk::HBox bottomRow;
    Gtk::Label countLabel;
    Gtk::HButtonBox buttonRow;

private:
    void OnSearch();
    bool OnSearchKey(GdkEventKey* event);

    const char* countNoun;
    const int openWidth;
    const int openHeight;
    const Gtk::TreeModelColumnRecord* columnRecord = nullptr;
    bool wholeListTouched = false;
    std::vector<sigc::connection> wholeListWatches;
};

// The words of an editor's messages, code page 850: "No se pudo leer cajero
// 3: (...)", "Est\xA0 seguro de querer borrar el cajero 3?".
struct EditorWords
{
    const char* noun;       // "cajero"
    const char* writeVerb;  // a failed write of a changed record: "actualizar"
};

// A new record the file refused: "No se pudo escribir nuevo <noun>: (...)",
// from the last-error record.
inline void ShowNewRecordRefused(const char* noun)
{
    const ErrorRecord& error = LastErrorRecord();
    ShowError("No se pudo escribir nuevo %s: (%s: %s)", noun, error.context, error.text);
}

// The records of one file, listed.
template <class T>
class uiRecordList : public uiTableEditorFrame
{
public:
    void Load(const Glib::ustring& filter) override;
    void Search(const Glib::ustring& filter) override;

protected:
    uiRecordList(const TableEditorLayout& layout, const EditorWords& editorWords)
        : uiTableEditorFrame(layout), file(GetDataFile<T>(true)), words(editorWords)
    {
    }

    // Sets the cells of a new row from its record. What a row shows comes
    // from its record and from what stays fixed while the editor is open
    // (the choices of a column): a kept row whose record is unchanged is
    // shown again as it is.
    virtual void FillRow(RowValues& row, const T& record) = 0;
    // Whether a record is listed under the filter; every record by default.
    virtual bool Shows(const T& record, const SearchFilter& filter) const { return true; }
    // Told of every row added.
    virtual void RowAdded(const T& record) {}

    Gtk::TreeModel::iterator AddRow(const T& record, bool select);

    DataFile<T>* file;
    EditorWords words;

private:
    // Brings the whole list kept to what the file holds; false, with the
    // list forgotten, when the file cannot be read.
    bool UpdateWholeList();

    // The records the rows of the whole list were made of, row by row.
    std::vector<T> wholeRecords;
};

template <class T>
class uiTableEditor : public uiRecordList<T>
{
protected:
    using uiRecordList<T>::file;
    using uiRecordList<T>::store;
    using uiRecordList<T>::words;

    uiTableEditor(const TableEditorLayout& layout, const EditorWords& editorWords)
        : uiRecordList<T>(layout, editorWords)
    {
    }

    // ---- what the editor fills in

    // A record holding the key of the row's record, its other fields empty.
    virtual T KeyOfRow(const Gtk::TreeModel::Row& row) const = 0;
    // The key as messages show it, code page 850 ("3", "7790001").
    virtual std::string KeyText(const T& record) const = 0;
    // What the message of a refused write names: the key, unless the editor
    // names the record otherwise.
    virtual std::string WrittenName(const T& record) const { return KeyText(record); }
    // What the deletion question names: the key, unless the editor says more.
    virtual std::string QuestionName(const Gtk::TreeModel::Row& row) const { return KeyText(KeyOfRow(row)); }
    // The deletion question, code page 850: "Está seguro de querer borrar el
    // <noun> <QuestionName>?" unless the editor asks otherwise.
    virtual std::string DeleteQuestion(const Gtk::TreeModel::Row& row) const;
    // A deletion the file refused: "No se pudo borrar <noun> <key>: (...)"
    // unless the editor says otherwise.
    virtual void ShowDeleteFailure(const T& key);
    // Told of every record deleted (its deletion journalled before); the
    // edits it makes of other records join the deletion's run, said with it.
    virtual void RecordDeleted(const T& key, EditRun& deletion) {}

    // ---- the cell edit

    using Lookup = RecordLookup;
    // Reads the record with the key that record holds into record.
    Lookup Find(T& record) { return LookUpRecord(*file, record); }
    // Whether no record holds the key, for a key typed over another's: one
    // found is said by sayTaken, one that cannot be read is said too, and
    // either refuses the new key.
    template <class SayTaken>
    bool KeyIsFree(T key, SayTaken sayTaken)
    {
        switch (Find(key)) {
        case Lookup::Missing:
            return true;
        case Lookup::Found:
            sayTaken();
            return false;
        case Lookup::Unreadable:
            break;
        }
        ShowUnreadable(key);
        return false;
    }

    // The record of the row at path: read from the file by its key. A key
    // the file lacks gives the empty record with that key, after an error,
    // so that the edit writes it anew; a record that cannot be read is an
    // error and refuses the edit, so that nothing made of empty fields is
    // written over it.
    virtual bool ReadRowRecord(const Glib::ustring& path, T& record);

    // Journals the record, writes it and flushes the file, and says how
    // that went (SayOutcome); a refused write shows "No se pudo <verb> <noun>
    // <key>" (its entry then sends what the file holds) and gives false.
    bool WriteRecord(const T& record);
    // "No se pudo <verb> <noun> <key>: (...)", from the last-error record.
    void ShowWriteFailure(const T& record);

    // The cycle of a cell edit: the row's record is read, change checks the
    // typed value and changes the field (false refuses it), and the record is
    // journalled and written. When any step refuses, the cell gets its old
    // value back and false is returned. A write whose flush failed stands:
    // the row shows the record read back from the file.
    template <class Value, class Change>
    bool EditCell(const Glib::ustring& path, const Value& oldValue, Value& newValue, Change change)
    {
        T record;
        if (!ReadRowRecord(path, record) || !change(record)) {
            newValue = oldValue;
            return false;
        }
        const JournalledEdit edit = JournalAndWrite(*file, journal, record);
        if (!SayOutcome(edit, record)) {
            ShowWriteFailure(record);
            newValue = oldValue;
            return false;
        }
        // The row is made of the record read back; the edited cell gets the
        // new value once this returns, which is the file's as well: the file
        // took the record written.
        if (FlushFailed(edit) && HoldsAfterFailedFlush(record, true))
            if (Gtk::TreeModel::iterator row = store->get_iter(path))
                FillRowOf(row, record);
        return true;
    }

    // A change of key of the row at path: the record is written under its
    // new key first, and only then is the old key deleted; both are
    // journalled, both put on the disk by one flush, and one box says what
    // went wrong. False, with nothing changed, when the new record cannot be
    // written. When the flush failed or the old key's deletion was refused,
    // the row shows what the file holds: the old record, if it still holds
    // it (false), with a row added for the new one; else the new one.
    bool MoveRecord(const Glib::ustring& path, const T& old, const T& moved);

    // ---- new records and deletion

    // The first number from first to last whose key (keyOf) no record holds;
    // false when every one is taken. A number whose record cannot be read
    // counts as taken.
    template <class Number, class KeyOf>
    bool FreeNumber(uint64_t first, uint64_t last, KeyOf keyOf, Number& number);
    // "_Nuevo" found no number left up to last.
    void ShowNoFreeNumber(uint64_t last);
    // Journals and writes a new record and appends its row, selected: a new
    // record reaches the registers even if it is never edited. A refused
    // write shows ShowNewFailure's words; after a failed flush the row
    // shows the record read back, if the file holds it.
    bool AddNewRecord(const T& record);
    // A new record the file refused: "No se pudo escribir nuevo <noun>:
    // (...)" unless the editor says otherwise.
    virtual void ShowNewFailure(const T& record);

    // "_Borrar": the selected row's record after a yes/no question; the
    // deletion is journalled.
    void OnDelete();

    // ---- messages naming a record

    void ShowNotFound(const T& key);
    void ShowUnreadable(const T& key);

    // What a journalled edit of the record did, said in one box naming it
    // "<noun> <key>" (SayEditOutcome); false when the file refused it, whose
    // words are the caller's.
    bool SayOutcome(JournalledEdit edit, const T& record)
    {
        return SayEditOutcome(edit, RecordName(record), file->GetName());
    }
    // "<noun> <key>", as the boxes of an edit name the record.
    std::string RecordName(const T& record) const { return std::string(words.noun) + " " + KeyText(record); }

    // ---- after an edit whose flush failed

    // Whether the file holds a record under the key of record, read back
    // into record: the window shows that, not what the edit made. A record
    // that cannot be read back is taken as the edit left it: held when the
    // edit left it in the file (heldByEdit), not when it deleted it.
    bool HoldsAfterFailedFlush(T& record, bool heldByEdit);
    // The row's cells made of the record.
    void FillRowOf(const Gtk::TreeModel::iterator& row, const T& record);

    Updates journal;
};

// ---- loading

template <class T>
void uiRecordList<T>::Load(const Glib::ustring& typed)
{
    // Rows changed on screen are no longer made of their records as read.
    if (this->WholeListTouched())
        this->ForgetWholeList();
    this->BeginLoading();
    file->Seek(0);
    const SearchFilter filter(typed);
    const uint32_t total = file->GetCount();
    uint32_t shown = 0;
    bool failed = false;
    std::vector<T> listed;
    if (filter.Empty())
        listed.reserve(total);
    for (uint32_t n = 0; n < total; ++n) {
        T record{};
        if (!file->ReadRecord(record)) {
            failed = true;
            break;
        }
        if (!Shows(record, filter))
            continue;
        AddRow(record, false);
        if (filter.Empty())
            listed.push_back(record);
        ++shown;
    }
    this->EndLoading();
    this->ShowCount(shown, total);
    if (failed) {
        this->ForgetWholeList();
    } else if (filter.Empty()) {
        this->KeepWholeList(this->store, file->Changes());
        wholeRecords = std::move(listed);
    }
    // The box comes once the view shows the rows read so far.
    if (failed) {
        const ErrorRecord& error = LastErrorRecord();
        ShowWarning("No se pudo leer %s secuencialmente: (%s: %s)", words.noun, error.context, error.text);
    }
}

template <class T>
void uiRecordList<T>::Search(const Glib::ustring& typed)
{
    if (!SearchFilter(typed).Empty() || !this->wholeList || this->WholeListTouched() ||
        (file->Changes() != this->wholeListChanges && !UpdateWholeList())) {
        Load(typed);
        return;
    }
    this->ShowWholeList(file->GetCount());
}

template <class T>
bool uiRecordList<T>::UpdateWholeList()
{
    const SearchFilter every("");
    std::vector<T> records;
    records.reserve(file->GetCount());
    file->Seek(0);
    for (uint32_t n = file->GetCount(); n > 0; --n) {
        T record{};
        if (!file->ReadRecord(record)) {
            this->ForgetWholeList();
            return false;
        }
        if (Shows(record, every))
            records.push_back(record);
    }
    // Each record is matched with the kept row of its key: the row stays if
    // the record is the same, is filled again if not; a record without a
    // row gets one, a row without a record goes.
    const Glib::RefPtr<Gtk::ListStore> list = this->wholeList;
    Gtk::TreeModel::iterator row = list->children().begin();
    size_t old = 0;
    int position = 0;
    for (const T& record : records) {
        while (old < wholeRecords.size() && wholeRecords[old] < record) {
            row = list->erase(row);
            ++old;
        }
        RowValues values;
        if (old < wholeRecords.size() && !(record < wholeRecords[old])) {
            if (std::memcmp(&wholeRecords[old], &record, sizeof(T)) != 0) {
                FillRow(values, record);
                values.WriteTo(list, row);
                RowAdded(record);
            }
            ++row;
            ++old;
        } else {
            FillRow(values, record);
            values.InsertInto(list, position);
            RowAdded(record);
        }
        ++position;
    }
    for (; old < wholeRecords.size(); ++old)
        row = list->erase(row);
    wholeRecords = std::move(records);
    this->KeepWholeList(list, file->Changes());
    return true;
}

template <class T>
Gtk::TreeModel::iterator uiRecordList<T>::AddRow(const T& record, bool select)
{
    RowValues values;
    FillRow(values, record);
    Gtk::TreeModel::iterator row = values.AppendTo(store);
    RowAdded(record);
    if (select)
        this->ShowRow(row);
    return row;
}

// ---- the cell edit

template <class T>
bool uiTableEditor<T>::ReadRowRecord(const Glib::ustring& path, T& record)
{
    Gtk::TreeModel::iterator row = this->store->get_iter(path);
    if (!row)
        return false;
    record = KeyOfRow(*row);
    switch (Find(record)) {
    case Lookup::Found:
        return true;
    case Lookup::Missing:
        ShowNotFound(record);
        record = KeyOfRow(*row);
        return true;
    case Lookup::Unreadable:
        break;
    }
    ShowUnreadable(record);
    return false;
}

template <class T>
bool uiTableEditor<T>::WriteRecord(const T& record)
{
    if (!SayOutcome(JournalAndWrite(*file, journal, record), record)) {
        ShowWriteFailure(record);
        return false;
    }
    return true;
}

template <class T>
void uiTableEditor<T>::ShowWriteFailure(const T& record)
{
    const ErrorRecord& error = LastErrorRecord();
    ShowError("No se pudo %s %s %s: (%s: %s)", words.writeVerb, words.noun, WrittenName(record).c_str(),
              error.context, error.text);
}

template <class T>
bool uiTableEditor<T>::MoveRecord(const Glib::ustring& path, const T& old, const T& moved)
{
    // The change of key is one run: one flush puts both edits on the disk,
    // and the deletion's refusal is said before what the file took.
    EditRun run;
    const std::string name = RecordName(moved);
    if (!run.Add(JournalAndWrite(*file, journal, moved, EditFlush::Later), name, file->GetName())) {
        ShowWriteFailure(moved);
        return false;
    }
    const bool deleted = run.Add(JournalAndDelete(*file, journal, old, EditFlush::Later), name, file->GetName());
    const bool flushed = run.Flushed(file->GetName(), file->Flush());
    if (run.Refused())
        ShowDeleteFailure(old);
    run.Say(name);
    if (flushed && deleted)
        return true;
    T oldHeld = old, movedHeld = moved;
    const bool holdsOld = HoldsAfterFailedFlush(oldHeld, !deleted);
    const bool holdsMoved = HoldsAfterFailedFlush(movedHeld, true);
    Gtk::TreeModel::iterator row = store->get_iter(path);
    if (row)
        FillRowOf(row, holdsOld || !holdsMoved ? oldHeld : movedHeld);
    if (holdsOld && holdsMoved)
        this->AddRow(movedHeld, false);
    return !holdsOld && holdsMoved;
}

// ---- new records and deletion

template <class T>
template <class Number, class KeyOf>
bool uiTableEditor<T>::FreeNumber(uint64_t first, uint64_t last, KeyOf keyOf, Number& number)
{
    for (uint64_t candidate = first; candidate <= last && candidate >= first; ++candidate) {
        T record = keyOf(static_cast<Number>(candidate));
        if (Find(record) == Lookup::Missing) {
            number = static_cast<Number>(candidate);
            return true;
        }
    }
    return false;
}

template <class T>
void uiTableEditor<T>::ShowNoFreeNumber(uint64_t last)
{
    // ningún número
    ShowError("No se pudo escribir nuevo %s: no queda ning\xA3n n\xA3mero libre hasta el %llu", words.noun,
              static_cast<unsigned long long>(last));
}

template <class T>
bool uiTableEditor<T>::AddNewRecord(const T& record)
{
    const JournalledEdit edit = JournalAndWrite(*file, journal, record);
    if (!SayOutcome(edit, record)) {
        ShowNewFailure(record);
        return false;
    }
    T held = record;
    if (!FlushFailed(edit) || HoldsAfterFailedFlush(held, true))
        this->AddRow(held, true);
    return true;
}

template <class T>
void uiTableEditor<T>::ShowNewFailure(const T&)
{
    ShowNewRecordRefused(words.noun);
}

template <class T>
std::string uiTableEditor<T>::DeleteQuestion(const Gtk::TreeModel::Row& row) const
{
    // Está seguro...
    return std::string("Est\xA0 seguro de querer borrar el ") + words.noun + " " + QuestionName(row) + "?";
}

template <class T>
void uiTableEditor<T>::ShowDeleteFailure(const T& key)
{
    const ErrorRecord& error = LastErrorRecord();
    ShowError("No se pudo borrar %s %s: (%s: %s)", words.noun, KeyText(key).c_str(), error.context, error.text);
}

template <class T>
void uiTableEditor<T>::OnDelete()
{
    Gtk::TreeModel::iterator row = this->SelectedRow();
    if (!row)
        return;
    if (!AskYesNo("%s", DeleteQuestion(*row).c_str()))
        return;
    T key = KeyOfRow(*row);
    // The deletion and the edits it entails are one run, said once.
    EditRun deletion;
    const std::string name = RecordName(key);
    const JournalledEdit deleted = JournalAndDelete(*file, journal, key);
    if (!deletion.Add(deleted, name, file->GetName())) {
        ShowDeleteFailure(key);
        return;
    }
    T held = key;
    if (FlushFailed(deleted) && HoldsAfterFailedFlush(held, false)) {
        FillRowOf(row, held);
    } else {
        store->erase(row);
        RecordDeleted(key, deletion);
    }
    deletion.Say(name);
}

// ---- after an edit whose flush failed

template <class T>
bool uiTableEditor<T>::HoldsAfterFailedFlush(T& record, bool heldByEdit)
{
    switch (Find(record)) {
    case Lookup::Found:
        return true;
    case Lookup::Missing:
        return false;
    case Lookup::Unreadable:
        break;
    }
    return heldByEdit;
}

template <class T>
void uiTableEditor<T>::FillRowOf(const Gtk::TreeModel::iterator& row, const T& record)
{
    RowValues values;
    this->FillRow(values, record);
    values.WriteTo(store, row);
    this->RowAdded(record);
}

// ---- messages naming a record

template <class T>
void uiTableEditor<T>::ShowNotFound(const T& key)
{
    ShowError("No se pudo encontrar %s %s", words.noun, KeyText(key).c_str());
}

template <class T>
void uiTableEditor<T>::ShowUnreadable(const T& key)
{
    const ErrorRecord& error = LastErrorRecord();
    ShowError("No se pudo leer %s %s: (%s: %s)", words.noun, KeyText(key).c_str(), error.context, error.text);
}
