#include "setup/CSetupDlg.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include <gdkmm/cursor.h>
#include <gdkmm/pixbuf.h>
#include <gtkmm/box.h>
#include <gtkmm/buttonbox.h>
#include <gtkmm/table.h>

#include "platform/FileTrees.h"
#include "platform/PackageQueries.h"
#include "platform/PosixFile.h"
#include "platform/Recoveries.h"
#include "setup/CFolderDialog.h"

namespace
{

const char TemporaryPrefix[] = "qvx-setup-";

bool Exists(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

std::string NameOf(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

std::string OwnProgram()
{
    std::string path(4096, '\0');
    ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    return length > 0 ? path.substr(0, static_cast<size_t>(length)) : std::string();
}

std::string TemporaryBase()
{
    const char* base = std::getenv("TMPDIR");
    return base != nullptr && *base == '/' ? std::string(base) : std::string("/tmp");
}

// The default installation folder: the system's programs for root, else
// the user's home, else the current folder.
std::string DefaultFolder()
{
    if (::geteuid() == 0)
        return "/opt/QVX";
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home == '/')
        return std::string(home) + "/QVX";
    std::string current(4096, '\0');
    return ::getcwd(current.data(), current.size()) != nullptr ? std::string(current.c_str()) + "/QVX" : "/QVX";
}

void ShowError(const std::string& text)
{
    ShowBox(text, Text("Error"), Gtk::MESSAGE_ERROR, Gtk::BUTTONS_OK);
}

std::string RecordValue(const platform::UninstallRecords::Values& record, const std::string& key)
{
    auto found = record.find(key);
    return found == record.end() ? std::string() : found->second;
}

// "a, b, c".
std::string JoinList(const std::vector<std::string>& names)
{
    std::string list;
    for (const std::string& name : names)
        list += (list.empty() ? "" : ", ") + name;
    return list;
}

bool AskYes(const std::string& text, const std::string& caption, Gtk::MessageType type)
{
    return ShowBox(text, caption, type, Gtk::BUTTONS_YES_NO) == Gtk::RESPONSE_YES;
}

// Step 2 runs from the private copy that step 1 made: it removes the copy
// and its folder, which nothing else uses. Any other program file stays.
void RemoveOwnTemporaryCopy()
{
    std::string program = OwnProgram();
    std::string folder = ParentOf(program);
    struct stat info;
    if (NameOf(program) != "setup" || ParentOf(folder) != TemporaryBase() ||
        NameOf(folder).compare(0, sizeof TemporaryPrefix - 1, TemporaryPrefix) != 0 ||
        ::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 077) != 0)
        return;
    platform::DeleteFile(program);
    platform::RemoveFolder(folder);
}

}  // namespace

SetupRun DecideRun(const std::vector<std::string>& arguments, bool recorded)
{
    if (!recorded)
        return SetupRun::Install;
    auto given = [&](const char* option) {
        return std::find(arguments.begin(), arguments.end(), option) != arguments.end();
    };
    if (given(UninstallSwitch))
        return SetupRun::StartUninstall;
    if (given(DeleteSwitch))
        return SetupRun::FinishUninstall;
    return SetupRun::AlreadyInstalled;
}

