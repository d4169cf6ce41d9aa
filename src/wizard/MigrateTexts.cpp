/*
 * Builds the migrate page's closing texts from the values of a finished run or verification.
 * RunEndedText checks a stop first, then a failure, then failed rows summed over the tables, then
 * other reported errors, and says success only when none of these applies. VerifyEndedText
 * likewise puts a failure to run before a stop, and a stop before the outcome's own summary.
 */
#include "MigrateTexts.h"

#include <algorithm>

#include "migrate/RunPace.h"

namespace tessel::wizard {

std::string StoppedRunText(const TStopPoint& stop) {
    // With no table named, the text names the stage the stop came in instead of a committed row
    // count.
    if (stop.table.empty()) {
        return "Migration stopped at the step \"" + std::string(RunStageName(stop.stage)) + "\".";
    }
    return "Migration stopped in table " + stop.table + ": " + GroupedCount(stop.rowsCommitted) +
           " rows of it are committed.";
}

std::string RunEndedText(const TMigrationOutcome& outcome) {
    if (outcome.stopped) {
        return StoppedRunText(*outcome.stopped);
    }
    if (outcome.failure) {
        // The error box holds the whole message; the page keeps its first line.
        const std::string& message = outcome.failure->message;
        // find returns npos when the message has no newline, and substr then keeps the whole
        // message.
        return "Conversion failed: " + message.substr(0, message.find('\n'));
    }
    int64_t rowsFailed = 0;
    int tablesWithFailures = 0;
    for (const TTableResult& table : outcome.tables) {
        rowsFailed += table.rowsFailed;
        // Counts tables, not rows: tables with 3 and 1 failed rows give "4 rows failed in 2
        // tables".
        tablesWithFailures += table.rowsFailed > 0 ? 1 : 0;
    }
    if (rowsFailed > 0) {
        return "Conversion ended with errors: " + GroupedCount(rowsFailed) + (rowsFailed == 1 ? " row" : " rows") +
               " failed in " + std::to_string(tablesWithFailures) + (tablesWithFailures == 1 ? " table" : " tables") +
               ". Errors reported:";
    }
    // Errors not tied to failed rows still keep the run from reading as a successful conversion.
    if (outcome.errorCount > 0) {
        return "Errors reported:";
    }
    return "Successful conversion.";
}

std::string VerifyEndedText(const TVerifyOutcome& outcome) {
    if (!outcome.failure.empty()) {
        return "Verification could not run: see below.";
    }
    if (outcome.stopped) {
        // Equal and StructureOnly both count as a match, and the second count leaves out
        // NotCompared tables. So 3 equal, 1 different and 1 not compared give "3 of 4 tables
        // compared so far match".
        const auto matching = std::count_if(outcome.tables.begin(), outcome.tables.end(), [](const auto& t) {
            return t.status() == TTableStatus::Equal || t.status() == TTableStatus::StructureOnly;
        });
        const auto comparedCount = std::count_if(outcome.tables.begin(), outcome.tables.end(),
                                                 [](const auto& t) { return t.status() != TTableStatus::NotCompared; });
        const std::string compared = std::to_string(matching) + " of " + std::to_string(comparedCount);
        return "Verification stopped: " + compared + " tables compared so far match.";
    }
    // The outcome's own closing line, which tells tables compared from those it did not compare.
    std::string summary = outcome.summary();
    // Only an ASCII capital first letter is lowered, so the summary reads on after "Verified: ":
    // "Every table matches (4)." becomes "every table matches (4).".
    if (!summary.empty() && summary[0] >= 'A' && summary[0] <= 'Z') {
        summary[0] = static_cast<char>(summary[0] - 'A' + 'a');
    }
    return "Verified: " + summary;
}

}  // namespace tessel::wizard
