// Placeholder while the backend is written; replaced before it lands.
#include "source/postgres/PostgresBackend.h"

namespace tessel::source::postgres {

std::unique_ptr<Catalog> openPostgresCatalog(const ConnectionText&) {
    throw SourceError("The Postgres reader is not built yet");
}
std::unique_ptr<Connection> openPostgresConnection(const ConnectionText&) {
    throw SourceError("The Postgres reader is not built yet");
}

}  // namespace tessel::source::postgres
