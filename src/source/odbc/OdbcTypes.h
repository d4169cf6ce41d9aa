#pragma once

// How ODBC SQL types become ADO type numbers, and how their values are read.

#include <sql.h>

#include <string_view>

namespace tessel::source::odbc {

// How a value of a column is fetched with SQLGetData and stored in a Variant.
enum class FetchKind { Integer, Boolean, Decimal, Single, Double, Text, Bytes, Date, Time, Timestamp };

struct OdbcTypeInfo {
    int adoType;
    FetchKind fetch;
    bool fixedLength;  // the column's values all have the defined size
};

// The mapping for an ODBC SQL type; typeName (the driver's name of the column's type) tells SQL Server's
// money types apart from other decimals.
OdbcTypeInfo odbcTypeInfo(SQLSMALLINT sqlType, std::string_view typeName);

// ODBC referential rule (SQL_CASCADE…) to the ADO rule number.
int adoRuleFromOdbc(int odbcRule);

}  // namespace tessel::source::odbc
