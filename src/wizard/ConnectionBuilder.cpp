#include "ConnectionBuilder.h"

#include <algorithm>

#include "CustomizeRules.h"
#include "SourceDrops.h"
#include "core/Exception.h"
#include "core/Strings.h"
#include "source/ConnectionText.h"

namespace tessel::wizard {

namespace {

class Lines {
  public:
    void add(std::string_view key, std::string_view value) {
        m_lines.push_back(std::string(key) + "=" + source::ConnectionText::quoteValue(value) + ";");
    }
    // A value always in braces, as ODBC writes driver names (they carry blanks and brackets).
    void addBraced(std::string_view key, std::string_view value) {
        m_lines.push_back(std::string(key) + "=" + source::ConnectionText::braced(value) + ";");
    }
    void addIfSet(std::string_view key, std::string_view value) {
        if (!value.empty()) {
            add(key, value);
        }
    }
    std::vector<std::string> take() { return std::move(m_lines); }

  private:
    std::vector<std::string> m_lines;
};

void require(const std::string& value, const char* field) {
    if (trim(value).empty()) {
        throw Exception(std::string("The connection needs a value for \"") + field + "\"");
    }
}

bool contains(const std::string& text, std::string_view word) {
    return toUpperAscii(text).find(toUpperAscii(word)) != std::string::npos;
}

// The first value of keys that the text has.
std::string firstOf(const source::ConnectionText& text, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        if (auto value = text.get(key)) {
            return *value;
        }
    }
    return {};
}

}  // namespace

const std::vector<std::pair<TSourceKind, std::string>>& sourceKinds() {
    static const std::vector<std::pair<TSourceKind, std::string>> kinds = {
        {TSourceKind::JetFile, "Access/Jet database file"},
        {TSourceKind::SqlServer, "SQL Server"},
        {TSourceKind::OdbcDataSource, "ODBC data source"},
        {TSourceKind::OdbcDriver, "ODBC driver"},
        {TSourceKind::SqliteFile, "SQLite database file"},
        {TSourceKind::PostgreSql, "PostgreSQL"},
        {TSourceKind::MySql, "MySQL/MariaDB"},
        {TSourceKind::TextFolder, "Folder of text files"},
    };
    return kinds;
}

std::vector<std::string> buildConnectionLines(const TConnectionFields& f) {
    Lines lines;
    switch (f.kind) {
        case TSourceKind::JetFile:
            require(f.file, "Database file");
            lines.add("Provider", toLowerAscii(f.file).ends_with(".accdb") ? "Microsoft.ACE.OLEDB.12.0"
                                                                           : "Microsoft.Jet.OLEDB.4.0");
            lines.add("Data Source", f.file);
            lines.addIfSet("Jet OLEDB:Database Password", f.password);
            lines.addIfSet("Jet OLEDB:System database", f.systemDatabase);
            lines.addIfSet("User ID", f.user);
            lines.add("Persist Security Info", "True");
            break;
        case TSourceKind::SqlServer:
            require(f.server, "Server");
            lines.add("Provider", "SQLOLEDB.1");
            lines.add("Data Source", trim(f.port).empty() ? f.server : f.server + "," + trim(f.port));
            lines.addIfSet("Initial Catalog", f.database);
            lines.addIfSet("User ID", f.user);
            lines.addIfSet("Password", f.password);
            lines.add("Persist Security Info", "True");
            break;
        case TSourceKind::OdbcDataSource:
            require(f.dataSource, "Data source");
            lines.add("Provider", "MSDASQL.1");
            lines.add("DSN", f.dataSource);
            lines.addIfSet("User ID", f.user);
            lines.addIfSet("Password", f.password);
            break;
        case TSourceKind::OdbcDriver:
            require(f.driver, "Driver");
            lines.add("Provider", "MSDASQL.1");
            lines.addBraced("Driver", f.driver);
            lines.addIfSet("Server", f.server);
            lines.addIfSet("Port", f.port);
            lines.addIfSet("Database", f.database);
            lines.addIfSet("User ID", f.user);
            lines.addIfSet("Password", f.password);
            break;
        case TSourceKind::SqliteFile:
            require(f.file, "Database file");
            lines.add("Provider", "MSDASQL.1");
            lines.addBraced("Driver", "SQLite3");
            lines.add("Database", f.file);
            break;
        case TSourceKind::PostgreSql:
        case TSourceKind::MySql:
            require(f.server, "Server");
            require(f.database, "Database");
            lines.add("Provider", "MSDASQL.1");
            lines.addBraced("Driver", f.kind == TSourceKind::PostgreSql ? "PostgreSQL Unicode" : "MariaDB Unicode");
            lines.add("Server", f.server);
            lines.addIfSet("Port", f.port);
            lines.add("Database", f.database);
            lines.addIfSet("User ID", f.user);
            lines.addIfSet("Password", f.password);
            break;
        case TSourceKind::TextFolder: {
            require(f.folder, "Folder");
            std::string extension = trim(f.extension).empty() ? ".csv" : trim(f.extension);
            if (extension.front() != '.') {
                extension.insert(extension.begin(), '.');
            }
            lines.add("Provider", "MSDASQL.1");
            lines.addBraced("Driver", "Microsoft Text Driver (*.txt; *.csv)");
            lines.add("Extensions List", extension);
            lines.add("DBQ", f.folder);
            lines.add("DefaultDir", f.folder);
            lines.add("FIL", "text");
            break;
        }
    }
    return lines.take();
}

