/*
 * Tests IniFile, which reads "[section]" and "key=value" lines into a map from sections to keys,
 * answers typed lookups with defaults, and writes the map back sorted. Load records the path even
 * when it fails, and merges into what is already held; Save writes to that recorded path. Save
 * writes a temporary file beside the old one and renames it over it; where no new file can be
 * created, it rewrites the file in place. Lines go through CleanLine, ParseSection and
 * ParseKeyValue, which work through the shared field splitter and must leave its default set in
 * place. Results are mostly checked by comparing whole maps from AllSections.
 */
#include "base/IniFile.h"

#include "base/FieldSplitter.h"
#include "base/Errors.h"
#include "support/CaptureOutput.h"
#include "support/Files.h"
#include "support/NoNewFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

class IniFileTest : public testing::Test {
protected:
    // Loads the text as host.a of the test's folder into ini.
    bool LoadText(const std::string& text)
    {
        // folder.Write returns the path of the file it wrote, and Load takes it.
        return ini.Load(folder.Write("host.a", text));
    }

    TempFolder folder;
    IniFile ini;
};

}  // namespace

TEST_F(IniFileTest, KeyValueLinesAsTheFormatReadsThem)
{
    struct Case {
        const char* line;
        const char* key;    // null: nothing stored
        const char* value;
    };
    // The key and value are split at the first run of "=", and blanks are trimmed at both ends
    // while inner blanks stay. A ";" after the value is part of the value. An empty key, or a
    // value made only of blanks and "=", stores nothing.
    const Case cases[] = {
        {"  Node = 32  ", "Node", "32"},
        {"\tNode\t=\t32\t", "Node", "32"},
        {"Driver=Serial1=x", "Driver", "Serial1=x"},
        {"Driver==x", "Driver", "x"},
        {"Name = two  words ", "Name", "two  words"},
        {"Node=5 ; five", "Node", "5 ; five"},
        {"Driver=", nullptr, nullptr},
        {"Driver=   ", nullptr, nullptr},
        {"=x", nullptr, nullptr},
        {" = [Serial1]x=9600]", nullptr, nullptr},
        {"==k=v", nullptr, nullptr},
        {"Node= =\r=", nullptr, nullptr},
        {"Node=a=\r=", "Node", "a"},
        {"; Node=5", nullptr, nullptr},
        {"   ;Node=5", nullptr, nullptr},
        {"just words", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A new IniFile is used for each case, because Load merges into what is already held.
        IniFile fresh;
        ASSERT_TRUE(fresh.Load(folder.Write("case.a", std::string("[S]\n") + c.line + "\n")));
        // at throws if the section is missing, so a section line alone must create its section,
        // even with no keys.
        const IniFile::Keys& keys = fresh.AllSections().at("S");
        if (c.key == nullptr) {
            EXPECT_TRUE(keys.empty());
        } else {
            EXPECT_EQ(keys.size(), 1u);
            EXPECT_EQ(fresh.GetString("S", c.key, "<none>"), c.value);
        }
    }
}

TEST_F(IniFileTest, SectionLines)
{
    // Keys before any section are dropped. "[]" and "[Broken" name no section, so the keys after
    // them stay in Communications. A repeated section merges, and its later value wins.
    ASSERT_TRUE(LoadText("Orphan=1\n"
                         "[ Communications ]\n"
                         "Node=32\n"
                         "[]\n"
                         "Delay=10\n"
                         "[Broken\n"
                         "485=N\n"
                         "[Configuration]\n"
                         "Current=Default\n"
                         "[Communications]\n"
                         "Node=7\n"));
    IniFile::Sections expected = {
        {"Communications", {{"485", "N"}, {"Delay", "10"}, {"Node", "7"}}},
        {"Configuration", {{"Current", "Default"}}},
    };
    EXPECT_EQ(ini.AllSections(), expected);
}

TEST_F(IniFileTest, LineEndsAndTheLastLine)
{
    // CRLF endings, a blank line and a last line with no newline are all handled.
    ASSERT_TRUE(LoadText("[Configuration]\r\n"
                         "Current=Tienda\r\n"
                         "\r\n"
                         "CurrentDescription=Sucursal centro"));
    EXPECT_EQ(ini.GetString("Configuration", "Current", ""), "Tienda");
    EXPECT_EQ(ini.GetString("Configuration", "CurrentDescription", ""), "Sucursal centro");
}

// An over-long line is passed over; what follows it is still read, so a
// later Save keeps it.
TEST_F(IniFileTest, OverLongLineIsSkipped)
{
    // With "L=", a 509-character value makes a 511-character line, which is kept; "M=" plus 510
    // characters makes 512, which is skipped.
    std::string longest(511 - 2, 'v');
    ASSERT_TRUE(LoadText("[A]\n"
                         "One=1\n"
                         "Long=" + std::string(600, 'x') + "\n"
                         "Two=2\n"
                         "[B]\n"
                         "L=" + longest + "\r\n"
                         "M=" + longest + "w\r\n"
                         "Three=3"));
    IniFile::Sections expected = {
        {"A", {{"One", "1"}, {"Two", "2"}}},
        {"B", {{"L", longest}, {"Three", "3"}}},
    };
    EXPECT_EQ(ini.AllSections(), expected);
}

TEST_F(IniFileTest, LoadAddsToWhatIsHeld)
{
    // Held values survive Load unless the file sets the same key.
    ini.SetString("Communications", "Node", "32");
    ini.SetString("Serial1", "BaudRate", "9600");
    ASSERT_TRUE(LoadText("[Communications]\nNode=5\nDelay=20\n"));
    EXPECT_EQ(ini.GetString("Communications", "Node", ""), "5");
    EXPECT_EQ(ini.GetString("Communications", "Delay", ""), "20");
    EXPECT_EQ(ini.GetString("Serial1", "BaudRate", ""), "9600");
}

TEST_F(IniFileTest, MissingFileFailsAndKeepsEverything)
{
    ini.SetString("S", "K", "V");
    std::string path = folder.File("host.a");
    // A failed Load still records the path and keeps the held values.
    EXPECT_FALSE(ini.Load(path));
    EXPECT_EQ(ini.Path(), path);
    EXPECT_EQ(ini.GetString("S", "K", ""), "V");
}

TEST_F(IniFileTest, SaveWritesSortedSectionsAndKeysWithLineFeeds)
{
    ASSERT_TRUE(LoadText("[Serial1]\nBaudRate=9600\n485=N\n"
                         "[Configuration]\nCurrent=Default\ncurrent=lower\n"
                         "[Communications]\nNode=32\nDriver=Serial1\nDelay=10\n"));
    ini.SetInt("Communications", "TargetNodes", 3);
    ASSERT_TRUE(ini.Save());
    // Sort order is by byte: digits before capitals, and capitals before lower case, so "Current"
    // and "current" are two keys. Each section ends with a blank line.
    EXPECT_EQ(folder.Read("host.a"),
              "[Communications]\nDelay=10\nDriver=Serial1\nNode=32\nTargetNodes=3\n\n"
              "[Configuration]\nCurrent=Default\ncurrent=lower\n\n"
              "[Serial1]\n485=N\nBaudRate=9600\n\n");

    IniFile again;
    ASSERT_TRUE(again.Load(folder.File("host.a")));
    EXPECT_EQ(again.AllSections(), ini.AllSections());
}

// Whatever was read or set comes back from the saved file, also a value that
// begins with "=" (a password may) or holds blanks and "=" inside.
TEST_F(IniFileTest, SavedFileReadsBackAsItWasHeld)
{
    // In "Password =  = 5 ", the single "=" after the key is the break, and the blanks before "=
    // 5" are trimmed.
    ASSERT_TRUE(LoadText("[Communications]\nPassword =  = 5 \nNode=32\n"));
    ini.SetString("Communications", "Other", "==a = b");
    ini.SetString("Serial1", "Device", "/dev/tty USB0");
    ASSERT_EQ(ini.GetString("Communications", "Password", ""), "= 5");
    // Save has to write "= 5" in a form that loads back the same, which is what the checks below
    // confirm.
    ASSERT_TRUE(ini.Save());

    IniFile again;
    ASSERT_TRUE(again.Load(folder.File("host.a")));
    EXPECT_EQ(again.AllSections(), ini.AllSections());
    EXPECT_EQ(again.GetString("Communications", "Password", ""), "= 5");
    EXPECT_EQ(again.GetString("Communications", "Other", ""), "==a = b");
}

// The new host.a is written beside the old one and renamed over it: another
// name of the old file still shows the old content, and nothing is left over.
TEST_F(IniFileTest, SaveReplacesTheFileThroughATemporaryOne)
{
    ASSERT_TRUE(LoadText("[Configuration]\nCurrent=Old\n"));
    ASSERT_EQ(chmod(folder.File("host.a").c_str(), 0640), 0);
    // The hard link shares the old file's inode, so it keeps the old content only if Save replaces
    // host.a with a new file.
    ASSERT_EQ(link(folder.File("host.a").c_str(), folder.File("host.a.old").c_str()), 0);
    ini.SetString("Configuration", "Current", "New");
    ASSERT_TRUE(ini.Save());

    EXPECT_EQ(folder.Read("host.a"), "[Configuration]\nCurrent=New\n\n");
    EXPECT_EQ(folder.Read("host.a.old"), "[Configuration]\nCurrent=Old\n");
    // No temporary file is left beside the two names.
    EXPECT_EQ(FolderNames(folder.Path()), (std::vector<std::string>{"host.a", "host.a.old"}));
    struct stat st;
    ASSERT_EQ(stat(folder.File("host.a").c_str(), &st), 0);
    // The mode set by chmod above carries over to the new file.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(IniFileTest, SaveThatCannotWriteLeavesNothingBehind)
{
    // The path names a folder: the new file cannot take its place.
    std::filesystem::create_directory(folder.File("host.a"));
    IniFile settings;
    settings.Load(folder.File("host.a"));
    settings.SetString("S", "K", "V");
    EXPECT_FALSE(settings.Save());
    // The temporary file is the path plus ".tmp", and it is the rename that fails.
    EXPECT_EQ(std::string(LastErrorRecord().context).rfind("Can't rename \"" + folder.File("host.a.tmp"), 0),
              0u)
        << "the temporary file is what could not be renamed: " << LastErrorRecord().context;
    // The temporary file is removed after the rename fails.
    EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"host.a"});
    EXPECT_TRUE(std::filesystem::is_directory(folder.File("host.a")));

    IniFile nowhere;
    nowhere.Load(folder.File("missing/host.a"));
    nowhere.SetString("S", "K", "V");
    // Save does not create a missing parent folder.
    EXPECT_FALSE(nowhere.Save());
    EXPECT_FALSE(std::filesystem::exists(folder.File("missing")));

    IniFile neverLoaded;  // no path to write to
    neverLoaded.SetString("S", "K", "V");
    EXPECT_FALSE(neverLoaded.Save());
}

