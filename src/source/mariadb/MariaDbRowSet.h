#pragma once

// A streaming result of a MariaDB/MySQL statement, read in the binary protocol: integers, floating-point
// numbers and dates arrive as the server keeps them (no text formatting on the way), decimals as the server's
// exact text. Rows are read one at a time from the connection, into buffers that are reused row after row.

#include <memory>
#include <string>
#include <vector>

#include "source/Source.h"
#include "source/mariadb/MariaDbSession.h"
#include "source/mariadb/MariaDbTypes.h"

namespace tessel::source::mariadb {

class MariaDbRowSet : public RowSet {
  public:
    // Runs serverText (the statement as the server reads it) on the session, which stays busy until the row set
    // is closed or read to its end; statement is the caller's text, for messages.
    MariaDbRowSet(std::shared_ptr<Session> session, const std::string& statement, const std::string& serverText);
    ~MariaDbRowSet() override;
    MariaDbRowSet(const MariaDbRowSet&) = delete;
    MariaDbRowSet& operator=(const MariaDbRowSet&) = delete;

    bool eof() const override { return m_eof; }
    void moveNext() override;
    void close() override;
    const std::string& rowError() const override { return m_rowError; }

  private:
    // Where one column's value lands; MYSQL_BIND points into it, so slots never move once bound.
    struct Slot {
        ReadKind read = ReadKind::Text;
        std::string table;  // for messages
        long long integer = 0;
        float single = 0;
        double number = 0;
        MYSQL_TIME time{};
        std::vector<char> bytes;
        unsigned long length = 0;
        my_bool isNull = 0;
        my_bool error = 0;
    };
    struct StatementCloser {
        void operator()(MYSQL_STMT* s) const { mysql_stmt_close(s); }
    };

    void bind(const MYSQL_FIELD* fields, unsigned count);
    void fetch();
    void readValue(size_t index);
    void fetchWhole(size_t index);
    void failValue(size_t index, const std::string& text, const char* why);
    [[noreturn]] void fail(const std::string& what) const;

    std::shared_ptr<Session> m_session;  // declared first: the statement goes before its connection
    std::unique_ptr<MYSQL_STMT, StatementCloser> m_stmt;
    std::string m_statement;
    std::vector<Slot> m_slots;
    std::vector<MYSQL_BIND> m_binds;
    std::string m_rowError;
    std::string m_scratch;
    bool m_rebind = false;
    bool m_eof = true;
};

}  // namespace tessel::source::mariadb
