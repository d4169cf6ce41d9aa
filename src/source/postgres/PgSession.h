#pragma once

// One connection to a PostgreSQL server through libpq, set up so that every value comes back exactly as the
// server keeps it (UTF-8, timestamps in UTC, ISO dates, doubles to their last bit) and so that nothing the
// migration sends can change the source (the session is read-only).

#include <libpq-fe.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "source/ConnectionText.h"

namespace tessel::source::postgres {

struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// A table or view the login can read, under the name the catalog reports for it.
struct TableEntry {
    Oid oid = 0;
    std::string schema;
    std::string name;
    std::string reportedName;
    std::string type;  // "TABLE" or "VIEW"
};

// The names a catalog reports for tables of several schemas: a table of "public" (or of the only schema that
// holds tables) by its bare name when no other schema holds that name, every other one as "schema.table";
// where two of those would still be equal (a table literally named "s.t"), each of them in the engine's own
// quoting, "schema"."table", which no two tables share.
void assignReportedNames(std::vector<TableEntry>& tables);

// The engine's quote of one identifier: in double quotes, a double quote doubled.
std::string quoteIdentifier(std::string_view name);

class Session {
  public:
    // Connects with the keys of the connection text (Server, Port, Database, UID, PWD, and SSL settings where
    // given). Fails with a SourceError naming server, port and database, never the password.
    explicit Session(const ConnectionText& text);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // "server 127.0.0.1 port 5432, database "shop"": what the user gave, for messages.
    const std::string& description() const { return m_description; }

    // Runs one statement with text parameters and returns its whole result; fails with the server's message.
    Result query(const std::string& sql, const std::vector<std::string>& params = {});

    // The readable tables and views, listed on first use and kept for the session's lifetime.
    const std::vector<TableEntry>& tables();
    // The table reported under this name, or nothing.
    const TableEntry* findTable(const std::string& reportedName);
    // The name the catalog reports for a table by its object id, or nothing when the login cannot read it.
    const TableEntry* findTable(Oid oid);

    // The number of fraction digits of the server's money type (from its lc_monetary).
    int moneyScale();

    // Opens a cursor over a query that returns rows; its name. Cursors live in a read-only transaction that
    // starts with the first one open and ends with the last one closed, so several row sets may stream at once.
    std::string openCursor(const std::string& sql);
    // The next rows of a cursor.
    Result fetch(const std::string& cursor, int rows);
    void closeCursor(const std::string& cursor) noexcept;

  private:
    Result execLocked(const std::string& sql, const std::vector<std::string>& params);
    void execCommandLocked(const char* sql) noexcept;

    struct ConnDeleter {
        void operator()(PGconn* conn) const { PQfinish(conn); }
    };
    std::unique_ptr<PGconn, ConnDeleter> m_conn;
    std::string m_description;
    // A row set may be read on another thread than the one that opened it: one exchange with the server at a
    // time.
    std::mutex m_mutex;
    int m_openCursors = 0;
    unsigned m_cursorCounter = 0;
    std::optional<std::vector<TableEntry>> m_tables;
    std::unordered_map<std::string, size_t> m_byName;
    std::unordered_map<Oid, size_t> m_byOid;
    std::optional<int> m_moneyScale;
};

}  // namespace tessel::source::postgres
