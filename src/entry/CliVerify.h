#pragma once

// "tessel-cli verify SCRIPT" and the verification after "tessel-cli run --verify": every migrated table read
// again from the source and from the target database, compared, and shown as a table or as JSON.

#include <iosfwd>
#include <string>
#include <vector>

namespace tessel {
class TConvertInfo;
}

namespace tessel::cli {

// "verify SCRIPT [OPTIONS]": 0 when every table matches, 1 when any differs or cannot be compared, 2 for
// wrong arguments, 130 or 143 when Ctrl-C or SIGTERM stopped it (the tables compared so far are shown).
int verifyCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);
std::string verifyUsageText();

// After a run into a database: verifies it and prints the table (when quiet, only when something differs),
// progress on err unless quiet; with `json`,
// the outcome's JSON object is put there instead, for the run's document to hold. The exit status as
// verifyCommand gives it.
int verifyAfterRun(const TConvertInfo& info, bool quiet, std::ostream& out, std::ostream& err, std::string* json);

}  // namespace tessel::cli
