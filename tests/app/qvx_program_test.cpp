// The real program, started as a user starts it in a laid-out application
// folder on the test's X display: its exit codes, its first window and title,
// and what it leaves in host.a. Its windows are found and driven through
// xdotool, by the program's process id, so other tests' windows on the same
// display never get in the way. Its handling of the ending signals is also
// tried in a small program of its own (tests/app/programs).
#include <string>
#include <vector>

#include <glib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include "app/AppFolder.h"
#include "base/IniFile.h"
#include "store/Catalogue.h"
#include "support/Environment.h"
#include "support/GuiTest.h"
#include "support/PrivateDisplay.h"
#include "support/RecordFileBytes.h"
#include "support/RunCommand.h"

// Last: the X headers define names (None) that the record files use.
#include <gdk/gdkx.h>

namespace
{

const std::string Program = std::string(QVX_BINARY_DIR) + "/app/qvx";

// The program (qvx unless another command is given) running in a folder,
// with its standard error kept; ignoredSignal, unless 0, ignored from its
// start, as nohup ignores a hang-up.
class RunningProgram
{
public:
    explicit RunningProgram(const std::string& folder, int ignoredSignal = 0,
                            const std::vector<std::string>& command = {Program})
    {
        std::vector<gchar*> argv;
        for (const std::string& argument : command)
            argv.push_back(const_cast<gchar*>(argument.c_str()));
        argv.push_back(nullptr);
        GError* error = nullptr;
        gint errorPipe = -1;
        // The program's output must not keep the test runner's pipe open,
        // and it dies with the test, should the test end first. An ignored
        // signal stays ignored across exec.
        started = g_spawn_async_with_pipes(
            folder.c_str(), argv.data(), nullptr,
            GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL),
            [](gpointer ignored) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (GPOINTER_TO_INT(ignored) != 0)
                    signal(GPOINTER_TO_INT(ignored), SIG_IGN);
            },
            GINT_TO_POINTER(ignoredSignal), &pid, nullptr, nullptr, &errorPipe, &error);
        if (!started) {
            ADD_FAILURE() << command.front() << " did not start: " << error->message;
            g_error_free(error);
            return;
        }
        errors = g_io_channel_unix_new(errorPipe);
        g_io_channel_set_close_on_unref(errors, TRUE);
        g_io_channel_set_encoding(errors, nullptr, nullptr);
        g_child_watch_add(
            pid,
            [](GPid child, gint waitStatus, gpointer self) {
                static_cast<RunningProgram*>(self)->status = waitStatus;
                static_cast<RunningProgram*>(self)->ended = true;
                g_spawn_close_pid(child);
            },
            this);
    }
    ~RunningProgram()
    {
        if (started && !ended) {
            kill(pid, SIGKILL);
            gui::RunUntil([this]() { return ended; }, "qvx to be stopped");
        }
        if (errors != nullptr)
            g_io_channel_unref(errors);
    }

    // Waits for the end of the program; its exit code (-1 for a signal).
    int ExitCode()
    {
        gui::RunUntil([this]() { return ended; }, "qvx to end");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Waits for the end of the program; the signal that ended it, else 0.
    int EndingSignal()
    {
        gui::RunUntil([this]() { return ended; }, "qvx to end");
        return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    bool Ended() const { return ended; }
    std::string Errors()
    {
        std::string text;
        gchar* all = nullptr;
        gsize length = 0;
        if (errors != nullptr && g_io_channel_read_to_end(errors, &all, &length, nullptr) == G_IO_STATUS_NORMAL)
            text.assign(all, length);
        g_free(all);
        return text;
    }

    // The program's shown window whose title matches the pattern (xdotool's
    // regular expression); waits until there is one.
    std::string Window(const std::string& pattern)
    {
        std::string id;
        gui::RunUntil(
            [&]() {
                if (ended)
                    return true;
                // --all: every condition must hold (xdotool's default is any).
                id = RunCommand({"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(pid),
                                 "--name", pattern});
                if (id.empty())
                    g_usleep(20000);  // not a measure: only spares the CPU between polls
                return !id.empty();
            },
            "a qvx window named " + pattern);
        EXPECT_FALSE(id.empty()) << "qvx ended without a window named " << pattern;
        return id.substr(0, id.find('\n'));
    }
    static std::string Title(const std::string& window) { return RunCommand({"xdotool", "getwindowname", window}); }
    GPid Pid() const { return pid; }
    static void Keys(const std::string& window, const std::vector<std::string>& keys)
    {
        std::vector<std::string> command = {"xdotool", "key", "--window", window};
        command.insert(command.end(), keys.begin(), keys.end());
        RunCommand(command);
    }
    // Opens a menu of the window with its letter and takes the item of its
    // letter; the window the item opens, by its title's pattern.
    std::string Menu(const std::string& window, const std::string& menu, const std::string& item,
                     const std::string& opens)
    {
        Keys(window, {"alt+" + menu});
        Keys(Window("^qvx$"), {item});
        return Window(opens);
    }
    // Closes the window as its close button does, on the display named, and
    // waits until it is gone.
    void CloseWindow(const std::string& displayName, const std::string& window)
    {
        GdkDisplay* display = gdk_display_open(displayName.c_str());
        ASSERT_NE(display, nullptr);
        GdkEvent* event = gdk_event_new(GDK_CLIENT_EVENT);
        event->client.message_type = gdk_atom_intern("WM_PROTOCOLS", FALSE);
        event->client.data_format = 32;
        event->client.data.l[0] =
            static_cast<long>(gdk_x11_get_xatom_by_name_for_display(display, "WM_DELETE_WINDOW"));
        gdk_event_send_client_message_for_display(display, event, std::stoul(window));
        gdk_display_sync(display);
        gdk_event_free(event);
        gdk_display_close(display);
        gui::RunUntil(
            [&]() {
                if (ended)
                    return true;
                const std::string shown =
                    RunCommand({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid), "--name", "."});
                if (shown.find(window) != std::string::npos) {
                    g_usleep(20000);  // not a measure: only spares the CPU between polls
                    return false;
                }
                return true;
            },
            "window " + window + " to close");
    }
    // Types the keys into the window until the program ends; its exit code.
    // A key sent while the toolkit was not yet listening is sent again.
    int ExitCodeAfterKeys(const std::string& window, const std::string& keys)
    {
        unsigned polls = 0;
        gui::RunUntil(
            [&]() {
                if (ended)
                    return true;
                if (polls++ % 25 == 0)
                    RunCommand({"xdotool", "key", "--window", window, keys});
                g_usleep(20000);  // not a measure: only spares the CPU between polls
                return false;
            },
            "qvx to end after " + keys);
        return ExitCode();
    }

private:
    GPid pid = 0;
    bool started = false;
    bool ended = false;
    gint status = 0;
    GIOChannel* errors = nullptr;
};

