#pragma once

// The unattended run of a saved script file and its error log beside the program file.

#include <cstddef>
#include <ctime>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/Format.h"

namespace tessel {

// Runs the script file named by the first of `args` (the arguments after the program's name; further ones
// are ignored) and returns true, also when the run failed: a failure is appended to the error log, and
// row or statement errors the run collected go to ErrorReportPath(script) with one log line naming it.
// Returns false, doing nothing, when there is no argument.
bool RunFromCommandLine(const std::vector<std::string>& args);

// Where the error report of a run of `scriptFile` goes: beside it, its extension replaced by "_errors.txt".
std::filesystem::path ErrorReportPath(const std::filesystem::path& scriptFile);
// The number of errors in a collected error report (three lines an entry: "------", the text, " ").
size_t ErrorReportEntries(const std::vector<std::string>& report);

// Appends "[yyyy.mm.dd hh:nn:ss] " + text and CR LF to the error log. The text is written as it is, its own
// line breaks included. When the log cannot be written the entry goes to standard error instead.
void LogError(const std::string& text);

template <typename... Args>
void LogErrorFmt(std::string_view format, const Args&... args) {
    LogError(Format(format, args...));
}

// The program file's full path with its extension replaced by "_err.txt" (/opt/tessel/tessel logs to
// /opt/tessel/tessel_err.txt).
std::filesystem::path ErrorLogPath();
std::filesystem::path ErrorLogPath(const std::filesystem::path& programFile);

// One log entry for the given moment, local time, CR LF included.
std::string FormatLogEntry(std::string_view text, std::time_t moment);
// Opens the log for appending (creating it when missing), writes the entry, closes it again.
void AppendLogEntry(const std::filesystem::path& logFile, std::string_view text, std::time_t moment);

}  // namespace tessel
