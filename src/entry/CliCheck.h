#pragma once

// "tessel-cli check SCRIPT": what a run of the script file would fail at or lose, found before anything is
// created, with the change that avoids it.

#include <iosfwd>
#include <string>
#include <vector>

namespace tessel {
class TConvertInfo;
}

namespace tessel::cli {

// "check SCRIPT [OPTIONS]": 0 with warnings only or none, 1 when something will fail, 2 for wrong arguments or a
// script file that cannot be read.
int checkCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);
std::string checkUsageText();

// After init has generated the scripts: the check's findings on `out` (nothing but a count line when there are
// none; when quiet, only findings that will make a run fail). Never fails the caller: a check that cannot run
// says so.
void printCheckAfterInit(const TConvertInfo& info, std::ostream& out, bool quiet);

}  // namespace tessel::cli
