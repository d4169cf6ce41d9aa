#pragma once

// The check before a run: what the scripts of a migration and its source tell, before anything is created,
// about what will fail (an index the engine cannot build, a row too wide) or lose or change something (a name
// the map changed, a decimal kept as text, a number kept as a double, text a character set cannot hold).

#include <functional>
#include <string>
#include <vector>

#include "convert/ConvertInfoUnit.h"
#include "source/Source.h"

namespace tessel {

struct PreflightFinding {
    enum class Severity { Warning, Error };
    Severity severity = Severity::Warning;
    std::string table;   // the source's name where the map tells it, else the target's; empty: the whole run
    std::string column;  // empty: the whole table
    std::string what;
    std::string suggestion;  // a setting or an edit
};

struct PreflightOptions {
    // Reads each column's values with one aggregate query (longest text, smallest and largest number) where the
    // source runs such queries.
    bool scan = false;
    std::function<void(const std::string&)> onFeedback;
};

struct PreflightReport {
    std::vector<PreflightFinding> findings;
    // What the check could not look at (a source it could not open, a scan the source cannot run).
    std::vector<std::string> notes;

    size_t errorCount() const;
    size_t warningCount() const;
    bool hasErrors() const { return errorCount() > 0; }
    // One block per finding (severity, table.column, what, the change to make), notes, and a count line. Names
    // from the source are shown through terminalText.
    std::string text() const;
    // {"errors":N,"warnings":N,"findings":[{"severity":..,"table":..,"column":..,"what":..,"suggestion":..}],
    //  "notes":[..]}
    std::string json() const;
};

// Checks the scripts against the open source catalog (nothing when the source could not be opened: the checks
// that need it are then left out with a note).
PreflightReport CheckBeforeRun(const TConvertInfo& info, source::Catalog* catalog, const PreflightOptions& options);

// Opens the source of the settings (as a run would) and checks; a source that cannot be opened is an error.
PreflightReport CheckBeforeRun(const TConvertInfo& info, const PreflightOptions& options);

}  // namespace tessel
