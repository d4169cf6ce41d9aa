#pragma once

// Open client connections to a MariaDB/MySQL server: where to connect, one connection with the session settings
// that make values read exactly, and the pool a catalog's statements draw from (a streaming result holds its
// connection until it is closed, so a second statement meanwhile needs a connection of its own).

#include <mysql.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "source/ConnectionText.h"

namespace tessel::source::mariadb {

struct ServerAddress {
    std::string host;    // empty: the local server through its socket
    unsigned port = 0;   // 0: the client's default
    std::string socket;  // a socket file, where given
    std::string user;
    std::string password;
    std::string database;

    // "server 127.0.0.1:3306, database "shop"" for messages; never the password.
    std::string description() const;
};

// The address a connection text names ("Server", "Port", "Socket", "UID"/"User", "PWD"/"Password",
// "Database"/"DB"); a port that is no number fails naming it.
ServerAddress serverAddressOf(const ConnectionText& text);

// Rows of a small catalog query, each value as its text or nullopt for NULL.
using TextRows = std::vector<std::vector<std::optional<std::string>>>;

class Session {
  public:
    // Connects, in UTF-8 (utf8mb4), with time_zone '+00:00' (TIMESTAMP values read as UTC) and a sql_mode that
    // keeps zero dates readable and backslashes plain characters. Fails naming server, port and database.
    explicit Session(const ServerAddress& address);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    MYSQL* handle() const { return m_mysql.get(); }
    const std::string& description() const { return m_description; }
    // A fixed catalog query (no outside value in its text), read whole.
    TextRows query(const std::string& sql);
    // The client's message for the last failure.
    std::string lastError() const;

    // Whether a result still streams over this connection.
    bool busy() const { return m_busy; }
    void setBusy(bool busy) { m_busy = busy; }

  private:
    struct Closer {
        void operator()(MYSQL* m) const { mysql_close(m); }
    };
    std::unique_ptr<MYSQL, Closer> m_mysql;
    std::string m_description;
    bool m_busy = false;
};

// The connections of one catalog or connection object to one server: the first is made at once; another is
// made only when a statement comes while every one streams a result.
class SessionPool {
  public:
    explicit SessionPool(ServerAddress address);
    std::shared_ptr<Session> acquire();
    const std::string& description() const { return m_sessions.front()->description(); }
    Session& first() { return *m_sessions.front(); }

  private:
    ServerAddress m_address;
    std::vector<std::shared_ptr<Session>> m_sessions;
};

}  // namespace tessel::source::mariadb
