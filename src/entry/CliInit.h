#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tessel::cli {

// "tessel-cli init [OPTIONS] OUT": a script file made from options (OUT "-": standard output), with the
// scripts generated from the source unless --settings-only. `args` are the arguments after "init".
int initCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);
std::string initUsageText();

// Connection texts for the shorthands: every value goes in as one value (in double quotes when it holds a
// ";", a quote, a brace or blanks at its ends), so a file name can never add a key of its own. A value with
// a line break or another control character is refused.
std::string accessConnection(const std::string& file);
std::string sqliteConnection(const std::string& file);
// extensions: a comma list (".csv,txt"), empty for the text driver's default list.
std::string textFolderConnection(const std::string& folder, const std::string& extensions);
// A data source name, or a whole ODBC connection text (one that holds "=") kept as it is.
std::string odbcConnection(const std::string& dsnOrText);
// A PostgreSQL or MariaDB/MySQL source from a URL (postgresql://[user@]host[:port]/database,
// mariadb://…, mysql://…; a password in it is refused) or a connection text without a driver of its own.
enum class ServerEngine { Postgres, MariaDb };
std::string serverConnection(const std::string& urlOrText, ServerEngine engine);
// A source named by its file or folder alone: a folder of text files, an Access/Jet file, a SQLite file (told
// by their first bytes). A UsageError names a path that is none of them.
std::string sourceFileConnection(const std::string& path);

}  // namespace tessel::cli
