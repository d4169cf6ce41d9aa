#pragma once

// What the connection dialog builds, without widgets: a connection text for each kind of source the system
// reads, from the fields the dialog shows, and the fields back from a text. Every value is quoted the ODBC
// way where it must be, so that nothing typed into a field can end its entry and add a key of its own.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessel::wizard {

enum class TSourceKind { JetFile, SqlServer, OdbcDataSource, OdbcDriver, SqliteFile, PostgreSql, MySql, TextFolder };

// The kinds in the order the dialog offers them, with their names.
const std::vector<std::pair<TSourceKind, std::string>>& sourceKinds();

struct TConnectionFields {
    TSourceKind kind = TSourceKind::SqlServer;
    std::string file;            // Jet and SQLite file
    std::string systemDatabase;  // Jet workgroup file
    std::string server;
    std::string port;
    std::string database;
    std::string user;
    std::string password;    // also the Jet database password
    std::string dataSource;  // an ODBC data source name
    std::string driver;      // an ODBC driver name
    std::string folder;      // folder of text files
    std::string extension = ".csv";
    bool operator==(const TConnectionFields&) const = default;
};

// The connection text's lines, one key per line. Fails naming the field that a kind needs and is empty.
std::vector<std::string> buildConnectionLines(const TConnectionFields& fields);

// The fields a connection text fills, its kind guessed from its provider or driver (SQL Server when it says
// nothing of either). A prompt in place of a value (isSampleValue) fills nothing.
TConnectionFields fieldsFromConnectionText(const std::string& text);

using TConnectionProperty = std::pair<std::string, std::string>;
// The key=value pairs of a text, and the lines of a list of pairs (one per line, values quoted where they
// must be, a driver's name always in braces; a pair with an empty key is left out). A key holding "=", ";", a brace or
// a line break fails, naming it.
std::vector<TConnectionProperty> connectionProperties(const std::string& text);
std::vector<std::string> linesFromProperties(const std::vector<TConnectionProperty>& properties);

// How many tables (of type "TABLE") the source has: what "Test connection" tells.
size_t countSourceTables(const std::string& connectionText);

// Whether a key names a password: it holds "password" or "pwd" in any letter case, the rule by which
// passwords are sealed in files.
bool isPasswordKey(std::string_view key);
// Whether a value is one of the prompts the wizard writes where the user is to put a value ("your password",
// "enter your username", ...): never a value to build with.
bool isSampleValue(std::string_view value);
// The text without its pairs whose value is such a prompt (the text itself when it has none).
std::string withoutSampleValues(const std::string& text);

}  // namespace tessel::wizard
