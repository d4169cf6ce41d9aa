#pragma once

// The migrate page's choices around a run that did not finish, without any widget: whether the chosen target
// holds an unfinished run of this migration (then Resume is offered), and the text that says what a stopped or
// failed run left there.

#include <string>

#include "convert/ConvertInfoUnit.h"
#include "migrate/RunOutcome.h"

namespace tessel::wizard {

enum class TUnfinishedRun {
    None,         // no target yet, an SQL file, or a target without progress records
    ThisScript,   // part of this same migration: Resume finishes it
    OtherScript,  // part of another migration: only starting over helps
};

// Reads the target's progress records (a database target only; nothing is written).
TUnfinishedRun UnfinishedRunIn(const TConvertInfo& info);

// The lines under a run that did not finish: what the target holds, what Resume does and what Migrate does.
std::string KeptWorkText(const TKeptWork& kept);

// What the page says when it finds an unfinished run in the target.
std::string UnfinishedRunText(TUnfinishedRun run);

}  // namespace tessel::wizard