CSetupDlg::CSetupDlg(const std::string& mediumFolder)
    : InstallationFolder(DefaultFolder()),
      medium(mediumFolder),
      installButton(Text("Instalar")),
      cancelButton(Text("Cancelar")),
      folderLabel(Text("Directorio:")),
      browseButton(Text("Buscar directorio..."))
{
    set_title(Text("Instalaci\xF3n de QVX"));
    set_resizable(false);
    set_skip_taskbar_hint(false);
    set_has_separator(false);
    get_action_area()->hide();

    // Icon, welcome text (later the status line) and the two buttons.
    Gtk::Table* table = Gtk::manage(new Gtk::Table(3, 3));
    table->set_border_width(10);
    table->set_row_spacings(6);
    table->set_col_spacings(10);
    try {
        icon.set(Gdk::Pixbuf::create_from_file(medium + "/qvx.ico", 32, 32));
    } catch (const Glib::Error&) {
        // Without its icon the dialog goes on without one.
    }
    table->attach(icon, 0, 1, 0, 1, Gtk::SHRINK, Gtk::SHRINK);
    status.set_text(Text("Bienvenido a la instalaci\xF3n de QVX, un producto de Compa\xF1\xED" "a Tenzo para "
                         "administrar el punto de venta integrado Corvana."));
    status.set_line_wrap(true);
    status.set_justify(Gtk::JUSTIFY_CENTER);
    status.set_size_request(320, -1);
    table->attach(status, 1, 2, 0, 1);
    Gtk::VButtonBox* buttons = Gtk::manage(new Gtk::VButtonBox(Gtk::BUTTONBOX_START, 4));
    buttons->pack_start(installButton);
    buttons->pack_start(cancelButton);
    table->attach(*buttons, 2, 3, 0, 1, Gtk::FILL, Gtk::FILL);

    // Folder row: label, entry and browse button.
    folderLabel.set_alignment(0.0, 0.5);
    table->attach(folderLabel, 0, 2, 1, 2);
    table->attach(folderEntry, 0, 2, 2, 3);
    table->attach(browseButton, 2, 3, 2, 3, Gtk::FILL, Gtk::SHRINK);
    get_vbox()->pack_start(*table);

    installButton.set_flags(Gtk::CAN_DEFAULT);
    set_default(installButton);
    installButton.signal_clicked().connect(sigc::mem_fun(*this, &CSetupDlg::OnOK));
    cancelButton.signal_clicked().connect([this] { response(Gtk::RESPONSE_CANCEL); });
    browseButton.signal_clicked().connect(sigc::mem_fun(*this, &CSetupDlg::OnBrowse));
    // No closing from the title bar while the sequence works.
    signal_delete_event().connect([this](GdkEventAny*) { return working; }, false);

    DoDataExchange(false);
    show_all_children();
    get_action_area()->hide();
    installButton.grab_focus();
}

CSetupDlg::~CSetupDlg() = default;

void CSetupDlg::Run()
{
    show();
    run();
    hide();
}

void CSetupDlg::DoDataExchange(bool toMembers)
{
    if (toMembers)
        InstallationFolder = folderEntry.get_text();
    else
        folderEntry.set_text(InstallationFolder);
}

void CSetupDlg::OnBrowse()
{
    DoDataExchange(true);
    CStartFolderDialog browser(this, Text("Elegir directorio de instalaci\xF3n:"));
    browser.SetInitialFolder(InstallationFolder);
    if (browser.Browse()) {
        InstallationFolder = browser.GetFolderPath();
        DoDataExchange(false);
    }
}

void CSetupDlg::BeginWork()
{
    working = true;
    cancelButton.set_sensitive(false);
    browseButton.set_sensitive(false);
    installButton.set_sensitive(false);
    folderEntry.set_sensitive(false);
    if (get_window())
        get_window()->set_cursor(Gdk::Cursor(Gdk::WATCH));
}

void CSetupDlg::EndWork()
{
    cancelButton.set_sensitive(!Installed);
    browseButton.set_sensitive(!Installed);
    if (Installed)
        installButton.set_label(Text("Aceptar"));
    installButton.set_sensitive(true);
    folderEntry.set_sensitive(!Installed);
    if (get_window())
        get_window()->set_cursor();
    working = false;
}

void CSetupDlg::SetStatus(const std::string& text)
{
    status.set_text(text);
}

void CSetupDlg::OnOK()
{
    if (Installed) {
        DoDataExchange(true);
        response(Gtk::RESPONSE_OK);
        return;
    }
    DoDataExchange(true);
    BeginWork();
    if (Install()) {
        SetStatus(std::string(ProductName) + Text(" ha sido instalado. Reinicie el sistema antes de utilizarlo."));
        Installed = true;
    }
    EndWork();
}

bool CSetupDlg::Install()
{
    // A folder that cannot be an installation folder stops before anything
    // is done.
    std::string problem = InstallationFolderProblem(InstallationFolder);
    if (!problem.empty()) {
        ShowError(problem);
        return false;
    }
    if (!RuntimeStep(GtkRuntime) || !RuntimeStep(GtkmmRuntime))
        return false;

    SetStatus(Text("Copiando archivos..."));
    InstallAnswers answers;
    answers.replace = [](const std::string& name) {
        return AskYes(Text("\xBF" "Desea reemplazar ") + name +
                          Text(", que ya existe en el directorio de instalaci\xF3n?"),
                      Text("Confirmar reemplazo"), Gtk::MESSAGE_QUESTION);
    };
    answers.desktopIcons = [] {
        return AskYes(Text("\xBF" "Desea instalar \xED" "conos de acceso directo en el escritorio?"),
                      Text("Zovu pregunta:"), Gtk::MESSAGE_INFO);
    };
    answers.error = ShowError;
    return InstallFiles(medium, InstallationFolder, entriesBefore, packagesInstalled, answers);
}

