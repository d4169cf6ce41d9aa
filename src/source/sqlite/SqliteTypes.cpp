#include "source/sqlite/SqliteTypes.h"

#include <array>
#include <string>

#include "core/Strings.h"
#include "source/AdoTypes.h"
#include "source/odbc/OdbcTypes.h"

namespace tessel::source::sqlite {

namespace {

// Types known by their name (the declaration up to "("), before the affinity rules decide.
struct NamedType {
    std::string_view name;
    SqliteType type;
};

// | declared name            | ADO                    | values                          |
// |--------------------------|------------------------|---------------------------------|
// | BOOLEAN, BOOL, BIT       | Boolean 11             | 0 false, other integers true    |
// | DATE                     | DBDate 133             | text dates                      |
// | DATETIME, TIMESTAMP      | DBTimeStamp 135        | text dates and times            |
// | TIME                     | DBTime 134             | text times of day               |
// | NUMERIC, DECIMAL (p,s)   | Numeric 131            | exact decimals within p and s   |
// | TINYINT / SMALLINT / INT2| UnsignedTinyInt 17 / SmallInt 2 / Integer 3 | integers   |
// | VARBINARY, BINARY (n)    | VarBinary 204          | bytes                           |
constexpr std::array<NamedType, 13> kNamed = {{
    {"BOOLEAN", {adBoolean, ValueKind::Boolean, true, 1, 0, 0}},
    {"BOOL", {adBoolean, ValueKind::Boolean, true, 1, 0, 0}},
    {"BIT", {adBoolean, ValueKind::Boolean, true, 1, 0, 0}},
    {"DATE", {adDBDate, ValueKind::Date, true, 0, 0, 0}},
    {"DATETIME", {adDBTimeStamp, ValueKind::Timestamp, true, 0, 0, 0}},
    {"TIMESTAMP", {adDBTimeStamp, ValueKind::Timestamp, true, 0, 0, 0}},
    {"TIME", {adDBTime, ValueKind::Time, true, 0, 0, 0}},
    {"NUMERIC", {adNumeric, ValueKind::Decimal, true, 0, 0, 0}},
    {"DECIMAL", {adNumeric, ValueKind::Decimal, true, 0, 0, 0}},
    {"TINYINT", {adUnsignedTinyInt, ValueKind::Integer, true, 3, 3, 0}},
    {"SMALLINT", {adSmallInt, ValueKind::Integer, true, 5, 5, 0}},
    {"INT2", {adInteger, ValueKind::Integer, true, 9, 9, 0}},
    {"VARBINARY", {adVarBinary, ValueKind::Bytes, false, 0, 0, 0}},
}};

bool contains(std::string_view upper, std::string_view word) {
    return upper.find(word) != std::string_view::npos;
}

}  // namespace

SqliteType sqliteTypeOf(std::string_view declared) {
    const std::string upper = toUpperAscii(trim(declared));
    const std::string name = trim(std::string_view(upper).substr(0, upper.find('(')));
    long long first = 0;
    long long second = 0;
    const int arguments = odbc::parseTypeArguments(upper, first, second);

    for (const auto& named : kNamed) {
        if (name == named.name || (name == "BINARY" && named.name == "VARBINARY")) {
            SqliteType type = named.type;
            if (type.kind == ValueKind::Decimal && arguments >= 1) {
                // A precision beyond what any engine declares is no precision: the column holds any number.
                type.precision = first <= 1000 ? static_cast<int>(first) : 0;
                type.scale = arguments == 2 && second <= type.precision ? static_cast<int>(second) : 0;
                type.definedSize = type.precision;
            } else if (type.kind == ValueKind::Bytes) {
                type.definedSize = arguments >= 1 && first > 0 ? first : 0;
                if (type.definedSize == 0) {
                    type.adoType = adLongVarBinary;
                }
            }
            return type;
        }
    }
    // The affinity rules, in their order, with one exception: a name that says floating point ("FLOATING
    // POINT", "DOUBLE INT") is a double whatever else it holds, since a double holds both kinds of number.
    if (contains(upper, "REAL") || contains(upper, "FLOA") || contains(upper, "DOUB")) {
        return {adDouble, ValueKind::Double, true, 53, 53, 0};
    }
    if (contains(upper, "INT")) {
        return {adBigInt, ValueKind::Integer, true, 19, 19, 0};
    }
    if (contains(upper, "CHAR") || contains(upper, "CLOB") || contains(upper, "TEXT")) {
        if (arguments >= 1 && first > 0 && first <= 0x7fffffff) {
            return {adVarChar, ValueKind::Text, false, first, 0, 0};
        }
        return {adLongVarChar, ValueKind::Text, false, 0, 0, 0};
    }
    if (contains(upper, "BLOB")) {
        return {adBinary, ValueKind::Bytes, true, 0, 0, 0};
    }
    // No declared type holds any value, and a name of no known type (JSON, UUID, MONEY, STRING) keeps
    // whatever text or number a row gave it: text keeps every one of them exactly.
    return {adLongVarChar, ValueKind::Text, false, 0, 0, 0};
}

}  // namespace tessel::source::sqlite
