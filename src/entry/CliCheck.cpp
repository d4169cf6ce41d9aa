#include "entry/CliCheck.h"

#include <iostream>

#include "convert/ConvertInfoUnit.h"
#include "convert/PreflightCheck.h"
#include "core/Strings.h"
#include "entry/CliCommands.h"
#include "entry/CliSupport.h"
#include "entry/Notices.h"

namespace tessel::cli {

namespace {

struct CheckOptions {
    std::string script;
    std::vector<std::string> sets;
    bool scan = false;
    bool json = false;
    bool quiet = false;
};

CheckOptions parseOptions(const std::vector<std::string>& args) {
    CheckOptions o;
    Arguments a(args);
    while (a.next()) {
        const std::string& name = a.current();
        if (name == "--set") {
            o.sets.push_back(a.value());
        } else if (name == "--scan") {
            o.scan = true;
        } else if (name == "--json") {
            o.json = true;
        } else if (name == "-q" || name == "--quiet") {
            o.quiet = true;
        } else if (a.isOption()) {
            throw UsageError("unknown option \"" + name + "\"");
        } else if (o.script.empty()) {
            o.script = name;
        } else {
            throw UsageError("only one script file can be checked at a time");
        }
    }
    if (o.script.empty()) {
        throw UsageError("the script file to check is missing");
    }
    return o;
}

}  // namespace

std::string checkUsageText() {
    return "Usage: tessel-cli check SCRIPT [OPTIONS]\n"
           "\n"
           "Reads the scripts of the script file SCRIPT (\"-\": standard input) and its source's catalog, and lists\n"
           "before anything is created what a run would fail at or lose: an index or key over a BLOB or wider than\n"
           "the engine's key limit, a row wider than 64 KB, a type the engine lacks, a name the map cut or\n"
           "renamed, a decimal kept as text, a number kept as a double in dialect 1, a source column longer than\n"
           "its target column, a character set that cannot hold the source's text. Each finding names the table\n"
           "and column and the change (a setting or an edit of a script) that avoids it.\n"
           "\n"
           "  --scan               Also read each column's longest text, smallest and largest number with one\n"
           "                       aggregate query per column (SQLite, PostgreSQL, MariaDB, SQL Server sources).\n"
           "  --set KEY=VALUE      Override a setting of the file.\n"
           "  --json               Print the findings as JSON on standard output.\n"
           "  -q, --quiet          No progress on standard error.\n"
           "\n"
           "Exit status: 0 when nothing will fail (warnings only, or none), 1 when something will fail, 2 for\n"
           "wrong arguments or a script file that cannot be read.\n";
}

int checkCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    for (const auto& a : args) {
        if (a == "-h" || a == "--help") {
            out << checkUsageText();
            return kExitOk;
        }
    }
    CheckOptions options;
    TConvertInfo info(entry::nameMapOptionsForConsole(err));
    try {
        options = parseOptions(args);
        loadScriptFile(info, options.script, options.sets, false, in);
    } catch (const UsageError& e) {
        err << "tessel-cli check: " << e.what() << "\nTry \"tessel-cli check --help\".\n";
        return kExitUsage;
    } catch (const std::exception& e) {
        err << "tessel-cli check: " << terminalText(describe(e)) << "\n";
        return kExitUsage;
    }
    try {
        PreflightOptions checkOptions;
        checkOptions.scan = options.scan;
        if (!options.quiet) {
            checkOptions.onFeedback = [&err](const std::string& text) { err << terminalText(text) << "\n"; };
            info.OnScriptingFeedback = checkOptions.onFeedback;
        }
        if (info.Scripts().empty()) {
            // A file of settings only: a run generates its scripts first, and so does the check.
            info.GenerateScripts();
        }
        const PreflightReport report = CheckBeforeRun(info, checkOptions);
        out << (options.json ? report.json() + "\n" : report.text());
        out.flush();
        return report.hasErrors() ? kExitFailed : kExitOk;
    } catch (const std::exception& e) {
        err << "tessel-cli check: " << terminalText(describe(e)) << "\n";
        return kExitFailed;
    }
}

void printCheckAfterInit(const TConvertInfo& info, std::ostream& out) {
    out << "\nCheck before the first run (tessel-cli check):\n";
    try {
        out << CheckBeforeRun(info, PreflightOptions{}).text();
    } catch (const std::exception& e) {
        out << "the check could not run: " << terminalText(describe(e)) << "\n";
    }
}

}  // namespace tessel::cli
