/*
 * Runs one migration through a fresh manager that passes its feedback to the caller's callback,
 * then returns the outcome.
 */
#include "migrate/MigrationUnit.h"

namespace tessel {

TMigrationOutcome Execute(const TConvertInfo& info, const TRunControl& control) {
    TMigrationManager manager;
    manager.OnFeedback = info.OnExecutionFeedback;
    TMigrationOutcome outcome = manager.Execute(info, control);
    // Only a completed outcome shows its report lines and signals finish; each callback runs only
    // when set.
    if (outcome.completed()) {
        if (info.OnShowErrors) {
            info.OnShowErrors(info, outcome.reportLines());
        }
        if (info.OnFinish) {
            info.OnFinish(info);
        }
    }
    return outcome;
}

}  // namespace tessel
