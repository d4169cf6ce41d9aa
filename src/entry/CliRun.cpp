#include "entry/CliRun.h"

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "convert/ConvertInfoUnit.h"
#include "core/Strings.h"
#include "core/TextFile.h"
#include "entry/CliCommands.h"
#include "entry/FerroxCmdLineUnit.h"
#include "entry/Notices.h"
#include "migrate/MigrationUnit.h"

namespace tessel::cli {

namespace {

struct RunOptions {
    std::string script;
    std::string errorFile;
    bool passwordFromInput = false;
};

std::string describe(const std::exception& e) {
    std::string kind = FailureKindName(e);
    std::string text = e.what();
    return kind == "Exception" ? text : text + " (" + kind + ")";
}

// A row of the summary: the table name and four right-aligned columns.
std::string summaryLine(const std::string& table, const std::string& read, const std::string& written,
                        const std::string& failed, const std::string& seconds, size_t nameWidth) {
    char numbers[80];
    std::snprintf(numbers, sizeof numbers, "  %12s  %12s  %10s  %9s", read.c_str(), written.c_str(), failed.c_str(),
                  seconds.c_str());
    std::string line = table;
    line.append(nameWidth > utf8Length(table) ? nameWidth - utf8Length(table) : 0, ' ');
    return line + numbers;
}

void printSummary(std::ostream& out, const std::vector<TTableResult>& results) {
    size_t width = 5;
    for (const auto& r : results) {
        width = std::max(width, utf8Length(r.table));
    }
    out << summaryLine("Table", "rows read", "rows written", "rows failed", "seconds", width) << "\n";
    TTableResult total;
    for (const auto& r : results) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.2f", r.seconds);
        std::string failed = std::to_string(r.rowsFailed);
        if (r.tableFailed) {
            failed += " (table failed)";
        }
        out << summaryLine(r.table, std::to_string(r.rowsRead), std::to_string(r.rowsWritten), failed, seconds, width)
            << "\n";
        total.rowsRead += r.rowsRead;
        total.rowsWritten += r.rowsWritten;
        total.rowsFailed += r.rowsFailed;
        total.seconds += r.seconds;
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", total.seconds);
    out << summaryLine("Total", std::to_string(total.rowsRead), std::to_string(total.rowsWritten),
                       std::to_string(total.rowsFailed), seconds, width)
        << "\n";
}

int usageError(std::ostream& err, const std::string& message) {
    err << "tessel-cli run: " << message << "\n" << runUsageText();
    return kExitUsage;
}

}  // namespace

std::string runUsageText() {
    return "Usage: tessel-cli run SCRIPT [--errors FILE] [--password-stdin]\n"
           "\n"
           "Executes the saved script file SCRIPT: progress on standard error, then a summary per table\n"
           "(rows read, written, failed, seconds) on standard output.\n"
           "\n"
           "  --errors FILE     Write the error report to FILE (default: SCRIPT with its extension replaced\n"
           "                    by \"_errors.txt\"). It is written only when something failed.\n"
           "  --password-stdin  Read the target database's password from the first line of standard input\n"
           "                    instead of the per-user credential store.\n"
           "\n"
           "Exit status: 0 when everything was migrated, 1 when anything failed, 2 for wrong arguments.\n";
}

int runCommand(const std::vector<std::string>& args) {
    return runCommand(args, std::cin, std::cout, std::cerr);
}

int runCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    RunOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") {
            out << runUsageText();
            return kExitOk;
        }
        if (a == "--errors") {
            if (i + 1 >= args.size()) {
                return usageError(err, "--errors needs a file name");
            }
            options.errorFile = args[++i];
        } else if (a == "--password-stdin") {
            options.passwordFromInput = true;
        } else if (a.rfind("-", 0) == 0 && a.size() > 1) {
            return usageError(err, "unknown option \"" + a + "\"");
        } else if (options.script.empty()) {
            options.script = a;
        } else {
            return usageError(err, "only one script file can be run at a time");
        }
    }
    if (options.script.empty()) {
        return usageError(err, "the script file to run is missing");
    }
    if (options.errorFile.empty()) {
        options.errorFile = ErrorReportPath(options.script).string();
    }

    TMigrationOutcome outcome;
    std::vector<std::string> report;
    int status = kExitOk;
    try {
        TConvertInfo info(entry::nameMapOptionsForConsole(err));
        info.LoadScriptFile(options.script);
        if (options.passwordFromInput) {
            std::getline(in, info.IBPassword);
            if (!info.IBPassword.empty() && info.IBPassword.back() == '\r') {
                info.IBPassword.pop_back();
            }
        }
        TMigrationManager manager;
        manager.OnFeedback = [&err](const std::string& text) { err << text << std::endl; };
        outcome = manager.Execute(info);
    } catch (const std::exception& e) {
        outcome.failure = TRunFailure{FailureKindName(e), e.what()};
    }
    report = outcome.reportLines();
    if (outcome.failure) {
        const std::string text = outcome.failure->kind == "Exception"
                                     ? outcome.failure->message
                                     : outcome.failure->message + " (" + outcome.failure->kind + ")";
        report.insert(report.end(), {"------", text, " "});
        err << "tessel-cli run: " << text << "\n";
        status = kExitFailed;
    }

    if (!outcome.tables.empty()) {
        printSummary(out, outcome.tables);
    }
    if (report.empty()) {
        out << "No errors.\n";
        return status;
    }
    status = kExitFailed;
    size_t entries = ErrorReportEntries(report);
    try {
        writeLines(options.errorFile, report);
        out << entries << (entries == 1 ? " error" : " errors") << " reported in " << options.errorFile << "\n";
    } catch (const std::exception& e) {
        err << "tessel-cli run: the error report could not be written: " << describe(e) << "\n";
        for (const auto& line : report) {
            err << line << "\n";
        }
    }
    return status;
}

}  // namespace tessel::cli
