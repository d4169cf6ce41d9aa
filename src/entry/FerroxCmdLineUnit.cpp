#include "entry/FerroxCmdLineUnit.h"

#include <cstdlib>
#include <iostream>
#include <memory>

#include "convert/ConvertInfoUnit.h"
#include "convert/ScriptFile.h"
#include "core/Exception.h"
#include "core/TextFile.h"
#include "entry/Notices.h"
#include "migrate/MigrationUnit.h"

namespace tessel {

namespace {

// A scheduled run has no one to show its collected row and statement errors to: they go to a report
// beside the script file, and one line in the error log says where.
void reportCollectedErrors(const std::string& scriptFile, const std::vector<std::string>& report) {
    if (report.empty()) {
        return;
    }
    const auto reportFile = ErrorReportPath(scriptFile);
    const size_t entries = ErrorReportEntries(report);
    try {
        writeLines(reportFile, report);
    } catch (const std::exception& e) {
        // The report itself then goes into the log, so the lost rows still leave a trace.
        std::string text = Format(
            "Exception EMigrationErrors: %d errors reported, the report %s could not be "
            "written (%s):",
            entries, reportFile.string(), e.what());
        for (const auto& line : report) {
            text += "\r\n" + line;
        }
        LogError(text);
        return;
    }
    LogErrorFmt("Exception EMigrationErrors: %d errors reported, see %s", entries, reportFile.string());
}

// The run itself: load the saved settings and scripts into a fresh TConvertInfo and execute them as they
// stand. Progress goes nowhere; a failure and the collected error report are logged.
void runUnattended(const std::string& scriptFile) {
    TMigrationOutcome outcome;
    try {
        TConvertInfo info(entry::nameMapOptionsForConsole());
        info.LoadScriptFile(scriptFile);
        outcome = TMigrationManager().Execute(info);
    } catch (const ESettingsError& e) {
        // Readers of this log know the settings failures by their classic texts ("No wizard start marker
        // found", "Unknown wizard marker in line:", "Invalid property element: "): the log keeps them.
        LogErrorFmt("Exception %s: %s", e.kindName(), e.classicMessage().empty() ? e.what() : e.classicMessage());
    } catch (const std::exception& e) {
        LogErrorFmt("Exception %s: %s", FailureKindName(e), e.what());
    }
    if (outcome.failure) {
        LogErrorFmt("Exception %s: %s", outcome.failure->kind, outcome.failure->message);
    }
    // Also after a failure: the errors collected before it are part of what the run lost.
    reportCollectedErrors(scriptFile, outcome.reportLines());
}

}  // namespace

bool RunFromCommandLine(const std::vector<std::string>& args) {
    if (args.empty()) {
        return false;
    }
    runUnattended(args.front());
    return true;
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

void LogError(const std::string& text) {
    const std::time_t now = std::time(nullptr);
    try {
        AppendLogEntry(ErrorLogPath(), text, now);
    } catch (const std::exception& e) {
        // The log is the run's only record; when it cannot be written (a read-only program folder),
        // standard error is the one channel left.
        std::cerr << "tessel: the error log cannot be written: " << e.what() << "\n" << FormatLogEntry(text, now);
        std::cerr.flush();
    }
}

}  // namespace tessel
