#include "source/mariadb/MariaDbBackend.h"

#include <unordered_map>

#include "source/BracketNames.h"
#include "source/SimpleStatement.h"
#include "source/mariadb/MariaDbCatalogReader.h"
#include "source/mariadb/MariaDbRowSet.h"
#include "source/mariadb/MariaDbSession.h"

namespace tessel::source::mariadb {

namespace {

std::string quoted(std::string_view name) {
    return quoteName(name, "`");
}

// The statement as the server reads it: the system's own statements with every name in backquotes, whatever it
// holds; any other statement with its square-bracket names in backquotes.
std::string serverStatement(const std::string& statement) {
    if (auto simple = parseSimpleStatement(statement, BareNames::Identifier)) {
        if (simple->kind == SimpleStatement::Kind::Maximum) {
            return "SELECT MAX(" + quoted(simple->column) + ") FROM " + quoted(simple->table);
        }
        return "SELECT * FROM " + quoted(simple->table) + (simple->noRows ? " WHERE 0=1" : "");
    }
    return rewriteBracketNames(statement, "`");
}

class MariaDbConnection : public Connection {
  public:
    explicit MariaDbConnection(ServerAddress address) : m_pool(std::move(address)) {}

    std::unique_ptr<RowSet> execute(const std::string& statement) override {
        return std::make_unique<MariaDbRowSet>(m_pool.acquire(), statement, serverStatement(statement));
    }
    std::unique_ptr<RowSet> tables() override { return makeTablesRowSet(listTables(*m_pool.acquire())); }
    SessionPool& pool() { return m_pool; }

  private:
    SessionPool m_pool;
};

class MariaDbCatalog : public Catalog {
  public:
    explicit MariaDbCatalog(ServerAddress address) : m_connection(std::move(address)) {
        Session& session = *m_connection.pool().acquire();
        m_description = session.description();
        for (auto& [name, type] : listTables(session)) {
            addTable(std::move(name), std::move(type));
        }
    }

    Connection& connection() override { return m_connection; }
    std::string emptyMessage() const override { return "The MariaDB/MySQL " + m_description + " holds no tables"; }

  protected:
    TableDetails loadDetails(const Table& table) override {
        try {
            return m_reader.details(*m_connection.pool().acquire(), table.name());
        } catch (const SourceError& e) {
            throw SourceError("Could not read the description of table \"" + table.name() + "\": " + e.message(),
                              e.number());
        }
    }

  private:
    MariaDbConnection m_connection;
    std::string m_description;
    CatalogReader m_reader;
};

}  // namespace

std::unique_ptr<Catalog> openMariaDbCatalog(const ConnectionText& text) {
    return std::make_unique<MariaDbCatalog>(serverAddressOf(text));
}

std::unique_ptr<Connection> openMariaDbConnection(const ConnectionText& text) {
    auto connection = std::make_unique<MariaDbConnection>(serverAddressOf(text));
    listTables(connection->pool().first());  // a connection that names no database fails here, not later
    return connection;
}

}  // namespace tessel::source::mariadb