bool CSetupDlg::InstallFiles(const std::string& medium, const std::string& typedFolder,
                             std::map<std::string, std::vector<std::string>>& entriesBefore,
                             const std::vector<std::string>& packages, const InstallAnswers& answers)
{
    std::string folder = typedFolder;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    char* real = platform::MakeFolders(folder, true) ? ::realpath(folder.c_str(), nullptr) : nullptr;
    if (real == nullptr) {
        answers.error(Text("Error instalando QVX: (") + folder + ": " + ReasonOf(errno) + ")");
        return false;
    }
    // The folder as the system knows it, without links: the uninstall
    // removes only such a folder.
    folder = real;
    std::free(real);
    if (IsSystemFolder(folder)) {
        answers.error(Text("No se puede instalar en un directorio del sistema: ") + folder);
        return false;
    }
    // What was there before is the user's, even when a file is replaced. A
    // folder that cannot be read fails the copy below. A run that a power
    // cut ended left its record under way: what it counted holds, not what
    // that run left in the folder.
    std::vector<std::string> brought = packages;
    if (entriesBefore.count(folder) == 0) {
        platform::UninstallRecords::Values underWay;
        if (FindUnderWay(ProductName, folder, underWay)) {
            platform::NoteRecovery(platform::Recovery::InstallResumed);
            entriesBefore[folder] = SplitNames(underWay[EntriesBeforeKey]);
            for (const std::string& package : SplitNames(underWay[PackagesInstalledKey]))
                if (std::find(brought.begin(), brought.end(), package) == brought.end())
                    brought.push_back(package);
        } else
            InstallationEntriesIn(folder, entriesBefore[folder]);
    }
    // The record goes first under way, and whole only once everything is
    // on the disk: until then setup's next run installs again.
    const std::string address = MediumSetting(medium, "URLInfoAbout");
    WriteUninstallEntry(ProductName, ProductVersion, folder, address, entriesBefore[folder], brought, true);
    if (!CopyInstalledFiles(medium, folder, answers)) {
        DeleteUninstallEntry(ProductName);
        return false;
    }

    const std::string program = folder + "/qvx";
    const std::string iconFile = folder + "/qvx.ico";
    if (answers.desktopIcons()) {
        std::string desktop = GetDesktopFolder();
        if (!desktop.empty()) {
            platform::MakeFolders(desktop, true);
            CreateShortcut(program, desktop + "/QVX", ProductName, iconFile);
        }
    }
    std::string programs = GetProgramsFolder();
    if (!programs.empty()) {
        std::string menu = programs + ProgramsFolderName;
        platform::MakeFolders(menu, true);
        CreateShortcut(program, menu + "/QVX", ProductName, iconFile);
    }
    WriteUninstallEntry(ProductName, ProductVersion, folder, address, entriesBefore[folder], brought);
    return true;
}

bool CSetupDlg::RuntimeStep(const Runtime& runtime)
{
    const std::string name = runtime.name;
    std::string version;
    if (!FindRuntime(runtime, version)) {
        if (runtime.announceInstall)
            ShowBox(Text("No se ha detectado una versi\xF3n del entorno ") + name +
                        Text(" y se proceder\xE1 a su instalaci\xF3n"),
                    Text("Atenci\xF3n"), Gtk::MESSAGE_INFO, Gtk::BUTTONS_OK);
        if (!InstallRuntime(runtime))
            return false;
        // Only a runtime this installation brought may go with its uninstall.
        if (std::find(packagesInstalled.begin(), packagesInstalled.end(), runtime.package) == packagesInstalled.end())
            packagesInstalled.push_back(runtime.package);
        return true;
    }
    if (IsRequiredVersion(runtime, version))
        return true;

    // An older version is a library of the system that other programs use:
    // it is upgraded where it stands, never removed.
    if (!AskYes(Text("Se ha detectado una versi\xF3n del entorno ") + name + Text(" no compatible (se requiere ") +
                    runtime.required +
                    Text(") y se proceder\xE1 a su actualizaci\xF3n. \xBF" "Est\xE1 de acuerdo?"),
                Text("Atenci\xF3n"), Gtk::MESSAGE_INFO))
        return false;
    SetStatus(Text("Aguarde (actualizando entorno ") + name + ")...");
    return RunCommand(InstallRuntimeCommand(runtime), true, runtime.waitForChildren) ||
           AskYes(Text("Error actualizando entorno ") + name + Text(", \xBF" "desea continuar?"), Text("Error"),
                  Gtk::MESSAGE_WARNING);
}

