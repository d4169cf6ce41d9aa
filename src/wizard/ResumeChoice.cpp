/*
 * Decides whether a database target holds an unfinished run, and words what a stopped run left
 * there. UnfinishedRunIn reads the target's recorded run and compares its digest with that of the
 * current settings. It gives None for a non-database target, an empty file name, a missing local
 * file, no record or an unreadable target. UnfinishedRunText and KeptWorkText turn that result and
 * a TKeptWork into the page's lines.
 */
#include "wizard/ResumeChoice.h"

#include <filesystem>

#include "firebird/ServerName.h"
#include "migrate/TargetProgress.h"

namespace tessel::wizard {

namespace {

std::string tableList(const std::vector<TKeptTable>& tables) {
    std::string text;
    for (const auto& t : tables) {
        // A separator goes in only from the second entry on: "A (10 rows), B (0 rows)".
        text += (text.empty() ? "" : ", ") + t.table + " (" + std::to_string(t.rows) + " rows)";
    }
    return text;
}

}  // namespace

TUnfinishedRun UnfinishedRunIn(const TConvertInfo& info) {
    if (info.OutputType != otIB || info.IBFileName.empty()) {
        return TUnfinishedRun::None;
    }
    std::error_code ec;
    // A server name is not a local path, so only a local file is checked for existence. The
    // error_code overload keeps a failing check from throwing.
    if (!firebird::isServerName(info.IBFileName) && !std::filesystem::exists(info.IBFileName, ec)) {
        return TUnfinishedRun::None;
    }
    try {
        const auto recorded = ReadRecordedRun(info);
        if (!recorded) {
            return TUnfinishedRun::None;
        }
        // An equal digest means the record came from these same settings, so Resume can finish it.
        return recorded->digest == SettingsDigest(info) ? TUnfinishedRun::ThisScript : TUnfinishedRun::OtherScript;
    } catch (const Exception&) {
        return TUnfinishedRun::None;  // not a database we can read: the run itself says why
    }
}

std::string KeptWorkText(const TKeptWork& kept) {
    std::string text = "The target keeps what was committed:\n";
    // An empty list reads "none", so the complete-tables line is always present.
    text += "  Tables complete: " + (kept.complete.empty() ? std::string("none") : tableList(kept.complete)) + "\n";
    // The cut table's rows are listed because resume empties it and loads it again.
    if (kept.cut) {
        text += "  Table cut: " + kept.cut->table + " with " + std::to_string(kept.cut->rows) +
                " committed rows (emptied and loaded again on resume)\n";
    }
    if (!kept.notLoaded.empty()) {
        std::string names;
        for (const auto& n : kept.notLoaded) {
            names += (names.empty() ? "" : ", ") + n;
        }
        text += "  Tables not loaded: " + names + "\n";
    }
    std::string stages;
    for (TRunStage stage : kept.stagesNotRun) {
        stages += (stages.empty() ? "" : ", ") + std::string(RunStageName(stage));
    }
    // As with complete tables, "none" keeps this line present even when every step ran.
    text += "  Steps not run: " + (stages.empty() ? std::string("none") : stages) + "\n";
    text += "Resume keeps the complete tables and finishes the migration; Migrate starts over with an empty target.";
    return text;
}

std::string UnfinishedRunText(TUnfinishedRun run) {
    switch (run) {
        case TUnfinishedRun::ThisScript:
            return "The target holds part of this migration from a run that did not finish. Resume keeps its "
                   "complete tables and finishes it.";
        case TUnfinishedRun::OtherScript:
            return "The target holds part of another migration from a run that did not finish: it cannot be "
                   "resumed with these settings.";
        case TUnfinishedRun::None:
            break;
    }
    // None has no text, and the empty string leaves nothing to show.
    return {};
}

}  // namespace tessel::wizard
