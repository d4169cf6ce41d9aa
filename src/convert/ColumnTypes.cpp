#include "convert/ColumnTypes.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/Exception.h"
#include "core/Format.h"
#include "core/Strings.h"

namespace tessel {

using namespace source;

namespace {

// Drops enclosing parentheses, "((0))" -> "0", then trims.
std::string stripParentheses(std::string v) {
    size_t b = 0;
    size_t e = v.size();
    while (e - b >= 2 && v[b] == '(' && v[e - 1] == ')') {
        ++b;
        --e;
    }
    return trim(std::string_view(v).substr(b, e - b));
}

bool isDelimiter(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ',' || c == '.' || c == ';';
}

// The value of a bound default object's text "CREATE DEFAULT name AS value": the words up to and
// including AS are taken off the front.
std::string boundDefaultValue(std::string_view v) {
    while (!v.empty()) {
        size_t pos = 0;
        while (pos + 1 < v.size() && !isDelimiter(v[pos])) {
            ++pos;
        }
        std::string word;
        if (pos + 1 < v.size()) {
            word = toUpperAscii(v.substr(0, pos));
            v.remove_prefix(pos + 1);
        } else {
            word = toUpperAscii(v.substr(0, v.size() - 1));
            v = {};
        }
        if (word == "AS") {
            break;
        }
    }
    return trim(v);
}

// Replaces a stored string literal ('it''s' or N'it''s') by its text, quotes undoubled; false when v is no
// literal.
bool unquoteLiteral(std::string& v) {
    std::string_view s(v);
    if (s.size() >= 3 && (s[0] == 'N' || s[0] == 'n') && s[1] == '\'') {
        s.remove_prefix(1);
    }
    if (s.size() < 2 || s.front() != '\'' || s.back() != '\'') {
        return false;
    }
    v = replaceAll(s.substr(1, s.size() - 2), "''", "'");
    return true;
}

}  // namespace

std::string DataTypeName(int adoType) {
    return Format("%s (%d)", adoTypeFacts(adoType).name, adoType);
}

int DecimalTextWidth(const Column& column, const ColumnTypeOptions& options) {
    if (!options.extendedMapping) {
        return 0;
    }
    // The target's exact types hold 18 digits; a wider decimal keeps every digit as text rather than be
    // rounded. Sign and decimal point take a character each.
    if (column.type == adUnsignedBigInt) {
        return 20 + 2;
    }
    if (column.type != adDecimal && column.type != adNumeric) {
        return 0;
    }
    if (column.precision <= 0) {
        return kUnboundedDecimalWidth;
    }
    // A fraction-only type (scale = precision) writes a leading zero as well.
    return column.precision > 18 ? std::max(column.precision, column.numericScale + 1) + 2 : 0;
}

std::string ColumnTypeText(const Column& column, std::string_view tableName, const ColumnTypeOptions& options) {
    if (const int width = DecimalTextWidth(column, options); width > 0) {
        return Format("VARCHAR(%d)", width);
    }
    if (options.extendedMapping) {
        switch (column.type) {
            case adUnsignedSmallInt:
                return "INTEGER";
            case adUnsignedInt:
                return options.useDialect3 ? "BIGINT" : "NUMERIC(18, 0)";
            case adBinary:
            case adVarBinary:
                // Bytes kept as they are; beyond the widest VARCHAR, or without a size, a BLOB.
                if (column.definedSize > 0 && column.definedSize <= kMaxVarcharBytes) {
                    return Format("VARCHAR(%d) CHARACTER SET OCTETS", column.definedSize);
                }
                return "BLOB";
            default:
                break;
        }
    }
    switch (column.type) {
        case adSmallInt:
        case adTinyInt:
        case adUnsignedTinyInt:
            return "SMALLINT";
        case adInteger:
            return "INTEGER";
        case adBigInt:
            // Dialect 1 has no 64-bit integer type at all: NUMERIC(18, 0) is the widest exact-looking type it
            // has (stored as a double, exact to 2^53), and a dialect-1 database cannot hold a BIGINT column.
            return options.useDialect3 ? "BIGINT" : "NUMERIC(18, 0)";
        case adSingle:
            return "FLOAT";
        case adDouble:
            return "DOUBLE PRECISION";
        case adCurrency:
            return "NUMERIC(18, 4)";
        case adDate:
            return options.useDialect3 ? "TIMESTAMP" : "DATE";
        case adBSTR:
        case adChar:
        case adWChar:
            return Format(column.fixedLength() ? "CHAR(%d)" : "VARCHAR(%d)", column.definedSize);
        case adBoolean:
            return "CHAR(1)";
        case adDecimal:
            return Format("DECIMAL(%d, %d)", column.precision, column.numericScale);
        case adGUID:
            return options.createGUIDDomain ? "GUID" : "CHAR(38)";
        case adBinary:
        case adLongVarBinary:
            return "BLOB";
        case adNumeric:
            return Format("NUMERIC(%d, %d)", column.precision, column.numericScale);
        case adDBDate:
            return "DATE";
        case adDBTime:
            return options.useDialect3 ? "TIME" : "DATE";
        case adDBTimeStamp:
            return options.useDialect3 ? "TIMESTAMP" : "DATE";
        case adVarChar:
        case adVarWChar:
            return Format("VARCHAR(%d)", column.definedSize);
        case adLongVarChar:
        case adLongVarWChar:
            return "BLOB SUB_TYPE TEXT";
        default:
            throw Exception(Format("Unsupported data type %s in column %s of table %s", DataTypeName(column.type),
                                   column.name, tableName));
    }
}

std::string NullClause(const Column& column) {
    return column.nullable() ? std::string() : std::string(" NOT NULL");
}

std::string DefaultQueryText(std::string_view tableName, std::string_view columnName) {
    return "select text from syscomments where id = (  select cdefault   from syscolumns   where id = (    select id "
           "    from sysobjects     where name = " +
           SqlLiteral(tableName) + "    and xtype = 'U'" + "  )" + "  and name = " + SqlLiteral(columnName) + ")";
}

namespace {

// An optional sign, digits with at most one decimal point, an optional exponent.
bool isNumberText(std::string_view v) {
    size_t i = 0;
    if (i < v.size() && (v[i] == '-' || v[i] == '+')) {
        ++i;
    }
    size_t digits = 0;
    bool point = false;
    for (; i < v.size() && ((v[i] >= '0' && v[i] <= '9') || (v[i] == '.' && !point)); ++i) {
        point = point || v[i] == '.';
        digits += v[i] != '.' ? 1 : 0;
    }
    if (digits == 0) {
        return false;
    }
    if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
        ++i;
        if (i < v.size() && (v[i] == '-' || v[i] == '+')) {
            ++i;
        }
        const size_t start = i;
        while (i < v.size() && v[i] >= '0' && v[i] <= '9') {
            ++i;
        }
        if (i == start) {
            return false;
        }
    }
    return i == v.size();
}

}  // namespace

