#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tessel::test {

struct ChildResult {
    int exitStatus = -1;  // -1 when the child did not exit normally or was stopped by the time limit
    bool timedOut = false;
    std::string out;
    std::string err;
};

// Runs a program with the given arguments, extra environment variables and working folder, and collects its
// output. Its standard input is a pipe that stays open and empty until it ends, so a child that waits for
// input runs into the time limit instead of reading end-of-file.
ChildResult runChild(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& environment, const std::filesystem::path& workingFolder,
                     int timeLimitSeconds = 60);

// What a test does to a running child: bytes for its standard input (closed after them), and a signal sent
// once its standard error holds a text.
struct ChildInteraction {
    std::string input;
    std::string signalAfter;  // empty: no signal
    int signal = 0;
};

ChildResult runChild(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& environment, const std::filesystem::path& workingFolder,
                     const ChildInteraction& interaction, int timeLimitSeconds = 60);

}  // namespace tessel::test
