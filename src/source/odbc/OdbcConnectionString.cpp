#include "source/odbc/OdbcConnectionString.h"

#include <filesystem>
#include <utility>
#include <vector>

#include "core/Strings.h"
#include "source/SourceError.h"

namespace tessel::source::odbc {

std::string odbcValue(std::string_view value) {
    bool needsBraces = value.find_first_of(";}") != std::string_view::npos ||
                       (!value.empty() && (value.front() == '{' || value.front() == ' ' || value.back() == ' '));
    if (!needsBraces) {
        return std::string(value);
    }
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}') {
            out += '}';
        }
    }
    out += '}';
    return out;
}

void appendOdbcPair(std::string& out, std::string_view key, std::string_view value) {
    out += key;
    out += '=';
    out += odbcValue(value);
    out += ';';
}

namespace {

bool isTrue(std::string_view v) {
    return equalsIgnoreCase(v, "true") || equalsIgnoreCase(v, "yes") || equalsIgnoreCase(v, "sspi") || v == "1";
}

struct ServerAddress {
    std::string host;
    std::string port;
    std::string instance;
};

ServerAddress parseDataSource(std::string dataSource) {
    ServerAddress a;
    std::string s = trim(dataSource);
    if (startsWithIgnoreCase(s, "tcp:")) {
        s = trim(std::string_view(s).substr(4));
    }
    if (size_t comma = s.find(','); comma != std::string::npos) {
        a.port = trim(std::string_view(s).substr(comma + 1));
        s = trim(std::string_view(s).substr(0, comma));
    }
    if (size_t slash = s.find('\\'); slash != std::string::npos) {
        a.instance = s.substr(slash + 1);
        s = s.substr(0, slash);
    }
    if (s.empty() || s == "." || equalsIgnoreCase(s, "(local)") || equalsIgnoreCase(s, "(localhost)")) {
        s = "localhost";
    }
    a.host = s;
    return a;
}

// Keys of an OLE DB connection text that mean nothing to an ODBC driver.
bool isOleDbOnlyKey(std::string_view key) {
    static constexpr std::string_view keys[] = {"Provider",
                                                "Persist Security Info",
                                                "Extended Properties",
                                                "Data Source",
                                                "User ID",
                                                "Password",
                                                "Initial Catalog",
                                                "Mode",
                                                "Prompt",
                                                "Locale Identifier",
                                                "OLE DB Services"};
    for (auto k : keys) {
        if (equalsIgnoreCase(k, key)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string sqlServerOdbcString(const ConnectionText& text) {
    if (isTrue(text.value("Integrated Security")) || isTrue(text.value("Trusted_Connection"))) {
        throw SourceError(
            "Windows authentication (\"Integrated Security\" or \"Trusted_Connection\") is not available for SQL "
            "Server sources here: give a \"User ID\" and \"Password\" in the connection text");
    }
    std::string dataSource = text.value("Data Source");
    for (auto key : {"Server", "Address", "Addr", "Network Address"}) {
        if (dataSource.empty()) {
            dataSource = text.value(key);
        }
    }
    ServerAddress address = parseDataSource(dataSource);
    std::string out;
    appendOdbcPair(out, "Driver", "FreeTDS");
    if (!address.instance.empty() && address.port.empty()) {
        appendOdbcPair(out, "Server", address.host + "\\" + address.instance);
    } else {
        appendOdbcPair(out, "Server", address.host);
        appendOdbcPair(out, "Port", address.port.empty() ? "1433" : address.port);
    }
    std::string database = text.value("Initial Catalog");
    if (database.empty()) {
        database = text.value("Database");
    }
    if (!database.empty()) {
        appendOdbcPair(out, "Database", database);
    }
    if (auto user = text.get("User ID")) {
        appendOdbcPair(out, "UID", *user);
    } else if (auto uid = text.get("UID")) {
        appendOdbcPair(out, "UID", *uid);
    }
    if (auto password = text.get("Password")) {
        appendOdbcPair(out, "PWD", *password);
    } else if (auto pwd = text.get("PWD")) {
        appendOdbcPair(out, "PWD", *pwd);
    }
    appendOdbcPair(out, "TDS_Version", "7.4");
    appendOdbcPair(out, "ClientCharset", "UTF-8");
    return out;
}

namespace {

bool isSqliteDriver(std::string_view driver) {
    return toLowerAscii(driver).find("sqlite") != std::string::npos;
}

// The SQLite drivers read their options with a parser of their own that knows no braces: it takes the first
// "key=" it meets and ends a value at the first ";", so "Description={a;NoCreat=0}" hides a later key from it
// or smuggles one in. The options that keep a missing file from being created therefore come first, before
// any value that may hold braces; a database path the driver would misread is refused before it connects
// (checkSqliteDatabaseFile), while the native reader takes any path.
std::string sqliteOdbcString(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string driver;
    std::string database;
    bool stepApiGiven = false;
    for (const auto& [key, value] : pairs) {
        if (equalsIgnoreCase(key, "Driver") && driver.empty()) {
            driver = value;
        } else if (equalsIgnoreCase(key, "Database") && database.empty()) {
            database = value;
        } else if (equalsIgnoreCase(key, "StepAPI")) {
            stepApiGiven = true;
        }
    }
    std::string out;
    appendOdbcPair(out, "Driver", driver);
    appendOdbcPair(out, "Database", database);
    appendOdbcPair(out, "NoCreat", "1");
    // Without the step interface the SQLite driver reads a whole result into memory before the first row.
    if (!stepApiGiven) {
        appendOdbcPair(out, "StepAPI", "1");
    }
    for (const auto& [key, value] : pairs) {
        // Another "NoCreat" (even "NoCreat=0") is dropped: the driver must never make a missing file.
        if (!equalsIgnoreCase(key, "Driver") && !equalsIgnoreCase(key, "Database") &&
            !equalsIgnoreCase(key, "NoCreat")) {
            appendOdbcPair(out, key, value);
        }
    }
    return out;
}

}  // namespace

std::string genericOdbcString(const ConnectionText& text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    // The ODBC string proper of an MSDASQL text, when it carries one.
    ConnectionText extended = ConnectionText::parse(text.value("Extended Properties"));
    for (const auto& e : extended.entries()) {
        pairs.emplace_back(e.key, e.value);
    }
    bool namesSource = extended.has("DSN") || extended.has("Driver") || extended.has("FILEDSN") || text.has("DSN") ||
                       text.has("Driver") || text.has("FILEDSN");
    if (!namesSource && text.has("Data Source")) {
        pairs.emplace_back("DSN", text.value("Data Source"));
    }
    for (const auto& e : text.entries()) {
        if (!isOleDbOnlyKey(e.key) && !extended.has(e.key)) {
            pairs.emplace_back(e.key, e.value);
        }
    }
    if (!extended.has("UID") && !text.has("UID")) {
        if (auto user = text.get("User ID"); user && !user->empty()) {
            pairs.emplace_back("UID", *user);
        }
    }
    if (!extended.has("PWD") && !text.has("PWD")) {
        if (auto password = text.get("Password"); password && !password->empty()) {
            pairs.emplace_back("PWD", *password);
        }
    }
    if (!extended.has("Database") && !text.has("Database")) {
        if (auto database = text.get("Initial Catalog"); database && !database->empty()) {
            pairs.emplace_back("Database", *database);
        }
    }
    // The SQLite drivers create a missing database file: a mistyped path would then read as an empty source.
    std::string driver = text.has("Driver") ? text.value("Driver") : extended.value("Driver");
    if (isSqliteDriver(driver)) {
        return sqliteOdbcString(pairs);
    }
    std::string out;
    for (const auto& [key, value] : pairs) {
        appendOdbcPair(out, key, value);
    }
    return out;
}

void checkSqliteDatabaseFile(std::string_view odbcString) {
    ConnectionText parsed = ConnectionText::parse(odbcString);
    if (!isSqliteDriver(parsed.value("Driver"))) {
        return;
    }
    std::string database = parsed.value("Database");
    if (database.empty()) {
        throw SourceError("The connection text names no SQLite database file (\"Database=\")");
    }
    if (odbcValue(database) != database || database.find('=') != std::string::npos) {
        throw SourceError("The SQLite database path \"" + database +
                          "\" holds a character the SQLite driver cannot read in a connection string (\";\", "
                          "\"=\", a brace or a blank at either end): rename the file");
    }
    std::error_code ec;
    auto status = std::filesystem::status(database, ec);
    if (!std::filesystem::exists(status)) {
        throw SourceError("The SQLite database file \"" + database + "\" does not exist");
    }
    if (!std::filesystem::is_regular_file(status)) {
        throw SourceError("The SQLite database \"" + database + "\" is not a file");
    }
}

std::string withPsqlOdbcOptions(std::string_view odbcString) {
    // psqlODBC's defaults report a varchar without a length, json, arrays and other types it does not know as
    // VARCHAR(255) (MaxVarcharSize), so a longer value would fail its row, and bool as text:
    // - MaxVarcharSize at PostgreSQL's largest declared length marks "no length" unmistakably (a memo here);
    // - MaxLongVarcharSize above it keeps text and the unknown types long;
    // - UnknownsAsLongVarchar and TextAsLongVarchar report those types as LONGVARCHAR (a memo);
    // - BoolsAsChar=0 reports bool as BIT;
    // - NumericAs=-1 reports a numeric without precision as LONGVARCHAR named "numeric" instead of a guessed
    //   NUMERIC(28,6), which would cut a longer value: the catalog then tells it has no declared precision.
    static const std::pair<const char*, std::string> kOptions[] = {
        {"MaxVarcharSize", std::to_string(kPsqlUnboundedVarcharSize)},
        {"MaxLongVarcharSize", "1073741823"},
        {"UnknownsAsLongVarchar", "1"},
        {"TextAsLongVarchar", "1"},
        {"BoolsAsChar", "0"},
        {"NumericAs", "-1"},
    };
    ConnectionText parsed = ConnectionText::parse(odbcString);
    std::string out(odbcString);
    if (!out.empty() && out.back() != ';') {
        out += ';';
    }
    for (const auto& [key, value] : kOptions) {
        if (!parsed.has(key)) {
            appendOdbcPair(out, key, value);
        }
    }
    return out;
}

std::string describeOdbcString(std::string_view odbcString) {
    std::string out;
    ConnectionText parsed = ConnectionText::parse(odbcString);
    for (const auto& e : parsed.entries()) {
        bool secret = equalsIgnoreCase(e.key, "PWD") || equalsIgnoreCase(e.key, "Password");
        appendOdbcPair(out, e.key, secret ? "***" : e.value);
    }
    return out;
}

}  // namespace tessel::source::odbc
