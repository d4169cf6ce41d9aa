#include "entry/CliCommands.h"

#include <iostream>
#include <iterator>
#include <sstream>

#include "convert/ConvertInfoUnit.h"
#include "core/Exception.h"
#include "entry/CliRun.h"
#include "entry/FerroxCmdLineUnit.h"
#include "entry/Notices.h"
#include "secrets/PasswordProtection.h"
#include "source/Source.h"

namespace tessel::cli {

namespace {

bool isHelp(const std::string& arg) {
    return arg == "-h" || arg == "--help" || arg == "help";
}

bool asksForHelp(const std::vector<std::string>& args) {
    for (const auto& a : args) {
        if (isHelp(a)) {
            return true;
        }
    }
    return false;
}

int usageError(std::ostream& err, const std::string& message) {
    err << "tessel-cli: " << message << "\n"
        << "Try \"tessel-cli --help\".\n";
    return kExitUsage;
}

// "message" for a plain failure, "message (kind)" for any other kind, so that a typed failure stays visible.
std::string describe(const std::exception& e) {
    std::string kind = FailureKindName(e);
    std::string text = e.what();
    return kind == "Exception" ? text : text + " (" + kind + ")";
}

}  // namespace

std::string usageText() {
    return "Usage: tessel-cli COMMAND [ARGUMENTS]\n"
           "\n"
           "Moves a database into Firebird from the command line, with the engine of the Tessel Wizard.\n"
           "\n"
           "Commands:\n"
           "  generate SETTINGS OUT  Read the settings of the script file SETTINGS, generate the scripts\n"
           "                         afresh from its source, and save settings and scripts to the script\n"
           "                         file OUT. Progress goes to standard error.\n"
           "  run SCRIPT [OPTIONS]   Execute the script file SCRIPT with progress on standard error and a\n"
           "                         summary per table; the exit status is non-zero when anything failed.\n"
           "  tables CONNECTION      List the tables of the source that the connection text CONNECTION\n"
           "                         reaches, one line each: name, type and column count, separated by tabs.\n"
           "                         CONNECTION \"-\" reads the connection text from standard input, which\n"
           "                         keeps a password off the command line.\n"
           "\n"
           "Options:\n"
           "  -h, --help             Show this help.\n"
           "\n"
           "Exit status: 0 on success, 1 when the command failed, 2 for wrong arguments.\n";
}

int generateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 2) {
        return usageError(err, "generate takes two arguments: SETTINGS OUT");
    }
    const std::string& settingsFile = args[0];
    const std::string& outFile = args[1];
    std::string stage = "reading \"" + settingsFile + "\"";
    try {
        TConvertInfo info(entry::nameMapOptionsForConsole(err));
        info.LoadScriptFile(settingsFile);
        stage = "generating the scripts";
        info.OnScriptingFeedback = [&err](const std::string& text) { err << text << std::endl; };
        info.GenerateScripts();
        stage = "saving \"" + outFile + "\"";
        info.SaveScriptFile(outFile);
        out << info.Scripts().size() << " scripts saved to " << outFile << "\n";
        return kExitOk;
    } catch (const std::exception& e) {
        err << "tessel-cli generate: failed " << stage << ": " << describe(e) << "\n";
        return kExitFailed;
    }
}

int tablesCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        return usageError(err, "tables takes one argument: CONNECTION");
    }
    try {
        std::string connectionText = args[0];
        if (connectionText == "-") {
            connectionText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        // A connection text copied from a saved file may hold a sealed password.
        auto catalog = source::openCatalog(secrets::unprotectConnectionText(connectionText));
        // A table whose columns cannot be read still gets its line (count "?"); the listing goes on and
        // the exit status tells that something failed.
        int status = kExitOk;
        for (size_t i = 0; i < catalog->tableCount(); ++i) {
            const auto& table = catalog->table(i);
            out << table.name() << '\t' << table.type() << '\t';
            try {
                out << table.columns().size() << '\n';
            } catch (const std::exception& e) {
                out << "?\n";
                err << "tessel-cli tables: " << describe(e) << "\n";
                status = kExitFailed;
            }
        }
        out.flush();
        return status;
    } catch (const std::exception& e) {
        err << "tessel-cli tables: " << describe(e) << "\n";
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
    if (command == "run") {
        return runCommand(rest);
    }
    if (command != "generate" && command != "tables") {
        return usageError(err, "unknown command \"" + command + "\"");
    }
    if (asksForHelp(rest)) {
        out << usageText();
        return kExitOk;
    }
    return command == "generate" ? generateCommand(rest, out, err) : tablesCommand(rest, in, out, err);
}

}  // namespace tessel::cli
