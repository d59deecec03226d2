// What a run of setup does, decided from whole arguments; the command lines
// the uninstall record keeps; which folders may be installed into, and which
// recorded folders may be removed.
#include <filesystem>

#include <gtest/gtest.h>

#include "setup/CSetupDlg.h"
#include "setup/SetupServices.h"
#include "support/Environment.h"
#include "support/Files.h"

// Without a record every case installs; with one, only an argument exactly equal to "/u" or "/d"
// is a switch, not "/U", "/u " or a path containing one, and "/u" wins when both are given.
TEST(SetupDecision, OnlyWholeArgumentsAreSwitchesAndOnlyForARecordedProduct)
{
    struct Case
    {
        std::vector<std::string> arguments;
        bool recorded;
        SetupRun run;
    } cases[] = {
        {{}, false, SetupRun::Install},
        {{"/d"}, false, SetupRun::Install},
        {{"/u"}, false, SetupRun::Install},
        {{}, true, SetupRun::AlreadyInstalled},
        {{"/u"}, true, SetupRun::StartUninstall},
        {{"/d"}, true, SetupRun::FinishUninstall},
        {{"/d", "/u"}, true, SetupRun::StartUninstall},
        {{"/U"}, true, SetupRun::AlreadyInstalled},
        // The switches inside other text are no switches.
        {{"/usr/dir"}, true, SetupRun::AlreadyInstalled},
        {{"/home/ana/u/dir", "x/d"}, true, SetupRun::AlreadyInstalled},
        {{"/u "}, true, SetupRun::AlreadyInstalled},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& argument : c.arguments)
            shown += "[" + argument + "]";
        // Brackets around each argument keep blanks visible in a failure's trace, so "[/u ]" is
        // told apart from "[/u]".
        SCOPED_TRACE(shown + (c.recorded ? " recorded" : " not recorded"));
        EXPECT_EQ(DecideRun(c.arguments, c.recorded), c.run);
    }
}

