#pragma once

// Identifier quoting for statements that go to an ODBC driver.

#include <string>
#include <string_view>

namespace tessel::source::odbc {

// Rewrites every square-bracket name of a statement ("[Order Details]", "]]" standing for "]") into the
// driver's identifier quote (the quote character doubled inside the name). Text in single-quoted literals and
// in names already quoted with the driver's quote stays as written. An empty quote drops the brackets.
std::string rewriteBracketNames(std::string_view statement, std::string_view quote);

// A name in the driver's identifier quote, or in square brackets when bracketStyle is set.
std::string quoteName(std::string_view name, std::string_view quote, bool bracketStyle);

}  // namespace tessel::source::odbc
