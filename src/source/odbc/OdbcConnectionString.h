#pragma once

// Translation of the OLE DB connection texts the wizard and script files carry into ODBC connection
// strings. Pure functions: they touch no driver.

#include <string>
#include <string_view>

#include "source/ConnectionText.h"

namespace tessel::source::odbc {

// A value as it may stand in an ODBC connection string: wrapped in braces (with "}" doubled) when it holds
// a character that would otherwise end the value or start a new key, so that no value can inject keys.
std::string odbcValue(std::string_view value);
// Appends "key=value;" with the value quoted as above.
void appendOdbcPair(std::string& out, std::string_view key, std::string_view value);

// "Provider=SQLOLEDB…" to an ODBC string for the FreeTDS driver: "Data Source" gives the server and port
// ("host", "host,port", "host\instance", "tcp:host,port", "(local)"), "Initial Catalog" the database,
// "User ID" and "Password" the login. Windows authentication fails with a clear message.
std::string sqlServerOdbcString(const ConnectionText& text);

// "Provider=MSDASQL…" (its "Extended Properties", "Data Source" as the DSN, "User ID", "Password") or a
// plain ODBC string ("Driver=…", "DSN=…") to the ODBC string handed to the driver manager. A SQLite driver is
// told not to create a missing database file, whatever else the text holds ("NoCreat=0" included).
std::string genericOdbcString(const ConnectionText& text);

// For an ODBC string of a SQLite driver: fails naming the file when its "Database" does not exist or is no
// file, since the driver would open an empty database instead, or when it holds a character the driver
// misreads in a connection string. Other strings pass.
void checkSqliteDatabaseFile(std::string_view odbcString);

// The size psqlODBC is told to report for a text column of no declared length (PostgreSQL's largest declared
// varchar length, so no real declared length can exceed it): a column of this size is unbounded.
constexpr long long kPsqlUnboundedVarcharSize = 10485760;

// The ODBC string for psqlODBC with the options that make it report real types and sizes, each added only
// when the string does not set it already.
std::string withPsqlOdbcOptions(std::string_view odbcString);

// The ODBC string with the password's value replaced by "***", for messages.
std::string describeOdbcString(std::string_view odbcString);

}  // namespace tessel::source::odbc