// In a folder where host.a may be written but no new file may be created,
// no temporary file can be made: host.a is rewritten in place, and a
// failure is reported as what it is, naming the file that failed.
TEST_F(IniFileTest, SaveWhereNoFileCanBeCreatedRewritesInPlace)
{
    const std::string saved = "[Configuration]\nCurrent=Tienda\n\n";
    // The cases are: a longer old file, which must be cut to the new length; a shorter one; a
    // read-only file, which must stay as it was; and no file at all, which cannot be created.
    const struct {
        const char* name;
        std::optional<std::string> old;
        mode_t mode;
        bool result;
        std::string error;
        std::optional<std::string> after;
    } cases[] = {
        {"a longer old file", "[Configuration]\nCurrent=Default\nCurrentDescription=Modelo\n", 0644,
         true, "", saved},
        {"a shorter old file", "[A]\nB=C\n", 0644, true, "", saved},
        {"a read-only host.a", "[A]\nB=C\n", 0444, false, "Can't open \"" + folder.File("host.a") + "\"",
         "[A]\nB=C\n"},
        {"no host.a", {}, 0644, false, "Can't open \"" + folder.File("host.a") + "\"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(folder.File("host.a"));
        IniFile settings;
        settings.Load(folder.File("host.a"));  // only its path
        settings.SetString("Configuration", "Current", "Tienda");
        if (c.old) {
            folder.Write("host.a", *c.old);
            ASSERT_EQ(chmod(folder.File("host.a").c_str(), c.mode), 0);
        }

        // fd 2 is captured, so the context printed on failure can be compared.
        CaptureOutput errors(2);
        // The helper runs the lambda where no file may be created and returns its result: 0 when
        // Save succeeds, 2 after printing the error context.
        const int result = RunWhereNoFileCanBeCreated(folder.Path(), [&] {
            if (settings.Save())
                return 0;
            std::fprintf(stderr, "%s", LastErrorRecord().context);
            return 2;
        });
        EXPECT_EQ(result, c.result ? 0 : 2);
        EXPECT_EQ(errors.Text(), c.error);
        if (c.after) {
            EXPECT_EQ(folder.Read("host.a"), *c.after);
        }
        // No temporary file is left, and when there was no host.a the folder stays empty.
        EXPECT_EQ(FolderNames(folder.Path()),
                  c.old ? std::vector<std::string>{"host.a"} : std::vector<std::string>{});
    }
}

TEST_F(IniFileTest, TypedGettersAndSetters)
{
    // Load trims values, so "  -7" reads as "-7".
    ASSERT_TRUE(LoadText("[S]\nInt=12abc\nWord=abc\nNeg=  -7\nBig=99999999999\n"
                         "Yes=si\nNo=No\nOne=1\nT=true\nV=verdadero\nZero=0\n"
                         "Text=ABCDEFGHIJKLMNO\n"));
    struct IntCase {
        const char* key;
        int expected;
    };
    // "12abc" gives its leading digits; "abc" gives 0, not the default, because the key exists; a
    // number too large for an int is clamped to INT32_MAX.
    for (IntCase c : {IntCase{"Int", 12}, IntCase{"Word", 0}, IntCase{"Neg", -7},
                      IntCase{"Big", INT32_MAX}, IntCase{"Missing", 42}}) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ini.GetInt("S", c.key, 42), c.expected);
    }
    struct BoolCase {
        const char* key;
        bool expected;
    };
    // "si", "1", "true" and "verdadero" read as true; "No", "0" and "abc" read as false.
    for (BoolCase c : {BoolCase{"Yes", true}, BoolCase{"No", false}, BoolCase{"One", true},
                       BoolCase{"T", true}, BoolCase{"V", true}, BoolCase{"Zero", false},
                       BoolCase{"Word", false}}) {
        SCOPED_TRACE(c.key);
        // The default passed is the opposite of the expected value, so a result that came from the
        // default fails.
        EXPECT_EQ(ini.GetBool("S", c.key, !c.expected), c.expected);
    }
    EXPECT_TRUE(ini.GetBool("S", "Missing", true));
    EXPECT_FALSE(ini.GetBool("Nowhere", "Yes", false));
    EXPECT_EQ(ini.GetString("Nowhere", "Int", "dflt"), "dflt");

    ini.SetString("S", "Empty", "");
    // An empty value gives false, not the default, because the key exists.
    EXPECT_FALSE(ini.GetBool("S", "Empty", true));

    char buffer[10];
    // A 10-byte buffer takes 9 characters and the terminating NUL.
    ini.GetText("S", "Text", "", buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "ABCDEFGHI");
    ini.GetText("S", "Missing", "def", buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "def");

    ini.SetInt("New", "Delay", -15);
    ini.SetBool("New", "485", true);
    ini.SetBool("New", "Off", false);
    EXPECT_EQ(ini.GetString("New", "Delay", ""), "-15");
    // SetBool stores "Y" or "N".
    EXPECT_EQ(ini.GetString("New", "485", ""), "Y");
    EXPECT_EQ(ini.GetString("New", "Off", ""), "N");
    EXPECT_EQ(ini.GetInt("New", "Delay", 0), -15);
}

