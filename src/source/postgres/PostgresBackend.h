#pragma once

#include <memory>

#include "source/ConnectionText.h"
#include "source/Source.h"

namespace tessel::source::postgres {

// Opens a PostgreSQL source through the engine's own client library, on the ODBC-style connection text that
// names its driver (its keys as the driver reads them: "Database", "Server", "Port", "UID", "PWD"…).
std::unique_ptr<Catalog> openPostgresCatalog(const ConnectionText& text);
std::unique_ptr<Connection> openPostgresConnection(const ConnectionText& text);

}  // namespace tessel::source::postgres
