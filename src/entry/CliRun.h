#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tessel::cli {

// "tessel-cli run SCRIPT [options]": executes a saved script file (generating its scripts first when it holds
// none) with progress on standard error, prints a per-table summary (or JSON), writes the error report to a
// file it names, and returns the process exit status: 0 when everything was migrated, 1 when anything failed,
// 2 for wrong arguments, 128 + the signal's number when SIGINT or SIGTERM stopped it. `args` are the
// arguments after "run".
int runCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

std::string runUsageText();

}  // namespace tessel::cli
