#pragma once

// Whole migrations through the command-line program: settings written as a script file, `tessel-cli
// generate` and `tessel-cli run` run as child processes, the target read back through the Firebird client
// and the source through the source layer.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "convert/ConvertInfoUnit.h"
#include "core/Strings.h"
#include "core/TextFile.h"
#include "source/Source.h"
#include "support/Sqlite.h"
#include "support/TargetRows.h"
#include "support/TempFolder.h"
#include "support/TestDatabase.h"
#include "firebird/Database.h"
#include "firebird/Query.h"
#include "firebird/Transaction.h"

extern char** environ;

namespace tessel::testing {

struct ProgramResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a program with its arguments (no shell), its standard output and error caught in files of `folder`.
inline ProgramResult runProgram(const std::vector<std::string>& argv, const TempFolder& folder) {
    const std::string outFile = (folder / "stdout.txt").string();
    const std::string errFile = (folder / "stderr.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ProgramResult result;
    if (spawned != 0) {
        result.err = "cannot start " + argv[0];
        return result;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = readTextFile(outFile);
    result.err = readTextFile(errFile);
    return result;
}

inline ProgramResult runCli(const std::vector<std::string>& args, const TempFolder& folder) {
    std::vector<std::string> argv{(programFolder() / "tessel-cli").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv, folder);
}

// Reads a Firebird database with the client in one transaction, as the test user with UTF8 texts.
class TargetReader {
  public:
    TargetReader(const std::string& fileName, int dialect)
        : m_db(connectTestUser(fileName, dialect, "UTF8")), m_transaction(*m_db) {
        m_transaction.start();
    }
    Rows rows(const std::string& sql) { return readRows(*m_db, m_transaction, sql); }
    std::string value(const std::string& sql) {
        Rows r = rows(sql);
        return r.empty() || r[0].empty() ? "<no row>" : r[0][0];
    }
    void execute(const std::string& sql) {
        firebird::Query q(*m_db, m_transaction);
        q.setSql(sql);
        q.executeImmediate();
    }

  private:
    std::unique_ptr<firebird::Database> m_db;
    firebird::Transaction m_transaction;
};

// Script sections of a saved script file by the first word of their tags.
inline std::vector<TScript> sections(const TConvertInfo& info, const std::string& word) {
    std::vector<TScript> out;
    for (const auto& s : info.Scripts()) {
        if (s.tag.rfind(word, 0) == 0) {
            out.push_back(s);
        }
    }
    return out;
}

// The word after `prefix` in the first line of `lines` that starts with it ("ADD CONSTRAINT X" -> "X").
inline std::string wordAfter(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const auto& line : lines) {
        std::string t = trim(line);
        if (t.rfind(prefix, 0) == 0) {
            std::string rest = t.substr(prefix.size());
            return rest.substr(0, rest.find_first_of(" (,;"));
        }
    }
    return {};
}

}  // namespace tessel::testing
