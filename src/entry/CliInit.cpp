#include "entry/CliInit.h"

#include <fstream>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <optional>

#include "convert/ConvertInfoUnit.h"
#include "convert/NewMigration.h"
#include "convert/PreflightCheck.h"
#include "convert/ScriptFile.h"
#include "core/Format.h"
#include "core/Json.h"
#include "core/Strings.h"
#include "entry/CliCheck.h"
#include "entry/CliCommands.h"
#include "entry/CliOptions.h"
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
    bool json = false;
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
InitOptions parseOptions(const ParsedArguments& parsed, TConvertInfo& info, std::istream& in) {
    InitOptions o;
    std::string textFolder;
    std::optional<std::string> extensions;
    for (const auto& given : parsed.options) {
        const std::string_view name = given.name();
        const std::string& value = given.value;
        if (name == "--source") {
            std::string text = value;
            if (text == "-") {
                o.sourceFromInput = true;
                text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
                text = trim(text);
            }
            setSource(o, std::string(name), text);
        } else if (name == "--access") {
            setSource(o, std::string(name), accessConnection(absolute(value)));
        } else if (name == "--sqlite") {
            setSource(o, std::string(name), sqliteConnection(absolute(value)));
        } else if (name == "--text-folder") {
            textFolder = absolute(value);
            setSource(o, std::string(name), "");
        } else if (name == "--ext") {
            extensions = value;
        } else if (name == "--odbc") {
            setSource(o, std::string(name), odbcConnection(value));
        } else if (name == "--postgres") {
            setSource(o, std::string(name), serverConnection(value, ServerEngine::Postgres));
        } else if (name == "--mariadb") {
            setSource(o, std::string(name), serverConnection(value, ServerEngine::MariaDb));
        } else if (name == "--target") {
            info.IBFileName = targetPath(value);
        } else if (name == "--user") {
            info.IBUserName = value;
        } else if (name == "--password-stdin") {
            o.passwordFromInput = true;
        } else if (name == "--output-sql") {
            info.OutputType = otText;
            info.OutputFileName = value == "-" ? value : absolute(value);
        } else if (name == "--create-database") {
            info.CreateDatabase = true;
        } else if (name == "--tables") {
            info.RestrictToTables = listValue(value);
        } else if (name == "--dialect") {
            info.UseDialect3 = value == "3";
        } else if (name == "--charset") {
            info.CharSet = value;
        } else if (name == "--map") {
            info.MapMethods = mapMethod(value);
        } else if (name == "--libraries") {
            info.Libraries = listValue(value);
        } else if (name == "--default-value") {
            info.DefaultValues.push_back(value);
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
            o.sets.push_back(value);
        } else if (name == "--settings-only") {
            o.settingsOnly = true;
        } else if (name == "--force") {
            o.force = true;
        } else if (name == "--quiet") {
            o.quiet = true;
        } else if (name == "--json") {
            o.json = true;
        }
    }
    for (const auto& operand : parsed.operands) {
        if (!o.output.empty()) {
            throw UsageError("only one output file: \"" + o.output + "\" and \"" + operand + "\"");
        }
        o.output = operand;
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

std::string sourceFileConnection(const std::string& path) {
    std::error_code ec;
    const fs::path full = absolute(path);
    if (fs::is_directory(full, ec)) {
        return textFolderConnection(full.string(), "");
    }
    if (!fs::is_regular_file(full, ec)) {
        throw UsageError("\"" + terminalText(path) +
                         "\" is no file or folder (a connection text holds KEY=VALUE pairs; see --help)");
    }
    char head[20] = {};
    std::ifstream file(full, std::ios::binary);
    file.read(head, sizeof head);
    const std::string_view bytes(head, static_cast<size_t>(file.gcount()));
    if (bytes.starts_with(std::string_view("SQLite format 3\0", 16))) {
        return sqliteConnection(full.string());
    }
    if (bytes.size() >= 19 && (bytes.substr(4, 15) == "Standard Jet DB" || bytes.substr(4, 15) == "Standard ACE DB")) {
        return accessConnection(full.string());
    }
    throw UsageError("\"" + terminalText(path) +
                     "\" is neither an Access/Jet nor a SQLite database file: give its kind (--access, --sqlite) "
                     "or a connection text");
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
    return commandHelpText(*findCommand("init"));
}

namespace {

void writeInitJson(std::ostream& out, const TConvertInfo& info, const std::string& file,
                   const std::optional<PreflightReport>& check) {
    JsonWriter json(out);
    json.beginObject().key("status").value("saved").key("exitStatus").value(int64_t{kExitOk});
    json.key("file").value(file).key("scripts").value(static_cast<int64_t>(info.Scripts().size()));
    json.key("target").value(info.OutputType == otText ? info.OutputFileName : info.IBFileName);
    json.key("tables").beginArray();
    info.NameMap().TableMap().forEachPair([&json, &info](const std::string& source, std::string_view target) {
        if (!info.IsTableIncluded(source)) {
            return;  // named by a key of a table that is, not migrated itself
        }
        json.beginObject().key("source").value(source);
        json.key("target").value(storedTargetName(info, std::string(target))).endObject();
    });
    json.endArray().key("check");
    if (check) {
        json.json(check->json());
    } else {
        json.null();
    }
    json.endObject();
    out << "\n";
}

}  // namespace

int initCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    const CommandSpec& spec = *findCommand("init");
    if (asksForHelp(args)) {
        out << commandHelpText(spec);
        return kExitOk;
    }
    const bool json = asksForJson(args);
    TConvertInfo info(entry::nameMapOptionsForConsole(err));
    // The defaults a new migration wants (the wizard's too); every one can be changed by an option.
    ApplyNewMigrationDefaults(info);
    InitOptions options;
    try {
        const ParsedArguments parsed = parseArguments(spec, args);
        if (parsed.help) {  // bundled with other short options ("-qh")
            out << commandHelpText(spec);
            return kExitOk;
        }
        options = parseOptions(parsed, info, in);
        if (options.json && options.output == "-") {
            throw UsageError("--json needs OUT to be a file: standard output holds the script file");
        }
    } catch (const UsageError& e) {
        return reportFailure(out, err, "init", e, kExitUsage, json);
    }
    const bool toOutput = options.output == "-";
    std::error_code ec;
    if (!toOutput && !options.force && fs::exists(options.output, ec)) {
        return reportFailure(out, err, "init",
                             Exception(options.output + " exists already: give --force to replace it"), kExitFailed,
                             json);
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
        }
    } catch (const std::exception& e) {
        return reportFailure(out, err, "init", Exception("failed " + stage + ": " + e.what(), FailureKindName(e)),
                             kExitFailed, json);
    }
    if (options.json) {
        std::optional<PreflightReport> check;
        if (!options.settingsOnly) {
            try {
                check = CheckBeforeRun(info, PreflightOptions{});
            } catch (const std::exception& e) {
                err << "tessel-cli init: the check could not run: " << terminalText(describe(e)) << "\n";
            }
        }
        writeInitJson(out, info, options.output, check);
        return kExitOk;
    }
    if (!toOutput && !options.quiet) {
        out << info.Scripts().size() << " scripts saved to " << options.output << "\n";
    }
    if (!options.settingsOnly) {
        printCheckAfterInit(info, toOutput ? err : out, options.quiet);
    }
    return kExitOk;
}

}  // namespace tessel::cli