class ProgramTest : public AppFolderTest
{
protected:
    void SetUp() override
    {
        AppFolderTest::SetUp();
        MakeConfiguration("Default.cfg", Info("Default", "Modelo"));
        MakeConfiguration("Centro.cfg", Info("Centro", "Local del centro"));
        for (const char* relative : {".", "Default.cfg", "Centro.cfg"})
            MakePreferences(relative);
    }
};

}  // namespace

TEST_F(ProgramTest, WithoutHostAItEndsWithCode1AndSaysWhy)
{
    RunningProgram qvx(folder.Path());
    EXPECT_EQ(qvx.ExitCode(), 1);
    EXPECT_NE(qvx.Errors().find("Can't open host.a"), std::string::npos);
}

TEST_F(ProgramTest, WithoutAConfigurationItShowsTheManagerAndCerrarEndsWithCode0)
{
    const std::string host = "[Communications]\nNode=32\n\n";
    folder.Write("host.a", host);
    RunningProgram qvx(folder.Path());
    std::string manager = qvx.Window("^Abrir configuraci");
    EXPECT_EQ(qvx.ExitCodeAfterKeys(manager, "alt+c"), 0);
    EXPECT_EQ(Read("host.a"), host);
}

TEST_F(ProgramTest, WithAConfigurationTheTitleNamesItAndControlXEndsWithCode0)
{
    folder.Write("host.a", "[Configuration]\nCurrent=Centro\nCurrentDescription=Local del centro\n");
    RunningProgram qvx(folder.Path());
    std::string window = qvx.Window("^QVX - Centro$");
    EXPECT_EQ(RunningProgram::Title(window), "QVX - Centro\n");
    EXPECT_EQ(qvx.ExitCodeAfterKeys(window, "ctrl+x"), 0);
    // host.a was saved again with the same choice.
    EXPECT_EQ(Read("host.a"), "[Configuration]\nCurrent=Centro\nCurrentDescription=Local del centro\n\n");
}

