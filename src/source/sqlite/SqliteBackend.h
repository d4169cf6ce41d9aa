#pragma once

#include <memory>

#include "source/ConnectionText.h"
#include "source/Source.h"

namespace tessel::source::sqlite {

// Opens a SQLite source through the engine's own client library, on the ODBC-style connection text that
// names its driver (its keys as the driver reads them: "Database", "Server", "Port", "UID", "PWD"…).
std::unique_ptr<Catalog> openSqliteCatalog(const ConnectionText& text);
std::unique_ptr<Connection> openSqliteConnection(const ConnectionText& text);

}  // namespace tessel::source::sqlite