bool CSetupDlg::InstallRuntime(const Runtime& runtime)
{
    SetStatus(Text("Aguarde (instalando entorno ") + runtime.name + ")...");
    if (RunCommand(InstallRuntimeCommand(runtime), true, runtime.waitForChildren))
        return true;
    ShowError(Text("Error al intentar instalar entorno ") + runtime.name);
    return false;
}

bool CSetupDlg::CopyInstalledFiles(const std::string& medium, const std::string& folder,
                                   const InstallAnswers& answers)
{
    for (const std::string& name : InstalledFiles) {
        const std::string from = medium + "/" + name;
        const std::string to = folder + "/" + name;
        // What stands there already is replaced only when the user agrees.
        if (Exists(to) && !answers.replace(name))
            continue;
        std::string failed;
        bool copied = IsFolder(from) ? platform::CopyTree(from, to, failed)
                                     : platform::CopyFileReplacing(from, to, failed);
        if (!copied) {
            answers.error(Text("Error instalando QVX: (") + failed + ": " + ReasonOf(errno) + ")");
            return false;
        }
    }
    // Each copy flushed its bytes; the names go to the disk once for all.
    for (const std::string& name : InstalledFiles)
        if (IsFolder(folder + "/" + name))
            platform::SyncFolderTree(folder + "/" + name);
    platform::SyncFolder(folder);
    return true;
}

int CSetupDlg::StartUninstall(const platform::UninstallRecords::Values& record, const std::string& ownProgram)
{
    // A record that names no installation is shown before anything is done.
    std::string problem;
    if (RecordedInstallationFolder(RecordValue(record, "UninstallString"), problem).empty()) {
        ShowError(Text("No se encuentra la instalaci\xF3n a desinstalar (") + problem + ")");
        return 1;
    }
    if (!AskYes(Text("\xBF" "Est\xE1 seguro que desea desinstalar ") + ProductName +
                    Text("? (Esto eliminar\xE1 todas sus bases de datos)"),
                Text("Attenti"), Gtk::MESSAGE_WARNING))
        return 0;
    std::string version;
    if (FindRuntime(GtkmmRuntime, version) &&
        AskYes(Text("\xBF" "Desea desinstalar el entorno GTK tambi\xE9n?"), Text("Attenti"), Gtk::MESSAGE_WARNING))
        UninstallRuntimes(record);

    // The copy goes to a folder of its own that only this user can enter,
    // under a name no one can foresee.
    std::string pattern = TemporaryBase() + "/" + TemporaryPrefix + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        ShowError(Text("Error obteniendo path temporario"));
        return 1;
    }
    const std::string copy = pattern + "/setup";
    std::string failed;
    if (!platform::CopyFileReplacing(ownProgram, copy, failed) || ::chmod(copy.c_str(), 0700) != 0) {
        platform::DeleteFile(copy);
        platform::RemoveFolder(pattern);
        ShowError(Text("Error copiando ejecutable"));
        return 1;
    }
    RunCommand({copy, DeleteSwitch}, false, false);
    return 0;
}

