/*
 * Dispatches the tessel-cli command line: cliMain picks a command by its first argument and passes
 * the remaining arguments to run, verify, check or init, or to the generate, tables and password
 * commands defined here. Each of these three commands works in the same order. It parses against
 * its table entry, printing help and returning early when help is asked for, and turns wrong
 * arguments into the usage exit status. It then does the work and reports any other failure with
 * the failed exit status. generate turns a settings file into saved scripts, tables lists the
 * tables of a source as text or JSON, and password stores, lists or removes saved credentials.
 */
#include "entry/CliCommands.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <iterator>
#include <optional>

#include "convert/ConvertInfoUnit.h"
#include "core/Exception.h"
#include "core/Json.h"
#include "core/Strings.h"
#include "entry/CliCheck.h"
#include "entry/CliInit.h"
#include "entry/CliOptions.h"
#include "entry/CliRun.h"
#include "entry/CliSupport.h"
#include "entry/CliVerify.h"
#include "entry/Notices.h"
#include "secrets/CredentialStore.h"
#include "secrets/PasswordProtection.h"
#include "source/Source.h"

#ifndef TESSEL_VERSION
#error "TESSEL_VERSION comes from the build"
#endif

namespace tessel::cli {

namespace {

// Echo off on the terminal while it lives.
class HiddenInput {
  public:
    // If standard input is not a terminal, tcgetattr fails and nothing changes; m_active stays
    // false, so the destructor leaves the terminal alone.
    HiddenInput() {
        if (::tcgetattr(STDIN_FILENO, &m_saved) == 0) {
            termios quiet = m_saved;
            // Only ECHO is cleared; canonical mode stays on, so getline still returns a whole line
            // when Enter is pressed.
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            // TCSAFLUSH discards input typed but not yet read, so stray keystrokes made before the
            // prompt do not end up in the password.
            m_active = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        }
    }
    // Settings are restored only when they were actually changed, which also covers a failed
    // tcsetattr in the constructor.
    ~HiddenInput() {
        if (m_active) {
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
        }
    }
    // Copying is deleted so that two destructors cannot each restore the terminal from the same
    // saved state.
    HiddenInput(const HiddenInput&) = delete;
    HiddenInput& operator=(const HiddenInput&) = delete;

