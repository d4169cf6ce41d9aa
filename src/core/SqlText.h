#pragma once

// The one scanner of SQL text that tells code from string literals, quoted identifiers and comments.

#include <string_view>

namespace tessel {

// The end of a quoted run that starts at `start` (the opening quote); a doubled quote stays inside. An
// unterminated run ends with the text (npos).
size_t sqlQuotedEnd(std::string_view s, size_t start);

// When a string literal, quoted identifier or comment starts at i: the position after it (the end of the text
// when it is not closed). Otherwise i.
size_t skipSqlNonCode(std::string_view s, size_t i);

// The last character of s that is neither a blank nor part of a literal, quoted identifier or comment, with
// whether s ends in code (not inside an unclosed literal, quoted identifier or block comment). A NUL
// character when s has no such character.
struct SqlTail {
    char lastCode = '\0';
    bool endsInCode = true;
};
SqlTail sqlTail(std::string_view s);

}  // namespace tessel
