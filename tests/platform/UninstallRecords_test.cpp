// The uninstall-record store: what it saves reads back exactly, whatever the
// names and values hold; files written by anything else are read as far as
// they make sense; the file is replaced whole, in folders made on the way.
#include "platform/UninstallRecords.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/Environment.h"
#include "support/Files.h"

using platform::UninstallRecords;

TEST(UninstallRecords, WhatIsSavedLoadsBackTheSameWhateverItHolds)
{
    TempFolder folder;
    // None of the folders in this path exist yet, so Save has to create them.
    UninstallRecords saved(folder.File("new/folders/uninstall-records"));
    saved.All()["Vuduzav Corvana Tenzo"] = {{"DisplayName", "Vuduzav Corvana Tenzo"},
                                            {"UninstallString", "\"/home/ana/Mi QVX \xC3\xB1/setup\" /u"}};
    // Names and values that look like the format's own marks.
    saved.All()["[odd] ]name["] = {{"=a=b", "x=y]"}, {"[k", "\\x41 \\\\ \\"}, {"k]", ""}};
    // The length arguments keep the embedded NUL, which a plain C string would cut off: 8
    // characters in the name, 7 in the value.
    saved.All()[std::string("ctl\n\r\t\0\x7F", 8)] = {{"line\nbreak", std::string("v\r\n\0end", 7)}};
    // An empty product name with no values must survive the round trip too.
    saved.All()[""] = {};
    ASSERT_TRUE(saved.Save());

    UninstallRecords loaded(saved.Path());
    ASSERT_TRUE(loaded.Load());
    // The loaded map must equal the saved one exactly, names, values and empty entries alike.
    EXPECT_EQ(loaded.All(), saved.All());
    // Every line of the file is one mark or one value.
    std::string text = FileBytes(saved.Path());
    // Neither a carriage return nor a NUL appears in the file, so those bytes in names and values
    // must be written escaped.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.find('\0'), std::string::npos);
}

TEST(UninstallRecords, ReadsWhatAnythingWroteAsFarAsItMakesSense)
{
    struct Case
    {
        const char* what;
        std::string text;
        // Products maps each section name to its values.
        UninstallRecords::Products expected;
    } cases[] = {
        {"empty", "", {}},
        {"values before a section and without a name are skipped",
         "a=1\n[P]\n=2\nb\n[not a section\nc=3\r\n", {{"P", {{"c", "3"}}}}},
        {"a later value of the same name wins, sections merge", "[P]\nv=1\n[Q]\n[P]\nv=2\nw=\n",
         {{"P", {{"v", "2"}, {"w", ""}}}, {"Q", {}}}},
        {"an escape that is none stands for itself", "[P]\nv=\\q\\x4\\xZZ\\\n", {{"P", {{"v", "\\q\\x4\\xZZ\\"}}}}},
        {"escapes", "[P\\x5D]\nk\\x3D=a\\\\b\\x0A\n", {{"P]", {{"k=", "a\\b\n"}}}}},
        {"no newline at the end", "[P]\nv=1", {{"P", {{"v", "1"}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Lines before any section, lines without "=", an empty name and a "[" line with no
        // closing "]" are skipped, and a trailing "\r" is dropped; only a doubled backslash and \x
        // with two hex digits are escapes, and anything else is kept as written.
        EXPECT_EQ(platform::ParseUninstallRecords(c.text), c.expected);
    }
}

TEST(UninstallRecords, AMissingFileHoldsNothingAndAFolderInItsPlaceFails)
{
    TempFolder folder;
    UninstallRecords missing(folder.File("none"));
    missing.All()["stale"] = {};
    // Loading a missing file succeeds and clears what All() held before.
    EXPECT_TRUE(missing.Load());
    EXPECT_TRUE(missing.All().empty());

    std::filesystem::create_directories(folder.File("folder"));
    UninstallRecords notAFile(folder.File("folder"));
    // A folder at the path makes both Load and Save fail.
    EXPECT_FALSE(notAFile.Load());
    EXPECT_FALSE(notAFile.Save());
    // No temporary file is left behind.
    EXPECT_EQ(FolderNames(folder.Path()), (std::vector<std::string>{"folder"}));
}

TEST(UninstallRecords, SaveReplacesTheFileWholeKeepingItsPermissions)
{
    TempFolder folder;
    const std::string path = folder.Write("records", "[Old]\nv=1\n");
    ::chmod(path.c_str(), 0640);
    UninstallRecords records(path);
    ASSERT_TRUE(records.Load());
    records.All().erase("Old");
    records.All()["New"] = {{"v", "2"}};
    ASSERT_TRUE(records.Save());
    // The saved text is the section line, then each value line, then a blank line closing the
    // section.
    EXPECT_EQ(FileBytes(path), "[New]\nv=2\n\n");
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mode 0640 set on the file before is kept after the replacement.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // Only the records file remains, so no temporary was left behind.
    EXPECT_EQ(FolderNames(folder.Path()), (std::vector<std::string>{"records"}));
}

TEST(UninstallRecords, ThePlacesFollowTheXdgVariables)
{
    ScopedVariable home("HOME", "/home/ana");
    {
        ScopedVariable data("XDG_DATA_HOME", std::nullopt);
        ScopedVariable dirs("XDG_DATA_DIRS", std::nullopt);
        // With both XDG variables unset, the user path falls back to HOME's .local/share and the
        // system path to /usr/local/share.
        EXPECT_EQ(platform::UserUninstallRecordsPath(), "/home/ana/.local/share/qvx-setup/uninstall-records");
        EXPECT_EQ(platform::SystemUninstallRecordsPath(), "/usr/local/share/qvx-setup/uninstall-records");
    }
    ScopedVariable data("XDG_DATA_HOME", "/d");
    ScopedVariable dirs("XDG_DATA_DIRS", "/s1:/s2");
    EXPECT_EQ(platform::UserUninstallRecordsPath(), "/d/qvx-setup/uninstall-records");
    // Only the first entry of XDG_DATA_DIRS is used for the system path.
    EXPECT_EQ(platform::SystemUninstallRecordsPath(), "/s1/qvx-setup/uninstall-records");
    // The own path is the system one when the effective user id is 0, and the user one otherwise.
    EXPECT_EQ(platform::OwnUninstallRecordsPath(),
              ::geteuid() == 0 ? "/s1/qvx-setup/uninstall-records" : "/d/qvx-setup/uninstall-records");
}
