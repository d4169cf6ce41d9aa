#pragma once

// The Firebird database a migration writes to. A name without a host ("/data/shop.fdb") is opened by the
// embedded engine in this process; "host:/path" or "host/port:/path" goes to a server.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tessel::firebird {

class Transaction;

// The character set a connection of this system speaks: its text is UTF-8 whatever the database's own
// character set, and the engine converts between the two (a character the database's set lacks fails its
// statement instead of being stored as other characters).
inline constexpr const char* kConnectionCharSet = "UTF8";

class Database {
  public:
    Database() = default;
    // Rolls back what is still open and detaches: only disconnect() commits.
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    // Creation: lines of the CREATE DATABASE statement ("USER 'x'", "PAGE_SIZE = 4096"…).
    // Connection: "key=value" lines: user_name, password, lc_ctype, sql_role_name, and forced_writes=on|off,
    // which sets the database's write mode on this attachment (the owner's or SYSDBA's right).
    std::vector<std::string>& params() { return m_params; }
    const std::vector<std::string>& params() const { return m_params; }
    int sqlDialect() const { return m_dialect; }
    void setSqlDialect(int dialect) { m_dialect = dialect; }

    // Called when connect() finds the database's dialect lower than the one asked for. A handler that
    // throws makes connect() fail (the attachment is dropped); without a handler the connection silently
    // goes on in the database's dialect, as the engine would.
    std::function<void()> onDialectDowngradeWarning;

    // Runs "CREATE DATABASE '<name>' <params, each followed by CR LF>" outside any attachment, in the
    // dialect set. The new database is left connected.
    void createDatabase();
    void connect();
    // The end of work that succeeded: commits every open transaction of this database, then detaches.
    void disconnect();
    bool connected() const { return m_handle != 0; }
    // Drops the connected database (removes its file).
    void dropDatabase();
    // The dialect the database itself was created in.
    int databaseDialect();
    // Whether the engine writes every page through to the disk when it writes it (the header's write mode).
    bool forcedWrites();

    // The client's handle; valid while connected.
    unsigned int* handle() { return &m_handle; }

  private:
    friend class Transaction;
    void requireConnected(const char* action) const;
    std::string connectionBlock() const;
    // A numeric item of the database information, or `absent` when the engine does not answer it.
    int64_t infoNumber(char item, const char* action, int64_t absent);

    std::string m_name;
    std::vector<std::string> m_params;
    int m_dialect = 3;
    unsigned int m_handle = 0;
    std::vector<Transaction*> m_transactions;
};

}  // namespace tessel::firebird
