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

// Walks a command's arguments. "--name=value" and "--name value" both give an option its value.
class Arguments {
  public:
    explicit Arguments(const std::vector<std::string>& args) : m_args(args) {}

    // Moves to the next argument; false at the end.
    bool next();
    // The current argument (its name only, for "--name=value").
    const std::string& current() const { return m_name; }
    bool isOption() const { return m_name.size() > 1 && m_name[0] == '-'; }
    // The value of the current option; a UsageError names the option when it has none.
    std::string value();

  private:
    const std::vector<std::string>& m_args;
    size_t m_next = 0;
    std::string m_name;
    std::string m_inlineValue;
    bool m_hasInlineValue = false;
};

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