  private:
    // Terminal settings as they were at construction; the destructor puts them back.
    termios m_saved{};
    bool m_active = false;
};

// At end of input this returns an empty string, which passwordCommand treats as no password given.
// A line ending in CRLF loses its CR, so "secret\r\n" yields "secret".
std::string firstLine(std::istream& in) {
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

}  // namespace

std::string versionText() {
    // The version text comes from the TESSEL_VERSION build macro; the #error above stops the build
    // without it.
    return std::string("tessel-cli ") + TESSEL_VERSION + "\n";
}

std::string usageText() {
    return generalHelpText();
}

namespace {

// Parses a command's arguments by its table. Returns the help's exit status when the help was asked for (and
// printed); a UsageError for wrong arguments.
std::optional<int> parseOrHelp(const CommandSpec& spec, const std::vector<std::string>& args, std::ostream& out,
                               ParsedArguments& parsed) {
    // Help is checked on the raw arguments before parseArguments could throw a UsageError for
    // them.
    if (asksForHelp(args)) {
        out << commandHelpText(spec);
        return kExitOk;
    }
    // parsed is filled here and is meaningful to the caller only when nullopt is returned.
    parsed = parseArguments(spec, args);
    if (parsed.help) {  // bundled with other short options ("-qh")
        out << commandHelpText(spec);
        return kExitOk;
    }
    return std::nullopt;
}

// The connection text of a source given to "tables": one of init's source options, a connection text, a
// database file or a folder of text files.
std::string tablesConnection(const ParsedArguments& parsed, std::istream& in) {
    const std::vector<std::string> options = {"--source",  "--access", "--sqlite",     "--postgres",
                                              "--mariadb", "--odbc",   "--text-folder"};
    // Operands and every value of every source option are all counted. For example, "tables
    // db.sqlite --sqlite x.db" counts 2 and is rejected, and no source at all counts 0.
    size_t given = parsed.operands.size();
    for (const auto& name : options) {
        given += parsed.values(name).size();
    }
    if (given != 1) {
        throw UsageError(
            "tables takes one source: CONNECTION, a database file or folder, or one of --source, --access, "
            "--sqlite, --postgres, --mariadb, --text-folder, --odbc");
    }
    // --ext only has a meaning together with --text-folder.
    if (parsed.has("--ext") && !parsed.has("--text-folder")) {
        throw UsageError("--ext belongs to --text-folder");
    }
    if (const auto file = parsed.value("--access")) {
        // Paths are made absolute and normalized, so the connection text does not depend on the
        // working directory; "./data/../x.mdb" becomes the current folder plus "/x.mdb".
        return accessConnection(std::filesystem::absolute(*file).lexically_normal().string());
    }
    if (const auto file = parsed.value("--sqlite")) {
        return sqliteConnection(std::filesystem::absolute(*file).lexically_normal().string());
    }
    if (const auto folder = parsed.value("--text-folder")) {
        return textFolderConnection(std::filesystem::absolute(*folder).lexically_normal().string(),
                                    parsed.value("--ext").value_or(""));
    }
    if (const auto url = parsed.value("--postgres")) {
        return serverConnection(*url, ServerEngine::Postgres);
    }
    if (const auto url = parsed.value("--mariadb")) {
        return serverConnection(*url, ServerEngine::MariaDb);
    }
    if (const auto dsn = parsed.value("--odbc")) {
        return odbcConnection(*dsn);
    }
    // What is left: a connection text, as an operand or by --source.
    std::string text = parsed.operands.empty() ? parsed.value("--source").value_or("") : parsed.operands.front();
    if (text == "-") {
        // "-" takes the whole of the input stream as the connection text and returns it trimmed,
        // so a trailing newline from a pipe does not become part of it.
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return trim(text);
    }
    // Only an operand without '=' is taken as a file or folder; a --source value is always used as
    // a connection text.
    if (!parsed.operands.empty() && text.find('=') == std::string::npos) {
        // No key: a file or folder, named as a user would name it.
        return sourceFileConnection(text);
    }
    return text;
}

// Columns are read again for each table. The n-th table that throws here takes the n-th recorded
// failure message, and an empty message if fewer were recorded. status is "ok" only for kExitOk.
void writeTablesJson(std::ostream& out, const source::Catalog& catalog, const TConvertInfo& names,
                     const std::vector<std::string>& failures, int status) {
    JsonWriter json(out);
    json.beginObject().key("status").value(status == kExitOk ? "ok" : "failed");
    json.key("exitStatus").value(int64_t{status}).key("tables").beginArray();
    // failed counts the tables that threw so far and is kept apart from the table index i.
    for (size_t i = 0, failed = 0; i < catalog.tableCount(); ++i) {
        const auto& table = catalog.table(i);
        json.beginObject().key("source").value(table.name());
        // Target names come from the map built in tablesCommand, in which every table name was
        // registered first.
        json.key("target").value(storedTargetName(names, names.KnownTableName(table.name())));
        json.key("type").value(table.type());
        json.key("columns");
        try {
            json.value(static_cast<int64_t>(table.columns().size()));
        } catch (const std::exception&) {
            json.null();
            json.key("error").value(failed < failures.size() ? failures[failed] : std::string());
            ++failed;
        }
        json.endObject();
    }
    json.endArray().endObject();
    out << "\n";
}

}  // namespace

// stage always names the step in progress, so a failure reads, for example, "failed applying
// --set: ...".
int generateCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    const CommandSpec& spec = *findCommand("generate");
    ParsedArguments parsed;
    try {
        if (const auto help = parseOrHelp(spec, args, out, parsed)) {
            return *help;
        }
        if (parsed.operands.size() != 2) {
            throw UsageError("generate takes two arguments: SETTINGS OUT");
        }
    } catch (const UsageError& e) {
        return reportFailure(out, err, "generate", e, kExitUsage, false);
    }
    const std::string& settingsFile = parsed.operands[0];
    const std::string& outFile = parsed.operands[1];
    const bool quiet = parsed.has("--quiet");
    // A named file is quoted in messages while "-" is shown as standard input.
    const std::string settingsName = settingsFile == "-" ? "standard input" : "\"" + settingsFile + "\"";
    std::string stage = "reading " + settingsName;
    try {
        TConvertInfo info(entry::nameMapOptionsForConsole(err));
        std::optional<TempFile> input;
        // Settings read from standard input are copied to a temporary file, because LoadScriptFile
        // is given a path.
        if (settingsFile == "-") {
            input.emplace();
            input->fillFrom(in);
        }
        try {
            info.LoadScriptFile(input ? input->path().string() : settingsFile);
        } catch (const std::exception& e) {
            // The temporary path in the message is replaced by "standard input", and
            // FailureKindName keeps the failure's kind.
            throw Exception(input ? replaceAll(e.what(), input->path().string(), "standard input") : e.what(),
                            FailureKindName(e));
        }
        stage = "applying --set";
        // --set values are applied after loading, in the order given, so they take effect over
        // what the file holds.
        for (const auto& set : parsed.values("--set")) {
            applySetOption(info, set);
        }
        stage = "generating the scripts";
        // Progress goes to err, so out stays free for the script when OUT is "-".
        if (!quiet) {
            info.OnScriptingFeedback = [&err](const std::string& text) { err << terminalText(text) << std::endl; };
        }
        info.GenerateScripts();
        // With "-", the scripts are saved to a temporary file and copied to out, and no summary
        // line is written, so out holds only the script file.
        if (outFile == "-") {
            stage = "writing the script file";
            TempFile output;
            info.SaveScriptFile(output.path().string());
            output.copyTo(out);
        } else {
            stage = "saving \"" + outFile + "\"";
            info.SaveScriptFile(outFile);
            if (!quiet) {
                out << info.Scripts().size() << " scripts saved to " << outFile << "\n";
            }
        }
        return kExitOk;
    } catch (const UsageError& e) {
        // A UsageError raised during the work is caught before the general handler, so it still
        // exits with the usage status.
        return reportFailure(out, err, "generate", e, kExitUsage, false);
    } catch (const std::exception& e) {
        err << "tessel-cli generate: failed " << terminalText(stage) << ": " << terminalText(describe(e)) << "\n";
        return kExitFailed;
    }
}

int tablesCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    const CommandSpec& spec = *findCommand("tables");
    // JSON is detected on the raw arguments, so even usage errors can be reported in JSON form.
    const bool json = asksForJson(args);
    ParsedArguments parsed;
    std::string connectionText;
    try {
        if (const auto help = parseOrHelp(spec, args, out, parsed)) {
            return *help;
        }
        // tablesConnection may read all of in when the source is "-".
        connectionText = tablesConnection(parsed, in);
    } catch (const UsageError& e) {
        return reportFailure(out, err, "tables", e, kExitUsage, json);
    }
    try {
        // A connection text copied from a saved file may hold a sealed password.
        auto catalog = source::openCatalog(secrets::unprotectConnectionText(connectionText));
        if (catalog->tableCount() == 0) {
            // Nothing to list is no answer to a user who named a source: say what the source holds.
            throw Exception(catalog->emptyMessage());
        }
        // A table whose columns cannot be read still gets its line (count "?"); the listing goes on and
        // the exit status tells that something failed.
        std::vector<std::string> failures;
        // A failure to read one table's columns is recorded and printed, and the loop moves on to
        // the next table.
        for (size_t i = 0; i < catalog->tableCount(); ++i) {
            const auto& table = catalog->table(i);
            std::string count;
            try {
                count = std::to_string(table.columns().size());
            } catch (const std::exception& e) {
                count = "?";
                failures.push_back(describe(e));
                err << "tessel-cli tables: " << terminalText(describe(e)) << "\n";
            }
            if (!json) {
                out << terminalText(table.name()) << '\t' << terminalText(table.type()) << '\t' << count << '\n';
            }
        }
        // Any failed table makes the exit status kExitFailed, even though every table was listed.
        const int status = failures.empty() ? kExitOk : kExitFailed;
        if (json) {
            // The target names the scripts would give, by the defaults init gives a new migration.
            TConvertInfo names(entry::nameMapOptionsForConsole(err));
            // Only the underscores method is set for the mapping.
            names.MapMethods = {mmUnderscores};
            for (size_t i = 0; i < catalog->tableCount(); ++i) {
                // Each table name is registered here so that KnownTableName can find it while the
                // JSON is written.
                names.MapTableName(catalog->table(i).name(), true);
            }
            writeTablesJson(out, *catalog, names, failures, status);
        }
        // Flushing before returning keeps the listing ahead of anything the caller writes
        // afterwards.
        out.flush();
        return status;
    } catch (const std::exception& e) {
        return reportFailure(out, err, "tables", e, kExitFailed, json);
    }
}

int passwordCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    const CommandSpec& spec = *findCommand("password");
    ParsedArguments parsed;
    // Without an action operand, the command stores a password.
    std::string action = "store";
    std::string target;
    std::string user;
    try {
        if (const auto help = parseOrHelp(spec, args, out, parsed)) {
            return *help;
        }
        if (parsed.operands.size() > 1) {
            throw UsageError("password takes one action: store, list or remove");
        }
        if (!parsed.operands.empty()) {
            action = parsed.operands.front();
            const auto& words = spec.operandWords;
            // An unknown action gets a suggestion when closestWord finds a near match among the
            // spec's operand words.
            if (std::find(words.begin(), words.end(), action) == words.end()) {
                const std::string_view closest = closestWord(action, words);
                throw UsageError("unknown action \"" + terminalText(action) + "\" (store, list or remove)" +
                                 (closest.empty() ? "" : "; did you mean " + std::string(closest) + "?"));
            }
        }
        target = targetPath(parsed.value("--target").value_or(""));
        user = parsed.value("--user").value_or("");
        // list rejects --target and --user, while store and remove both require them.
        if (action == "list" && (!target.empty() || !user.empty())) {
            throw UsageError("password list takes no --target or --user: it lists every stored entry");
        }
        if (action != "list" && (target.empty() || user.empty())) {
            throw UsageError("password " + action + " needs --target PATH and --user NAME");
        }
    } catch (const UsageError& e) {
        return reportFailure(out, err, "password", e, kExitUsage, false);
    }
    try {
        // list and remove are finished inside this try block; only store falls through to read a
        // password.
        auto store = secrets::CredentialStore::forCurrentUser();
        if (action == "list") {
            const auto entries = store.entries();
            for (const auto& entry : entries) {
                out << terminalText(entry.target) << '\t' << terminalText(entry.userName) << '\n';
            }
            if (entries.empty()) {
                err << "No passwords are stored in " << terminalText(store.folder().string()) << "\n";
            }
            return kExitOk;
        }
        if (action == "remove") {
            // A false result from remove means no matching entry, which is reported on err with
            // the failed status.
            if (!store.remove(target, user)) {
                err << "tessel-cli password: no password of " << terminalText(user) << " for " << terminalText(target)
                    << " is stored in " << terminalText(store.folder().string()) << "\n";
                return kExitFailed;
            }
            out << "Password of " << terminalText(user) << " for " << terminalText(target) << " removed\n";
            return kExitOk;
        }
    } catch (const std::exception& e) {
        return reportFailure(out, err, "password", e, kExitFailed, false);
    }
    std::string password;
    // Echo is hidden only when the real std::cin is a terminal; piped input or another stream is
    // read plainly.
    if (&in == &std::cin && ::isatty(STDIN_FILENO)) {
        err << "Password for " << terminalText(user) << " on " << terminalText(target) << ": " << std::flush;
        // Echo comes back when hidden leaves this block; the newline is written because the user's
        // Enter was not echoed.
        HiddenInput hidden;
        password = firstLine(in);
        err << "\n";
    } else {
        password = firstLine(in);
    }
    // An empty line or end of input stores nothing and gives the failed status.
    if (password.empty()) {
        err << "tessel-cli password: no password given: nothing stored\n";
        return kExitFailed;
    }
    try {
        // The store is opened again only after a non-empty password has been read.
        auto store = secrets::CredentialStore::forCurrentUser();
        store.store(target, user, password);
        out << "Password of " << terminalText(user) << " for " << terminalText(target) << " stored in "
            << terminalText(store.folder().string()) << "\n";
        return kExitOk;
    } catch (const std::exception& e) {
        return reportFailure(out, err, "password", e, kExitFailed, false);
    }
}

