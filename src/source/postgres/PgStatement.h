#pragma once

// The statements the system sends name tables and columns in square brackets ("]]" for "]"). These turn them
// into the engine's quoting, with a table's name resolved to the schema-qualified table it stands for.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tessel::source::postgres {

// The statement shapes a reader builds itself: "SELECT * FROM t", "… WHERE 0=1", "SELECT MAX(c) FROM t",
// "SELECT COUNT(*) FROM t" (names bracketed or bare, keywords in any case).
struct TableStatement {
    enum class Kind { SelectAll, NoRows, Maximum, Count };
    Kind kind = Kind::SelectAll;
    std::string table;
    std::string column;  // Maximum only
};
std::optional<TableStatement> parseTableStatement(std::string_view statement);

// Any other statement: each bracket name in the engine's identifier quote; one that follows FROM or JOIN is a
// table and becomes tableSql(name). Single-quoted literals and names already in double quotes stay as written.
std::string rewriteStatement(std::string_view statement,
                             const std::function<std::string(const std::string&)>& tableSql);

}  // namespace tessel::source::postgres
