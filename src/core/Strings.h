#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessel {

// A text enclosed in single quotes with every single quote inside doubled.
std::string SqlLiteral(std::string_view text);

// Removes leading and trailing blanks and control characters (codes up to 32).
std::string trim(std::string_view s);
std::string toUpperAscii(std::string_view s);
std::string toLowerAscii(std::string_view s);
// Equality without regard to letter case (ASCII letters; other bytes compare exactly).
bool equalsIgnoreCase(std::string_view a, std::string_view b);
bool startsWithIgnoreCase(std::string_view s, std::string_view prefix);
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to);
std::vector<std::string> split(std::string_view s, char separator);
std::string join(const std::vector<std::string>& parts, std::string_view separator);

// Edits (insertions, deletions, substitutions of one byte) that turn a into b, letter case aside.
size_t editDistanceIgnoreCase(std::string_view a, std::string_view b);
// The candidate a misspelt word most likely meant: the closest one, when it is at most max(2, length / 4)
// edits away; empty when none is that close.
std::string_view closestWord(std::string_view word, const std::vector<std::string_view>& candidates);

// Splits a text into lines at CR LF, LF or a lone CR. A final line break does not make an empty last line.
std::vector<std::string> splitLines(std::string_view text);

// UTF-8 aware helpers: names are counted in Unicode characters, never bytes.
size_t utf8Length(std::string_view s);
// A text as a terminal may show it: control characters (a line break in a value, an escape sequence or a C1
// control in a hostile name) written as "\n", "\x1b" or "\u009b", so that no name or value can break a table
// or drive the terminal. Line breaks are kept when keepLineBreaks is set (multi-line texts such as statements).
std::string terminalText(std::string_view text, bool keepLineBreaks = false);
// The last `count` characters of s (all of s when it is shorter).
std::string utf8Right(std::string_view s, size_t count);
// The longest start (end) of s that has at most maxBytes bytes and is cut at a character boundary.
std::string utf8LeftBytes(std::string_view s, size_t maxBytes);
std::string utf8RightBytes(std::string_view s, size_t maxBytes);
// Splits s into its characters, each a UTF-8 byte sequence (a malformed byte stands alone).
std::vector<std::string_view> utf8Chars(std::string_view s);

}  // namespace tessel
