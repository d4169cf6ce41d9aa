#include "core/Strings.h"
#include "source/Routing.h"
#include "source/Source.h"
#include "source/jet/JetBackend.h"
#include "source/mariadb/MariaDbBackend.h"
#include "source/odbc/OdbcBackend.h"
#include "source/odbc/OdbcConnectionString.h"
#include "source/postgres/PostgresBackend.h"
#include "source/sqlite/SqliteBackend.h"
#include "source/text/TextBackend.h"

namespace tessel::source {

namespace {

bool containsIgnoreCase(std::string_view haystack, std::string_view needle) {
    return toLowerAscii(haystack).find(toLowerAscii(needle)) != std::string::npos;
}

std::string driverOf(const ConnectionText& text) {
    if (auto driver = text.get("Driver")) {
        return *driver;
    }
    return ConnectionText::parse(text.value("Extended Properties")).value("Driver");
}

}  // namespace

Backend nativeBackendOfDriver(const std::string& driverName) {
    if (containsIgnoreCase(driverName, "SQLite")) {
        return Backend::Sqlite;
    }
    if (containsIgnoreCase(driverName, "PostgreSQL")) {
        return Backend::Postgres;
    }
    if (containsIgnoreCase(driverName, "MariaDB") || containsIgnoreCase(driverName, "MySQL")) {
        return Backend::MariaDb;
    }
    return Backend::Odbc;
}

bool isTextDriver(const std::string& driverName) {
    return containsIgnoreCase(driverName, "Text Driver") || containsIgnoreCase(driverName, "*.csv") ||
           containsIgnoreCase(driverName, "*.txt");
}

Route routeConnection(const std::string& connectionText) {
    if (trim(connectionText).empty()) {
        throw SourceError("The connection text is empty: it names no source database");
    }
    ConnectionText text = ConnectionText::parse(connectionText);
    std::string provider = text.value("Provider");
    if (isTextDriver(driverOf(text)) && (provider.empty() || startsWithIgnoreCase(provider, "MSDASQL"))) {
        // The text backend reads the driver's keys, also when they sit in "Extended Properties".
        std::string extended = text.value("Extended Properties");
        if (!extended.empty()) {
            text = ConnectionText::parse(extended + "\n" + connectionText);
        }
        return {Backend::Text, {}, std::move(text)};
    }
    if (startsWithIgnoreCase(provider, "Microsoft.Jet.OLEDB") ||
        startsWithIgnoreCase(provider, "Microsoft.ACE.OLEDB")) {
        std::string file = text.value("Data Source");
        if (file.empty()) {
            throw SourceError("The connection text for provider \"" + provider +
                              "\" names no database file (\"Data Source=\" is missing or empty)");
        }
        return {Backend::Jet, std::move(file), std::move(text)};
    }
    if (startsWithIgnoreCase(provider, "SQLOLEDB") || startsWithIgnoreCase(provider, "SQLNCLI") ||
        startsWithIgnoreCase(provider, "MSOLEDBSQL")) {
        std::string odbcString = odbc::sqlServerOdbcString(text);
        return {Backend::SqlServer, std::move(odbcString), std::move(text)};
    }
    if (startsWithIgnoreCase(provider, "MSDASQL") ||
        (provider.empty() && (text.has("Driver") || text.has("DSN") || text.has("FILEDSN")))) {
        std::string odbcString = odbc::genericOdbcString(text);
        // A driver of SQLite, PostgreSQL or MariaDB/MySQL named in the text goes to that engine's own client,
        // which hands over each value as the engine keeps it; a data source name stays with the driver
        // manager, which alone knows what the name stands for. The native backends read the ODBC string's
        // keys, where "Extended Properties", "User ID", "Password" and "Initial Catalog" have been unfolded.
        ConnectionText odbcText = ConnectionText::parse(odbcString);
        if (!odbcText.has("DSN") && !odbcText.has("FILEDSN")) {
            Backend native = nativeBackendOfDriver(odbcText.value("Driver"));
            if (native != Backend::Odbc) {
                return {native, {}, std::move(odbcText)};
            }
        }
        return {Backend::Odbc, std::move(odbcString), std::move(text)};
    }
    if (provider.empty()) {
        throw SourceError(
            "The connection text names neither a provider (\"Provider=\") nor an ODBC driver or data source "
            "(\"Driver=\", \"DSN=\")");
    }
    throw SourceError("The provider \"" + provider + "\" is not supported");
}

std::unique_ptr<Catalog> openCatalog(const std::string& connectionText) {
    Route route = routeConnection(connectionText);
    switch (route.backend) {
        case Backend::Jet:
            return jet::openJetCatalog(route.target);
        case Backend::Text:
            return text::openTextCatalog(route.text);
        case Backend::Sqlite:
            return sqlite::openSqliteCatalog(route.text);
        case Backend::Postgres:
            return postgres::openPostgresCatalog(route.text);
        case Backend::MariaDb:
            return mariadb::openMariaDbCatalog(route.text);
        case Backend::SqlServer:
        case Backend::Odbc:
            break;
    }
    return odbc::openOdbcCatalog(route.target);
}

std::unique_ptr<Connection> openConnection(const std::string& connectionText) {
    Route route = routeConnection(connectionText);
    switch (route.backend) {
        case Backend::Jet:
            return jet::openJetConnection(route.target);
        case Backend::Text:
            return text::openTextConnection(route.text);
        case Backend::Sqlite:
            return sqlite::openSqliteConnection(route.text);
        case Backend::Postgres:
            return postgres::openPostgresConnection(route.text);
        case Backend::MariaDb:
            return mariadb::openMariaDbConnection(route.text);
        case Backend::SqlServer:
        case Backend::Odbc:
            break;
    }
    return odbc::openOdbcConnection(route.target);
}

}  // namespace tessel::source
