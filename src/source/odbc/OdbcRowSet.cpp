#include "source/odbc/OdbcRowSet.h"

#include <charconv>
#include <cstring>
#include <unordered_map>

#include "core/Decimal.h"
#include "core/Strings.h"
#include "source/DateTimeText.h"
#include "source/SimpleStatement.h"
#include "source/SingleValue.h"

namespace tessel::source::odbc {

namespace {

constexpr size_t kInitialScratch = 256;

// Stores a Boolean as the driver gives it in text: any number that is not zero is true (Access and many
// exports store true as -1, which a driver's own bit conversion may read as false), and the words true/false,
// yes/no, on/off and their first letters count too. Anything else stays text, for the target to accept or
// report as a row error.
void setBooleanText(Variant& value, std::string_view raw) {
    const std::string trimmed = trim(raw);
    std::string_view text = trimmed;
    std::string_view digits = !text.empty() && text.front() == '+' ? text.substr(1) : text;
    double number = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (!digits.empty() && ec == std::errc() && end == digits.data() + digits.size()) {
        value.setBool(number != 0);
        return;
    }
    for (std::string_view word : {"true", "yes", "on", "t", "y"}) {
        if (equalsIgnoreCase(text, word)) {
            value.setBool(true);
            return;
        }
    }
    for (std::string_view word : {"false", "no", "off", "f", "n"}) {
        if (equalsIgnoreCase(text, word)) {
            value.setBool(false);
            return;
        }
    }
    value.setText(text);
}

// A number the driver gave as text; text that is no number stays text, for the target to take or to
// report as the error of its row.
bool isIntegerSqlType(SQLSMALLINT sqlType) {
    return sqlType == SQL_BIGINT || sqlType == SQL_INTEGER || sqlType == SQL_SMALLINT;
}

void setDoubleText(Variant& value, std::string_view raw) {
    const std::string text = trim(raw);
    std::string_view digits = !text.empty() && text.front() == '+' ? std::string_view(text).substr(1) : text;
    double d = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), d);
    if (!digits.empty() && ec == std::errc() && end == digits.data() + digits.size()) {
        value.setDouble(d);
    } else {
        value.setText(text);
    }
}

// Stores a driver's decimal text in the engine's form ("-.5" becomes "-0.5", "+1" becomes "1"); a text in
// exponent form (a floating-point value stored in a decimal column) becomes a double, anything else text.
void setDecimalText(Variant& value, std::string_view raw) {
    const std::string text = trim(raw);
    if (auto decimal = Decimal::parse(text)) {
        std::string& out = value.textBuffer(Variant::Kind::Decimal);
        decimal->appendTo(out);
        return;
    }
    setDoubleText(value, text);
}

void setIntegerText(Variant& value, std::string_view raw) {
    const std::string text = trim(raw);
    std::string_view digits = !text.empty() && text.front() == '+' ? std::string_view(text).substr(1) : text;
    int64_t v = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (!digits.empty() && ec == std::errc() && end == digits.data() + digits.size()) {
        value.setInt(v);
    } else {
        setDoubleText(value, text);  // SQLite keeps 2.5 in an INTEGER column as it was written
    }
}

}  // namespace

OdbcRowSet::OdbcRowSet(std::shared_ptr<Session> session, const std::string& statement)
    : m_session(std::move(session)), m_statement(statement), m_stmt(m_session->newStatement()) {
    std::string text = m_session->prepareStatementText(statement);
    SQLRETURN rc = SQLExecDirect(m_stmt.get(), reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS);
    if (rc != SQL_NO_DATA && !succeeded(rc)) {
        throw SourceError("Could not run the statement \"" + statement +
                          "\": " + diagnostics(SQL_HANDLE_STMT, m_stmt.get()));
    }
    describe();
    if (!m_fields.empty()) {
        m_eof = false;
        fetch();
    }
}

OdbcRowSet::~OdbcRowSet() = default;

