/*
 * Opens a SQLite file read-only and wraps its prepared statements, turning each engine failure
 * into a SourceError that names the file or the statement's shown text. The constructor checks the
 * path on disk first, builds a percent-encoded read-only URI, and sets defensive options. It then
 * probes the schema, so a file that is no database fails here rather than on its first query. Each
 * Statement holds a shared pointer to its Database, so the Database is destroyed only after all of
 * its statements.
 */
#include "source/sqlite/SqliteDatabase.h"

#include <filesystem>

#include "source/SourceError.h"

namespace tessel::source::sqlite {

namespace {

// These unreserved characters and '/' pass into the URI as they are. '?', '#', '%', space and
// every non-ASCII byte are encoded.
bool isPlainPathCharacter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
           c == '_' || c == '-' || c == '~';
}

SourceError notADatabase(const std::string& path, const std::string& why) {
    return SourceError("The file \"" + path + "\" is not a SQLite database (" + why + ")");
}

}  // namespace

std::string readOnlyUri(std::string_view absolutePath) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // "file://" with an empty authority: a path that starts with "//" stays a path.
    std::string uri = "file://";
    for (char ch : absolutePath) {
        auto c = static_cast<unsigned char>(ch);
        if (isPlainPathCharacter(c)) {
            uri += ch;
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0x0f];
        }
    }
    uri += "?mode=ro";
    return uri;
}

Database::Database(const std::string& path) : m_path(path) {
    if (path.empty()) {
        throw SourceError("The connection text names no SQLite database file (\"Database=\")");
    }
    std::error_code ec;
    // The error-code overload does not throw; a path that cannot be examined gives a status for
    // which exists is false.
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) {
        throw SourceError("The SQLite database file \"" + path + "\" does not exist");
    }
    if (!std::filesystem::is_regular_file(status)) {
        throw SourceError("The SQLite database \"" + path + "\" is not a file");
    }
    // The engine takes an empty file for an empty database; no SQLite database is empty.
    if (std::filesystem::file_size(path, ec) == 0 && !ec) {
        throw notADatabase(path, "the file is empty");
    }
    const std::string uri = readOnlyUri(std::filesystem::absolute(path, ec).string());
    // Without SQLITE_OPEN_CREATE a missing file is never made. FULLMUTEX serializes use of the one
    // handle across threads.
    const int rc =
        sqlite3_open_v2(uri.c_str(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // The engine can return a handle even when opening fails. Its message is then more
        // specific than the bare code's, and the handle must still be closed.
        std::string why = m_db != nullptr ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw SourceError("Could not open the SQLite database \"" + path + "\": " + why);
    }
    // A file from anywhere is read as untrusted: no schema may call functions with side effects, and the
    // file's own structures are not written to.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    // Waits up to ten seconds for a lock held by another connection before a step fails as busy.
    sqlite3_busy_timeout(m_db, 10000);
    // The engine opens any file lazily: only reading the schema tells whether it is a database.
    sqlite3_stmt* probe = nullptr;
    // Either the prepare or the step can fail, and probeRc ends as SQLITE_ROW only when both
    // succeed. Finalizing a null statement does nothing.
    int probeRc = sqlite3_prepare_v2(m_db, "SELECT count(*) FROM main.sqlite_master", -1, &probe, nullptr);
    if (probeRc == SQLITE_OK) {
        probeRc = sqlite3_step(probe);
    }
    sqlite3_finalize(probe);
    if (probeRc != SQLITE_ROW) {
        std::string why = sqlite3_errmsg(m_db);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw notADatabase(path, why);
    }
}

Database::~Database() {
    // close_v2 defers the close while unfinalized statements remain.
    sqlite3_close_v2(m_db);
}

std::string Database::lastError() const {
    return sqlite3_errmsg(m_db);
}

Statement::Statement(std::shared_ptr<Database> database, std::string_view sql, std::string_view shownText)
    : m_database(std::move(database)), m_shownText(shownText) {
    const char* tail = nullptr;
    // The explicit size lets sql be a view without a terminator. Text after the first statement is
    // not prepared.
    const int rc = sqlite3_prepare_v2(m_database->handle(), sql.data(), static_cast<int>(sql.size()), &m_stmt, &tail);
    if (rc != SQLITE_OK) {
        throw SourceError("Could not run the statement \"" + m_shownText + "\" on \"" + m_database->path() +
                          "\": " + m_database->lastError());
    }
    // Input holding only whitespace or comments prepares with SQLITE_OK but leaves a null
    // statement.
    if (m_stmt == nullptr) {
        throw SourceError("The statement \"" + m_shownText + "\" is empty");
    }
}

Statement::~Statement() {
    sqlite3_finalize(m_stmt);
}

void Statement::finalize() {
    // Nulling the pointer makes a later finalize, including the destructor's after close, a no-op.
    sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
}

void Statement::bindText(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes the engine copy the text, so the view need not outlive the call.
    if (sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
        throw SourceError("Could not run the statement \"" + m_shownText + "\": " + m_database->lastError());
    }
}

bool Statement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    // Any other code, such as busy after the timeout or a corrupt page, becomes an error naming
    // the file.
    throw SourceError("Could not read the result of \"" + m_shownText + "\" from \"" + m_database->path() +
                      "\": " + m_database->lastError());
}

std::string_view Statement::text(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    if (data == nullptr) {
        return {};
    }
    // Bytes are taken after the text, so the count is that of the text form, and embedded NUL
    // bytes are kept.
    return {data, static_cast<size_t>(sqlite3_column_bytes(m_stmt, column))};
}

}  // namespace tessel::source::sqlite
