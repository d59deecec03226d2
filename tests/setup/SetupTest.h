// The installer's tests run with HOME, the XDG folders and TMPDIR in a fresh
// folder, and with stand-ins for the package tools first on PATH: a
// dpkg-query that answers from a folder of package versions, and an apt-get
// that notes each call, ends with the code a test asks for, and installs or
// removes in that folder; asked to simulate a removal, it changes nothing,
// notes nothing, and names the package with the installed packages that
// need it, as apt-get names what a removal takes with it. Programs are run
// for real and their boxes answered through xdotool; the test process is a
// child subreaper, so that the processes a program leaves running (the
// uninstaller's second step, qvx started from a desktop entry) are its
// children and can be waited for.
#pragma once

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "platform/ChildProcesses.h"
#include "platform/UninstallRecords.h"
#include "setup/SetupServices.h"
#include "support/Environment.h"
#include "support/Files.h"
#include "support/GuiTest.h"
#include "support/RunCommand.h"

namespace fs = std::filesystem;

inline const std::string Medium = std::string(QVX_BINARY_DIR) + "/medium";

// Every file below the folder, by its path relative to it, with its bytes.
inline std::vector<std::pair<std::string, std::string>> FilesBelow(const std::string& folder)
{
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.emplace_back(fs::relative(entry.path(), folder).string(), FileBytes(entry.path().string()));
    std::sort(files.begin(), files.end());
    return files;
}

// desktop-file-validate's verdict: "" for a valid entry.
inline std::string DesktopEntryProblems(const std::string& path)
{
    return RunCommand({"sh", "-c", "desktop-file-validate \"$0\" 2>&1 || echo invalid", path});
}

// A value of a desktop entry's line "key=".
inline std::string EntryValue(const std::string& path, const std::string& key)
{
    std::string text = FileBytes(path);
    size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos)
        return std::string();
    at += key.size() + 2;
    return text.substr(at, text.find('\n', at) - at);
}

