#include "source/postgres/PgSession.h"

#include <map>
#include <set>

#include "core/Strings.h"
#include "source/SourceError.h"

namespace tessel::source::postgres {

namespace {

// The session's settings: every value in the form the reader parses, and a session that cannot write.
constexpr const char* kSessionSettings =
    "SET client_encoding = 'UTF8'; SET TimeZone = 'UTC'; SET DateStyle = 'ISO, YMD'; "
    "SET IntervalStyle = 'postgres'; SET extra_float_digits = 3; SET bytea_output = 'hex'; "
    "SET standard_conforming_strings = on; SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY";

// The readable tables and views of every schema but the engine's own. Partitions are read through their
// parent table.
constexpr const char* kListTables = R"sql(
SELECT c.oid, n.nspname, c.relname, c.relkind IN ('v', 'm')
FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace
WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') AND NOT c.relispartition
  AND n.nspname NOT IN ('pg_catalog', 'information_schema')
  AND n.nspname NOT LIKE 'pg\_toast%' AND n.nspname NOT LIKE 'pg\_temp\_%'
  AND pg_catalog.has_schema_privilege(n.oid, 'USAGE') AND pg_catalog.has_table_privilege(c.oid, 'SELECT')
ORDER BY n.nspname <> 'public', n.nspname COLLATE "C", c.relname COLLATE "C"
)sql";

std::string firstOf(const ConnectionText& text, std::initializer_list<std::string_view> keys) {
    for (auto key : keys) {
        if (auto value = text.get(key); value && !value->empty()) {
            return *value;
        }
    }
    return {};
}

std::string trimmedMessage(const char* message) {
    std::string text = message != nullptr ? trim(message) : std::string();
    return text.empty() ? std::string("no message from the server") : text;
}

}  // namespace

std::string quoteIdentifier(std::string_view name) {
    std::string out;
    out.reserve(name.size() + 2);
    out += '"';
    for (char c : name) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    out += '"';
    return out;
}

void assignReportedNames(std::vector<TableEntry>& tables) {
    std::map<std::string, int> holders;
    std::set<std::string> schemas;
    for (const auto& t : tables) {
        ++holders[t.name];
        schemas.insert(t.schema);
    }
    for (auto& t : tables) {
        bool home = t.schema == "public" || schemas.size() == 1;
        t.reportedName = home && holders[t.name] == 1 ? t.name : t.schema + "." + t.name;
    }
    // Quoted forms differ wherever schema or name differ; each round moves at least one name to that form.
    for (;;) {
        std::map<std::string, int> uses;
        for (const auto& t : tables) {
            ++uses[t.reportedName];
        }
        bool changed = false;
        for (auto& t : tables) {
            std::string quoted = quoteIdentifier(t.schema) + "." + quoteIdentifier(t.name);
            if (uses[t.reportedName] > 1 && t.reportedName != quoted) {
                t.reportedName = std::move(quoted);
                changed = true;
            }
        }
        if (!changed) {
            return;
        }
    }
}

Session::Session(const ConnectionText& text) {
    const std::string host = firstOf(text, {"Server", "Servername", "Host"});
    const std::string port = firstOf(text, {"Port"});
    const std::string database = firstOf(text, {"Database", "DBName"});
    const std::string user = firstOf(text, {"UID", "Username", "User"});
    const std::string password = firstOf(text, {"PWD", "Password"});
    m_description = "server " + (host.empty() ? std::string("(local socket)") : host) + " port " +
                    (port.empty() ? std::string("(default)") : port) + ", database \"" +
                    (database.empty() ? user : database) + "\"";

    std::vector<const char*> keys;
    std::vector<std::string> values;
    auto add = [&](const char* key, const std::string& value) {
        if (!value.empty()) {
            keys.push_back(key);
            values.push_back(value);
        }
    };
    add("host", host);
    add("port", port);
    add("dbname", database);
    add("user", user);
    add("password", password);
    add("sslmode", firstOf(text, {"SSLmode"}));
    add("sslrootcert", firstOf(text, {"SSLrootcert"}));
    add("sslcert", firstOf(text, {"SSLcert"}));
    add("sslkey", firstOf(text, {"SSLkey"}));
    std::string timeout = firstOf(text, {"connect_timeout", "ConnectTimeout"});
    add("connect_timeout", timeout.empty() ? std::string("15") : timeout);
    add("client_encoding", "UTF8");
    add("fallback_application_name", "tessel");
    std::vector<const char*> valuePointers;
    for (const auto& v : values) {
        valuePointers.push_back(v.c_str());
    }
    keys.push_back(nullptr);
    valuePointers.push_back(nullptr);
    // expand_dbname = 0: a database name is a name, never a connection string of its own.
    m_conn.reset(PQconnectdbParams(keys.data(), valuePointers.data(), 0));
    if (!m_conn) {
        throw SourceError("Could not connect to the PostgreSQL " + m_description + ": out of memory");
    }
    if (PQstatus(m_conn.get()) != CONNECTION_OK) {
        throw SourceError("Could not connect to the PostgreSQL " + m_description + ": " +
                          trimmedMessage(PQerrorMessage(m_conn.get())));
    }
    Result settings(PQexec(m_conn.get(), kSessionSettings));
    if (PQresultStatus(settings.get()) != PGRES_COMMAND_OK) {
        throw SourceError("Could not set up the session with the PostgreSQL " + m_description + ": " +
                          trimmedMessage(PQresultErrorMessage(settings.get())));
    }
}

