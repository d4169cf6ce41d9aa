#pragma once

// The schedulable files written beside a saved script file: a POSIX shell script that reruns the migration
// unattended (fit for cron) and its mail companion, which sends the archive or the database by e-mail.
// Optional steps are written as comments for the user to enable by hand.

#include <filesystem>
#include <string>
#include <string_view>

namespace tessel {

struct SchedulableFilesInput {
    std::filesystem::path scriptFile;  // the saved script file (m.sql)
    std::filesystem::path executable;  // the program that runs it unattended
    std::string databasePath;          // the target database of the settings
    std::filesystem::path archiver;    // rar, xz or gzip; empty: none was found
    std::filesystem::path mailer;      // sendmail, mailx or mail; empty: none was found
    std::string generatedAt;           // the date and time shown in the script's header
};

struct SchedulableFiles {
    std::filesystem::path scriptPath;  // m.sh beside m.sql
    std::string scriptText;
    std::filesystem::path mailPath;  // m_submit.sh beside m.sh
    std::string mailText;
};

// x in single quotes, every single quote inside written as '\'': the shell takes it literally, whatever it
// holds.
std::string shellQuote(std::string_view text);

// The full path of the first executable file called name in a search path of the PATH form; empty when
// there is none. Empty and relative entries are skipped: a scheduled job has no meaningful current folder.
std::filesystem::path findProgram(std::string_view name, std::string_view searchPath);

// The input for a script file and a database: this program, the archiver and mailer found on PATH (sendmail
// also in its usual system folders), the current local date and time.
SchedulableFilesInput schedulableFilesInput(const std::filesystem::path& scriptFile, const std::string& databasePath);

// Both files' text (LF line ends: these are shell scripts). Fails, naming the path, when a path holds a
// control character: a line break would end a comment line and turn the rest into a command.
SchedulableFiles makeSchedulableFiles(const SchedulableFilesInput& input);

// Writes the script and then its mail companion, replacing existing files, both executable. Fails naming
// the file that cannot be written.
void writeSchedulableFiles(const SchedulableFiles& files);

}  // namespace tessel
