// Configuration folders on real files: the folder-name rule, info.cfg read
// and write, copying one file and a whole configuration, and the numbering of
// new configurations and copies. No window is open, so the error boxes go to
// standard error, where the tests read them.
#include <string>
#include <vector>

#include "app/AppFolder.h"
#include "app/ConfigurationFolders.h"
#include "base/TextConversion.h"
#include "support/CaptureOutput.h"

// The cases show what ConfigFolderName keeps: letters and digits stay, each other character
// becomes one underscore (a multibyte symbol gives one, not several), and ".cfg" is always
// appended, so the empty name maps to ".cfg".
TEST(ConfigFolderName, KeepsLettersAndDigitsAndReplacesEverythingElse)
{
    struct Case
    {
        const char* name;
        const char* folder;
    };
    // "Local 1" and "Local-1" map to the same folder, which is why the copy test below can use
    // "Local-1" as a target that already exists.
    const Case cases[] = {
        {"Local 1", "Local_1.cfg"},
        {"Local-1", "Local_1.cfg"},
        {"", ".cfg"},
        {"Default", "Default.cfg"},
        {"copia 1 de Centro", "copia_1_de_Centro.cfg"},
        // Letters beyond ASCII stay letters; symbols do not.
        {"A\xC3\xB1o \xC3\xA9xito", "A\xC3\xB1o_\xC3\xA9xito.cfg"},  // Año éxito
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9__.cfg"},            // café €
        // Letters that info.cfg cannot hold are not kept either.
        {"\xCE\xA9mega \xE4\xB8\xAD", "_mega__.cfg"},  // Ωmega 中
        // Path characters can never lead out of the application folder.
        {"../etc", "___etc.cfg"},
        {"a/b\\c", "a_b_c.cfg"},
        {"tab\there", "tab_here.cfg"},
    };
    for (const Case& c : cases) {
        // Streaming c.name into the failure message tells which row broke, since the loop gives no
        // other sign.
        EXPECT_EQ(ConfigFolderName(c.name), c.folder) << c.name;
        // The name as info.cfg gives it back leads to the same folder.
        EXPECT_EQ(ConfigFolderName(OemToUtf8(Utf8ToOem(c.name))), c.folder) << c.name;
    }
}

// HasConfigExtension compares case-sensitively and needs at least one character before ".cfg". A
// bare ".cfg" fails, so the folder that ConfigFolderName gives the empty name is not counted as a
// configuration.
TEST(ConfigFolderName, OnlyEntriesLongerThanTheExtensionAndEndingInItCount)
{
    struct Case
    {
        const char* entry;
        bool counts;
    };
    const Case cases[] = {{"Default.cfg", true}, {"x.cfg", true},   {".cfg", false},
                          {"Default.CFG", false}, {"cfg", false},  {"a.cfg.bak", false}};
    for (const Case& c : cases)
        EXPECT_EQ(HasConfigExtension(c.entry), c.counts) << c.entry;
}

using ConfigInfoTest = AppFolderTest;