void OdbcRowSet::describe() {
    SQLSMALLINT count = 0;
    check(SQLNumResultCols(m_stmt.get(), &count), m_stmt, "Could not describe the result of \"" + m_statement + "\"");
    m_fields.resize(static_cast<size_t>(count));
    m_fetch.resize(m_fields.size());
    m_scratch.resize(m_fields.size());
    // The table of a SELECT * (the pump's query): its columns may be typed as the catalog types them.
    std::string table;
    if (auto simple = parseSimpleStatement(m_statement, BareNames::Identifier);
        simple && simple->kind == SimpleStatement::Kind::SelectAll) {
        table = simple->table;
    }
    const std::unordered_map<std::string, OdbcTypeInfo> declaredTypes = declaredSqliteTypes(table);
    for (SQLUSMALLINT i = 1; i <= count; ++i) {
        SQLCHAR name[512] = {};
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT sqlType = 0;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        SQLSMALLINT nullable = 0;
        check(SQLDescribeCol(m_stmt.get(), i, name, sizeof name, &nameLength, &sqlType, &size, &digits, &nullable),
              m_stmt, "Could not describe the result of \"" + m_statement + "\"");
        char typeName[128] = {};
        SQLSMALLINT typeNameLength = 0;
        SQLLEN numeric = 0;
        SQLColAttribute(m_stmt.get(), i, SQL_DESC_TYPE_NAME, typeName, sizeof typeName - 1, &typeNameLength, &numeric);
        OdbcTypeInfo info;
        auto declared = declaredTypes.find(std::string(reinterpret_cast<const char*>(name)));
        if (declared != declaredTypes.end()) {
            info = declared->second;
        } else if (m_session->isSqlite() && std::string_view(typeName).empty()) {
            // A computed column (MAX(…)): SQLite's value decides, read as text when it is no number.
            info = columnTypeInfo(sqlType, "VALUE", static_cast<long long>(size), m_session->quirks());
        } else {
            std::string declared(typeName);
            SQLLEN isUnsigned = SQL_FALSE;
            char unused[8];
            SQLSMALLINT unusedLength = 0;
            // A result names BIGINT UNSIGNED "bigint": the attribute tells, and the catalog's name says it.
            if (isIntegerSqlType(sqlType) && declared.find("nsigned") == std::string::npos &&
                declared.find("NSIGNED") == std::string::npos &&
                succeeded(SQLColAttribute(m_stmt.get(), i, SQL_DESC_UNSIGNED, unused, sizeof unused, &unusedLength,
                                          &isUnsigned)) &&
                isUnsigned == SQL_TRUE) {
                declared += " UNSIGNED";
            }
            info = columnTypeInfo(sqlType, declared, static_cast<long long>(size), m_session->quirks());
        }
        Field& field = m_fields[i - 1];
        field.name.assign(reinterpret_cast<const char*>(name),
                          std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(nameLength, 0)), sizeof name - 1));
        if (info.fetch == FetchKind::Integer && !table.empty() && m_session->isBooleanColumn(table, field.name)) {
            info = odbcTypeInfo(SQL_BIT, typeName);
        }
        field.type = info.adoType;
        m_fetch[i - 1] = info.fetch;
    }
}

