// Placeholder while the backend is written; replaced before it lands.
#include "source/mariadb/MariaDbBackend.h"

namespace tessel::source::mariadb {

std::unique_ptr<Catalog> openMariaDbCatalog(const ConnectionText&) {
    throw SourceError("The MariaDb reader is not built yet");
}
std::unique_ptr<Connection> openMariaDbConnection(const ConnectionText&) {
    throw SourceError("The MariaDb reader is not built yet");
}

}  // namespace tessel::source::mariadb