// ReadConfigInfo takes CR LF or bare LF line ends, accepts a last line without an end and ignores
// lines past the second. It refuses a file of fewer than two lines. Lines of 511 characters are
// read, while 512 or more fail the whole read rather than being cut short.
TEST_F(ConfigInfoTest, ReadsTwoLinesWithEitherLineEndAndRefusesShortOrLongFiles)
{
    // 511 is the longest line the cases accept, and 512 is the shortest that is refused.
    const std::string line511(511, 'x');
    const std::string line512(512, 'x');
    struct Case
    {
        const char* what;
        std::string bytes;
        bool read;
        std::string name;
        std::string description;
    };
    const std::vector<Case> cases = {
        {"CR LF", "Centro\r\nLocal del centro\r\n", true, "Centro", "Local del centro"},
        {"bare LF", "Centro\nLocal del centro\n", true, "Centro", "Local del centro"},
        {"no end on the last line", "Centro\nLocal", true, "Centro", "Local"},
        {"empty description", "Centro\r\n\r\n", true, "Centro", ""},
        {"more lines than two", "Centro\r\nLocal\r\nsobra\r\n", true, "Centro", "Local"},
        {"code page 850", "Ca\xA4" "ada\r\nDep\xA2" "sito\r\n", true, "Ca\xC3\xB1" "ada", "Dep\xC3\xB3" "sito"},
        {"511 characters", line511 + "\r\n" + line511 + "\r\n", true, line511, line511},
        {"one line only", "Centro\r\n", false, "", ""},
        {"empty file", "", false, "", ""},
        {"512 characters in the name", line512 + "\r\nLocal\r\n", false, "", ""},
        {"512 characters in the description", "Centro\r\n" + line512 + "\r\n", false, "", ""},
        {"a much longer line", std::string(2000, 'y') + "\nLocal\n", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeConfiguration("c.cfg", c.bytes);
        // Both outputs start as "before", so a successful read is seen to overwrite them. After a
        // refused read they are not checked.
        Glib::ustring name = "before", description = "before";
        ASSERT_EQ(ReadConfigInfo("c.cfg", name, description), c.read);
        if (c.read) {
            EXPECT_EQ(name.raw(), c.name);
            EXPECT_EQ(description.raw(), c.description);
        }
    }
}

// An empty configuration folder, an info.cfg that is itself a folder, and a configuration folder
// that does not exist all make ReadConfigInfo return false.
TEST_F(ConfigInfoTest, MissingFileOrFolderReadsAsNoConfiguration)
{
    std::filesystem::create_directories(folder.File("empty.cfg"));
    std::filesystem::create_directories(folder.File("dir.cfg/info.cfg"));
    Glib::ustring name, description;
    EXPECT_FALSE(ReadConfigInfo("empty.cfg", name, description));
    EXPECT_FALSE(ReadConfigInfo("dir.cfg", name, description));
    EXPECT_FALSE(ReadConfigInfo("absent.cfg", name, description));
}

// WriteConfigInfo replaces the old two lines. It converts its UTF-8 arguments to code page 850 and
// ends each line with CR LF, and ReadConfigInfo turns them back into the same UTF-8 text.
TEST_F(ConfigInfoTest, WritesBothLinesInCodePage850WithCrLfAndReadsThemBack)
{
    MakeConfiguration("Ca_ada.cfg", "old\r\nold\r\n");
    ASSERT_TRUE(WriteConfigInfo("Ca_ada.cfg", "Ca\xC3\xB1" "ada", "Dep\xC3\xB3" "sito norte"));
    EXPECT_EQ(Read("Ca_ada.cfg/info.cfg"), "Ca\xA4" "ada\r\nDep\xA2" "sito norte\r\n");

    Glib::ustring name, description;
    ASSERT_TRUE(ReadConfigInfo("Ca_ada.cfg", name, description));
    EXPECT_EQ(name, "Ca\xC3\xB1" "ada");
    EXPECT_EQ(description, "Dep\xC3\xB3" "sito norte");
    // Nothing is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.File("Ca_ada.cfg")),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(ConfigInfoTest, AnUnwritableInfoFileIsReportedAndTheProgramGoesOn)
{
    // info.cfg that is a folder cannot be replaced, even by root; a missing
    // configuration folder cannot take one at all.
    std::filesystem::create_directories(folder.File("blocked.cfg/info.cfg"));
    struct Case
    {
        const char* folder;
    };
    // For each target, the message names the path as the target joined with "/info.cfg". The
    // checks after the loop show that the blocked folder stays a folder, with no other entry
    // beside it, and that no folder is made for the absent one.
    for (const char* target : {"blocked.cfg", "absent.cfg"}) {
        SCOPED_TRACE(target);
        CaptureOutput errors(2);
        EXPECT_FALSE(WriteConfigInfo(target, "Nuevo", "Nuevo"));
        EXPECT_EQ(errors.Text(), std::string("No se pudo crear \"") + target + "/info.cfg\"");
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder.File("blocked.cfg/info.cfg")));
    EXPECT_FALSE(Exists("absent.cfg"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.File("blocked.cfg")),
                            std::filesystem::directory_iterator()),
              1);
}