// Each list is joined with QuoteArgument and single blanks, compared with the expected line, then
// split back: bare words stay as they are, a word with a blank is quoted, quotes and backslashes
// get a backslash, and an empty argument becomes "".
TEST(SetupDecision, ACommandLineSplitsBackIntoTheArgumentsItWasMadeOf)
{
    struct Case
    {
        std::vector<std::string> arguments;
        std::string line;
    } cases[] = {
        {{"/opt/QVX/setup", "/u"}, "/opt/QVX/setup /u"},
        {{"/home/ana/Mi QVX \xC3\xB1/setup", "/u"}, "\"/home/ana/Mi QVX \xC3\xB1/setup\" /u"},
        {{"/a \"b\"/c\\d/setup", "/u"}, "\"/a \\\"b\\\"/c\\\\d/setup\" /u"},
        {{"", "x"}, "\"\" x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string line;
        for (const std::string& argument : c.arguments)
            line += (line.empty() ? "" : " ") + QuoteArgument(argument);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(SplitCommandLine(line), c.arguments);
    }
    // As a user may have typed it: blanks around, a quote in mid-word.
    EXPECT_EQ(SplitCommandLine("  \"/a b\"/c   /u  "), (std::vector<std::string>{"/a b/c", "/u"}));
}

class InstallationFolders : public ::testing::Test
{
protected:
    TempFolder root;
    // These are built after root because members are initialised in declaration order, so
    // root.File can be called here; they put home and its XDG data and config folders inside the
    // temporary folder.
    ScopedVariable home{"HOME", root.File("home")};
    ScopedVariable data{"XDG_DATA_HOME", root.File("home/.local/share")};
    ScopedVariable config{"XDG_CONFIG_HOME", root.File("home/.config")};
};

TEST_F(InstallationFolders, OnlyAnAbsoluteCreatableFolderOutsideTheSystemsFoldersIsTaken)
{
    // Desktop is made so that the case for home/Desktop names an existing folder below the test's
    // home.
    std::filesystem::create_directories(root.File("home/Desktop"));
    // A regular file named "a file" makes creating "a file/QVX" fail, which gives the last case
    // its "no es un directorio" message.
    root.Write("a file", "");
    struct Case
    {
        std::string folder;
        std::string problem;  // the start of the message, "" when taken
    } cases[] = {
        {root.File("Mi QVX \xC3\xB1/QVX"), ""},
        {root.File("home/QVX/"), ""},
        {"/opt/QVX", ""},
        {"", "Directorio de instalación no válido (debe ser un camino absoluto)"},
        {"QVX", "Directorio de instalación no válido (debe ser un camino absoluto)"},
        {root.File("a/../QVX"), "Directorio de instalación no válido (debe ser un camino absoluto)"},
        {root.File("50%"), "Directorio de instalación no válido (contiene caracteres no admitidos)"},
        {root.File("tab\there"), "Directorio de instalación no válido (contiene caracteres no admitidos)"},
        {root.File("\xF1"), "Directorio de instalación no válido (contiene caracteres no admitidos)"},
        {"/", "No se puede instalar en un directorio del sistema"},
        {"//", "No se puede instalar en un directorio del sistema"},
        {"/usr", "No se puede instalar en un directorio del sistema"},
        {"/usr/local/bin", "No se puede instalar en un directorio del sistema"},
        {"/home/ana", "No se puede instalar en un directorio del sistema"},
        {"/etc/qvx", "No se puede instalar en un directorio del sistema"},
        {root.File("home"), "No se puede instalar en un directorio del sistema"},
        {root.File("home/"), "No se puede instalar en un directorio del sistema"},
        {root.File("home/Desktop"), "No se puede instalar en un directorio del sistema"},
        {root.File("home/.local/share"), "No se puede instalar en un directorio del sistema"},
        {root.File("a file/QVX"), "No se puede crear el directorio de instalación " + root.File("a file/QVX") +
                                      " (" + root.File("a file") + ": no es un directorio)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        std::string problem = InstallationFolderProblem(c.folder);
        // Only the start of the message is compared, as the expected texts are prefixes; the
        // emptiness check after it is still needed, since for an expected "" the prefix check
        // passes whatever the message is.
        EXPECT_EQ(problem.substr(0, c.problem.size()), c.problem);
        EXPECT_EQ(problem.empty(), c.problem.empty()) << problem;
    }
}

TEST_F(InstallationFolders, ARecordedFolderIsRemovedOnlyWhenItIsAnInstallationReachedWithoutLinks)
{
    namespace fs = std::filesystem;
    // The tree holds an installation at real/QVX, a folder bare with no setup, and the fixture's
    // home with a setup; link points at real, so link/QVX reaches the same installation through a
    // symlink, and "linked setup" holds only a symlink to a setup, which the cases count as no
    // setup.
    for (const char* folder : {"real/QVX", "bare", "home"})
        fs::create_directories(root.File(folder));
    for (const char* setup : {"real/QVX/setup", "home/setup"})
        root.Write(setup, "setup");
    fs::create_directory_symlink(root.File("real"), root.File("link"));
    fs::create_directories(root.File("linked setup"));
    fs::create_symlink(root.File("real/QVX/setup"), root.File("linked setup/setup"));
    struct Case
    {
        std::string folder;
        std::string problem;
    } cases[] = {
        {root.File("real/QVX"), ""},
        {root.File("link/QVX"), "se llega a él por un enlace simbólico"},
        {root.File("bare"), "no contiene el programa de instalación"},
        {root.File("linked setup"), "no contiene el programa de instalación"},
        {root.File("gone"), "no existe"},
        {root.File("home"), "es un directorio del sistema"},
        {root.File("real/QVX/"), "no es un directorio de instalación"},
        {root.File("real/../real/QVX"), "no es un directorio de instalación"},
        {"real/QVX", "no es un directorio de instalación"},
        {"", "no es un directorio de instalación"},
        {"/", "es un directorio del sistema"},
        {"/usr", "es un directorio del sistema"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // Here the whole problem text must match, "" meaning the folder may be removed; a trailing
        // slash, a ".." step, a relative path or an empty path each count as no installation
        // folder.
        EXPECT_EQ(RecordedFolderProblem(c.folder), c.problem);
    }
}
