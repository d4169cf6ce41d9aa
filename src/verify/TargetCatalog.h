#pragma once

// What the verification reads of a target table from the target's own catalog, once per table: its columns
// with their types, and its primary key. Names from the name map or a script file reach these statements
// only as parameters, and the table's SELECT only quoted.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "verify/CanonicalValue.h"

namespace tessel {

namespace firebird {
class Database;
class Transaction;
}  // namespace firebird

struct TTargetTable {
    std::string name;  // as the catalog stores it
    std::vector<TTargetColumn> columns;
    std::vector<std::string> primaryKey;  // column names in key order; empty when the table has none
};

// The table stored under exactly this name, or nothing when the target has no such table.
std::optional<TTargetTable> ReadTargetTable(firebird::Database& database, firebird::Transaction& transaction,
                                            const std::string& storedName);

// A target column by the name a statement gives it: exactly as stored, as an unquoted name the engine keeps in
// capitals, or else without regard to case; nullptr when the table has none.
const TTargetColumn* FindTargetColumn(const TTargetTable& table, const std::string& name);

// A stored name as a statement of this dialect must write it: in double quotes (dialect 3), or bare where
// dialect 1 allows it (a plain identifier in capitals); fails for a name dialect 1 cannot write.
std::string TargetNameInSql(std::string_view storedName, int dialect);

}  // namespace tessel
