#pragma once

// The proof after a load: every table the migration pumped, read again from the source and from the target
// database and compared row by row in the form the migration meant each value to take. Runs for database
// output only; an SQL file has no target to read.

#include <cstddef>
#include <functional>
#include <memory>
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

struct TVerifyOptions {
    size_t maxDifferences = 10;  // differing rows reported per table
    TFeedbackEvent onFeedback;   // "Verifying Orders..." per table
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
    // reason it is not compared; then pump scripts of tables the source does not list.
    TVerifyOutcome run();
    // One table; a table that cannot be compared carries its reason in `failure`. A stop request escapes as
    // EVerifyStopped.
    TTableVerification verifyTable(const TScript& pumpScript);

  private:
    std::vector<std::pair<std::string, std::string>> sourceTables();
    TTableVerification unpumpedTable(const std::string& sourceTable, const std::string& type);
    TTableVerification verifyStructure(const std::string& sourceTable, TTableVerification result);

    const TConvertInfo& m_info;
    source::Connection& m_source;
    firebird::Database& m_target;
    TVerifyOptions m_options;
    TDefaultRules m_rules;
};

// Opens the source and the target database the settings name and verifies every pumped table. Nothing
// escapes: what keeps the verification from running is the outcome's failure.
TVerifyOutcome VerifyMigration(const TConvertInfo& info, const TVerifyOptions& options = {});

}  // namespace tessel
