/*
 * Maps the server's column types to a ColumnType (an ADO type number, how to read the value,
 * whether the length is fixed) from two descriptions of a column. catalogColumnType works from
 * information_schema text, through the name table kTypes, the spatial names and a text fallback.
 * resultColumnType works from the MYSQL_FIELD of a result, through a switch over the field type.
 * Both route BIT through bitColumnType, treat a one-wide TINYINT as Boolean, and widen an unsigned
 * integer to the next signed type. adoRuleOf maps the catalog's referential rule words to ADO rule
 * numbers.
 */
#include "source/mariadb/MariaDbTypes.h"

#include "core/Strings.h"
#include "source/AdoTypes.h"

namespace tessel::source::mariadb {

namespace {

// One row per DATA_TYPE name, holding the answer for the plain type and the answer for the same
// type declared UNSIGNED.
struct NamedType {
    std::string_view name;  // DATA_TYPE
    ColumnType type;
    ColumnType unsignedType;  // with UNSIGNED in COLUMN_TYPE
};

// DATA_TYPE → ADO type, as the server's own ODBC driver reported them (wide text types, a signed TINYINT as
// UnsignedTinyInt), so that generated scripts stay what they were; an unsigned integer takes the next wider
// signed type.
constexpr NamedType kTypes[] = {
    {"tinyint", {adUnsignedTinyInt, ReadKind::Integer, true}, {adUnsignedTinyInt, ReadKind::Integer, true}},
    {"smallint", {adSmallInt, ReadKind::Integer, true}, {adInteger, ReadKind::Integer, true}},
    {"mediumint", {adInteger, ReadKind::Integer, true}, {adBigInt, ReadKind::Integer, true}},
    {"int", {adInteger, ReadKind::Integer, true}, {adBigInt, ReadKind::Integer, true}},
    {"integer", {adInteger, ReadKind::Integer, true}, {adBigInt, ReadKind::Integer, true}},
    {"bigint", {adBigInt, ReadKind::Integer, true}, {adUnsignedBigInt, ReadKind::UnsignedBigInt, true}},
    {"decimal", {adNumeric, ReadKind::Decimal, true}, {adNumeric, ReadKind::Decimal, true}},
    {"numeric", {adNumeric, ReadKind::Decimal, true}, {adNumeric, ReadKind::Decimal, true}},
    {"float", {adSingle, ReadKind::Single, true}, {adSingle, ReadKind::Single, true}},
    {"double", {adDouble, ReadKind::Double, true}, {adDouble, ReadKind::Double, true}},
    {"real", {adDouble, ReadKind::Double, true}, {adDouble, ReadKind::Double, true}},
    {"year", {adSmallInt, ReadKind::Integer, true}, {adSmallInt, ReadKind::Integer, true}},
    {"date", {adDBDate, ReadKind::Date, true}, {adDBDate, ReadKind::Date, true}},
    {"time", {adDBTime, ReadKind::Time, true}, {adDBTime, ReadKind::Time, true}},
    {"datetime", {adDBTimeStamp, ReadKind::DateTime, true}, {adDBTimeStamp, ReadKind::DateTime, true}},
    {"timestamp", {adDBTimeStamp, ReadKind::DateTime, true}, {adDBTimeStamp, ReadKind::DateTime, true}},
    {"char", {adWChar, ReadKind::Text, true}, {adWChar, ReadKind::Text, true}},
    {"varchar", {adVarWChar, ReadKind::Text, false}, {adVarWChar, ReadKind::Text, false}},
    {"enum", {adVarWChar, ReadKind::Text, false}, {adVarWChar, ReadKind::Text, false}},
    {"set", {adVarWChar, ReadKind::Text, false}, {adVarWChar, ReadKind::Text, false}},
    {"tinytext", {adLongVarWChar, ReadKind::Text, false}, {adLongVarWChar, ReadKind::Text, false}},
    {"text", {adLongVarWChar, ReadKind::Text, false}, {adLongVarWChar, ReadKind::Text, false}},
    {"mediumtext", {adLongVarWChar, ReadKind::Text, false}, {adLongVarWChar, ReadKind::Text, false}},
    {"longtext", {adLongVarWChar, ReadKind::Text, false}, {adLongVarWChar, ReadKind::Text, false}},
    {"json", {adLongVarWChar, ReadKind::Text, false}, {adLongVarWChar, ReadKind::Text, false}},
    {"binary", {adBinary, ReadKind::Bytes, true}, {adBinary, ReadKind::Bytes, true}},
    {"varbinary", {adVarBinary, ReadKind::Bytes, false}, {adVarBinary, ReadKind::Bytes, false}},
    {"tinyblob", {adLongVarBinary, ReadKind::Bytes, false}, {adLongVarBinary, ReadKind::Bytes, false}},
    {"blob", {adLongVarBinary, ReadKind::Bytes, false}, {adLongVarBinary, ReadKind::Bytes, false}},
    {"mediumblob", {adLongVarBinary, ReadKind::Bytes, false}, {adLongVarBinary, ReadKind::Bytes, false}},
    {"longblob", {adLongVarBinary, ReadKind::Bytes, false}, {adLongVarBinary, ReadKind::Bytes, false}},
};

// Spatial types arrive as their binary form; any type not named here (uuid, inet6…) as its text.
constexpr std::string_view kSpatial[] = {"geometry",   "point",           "linestring",   "polygon",
                                         "multipoint", "multilinestring", "multipolygon", "geometrycollection"};

// This is the fallback for any name not found in kTypes or kSpatial, so a type the table does not
// know is read as text rather than refused.
constexpr ColumnType kLongText = {adLongVarWChar, ReadKind::Text, false};
constexpr ColumnType kLongBytes = {adLongVarBinary, ReadKind::Bytes, false};
constexpr ColumnType kBoolean = {adBoolean, ReadKind::Boolean, true};

}  // namespace

// Each range leaves the top bit of its signed ADO type unused, so the bits read as an unsigned
// number always fit. BIT(15) fits a 16-bit SmallInt, BIT(16) goes to Integer, BIT(32) goes to
// BigInt, and only BIT(64) needs UnsignedBigInt.
ColumnType bitColumnType(unsigned long bits) {
    // BIT(0) also lands here; catalogColumnType passes 1 whenever the precision is missing or not
    // positive.
    if (bits <= 1) {
        return {adBoolean, ReadKind::BitsBoolean, true};
    }
    if (bits <= 15) {
        return {adSmallInt, ReadKind::Bits, true};
    }
    if (bits <= 31) {
        return {adInteger, ReadKind::Bits, true};
    }
    if (bits <= 63) {
        return {adBigInt, ReadKind::Bits, true};
    }
    return {adUnsignedBigInt, ReadKind::Bits, true};
}

ColumnType catalogColumnType(std::string_view dataType, std::string_view columnType, long long numericPrecision) {
    // The name is trimmed and lowered to match kTypes; the full COLUMN_TYPE is only lowered, for
    // the search for "unsigned".
    const std::string name = toLowerAscii(trim(dataType));
    const std::string full = toLowerAscii(columnType);
    if (name == "bit") {
        return bitColumnType(static_cast<unsigned long>(numericPrecision > 0 ? numericPrecision : 1));
    }
    // BOOL and BOOLEAN declare TINYINT(1): a Boolean.
    if (name == "tinyint" && startsWithIgnoreCase(columnType, "tinyint(1)")) {
        return kBoolean;
    }
    for (const auto& row : kTypes) {
        if (row.name == name) {
            // "unsigned" anywhere in COLUMN_TYPE picks the unsigned answer. For example "int(10)
            // unsigned" gives adBigInt, because values up to 4294967295 do not fit the 32-bit
            // adInteger.
            return full.find("unsigned") != std::string::npos ? row.unsignedType : row.type;
        }
    }
    // Spatial names arrive as their binary form, so they become long bytes; every other unknown
    // name becomes long text.
    for (auto spatial : kSpatial) {
        if (spatial == name) {
            return kLongBytes;
        }
    }
    return kLongText;
}

ColumnType resultColumnType(const MYSQL_FIELD& field) {
    const bool isUnsigned = (field.flags & UNSIGNED_FLAG) != 0;
    // The code takes character set number 63 as marking binary data; it decides between bytes and
    // text for the string and blob types below.
    const bool binary = field.charsetnr == 63;
    switch (field.type) {
        case MYSQL_TYPE_TINY:
            // A display length of 1 is the result-side counterpart of "tinyint(1)". Every other
            // TINY maps to adUnsignedTinyInt whatever its sign, as the kTypes row does.
            return field.length == 1 ? kBoolean : ColumnType{adUnsignedTinyInt, ReadKind::Integer, true};
        case MYSQL_TYPE_SHORT:
            // An unsigned type widens to the next signed ADO type so that its largest value still
            // fits, as kTypes does for the catalog.
            return {isUnsigned ? adInteger : adSmallInt, ReadKind::Integer, true};
        case MYSQL_TYPE_INT24:
        case MYSQL_TYPE_LONG:
            return {isUnsigned ? adBigInt : adInteger, ReadKind::Integer, true};
        case MYSQL_TYPE_LONGLONG:
            // BIGINT UNSIGNED has no wider signed type to move to, so it keeps its own read kind.
            return isUnsigned ? ColumnType{adUnsignedBigInt, ReadKind::UnsignedBigInt, true}
                              : ColumnType{adBigInt, ReadKind::Integer, true};
        case MYSQL_TYPE_YEAR:
            return {adSmallInt, ReadKind::Integer, true};
        case MYSQL_TYPE_DECIMAL:
        case MYSQL_TYPE_NEWDECIMAL:
            return {adNumeric, ReadKind::Decimal, true};
        case MYSQL_TYPE_FLOAT:
            return {adSingle, ReadKind::Single, true};
        case MYSQL_TYPE_DOUBLE:
            return {adDouble, ReadKind::Double, true};
        case MYSQL_TYPE_BIT:
            // For a BIT field, the length is its number of bits.
            return bitColumnType(field.length);
        case MYSQL_TYPE_DATE:
        case MYSQL_TYPE_NEWDATE:
            return {adDBDate, ReadKind::Date, true};
        case MYSQL_TYPE_TIME:
            return {adDBTime, ReadKind::Time, true};
        case MYSQL_TYPE_DATETIME:
        case MYSQL_TYPE_TIMESTAMP:
            return {adDBTimeStamp, ReadKind::DateTime, true};
        // STRING covers CHAR and BINARY, and also ENUM and SET, which the flags tell apart. The
        // binary check comes first.
        case MYSQL_TYPE_STRING:
            if (binary) {
                return {adBinary, ReadKind::Bytes, true};
            }
            if ((field.flags & (ENUM_FLAG | SET_FLAG)) != 0) {
                return {adVarWChar, ReadKind::Text, false};
            }
            return {adWChar, ReadKind::Text, true};
        case MYSQL_TYPE_VARCHAR:
        case MYSQL_TYPE_VAR_STRING:
            return binary ? ColumnType{adVarBinary, ReadKind::Bytes, false}
                          : ColumnType{adVarWChar, ReadKind::Text, false};
        case MYSQL_TYPE_TINY_BLOB:
        // Blob field types serve both TEXT and BLOB columns; only the character set separates
        // them.
        case MYSQL_TYPE_BLOB:
        case MYSQL_TYPE_MEDIUM_BLOB:
        case MYSQL_TYPE_LONG_BLOB:
            return binary ? kLongBytes : kLongText;
        case MYSQL_TYPE_GEOMETRY:
            return kLongBytes;
        case MYSQL_TYPE_JSON:
            return kLongText;  // MySQL describes JSON with the binary character set; it is UTF-8 text
        default:
            // An unknown field type with the binary character set becomes long bytes; otherwise it
            // becomes long text.
            return binary ? kLongBytes : kLongText;
    }
}

// The comparison ignores case. Any other word, the empty string included, gives adRINone.
int adoRuleOf(std::string_view rule) {
    if (equalsIgnoreCase(rule, "CASCADE")) {
        return adRICascade;
    }
    if (equalsIgnoreCase(rule, "SET NULL")) {
        return adRISetNull;
    }
    if (equalsIgnoreCase(rule, "SET DEFAULT")) {
        return adRISetDefault;
    }
    return adRINone;  // RESTRICT, NO ACTION
}

}  // namespace tessel::source::mariadb
