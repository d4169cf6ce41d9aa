#pragma once

// Helpers for tests that use real embedded Firebird databases: a unique temporary folder removed when the
// test ends, and a database created in it that is dropped by its guard.

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "target/Database.h"

namespace tessel::testing {

class TempFolder {
  public:
    explicit TempFolder(const std::string& stem = "tessel") {
        static std::atomic<int> counter{0};
        m_path = std::filesystem::temp_directory_path() /
                 (stem + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                  std::to_string(reinterpret_cast<uintptr_t>(this) & 0xffff));
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string file(const std::string& name) const { return (m_path / name).string(); }

  private:
    std::filesystem::path m_path;
};

// Creates a database with the given dialect and character set; the guard drops it (whatever is connected).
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

    // A connection parameter set for the test user.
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
