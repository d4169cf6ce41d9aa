#include "entry/CliInit.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <optional>

#include "convert/ConvertInfoUnit.h"
#include "convert/ScriptFile.h"
#include "core/Format.h"
#include "core/Strings.h"
#include "entry/CliCheck.h"
#include "entry/CliCommands.h"
#include "entry/CliSupport.h"
#include "entry/Notices.h"
#include "source/ConnectionText.h"

namespace tessel::cli {

namespace {

namespace fs = std::filesystem;

// One value of a connection text from the command line, where a control character can only be a mistake.
std::string connectionValue(const std::string& value, const char* what) {
    for (char c : value) {
        if (static_cast<unsigned char>(c) < 32 || c == 127) {
            throw UsageError(Format("the %s \"%s\" holds a line break or another control character", what,
                                    replaceAll(value, "\n", "\\n")));
        }
    }
    return source::ConnectionText::quoteValue(value);
}

std::string absolute(const std::string& path) {
    return fs::absolute(path).lexically_normal().string();
}

struct InitOptions {
    std::optional<std::string> source;
    std::string output;
    std::vector<std::string> sets;
    bool passwordFromInput = false;
    bool sourceFromInput = false;
    bool settingsOnly = false;
    bool force = false;
    bool quiet = false;
};

void setSource(InitOptions& o, const std::string& option, std::string text) {
    if (o.source) {
        throw UsageError("give the source once (" + option + " follows another source option)");
    }
    o.source = std::move(text);
}

TMapMethods mapMethod(const std::string& name) {
    if (name == "underscores") {
        return {mmUnderscores};
    }
    if (name == "whitespace") {
        return {mmRemoveWhiteSpace};
    }
    if (name == "quotes") {
        return {mmUseQuoted};
    }
    throw UsageError("--map takes underscores, whitespace or quotes, not \"" + name + "\"");
}

std::vector<std::string> listValue(const std::string& text) {
    std::vector<std::string> items;
    for (const auto& item : split(text, ',')) {
        if (!trim(item).empty()) {
            items.push_back(trim(item));
        }
    }
    return items;
}

// Reads the options into `info`, whose defaults are already set.
InitOptions parseOptions(const std::vector<std::string>& args, TConvertInfo& info, std::istream& in) {
    InitOptions o;
    std::string textFolder;
    std::optional<std::string> extensions;
    Arguments a(args);
    while (a.next()) {
        const std::string& name = a.current();
        if (name == "--source") {
            std::string text = a.value();
            if (text == "-") {
                o.sourceFromInput = true;
                text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
                text = trim(text);
            }
            setSource(o, name, text);
        } else if (name == "--access") {
            setSource(o, name, accessConnection(absolute(a.value())));
        } else if (name == "--sqlite") {
            setSource(o, name, sqliteConnection(absolute(a.value())));
        } else if (name == "--text-folder") {
            textFolder = absolute(a.value());
            setSource(o, name, "");
        } else if (name == "--ext") {
            extensions = a.value();
        } else if (name == "--odbc") {
            setSource(o, name, odbcConnection(a.value()));
        } else if (name == "--postgres") {
            setSource(o, name, serverConnection(a.value(), ServerEngine::Postgres));
        } else if (name == "--mariadb") {
            setSource(o, name, serverConnection(a.value(), ServerEngine::MariaDb));
        } else if (name == "--target") {
            info.IBFileName = targetPath(a.value());
        } else if (name == "--user") {
            info.IBUserName = a.value();
        } else if (name == "--password-stdin") {
            o.passwordFromInput = true;
        } else if (name == "--output-sql") {
            info.OutputType = otText;
            const std::string file = a.value();
            info.OutputFileName = file == "-" ? file : absolute(file);
        } else if (name == "--create-database") {
            info.CreateDatabase = true;
        } else if (name == "--tables") {
            info.RestrictToTables = listValue(a.value());
        } else if (name == "--dialect") {
            const std::string dialect = a.value();
            if (dialect != "1" && dialect != "3") {
                throw UsageError("--dialect takes 1 or 3, not \"" + dialect + "\"");
            }
            info.UseDialect3 = dialect == "3";
        } else if (name == "--charset") {
            info.CharSet = a.value();
        } else if (name == "--map") {
            info.MapMethods = mapMethod(a.value());
        } else if (name == "--libraries") {
            info.Libraries = listValue(a.value());
        } else if (name == "--default-value") {
            info.DefaultValues.push_back(a.value());
        } else if (name == "--guid-domain") {
            info.CreateGUIDDomain = true;
        } else if (name == "--no-auto-numbers") {
            info.MigrateAutoNumber = false;
        } else if (name == "--no-extended-mapping") {
            info.ExtendedMapping = false;
        } else if (name == "--skip-metadata") {
            info.SkipMetadata = true;
        } else if (name == "--skip-triggers") {
            info.SkipTriggers = true;
        } else if (name == "--delete-existing") {
            info.DeleteExisting = true;
        } else if (name == "--use-existing") {
            info.UseExisting = true;
        } else if (name == "--interrupt-on-errors") {
            info.InterruptOnErrors = true;
        } else if (name == "--allow-empty") {
            info.AllowEmptySource = true;
        } else if (name == "--set") {
            o.sets.push_back(a.value());
        } else if (name == "--settings-only") {
            o.settingsOnly = true;
        } else if (name == "--force") {
            o.force = true;
        } else if (name == "-q" || name == "--quiet") {
            o.quiet = true;
        } else if (a.isOption()) {
            throw UsageError("unknown option \"" + name + "\"");
        } else if (o.output.empty()) {
            o.output = name;
        } else {
            throw UsageError("only one output file: \"" + o.output + "\" and \"" + name + "\"");
        }
    }
    if (!textFolder.empty()) {
        o.source = textFolderConnection(textFolder, extensions.value_or(""));
    } else if (extensions) {
        throw UsageError("--ext belongs to --text-folder");
    }
    if (o.output.empty()) {
        throw UsageError("the output file is missing (\"-\" for standard output)");
    }
    if (!o.source && std::none_of(o.sets.begin(), o.sets.end(), [](const std::string& s) {
            return startsWithIgnoreCase(s, "SourceConnectionString=");
        })) {
        throw UsageError(
            "the source is missing: give --source, --access, --sqlite, --postgres, --mariadb, --text-folder or --odbc");
    }
    if (info.CreateDatabase && (info.OutputType != otText || info.IBFileName.empty())) {
        throw UsageError(
            "--create-database belongs to --output-sql and needs --target PATH: the database the "
            "SQL file creates");
    }
    if (info.OutputType == otIB && info.IBFileName.empty()) {
        throw UsageError("the target is missing: give --target PATH (or host:path), or --output-sql FILE");
    }
    if (o.passwordFromInput && o.sourceFromInput) {
        throw UsageError("--password-stdin cannot share standard input with --source -");
    }
    if (o.source) {
        info.SourceConnectionString = *o.source;
    }
    for (const auto& set : o.sets) {
        applySetOption(info, set);
    }
    if (o.passwordFromInput) {
        std::getline(in, info.IBPassword);
        if (!info.IBPassword.empty() && info.IBPassword.back() == '\r') {
            info.IBPassword.pop_back();
        }
    }
    return o;
}

}  // namespace

std::string accessConnection(const std::string& file) {
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + connectionValue(file, "file name");
}

std::string sqliteConnection(const std::string& file) {
    return "Provider=MSDASQL.1;Driver={SQLite3};Database=" + connectionValue(file, "file name");
}

std::string textFolderConnection(const std::string& folder, const std::string& extensions) {
    std::string text =
        "Provider=MSDASQL.1;Driver={Microsoft Text Driver (*.txt; *.csv)};DBQ=" + connectionValue(folder, "folder");
    if (!trim(extensions).empty()) {
        std::string list;
        for (const auto& ext : listValue(extensions)) {
            list.append(list.empty() ? "" : ",").append(ext.starts_with('.') ? ext.substr(1) : ext);
        }
        text += ";Extensions List=" + connectionValue(list, "extension list");
    }
    return text;
}

std::string odbcConnection(const std::string& dsnOrText) {
    if (dsnOrText.find('=') != std::string::npos) {
        return "Provider=MSDASQL.1;" + dsnOrText;
    }
    return "Provider=MSDASQL.1;DSN=" + connectionValue(dsnOrText, "data source name");
}

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = static_cast<char>(c | 0x20);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string percentDecoded(std::string_view part, const char* what) {
    std::string out;
    for (size_t i = 0; i < part.size(); ++i) {
        if (part[i] != '%') {
            out += part[i];
            continue;
        }
        const int high = i + 2 < part.size() ? hexDigit(part[i + 1]) : -1;
        const int low = high >= 0 ? hexDigit(part[i + 2]) : -1;
        if (low < 0) {
            throw UsageError(Format("the %s in the URL holds a \"%%\" that is no %%XX escape", what));
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

struct ServerUrl {
    std::string user, host, port, database;
};

// scheme://[user@]host[:port][/database], the host possibly an [IPv6] address. A password in the URL is refused:
// on the command line every user of the machine sees it.
ServerUrl parseServerUrl(std::string_view url, std::string_view scheme) {
    ServerUrl parsed;
    std::string_view rest = url.substr(scheme.size() + 3);
    const size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    if (slash != std::string_view::npos) {
        std::string_view path = rest.substr(slash + 1);
        if (path.find_first_of("/?#") != std::string_view::npos) {
            throw UsageError(
                "the URL holds more than scheme://[user@]host[:port][/database]; give other settings "
                "as a connection text (KEY=VALUE;...)");
        }
        parsed.database = percentDecoded(path, "database");
    }
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
        std::string_view user = authority.substr(0, at);
        if (user.find(':') != std::string_view::npos) {
            throw UsageError(
                "a password in the URL would be visible to every user of the machine: leave it out "
                "and give it with --source - (read from standard input)");
        }
        parsed.user = percentDecoded(user, "user name");
        authority = authority.substr(at + 1);
    }
    size_t portColon = authority.rfind(':');
    if (authority.starts_with('[')) {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            throw UsageError("the URL's host opens a \"[\" it does not close");
        }
        parsed.host = std::string(authority.substr(1, close - 1));
        portColon = close + 1 < authority.size() && authority[close + 1] == ':' ? close + 1 : std::string_view::npos;
    } else {
        parsed.host = percentDecoded(authority.substr(0, portColon), "host");
    }
    if (portColon != std::string_view::npos) {
        parsed.port = std::string(authority.substr(portColon + 1));
        if (parsed.port.empty() || parsed.port.find_first_not_of("0123456789") != std::string::npos) {
            throw UsageError("the URL's port \"" + parsed.port + "\" is not a number");
        }
    }
    if (parsed.host.empty()) {
        throw UsageError("the URL names no host");
    }
    return parsed;
}

}  // namespace

std::string serverConnection(const std::string& urlOrText, ServerEngine engine) {
    const bool postgres = engine == ServerEngine::Postgres;
    std::string text = "Driver=" + std::string(postgres ? "{PostgreSQL Unicode}" : "{MariaDB Unicode}");
    const std::vector<std::string_view> schemes = postgres ? std::vector<std::string_view>{"postgresql", "postgres"}
                                                           : std::vector<std::string_view>{"mariadb", "mysql"};
    for (std::string_view scheme : schemes) {
        if (startsWithIgnoreCase(urlOrText, std::string(scheme) + "://")) {
            const ServerUrl url = parseServerUrl(urlOrText, scheme);
            text += ";Server=" + connectionValue(url.host, "host");
            if (!url.port.empty()) {
                text += ";Port=" + url.port;
            }
            if (!url.database.empty()) {
                text += ";Database=" + connectionValue(url.database, "database name");
            }
            if (!url.user.empty()) {
                text += ";UID=" + connectionValue(url.user, "user name");
            }
            return text;
        }
    }
    if (urlOrText.find('=') == std::string::npos) {
        throw UsageError(
            Format("--%s takes a URL (%s://[user@]host[:port]/database) or a connection text "
                   "(Server=...;Database=...;UID=...), not \"%s\"",
                   postgres ? "postgres" : "mariadb", schemes.front(), urlOrText));
    }
    connectionValue(urlOrText, "connection text");  // refuses control characters
    if (source::ConnectionText::parse(urlOrText).has("Driver")) {
        throw UsageError("the connection text names a driver of its own: give it with --source");
    }
    return text + ";" + urlOrText;
}

std::string initUsageText() {
    return "Usage: tessel-cli init SOURCE TARGET [OPTIONS] OUT\n"
           "\n"
           "Makes the script file OUT (\"-\": standard output) from options and generates its scripts from the\n"
           "source, ready for \"tessel-cli run OUT\"; OUT's folder is made when missing. Progress goes to\n"
           "standard error.\n"
           "\n"
           "Source (one of):\n"
           "  --source TEXT          A connection text (see \"Connection texts\" in the README); \"-\" reads\n"
           "                         it from standard input, which keeps a password off the command line.\n"
           "  --access FILE          An Access/Jet database file (.mdb).\n"
           "  --sqlite FILE          A SQLite database file.\n"
           "  --postgres URL|TEXT    A PostgreSQL database: postgresql://[user@]host[:port]/database or a\n"
           "                         connection text (Server=...;Port=...;Database=...;UID=...). The password\n"
           "                         comes from PGPASSWORD or ~/.pgpass, or give the whole text with --source -.\n"
           "  --mariadb URL|TEXT     A MariaDB or MySQL database: mariadb://[user@]host[:port]/database or a\n"
           "                         connection text; the password as for --postgres (--source -).\n"
           "  --text-folder DIR      A folder of text files (Schema.ini, when there, describes them);\n"
           "  --ext LIST             with its table files' extensions (default .txt,.csv,.tab,.asc).\n"
           "  --odbc DSN|TEXT        An ODBC data source name, or an ODBC text (\"Driver={...};...\").\n"
           "Target (one of):\n"
           "  --target PATH          The Firebird database: a local file (embedded, no server needed) or\n"
           "                         host:/path on a server.\n"
           "  --user NAME            Its user (default SYSDBA).\n"
           "  --password-stdin       Read its password from standard input; it is kept in the credential\n"
           "                         store, never in the file (or store it with \"tessel-cli password\").\n"
           "  --output-sql FILE      Write one SQL file with the data as INSERT statements instead (\"-\":\n"
           "                         standard output when run).\n"
           "  --create-database      With --output-sql and --target: the SQL file begins by creating that\n"
           "                         database, so \"isql-fb -i FILE\" makes the whole target alone.\n"
           "Options (defaults: dialect 3, UTF8, auto-numbers, extended mapping, names with underscores):\n"
           "  --tables A,B           Only these source tables.\n"
           "  --dialect 1|3          The target's SQL dialect.\n"
           "  --charset NAME         The target's character set (default UTF8).\n"
           "  --map underscores|whitespace|quotes\n"
           "                         How source names become target names.\n"
           "  --libraries A,B        UDF libraries to declare.\n"
           "  --default-value RULE   A default-value rule (Table.Column=value), repeatable.\n"
           "  --guid-domain          Make the GUID domain.\n"
           "  --no-auto-numbers      No generators and triggers for auto-numbered columns.\n"
           "  --no-extended-mapping  Only the original type mapping.\n"
           "  --skip-metadata        Only the data pump scripts.\n"
           "  --skip-triggers        No triggers.\n"
           "  --delete-existing      Replace an existing target when run.\n"
           "  --use-existing         Migrate into an existing target.\n"
           "  --interrupt-on-errors  End the run at the first error.\n"
           "  --allow-empty          A source without tables gives an empty migration instead of an\n"
           "                         error (AllowEmptySource=True).\n"
           "  --set KEY=VALUE        Any setting of the file, as the settings block writes it.\n"
           "  --settings-only        Write the settings without generating scripts (run generates them).\n"
           "  --force                Replace OUT when it exists.\n"
           "  -q, --quiet            No progress.\n";
}

int initCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    TConvertInfo info(entry::nameMapOptionsForConsole(err));
    // The defaults a new migration wants; every one can be changed by an option.
    info.UseDialect3 = true;
    info.CharSet = "UTF8";
    info.ExtendedMapping = true;
    info.MigrateAutoNumber = true;
    info.MapMethods = {mmUnderscores};
    info.IBUserName = "SYSDBA";
    InitOptions options;
    try {
        options = parseOptions(args, info, in);
    } catch (const UsageError& e) {
        err << "tessel-cli init: " << e.what() << "\nTry \"tessel-cli init --help\".\n";
        return kExitUsage;
    }
    const bool toOutput = options.output == "-";
    std::error_code ec;
    if (!toOutput && !options.force && fs::exists(options.output, ec)) {
        err << "tessel-cli init: " << options.output << " exists already: give --force to replace it\n";
        return kExitFailed;
    }
    std::string stage = "generating the scripts";
    try {
        if (!options.settingsOnly) {
            // An empty migration is said even when quiet: it is no progress but what the file will do.
            info.OnScriptingFeedback = [&err, quiet = options.quiet](const std::string& text) {
                if (!quiet || text == kEmptyMigrationNote) {
                    err << terminalText(text) << std::endl;
                }
            };
            info.GenerateScripts();
        }
        // A new migration often gets a folder of its own ("out/northwind.tessel.sql"): made when missing, once
        // the scripts are there, so that a failed generation leaves no empty folder behind.
        if (const fs::path folder = fs::path(options.output).parent_path(); !toOutput && !folder.empty()) {
            stage = "making the folder " + folder.string();
            fs::create_directories(folder);
        }
        stage = "saving " + (toOutput ? std::string("the script file") : options.output);
        if (toOutput) {
            TempFile file;
            info.SaveScriptFile(file.path().string());
            file.copyTo(out);
        } else {
            info.SaveScriptFile(options.output);
            out << info.Scripts().size() << " scripts saved to " << options.output << "\n";
        }
        if (!options.settingsOnly) {
            printCheckAfterInit(info, toOutput ? err : out);
        }
        return kExitOk;
    } catch (const std::exception& e) {
        err << "tessel-cli init: failed " << terminalText(stage) << ": " << terminalText(describe(e)) << "\n";
        return kExitFailed;
    }
}

}  // namespace tessel::cli