TConnectionFields fieldsFromConnectionText(const std::string& text) {
    const auto parsed = source::ConnectionText::parse(text);
    TConnectionFields f;
    const std::string provider = parsed.value("Provider");
    const std::string driver = parsed.value("Driver");
    f.user = firstOf(parsed, {"User ID", "UID"});
    f.password = firstOf(parsed, {"Password", "PWD", "Jet OLEDB:Database Password"});
    if (contains(provider, "Jet.OLEDB") || contains(provider, "ACE.OLEDB")) {
        f.kind = TSourceKind::JetFile;
        f.file = parsed.value("Data Source");
        f.password = parsed.value("Jet OLEDB:Database Password");
        f.systemDatabase = parsed.value("Jet OLEDB:System database");
    } else if (parsed.has("DSN")) {
        f.kind = TSourceKind::OdbcDataSource;
        f.dataSource = parsed.value("DSN");
    } else if (contains(driver, "Text Driver")) {
        f.kind = TSourceKind::TextFolder;
        f.folder = firstOf(parsed, {"DBQ", "DefaultDir"});
        f.extension = parsed.has("Extensions List") ? parsed.value("Extensions List") : ".csv";
    } else if (contains(driver, "SQLite")) {
        f.kind = TSourceKind::SqliteFile;
        f.file = parsed.value("Database");
    } else if (!driver.empty()) {
        f.kind = contains(driver, "PostgreSQL")                             ? TSourceKind::PostgreSql
                 : contains(driver, "MariaDB") || contains(driver, "MySQL") ? TSourceKind::MySql
                                                                            : TSourceKind::OdbcDriver;
        f.driver = driver;
        f.server = parsed.value("Server");
        f.port = parsed.value("Port");
        f.database = parsed.value("Database");
    } else {
        f.kind = TSourceKind::SqlServer;
        std::string server = firstOf(parsed, {"Data Source", "Server"});
        if (const size_t comma = server.find(','); comma != std::string::npos) {
            f.port = trim(server.substr(comma + 1));
            server = trim(server.substr(0, comma));
        }
        f.server = server;
        f.database = parsed.value("Initial Catalog");
    }
    // The page's sample text holds prompts in place of values; they are no values to carry anywhere.
    for (std::string* value : {&f.file, &f.systemDatabase, &f.server, &f.port, &f.database, &f.user, &f.password,
                               &f.dataSource, &f.driver, &f.folder}) {
        if (isSampleValue(*value)) {
            value->clear();
        }
    }
    return f;
}

std::vector<TConnectionProperty> connectionProperties(const std::string& text) {
    std::vector<TConnectionProperty> properties;
    const auto parsed = source::ConnectionText::parse(text);
    for (const auto& entry : parsed.entries()) {
        properties.emplace_back(entry.key, entry.value);
    }
    return properties;
}

std::vector<std::string> linesFromProperties(const std::vector<TConnectionProperty>& properties) {
    Lines lines;
    for (const auto& [rawKey, value] : properties) {
        const std::string key = trim(rawKey);
        if (key.empty()) {
            continue;
        }
        if (key.find_first_of("=;{}\r\n") != std::string::npos) {
            throw Exception("The property name \"" + key +
                            "\" holds a character a connection text cannot carry "
                            "in a name (\"=\", \";\", a brace or a line break)");
        }
        if (equalsIgnoreCase(key, "Driver")) {
            lines.addBraced(key, value);
        } else {
            lines.add(key, value);
        }
    }
    return lines.take();
}

size_t countSourceTables(const std::string& connectionText) {
    return listSourceTables(connectionText).size();
}

bool isPasswordKey(std::string_view key) {
    const std::string upper = toUpperAscii(key);
    return upper.find("PASSWORD") != std::string::npos || upper.find("PWD") != std::string::npos;
}

bool isSampleValue(std::string_view value) {
    static constexpr std::string_view kSamples[] = {"your password", "your user name", "your server",
                                                    "enter your username", "enter your password"};
    const std::string trimmed = trim(value);
    return std::any_of(std::begin(kSamples), std::end(kSamples),
                       [&](std::string_view sample) { return equalsIgnoreCase(trimmed, sample); });
}

std::string withoutSampleValues(const std::string& text) {
    auto properties = connectionProperties(text);
    const auto sample = [](const TConnectionProperty& p) { return isSampleValue(p.second); };
    if (std::none_of(properties.begin(), properties.end(), sample)) {
        return text;
    }
    std::erase_if(properties, sample);
    return join(linesFromProperties(properties), "\n");
}

}  // namespace tessel::wizard
