#include "base/StringUtilities.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Pieces = std::vector<std::string>;

TEST(Split, PiecesBetweenRunsOfDelimiters) {
    const struct {
        const char* text;
        const char* delimiters;
        int limit;
        Pieces pieces;
    } cases[] = {
        {"1,2,3", ",", 0, {"1", "2", "3"}},
        {",1,,2,", ",", 0, {"1", "2"}},          // no empty pieces
        {"1, 2,3", ", ", 0, {"1", "2", "3"}},     // any character of the set
        {"uno dos tres", " ", 2, {"uno", "dos tres"}},
        {"  uno  dos tres  ", " ", 2, {"uno", "dos tres"}},  // the last piece loses trailing delimiters
        {"uno dos tres", " ", 1, {"uno dos tres"}},
        {"uno dos", " ", 5, {"uno", "dos"}},      // a limit not reached
        {"uno dos", " ", -1, {"uno", "dos"}},     // below 0: no limit
        {"solo", ",", 0, {"solo"}},
        {",, ,", ", ", 0, {}},
        {"", ",", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / limit " + std::to_string(c.limit));
        EXPECT_EQ(Split(c.text, c.delimiters, c.limit), c.pieces);
    }
}

TEST(Trim, RemovesTheSetAtBothEnds) {
    const struct {
        const char* text;
        std::string set;
        const char* trimmed;
    } cases[] = {
        {" \t\f uno dos\r\n", Blanks, "uno dos"},
        {"uno", Blanks, "uno"},
        {" \t\r\n\f", Blanks, ""},
        {"", Blanks, ""},
        {"--a-b--", "-", "a-b"},
        {"\x0B" "a", Blanks, "\x0B" "a"},  // vertical tab is not a blank
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Trim(c.text, c.set), c.trimmed);
    }
}

TEST(SplitTrim, EveryDelimiterEndsAPiece) {
    const struct {
        const char* text;
        bool trim;
        Pieces pieces;
    } cases[] = {
        {"a,,b,", false, {"a", "", "b", ""}},
        {",", false, {"", ""}},
        {" a , b ;c", false, {" a ", " b ", "c"}},
        {" a , b ;c", true, {"a", "b", "c"}},
        {"\tsolo\r\n", true, {"solo"}},
        {"", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SplitTrim(c.text, ",;", c.trim), c.pieces);
    }
}

TEST(SplitQuoted, FieldsOfALine) {
    const struct {
        const char* text;
        Pieces fields;
    } cases[] = {
        {"a,b,c", {"a", "b", "c"}},
        {"  a  ,  b  ", {"a", "b"}},                // blanks around fields
        {"uno dos", {"uno", "dos"}},                // a blank ends a field too
        {",a,,b,", {"", "a", "", "b"}},             // leading and doubled: empty; trailing: none
        {",", {""}},
        {"\"a, b\" , c", {"a, b", "c"}},            // quotes group delimiters and blanks
        {"a,\"\",b", {"a", "", "b"}},
        {"\"dijo \\\"hola\\\"\"", {"dijo \"hola\""}},  // \" inside quotes
        {"ab\\\"c", {"ab\"c"}},                     // \" outside quotes
        {"\"a\"b", {"a", "b"}},                     // text after a closing quote
        {"a\"b c\"", {"a", "b c"}},                 // a quote inside an unquoted field
        {"a \"b\"", {"a", "b"}},
        {"\"x\",", {"x"}},
        {"\"abierta, sin cerrar", {"abierta, sin cerrar"}},
        {"a\\b", {"a\\b"}},                         // a backslash alone is text
        {"", {}},
        {"  \t ", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SplitQuoted(c.text, ","), c.fields);
    }
}

}  // namespace
