#include "source/odbc/OdbcTypes.h"

#include <sqlext.h>

#include <charconv>
#include <string>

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
    {SQL_TYPE_TIME, {adDBTime, FetchKind::DateTimeText, true}},
    {SQL_TIME, {adDBTime, FetchKind::DateTimeText, true}},
    {SQL_TYPE_TIMESTAMP, {adDBTimeStamp, FetchKind::Timestamp, true}},
    {SQL_TIMESTAMP, {adDBTimeStamp, FetchKind::Timestamp, true}},
    {SQL_BINARY, {adBinary, FetchKind::Bytes, true}},
    {SQL_VARBINARY, {adVarBinary, FetchKind::Bytes, false}},
    {SQL_LONGVARBINARY, {adLongVarBinary, FetchKind::Bytes, false}},
    {SQL_GUID, {adGUID, FetchKind::Text, true}},
};

constexpr OdbcTypeInfo kUnknownType = {adVariant, FetchKind::Text, false};

bool containsWord(std::string_view typeName, std::string_view word) {
    return toLowerAscii(typeName).find(toLowerAscii(word)) != std::string::npos;
}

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

bool isSizedText(int adoType) {
    return adoType == adChar || adoType == adWChar || adoType == adVarChar || adoType == adVarWChar;
}

OdbcTypeInfo columnTypeInfo(SQLSMALLINT sqlType, std::string_view typeName, long long size,
                            const DriverQuirks& quirks) {
    if (quirks.sqlite && trim(typeName).empty()) {
        // No declared type: any value of any length; text is the one form that keeps every one of them.
        return {adLongVarChar, FetchKind::Text, false};
    }
    OdbcTypeInfo info = odbcTypeInfo(sqlType, typeName);
    if (info.fetch == FetchKind::Integer && containsWord(typeName, "UNSIGNED")) {
        // MySQL and MariaDB: an unsigned type holds twice the positive range of its signed one. BIGINT
        // UNSIGNED goes beyond 64 bits and is read as exact decimal text.
        if (startsWithIgnoreCase(typeName, "BIGINT")) {
            info = {adUnsignedBigInt, FetchKind::Decimal, true};
        } else if (startsWithIgnoreCase(typeName, "INT") || startsWithIgnoreCase(typeName, "MEDIUMINT")) {
            info.adoType = adBigInt;
        } else if (startsWithIgnoreCase(typeName, "SMALLINT")) {
            info.adoType = adInteger;
        }
    }
    if (equalsIgnoreCase(typeName, "ENUM") || equalsIgnoreCase(typeName, "SET")) {
        info.fixedLength = false;  // the size is that of the longest member; shorter ones are not padded
        if (info.adoType == adChar || info.adoType == adWChar) {
            info.adoType = info.adoType == adChar ? adVarChar : adVarWChar;
        }
    }
    if (quirks.sqlite) {
        if (info.fetch == FetchKind::Integer) {
            // Every SQLite integer is 64-bit; a declared SMALLINT or TINYINT keeps its narrower type, and a
            // value beyond it fails its own row at the target.
            bool narrow = startsWithIgnoreCase(typeName, "SMALLINT") || startsWithIgnoreCase(typeName, "TINYINT") ||
                          startsWithIgnoreCase(typeName, "INT2");
            if (!narrow) {
                info.adoType = adBigInt;
            }
            info.fetch = FetchKind::IntegerText;
        } else if (info.fetch == FetchKind::Double || info.fetch == FetchKind::Single) {
            info.fetch = FetchKind::DoubleText;
        } else if (info.fetch == FetchKind::Date || info.fetch == FetchKind::Timestamp) {
            info.fetch = FetchKind::DateTimeText;
        }
    }
    bool unbounded = size <= 0 || (quirks.unboundedTextSize > 0 && size >= quirks.unboundedTextSize);
    if (isSizedText(info.adoType) && unbounded) {
        bool wide = info.adoType == adWChar || info.adoType == adVarWChar;
        info.adoType = wide ? adLongVarWChar : adLongVarChar;
        info.fixedLength = false;
    }
    return info;
}

// "NUMERIC(12,2)" → 12 and 2; "VARCHAR(40)" → 40. Returns how many numbers were found.
int parseTypeArguments(std::string_view typeName, long long& first, long long& second) {
    size_t open = typeName.find('(');
    if (open == std::string_view::npos) {
        return 0;
    }
    int found = 0;
    long long* targets[] = {&first, &second};
    size_t i = open + 1;
    while (i < typeName.size() && found < 2) {
        while (i < typeName.size() && typeName[i] == ' ') {
            ++i;
        }
        size_t start = i;
        while (i < typeName.size() && typeName[i] >= '0' && typeName[i] <= '9') {
            ++i;
        }
        if (i == start) {
            break;
        }
        long long value = 0;
        auto [end, ec] = std::from_chars(typeName.data() + start, typeName.data() + i, value);
        if (ec != std::errc() || end != typeName.data() + i) {
            break;  // a number no column can have
        }
        *targets[found++] = value;
        while (i < typeName.size() && typeName[i] == ' ') {
            ++i;
        }
        if (i < typeName.size() && typeName[i] == ',') {
            ++i;
        } else {
            break;
        }
    }
    return found;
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
