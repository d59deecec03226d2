#include "link/uiReceive.h"

#include "base/Errors.h"
#include "base/FileSystem.h"
#include "base/TextConversion.h"
#include "link/CommLink.h"
#include "link/uiChooseNodes.h"
#include "platform/PosixFile.h"
#include "store/Catalogue.h"
#include "store/DataFile.h"
#include "store/DatafileRegistry.h"
#include "store/StartupSettings.h"
#include "store/TargetNodes.h"
#include "store/Updates.h"
#include "ui/MessageBoxes.h"
#include "ui/WidgetHelpers.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

// ---- the shared shape

uiFileTransferDialog::uiFileTransferDialog(const char* title, const char* tickTitle,
                                           const char* actionLabel)
    : tickColumn(OemToUtf8(tickTitle), model, columns.tick),
      mainBox(false, 5),
      bottomBox(false, 5),
      markAllButton("_Marcar Todo", true),
      actionButton(OemToUtf8(actionLabel), true),
      closeButton("_Cerrar", true)
{
    // Window.
    set_title(OemToUtf8(title));
    set_border_width(5);

    // The list, taking the spare height.
    add(mainBox);
    PackScrolledList(mainBox, scrolledWindow);
    model = Gtk::ListStore::create(columns);
    treeView.set_model(model);
    treeView.set_rules_hint(true);
    treeView.get_selection()->set_mode(Gtk::SELECTION_SINGLE);
    SetupColumns();
    FillFiles();
    scrolledWindow.add(treeView);

    // Bottom row: the link's messages, then the buttons with the action
    // button rightmost.
    mainBox.pack_start(bottomBox, Gtk::PACK_SHRINK);
    bottomBox.pack_start(statusLabel, Gtk::PACK_SHRINK);
    bottomBox.pack_start(buttonBox, Gtk::PACK_EXPAND_WIDGET);
    FillButtonRow(buttonBox, {&markAllButton, &closeButton, &actionButton});

    // While a run is under way the list stays scrollable.
    keepSensitive = {&mainBox, &bottomBox, &statusLabel, &scrolledWindow, &treeView};

    // 320 by 350 at least, and large enough for every row with the longest
    // result and link message, so the window never needs to grow during a run.
    std::vector<Glib::ustring> results = {"Recibiendo...", "100%"};
    for (const ErrorTextRow& row : ErrorTexts)
        results.push_back(OemToUtf8(row.text));
    FitColumnTo(treeView, *treeView.get_column(2), results);
    statusLabel.set_width_chars(LinkLogWidth);
    OpenLargeEnough(*this, 320, 350, &treeView, static_cast<int>(TransmitFileCodes().size()));

    // Handlers; the action button is connected by the dialog that names it.
    closeButton.signal_clicked().connect(sigc::mem_fun(*this, &uiFileTransferDialog::OnClose));
    markAllButton.signal_clicked().connect(sigc::mem_fun(*this, &uiFileTransferDialog::OnMarkAll));
}

uiFileTransferDialog::~uiFileTransferDialog() = default;

void uiFileTransferDialog::SetupColumns()
{
    treeView.append_column("Archivo", columns.description);
    treeView.append_column(tickColumn);
    treeView.append_column("Resultado", columns.result);
    treeView.append_column("", columns.empty);
}

void uiFileTransferDialog::FillFiles()
{
    for (int code : TransmitFileCodes()) {
        Gtk::TreeModel::Row row = *model->append();
        row[columns.description] = OemToUtf8(DescriptionByFilecode(code));
        row[columns.tick] = false;
        row[columns.result] = "";
    }
}

void uiFileTransferDialog::OnMarkAll()
{
    for (Gtk::TreeModel::Row row : model->children())
        row[columns.tick] = true;
}

void uiFileTransferDialog::OnClose()
{
    Close();
}

unsigned uiFileTransferDialog::ChooseRegister(const char* question)
{
    std::set<unsigned> chosen;
    {
        uiChooseNodes chooser(true);
        chooser.Run(true);
        chosen = chooser.ChosenNodes;
    }
    if (chosen.empty() || !AskYesNo("%s", question))
        return 0;
    return *chosen.begin();
}

