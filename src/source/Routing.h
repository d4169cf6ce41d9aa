#pragma once

// Which backend answers a connection text.

#include <string>

#include "source/ConnectionText.h"

namespace tessel::source {

enum class Backend { Jet, SqlServer, Text, Sqlite, Postgres, MariaDb, Odbc };

struct Route {
    Backend backend;
    // What the backend is opened with: the Jet file's path or the ODBC connection string; empty for the text
    // and the native backends, which read the connection text itself.
    std::string target;
    ConnectionText text;
};

// Decides the backend: "Provider=Microsoft.Jet.OLEDB…"/"Microsoft.ACE.OLEDB…" with a file as "Data Source",
// "Provider=SQLOLEDB…" (SQL Server through FreeTDS), a text driver (the text backend), a driver of SQLite,
// PostgreSQL or MariaDB/MySQL (their native backends, over each engine's own client library), any other
// "Provider=MSDASQL…" or a plain ODBC string ("Driver=…", "DSN=…"). Fails with a SourceError that names
// what is wrong: an empty text, an unknown provider, a Jet text without a file.
Route routeConnection(const std::string& connectionText);

// Whether an ODBC driver name is the text driver ("{Microsoft Text Driver (*.txt; *.csv)}").
bool isTextDriver(const std::string& driverName);
// The native backend for an ODBC driver name ("{SQLite3}", "{PostgreSQL Unicode}", "{MariaDB Unicode}",
// "{MySQL ODBC 8.0 Unicode Driver}"), or Backend::Odbc for any other driver.
Backend nativeBackendOfDriver(const std::string& driverName);

}  // namespace tessel::source
