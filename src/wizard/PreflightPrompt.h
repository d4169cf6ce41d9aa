#pragma once

// What the wizard asks before it leaves the options page when the check before a run found something: the
// findings, and whether Back (something will fail) or Continue (warnings only) is the button to offer first.

#include <optional>
#include <string>
#include <vector>

namespace tessel {
class TConvertInfo;
struct PreflightReport;
}  // namespace tessel

namespace tessel::wizard {

class TWizardView;

struct TPreflightPrompt {
    std::string heading;
    // Per finding "Error - table.column: what" and then "    Change: ..."; notes last.
    std::vector<std::string> lines;
    bool backIsDefault = false;  // something will fail
};

// Nothing when the check found nothing to tell.
std::optional<TPreflightPrompt> MakePreflightPrompt(const PreflightReport& report);

// Checks the scripts the options page has just generated and, when it finds something, asks the view whether to
// go on. False: the user chose Back, and the options page stays.
bool ConfirmPreflight(const TConvertInfo& info, TWizardView& view);

}  // namespace tessel::wizard
