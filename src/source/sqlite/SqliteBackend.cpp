// Placeholder while the backend is written; replaced before it lands.
#include "source/sqlite/SqliteBackend.h"

namespace tessel::source::sqlite {

std::unique_ptr<Catalog> openSqliteCatalog(const ConnectionText&) {
    throw SourceError("The Sqlite reader is not built yet");
}
std::unique_ptr<Connection> openSqliteConnection(const ConnectionText&) {
    throw SourceError("The Sqlite reader is not built yet");
}

}  // namespace tessel::source::sqlite
