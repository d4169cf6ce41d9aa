#include "entry/CliVerify.h"

#include <charconv>
#include <iostream>

#include "convert/ConvertInfoUnit.h"
#include "core/Strings.h"
#include "entry/CliCommands.h"
#include "entry/CliOptions.h"
#include "entry/CliSupport.h"
#include "entry/Notices.h"
#include "entry/StopSignals.h"
#include "verify/Verification.h"

namespace tessel::cli {

namespace {

void loadScript(TConvertInfo& info, const ParsedArguments& parsed, std::istream& in) {
    loadScriptFile(info, parsed.operands.front(), parsed.values("--set"), parsed.has("--password-stdin"), in);
    if (info.Scripts().empty()) {
        // A file of settings only: the tables it migrated are those its source has now.
        info.GenerateScripts();
    }
}

constexpr char kStopping[] =
    "\ntessel-cli: stopping the verification: the tables compared so far are shown (press Ctrl-C again to end "
    "at once)\n";

// The outcome as a table on `out` (or the failure on `err`); true when every table matches.
bool printText(const TVerifyOutcome& outcome, const TConvertInfo& info, std::ostream& out, std::ostream& err) {
    if (!outcome.failure.empty()) {
        err << "tessel-cli verify: "
            << terminalText(withLoginHint(outcome.failure, info.IBFileName, info.IBUserName), true) << "\n";
    } else {
        out << outcome.textTable();
    }
    out.flush();
    return outcome.ok();
}

// Verifies with Ctrl-C and SIGTERM as its stop request. The exit status: 0 when every table matches, 128 + the
// signal's number when one stopped the verification, else 1.
int verifyWithSignals(const TConvertInfo& info, size_t maxRows, bool quiet, std::ostream& err,
                      TVerifyOutcome& outcome) {
    int signal = 0;
    {
        StopSignals signals(kStopping);
        TVerifyOptions options;
        options.maxDifferences = maxRows;
        options.stop = signals.token();
        // Before each table, after the database library has been used: it takes the two signals for itself.
        options.onFeedback = [&signals, &err, quiet](const std::string& text) {
            signals.rearm();
            if (!quiet) {
                err << text << "\n";
            }
        };
        outcome = VerifyMigration(info, options);
        signal = signals.signal();
    }
    if (outcome.stopped && signal != 0) {
        return 128 + signal;
    }
    return outcome.ok() ? kExitOk : kExitFailed;
}

}  // namespace

std::string verifyUsageText() {
    return commandHelpText(*findCommand("verify"));
}

int verifyCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    const CommandSpec& spec = *findCommand("verify");
    if (asksForHelp(args)) {
        out << commandHelpText(spec);
        return kExitOk;
    }
    const bool json = asksForJson(args);
    ParsedArguments parsed;
    try {
        parsed = parseArguments(spec, args);
        if (parsed.help) {  // bundled with other short options ("-qh")
            out << commandHelpText(spec);
            return kExitOk;
        }
        if (parsed.operands.size() != 1) {
            throw UsageError(parsed.operands.empty() ? "the script file to verify is missing"
                                                     : "only one script file can be verified at a time");
        }
        if (parsed.operands.front() == "-" && parsed.has("--password-stdin")) {
            throw UsageError("--password-stdin cannot be used with the script file on standard input (\"-\")");
        }
    } catch (const UsageError& e) {
        return reportFailure(out, err, "verify", e, kExitUsage, json);
    }
    try {
        TConvertInfo info(entry::nameMapOptionsForConsole(err));
        loadScript(info, parsed, in);
        if (const auto jobs = parsed.value("--jobs")) {
            info.ParallelTables = jobsOption(*jobs);
        }
        const size_t maxRows = static_cast<size_t>(std::stoll(parsed.value("--max-rows").value_or("10")));
        TVerifyOutcome outcome;
        const int status = verifyWithSignals(info, maxRows, parsed.has("--quiet"), err, outcome);
        if (json && !outcome.failure.empty()) {
            // Nothing was compared: the failure document every command gives.
            writeFailureJson(out, "Exception", withLoginHint(outcome.failure, info.IBFileName, info.IBUserName),
                             status);
        } else if (json) {
            out << outcome.json() << "\n";
            out.flush();
        } else {
            printText(outcome, info, out, err);
        }
        return status;
    } catch (const UsageError& e) {
        return reportFailure(out, err, "verify", e, kExitUsage, json);
    } catch (const std::exception& e) {
        return reportFailure(out, err, "verify", e, kExitFailed, json);
    }
}

int verifyAfterRun(const TConvertInfo& info, bool quiet, std::ostream& out, std::ostream& err, std::string* json) {
    TVerifyOutcome outcome;
    const int status = verifyWithSignals(info, 10, quiet, err, outcome);
    if (json) {
        *json = outcome.json();
    } else if (!quiet || status != kExitOk) {
        out << "\nVerification:\n";
        printText(outcome, info, out, err);
    }
    return status;
}

}  // namespace tessel::cli
