#pragma once

// Which backend answers a connection text.

#include <string>

#include "source/ConnectionText.h"

namespace tessel::source {

enum class Backend { Jet, SqlServer, Text, Odbc };

struct Route {
    Backend backend;
    // What the backend is opened with: the Jet file's path or the ODBC connection string; empty for the text
    // backend, which reads the connection text itself.
    std::string target;
    ConnectionText text;
};

// Decides the backend: "Provider=Microsoft.Jet.OLEDB…"/"Microsoft.ACE.OLEDB…" with a file as "Data Source",
// "Provider=SQLOLEDB…" (SQL Server through FreeTDS), a text driver (the text backend), any other
// "Provider=MSDASQL…" or a plain ODBC string ("Driver=…", "DSN=…"). Fails with a SourceError that names
// what is wrong: an empty text, an unknown provider, a Jet text without a file.
Route routeConnection(const std::string& connectionText);

// Whether an ODBC driver name is the text driver ("{Microsoft Text Driver (*.txt; *.csv)}").
bool isTextDriver(const std::string& driverName);

}  // namespace tessel::source
