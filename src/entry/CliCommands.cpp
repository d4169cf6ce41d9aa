#include "entry/CliCommands.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <iterator>
#include <optional>

#include "convert/ConvertInfoUnit.h"
#include "core/Exception.h"
#include "core/Strings.h"
#include "entry/CliCheck.h"
#include "entry/CliInit.h"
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

bool isHelp(const std::string& arg) {
    return arg == "-h" || arg == "--help" || arg == "help";
}

bool asksForHelp(const std::vector<std::string>& args) {
    return std::any_of(args.begin(), args.end(), isHelp);
}

int usageError(std::ostream& err, const std::string& command, const std::string& message) {
    err << "tessel-cli" << (command.empty() ? "" : " " + command) << ": " << message << "\n"
        << "Try \"tessel-cli --help\".\n";
    return kExitUsage;
}

// Echo off on the terminal while it lives.
class HiddenInput {
  public:
    HiddenInput() {
        if (::tcgetattr(STDIN_FILENO, &m_saved) == 0) {
            termios quiet = m_saved;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            m_active = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        }
    }
    ~HiddenInput() {
        if (m_active) {
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
        }
    }
    HiddenInput(const HiddenInput&) = delete;
    HiddenInput& operator=(const HiddenInput&) = delete;

  private:
    termios m_saved{};
    bool m_active = false;
};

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
    return std::string("tessel-cli ") + TESSEL_VERSION + "\n";
}

std::string usageText() {
    return "Usage: tessel-cli COMMAND [ARGUMENTS]\n"
           "\n"
           "Moves a database into Firebird from the command line, with the engine of the Tessel Wizard.\n"
           "A first migration takes two commands:\n"
           "  tessel-cli init --access shop.mdb --target shop.fdb shop.tessel.sql\n"
           "  tessel-cli run shop.tessel.sql\n"
           "\n"
           "Commands (each has --help):\n"
           "  init [OPTIONS] OUT     Make the script file OUT from options (source, target, settings) and\n"
           "                         generate its scripts.\n"
           "  generate SETTINGS OUT  Read the settings of the script file SETTINGS, generate the scripts\n"
           "                         afresh from its source, and save settings and scripts to the script\n"
           "                         file OUT (\"-\": standard input or output). --set KEY=VALUE overrides a\n"
           "                         setting. Progress goes to standard error.\n"
           "  run SCRIPT [OPTIONS]   Execute the script file SCRIPT with progress on standard error and a\n"
           "                         summary per table; the exit status is non-zero when anything failed.\n"
           "  verify SCRIPT          Compare every table SCRIPT migrated with its source: row counts, a digest\n"
           "                         of every row's values, and the rows that differ, by key.\n"
           "  check SCRIPT           List what a run of SCRIPT would fail at or lose (an index over a BLOB, a\n"
           "                         row too wide, a renamed column, a decimal kept as text...), before\n"
           "                         anything is created; exit status 1 when something will fail.\n"
           "  tables CONNECTION      List the tables of the source that the connection text CONNECTION\n"
           "                         reaches, one line each: name, type and column count, separated by tabs.\n"
           "                         CONNECTION \"-\" reads the connection text from standard input, which\n"
           "                         keeps a password off the command line.\n"
           "  password --target PATH --user NAME\n"
           "                         Store the target database's password in your credential store (read\n"
           "                         from standard input, or asked for without echo on a terminal).\n"
           "\n"
           "Options:\n"
           "  -h, --help             Show this help.\n"
           "  --version              Show the version.\n"
           "\n"
           "Exit status: 0 on success, 1 when the command failed, 2 for wrong arguments, 130 or 143 for a run\n"
           "stopped by Ctrl-C or SIGTERM.\n";
}

int generateCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    std::vector<std::string> files;
    std::vector<std::string> sets;
    bool quiet = false;
    try {
        Arguments a(args);
        while (a.next()) {
            if (a.current() == "--set") {
                sets.push_back(a.value());
            } else if (a.current() == "-q" || a.current() == "--quiet") {
                quiet = true;
            } else if (a.isOption()) {
                throw UsageError("unknown option \"" + a.current() + "\"");
            } else {
                files.push_back(a.current());
            }
        }
        if (files.size() != 2) {
            throw UsageError("generate takes two arguments: SETTINGS OUT");
        }
    } catch (const UsageError& e) {
        return usageError(err, "generate", e.what());
    }
    const std::string& settingsFile = files[0];
    const std::string& outFile = files[1];
    const std::string settingsName = settingsFile == "-" ? "standard input" : "\"" + settingsFile + "\"";
    std::string stage = "reading " + settingsName;
    try {
        TConvertInfo info(entry::nameMapOptionsForConsole(err));
        std::optional<TempFile> input;
        if (settingsFile == "-") {
            input.emplace();
            input->fillFrom(in);
        }
        try {
            info.LoadScriptFile(input ? input->path().string() : settingsFile);
        } catch (const std::exception& e) {
            throw Exception(input ? replaceAll(e.what(), input->path().string(), "standard input") : e.what(),
                            FailureKindName(e));
        }
        stage = "applying --set";
        for (const auto& set : sets) {
            applySetOption(info, set);
        }
        stage = "generating the scripts";
        if (!quiet) {
            info.OnScriptingFeedback = [&err](const std::string& text) { err << terminalText(text) << std::endl; };
        }
        info.GenerateScripts();
        if (outFile == "-") {
            stage = "writing the script file";
            TempFile output;
            info.SaveScriptFile(output.path().string());
            output.copyTo(out);
        } else {
            stage = "saving \"" + outFile + "\"";
            info.SaveScriptFile(outFile);
            out << info.Scripts().size() << " scripts saved to " << outFile << "\n";
        }
        return kExitOk;
    } catch (const UsageError& e) {
        return usageError(err, "generate", e.what());
    } catch (const std::exception& e) {
        err << "tessel-cli generate: failed " << terminalText(stage) << ": " << terminalText(describe(e)) << "\n";
        return kExitFailed;
    }
}

int tablesCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        return usageError(err, "tables", "tables takes one argument: CONNECTION");
    }
    try {
        std::string connectionText = args[0];
        if (connectionText == "-") {
            connectionText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        // A connection text copied from a saved file may hold a sealed password.
        auto catalog = source::openCatalog(secrets::unprotectConnectionText(connectionText));
        if (catalog->tableCount() == 0) {
            // Nothing to list is no answer to a user who named a source: say what the source holds.
            err << "tessel-cli tables: " << terminalText(catalog->emptyMessage()) << "\n";
            return kExitFailed;
        }
        // A table whose columns cannot be read still gets its line (count "?"); the listing goes on and
        // the exit status tells that something failed.
        int status = kExitOk;
        for (size_t i = 0; i < catalog->tableCount(); ++i) {
            const auto& table = catalog->table(i);
            out << terminalText(table.name()) << '\t' << terminalText(table.type()) << '\t';
            try {
                out << table.columns().size() << '\n';
            } catch (const std::exception& e) {
                out << "?\n";
                err << "tessel-cli tables: " << terminalText(describe(e)) << "\n";
                status = kExitFailed;
            }
        }
        out.flush();
        return status;
    } catch (const std::exception& e) {
        err << "tessel-cli tables: " << terminalText(describe(e)) << "\n";
        return kExitFailed;
    }
}

int passwordCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    std::string target;
    std::string user;
    try {
        Arguments a(args);
        while (a.next()) {
            if (a.current() == "--target") {
                target = targetPath(a.value());
            } else if (a.current() == "--user") {
                user = a.value();
            } else {
                throw UsageError("unknown argument \"" + a.current() + "\"");
            }
        }
        if (target.empty() || user.empty()) {
            throw UsageError("password needs --target PATH and --user NAME");
        }
    } catch (const UsageError& e) {
        return usageError(err, "password", e.what());
    }
    std::string password;
    if (&in == &std::cin && ::isatty(STDIN_FILENO)) {
        err << "Password for " << user << " on " << target << ": " << std::flush;
        HiddenInput hidden;
        password = firstLine(in);
        err << "\n";
    } else {
        password = firstLine(in);
    }
    if (password.empty()) {
        err << "tessel-cli password: no password given: nothing stored\n";
        return kExitFailed;
    }
    try {
        auto store = secrets::CredentialStore::forCurrentUser();
        store.store(target, user, password);
        out << "Password of " << user << " for " << target << " stored in " << store.folder().string() << "\n";
        return kExitOk;
    } catch (const std::exception& e) {
        err << "tessel-cli password: " << describe(e) << "\n";
        return kExitFailed;
    }
}

int cliMain(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        err << usageText();
        return kExitUsage;
    }
    const std::string& command = args.front();
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (isHelp(command)) {
        out << usageText();
        return kExitOk;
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
        if (asksForHelp(rest)) {
            out << initUsageText();
            return kExitOk;
        }
        return initCommand(rest, in, out, err);
    }
    if (command != "generate" && command != "tables" && command != "password") {
        return usageError(err, "", "unknown command \"" + command + "\"");
    }
    if (asksForHelp(rest)) {
        out << usageText();
        return kExitOk;
    }
    if (command == "password") {
        return passwordCommand(rest, in, out, err);
    }
    return command == "generate" ? generateCommand(rest, in, out, err) : tablesCommand(rest, in, out, err);
}

}  // namespace tessel::cli
