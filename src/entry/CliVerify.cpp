#include "entry/CliVerify.h"

#include <charconv>
#include <iostream>

#include "convert/ConvertInfoUnit.h"
#include "core/Strings.h"
#include "entry/CliCommands.h"
#include "entry/CliSupport.h"
#include "entry/Notices.h"
#include "entry/StopSignals.h"
#include "verify/Verification.h"

namespace tessel::cli {

namespace {

struct VerifyOptions {
    std::string script;
    std::vector<std::string> sets;
    bool passwordFromInput = false;
    bool json = false;
    bool quiet = false;
    size_t maxRows = 10;
    std::optional<int> jobs;
};

VerifyOptions parseOptions(const std::vector<std::string>& args) {
    VerifyOptions o;
    Arguments a(args);
    while (a.next()) {
        const std::string& name = a.current();
        if (name == "--set") {
            o.sets.push_back(a.value());
        } else if (name == "--password-stdin") {
            o.passwordFromInput = true;
        } else if (name == "--json") {
            o.json = true;
        } else if (name == "-q" || name == "--quiet") {
            o.quiet = true;
        } else if (name == "--max-rows") {
            const std::string text = a.value();
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), o.maxRows);
            if (ec != std::errc() || end != text.data() + text.size()) {
                throw UsageError("--max-rows takes a number, not \"" + text + "\"");
            }
        } else if (name == "--jobs") {
            o.jobs = jobsOption(a.value());
        } else if (a.isOption()) {
            throw UsageError("unknown option \"" + name + "\"");
        } else if (o.script.empty()) {
            o.script = name;
        } else {
            throw UsageError("only one script file can be verified at a time");
        }
    }
    if (o.script.empty()) {
        throw UsageError("the script file to verify is missing");
    }
    if (o.script == "-" && o.passwordFromInput) {
        throw UsageError("--password-stdin cannot be used with the script file on standard input (\"-\")");
    }
    return o;
}

void loadScript(TConvertInfo& info, const VerifyOptions& o, std::istream& in) {
    loadScriptFile(info, o.script, o.sets, o.passwordFromInput, in);
    if (info.Scripts().empty()) {
        // A file of settings only: the tables it migrated are those its source has now.
        info.GenerateScripts();
    }
}

constexpr char kStopping[] =
    "\ntessel-cli: stopping the verification: the tables compared so far are shown (press Ctrl-C again to end "
    "at once)\n";

bool print(const TVerifyOutcome& outcome, bool json, std::ostream& out, std::ostream& err) {
    if (json) {
        out << outcome.json() << "\n";
    } else if (!outcome.failure.empty()) {
        err << "tessel-cli verify: " << outcome.failure << "\n";
    } else {
        out << outcome.textTable();
    }
    out.flush();
    return outcome.ok();
}

// Verifies with Ctrl-C and SIGTERM as its stop request and prints the outcome. The exit status: 0 when every
// table matches, 128 + the signal's number when one stopped the verification, else 1.
int verifyAndPrint(const TConvertInfo& info, size_t maxRows, bool json, bool quiet, std::ostream& out,
                   std::ostream& err) {
    TVerifyOutcome outcome;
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
    const bool ok = print(outcome, json, out, err);
    if (outcome.stopped && signal != 0) {
        return 128 + signal;
    }
    return ok ? kExitOk : kExitFailed;
}

}  // namespace

std::string verifyUsageText() {
    return "Usage: tessel-cli verify SCRIPT [OPTIONS]\n"
           "\n"
           "Compares every table the script file SCRIPT (\"-\": standard input) migrated into its target database\n"
           "with its source: the row counts and a digest of every row's values, in the form the migration meant\n"
           "them to take (default values for NULLs, Booleans as 1/0, timestamps to 1/10,000 s, mapped names).\n"
           "Where a table differs, the rows that differ are named by primary key with source and target values.\n"
           "Every table and view of the source is listed: equal, different, structure only (a view, which the\n"
           "migration makes an empty table: its columns are compared), or not compared with the reason (not\n"
           "selected, no target table...). A column of a type the comparison has no form for is named and left\n"
           "out; the rest of its table is compared.\n"
           "The source is read through the same reader as the run: the verification proves the load, not the\n"
           "reader (a value the reader got wrong is wrong on both sides).\n"
           "\n"
           "  --max-rows N         Show at most N differing rows per table (default 10).\n"
           "  --jobs N             Compare up to N tables at once (1 to 64; default: the file's ParallelTables).\n"
           "  --password-stdin     Read the target database's password from the first line of standard input.\n"
           "  --set KEY=VALUE      Override a setting of the file.\n"
           "  --json               Print the result as JSON on standard output.\n"
           "  -q, --quiet          No progress on standard error.\n"
           "\n"
           "Ctrl-C or SIGTERM stops the verification: the tables compared so far are shown; a second Ctrl-C ends\n"
           "at once.\n"
           "\n"
           "Exit status: 0 when every table compared matches (a table the settings leave out is no fault), 1 when\n"
           "any table differs or a selected one cannot be compared, 2 for wrong arguments, 130 after Ctrl-C\n"
           "(SIGINT), 143 after SIGTERM.\n";
}

int verifyCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    for (const auto& a : args) {
        if (a == "-h" || a == "--help") {
            out << verifyUsageText();
            return kExitOk;
        }
    }
    try {
        const VerifyOptions options = parseOptions(args);
        TConvertInfo info(entry::nameMapOptionsForConsole(err));
        loadScript(info, options, in);
        if (options.jobs) {
            info.ParallelTables = *options.jobs;
        }
        return verifyAndPrint(info, options.maxRows, options.json, options.quiet, out, err);
    } catch (const UsageError& e) {
        err << "tessel-cli verify: " << e.what() << "\nTry \"tessel-cli verify --help\".\n";
        return kExitUsage;
    } catch (const std::exception& e) {
        err << "tessel-cli verify: " << describe(e) << "\n";
        return kExitFailed;
    }
}

int verifyAfterRun(const TConvertInfo& info, bool json, bool quiet, std::ostream& out, std::ostream& err) {
    if (!json) {
        out << "\nVerification:\n";
    }
    return verifyAndPrint(info, 10, json, quiet, out, err);
}

}  // namespace tessel::cli
