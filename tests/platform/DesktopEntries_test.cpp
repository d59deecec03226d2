// Desktop entries: the desktop folder as the user's XDG folders name it, and
// entries that desktop-file-validate accepts and that start the program in
// its folder, also for paths with blanks, quotes and other marks.
#include "platform/DesktopEntries.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/Environment.h"
#include "support/Files.h"
#include "support/RunCommand.h"

TEST(DesktopEntries, TheDesktopFolderIsTheOneTheUsersXdgFoldersName)
{
    TempFolder config;
    ScopedVariable home("HOME", "/home/ana");
    ScopedVariable xdg("XDG_CONFIG_HOME", config.Path());
    struct Case
    {
        const char* dirs;  // user-dirs.dirs, or null for none
        const char* expected;
    } cases[] = {
        {nullptr, "/home/ana/Desktop"},
        {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Escritorio\"\n", "/home/ana/Escritorio"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/x\"\n  XDG_DESKTOP_DIR=\"/srv/mesa de trabajo/\"\n", "/srv/mesa de trabajo"},
        {"XDG_DESKTOP_DIR=\"$HOME/Mi \\\"escritorio\\\"\"\n", "/home/ana/Mi \"escritorio\""},
        {"XDG_DESKTOP_DIR=\"relativo\"\n", "/home/ana/Desktop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dirs ? c.dirs : "no user-dirs.dirs");
        std::filesystem::remove(config.File("user-dirs.dirs"));
        if (c.dirs)
            config.Write("user-dirs.dirs", c.dirs);
        EXPECT_EQ(platform::DesktopFolder(), c.expected);
    }
    ScopedVariable data("XDG_DATA_HOME", "/datos");
    EXPECT_EQ(platform::ProgramsMenuFolder(), "/datos/applications");
}

TEST(DesktopEntries, AnEntryIsValidAndStartsTheProgramInItsFolder)
{
    TempFolder folder;
    const std::string odd = folder.File("Mi QVX \xC3\xB1 \"50\" $x `y` \\z");
    std::filesystem::create_directories(odd);
    // The program notes where it runs and how it was called.
    const std::string program = odd + "/qvx";
    WriteFileBytes(program, "#!/bin/sh\npwd > \"$0.ran.part\"; echo \"$0\" >> \"$0.ran.part\"; "
                            "mv \"$0.ran.part\" \"$0.ran\"\n");
    ::chmod(program.c_str(), 0755);
    platform::DesktopEntry entry{"QVX", "Vuduzav Corvana Tenzo", program, odd, odd + "/qvx.ico"};
    const std::string path = folder.File("QVX.desktop");
    ASSERT_TRUE(platform::WriteDesktopEntry(path, entry));

    // The validator prints nothing and ends with 0 only for a valid entry.
    EXPECT_EQ(RunCommand({"sh", "-c", "desktop-file-validate \"$0\" 2>&1; echo $?", path}), "0\n");
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);

    // Launched the way desktops launch entries (GLib's reading of it; GLib
    // looks for the program before it turns "%%" into '%', so no '%' here).
    RunCommand({"gio", "launch", path});
    for (int polls = 0; polls < 3000 && !std::filesystem::exists(program + ".ran"); ++polls)
        ::usleep(10000);  // not a measure: only spares the CPU between polls
    EXPECT_EQ(FileBytes(program + ".ran"), odd + "\n" + program + "\n");
}
