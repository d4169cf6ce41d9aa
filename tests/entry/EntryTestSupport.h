#pragma once

// Shared by the entry tests: a temporary folder and the helpers around the real programs.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/TextFile.h"
#include "entry/CliCommands.h"
#include "support/TempFolder.h"

namespace tessel::test {

using tessel::testing::TempFolder;

// What `tessel-cli` did in-process: its exit status and both outputs.
struct CliResult {
    int status;
    std::string out;
    std::string err;
};

inline CliResult runCli(const std::vector<std::string>& args, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    int status = cli::cliMain(args, in, out, err);
    return {status, out.str(), err.str()};
}

inline std::string fileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// A program of the build placed into `folder` (a hard link where possible, else a copy): it then finds its
// own folder, and writes its error log, there, apart from every other test run.
inline std::filesystem::path placeProgram(const std::string& name, const std::filesystem::path& folder) {
    auto source = programFolder() / name;
    auto target = folder / name;
    std::error_code ec;
    std::filesystem::create_hard_link(source, target, ec);
    if (ec) {
        std::filesystem::copy_file(source, target);
    }
    return target;
}

// An environment that keeps a child's credential store and home inside `folder`.
inline std::map<std::string, std::string> privateEnvironment(const std::filesystem::path& folder) {
    return {{"XDG_CONFIG_HOME", (folder / "config").string()}, {"HOME", (folder / "home").string()}};
}

// Sets an environment variable of this process for the guard's lifetime (in-process saves that reach the
// credential store of the current user).
class ScopedEnvironment {
  public:
    ScopedEnvironment(std::string name, const std::string& value) : m_name(std::move(name)) {
        if (const char* old = std::getenv(m_name.c_str())) {
            m_saved = old;
        }
        ::setenv(m_name.c_str(), value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (m_saved) {
            ::setenv(m_name.c_str(), m_saved->c_str(), 1);
        } else {
            ::unsetenv(m_name.c_str());
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    std::string m_name;
    std::optional<std::string> m_saved;
};

inline void makeSqliteDatabase(const std::filesystem::path& file, const std::string& sql) {
    auto script = file.string() + ".sql";
    writeFile(script, sql);
    std::string command = "sqlite3 '" + file.string() + "' < '" + script + "'";
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("cannot run " + command);
    }
}

inline std::string sqliteConnection(const std::filesystem::path& file) {
    return "Provider=MSDASQL.1;Driver={SQLite3};Database=" + file.string();
}

}  // namespace tessel::test
