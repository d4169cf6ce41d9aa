#pragma once

#include <memory>

#include "source/ConnectionText.h"
#include "source/Source.h"

namespace tessel::source::mariadb {

// Opens a MariaDB/MySQL source through the engine's own client library, on the ODBC-style connection text that
// names its driver (its keys as the driver reads them: "Database", "Server", "Port", "UID", "PWD"…).
std::unique_ptr<Catalog> openMariaDbCatalog(const ConnectionText& text);
std::unique_ptr<Connection> openMariaDbConnection(const ConnectionText& text);

}  // namespace tessel::source::mariadb
