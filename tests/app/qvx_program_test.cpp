// The real program, started as a user starts it in a laid-out application
// folder on the test's X display: its exit codes, its first window and title,
// and what it leaves in host.a. Its windows are found and driven through
// xdotool, by the program's process id, so other tests' windows on the same
// display never get in the way.
#include <string>
#include <vector>

#include <glib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include "app/AppFolder.h"
#include "base/IniFile.h"
#include "store/Catalogue.h"
#include "support/GuiTest.h"
#include "support/RunCommand.h"

namespace
{

const std::string Program = std::string(QVX_BINARY_DIR) + "/app/qvx";

// The program running in a folder, with its standard error kept.
class RunningProgram
{
public:
    explicit RunningProgram(const std::string& folder)
    {
        gchar* argv[] = {const_cast<gchar*>(Program.c_str()), nullptr};
        GError* error = nullptr;
        gint errorPipe = -1;
        // The program's output must not keep the test runner's pipe open,
        // and it dies with the test, should the test end first.
        started = g_spawn_async_with_pipes(
            folder.c_str(), argv, nullptr, GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL),
            [](gpointer) { prctl(PR_SET_PDEATHSIG, SIGKILL); }, nullptr, &pid, nullptr, nullptr, &errorPipe,
            &error);
        if (!started) {
            ADD_FAILURE() << "qvx did not start: " << error->message;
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

// The manual made at build time is a PDF that reads as the manual.
TEST(Manual, TheBuildMakesItFromItsText)
{
    std::string text = RunCommand({"pdftotext", std::string(QVX_BINARY_DIR) + "/app/qvx.pdf", "-"});
    EXPECT_NE(text.find("Manual del usuario"), std::string::npos);
    EXPECT_NE(text.find("Configuraciones"), std::string::npos);
    EXPECT_NE(text.find("Volver Stock a Cero"), std::string::npos);
}
