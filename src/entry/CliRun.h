#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tessel::cli {

// "tessel-cli run SCRIPT [options]": executes a saved script file with progress on standard error, prints a
// per-table summary, writes the error report to a file it names, and returns the process exit status
// (non-zero when anything failed). `args` are the arguments after "run".
int runCommand(const std::vector<std::string>& args);
int runCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

std::string runUsageText();

}  // namespace tessel::cli
