#pragma once

// Runs the engine's own command-line client on a file: the independent reading of what an SQL file loads.

#include <cstdio>
#include <memory>
#include <string>

namespace tessel::testing {

// Runs isql-fb on `file` (against `database` when it is not empty: a file with CREATE DATABASE names its own),
// with connection character set `charSet` when given; returns what it printed on both of its outputs.
inline std::string runIsql(const std::string& database, const std::string& file, const std::string& charSet = "") {
    auto quoted = [](const std::string& s) {
        std::string out = "'";
        for (char c : s) {
            out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        return out + "'";
    };
    std::string command =
        "isql-fb -q -user SYSDBA -password masterkey " + (charSet.empty() ? std::string() : "-ch " + charSet + " ") +
        (database.empty() ? std::string() : quoted(database) + " ") + "-i " + quoted(file) + " 2>&1 </dev/null";
    std::string output;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) {
        return "cannot run " + command;
    }
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, pipe.get())) {
        output.append(buf, n);
    }
    return output;
}

}  // namespace tessel::testing
