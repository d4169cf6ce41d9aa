#pragma once

// The migrate page's texts that come from a run's values, without widgets.

#include <string>

#include "migrate/RunOutcome.h"
#include "migrate/RunProgress.h"
#include "verify/VerifyOutcome.h"

namespace tessel::wizard {

// The progress line under the bar: "CUSTOMERS: 1,000 of 5,000 rows" (", 3 failed" when rows failed); without
// a known total "CUSTOMERS: 1,000 rows".
std::string TableProgressText(const TTableProgress& table);

// The bar's position in per mille of the table, or -1 when neither a total nor a read fraction is known.
int TableProgressPermille(const TTableProgress& table);

// The feedback text of a run that a stop request ended: where it stopped and what stays committed.
std::string StoppedRunText(const TStopPoint& stop);

// The page's last word on a run: "Successful conversion." only for a run that reached its end without an
// error; "Conversion failed: ..." for one a failure ended; how many rows failed, and in how many tables, for one
// that went on past failed rows; "Errors reported:" over the report of other errors; where a stopped run stopped.
std::string RunEndedText(const TMigrationOutcome& outcome);

// The line under the bar once a verification has ended: "Verified: every table matches (4).", "Verified: 3 of
// 4 tables compared match; 1 table not compared.", or why it did not get through every table.
std::string VerifyEndedText(const TVerifyOutcome& outcome);

}  // namespace tessel::wizard