int cliMain(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    // With no arguments, the usage text goes to err and the usage status is returned, unlike
    // --help, which writes to out.
    if (args.empty()) {
        err << usageText();
        return kExitUsage;
    }
    const std::string& command = args.front();
    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (command == "-h" || command == "--help") {
        out << usageText();
        return kExitOk;
    }
    if (command == "help") {
        if (rest.empty()) {
            out << usageText();
            return kExitOk;
        }
        // Help succeeds only for exactly one known command name. Anything else, including a known
        // name followed by more words, gets the error below naming the first word.
        if (const CommandSpec* spec = findCommand(rest.front()); spec && rest.size() == 1) {
            out << commandHelpText(*spec);
            return kExitOk;
        }
        err << "tessel-cli help: no command \"" << terminalText(rest.front()) << "\"\n"
            << "Try \"tessel-cli --help\".\n";
        return kExitUsage;
    }
    if (command == "--version") {
        out << versionText();
        return kExitOk;
    }
    if (command == "run") {
        return runCommand(rest, in, out, err);
    }
    if (command == "verify") {
        return verifyCommand(rest, in, out, err);
    }
    if (command == "check") {
        return checkCommand(rest, in, out, err);
    }
    if (command == "init") {
        return initCommand(rest, in, out, err);
    }
    if (command == "generate") {
        return generateCommand(rest, in, out, err);
    }
    if (command == "tables") {
        return tablesCommand(rest, in, out, err);
    }
    if (command == "password") {
        return passwordCommand(rest, in, out, err);
    }
    // An unknown command is compared with every name in the command table to suggest the closest
    // one.
    std::vector<std::string_view> names;
    for (const auto& spec : commandTable()) {
        names.push_back(spec.name);
    }
    const std::string_view closest = closestWord(command, names);
    err << "tessel-cli: unknown command \"" << terminalText(command) << "\""
        << (closest.empty() ? std::string() : "; did you mean " + std::string(closest) + "?") << "\n"
        << "Try \"tessel-cli --help\".\n";
    return kExitUsage;
}

}  // namespace tessel::cli
