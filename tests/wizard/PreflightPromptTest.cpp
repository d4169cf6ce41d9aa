// What the wizard asks before it leaves the options page: the prompt made from the check's findings, and the
// question put to the view only when there is something to tell.

#include "wizard/PreflightPrompt.h"

#include <gtest/gtest.h>

#include "convert/PreflightCheck.h"
#include "wizard/WizFlowUnit.h"

using namespace tessel;
using namespace tessel::wizard;
using Severity = PreflightFinding::Severity;

namespace {

// A view that records each preflight prompt it is shown and answers it with the field answer. The
// busy field goes up and down with setBusyCursor, so a test can check that the wait cursor was
// turned off as often as it was turned on.
struct AnsweringView : TWizardView {
    std::vector<TPreflightPrompt> asked;
    bool answer = false;
    int busy = 0;
    void showPage(TPageIndex) override {}
    void setButtons(const TWizardButtons&) override {}
    bool askYesNo(const std::string&) override { return true; }
    void setBusyCursor(bool on) override { busy += on ? 1 : -1; }
    void closeWizard() override {}
    void postToUi(std::function<void()>) override {}
    bool confirmPreflight(const TPreflightPrompt& prompt) override {
        // Checked at the moment of asking: ConfirmPreflight must have dropped the wait cursor
        // before it shows the prompt.
        EXPECT_EQ(busy, 0) << "the wait cursor is gone while the user reads";
        asked.push_back(prompt);
        return answer;
    }
};

// A source without tables: the check then reads nothing from it.
class NoTables : public source::Catalog {
  public:
    // Any use of the connection throws, so the test passes only while the check reads nothing
    // through it.
    source::Connection& connection() override { throw Exception("no connection in this test"); }

  protected:
    // Every table gets empty details.
    source::TableDetails loadDetails(const source::Table&) override { return {}; }
};

}  // namespace

TEST(PreflightPrompt, PutsErrorsFirstAndBackAsTheDefault) {
    // An empty report gives no prompt at all.
    EXPECT_FALSE(MakePreflightPrompt(PreflightReport{}));

    PreflightReport warnings;
    warnings.findings.push_back({Severity::Warning, "Orders", "Order Date", "renamed", "keep it"});
    auto prompt = MakePreflightPrompt(warnings);
    ASSERT_TRUE(prompt);
    // With only warnings, Back is not the default and the heading says the run goes ahead.
    EXPECT_FALSE(prompt->backIsDefault);
    EXPECT_NE(prompt->heading.find("will run"), std::string::npos) << prompt->heading;
    // Each finding gives two lines: the severity, table.column and problem, then the change
    // indented by four spaces.
    EXPECT_EQ(prompt->lines, (std::vector<std::string>{"Warning - Orders.Order Date: renamed", "    Change: keep it"}));

    PreflightReport errors = warnings;
    // This table name holds an escape character.
    errors.findings.push_back({Severity::Error, "T\x1b[2J", "", "row too wide", "narrow it"});
    prompt = MakePreflightPrompt(errors);
    ASSERT_TRUE(prompt);
    // One error is enough to make Back the default and to turn the heading to failure.
    EXPECT_TRUE(prompt->backIsDefault);
    EXPECT_NE(prompt->heading.find("would fail"), std::string::npos) << prompt->heading;
    ASSERT_EQ(prompt->lines.size(), 4u);
    // The warning's two lines come first, then the error. Its escape character is shown as the
    // text \x1b, not passed on to the view raw.
    EXPECT_EQ(prompt->lines[2], "Error - T\\x1b[2J: row too wide");
}

TEST(PreflightPrompt, AsksOnlyWhenTheCheckFindsSomething) {
    TConvertInfo info;
    info.UseDialect3 = true;
    info.CatalogOpener = [](const std::string&) { return std::make_unique<NoTables>(); };
    info.AddScript("TABLE: T", "CREATE TABLE T (\n  ID INTEGER NOT NULL\n)");
    AnsweringView view;
    // A plain table gives no finding, so the view is never asked and the wizard may leave the
    // page.
    EXPECT_TRUE(ConfirmPreflight(info, view));
    EXPECT_TRUE(view.asked.empty());
    // Busy back at zero shows the cursor calls are balanced even when nothing is asked.
    EXPECT_EQ(view.busy, 0);

    // A unique index over a BLOB: asked, and Back keeps the page.
    info.AddScript("TABLE: N", "CREATE TABLE N (\n  NOTE BLOB SUB_TYPE TEXT\n)");
    // This unique index over a BLOB column gives an error. The view answers false, so
    // ConfirmPreflight returns false.
    info.AddScript("INDEX (N): note", "CREATE UNIQUE INDEX NOTE1 ON N(\n  NOTE\n)");
    EXPECT_FALSE(ConfirmPreflight(info, view));
    ASSERT_EQ(view.asked.size(), 1u);
    EXPECT_TRUE(view.asked[0].backIsDefault);
    view.answer = true;
    // Each call checks afresh and asks again; a yes lets the wizard go on.
    EXPECT_TRUE(ConfirmPreflight(info, view));
    EXPECT_EQ(view.asked.size(), 2u);
}
