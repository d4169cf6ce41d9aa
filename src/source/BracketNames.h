#pragma once

// The square-bracket names ("[Order Details]", "]]" standing for "]") in which the system writes the statements
// it sends to a source, rewritten for an engine that quotes names otherwise.

#include <functional>
#include <string>
#include <string_view>

namespace tessel::source {

// Replaces every bracket name of a statement by replace(name, position of its "["). Text in single-quoted literals
// and in names already quoted with `quote` (a doubled quote staying inside) is copied as written; an unclosed
// bracket leaves the rest of the statement as it is.
std::string rewriteBracketNames(std::string_view statement, std::string_view quote,
                                const std::function<std::string(const std::string& name, size_t at)>& replace);
// Every bracket name in `quote` (the quote doubled inside); an empty quote drops the brackets.
std::string rewriteBracketNames(std::string_view statement, std::string_view quote);
// A name in `quote`, the quote doubled inside; an empty quote leaves the name bare.
std::string quoteName(std::string_view name, std::string_view quote);

}  // namespace tessel::source
