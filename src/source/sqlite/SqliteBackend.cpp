#include "source/sqlite/SqliteBackend.h"

#include "source/sqlite/SqliteCatalog.h"
#include "source/sqlite/SqliteConnection.h"

namespace tessel::source::sqlite {

namespace {

// The file a connection text names: "Database" as the SQLite drivers read it.
std::shared_ptr<Database> openDatabase(const ConnectionText& text) {
    return std::make_shared<Database>(text.value("Database"));
}

}  // namespace

std::unique_ptr<Catalog> openSqliteCatalog(const ConnectionText& text) {
    return makeCatalog(openDatabase(text));
}

std::unique_ptr<Connection> openSqliteConnection(const ConnectionText& text) {
    return std::make_unique<SqliteConnection>(openDatabase(text));
}

}  // namespace tessel::source::sqlite
