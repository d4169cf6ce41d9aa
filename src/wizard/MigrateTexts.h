#pragma once

// The migrate page's texts that come from a run's values, without widgets.

#include <string>

#include "migrate/RunOutcome.h"
#include "verify/VerifyOutcome.h"

namespace tessel::wizard {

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
