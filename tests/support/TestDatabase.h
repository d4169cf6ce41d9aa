#pragma once

// A real embedded Firebird database for tests: created with the given dialect and character set, dropped by
// its guard.

#include <filesystem>
#include <memory>
#include <string>

#include "target/Database.h"

namespace tessel::testing {

class TestDatabase {
  public:
    TestDatabase(const std::string& fileName, int dialect, const std::string& charSet = "") : m_fileName(fileName) {
        target::Database db;
        db.setName(fileName);
        db.setSqlDialect(dialect);
        db.params() = {"USER 'SYSDBA'", "PASSWORD 'masterkey'", "PAGE_SIZE = 4096"};
        if (!charSet.empty()) {
            db.params().push_back("DEFAULT CHARACTER SET " + charSet);
        }
        db.createDatabase();
        db.disconnect();
    }
    // Drops the database whatever is connected; a file that cannot be dropped is removed.
    ~TestDatabase() {
        try {
            target::Database db;
            db.setName(m_fileName);
            db.params() = {"user_name=SYSDBA", "password=masterkey"};
            db.connect();
            db.dropDatabase();
        } catch (...) {
            std::error_code ec;
            std::filesystem::remove(m_fileName, ec);
        }
    }
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const std::string& fileName() const { return m_fileName; }

    // A connection as the test user.
    std::unique_ptr<target::Database> connect(int dialect, const std::string& charSet = "") const {
        auto db = std::make_unique<target::Database>();
        db->setName(m_fileName);
        db->setSqlDialect(dialect);
        db->params() = {"user_name=SYSDBA", "password=masterkey"};
        if (!charSet.empty()) {
            db->params().push_back("lc_ctype=" + charSet);
        }
        db->connect();
        return db;
    }

  private:
    std::string m_fileName;
};

}  // namespace tessel::testing
