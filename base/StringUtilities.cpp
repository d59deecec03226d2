/*
 * Splits and trims texts by sets of characters. Split counts a run of delimiters as one break,
 * SplitTrim breaks at every single delimiter and trims each piece through Trim, and SplitQuoted
 * walks a line once through four states. Blanks is both Trim's default set and the set SplitQuoted
 * skips.
 */
#include "base/StringUtilities.h"

const std::string Blanks = " \t\f\r\n";

std::vector<std::string> Split(const std::string& text, const std::string& delimiters,
                               int limit) {
    std::vector<std::string> pieces;
    std::size_t start = text.find_first_not_of(delimiters);
    while (start != std::string::npos) {
        // limit is a local copy counted down once per piece. With limit 2 on "a b c " and a space
        // delimiter, "a" is taken whole, then at "b" the count reaches 0 and the piece runs to
        // "c": "a", "b c".
        if (limit > 0 && --limit == 0) {
            // The last piece allowed takes the rest, without trailing delimiters.
            std::size_t last = text.find_last_not_of(delimiters);
            pieces.push_back(text.substr(start, last - start + 1));
            break;
        }
        std::size_t end = text.find_first_of(delimiters, start);
        pieces.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        // Only delimiters left gives npos here, so trailing delimiters end the loop without an
        // empty piece.
        start = text.find_first_not_of(delimiters, end);
    }
    return pieces;
}

std::string Trim(const std::string& text, const std::string& set) {
    std::size_t first = text.find_first_not_of(set);
    // An empty text, or one made only of set characters, gives an empty text.
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(set) - first + 1);
}

std::vector<std::string> SplitTrim(const std::string& text, const std::string& delimiters,
                                   bool trim) {
    std::vector<std::string> pieces;
    if (text.empty()) return pieces;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find_first_of(delimiters, start);
        // An npos length takes the rest of the text.
        std::string piece = text.substr(start, end == std::string::npos ? end : end - start);
        pieces.push_back(trim ? Trim(piece) : piece);
        if (end == std::string::npos) break;
        // After a trailing delimiter, start equals the text's size, so the next pass takes "" and
        // then stops, giving the empty last piece.
        start = end + 1;
    }
    return pieces;
}

std::vector<std::string> SplitQuoted(const std::string& text, const std::string& delimiters) {
    enum class State { BeforeField, InQuotes, InField, AfterField };
    std::vector<std::string> fields;
    std::string field;
    State state = State::BeforeField;

    auto addField = [&] {
        fields.push_back(field);
        field.clear();
    };

    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // \" is a quote character of the text, never a quote mark.
        bool escapedQuote = c == '\\' && i + 1 < text.size() && text[i + 1] == '"';
        if (escapedQuote) {
            c = text[++i];
        } else if (c == '"') {
            if (state == State::InQuotes) {
                state = State::AfterField;
            } else {
                // A quote opening right after a field closes that field first, so ab"cd" gives
                // "ab" and "cd".
                if (state != State::BeforeField) addField();
                state = State::InQuotes;
            }
            continue;
        }

        if (state == State::InQuotes) {
            field += c;
        } else if (!escapedQuote && delimiters.find(c) != std::string::npos) {
            // In BeforeField this adds an empty field, so ",a" gives "" and "a". A trailing
            // delimiter leaves BeforeField, which the end does not add.
            addField();  // the field so far, or an empty one before a field
            state = State::BeforeField;
        } else if (!escapedQuote && Blanks.find(c) != std::string::npos) {
            if (state == State::InField) state = State::AfterField;
        } else {
            // Text after a closing quote, or after a blank that ended an unquoted field, starts a
            // new field: "a b" gives "a" and "b".
            if (state == State::AfterField) addField();
            state = State::InField;
            field += c;
        }
    }
    // An empty quoted pair ends in AfterField, so it still gives one empty field.
    if (state != State::BeforeField) addField();
    return fields;
}
