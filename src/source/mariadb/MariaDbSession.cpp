/*
 * Turns a connection text into a server address, opens client connections with fixed session
 * settings, reads small catalog queries whole as text, and hands out connections from a pool.
 * serverAddressOf takes each field from the first of its accepted keys that the text holds. A
 * Session connects in its constructor and throws SourceError on any failure, so any Session that
 * exists is connected. SessionPool::acquire only reads each session's busy flag: it returns the
 * first session not marked busy and opens a new one otherwise.
 */
#include "source/mariadb/MariaDbSession.h"

#include <charconv>
#include <mutex>

#include "core/Strings.h"
#include "source/SourceError.h"

namespace tessel::source::mariadb {

namespace {

// Keys are tried in the order given, so {"Server", "Host"} prefers Server. A key that is present
// wins even when its value is empty, and when no key is present the result is an empty string.
std::string firstOf(const ConnectionText& text, std::initializer_list<std::string_view> keys) {
    for (auto key : keys) {
        if (auto value = text.get(key)) {
            return *value;
        }
    }
    return {};
}

// The client library sets itself up on first use, which is not safe from two threads at once.
void initialiseClientLibrary() {
    // call_once runs the set-up exactly once, even when two sessions are first created on two
    // threads at the same time.
    static std::once_flag once;
    std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

}  // namespace

// Examples: host "db", port 3306 and database "shop" give `server db:3306, database "shop"`. An
// empty host, port 0 and no database give "server localhost, no database". When a socket is given,
// the host and port are left out of the text.
std::string ServerAddress::description() const {
    std::string out = "server ";
    if (!socket.empty()) {
        out += "socket " + socket;
    } else {
        out += host.empty() ? std::string("localhost") : host;
        if (port != 0) {
            out += ":" + std::to_string(port);
        }
    }
    out += database.empty() ? std::string(", no database") : ", database \"" + database + "\"";
    return out;
}

ServerAddress serverAddressOf(const ConnectionText& text) {
    ServerAddress a;
    // Host, socket and port are trimmed; user, password and database are taken exactly as given,
    // so any spaces in them stay.
    a.host = trim(firstOf(text, {"Server", "Host"}));
    a.socket = trim(firstOf(text, {"Socket"}));
    a.user = firstOf(text, {"UID", "User", "User ID"});
    a.password = firstOf(text, {"PWD", "Password"});
    a.database = firstOf(text, {"Database", "DB"});
    const std::string port = trim(firstOf(text, {"Port"}));
    if (!port.empty()) {
        unsigned value = 0;
        // The whole text must parse. "80x" stops short of the end and fails, and "0" and "70000"
        // fail the range check. An absent or blank port leaves 0, which means the client's
        // default.
        auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (ec != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535) {
            throw SourceError("The connection text names the port \"" + port + "\" for the MariaDB/MySQL server \"" +
                              a.host + "\": a port is a number from 1 to 65535");
        }
        a.port = value;
    }
    return a;
}

// The description is built before connecting, so every failure message below can name the server.
Session::Session(const ServerAddress& address) : m_description(address.description()) {
    initialiseClientLibrary();
    m_mysql.reset(mysql_init(nullptr));
    if (!m_mysql) {
        throw SourceError("Could not set up a MariaDB/MySQL client for the " + m_description + ": out of memory");
    }
    MYSQL* m = m_mysql.get();
    // MYSQL_OPT_CONNECT_TIMEOUT is in seconds, so a connection attempt gives up after 30 seconds.
    unsigned timeout = 30;
    mysql_optionsv(m, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // A server must never make the client send one of our files (LOAD DATA LOCAL).
    unsigned noLocalFiles = 0;  // the client reads this option as an unsigned int
    mysql_optionsv(m, MYSQL_OPT_LOCAL_INFILE, &noLocalFiles);
    // Also on every reconnection: timestamps in UTC, zero dates readable, and a backslash in a quoted text an
    // ordinary character, as the statements' bracket names are rewritten on that understanding.
    mysql_optionsv(m, MYSQL_INIT_COMMAND, "SET time_zone = '+00:00', sql_mode = 'NO_BACKSLASH_ESCAPES'");
    // Empty strings become null pointers so that the client falls back to its own defaults; a null
    // host means the local server.
    const char* host = address.host.empty() ? nullptr : address.host.c_str();
    const char* socket = address.socket.empty() ? nullptr : address.socket.c_str();
    const char* database = address.database.empty() ? nullptr : address.database.c_str();
    // The client flags are 0: no client options beyond the ones set above.
    if (mysql_real_connect(m, host, address.user.c_str(), address.password.c_str(), database, address.port, socket,
                           0) == nullptr) {
        throw SourceError("Could not connect to the MariaDB/MySQL " + m_description + ": " + lastError());
    }
}

std::string Session::lastError() const {
    // Gives the error number, then the message, e.g. "1045 Access denied…".
    return std::to_string(mysql_errno(m_mysql.get())) + " " + mysql_error(m_mysql.get());
}

// Uses the text protocol and buffers the whole result with mysql_store_result. The unique_ptr
// frees the result on every path, including the throws below.
TextRows Session::query(const std::string& sql) {
    MYSQL* m = m_mysql.get();
    if (mysql_real_query(m, sql.data(), sql.size()) != 0) {
        throw SourceError("Could not read the catalog of the MariaDB/MySQL " + m_description + ": " + lastError());
    }
    std::unique_ptr<MYSQL_RES, void (*)(MYSQL_RES*)> result(mysql_store_result(m), mysql_free_result);
    TextRows rows;
    if (!result) {
        // A null result with no fields means the statement returns no result set, and that yields
        // no rows. A null result while fields are expected means the reading failed.
        if (mysql_field_count(m) != 0) {
            throw SourceError("Could not read the catalog of the MariaDB/MySQL " + m_description + ": " + lastError());
        }
        return rows;
    }
    const unsigned fields = mysql_num_fields(result.get());
    while (MYSQL_ROW row = mysql_fetch_row(result.get())) {
        // Each value is built from its pointer and length, so any zero bytes inside it are kept.
        // Each row starts as `fields` empty optionals, so a NULL value stays nullopt.
        const unsigned long* lengths = mysql_fetch_lengths(result.get());
        auto& out = rows.emplace_back(fields);
        for (unsigned i = 0; i < fields; ++i) {
            if (row[i] != nullptr) {
                out[i].emplace(row[i], lengths[i]);
            }
        }
    }
    return rows;
}

SessionPool::SessionPool(ServerAddress address) : m_address(std::move(address)) {
    // Opening the first session here makes a bad address fail at once. It also means front()
    // always exists for description() and first().
    m_sessions.push_back(std::make_shared<Session>(m_address));
}

// A session is handed out again as soon as it is not busy, so callers that only run whole queries
// share one connection. The pool only grows and never closes a session.
std::shared_ptr<Session> SessionPool::acquire() {
    for (const auto& s : m_sessions) {
        if (!s->busy()) {
            return s;
        }
    }
    m_sessions.push_back(std::make_shared<Session>(m_address));
    return m_sessions.back();
}

}  // namespace tessel::source::mariadb
