#pragma once

// How ODBC SQL types become ADO type numbers, and how their values are read.

#include <sql.h>

#include <string_view>

namespace tessel::source::odbc {

// How a value of a column is fetched with SQLGetData and stored in a Variant.
// IntegerText and DoubleText read the value as text and keep it as text when it is no number: a SQLite
// column holds whatever a row put there, and one such value must fail its row only, not the whole read.
enum class FetchKind {
    Integer,
    IntegerText,
    Boolean,
    Decimal,
    Single,
    Double,
    DoubleText,
    Text,
    Bytes,
    Date,
    Timestamp,
    // Read as text and parsed (parseIsoDateTime): a time's structure has no fraction of a second, and SQLite's
    // driver turns a text it cannot read as a date into NULL. Text that is no date stays text.
    DateTimeText
};

struct OdbcTypeInfo {
    int adoType;
    FetchKind fetch;
    bool fixedLength;  // the column's values all have the defined size
};

// The mapping for an ODBC SQL type; typeName (the driver's name of the column's type) tells SQL Server's
// money types apart from other decimals.
OdbcTypeInfo odbcTypeInfo(SQLSMALLINT sqlType, std::string_view typeName);

// What a driver reports loosely, and how to read it right.
struct DriverQuirks {
    // SQLite: the declared type name is all there is. Integers are 64-bit whatever the declaration says, a
    // column without a declared type holds any value, and a value need not match its column's type.
    bool sqlite = false;
    // The size the driver reports for a text column of no declared length (its "unbounded" guess); 0 for none.
    long long unboundedTextSize = 0;
};

// The mapping of a column as a catalog or a result describes it: odbcTypeInfo, then the driver's quirks. A
// text column without a usable size (0, negative, unknown, the unbounded guess) is a memo, never a text of
// a guessed length.
OdbcTypeInfo columnTypeInfo(SQLSMALLINT sqlType, std::string_view typeName, long long size, const DriverQuirks& quirks);

// Whether a type holds text that the catalog sizes in characters (Char, WChar, VarChar, VarWChar).
bool isSizedText(int adoType);

// The numbers of a declared type name: "NUMERIC(12,2)" gives 12 and 2, "VARCHAR(40)" 40. Returns how many.
int parseTypeArguments(std::string_view typeName, long long& first, long long& second);

// ODBC referential rule (SQL_CASCADE…) to the ADO rule number.
int adoRuleFromOdbc(int odbcRule);

}  // namespace tessel::source::odbc