// The maker of empty record files, as the run command lays out a folder.
TEST_F(ProgramTest, NewDataFilesCreatesWhatIsMissingAndLeavesTheRest)
{
    const std::string maker = std::string(QVX_BINARY_DIR) + "/app/qvx-newdatafiles";
    std::filesystem::create_directories(folder.File("app"));
    std::filesystem::create_directories(folder.File("Nueva.cfg"));
    folder.Write("Nueva.cfg/iva.f", "kept as it was");

    EXPECT_EQ(RunCommand({maker, folder.File("app"), "prefs.f"}), "");
    EXPECT_EQ(FolderNames(folder.File("app")), std::vector<std::string>{"prefs.f"});

    RunCommand({maker, folder.File("Nueva.cfg")});
    for (const DatafileTableRow& row : DatafileTable) {
        SCOPED_TRACE(row.fileName());
        EXPECT_TRUE(Exists(std::string("Nueva.cfg/") + row.fileName()));
    }
    EXPECT_EQ(Read("Nueva.cfg/iva.f"), "kept as it was");
    // They are record files, empty.
    ChangeDirectory(folder.File("Nueva.cfg"));
    DataFile<PLU> articles;
    ASSERT_TRUE(articles.Open("plu.f"));
    EXPECT_EQ(articles.GetCount(), 0u);
    DataFile<Preference> preferences;
    ASSERT_TRUE(preferences.Open(folder.File("app/prefs.f")));
    EXPECT_EQ(preferences.GetCount(), 0u);
}

// A first configuration copied from the model, as "_Nueva" copies one; a
// configuration whose folder exists is never copied over.
TEST_F(ProgramTest, NewConfigurationCopiesDefaultUnderItsName)
{
    const std::string maker = std::string(QVX_BINARY_DIR) + "/app/qvx-newconfiguration";
    folder.Write("Default.cfg/plu.f", "model articles");
    const std::string model = Read("Default.cfg/info.cfg");

    int code = -1;
    RunCommand({maker, folder.Path(), "Tienda"}, &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Read("Tienda.cfg/info.cfg"), "Tienda\r\nTienda\r\n");
    EXPECT_EQ(Read("Tienda.cfg/plu.f"), "model articles");
    EXPECT_EQ(Read("Tienda.cfg/prefs.f"), Read("Default.cfg/prefs.f"));
    EXPECT_EQ(Read("Default.cfg/info.cfg"), model);

    folder.Write("Tienda.cfg/plu.f", "the shop's own articles");
    RunCommand({maker, folder.Path(), "Tienda"}, &code);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(Read("Tienda.cfg/plu.f"), "the shop's own articles");
}

// The run command's folder: a fresh one gets the model and a first
// configuration of the user's own, "Tienda", which qvx opens; a later run
// keeps what the user has; a folder an earlier run left on the model gets
// the first configuration too.
TEST(RunCommandFolder, FirstConfigurationIsACopyOfTheModelAndTheOneOpened)
{
    TempFolder scratch;
    const std::string home = scratch.File("qvx");
    const std::vector<std::string> layOut = {"env", "QVX_HOME=" + home, "QVX_BUILD=" QVX_BINARY_DIR,
                                             std::string(QVX_SOURCE_DIR) + "/scripts/lay-out-home"};
    auto host = [&]() {
        IniFile settings;
        EXPECT_TRUE(settings.Load(home + "/host.a"));
        return settings;
    };
    auto read = [&](const std::string& relative) { return FileBytes(home + "/" + relative); };

    ASSERT_EQ(RunCommand(layOut), home + "\n");
    EXPECT_EQ(host().GetString("Configuration", "Current", "?"), "Tienda");
    EXPECT_EQ(host().GetString("Configuration", "CurrentDescription", "?"), "Tienda");
    EXPECT_EQ(read("Tienda.cfg/info.cfg"), "Tienda\r\nTienda\r\n");
    EXPECT_EQ(read("Default.cfg/info.cfg"), FileBytes(std::string(QVX_SOURCE_DIR) + "/data/Default.cfg/info.cfg"));
    for (const DatafileTableRow& row : DatafileTable) {
        SCOPED_TRACE(row.fileName());
        EXPECT_EQ(read(std::string("Tienda.cfg/") + row.fileName()),
                  read(std::string("Default.cfg/") + row.fileName()));
    }

    // qvx opens it, not the model.
    {
        RunningProgram qvx(home);
        std::string window = qvx.Window("^QVX - Tienda$");
        EXPECT_EQ(qvx.ExitCodeAfterKeys(window, "ctrl+x"), 0);
    }

    // Later runs keep the user's data.
    WriteFileBytes(home + "/Tienda.cfg/plu.f", "the shop's own articles");
    ASSERT_EQ(RunCommand(layOut), home + "\n");
    EXPECT_EQ(read("Tienda.cfg/plu.f"), "the shop's own articles");
    EXPECT_EQ(host().GetString("Configuration", "Current", "?"), "Tienda");

    // A folder left on the model by an earlier run command.
    std::filesystem::remove_all(home + "/Tienda.cfg");
    IniFile onModel = host();
    onModel.SetString("Configuration", "Current", "Default");
    ASSERT_TRUE(onModel.Save());
    ASSERT_EQ(RunCommand(layOut), home + "\n");
    EXPECT_EQ(host().GetString("Configuration", "Current", "?"), "Tienda");
    EXPECT_EQ(read("Tienda.cfg/info.cfg"), "Tienda\r\nTienda\r\n");
}

