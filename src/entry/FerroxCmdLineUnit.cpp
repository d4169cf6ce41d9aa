#include "entry/FerroxCmdLineUnit.h"

#include <cstdlib>
#include <iostream>
#include <memory>

#include "convert/ConvertInfoUnit.h"
#include "convert/ScriptFile.h"
#include "core/Exception.h"
#include "core/Strings.h"
#include "core/TextFile.h"
#include "entry/Notices.h"
#include "migrate/MigrationUnit.h"
#include "migrate/RejectFiles.h"

namespace tessel {

namespace {

// A scheduled run has no one to show its collected row and statement errors to: they go to a report
// beside the script file, and one line in the error log says where.
void reportCollectedErrors(const std::string& scriptFile, const TMigrationOutcome& outcome,
                           const std::filesystem::path& logFallback) {
    const std::vector<std::string> report = outcome.reportLines();
    if (report.empty()) {
        return;
    }
    const auto reportFile = ErrorReportPath(scriptFile);
    try {
        writeLines(reportFile, report);
    } catch (const std::exception& e) {
        // The report itself then goes into the log, so the lost rows still leave a trace.
        std::string text = Format(
            "Exception EMigrationErrors: %d errors reported, the report %s could not be "
            "written (%s):",
            outcome.errorCount, reportFile.string(), e.what());
        for (const auto& line : report) {
            text += "\r\n" + line;
        }
        LogError(text, logFallback);
        return;
    }
    LogError(Format("Exception EMigrationErrors: %d errors reported, see %s", outcome.errorCount, reportFile.string()),
             logFallback);
}

// The run itself: load the saved settings and scripts into a fresh TConvertInfo and execute them as they
// stand. Progress goes nowhere; a failure and the collected error report are logged.
int runUnattended(const std::string& scriptFile) {
    const std::filesystem::path logFallback = std::filesystem::absolute(scriptFile).parent_path();
    TMigrationOutcome outcome;
    try {
        TConvertInfo info(entry::nameMapOptionsForConsole());
        info.LoadScriptFile(scriptFile);
        TRunControl control;
        control.rejectsFolder = RejectsFolderFor(scriptFile).string();
        outcome = TMigrationManager().Execute(info, control);
    } catch (const ESettingsError& e) {
        // Readers of this log know the settings failures by their classic texts ("No wizard start marker
        // found", "Unknown wizard marker in line:", "Invalid property element: "): the log keeps them.
        LogError(Format("Exception %s: %s", e.kindName(), e.classicMessage().empty() ? e.what() : e.classicMessage()),
                 logFallback);
        return kUnattendedUnreadable;
    } catch (const std::exception& e) {
        LogError(Format("Exception %s: %s", FailureKindName(e), e.what()), logFallback);
        std::error_code ec;
        return std::filesystem::is_regular_file(scriptFile, ec) ? kUnattendedFailed : kUnattendedUnreadable;
    }
    if (outcome.failure) {
        LogError(Format("Exception %s: %s", outcome.failure->kind, outcome.failure->message), logFallback);
    }
    // Also after a failure: the errors collected before it are part of what the run lost.
    reportCollectedErrors(scriptFile, outcome, logFallback);
    return outcome.failure || outcome.stopped || outcome.errorCount > 0 ? kUnattendedFailed : kUnattendedOk;
}

}  // namespace

std::string UnattendedUsageText() {
    return "Usage: tessel [SCRIPTFILE]\n"
           "\n"
           "Without an argument, opens the wizard window. With a script file saved by the wizard or by\n"
           "tessel-cli, runs its migration unattended: no window, no questions. Failures are appended to the\n"
           "error log beside the program (tessel_err.txt; beside the script file when the program's folder is\n"
           "not writable) and written to standard error; rows and statements that failed are listed in\n"
           "SCRIPTFILE's name with \"_errors.txt\" beside it, and the rows themselves in the folder named\n"
           "with \"_rejects\" (see \"tessel-cli run --help\").\n"
           "\n"
           "Exit status: 0 the run completed without errors, 1 it failed or reported errors, 2 the script file\n"
           "could not be read (or a wrong option).\n"
           "\n"
           "  -h, --help     Show this help.\n"
           "  --version      Show the version.\n"
           "For scripting migrations, see \"tessel-cli --help\".\n";
}

std::optional<int> RunFromCommandLine(const std::vector<std::string>& args, std::ostream& out) {
    if (args.empty()) {
        return std::nullopt;
    }
    const std::string& first = args.front();
    if (first == "--help" || first == "-h") {
        out << UnattendedUsageText();
        return kUnattendedOk;
    }
    if (first == "--version") {
        out << "tessel " << TESSEL_VERSION << "\n";
        return kUnattendedOk;
    }
    if (first.size() > 1 && first.front() == '-') {
        std::cerr << "tessel: unknown option \"" << terminalText(first) << "\"\n" << UnattendedUsageText();
        return kUnattendedUnreadable;
    }
    return runUnattended(first);
}

std::filesystem::path ErrorReportPath(const std::filesystem::path& scriptFile) {
    auto report = scriptFile;
    report.replace_extension();
    report += "_errors.txt";
    return report;
}

size_t ErrorReportEntries(const std::vector<std::string>& report) {
    // Three lines an entry ("------", the text, " "): counted by shape, since a text may read "------" too.
    return report.size() / 3;
}

std::filesystem::path ErrorLogPath(const std::filesystem::path& programFile) {
    auto log = programFile;
    log.replace_extension();
    log += "_err.txt";
    return log;
}

std::filesystem::path ErrorLogPath() {
    return ErrorLogPath(programFile());
}

std::string FormatLogEntry(std::string_view text, std::time_t moment) {
    std::tm local{};
    ::localtime_r(&moment, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "[%Y.%m.%d %H:%M:%S] ", &local);
    std::string entry(stamp);
    entry += text;
    entry += "\r\n";
    return entry;
}

void AppendLogEntry(const std::filesystem::path& logFile, std::string_view text, std::time_t moment) {
    TextFileWriter log(logFile, TextFileWriter::Mode::Append);
    log.write(FormatLogEntry(text, moment));
    log.close();
}

void LogError(const std::string& text, const std::filesystem::path& fallbackFolder) {
    const std::time_t now = std::time(nullptr);
    const std::string entry = FormatLogEntry(text, now);
    std::cerr << "tessel: " << terminalText(replaceAll(entry, "\r\n", "\n"), true);
    try {
        AppendLogEntry(ErrorLogPath(), text, now);
    } catch (const std::exception& e) {
        const std::filesystem::path fallback =
            fallbackFolder.empty() ? std::filesystem::path() : fallbackFolder / ErrorLogPath().filename();
        try {
            if (fallback.empty() || fallback == ErrorLogPath()) {
                throw;
            }
            AppendLogEntry(fallback, text, now);
            std::cerr << "tessel: the program's folder is not writable (" << e.what() << "): the error log is "
                      << fallback.string() << "\n";
        } catch (const std::exception& again) {
            // Standard error, where the entry went above, is then the only record.
            std::cerr << "tessel: the error log cannot be written: " << again.what() << "\n";
        }
    }
    std::cerr.flush();
}

}  // namespace tessel