void CSetupDlg::UninstallRuntimes(const platform::UninstallRecords::Values& record)
{
    const std::vector<std::string> ours = SplitNames(RecordValue(record, PackagesInstalledKey));
    // gtkmm first: it needs GTK, which may then go alone.
    std::string kept;
    for (const Runtime* runtime : {&GtkmmRuntime, &GtkRuntime}) {
        std::string version, reason;
        std::vector<std::string> changed;
        if (!FindRuntime(*runtime, version))
            continue;
        if (std::find(ours.begin(), ours.end(), runtime->package) == ours.end())
            reason = Text("no lo instal\xF3 la instalaci\xF3n de ") + ProductName;
        else if (!platform::PackagesChangedByRemoval(runtime->package, changed))
            reason = Text("no se pudo consultar al sistema de paquetes");
        else if (changed != std::vector<std::string>{runtime->package}) {
            changed.erase(std::remove(changed.begin(), changed.end(), runtime->package), changed.end());
            reason = Text("su desinstalaci\xF3n afectar\xED" "a a otros paquetes del sistema (") + JoinList(changed) +
                     ")";
        } else if (!RunCommand(RemoveRuntimeCommand(*runtime), true, true))
            reason = Text("el sistema de paquetes no pudo desinstalarlo");
        if (!reason.empty())
            kept += (kept.empty() ? "" : "\n") + Text("No se desinstal\xF3 el entorno ") + runtime->name + ": " +
                    reason + ".";
    }
    if (!kept.empty())
        ShowBox(kept, Text("Attenti"), Gtk::MESSAGE_INFO, Gtk::BUTTONS_OK);
}

int CSetupDlg::FinishUninstall(const platform::UninstallRecords::Values& record)
{
    RemoveOwnTemporaryCopy();
    // Only the folder of an installation is touched, never one that only the
    // record says is one; such a record is kept.
    std::string problem;
    const std::string folder = RecordedInstallationFolder(RecordValue(record, "UninstallString"), problem);
    if (folder.empty()) {
        ShowError(Text("No se encuentra la instalaci\xF3n a desinstalar (") + problem + ")");
        return 1;
    }
    bool folderKept = false;
    const std::string failure = RemoveInstallation(record, folder, folderKept);

    if (!failure.empty())
        ShowError(Text("No todos los archivos pudieron ser eliminados (") + failure + ")");
    else
        ShowBox(std::string(ProductName) + Text(": desinstalaci\xF3n completa.") +
                    (folderKept ? Text("\nEl directorio ") + folder +
                                      Text(" no se elimin\xF3 porque contiene archivos que no son de la "
                                           "instalaci\xF3n.")
                                : std::string()),
                Text("Exitos"), Gtk::MESSAGE_INFO, Gtk::BUTTONS_OK);
    return 0;
}

std::string CSetupDlg::RemoveInstallation(const platform::UninstallRecords::Values& record,
                                          const std::string& folder, bool& folderKept)
{
    // The record stays under way until everything is gone from the disk:
    // a power cut on the way leaves setup a run that installs again.
    MarkUnderWay(ProductName);

    std::vector<std::string> removed;
    std::string programs = GetProgramsFolder();
    if (!programs.empty())
        removed.push_back(programs + ProgramsFolderName);
    std::string desktop = GetDesktopFolder();
    if (!desktop.empty())
        removed.push_back(desktop + "/QVX.desktop");
    // The first thing that could not be removed, and why.
    std::string failure;
    // What the installation and qvx made in the folder, less what was there
    // before the installation.
    const std::vector<std::string> before = SplitNames(RecordValue(record, EntriesBeforeKey));
    std::vector<std::string> made;
    if (!InstallationEntriesIn(folder, made))
        failure = folder + ": " + ReasonOf(errno);
    for (const std::string& name : made)
        if (std::find(before.begin(), before.end(), name) == before.end())
            removed.push_back(folder + "/" + name);

    for (const std::string& path : removed) {
        std::string failed;
        if (!platform::DeleteTree(path, failed, true) && failure.empty())
            failure = failed + ": " + ReasonOf(errno);
    }
    // The folder goes only when nothing else is left in it.
    folderKept = false;
    if (!platform::RemoveFolder(folder)) {
        if (errno == ENOTEMPTY || errno == EEXIST)
            folderKept = true;
        else if (errno != ENOENT && failure.empty())
            failure = folder + ": " + ReasonOf(errno);
    }
    // The removals go to the disk before the record goes.
    std::set<std::string> changed = {folderKept ? folder : ParentOf(folder)};
    for (const std::string& path : removed)
        if (ParentOf(path) != folder)
            changed.insert(ParentOf(path));
    for (const std::string& changedFolder : changed)
        platform::SyncFolder(changedFolder);
    DeleteUninstallEntry(ProductName);
    return failure;
}
