#include "source/odbc/OdbcTypes.h"

#include <sqlext.h>

#include "core/Strings.h"
#include "source/AdoTypes.h"

namespace tessel::source::odbc {

namespace {

struct TypeRow {
    SQLSMALLINT sqlType;
    OdbcTypeInfo info;
};

// ODBC SQL type → ADO DataTypeEnum, as the ODBC provider of OLE DB reports them.
// | ODBC SQL type                  | ADO                        | fetched as    |
// |--------------------------------|----------------------------|---------------|
// | CHAR / WCHAR                   | Char 129 / WChar 130       | UTF-8 text    |
// | VARCHAR / WVARCHAR             | VarChar 200 / VarWChar 202 | UTF-8 text    |
// | LONGVARCHAR / WLONGVARCHAR     | LongVarChar 201 / 203      | UTF-8 text    |
// | NUMERIC, DECIMAL               | Numeric 131                | decimal text  |
// | SMALLINT / INTEGER / BIGINT    | SmallInt 2 / Integer 3 / BigInt 20 | integer |
// | TINYINT                        | UnsignedTinyInt 17         | integer       |
// | REAL / FLOAT, DOUBLE           | Single 4 / Double 5        | floating point|
// | BIT                            | Boolean 11                 | Boolean       |
// | TYPE_DATE / TIME / TIMESTAMP   | DBDate 133 / DBTime 134 / DBTimeStamp 135 | date-time |
// | BINARY / VARBINARY / LONGVARBINARY | Binary 128 / VarBinary 204 / LongVarBinary 205 | bytes |
// | GUID                           | GUID 72                    | text          |
// Any other type is reported as Variant 12 and read as text. A type named NUMERIC or DECIMAL counts as
// NUMERIC whatever type number the driver gives it.
constexpr TypeRow kTypes[] = {
    {SQL_CHAR, {adChar, FetchKind::Text, true}},
    {SQL_WCHAR, {adWChar, FetchKind::Text, true}},
    {SQL_VARCHAR, {adVarChar, FetchKind::Text, false}},
    {SQL_WVARCHAR, {adVarWChar, FetchKind::Text, false}},
    {SQL_LONGVARCHAR, {adLongVarChar, FetchKind::Text, false}},
    {SQL_WLONGVARCHAR, {adLongVarWChar, FetchKind::Text, false}},
    {SQL_NUMERIC, {adNumeric, FetchKind::Decimal, true}},
    {SQL_DECIMAL, {adNumeric, FetchKind::Decimal, true}},
    {SQL_SMALLINT, {adSmallInt, FetchKind::Integer, true}},
    {SQL_INTEGER, {adInteger, FetchKind::Integer, true}},
    {SQL_BIGINT, {adBigInt, FetchKind::Integer, true}},
    {SQL_TINYINT, {adUnsignedTinyInt, FetchKind::Integer, true}},
    {SQL_REAL, {adSingle, FetchKind::Single, true}},
    {SQL_FLOAT, {adDouble, FetchKind::Double, true}},
    {SQL_DOUBLE, {adDouble, FetchKind::Double, true}},
    {SQL_BIT, {adBoolean, FetchKind::Boolean, true}},
    {SQL_TYPE_DATE, {adDBDate, FetchKind::Date, true}},
    {SQL_DATE, {adDBDate, FetchKind::Date, true}},
    {SQL_TYPE_TIME, {adDBTime, FetchKind::Time, true}},
    {SQL_TIME, {adDBTime, FetchKind::Time, true}},
    {SQL_TYPE_TIMESTAMP, {adDBTimeStamp, FetchKind::Timestamp, true}},
    {SQL_TIMESTAMP, {adDBTimeStamp, FetchKind::Timestamp, true}},
    {SQL_BINARY, {adBinary, FetchKind::Bytes, true}},
    {SQL_VARBINARY, {adVarBinary, FetchKind::Bytes, false}},
    {SQL_LONGVARBINARY, {adLongVarBinary, FetchKind::Bytes, false}},
    {SQL_GUID, {adGUID, FetchKind::Text, true}},
};

constexpr OdbcTypeInfo kUnknownType = {adVariant, FetchKind::Text, false};

}  // namespace

OdbcTypeInfo odbcTypeInfo(SQLSMALLINT sqlType, std::string_view typeName) {
    // A driver that guesses a column's type from its values (SQLite) may call a declared NUMERIC(12,2) a
    // DOUBLE; the declared name is the truth.
    if (sqlType != SQL_NUMERIC && sqlType != SQL_DECIMAL &&
        (startsWithIgnoreCase(typeName, "NUMERIC") || startsWithIgnoreCase(typeName, "DECIMAL"))) {
        sqlType = SQL_NUMERIC;
    }
    for (const auto& row : kTypes) {
        if (row.sqlType == sqlType) {
            OdbcTypeInfo info = row.info;
            // SQL Server's money and smallmoney arrive as DECIMAL; the OLE DB providers call them Currency.
            if (info.adoType == adNumeric &&
                (equalsIgnoreCase(typeName, "money") || equalsIgnoreCase(typeName, "smallmoney"))) {
                info.adoType = adCurrency;
            }
            return info;
        }
    }
    return kUnknownType;
}

int adoRuleFromOdbc(int odbcRule) {
    switch (odbcRule) {
        case SQL_CASCADE:
            return adRICascade;
        case SQL_SET_NULL:
            return adRISetNull;
        case SQL_SET_DEFAULT:
            return adRISetDefault;
        default:  // SQL_RESTRICT, SQL_NO_ACTION
            return adRINone;
    }
}

}  // namespace tessel::source::odbc