std::unordered_map<std::string, OdbcTypeInfo> OdbcRowSet::declaredSqliteTypes(std::string table) const {
    // SQLite describes a result by the first row's values where a column has no declared type, and guesses
    // sizes: the columns of a table are read as the catalog describes them instead.
    std::unordered_map<std::string, OdbcTypeInfo> types;
    if (!m_session->isSqlite() || table.empty()) {
        return types;
    }
    Handle stmt = m_session->newStatement();
    if (!succeeded(SQLColumns(stmt.get(), nullptr, 0, nullptr, 0, reinterpret_cast<SQLCHAR*>(table.data()), SQL_NTS,
                              nullptr, 0))) {
        return types;
    }
    while (succeeded(SQLFetch(stmt.get()))) {
        getText(stmt, 1);
        getText(stmt, 2);
        // The name is a pattern to the driver ("_" matches any character): only this table's rows count.
        if (getText(stmt, 3).value_or(std::string()) != table) {
            continue;
        }
        std::string column = getText(stmt, 4).value_or(std::string());
        auto sqlType = static_cast<SQLSMALLINT>(getInteger(stmt, 5).value_or(SQL_UNKNOWN_TYPE));
        std::string typeName = getText(stmt, 6).value_or(std::string());
        long long size = getInteger(stmt, 7).value_or(0);
        long long first = 0;
        long long second = 0;
        if (parseTypeArguments(typeName, first, second) >= 1) {
            size = first;
        }
        types.emplace(std::move(column), columnTypeInfo(sqlType, typeName, size, m_session->quirks()));
    }
    return types;
}

void OdbcRowSet::moveNext() {
    if (!m_eof) {
        fetch();
    }
}

void OdbcRowSet::close() {
    if (m_stmt.get() != SQL_NULL_HANDLE) {
        SQLFreeStmt(m_stmt.get(), SQL_CLOSE);
    }
    m_eof = true;
}

void OdbcRowSet::fetch() {
    SQLRETURN rc = SQLFetch(m_stmt.get());
    if (rc == SQL_NO_DATA) {
        // Closing the cursor at once frees drivers that allow one active result per connection.
        close();
        return;
    }
    if (!succeeded(rc)) {
        throw SourceError("Could not read the next row of \"" + m_statement +
                          "\": " + diagnostics(SQL_HANDLE_STMT, m_stmt.get()));
    }
    for (size_t i = 0; i < m_fields.size(); ++i) {
        readColumn(i);
    }
}

bool OdbcRowSet::readLong(size_t index, SQLSMALLINT cType) {
    std::vector<char>& buffer = m_scratch[index];
    if (buffer.size() < kInitialScratch) {
        buffer.resize(kInitialScratch);
    }
    const size_t terminator = cType == SQL_C_CHAR ? 1 : 0;
    const auto column = static_cast<SQLUSMALLINT>(index + 1);
    size_t have = 0;
    for (;;) {
        SQLLEN indicator = 0;
        SQLLEN room = static_cast<SQLLEN>(buffer.size() - have);
        SQLRETURN rc = SQLGetData(m_stmt.get(), column, cType, buffer.data() + have, room, &indicator);
        if (rc == SQL_NO_DATA) {
            break;
        }
        if (!succeeded(rc)) {
            throw SourceError("Could not read the field \"" + m_fields[index].name + "\" of \"" + m_statement +
                              "\": " + diagnostics(SQL_HANDLE_STMT, m_stmt.get()));
        }
        if (indicator == SQL_NULL_DATA) {
            return false;
        }
        bool truncated =
            rc == SQL_SUCCESS_WITH_INFO && (indicator == SQL_NO_TOTAL || indicator > room - SQLLEN(terminator));
        if (!truncated) {
            have += static_cast<size_t>(indicator);
            break;
        }
        // The piece filled the room (less the terminator of a text); fetch the rest into a larger buffer.
        have += static_cast<size_t>(room) - terminator;
        size_t needed = indicator == SQL_NO_TOTAL ? buffer.size() * 2
                                                  : have + static_cast<size_t>(indicator - room) + 1 + terminator;
        buffer.resize(std::max(needed, buffer.size() + kInitialScratch));
    }
    m_scratchLength = have;
    return true;
}

