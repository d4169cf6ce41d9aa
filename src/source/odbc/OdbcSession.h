#pragma once

// One open ODBC connection and what the driver told about itself. Shared by the catalog, the connection and
// every row set made from them, so that the connection handle outlives all of its statements.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "source/odbc/OdbcHandle.h"
#include "source/odbc/OdbcTypes.h"

namespace tessel::source::odbc {

class Session {
  public:
    // Connects with an ODBC connection string; failures carry the driver's message.
    explicit Session(const std::string& odbcString);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const Handle& connection() const { return m_dbc; }
    Handle newStatement() const { return Handle(SQL_HANDLE_STMT, m_dbc.get()); }

    const std::string& dbmsName() const { return m_dbmsName; }
    // The driver's identifier quote ("\"", "`"), empty when it has none.
    const std::string& identifierQuote() const { return m_quote; }
    // Whether statements may keep square-bracket names as the system writes them.
    bool takesBrackets() const { return m_takesBrackets; }
    bool isSqlite() const { return m_isSqlite; }
    // The database the connection works in, where the driver has catalogs (MariaDB, PostgreSQL); empty where
    // it has none or does not tell.
    const std::string& currentCatalog() const { return m_currentCatalog; }
    const DriverQuirks& quirks() const { return m_quirks; }
    // MySQL and MariaDB keep Booleans in TINYINT(1) (what BOOL and BOOLEAN declare), and their driver
    // reports such a column as any other TINYINT. Whether a column of a table of the current database is
    // one.
    bool isBooleanColumn(const std::string& table, const std::string& column) const;
    // A name as the driver wants it in a statement.
    std::string quote(const std::string& name) const;
    // The statement as the driver must see it. The system's own statements (SELECT * FROM a table, with
    // WHERE 0=1, and SELECT MAX(column) FROM a table) get every name quoted whatever it holds, bare or in
    // brackets: an unquoted MixedCase is folded by the server and order is a keyword. Any other statement
    // gets its bracket names in the driver's own quote where the driver needs that.
    std::string prepareStatementText(const std::string& statement) const;
    // Text of the driver's description of this source for messages (password hidden).
    const std::string& description() const { return m_description; }

  private:
    std::string infoText(SQLUSMALLINT infoType) const;
    std::string currentCatalogName() const;
    void readBooleanColumns();
    void connect(const std::string& odbcString);
    void disconnect();

    Handle m_env;
    Handle m_dbc;
    bool m_connected = false;
    std::string m_description;
    std::string m_dbmsName;
    std::string m_quote;
    std::string m_currentCatalog;
    // (table, column in lower case) of every TINYINT(1) column, read once as the session starts: asked later,
    // the query would have to run beside a result that is still streaming.
    std::set<std::pair<std::string, std::string>> m_booleanColumns;
    bool m_takesBrackets = true;
    bool m_isSqlite = false;
    DriverQuirks m_quirks;
};

// Reads column `column` of the current row of a catalog result as text; nullopt for NULL.
std::optional<std::string> getText(const Handle& stmt, SQLUSMALLINT column);
// Reads column `column` as an integer; nullopt for NULL.
std::optional<long long> getInteger(const Handle& stmt, SQLUSMALLINT column);

}  // namespace tessel::source::odbc
