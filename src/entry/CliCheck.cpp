/*
 * Runs the check command and the check that init prints. checkCommand parses arguments against the
 * check entry of the command table, loads the one script file, generates scripts when the file
 * holds only settings, runs CheckBeforeRun and prints the report as text or JSON. Argument and
 * load failures end with the usage status, and a report with errors ends with the failure status.
 * printCheckAfterInit runs the same check with default options and keeps every exception inside.
 */
#include "entry/CliCheck.h"

#include <iostream>

#include "convert/ConvertInfoUnit.h"
#include "convert/PreflightCheck.h"
#include "core/Strings.h"
#include "entry/CliCommands.h"
#include "entry/CliOptions.h"
#include "entry/CliSupport.h"
#include "entry/Notices.h"

namespace tessel::cli {

std::string checkUsageText() {
    return commandHelpText(*findCommand("check"));
}

int checkCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    // "check" is declared in the command table, so this lookup is not null.
    const CommandSpec& spec = *findCommand("check");
    if (asksForHelp(args)) {
        out << commandHelpText(spec);
        return kExitOk;
    }
    // JSON mode is read before parsing, so even a parse failure is reported as JSON.
    const bool json = asksForJson(args);
    ParsedArguments parsed;
    TConvertInfo info(entry::nameMapOptionsForConsole(err));
    try {
        parsed = parseArguments(spec, args);
        if (parsed.help) {  // bundled with other short options ("-qh")
            out << commandHelpText(spec);
            return kExitOk;
        }
        if (parsed.operands.size() != 1) {
            throw UsageError(parsed.operands.empty() ? "the script file to check is missing"
                                                     : "only one script file can be checked at a time");
        }
        loadScriptFile(info, parsed.operands.front(), parsed.values("--set"), false, in);
    } catch (const std::exception& e) {
        // A script file that cannot be read is a wrong argument here: nothing was checked.
        return reportFailure(out, err, "check", e, kExitUsage, json);
    }
    // Failures from here on mean the check itself failed, so they give kExitFailed rather than
    // kExitUsage.
    try {
        PreflightOptions checkOptions;
        checkOptions.scan = parsed.has("--scan");
        if (!parsed.has("--quiet")) {
            // Feedback goes through terminalText so source names cannot drive the terminal; the
            // same callback is also given to info, which also covers feedback from script
            // generation.
            checkOptions.onFeedback = [&err](const std::string& text) { err << terminalText(text) << "\n"; };
            info.OnScriptingFeedback = checkOptions.onFeedback;
        }
        if (info.Scripts().empty()) {
            // A file of settings only: a run generates its scripts first, and so does the check.
            info.GenerateScripts();
        }
        const PreflightReport report = CheckBeforeRun(info, checkOptions);
        out << (json ? report.json() + "\n" : report.text());
        out.flush();
        // Warnings alone still give kExitOk; only errors fail.
        return report.hasErrors() ? kExitFailed : kExitOk;
    } catch (const std::exception& e) {
        return reportFailure(out, err, "check", e, kExitFailed, json);
    }
}

void printCheckAfterInit(const TConvertInfo& info, std::ostream& out, bool quiet) {
    try {
        // Default options: no scan and no feedback callback.
        const PreflightReport report = CheckBeforeRun(info, PreflightOptions{});
        // When quiet, the report is printed only if it has errors.
        if (!quiet || report.hasErrors()) {
            out << "\nCheck before the first run (tessel-cli check):\n" << report.text();
        }
    } catch (const std::exception& e) {
        out << "\nCheck before the first run (tessel-cli check):\n"
            << "the check could not run: " << terminalText(describe(e)) << "\n";
    }
}

}  // namespace tessel::cli
