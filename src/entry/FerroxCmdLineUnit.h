#pragma once

// The unattended run of a saved script file and its error log beside the program file.

#include <cstddef>
#include <ctime>
#include <exception>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Format.h"

namespace tessel {

// Exit statuses of the unattended run: it ran clean; it failed or reported errors; the script file could not
// be read (missing, unreadable, or no script file); also the status of a wrong option.
constexpr int kUnattendedOk = 0;
constexpr int kUnattendedFailed = 1;
constexpr int kUnattendedUnreadable = 2;

// Handles the program's arguments (those after its name): "--help" and "--version" print to `out`; otherwise
// the first argument is a script file, run unattended (further arguments are ignored). A failure is appended
// to the error log and also written to standard error, and row or statement errors the run collected go to
// ErrorReportPath(script) with one log line naming it. Returns the exit status, or nothing, doing nothing,
// when there is no argument (the window's turn).
std::optional<int> RunFromCommandLine(const std::vector<std::string>& args, std::ostream& out);
std::string UnattendedUsageText();

// Where the error report of a run of `scriptFile` goes: beside it, its extension replaced by "_errors.txt".
std::filesystem::path ErrorReportPath(const std::filesystem::path& scriptFile);
// The number of errors in a collected error report (three lines an entry: "------", the text, " ").
size_t ErrorReportEntries(const std::vector<std::string>& report);

// Appends "[yyyy.mm.dd hh:nn:ss] " + text and CR LF to the error log, and writes the same entry to standard
// error. The text is written as it is, its own line breaks included. When the log beside the program cannot
// be written (an installed program's folder is not the user's), it goes to `fallbackFolder` when one is given
// (the script file's folder), and standard error says where it went.
void LogError(const std::string& text, const std::filesystem::path& fallbackFolder = {});

// The program file's full path with its extension replaced by "_err.txt" (/opt/tessel/tessel logs to
// /opt/tessel/tessel_err.txt).
std::filesystem::path ErrorLogPath();
std::filesystem::path ErrorLogPath(const std::filesystem::path& programFile);

// One log entry for the given moment, local time, CR LF included.
std::string FormatLogEntry(std::string_view text, std::time_t moment);
// Opens the log for appending (creating it when missing), writes the entry, closes it again.
void AppendLogEntry(const std::filesystem::path& logFile, std::string_view text, std::time_t moment);

}  // namespace tessel
