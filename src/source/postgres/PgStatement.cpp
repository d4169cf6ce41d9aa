#include "source/postgres/PgStatement.h"

#include "core/Strings.h"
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
    std::string out;
    out.reserve(statement.size() + 16);
    const size_t n = statement.size();
    size_t i = 0;
    while (i < n) {
        char c = statement[i];
        if (c == '\'' || c == '"') {
            // A literal or a quoted name: copied up to its closing character (a doubled one stays inside).
            size_t end = i + 1;
            while (end < n) {
                if (statement[end] == c) {
                    if (end + 1 < n && statement[end + 1] == c) {
                        end += 2;
                        continue;
                    }
                    break;
                }
                ++end;
            }
            end = end < n ? end + 1 : n;
            out.append(statement.substr(i, end - i));
            i = end;
            continue;
        }
        if (c != '[') {
            out += c;
            ++i;
            continue;
        }
        std::string name;
        size_t j = i + 1;
        bool closed = false;
        while (j < n) {
            if (statement[j] == ']') {
                if (j + 1 < n && statement[j + 1] == ']') {
                    name += ']';
                    j += 2;
                    continue;
                }
                closed = true;
                ++j;
                break;
            }
            name += statement[j++];
        }
        if (!closed) {
            out.append(statement.substr(i));  // no bracket name after all
            break;
        }
        out += followsTableKeyword(statement, i) ? tableSql(name) : quoteIdentifier(name);
        i = j;
    }
    return out;
}

}  // namespace tessel::source::postgres
