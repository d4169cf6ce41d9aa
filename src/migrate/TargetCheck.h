#pragma once

// The target of a migration judged before the run, where a front end can still let the user mend it: the name,
// its folder, what stands there already and, for a database on a server, whether the server answers and takes
// the login. Nothing is written, made or removed.

#include <string>

#include "convert/ConvertInfoUnit.h"

namespace tessel {

// What the run will do with the target as the settings stand.
enum class TTargetFate {
    CreateDatabase,   // nothing there yet: the run makes the database (and a missing folder of a local one)
    ReplaceDatabase,  // a database is there and DeleteExisting replaces it: all it holds is lost
    UseDatabase,      // a database is there and UseExisting migrates into it
    ResumeDatabase,   // a database is there holding a run that did not finish: it may be resumed, not begun anew
    WriteFile,        // the SQL file is new
    ReplaceFile,      // an SQL file is there and is replaced
};

struct TTargetCheck {
    TTargetFate fate = TTargetFate::CreateDatabase;
    std::string name;  // the database or SQL file the settings name
    // One sentence for the user: what is there and what the run will do with it.
    std::string text;
    bool replaces() const { return fate == TTargetFate::ReplaceDatabase || fate == TTargetFate::ReplaceFile; }
};

// Judges the target of the settings (OutputType with IBFileName, IBUserName, IBPassword, DeleteExisting,
// UseExisting, or OutputFileName). Fails with an Exception naming the target and the reason when the run could
// not go on with it: an empty name or one of blanks; a folder that cannot be written (or, for an SQL file, is
// missing); something at the path that is no database (or no regular file) or a symbolic link; an existing
// database that the settings neither replace nor use (unless it holds an unfinished run, which may be resumed); a
// database to use that is not there or will not open; a
// server that cannot be reached or refuses the login. The password is never part of a message.
// An existing SQL file is reported as ReplaceFile whatever DeleteExisting says: the caller asks the user, and
// sets DeleteExisting when the answer is yes.
TTargetCheck CheckTarget(const TConvertInfo& info);

}  // namespace tessel
