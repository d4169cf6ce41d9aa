#pragma once

// The proof after a load: every table the migration pumped, read again from the source and from the target
// database and compared row by row in the form the migration meant each value to take. Runs for database
// output only; an SQL file has no target to read.

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "convert/ConvertInfoUnit.h"
#include "firebird/Database.h"
#include "migrate/RowText.h"
#include "source/Source.h"
#include "verify/VerifyOutcome.h"

namespace tessel {

// How far the comparison of one table has come: the rows read of each side so far.
struct TVerifyProgress {
    std::string table;       // as the pump names it
    int64_t sourceRows = 0;  // source rows read
    int64_t targetRows = 0;  // target rows read
    bool finished = false;   // the table's last report
};

struct TVerifyOptions {
    size_t maxDifferences = 10;  // differing rows reported per table
    // "Verifying Orders..." per table. Like onProgress, called from the threads that compare tables side by side
    // (the settings' ParallelTables), one call at a time.
    TFeedbackEvent onFeedback;
    // Within a table, every few thousand rows of either side, and once when the table is done.
    std::function<void(const TVerifyProgress& progress)> onProgress;
    // Checked before every table and every few thousand rows: the tables compared so far stay in the outcome.
    std::stop_token stop;
    // Opens the source connection; empty means source::openConnection.
    std::function<std::unique_ptr<source::Connection>(const std::string& connectionText)> connectionOpener;
};

class TVerifier {
  public:
    // The target must be connected; its dialect decides how names are written.
    TVerifier(const TConvertInfo& info, source::Connection& source, firebird::Database& target,
              TVerifyOptions options = {});

    // Every table and view the source lists, in its order, until a stop request: a table with a pump script
    // compared row by row, a view (an empty table in the target) by its columns, any other one named with the
    // reason it is not compared; then pump scripts of tables the source does not list. With ParallelTables
    // above 1, that many tables at once, each further one on a source connection and target attachment of its
    // own; the outcome lists them in the same order.
    TVerifyOutcome run();
    // One table; a table that cannot be compared carries its reason in `failure`. A stop request escapes as
    // EVerifyStopped.
    TTableVerification verifyTable(const TScript& pumpScript) { return verifyTable(pumpScript, m_source, m_target); }

  private:
    // One table or view of the list: a pump script's table (script set), else one the source lists.
    struct Item {
        const TScript* pump = nullptr;
        std::string name;
        std::string type;
    };
    TTableVerification verifyItem(const Item& item, source::Connection& source, firebird::Database& target);
    TTableVerification verifyTable(const TScript& pumpScript, source::Connection& source, firebird::Database& target);
    // The items side by side: lanes-1 further connections to each side.
    void runSideBySide(const std::vector<Item>& items, size_t lanes, TVerifyOutcome& outcome);
    std::vector<std::pair<std::string, std::string>> sourceTables();
    TTableVerification unpumpedTable(const std::string& sourceTable, const std::string& type,
                                     source::Connection& source, firebird::Database& target);
    TTableVerification verifyStructure(const std::string& sourceTable, TTableVerification result,
                                       source::Connection& source, firebird::Database& target);
    void feedback(const std::string& text);

    const TConvertInfo& m_info;
    source::Connection& m_source;
    firebird::Database& m_target;
    TVerifyOptions m_options;
    TDefaultRules m_rules;
    // One call at a time into the caller's handlers.
    std::mutex m_mutex;
};

// Opens the source and the target database the settings name and verifies every pumped table. Nothing
// escapes: what keeps the verification from running is the outcome's failure.
TVerifyOutcome VerifyMigration(const TConvertInfo& info, const TVerifyOptions& options = {});

}  // namespace tessel
