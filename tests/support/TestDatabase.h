#pragma once

// A real embedded Firebird database for tests: created with the given dialect and character set, dropped by
// its guard.

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "firebird/Database.h"

namespace tessel::testing {

// A connection to a database as the test user.
inline std::unique_ptr<firebird::Database> connectTestUser(const std::string& fileName, int dialect,
                                                         const std::string& charSet = "") {
    auto db = std::make_unique<firebird::Database>();
    db->setName(fileName);
    db->setSqlDialect(dialect);
    db->params() = {"user_name=SYSDBA", "password=masterkey"};
    if (!charSet.empty()) {
        db->params().push_back("lc_ctype=" + charSet);
    }
    db->connect();
    return db;
}

// Drops a database whatever is connected; a file that cannot be dropped is removed.
inline void dropTestDatabase(const std::string& fileName) {
    try {
        firebird::Database db;
        db.setName(fileName);
        db.params() = {"user_name=SYSDBA", "password=masterkey"};
        db.connect();
        db.dropDatabase();
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove(fileName, ec);
    }
}

class TestDatabase {
  public:
    TestDatabase(const std::string& fileName, int dialect, const std::string& charSet = "") : m_fileName(fileName) {
        firebird::Database db;
        db.setName(fileName);
        db.setSqlDialect(dialect);
        db.params() = {"USER 'SYSDBA'", "PASSWORD 'masterkey'", "PAGE_SIZE = 4096"};
        if (!charSet.empty()) {
            db.params().push_back("DEFAULT CHARACTER SET " + charSet);
        }
        db.createDatabase();
        db.disconnect();
    }
    ~TestDatabase() { dropTestDatabase(m_fileName); }
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const std::string& fileName() const { return m_fileName; }

    // A connection as the test user.
    std::unique_ptr<firebird::Database> connect(int dialect, const std::string& charSet = "") const {
        return connectTestUser(m_fileName, dialect, charSet);
    }

  private:
    std::string m_fileName;
};

}  // namespace tessel::testing
