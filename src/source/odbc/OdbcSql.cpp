#include "source/odbc/OdbcSql.h"

#include "source/BracketNames.h"

namespace tessel::source::odbc {

std::string rewriteBracketNames(std::string_view statement, std::string_view quote) {
    return source::rewriteBracketNames(statement, quote);
}

std::string quoteName(std::string_view name, std::string_view quote, bool bracketStyle) {
    std::string out;
    if (bracketStyle) {
        out += '[';
        for (char c : name) {
            out += c;
            if (c == ']') {
                out += ']';
            }
        }
        out += ']';
        return out;
    }
    return source::quoteName(name, quote);
}

}  // namespace tessel::source::odbc