Session::~Session() = default;

Result Session::execLocked(const std::string& sql, const std::vector<std::string>& params) {
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& p : params) {
        values.push_back(p.c_str());
    }
    Result result(PQexecParams(m_conn.get(), sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                               nullptr, nullptr, 0));
    ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK && status != PGRES_EMPTY_QUERY) {
        throw SourceError(trimmedMessage(result ? PQresultErrorMessage(result.get()) : PQerrorMessage(m_conn.get())));
    }
    return result;
}

void Session::execCommandLocked(const char* sql) noexcept {
    Result ignored(PQexec(m_conn.get(), sql));
}

Result Session::query(const std::string& sql, const std::vector<std::string>& params) {
    std::lock_guard lock(m_mutex);
    return execLocked(sql, params);
}

const std::vector<TableEntry>& Session::tables() {
    if (m_tables) {
        return *m_tables;
    }
    Result rows;
    try {
        rows = query(kListTables);
    } catch (const SourceError& e) {
        throw SourceError("Could not list the tables of the PostgreSQL " + m_description + ": " + e.message());
    }
    std::vector<TableEntry> tables;
    for (int r = 0; r < PQntuples(rows.get()); ++r) {
        TableEntry t;
        t.oid = static_cast<Oid>(std::stoul(PQgetvalue(rows.get(), r, 0)));
        t.schema = PQgetvalue(rows.get(), r, 1);
        t.name = PQgetvalue(rows.get(), r, 2);
        t.type = std::string_view(PQgetvalue(rows.get(), r, 3)) == "t" ? "VIEW" : "TABLE";
        tables.push_back(std::move(t));
    }
    assignReportedNames(tables);
    m_tables = std::move(tables);
    for (size_t i = 0; i < m_tables->size(); ++i) {
        m_byName.emplace((*m_tables)[i].reportedName, i);
        m_byOid.emplace((*m_tables)[i].oid, i);
    }
    return *m_tables;
}

const TableEntry* Session::findTable(const std::string& reportedName) {
    tables();
    auto it = m_byName.find(reportedName);
    return it == m_byName.end() ? nullptr : &(*m_tables)[it->second];
}

const TableEntry* Session::findTable(Oid oid) {
    tables();
    auto it = m_byOid.find(oid);
    return it == m_byOid.end() ? nullptr : &(*m_tables)[it->second];
}

int Session::moneyScale() {
    if (!m_moneyScale) {
        // The server converts money to numeric with as many fraction digits as its locale gives money.
        Result one = query("SELECT (1::pg_catalog.money)::pg_catalog.numeric::pg_catalog.text");
        std::string_view text = PQgetvalue(one.get(), 0, 0);
        size_t point = text.find('.');
        m_moneyScale = point == std::string_view::npos ? 0 : static_cast<int>(text.size() - point - 1);
    }
    return *m_moneyScale;
}

std::string Session::openCursor(const std::string& sql) {
    std::lock_guard lock(m_mutex);
    const std::string name = "tessel_rows_" + std::to_string(++m_cursorCounter);
    const bool first = m_openCursors == 0;
    if (first) {
        execLocked("BEGIN READ ONLY", {});
    } else {
        execLocked("SAVEPOINT tessel_open", {});
    }
    try {
        execLocked("DECLARE " + name + " NO SCROLL CURSOR FOR " + sql, {});
    } catch (...) {
        // A statement that fails must not leave the transaction of the other row sets unusable.
        execCommandLocked(first ? "ROLLBACK" : "ROLLBACK TO SAVEPOINT tessel_open");
        throw;
    }
    if (!first) {
        execCommandLocked("RELEASE SAVEPOINT tessel_open");
    }
    ++m_openCursors;
    return name;
}

Result Session::fetch(const std::string& cursor, int rows) {
    std::lock_guard lock(m_mutex);
    return execLocked("FETCH FORWARD " + std::to_string(rows) + " FROM " + cursor, {});
}

void Session::closeCursor(const std::string& cursor) noexcept {
    std::lock_guard lock(m_mutex);
    if (m_openCursors <= 0) {
        return;
    }
    if (--m_openCursors == 0) {
        execCommandLocked("ROLLBACK");  // read only: nothing to keep, and it also ends a failed transaction
    } else {
        execCommandLocked(("CLOSE " + cursor).c_str());
    }
}

}  // namespace tessel::source::postgres
