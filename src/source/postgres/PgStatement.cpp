#include "source/postgres/PgStatement.h"

#include "core/Strings.h"
#include "source/BracketNames.h"
#include "source/SimpleStatement.h"
#include "source/postgres/PgSession.h"

namespace tessel::source::postgres {

namespace {

bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether the last word before `end` is FROM or JOIN.
bool followsTableKeyword(std::string_view text, size_t end) {
    while (end > 0 &&
           (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r' || text[end - 1] == '\n')) {
        --end;
    }
    size_t start = end;
    while (start > 0 && isWordChar(text[start - 1])) {
        --start;
    }
    std::string_view word = text.substr(start, end - start);
    return equalsIgnoreCase(word, "FROM") || equalsIgnoreCase(word, "JOIN");
}

}  // namespace

std::optional<TableStatement> parseTableStatement(std::string_view statement) {
    constexpr std::string_view kCount = "SELECT COUNT(*) FROM ";
    std::string text = trim(statement);
    if (startsWithIgnoreCase(text, kCount)) {
        auto simple = parseSimpleStatement("SELECT * FROM " + text.substr(kCount.size()), BareNames::Identifier);
        if (simple && simple->kind == SimpleStatement::Kind::SelectAll && !simple->noRows) {
            return TableStatement{TableStatement::Kind::Count, simple->table, {}};
        }
        return std::nullopt;
    }
    auto simple = parseSimpleStatement(text, BareNames::Identifier);
    if (!simple) {
        return std::nullopt;
    }
    if (simple->kind == SimpleStatement::Kind::Maximum) {
        return TableStatement{TableStatement::Kind::Maximum, simple->table, simple->column};
    }
    return TableStatement{
        simple->noRows ? TableStatement::Kind::NoRows : TableStatement::Kind::SelectAll, simple->table, {}};
}

std::string rewriteStatement(std::string_view statement,
                             const std::function<std::string(const std::string&)>& tableSql) {
    return rewriteBracketNames(statement, "\"", [&](const std::string& name, size_t at) {
        return followsTableKeyword(statement, at) ? tableSql(name) : quoteName(name, "\"");
    });
}

}  // namespace tessel::source::postgres