void OdbcRowSet::readColumn(size_t index) {
    Variant& value = m_fields[index].value;
    const auto column = static_cast<SQLUSMALLINT>(index + 1);
    SQLLEN indicator = 0;
    auto get = [&](SQLSMALLINT cType, void* target, SQLLEN size) {
        SQLRETURN rc = SQLGetData(m_stmt.get(), column, cType, target, size, &indicator);
        if (!succeeded(rc)) {
            throw SourceError("Could not read the field \"" + m_fields[index].name + "\" of \"" + m_statement +
                              "\": " + diagnostics(SQL_HANDLE_STMT, m_stmt.get()));
        }
        return indicator != SQL_NULL_DATA;
    };
    switch (m_fetch[index]) {
        case FetchKind::Integer: {
            SQLBIGINT v = 0;
            if (get(SQL_C_SBIGINT, &v, sizeof v)) {
                value.setInt(v);
            } else {
                value.setNull();
            }
            return;
        }
        case FetchKind::IntegerText:
            if (readLong(index, SQL_C_CHAR)) {
                setIntegerText(value, std::string_view(m_scratch[index].data(), m_scratchLength));
            } else {
                value.setNull();
            }
            return;
        case FetchKind::DoubleText:
            if (readLong(index, SQL_C_CHAR)) {
                setDoubleText(value, std::string_view(m_scratch[index].data(), m_scratchLength));
            } else {
                value.setNull();
            }
            return;
        case FetchKind::Boolean:
            if (readLong(index, SQL_C_CHAR)) {
                setBooleanText(value, std::string_view(m_scratch[index].data(), m_scratchLength));
            } else {
                value.setNull();
            }
            return;
        case FetchKind::Single: {
            float v = 0;
            if (get(SQL_C_FLOAT, &v, sizeof v)) {
                value.setDouble(widenSingle(v));
            } else {
                value.setNull();
            }
            return;
        }
        case FetchKind::Double: {
            double v = 0;
            if (get(SQL_C_DOUBLE, &v, sizeof v)) {
                value.setDouble(v);
            } else {
                value.setNull();
            }
            return;
        }
        case FetchKind::Date: {
            SQL_DATE_STRUCT v{};
            // MySQL's zero date 0000-00-00 stands for "no date".
            if (get(SQL_C_TYPE_DATE, &v, sizeof v) && !(v.year == 0 && v.month == 0 && v.day == 0)) {
                value.setDateTime({v.year, v.month, v.day, 0, 0, 0, 0});
            } else {
                value.setNull();
            }
            return;
        }
        case FetchKind::DateTimeText: {
            if (!readLong(index, SQL_C_CHAR)) {
                value.setNull();
                return;
            }
            const std::string text = trim(std::string_view(m_scratch[index].data(), m_scratchLength));
            DateTime dateTime;
            if (parseIsoDateTime(text, dateTime)) {
                value.setDateTime(dateTime);
            } else {
                value.setText(text);  // no date or time of day (a server's 24:00:00): the error of its row
            }
            return;
        }
        case FetchKind::Timestamp: {
            SQL_TIMESTAMP_STRUCT v{};
            if (get(SQL_C_TYPE_TIMESTAMP, &v, sizeof v) && !(v.year == 0 && v.month == 0 && v.day == 0)) {
                // The fraction is in nanoseconds: cut to microseconds, never rounded into the next second.
                value.setDateTime(
                    {v.year, v.month, v.day, v.hour, v.minute, v.second, static_cast<int>(v.fraction / 1000)});
            } else {
                value.setNull();
            }
            return;
        }
        case FetchKind::Decimal:
            if (readLong(index, SQL_C_CHAR)) {
                setDecimalText(value, std::string_view(m_scratch[index].data(), m_scratchLength));
            } else {
                value.setNull();
            }
            return;
        case FetchKind::Text:
            if (readLong(index, SQL_C_CHAR)) {
                value.setText(std::string_view(m_scratch[index].data(), m_scratchLength));
            } else {
                value.setNull();
            }
            return;
        case FetchKind::Bytes:
            if (readLong(index, SQL_C_BINARY)) {
                value.setBytes(std::string_view(m_scratch[index].data(), m_scratchLength));
            } else {
                value.setNull();
            }
            return;
    }
}

}  // namespace tessel::source::odbc
