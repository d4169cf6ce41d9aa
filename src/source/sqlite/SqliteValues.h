#pragma once

// One value of a result row, read by its storage class into the form its column's type asks for, exactly or
// not at all.

#include <sqlite3.h>

#include <string>
#include <string_view>

#include "source/Variant.h"
#include "source/sqlite/SqliteTypes.h"

namespace tessel::source::sqlite {

// Reads column `column` of the statement's current row into `value`. Returns nullptr when the value was read
// whole, or why the column's type cannot hold it ("is not a whole number"); `value` is then unspecified.
const char* readValue(sqlite3_stmt* stmt, int column, const SqliteType& type, Variant& value);

// The value of column `column` as a message shows it: numbers in full, text quoted with control characters
// and bytes of no UTF-8 escaped, blobs as X'…', long values cut with "…".
std::string describeValue(sqlite3_stmt* stmt, int column);

// The shortest decimal text that reads back as exactly this double ("0.1", "1e+300"), and the same number as
// a plain decimal without exponent ("0.1", "1000…0").
void appendShortestDouble(double value, std::string& out);
void appendPlainDecimal(double value, std::string& out);

// Whether the bytes are UTF-8 (no overlong forms, no surrogates, nothing beyond U+10FFFF).
bool isValidUtf8(std::string_view text);

}  // namespace tessel::source::sqlite