using CopyConfigFileTest = AppFolderTest;

// Because 7 and 256 share no factor, i * 7 % 256 runs through all 256 byte values before
// repeating. The 70000-byte copy is therefore compared on every byte value.
TEST_F(CopyConfigFileTest, CopiesEveryByteOrSaysWhyNot)
{
    std::string bytes;
    for (int i = 0; i < 70000; ++i)
        bytes += static_cast<char>(i * 7 % 256);
    folder.Write("source.f", bytes);
    std::filesystem::create_directories(folder.File("sub"));

    {
        CaptureOutput errors(2);
        EXPECT_TRUE(CopyConfigFile("source.f", "copy.f"));
        EXPECT_EQ(errors.Text(), "");
        EXPECT_EQ(Read("copy.f"), bytes);
    }
    struct Case
    {
        const char* source;
        const char* target;
        const char* message;
    };
    // A missing source and a source that is a folder are both reported as unopenable. A target
    // inside a missing folder is reported as not creatable. In every case no target file is left
    // behind.
    const Case cases[] = {
        {"absent.f", "t1.f", "No se pudo abrir \"absent.f\" para copiar"},
        {"sub", "t2.f", "No se pudo abrir \"sub\" para copiar"},
        {"source.f", "nowhere/t3.f", "No se pudo crear \"nowhere/t3.f\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        CaptureOutput errors(2);
        EXPECT_FALSE(CopyConfigFile(c.source, c.target));
        EXPECT_EQ(errors.Text(), c.message);
        EXPECT_FALSE(Exists(c.target));
    }
}

using CopyConfigurationTest = AppFolderTest;

// The call is made from inside the source folder and leaves the working directory at the
// application folder. Every file is copied byte for byte, including a ".bak" file and data with a
// NUL. The copy's info.cfg gives the new name as both its name and its description.
TEST_F(CopyConfigurationTest, TheCopyHoldsEveryFileAndNamesItselfInInfoCfg)
{
    MakeConfiguration("Centro.cfg", Info("Centro", "Local del centro"));
    folder.Write("Centro.cfg/plu.f", std::string("PLU\0data", 8));
    folder.Write("Centro.cfg/stock.f.bak", "backup");
    ChangeDirectory(folder.File("Centro.cfg"));

    ASSERT_TRUE(CopyConfiguration("Centro.cfg", "copia 1 de Centro"));
    EXPECT_EQ(Here(), folder.Path());
    EXPECT_EQ(Read("copia_1_de_Centro.cfg/plu.f"), std::string("PLU\0data", 8));
    EXPECT_EQ(Read("copia_1_de_Centro.cfg/stock.f.bak"), "backup");
    EXPECT_EQ(Read("copia_1_de_Centro.cfg/info.cfg"), Info("copia 1 de Centro", "copia 1 de Centro"));
    // The source is as it was.
    EXPECT_EQ(Read("Centro.cfg/info.cfg"), Info("Centro", "Local del centro"));
}

// A subfolder of the configuration is reported once and skipped, yet CopyConfiguration still
// returns true, with the other files and the new info.cfg in place.
TEST_F(CopyConfigurationTest, ASubfolderIsReportedAndTheRestIsCopied)
{
    MakeConfiguration("Centro.cfg", Info("Centro", "x"));
    folder.Write("Centro.cfg/plu.f", "plu");
    std::filesystem::create_directories(folder.File("Centro.cfg/3.12.z"));

    CaptureOutput errors(2);
    ASSERT_TRUE(CopyConfiguration("Centro.cfg", "Otro"));
    EXPECT_EQ(errors.Text(), "No se pudo abrir \"Centro.cfg/3.12.z\" para copiar");
    EXPECT_EQ(Read("Otro.cfg/plu.f"), "plu");
    EXPECT_FALSE(Exists("Otro.cfg/3.12.z"));
    EXPECT_EQ(Read("Otro.cfg/info.cfg"), Info("Otro", "Otro"));
}

// Each failure returns false and prints exactly one message. Even so, the working directory moves
// out of the source folder into the application folder, as the check after each call shows.
TEST_F(CopyConfigurationTest, FailsWithoutTouchingAnythingWhenTheTargetExistsOrTheSourceIsMissing)
{
    MakeConfiguration("Centro.cfg", Info("Centro", "x"));
    folder.Write("Centro.cfg/plu.f", "centro");
    MakeConfiguration("Local_1.cfg", Info("Local 1", "primero"));
    folder.Write("Local_1.cfg/plu.f", "local");

    struct Case
    {
        const char* what;
        const char* source;
        const char* target;
        const char* message;
    };
    const Case cases[] = {
        // "Local-1" has the folder of "Local 1".
        {"target folder exists", "Centro.cfg", "Local-1", "No se pudo crear \"Local_1.cfg\""},
        {"source missing", "Default.cfg", "nueva1", "No se pudo abrir \"Default.cfg\" para copiar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChangeDirectory(folder.File("Centro.cfg"));
        CaptureOutput errors(2);
        EXPECT_FALSE(CopyConfiguration(c.source, c.target));
        EXPECT_EQ(errors.Text(), c.message);
        EXPECT_EQ(Here(), folder.Path());
    }
    // The configuration that was already there keeps its info.cfg and plu.f, and neither failed
    // call leaves a folder for its target.
    EXPECT_EQ(Read("Local_1.cfg/info.cfg"), Info("Local 1", "primero"));
    EXPECT_EQ(Read("Local_1.cfg/plu.f"), "local");
    EXPECT_FALSE(Exists("nueva1.cfg"));
    EXPECT_FALSE(Exists("Default.cfg"));
}

// NewConfigName takes "nueva" plus the lowest number whose ".cfg" folder is not among the entries.
// CopyConfigName takes "copia N de" plus the source name, with the lowest N whose ConfigFolderName
// is absent. Gaps are filled (nueva2 between 1 and 3), and an entry without ".cfg" is not counted.
TEST(ConfigNumbering, NewAndCopyTakeTheFirstFreeNumber)
{
    struct Case
    {
        // A null source selects NewConfigName, and any other value selects CopyConfigName.
        const char* source;  // null: a new configuration
        std::vector<std::string> entries;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, {".", "..", "Default.cfg"}, "nueva1"},
        {nullptr, {"nueva1.cfg", "nueva3.cfg"}, "nueva2"},
        {nullptr, {"nueva1.cfg", "nueva2.cfg", "nueva2"}, "nueva3"},
        {"Centro", {"Centro.cfg"}, "copia 1 de Centro"},
        {"Centro", {"Centro.cfg", "copia_1_de_Centro.cfg"}, "copia 2 de Centro"},
        {"copia 1 de Centro", {"copia_1_de_Centro.cfg"}, "copia 1 de copia 1 de Centro"},
        // Only folders count: a name another row shows under another folder
        // does not.
        {"Local 1", {"Local_1.cfg", "copia_1_de_Local_1.cfg", "copia_2_de_Local_1"}, "copia 2 de Local 1"},
    };
    for (const Case& c : cases) {
        // The entries are plain names passed in a vector, so no folder on disk is read and the
        // test needs no fixture.
        Glib::ustring got = c.source == nullptr ? NewConfigName(c.entries) : CopyConfigName(c.source, c.entries);
        EXPECT_EQ(got, c.expected);
    }
}