// A program started by the test, its exit awaited and its windows driven.
class RunningProgram
{
public:
    explicit RunningProgram(const std::vector<std::string>& arguments) : name(arguments.at(0))
    {
        started = platform::StartProgram(arguments, pid);
    }
    // A process this one became the parent of.
    explicit RunningProgram(pid_t adopted) : pid(adopted), started(true)
    {
        name = FileBytes("/proc/" + std::to_string(pid) + "/cmdline");
    }
    ~RunningProgram()
    {
        if (started && !ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    bool Started() const { return started; }
    pid_t Pid() const { return pid; }

    bool Ended()
    {
        if (!ended && ::waitpid(pid, &status, WNOHANG) == pid)
            ended = true;
        return ended;
    }
    int ExitCode()
    {
        gui::RunUntil([this] { return Ended(); }, name + " to end");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The program's shown window whose title matches the pattern; "" when
    // the program ended first.
    std::string Window(const std::string& pattern)
    {
        std::string id;
        gui::RunUntil(
            [&] {
                if (Ended())
                    return true;
                id = RunCommand({"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(pid),
                                 "--name", pattern});
                if (id.empty())
                    g_usleep(20000);  // not a measure: only spares the CPU between polls
                return !id.empty();
            },
            "a window named " + pattern);
        return id.substr(0, id.find('\n'));
    }
    // Presses the keys in the window named by the pattern, again and again
    // (a key sent before the toolkit listened is lost) until the window is
    // gone: missing from several searches in a row, since a search fails
    // now and then while other windows of the display come and go.
    void Press(const std::string& pattern, const std::string& keys)
    {
        PressRepeatedly(pattern, keys, [](unsigned missing) { return missing >= 10; }, "to go");
    }
    // The same until the program has ended; its exit code.
    int PressUntilEnd(const std::string& pattern, const std::string& keys)
    {
        PressRepeatedly(pattern, keys, [](unsigned) { return false; }, "to end the program");
        return ExitCode();
    }
    // The same until done() holds, for keys whose effect is to be seen
    // elsewhere; done() is asked before each press, so keys that make
    // something are not pressed again once it is made.
    void PressUntil(const std::string& pattern, const std::string& keys, const std::function<bool()>& done,
                    const std::string& what)
    {
        PressRepeatedly(pattern, keys, [&](unsigned) { return done(); }, what);
    }

    // Presses the keys (blank-separated) once, one after the other, in a
    // window known to be listening.
    void PressOnce(const std::string& pattern, const std::string& keys)
    {
        std::string window = Window(pattern);
        ASSERT_FALSE(window.empty()) << name << " ended without a window named " << pattern;
        std::vector<std::string> command = {"xdotool", "key", "--window", window};
        for (size_t start = 0; start < keys.size();) {
            size_t blank = std::min(keys.find(' ', start), keys.size());
            if (blank > start)
                command.push_back(keys.substr(start, blank - start));
            start = blank + 1;
        }
        RunCommand(command);
    }

private:
    // finished: told how many searches in a row missed the window.
    void PressRepeatedly(const std::string& pattern, const std::string& keys,
                         const std::function<bool(unsigned missing)>& finished, const std::string& what)
    {
        std::string window = Window(pattern);
        ASSERT_FALSE(window.empty()) << name << " ended without a window named " << pattern;
        unsigned polls = 0, missing = 0;
        gui::RunUntil(
            [&] {
                if (Ended())
                    return true;
                bool shown = RunCommand({"xdotool", "search", "--all", "--onlyvisible", "--pid",
                                         std::to_string(pid), "--name", pattern})
                                 .find(window) != std::string::npos;
                missing = shown ? 0 : missing + 1;
                if (finished(missing))
                    return true;
                if (polls++ % 25 == 0)
                    RunCommand({"xdotool", "key", "--window", window, keys});
                g_usleep(20000);  // not a measure: only spares the CPU between polls
                return false;
            },
            "the window " + pattern + " of " + name + " after " + keys + " " + what);
    }

    std::string name;
    pid_t pid = 0;
    bool started = false;
    bool ended = false;
    int status = 0;
};

class SetupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::BecomeChildSubreaper());
        for (const char* folder : {"home/.local/share", "home/.config", "system", "tmp", "bin", "packages"})
            fs::create_directories(root.File(folder));
        Set("HOME", Home());
        Set("XDG_DATA_HOME", Home() + "/.local/share");
        Set("XDG_CONFIG_HOME", Home() + "/.config");
        Set("XDG_DATA_DIRS", root.File("system"));
        Set("TMPDIR", root.File("tmp"));
        const char* path = std::getenv("PATH");
        Set("PATH", root.File("bin") + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
        WriteStandIns();
        // Both runtimes are there in versions that will do; gtkmm needs GTK.
        SetPackage("libgtk2.0-0", "2.24.33-2+deb12u1");
        SetPackage("libgtkmm-2.4-1v5", "1:2.24.5-4+b1");
        SetNeededBy("libgtk2.0-0", {"libgtkmm-2.4-1v5"});
    }

    // A test that failed before it took over a program it adopted must not
    // leave it running: it would hold the test's output open, and the run
    // would wait for it until its time-out.
    void TearDown() override
    {
        for (pid_t child : platform::ChildrenOfThisProcess()) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }

    std::string Home() const { return root.File("home"); }
    std::string Packages(const std::string& name) const { return root.File("packages/" + name); }
    // "" for a package that is not installed.
    void SetPackage(const std::string& package, const std::string& version)
    {
        if (version.empty())
            fs::remove(Packages(package));
        else
            WriteFileBytes(Packages(package), version);
    }
    // The packages that need the package: a removal takes those installed.
    void SetNeededBy(const std::string& package, const std::vector<std::string>& others)
    {
        std::string lines;
        for (const std::string& other : others)
            lines += other + "\n";
        WriteFileBytes(Packages("needs." + package), lines);
    }
    // apt-get <verb> of the package ends with this code.
    void SetPackageToolExit(const std::string& verb, const std::string& package, int code)
    {
        WriteFileBytes(Packages(verb + "." + package + ".exit"), std::to_string(code));
    }
    // apt-get for the package leaves this shell command running in the
    // background when it ends.
    void SetPackageToolLeftover(const std::string& package, const std::string& command)
    {
        WriteFileBytes(Packages("leftover." + package), command);
    }
    // One line per call: "<verb> <package>".
    std::string PackageToolCalls() const { return FileBytes(root.File("packages/apt-get.log")); }

    platform::UninstallRecords::Values Record() const
    {
        platform::UninstallRecords records(platform::OwnUninstallRecordsPath());
        records.Load();
        auto found = records.All().find(ProductName);
        return found == records.All().end() ? platform::UninstallRecords::Values() : found->second;
    }
    std::string MenuEntry() const { return Home() + "/.local/share/applications/Vuduzav Corvana Tenzo/QVX.desktop"; }
    std::string DesktopEntry() const { return Home() + "/Desktop/QVX.desktop"; }

    // The children this process got since `before`.
    static std::vector<pid_t> NewChildren(const std::vector<pid_t>& before)
    {
        std::vector<pid_t> found;
        for (pid_t child : platform::ChildrenOfThisProcess())
            if (std::find(before.begin(), before.end(), child) == before.end())
                found.push_back(child);
        return found;
    }

    TempFolder root;

private:
    void Set(const std::string& name, const std::string& value)
    {
        variables.push_back(std::make_unique<ScopedVariable>(name, value));
    }
    void WriteStandIns()
    {
        const std::string packages = root.File("packages");
        WriteFileBytes(root.File("bin/dpkg-query"),
                       "#!/bin/sh\n"
                       "p='" + packages + "'\n"
                       "if [ -f \"$p/$3\" ]; then printf 'install ok installed\\t%s' \"$(cat \"$p/$3\")\"; exit 0; fi\n"
                       "echo \"dpkg-query: no packages found matching $3\" >&2; exit 1\n");
        WriteFileBytes(root.File("bin/apt-get"),
                       "#!/bin/sh\n"
                       "p='" + packages + "'\n"
                       "verb=$1; package=$4\n"
                       "if [ \"$2\" = --simulate ]; then\n"
                       "  for q in \"$package\" $(cat \"$p/needs.$package\" 2>/dev/null); do\n"
                       "    [ -f \"$p/$q\" ] && echo \"Remv $q [$(cat \"$p/$q\")]\"\n"
                       "  done\n"
                       "  exit 0\n"
                       "fi\n"
                       "echo \"$verb $package\" >> \"$p/apt-get.log\"\n"
                       "if [ -f \"$p/leftover.$package\" ]; then sh \"$p/leftover.$package\" </dev/null >/dev/null 2>&1 & fi\n"
                       "code=0; [ -f \"$p/$verb.$package.exit\" ] && code=$(cat \"$p/$verb.$package.exit\")\n"
                       "[ \"$code\" = 0 ] || exit \"$code\"\n"
                       "case $verb in\n"
                       "  install) echo 99 > \"$p/$package\" ;;\n"
                       "  remove) rm -f \"$p/$package\" ;;\n"
                       "esac\n");
        for (const char* tool : {"bin/dpkg-query", "bin/apt-get"})
            ::chmod(root.File(tool).c_str(), 0755);
    }

    std::vector<std::unique_ptr<ScopedVariable>> variables;
};
