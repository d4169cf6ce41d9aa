#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessel {

// The one-line encoding of a list of strings used by every list-valued setting of a script file.
// Items are separated by commas; an item holding a blank, a control character, a double quote or a comma
// is enclosed in double quotes with every double quote inside doubled. A list of one empty string is
// written as "" so that it stays apart from the empty list.
std::string toCommaText(const std::vector<std::string>& items);

// Reads a comma list. An unquoted blank separates items as a comma does, two commas in a row give an
// empty item, a trailing comma adds none, and a NUL character ends the text.
std::vector<std::string> fromCommaText(std::string_view text);

}  // namespace tessel
