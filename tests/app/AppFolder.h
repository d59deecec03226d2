// A fresh application folder under /tmp for one test: it becomes the working
// directory and ApplicationFolder while the test runs, with helpers to lay out
// configuration folders and read back what the program left there.
#pragma once

#include <filesystem>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "base/FileSystem.h"
#include "store/DataFile.h"
#include "store/DatafileRegistry.h"
#include "support/RecordStore.h"

// Bytes of an info.cfg (code page 850): the configuration's name and
// description.
inline std::string Info(const std::string& name, const std::string& description)
{
    return name + "\r\n" + description + "\r\n";
}

class AppFolderTest : public ::testing::Test
{
protected:
    // A configuration folder with the given info.cfg bytes.
    void MakeConfiguration(const std::string& folderName, const std::string& infoBytes)
    {
        std::filesystem::create_directories(folder.File(folderName));
        folder.Write(folderName + "/info.cfg", infoBytes);
    }
    // The preferences file that opening a configuration reads, made empty
    // the way the store makes a missing one, so no warning interrupts.
    void MakePreferences(const std::string& relative)
    {
        std::string here = CurrentDirectory();
        ASSERT_TRUE(ChangeDirectory(folder.File(relative)));
        GetDataFile<Preference>(false);
        CloseAllDatafiles();
        ChangeDirectory(here);
    }
    bool Exists(const std::string& relative) const
    {
        std::error_code ignored;
        return std::filesystem::exists(std::filesystem::symlink_status(folder.File(relative), ignored));
    }
    std::string Read(const std::string& relative) const { return folder.Read(relative); }
    std::string Here() const { return CurrentDirectory(); }

    AppFolder folder;
};