void uiFileTransferDialog::ForEachTickedFile(
    const std::function<void(Gtk::TreeModel::Row&, int)>& transfer)
{
    // The tick is read when the run reaches the row: the list stays
    // sensitive during a run.
    for (Gtk::TreeModel::Row row : model->children()) {
        if (!row[columns.tick])
            continue;
        Glib::ustring description = row[columns.description];
        transfer(row, FilecodeByDescription(Utf8ToOem(description).c_str()));
    }
}

void uiFileTransferDialog::ShowStatusV(const char* format, va_list args)
{
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    statusLabel.set_text(text);
    FlushEvents();
}

void uiFileTransferDialog::SetResult(const Gtk::TreeModel::Row& row, const Glib::ustring& text)
{
    Gtk::TreeModel::Row target = row;
    target[columns.result] = text;
}

Glib::ustring uiFileTransferDialog::LocalFailureText()
{
    const ErrorRecord& error = LastErrorRecord();
    return OemToUtf8(std::string(error.context) + ": " + error.text);
}

// ---- receiving one file

namespace {

uiReceive* ReceiveDialog = nullptr;

const char* const ReceiveQuestion =
    "Recibir archivos de una caja importa reemplazar la base da datos actual con la recibida. "
    "Seguro?";

// A record file received under the local file's own name (the catalogue
// knows files by their names) in a temporary folder beside it. It takes the
// local file's place only once every record came in and was stored; until
// then, and whenever the transfer fails, the local file stays as it was.
class IncomingFile {
public:
    // The typed file's destructor has closed the copy by then.
    virtual ~IncomingFile() { Discard(); }

    // Creates the empty copy.
    bool Begin(const DatafileTableRow& row)
    {
        name = row.fileName();
        static unsigned counter = 0;
        for (int attempt = 0; attempt < 1000 && folder.empty(); ++attempt) {
            std::string candidate = "." + name + ".recibiendo" + std::to_string(++counter);
            if (MakeDirectory(candidate))
                folder = candidate;
        }
        if (folder.empty())
            return SetError(3, "Can't create a folder beside %s", InMessage(name).c_str());
        return Create(Path());
    }
    // False, with the record store's error, when the file cannot take it.
    virtual bool Put(const unsigned char* record) = 0;
    // Commits the copy and puts it in the local file's place.
    bool Replace()
    {
        if (!Commit())
            return false;
        Close();
        // No shared object may go on writing into the file being replaced.
        DropSharedDatafile(GetFilecode(name.c_str()));
        if (!platform::ReplaceFile(Path(), name))
            return SetError(2, "Can't rename \"%s\"", InMessage(Path()).c_str());
        Discard();
        return true;
    }

protected:
    virtual bool Create(const std::string& path) = 0;
    virtual bool Commit() = 0;
    virtual void Close() = 0;

private:
    std::string Path() const { return folder + "/" + name; }
    // The copy must be closed by then.
    void Discard()
    {
        if (folder.empty())
            return;
        RemoveTree(folder);
        folder.clear();
    }

    std::string name;
    std::string folder;
};

template <class T>
class TypedIncomingFile : public IncomingFile {
public:
    ~TypedIncomingFile() override { TypedIncomingFile::Close(); }

    bool Put(const unsigned char* record) override
    {
        T image;
        std::memcpy(static_cast<void*>(&image), record, sizeof(T));
        return file->Put(image);
    }

protected:
    bool Create(const std::string& path) override
    {
        const FieldDescriptor* fields = nullptr;
        unsigned count = 0;
        FieldSchema<T>(fields, count);
        file = std::make_unique<DataFile<T>>();
        return file->Create(path, fields, count);
    }
    bool Commit() override { return file->Commit(); }
    // Destroying the object closes the file without a trace line.
    void Close() override { file.reset(); }

private:
    std::unique_ptr<DataFile<T>> file;
};

struct IncomingFileType {
    int filecode;
    std::unique_ptr<IncomingFile> (*make)();
};

template <class T>
std::unique_ptr<IncomingFile> MakeIncomingFile()
{
    return std::make_unique<TypedIncomingFile<T>>();
}

#define QVX_INCOMING_FILE_TYPE(T) {T::DatafileCode, &MakeIncomingFile<T>},
const IncomingFileType IncomingFileTypes[] = {QVX_FOR_EACH_RECORD_TYPE(QVX_INCOMING_FILE_TYPE)};
#undef QVX_INCOMING_FILE_TYPE

std::unique_ptr<IncomingFile> IncomingFileFor(int filecode)
{
    for (const IncomingFileType& type : IncomingFileTypes) {
        if (type.filecode == filecode)
            return type.make();
    }
    FatalError("OpWithFilecode: %u: Filename not found", static_cast<unsigned>(filecode));
}

}  // namespace

