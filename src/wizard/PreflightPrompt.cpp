/*
 * Turns a preflight report into the prompt the wizard shows, and runs the check under a busy
 * cursor before asking the view. MakePreflightPrompt gives nothing for a report without findings,
 * so ConfirmPreflight then goes on without asking. Otherwise its result is the view's answer.
 */
#include "PreflightPrompt.h"

#include "WizFlowUnit.h"
#include "convert/PreflightCheck.h"
#include "core/Format.h"
#include "core/Strings.h"

namespace tessel::wizard {

std::optional<TPreflightPrompt> MakePreflightPrompt(const PreflightReport& report) {
    if (report.findings.empty()) {
        return std::nullopt;
    }
    TPreflightPrompt prompt;
    const size_t errors = report.errorCount();
    const size_t warnings = report.warningCount();
    // Any error makes Back the default. With 2 errors and 1 warning the heading reads "...: 2
    // problems will stop it, and 1 thing will be lost or changed. ...".
    prompt.backIsDefault = errors > 0;
    prompt.heading =
        errors > 0
            ? Format(
                  "The migration would fail: %d problem%s will stop it%s. Go back and change the options, or "
                  "edit the scripts on the next page.",
                  errors, errors == 1 ? "" : "s",
                  warnings > 0 ? Format(", and %d thing%s will be lost or changed", warnings, warnings == 1 ? "" : "s")
                               : std::string())
            : Format("The migration will run, but %d thing%s will be lost or changed on the way.", warnings,
                     warnings == 1 ? "" : "s");
    for (const auto& f : report.findings) {
        std::string place = f.table;
        // A finding with a table but no column shows "T: what". With neither, the line has no
        // place prefix.
        if (!f.column.empty()) {
            place += "." + f.column;
        }
        prompt.lines.push_back(std::string(f.severity == PreflightFinding::Severity::Error ? "Error" : "Warning") +
                               " - " + (place.empty() ? "" : terminalText(place) + ": ") + terminalText(f.what));
        // Each finding takes two lines, so the suggested change sits indented under its finding.
        prompt.lines.push_back("    Change: " + terminalText(f.suggestion));
    }
    // Notes follow every finding and carry no Change line.
    for (const auto& note : report.notes) {
        prompt.lines.push_back("Note - " + terminalText(note));
    }
    return prompt;
}

bool ConfirmPreflight(const TConvertInfo& info, TWizardView& view) {
    std::optional<TPreflightPrompt> prompt;
    {
        // The check opens the source again: the wait cursor while it does.
        view.setBusyCursor(true);
        // Its destructor restores the cursor, so an exception thrown by the check still brings the
        // normal cursor back.
        struct CursorBack {
            TWizardView& view;
            ~CursorBack() { view.setBusyCursor(false); }
        } back{view};
        prompt = MakePreflightPrompt(CheckBeforeRun(info, PreflightOptions{}));
    }
    // No prompt means the check found nothing, and the wizard goes on without asking.
    return !prompt || view.confirmPreflight(*prompt);
}

}  // namespace tessel::wizard
