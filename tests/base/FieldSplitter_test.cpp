/*
 * Tests SplitFields, which breaks a writable NUL-terminated buffer into at most n fields at runs
 * of delimiter characters. It also tests the process-wide delimiter set that SetDelimiters changes
 * and ResetDelimiters restores. The set is shared by every test, so the fixture restores the
 * default after each one. SplitCopy gives the splitter a private copy of the text and turns the
 * field pointers it gets back into strings for comparison.
 */
#include "base/FieldSplitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SplitFieldsResult {
    int count;
    std::vector<std::string> fields;
};

SplitFieldsResult SplitCopy(const std::string& text, int n)
{
    // The copy is needed because SplitFields takes a non-const buffer and returns pointers into
    // it.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    // Every slot starts null. The cases expect an empty string in each slot past count, so each of
    // the n slots is filled.
    std::vector<char*> fields(static_cast<size_t>(n), nullptr);
    SplitFieldsResult result;
    result.count = SplitFields(buffer.data(), fields.data(), n);
    for (char* field : fields)
        result.fields.emplace_back(field);
    return result;
}

// Restores the default set whatever a test left.
class FieldSplitterTest : public testing::Test {
protected:
    void TearDown() override { ResetDelimiters(); }
};

}  // namespace

TEST_F(FieldSplitterTest, SplitsAtRunsAndTheLastFieldTakesTheRest)
{
    SetDelimiters(" ");
    struct Case {
        const char* text;
        int n;
        int count;
        std::vector<std::string> fields;
    };
    // The last field takes the rest of the text less its trailing delimiters ("b  c"). With n=5
    // only three fields exist, count is 3 and the spare slots are empty. With n=0 there are no
    // slots and the count is 0.
    const Case cases[] = {
        {"  a  b  c  ", 2, 2, {"a", "b  c"}},
        {"  a  b  c  ", 5, 3, {"a", "b", "c", "", ""}},
        {"  a  b  c  ", 1, 1, {"a  b  c"}},
        {"   ", 2, 0, {"", ""}},
        {"", 1, 0, {""}},
        {"a", 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " n=" + std::to_string(c.n));
        SplitFieldsResult split = SplitCopy(c.text, c.n);
        EXPECT_EQ(split.count, c.count);
        EXPECT_EQ(split.fields, c.fields);
    }
}

TEST_F(FieldSplitterTest, EqualsSignSplitsKeyFromValue)
{
    SetDelimiters("=");
    // The run "==" after Driver is a single break; the last field keeps its inner "=" and loses
    // the trailing "==".
    SplitFieldsResult split = SplitCopy("Driver==Serial1=x==", 2);
    EXPECT_EQ(split.count, 2);
    EXPECT_EQ(split.fields, (std::vector<std::string>{"Driver", "Serial1=x"}));
    // An empty value leaves only one field; in "=x" the leading delimiter is skipped and x is the
    // only field.
    EXPECT_EQ(SplitCopy("Driver=", 2).count, 1);
    EXPECT_EQ(SplitCopy("=x", 2).count, 1);
}

TEST_F(FieldSplitterTest, DelimiterSetIsSwappedAndRestored)
{
    EXPECT_STREQ(DefaultDelimiters, " \t\r\n\f\x1A");
    for (char c : std::string(DefaultDelimiters))
        EXPECT_TRUE(IsDelimiter(c)) << int(c);
    EXPECT_FALSE(IsDelimiter('a'));
    // NUL is never a delimiter, even though it ends every string.
    EXPECT_FALSE(IsDelimiter('\0'));

    // SetDelimiters returns the set it replaces.
    const char* previous = SetDelimiters(",;");
    EXPECT_STREQ(previous, DefaultDelimiters);
    EXPECT_TRUE(IsDelimiter(';'));
    EXPECT_FALSE(IsDelimiter(' '));
    // A null set brings back the default and returns the set it replaced.
    EXPECT_STREQ(SetDelimiters(nullptr), ",;");
    EXPECT_TRUE(IsDelimiter('\x1A'));
    SetDelimiters("x");
    // ResetDelimiters also returns the set that was in use.
    EXPECT_STREQ(ResetDelimiters(), "x");
    EXPECT_TRUE(IsDelimiter('\t'));
}

TEST_F(FieldSplitterTest, DefaultSetTrimsEveryBlankKind)
{
    // Delimiters of every default kind are trimmed at both ends; with n=1 the inner space is kept.
    SplitFieldsResult split = SplitCopy("\x1A\t one two\r\n\f", 1);
    EXPECT_EQ(split.count, 1);
    EXPECT_EQ(split.fields[0], "one two");
}
