#include "source/odbc/OdbcSession.h"

#include <algorithm>

#include "core/Strings.h"
#include "source/SimpleStatement.h"
#include "source/odbc/OdbcConnectionString.h"
#include "source/odbc/OdbcSql.h"

namespace tessel::source::odbc {

namespace {
SQLCHAR* sqlText(const std::string& s) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str()));
}

bool containsIgnoreCase(std::string_view haystack, std::string_view needle) {
    return toLowerAscii(haystack).find(toLowerAscii(needle)) != std::string::npos;
}
}  // namespace

Session::Session(const std::string& odbcString)
    : m_env(SQL_HANDLE_ENV, SQL_NULL_HANDLE), m_description(describeOdbcString(odbcString)) {
    checkSqliteDatabaseFile(odbcString);
    check(SQLSetEnvAttr(m_env.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0), m_env,
          "Could not set up ODBC");
    connect(odbcString);
    // psqlODBC takes the options that make it report real sizes only when it connects; a DSN hides which
    // driver answers, so the driver is asked and the connection made again with them.
    if (containsIgnoreCase(infoText(SQL_DRIVER_NAME), "psqlodbc")) {
        std::string withOptions = withPsqlOdbcOptions(odbcString);
        disconnect();
        connect(withOptions);
        m_quirks.unboundedTextSize = kPsqlUnboundedVarcharSize;
    }

    m_dbmsName = infoText(SQL_DBMS_NAME);
    m_quote = trim(infoText(SQL_IDENTIFIER_QUOTE_CHAR));
    m_isSqlite = containsIgnoreCase(m_dbmsName, "sqlite");
    m_currentCatalog = currentCatalogName();
    if (containsIgnoreCase(m_dbmsName, "MySQL") || containsIgnoreCase(m_dbmsName, "MariaDB")) {
        readBooleanColumns();
    }
    m_quirks.sqlite = m_isSqlite;
    // These engines read [name] themselves; everything else gets its own identifier quote.
    m_takesBrackets = m_quote == "[" || m_isSqlite || containsIgnoreCase(m_dbmsName, "SQL Server") ||
                      containsIgnoreCase(m_dbmsName, "ACCESS") || containsIgnoreCase(m_dbmsName, "Sybase") ||
                      containsIgnoreCase(m_dbmsName, "Adaptive Server");
}

Session::~Session() {
    disconnect();
}

void Session::connect(const std::string& odbcString) {
    m_dbc = Handle(SQL_HANDLE_DBC, m_env.get());
    SQLSetConnectAttr(m_dbc.get(), SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(30), 0);
    SQLCHAR out[1024];
    SQLSMALLINT outLength = 0;
    SQLRETURN rc = SQLDriverConnect(m_dbc.get(), nullptr, sqlText(odbcString), SQL_NTS, out, sizeof out, &outLength,
                                    SQL_DRIVER_NOPROMPT);
    if (!succeeded(rc)) {
        throw SourceError("Could not connect to the ODBC source \"" + m_description +
                          "\": " + diagnostics(SQL_HANDLE_DBC, m_dbc.get()));
    }
    m_connected = true;
    // Read-only use: a driver that supports it may take a lighter path.
    SQLSetConnectAttr(m_dbc.get(), SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);
}

void Session::disconnect() {
    if (m_connected) {
        SQLDisconnect(m_dbc.get());
        m_connected = false;
    }
}

std::string Session::infoText(SQLUSMALLINT infoType) const {
    char buffer[256] = {};
    SQLSMALLINT length = 0;
    if (!succeeded(SQLGetInfo(m_dbc.get(), infoType, buffer, sizeof buffer - 1, &length))) {
        return {};
    }
    // One driver leaves the text without its terminating NUL: trust the length.
    size_t n = length < 0 ? 0 : std::min<size_t>(static_cast<size_t>(length), sizeof buffer - 1);
    return std::string(buffer, n);
}

std::string Session::currentCatalogName() const {
    char buffer[512] = {};
    SQLINTEGER length = 0;
    if (!succeeded(SQLGetConnectAttr(m_dbc.get(), SQL_ATTR_CURRENT_CATALOG, buffer, sizeof buffer - 1, &length))) {
        return {};
    }
    return std::string(buffer, length < 0 ? 0 : std::min<size_t>(static_cast<size_t>(length), sizeof buffer - 1));
}

void Session::readBooleanColumns() {
    Handle stmt = newStatement();
    // A fixed text: no name of the source reaches it. A server without the view simply has no Booleans.
    std::string query =
        "SELECT TABLE_NAME, COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
        "LOWER(COLUMN_TYPE) = 'tinyint(1)'";
    if (succeeded(SQLExecDirect(stmt.get(), reinterpret_cast<SQLCHAR*>(query.data()), SQL_NTS))) {
        while (succeeded(SQLFetch(stmt.get()))) {
            std::string table = getText(stmt, 1).value_or(std::string());
            std::string column = toLowerAscii(getText(stmt, 2).value_or(std::string()));
            m_booleanColumns.emplace(std::move(table), std::move(column));
        }
    }
}

bool Session::isBooleanColumn(const std::string& table, const std::string& column) const {
    return !m_booleanColumns.empty() && m_booleanColumns.count({table, toLowerAscii(column)}) != 0;
}

std::string Session::quote(const std::string& name) const {
    // SQLite reads [name] but has no escape inside brackets: a name holding "]" goes in double quotes there.
    if (m_isSqlite && name.find(']') != std::string::npos) {
        return quoteName(name, "\"", false);
    }
    return quoteName(name, m_quote, m_takesBrackets);
}

std::string Session::prepareStatementText(const std::string& statement) const {
    if (auto simple = parseSimpleStatement(statement, BareNames::Identifier)) {
        if (simple->kind == SimpleStatement::Kind::Maximum) {
            return "SELECT MAX(" + quote(simple->column) + ") FROM " + quote(simple->table);
        }
        return "SELECT * FROM " + quote(simple->table) + (simple->noRows ? " WHERE 0=1" : "");
    }
    if (m_takesBrackets || statement.find('[') == std::string::npos) {
        return statement;
    }
    return rewriteBracketNames(statement, m_quote);
}

std::optional<std::string> getText(const Handle& stmt, SQLUSMALLINT column) {
    std::string result;
    char buffer[512];
    for (;;) {
        SQLLEN indicator = 0;
        SQLRETURN rc = SQLGetData(stmt.get(), column, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
        if (rc == SQL_NO_DATA) {
            break;
        }
        check(rc, stmt, "Could not read a catalog value");
        if (indicator == SQL_NULL_DATA) {
            return std::nullopt;
        }
        if (rc == SQL_SUCCESS_WITH_INFO && (indicator == SQL_NO_TOTAL || indicator >= SQLLEN(sizeof buffer))) {
            result.append(buffer, sizeof buffer - 1);
            continue;
        }
        result.append(buffer, static_cast<size_t>(indicator));
        break;
    }
    return result;
}

std::optional<long long> getInteger(const Handle& stmt, SQLUSMALLINT column) {
    SQLBIGINT value = 0;
    SQLLEN indicator = 0;
    check(SQLGetData(stmt.get(), column, SQL_C_SBIGINT, &value, sizeof value, &indicator), stmt,
          "Could not read a catalog value");
    if (indicator == SQL_NULL_DATA) {
        return std::nullopt;
    }
    return static_cast<long long>(value);
}

}  // namespace tessel::source::odbc
