#pragma once

// What the commands of tessel-cli share: failure texts, the options that every command reads the same way,
// and standard input or output in place of a file ("-").

#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "core/Exception.h"

namespace tessel {
class TConvertInfo;
}

namespace tessel::cli {

// Wrong arguments: the command prints the message and a hint, and exits with kExitUsage.
class UsageError : public Exception {
  public:
    explicit UsageError(const std::string& message) : Exception(message, "UsageError") {}
};

// The value of --jobs: a number of tables from 1 to the most allowed, else a UsageError naming the range.
int jobsOption(const std::string& text);

// "message" for a plain failure, "message (kind)" for any other kind, so that a typed failure stays visible.
std::string describe(const std::exception& e);
std::string describe(const std::string& kind, const std::string& message);

// "-h" or "--help" among a command's arguments (before "--"): the help is shown whatever else is wrong.
bool asksForHelp(const std::vector<std::string>& args);
// "--json" among a command's arguments (before "--"): even a failure to read them answers in JSON.
bool asksForJson(const std::vector<std::string>& args);

// The one JSON document of a command that failed: {"status":"failed","exitStatus":N,"error":{"kind","message"}}.
void writeFailureJson(std::ostream& out, const std::string& kind, const std::string& message, int exitStatus);

// A failure of COMMAND: its message on `err` (and the hint to the command's help for wrong arguments), the
// failure document on `out` when JSON was asked for. Returns `exitStatus`.
int reportFailure(std::ostream& out, std::ostream& err, std::string_view command, const std::exception& e,
                  int exitStatus, bool json);

// A failure's text with the way out added where the target's server refused the login: a password that is
// not in the credential store is the usual cause, and "tessel-cli password" the cure.
std::string withLoginHint(const std::string& text, const std::string& target, const std::string& user);

// A target table's name as the engine keeps it, and so as verify and the engine's own tools show it: upper
// case, unless the settings write names in double quotes. Every JSON document gives a table this name beside
// its source name.
std::string storedTargetName(const TConvertInfo& info, const std::string& name);

// "--set KEY=VALUE": KEY is a setting of the settings block (letter case aside), VALUE as the block writes it
// (lists as comma lists, an item with blanks in double quotes). The target password is refused: it belongs in
// the credential store or on standard input, not in a process's arguments.
void applySetOption(TConvertInfo& info, const std::string& assignment);

// Loads a command's script file ("-": standard input, named so in its failures), applies its "--set" options
// and, when asked, reads the target password from the first line of standard input.
void loadScriptFile(TConvertInfo& info, const std::string& script, const std::vector<std::string>& sets,
                    bool passwordFromInput, std::istream& in);

// A local path made absolute, so that a saved file works from any folder; a server name (host:path) as it is.
std::string targetPath(const std::string& path);

// A private temporary file (mode 0600), removed by the destructor: standard input read as a file, or a file
// written for standard output.
class TempFile {
  public:
    TempFile();
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    void fillFrom(std::istream& in);
    void copyTo(std::ostream& out) const;

  private:
    std::filesystem::path m_path;
};

}  // namespace tessel::cli