std::string DefaultClauseFromText(std::string_view storedText, int adoType) {
    std::string v = trim(storedText);
    // A bound default object keeps its whole statement; a column default is stored in parentheses.
    if (startsWithIgnoreCase(v, "CREATE") && v.size() > 6 && isDelimiter(v[6])) {
        v = boundDefaultValue(v);
    } else {
        v = stripParentheses(std::move(v));
    }
    if (v.empty()) {
        return {};
    }
    if (toUpperAscii(v) == "GETDATE()") {
        v = "'NOW'";
    } else if (!isNumericAdoType(adoType) || !isNumberText(v)) {
        // A numeric column's default goes in as it stands only when it is a number: anything else is source
        // text that must not reach the statement (or the script file) raw.
        if (unquoteLiteral(v)) {
            v = stripParentheses(std::move(v));
        }
        v = SqlLiteral(v);
    }
    return " DEFAULT " + v + " ";
}

std::string DefaultClause(const Column& column, std::string_view tableName, Connection& connection) {
    auto rows = connection.execute(DefaultQueryText(tableName, column.name));
    std::string text;
    bool found = !rows->eof();
    if (found) {
        text = rows->field(size_t{0}).value.toText();
    }
    rows->close();
    return found ? DefaultClauseFromText(text, column.type) : std::string();
}

}  // namespace tessel