uiReceive::uiReceive()
    : uiFileTransferDialog("Recepci\xA2" "n de archivos", "Recibir?", "_Recibir")  // Recepción
{
    actionButton.signal_clicked().connect(sigc::mem_fun(*this, &uiReceive::OnReceive));
    ReceiveDialog = this;
}

uiReceive::~uiReceive()
{
    if (ReceiveDialog == this)
        ReceiveDialog = nullptr;
}

void uiReceive::ShowStatus(const char* format, ...)
{
    if (ReceiveDialog == nullptr)
        return;
    va_list args;
    va_start(args, format);
    ReceiveDialog->ShowStatusV(format, args);
    va_end(args);
}

void uiReceive::OnReceive()
{
    // 1-3. One register, and the user's consent.
    const unsigned node = ChooseRegister(ReceiveQuestion);
    if (node == 0)
        return;
    const NodeMask mask = NodeBit(node);

    // 4-5. Every file is opened afresh from the configuration folder.
    BeginBusy(keepSensitive);
    CloseAllDatafiles();

    // 6.
    ForEachTickedFile([&](Gtk::TreeModel::Row& row, int filecode) {
        SetResult(row, "Recibiendo...");
        SetResult(row, ReceiveFile(mask, static_cast<unsigned>(filecode)));
        if (filecode == Preference::DatafileCode)
            LoadGeneralPreferences();
    });

    // 7-8. The received files are opened from disk on their next use.
    CloseAllDatafiles();
    EndBusy(keepSensitive);
}

Glib::ustring uiReceive::ReceiveFile(NodeMask mask, unsigned filecode)
{
    const unsigned node = NodeFromMask(mask);
    const DatafileTableRow* row = FindDatafileRow(static_cast<int>(filecode));
    if (node == 0 || row == nullptr)
        FatalError("OpWithFilecode: %u: Filename not found", filecode);

    // 1.
    CommLink link(mask, &uiReceive::ShowStatus);

    // 2. The records go into a copy; the local file is untouched until the
    // copy is complete.
    std::unique_ptr<IncomingFile> incoming = IncomingFileFor(static_cast<int>(filecode));
    if (!incoming->Begin(*row))
        return LocalFailureText();

    // 3-4. One request per record; a record the file cannot take fails it.
    const size_t length = row->recordLength;
    std::vector<unsigned char> record(length);
    const int code = static_cast<int>(filecode);
    for (bool more = link.FirstRecord(code, record.data(), length); more;
         more = link.NextRecord(code, record.data(), length)) {
        if (!incoming->Put(record.data()))
            return LocalFailureText();
        Pause(CommDelay());
    }

    // 5-6. Only the register's end-of-file answer completes the file; a
    // response that is no record of this file is an invalid one.
    int32_t result = link.result[node - 1];
    if (result == 7)
        result = 0;
    else if (result == 0)
        result = 14;
    if (result != 0)
        return OemToUtf8(ErrorText(result));

    // 7.2-7.4, before the file: every other target register gets the whole
    // file in place of what it had pending of it. Should the journal fail
    // for one, the local file stays as it was, so no register lacks a change
    // of the file; those that got the whole file only take it again.
    Updates journal;
    for (unsigned target : ReadTargetNodes()) {
        if (target != node && !journal.ReplaceByWholeFile(code, static_cast<int>(target)))
            return LocalFailureText();
    }

    // 7.1. The copy replaces the local file.
    if (!incoming->Replace())
        return LocalFailureText();

    // 7.3. The register has nothing of this file pending any more.
    if (!journal.PurgeFile(code, static_cast<int>(node)))
        return LocalFailureText();
    return "OK";
}