namespace
{

// "<file>: header H, records R" for every record file below the folder (and
// its backup copies) whose header does not count the records its size holds.
std::vector<std::string> StaleCounts(const std::string& folder)
{
    std::vector<std::string> stale;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        for (const DatafileTableRow& row : DatafileTable) {
            const std::string file = row.fileName();
            if (name != file && name != file.substr(0, file.size() - 2) + ".bak")
                continue;
            const std::string bytes = FileBytes(entry.path().string());
            const uint32_t records = RecordsInFileOfSize(static_cast<uint32_t>(bytes.size()), row.recordLength);
            const uint32_t header = bytes.size() >= 8 ? ReadLittleEndian32(bytes, 4) : 0;
            if (header != records)
                stale.push_back(entry.path().string() + ": header " + std::to_string(header) + ", records " +
                                std::to_string(records));
        }
    }
    return stale;
}

uint32_t RecordsOf(const std::string& path, uint32_t recordSize)
{
    return RecordsInFileOfSize(static_cast<uint32_t>(FileBytes(path).size()), recordSize);
}

enum class Ending { Salir, Signal };

class RecordFilesLeft : public ::testing::TestWithParam<Ending>
{
};

}  // namespace

// The program on the run command's folder, on a display of its own, given
// an edit in the master-data editors, the register reports, the keyboard and
// the stock values, then ended by "_Salir" or by a signal (the session
// ends): every record file it leaves, and every backup copy, counts the
// records it holds.
TEST_P(RecordFilesLeft, CountEveryRecordAfterEditsInEachEditor)
{
    TempFolder scratch;
    const std::string home = scratch.File("qvx");
    ASSERT_EQ(RunCommand({"env", "QVX_HOME=" + home, "QVX_BUILD=" QVX_BINARY_DIR,
                          std::string(QVX_SOURCE_DIR) + "/scripts/lay-out-home"}),
              home + "\n");
    PrivateDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "no Xvfb";
    ScopedVariable onIt("DISPLAY", display.Name());
    RunningProgram qvx(home);
    const std::string main = qvx.Window("^QVX - Tienda$");

    struct Edit {
        const char* menu;
        const char* item;
        const char* title;
        std::vector<std::string> keys;  // typed into the editor
    };
    const Edit edits[] = {
        {"b", "i", "de IVA$", {"alt+n", "alt+n"}},
        {"b", "d", "de Departamentos$", {"alt+n"}},
        {"b", "c", "de Cajeros$", {"alt+n"}},
        {"b", "a", "culos$", {"alt+n", "alt+n"}},
        {"b", "l", "de Clientes$", {"alt+n"}},
        {"b", "r", "de Reportes$", {"alt+n"}},
        {"o", "t", "de Teclado$", {}},
        // The current stock of the first article: the list's last cell.
        {"v", "s", "^Valores de Stock$", {"Tab", "Tab", "Right", "Right", "Right", "Right", "Return", "5", "Return"}},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.title);
        const std::string editor = qvx.Menu(main, edit.menu, edit.item, edit.title);
        if (!edit.keys.empty())
            RunningProgram::Keys(editor, edit.keys);
        qvx.CloseWindow(display.Name(), editor);
    }
    const std::string shop = home + "/Tienda.cfg/";
    EXPECT_EQ(RecordsOf(shop + "iva.f", sizeof(IVA)), 2u);
    EXPECT_EQ(RecordsOf(shop + "cajeros.f", sizeof(Cajero)), 1u);
    EXPECT_EQ(RecordsOf(shop + "plu.f", sizeof(PLU)), 2u);
    EXPECT_EQ(RecordsOf(shop + "clientes.f", sizeof(Customer)), 1u);
    EXPECT_EQ(RecordsOf(shop + "reportes.f", sizeof(OpcionesReporte)), 1u);
    EXPECT_EQ(RecordsOf(shop + "keyboard.f", sizeof(KeyPrg)), 59u);
    EXPECT_EQ(RecordsOf(shop + "stock.f", sizeof(StockPLU)), 1u);

    switch (GetParam()) {
    case Ending::Salir:
        EXPECT_EQ(qvx.ExitCodeAfterKeys(main, "ctrl+x"), 0);
        break;
    case Ending::Signal:
        kill(qvx.Pid(), SIGTERM);
        EXPECT_EQ(qvx.EndingSignal(), SIGTERM);
        break;
    }
    EXPECT_EQ(StaleCounts(home), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Endings, RecordFilesLeft,
                         ::testing::Values(Ending::Salir, Ending::Signal),
                         [](const ::testing::TestParamInfo<Ending>& ending) {
                             return ending.param == Ending::Salir ? std::string("Salir") : std::string("Signal");
                         });