TEST(IniFileParts, CleanLineParseSectionAndParseKeyValue)
{
    struct CleanCase {
        const char* line;
        char comment;
        const char* result;  // null: refused
    };
    // CleanLine trims blanks, CR and LF. It returns null for a line left empty, or one that starts
    // with the comment character after its blanks. A '\0' comment character turns the comment
    // check off.
    for (CleanCase c : {CleanCase{" \t a b \r\n", ';', "a b"}, CleanCase{"  ; x", ';', nullptr},
                        CleanCase{"; x", '\0', "; x"}, CleanCase{" \r\n", '\0', nullptr},
                        CleanCase{"#x", '#', nullptr}}) {
        SCOPED_TRACE(c.line);
        std::string text = c.line;
        char* cleaned = IniFile::CleanLine(&text[0], c.comment);
        if (c.result == nullptr)
            EXPECT_EQ(cleaned, nullptr);
        else
            EXPECT_STREQ(cleaned, c.result);
    }

    // ParseSection trims the name, and returns "" for an empty or unclosed section.
    EXPECT_EQ(IniFile::ParseSection("[ Communications ]"), "Communications");
    EXPECT_EQ(IniFile::ParseSection("[]"), "");
    EXPECT_EQ(IniFile::ParseSection("[  ]"), "");
    EXPECT_EQ(IniFile::ParseSection("[Open"), "");

    // On success, key and value are overwritten; the run "==" counts as a single break.
    std::string key = "k", value = "v";
    std::string line = " Node == 32 ";
    EXPECT_TRUE(IniFile::ParseKeyValue(&line[0], key, value));
    EXPECT_EQ(key, "Node");
    EXPECT_EQ(value, "32");
    line = ";Node=32";
    // A comment line is refused.
    EXPECT_FALSE(IniFile::ParseKeyValue(&line[0], key, value));
    // The splitter's set is the default again.
    EXPECT_TRUE(IsDelimiter(' '));
    EXPECT_FALSE(IsDelimiter('='));
}
