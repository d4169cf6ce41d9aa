#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessel {

// The one-line encoding of a list of strings used by every list-valued setting of a script file.
// Items are separated by commas; an item holding a blank, a control character, a double quote, a comma or
// the pair "*/" is enclosed in double quotes with every double quote inside doubled. A control character
// (code below 32, or 127) and the "/" of a "*/" are written outside the quotes as "#" + decimal code, glued
// to the quoted pieces around them: "zz"#10"x", "a*"#47"b". So no item can end a line or a comment early.
// A list of one empty string is written as "" so that it stays apart from the empty list.
std::string toCommaText(const std::vector<std::string>& items);

// Reads a comma list. An unquoted blank separates items as a comma does, two commas in a row give an
// empty item, a trailing comma adds none, and a NUL character ends the text. Right after a closing quote,
// "#" + digits appends that character and a directly following quote opens another piece of the same item.
std::vector<std::string> fromCommaText(std::string_view text);

// One item always in the quoted form above (with its "#" codes).
std::string toQuotedItem(std::string_view item);
// Reads the quoted item that starts at text[pos] (a double quote) with its "#" codes and glued pieces;
// pos ends after it. An unclosed quote runs to the end of the text.
std::string readQuotedItem(std::string_view text, size_t& pos);

// Whether a text holds a control character (code below 32, or 127) or the pair "*/": what may not stand
// raw in a line or a comment of a script file.
bool holdsLineBreaker(std::string_view text);

}  // namespace tessel