// qvx's own handling of an ending signal, in a program that holds records of
// a shared file which the file's header does not count yet when SIGTERM
// comes: the header counts them all once the program has ended by SIGTERM.
TEST(EndingSignal, StoresTheSharedCountsThenEndsByTheSignal)
{
    TempFolder scratch;
    RunningProgram signalled(scratch.Path(), 0, {QVX_SIGNALLED, "3"});
    gui::RunUntil([&]() { return signalled.Ended() || std::filesystem::exists(scratch.File("ready")); },
                  "the signalled program to be ready");
    ASSERT_FALSE(signalled.Ended()) << signalled.Errors();
    const std::string rates = scratch.File("iva.f");
    ASSERT_EQ(StaleCounts(scratch.Path()), std::vector<std::string>{rates + ": header 0, records 3"});

    kill(signalled.Pid(), SIGTERM);
    EXPECT_EQ(signalled.EndingSignal(), SIGTERM);
    EXPECT_EQ(RecordsOf(rates, sizeof(IVA)), 3u);
    EXPECT_EQ(StaleCounts(scratch.Path()), std::vector<std::string>{});
}

namespace
{

class IgnoredAtStart : public ProgramTest, public ::testing::WithParamInterface<int>
{
};

}  // namespace

// Started with a hang-up or Ctrl-C ignored (under nohup, as a background
// job), the program leaves it ignored: sent one, it goes on and ends as
// usual. A handled one would end it by that signal before the keys come.
TEST_P(IgnoredAtStart, TheSignalIsLeftIgnored)
{
    folder.Write("host.a", "[Configuration]\nCurrent=Centro\nCurrentDescription=Local del centro\n");
    RunningProgram qvx(folder.Path(), GetParam());
    const std::string window = qvx.Window("^QVX - Centro$");
    kill(qvx.Pid(), GetParam());
    EXPECT_EQ(qvx.ExitCodeAfterKeys(window, "ctrl+x"), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, IgnoredAtStart, ::testing::Values(SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int>& signal) {
                             return signal.param == SIGHUP ? std::string("HangUp") : std::string("Interrupt");
                         });

// The manual made at build time is a PDF that reads as the manual.
TEST(Manual, TheBuildMakesItFromItsText)
{
    std::string text = RunCommand({"pdftotext", std::string(QVX_BINARY_DIR) + "/app/qvx.pdf", "-"});
    EXPECT_NE(text.find("Manual del usuario"), std::string::npos);
    EXPECT_NE(text.find("Configuraciones"), std::string::npos);
    EXPECT_NE(text.find("Volver Stock a Cero"), std::string::npos);
}
