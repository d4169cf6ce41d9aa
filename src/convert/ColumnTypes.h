#pragma once

// How a source column becomes one column line of a CREATE TABLE script: its target type, its DEFAULT
// clause (SQL Server sources only) and its NOT NULL clause.

#include <cstdint>
#include <string>
#include <string_view>

#include "source/Source.h"

namespace tessel {

// The settings that change a column's target type.
struct ColumnTypeOptions {
    bool useDialect3 = false;
    bool createGUIDDomain = false;
    // The types the original mapping refused (unsigned integers, sized binaries, wide decimals).
    bool extendedMapping = false;
};

// The width of the text that holds a decimal declared without a precision (PostgreSQL's bare numeric): 64
// characters, sign and decimal point included. A wider value fails its own row at the target.
constexpr int kUnboundedDecimalWidth = 64;
// The widest VARCHAR the target has, in bytes.
constexpr int64_t kMaxVarcharBytes = 32765;

// Under the extended mapping, a decimal that no exact type of the target holds (precision 0, above 18, or an
// unsigned 64-bit integer) is kept as the text of its exact decimal value: the width of that text, or 0 for a
// column that is not such a decimal.
int DecimalTextWidth(const source::Column& column, const ColumnTypeOptions& options);

// The ADO data type's member name without "ad" and its number: "BigInt (20)"; "Unknown (1)" for a
// number that names no type.
std::string DataTypeName(int adoType);

// The target type text of a column; fails with "Unsupported data type ..." naming the column and the table.
std::string ColumnTypeText(const source::Column& column, std::string_view tableName, const ColumnTypeOptions& options);

// " NOT NULL" for a column that does not allow nulls, else "".
std::string NullClause(const source::Column& column);

// The query that reads a SQL Server column's default text from the system tables.
std::string DefaultQueryText(std::string_view tableName, std::string_view columnName);
// The clause " DEFAULT <value> " for a default text as SQL Server stores it, or "" when there is none.
std::string DefaultClauseFromText(std::string_view storedText, int adoType);
// Reads the column's default through the connection and returns its clause (see DefaultClauseFromText).
std::string DefaultClause(const source::Column& column, std::string_view tableName, source::Connection& connection);

}  // namespace tessel
