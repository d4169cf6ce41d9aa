#include "source/odbc/OdbcRowSet.h"

#include <charconv>
#include <cstring>

#include "core/Strings.h"
#include "source/SingleValue.h"

namespace tessel::source::odbc {

namespace {

constexpr size_t kInitialScratch = 256;

bool isPlainDecimal(std::string_view s) {
    size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    bool digits = false;
    bool point = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9') {
            digits = true;
        } else if (s[i] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits;
}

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

// Stores a driver's decimal text: "-.5" becomes "-0.5", "+1" becomes "1"; a text in exponent form (a
// floating-point value stored in a decimal column) becomes a double.
void setDecimalText(Variant& value, std::string_view text) {
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    if (!isPlainDecimal(text)) {
        double d = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
        if (ec == std::errc() && end == text.data() + text.size()) {
            value.setDouble(d);
        } else {
            value.setText(text);
        }
        return;
    }
    std::string& out = value.textBuffer(Variant::Kind::Decimal);
    if (text.front() == '+') {
        text.remove_prefix(1);
    } else if (text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    if (text.front() == '.') {
        out += '0';
    }
    out.append(text);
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
        OdbcTypeInfo info = odbcTypeInfo(sqlType, typeName);
        Field& field = m_fields[i - 1];
        field.name.assign(reinterpret_cast<const char*>(name),
                          std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(nameLength, 0)), sizeof name - 1));
        field.type = info.adoType;
        m_fetch[i - 1] = info.fetch;
    }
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
            if (get(SQL_C_TYPE_DATE, &v, sizeof v)) {
                value.setDateTime({v.year, v.month, v.day, 0, 0, 0, 0});
            } else {
                value.setNull();
            }
            return;
        }
        case FetchKind::Time: {
            SQL_TIME_STRUCT v{};
            if (get(SQL_C_TYPE_TIME, &v, sizeof v)) {
                value.setDateTime({1899, 12, 30, v.hour, v.minute, v.second, 0});
            } else {
                value.setNull();
            }
            return;
        }
        case FetchKind::Timestamp: {
            SQL_TIMESTAMP_STRUCT v{};
            if (get(SQL_C_TYPE_TIMESTAMP, &v, sizeof v)) {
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
