// The migrate page's progress, stop and end texts.

#include <gtest/gtest.h>

#include <fstream>

#include "migrate/MigrateTestUtil.h"
#include "wizard/MigrateTexts.h"

using namespace tessel;
using namespace tessel::wizard;

namespace {

TEST(MigrateTexts, StoppedRun) {
    EXPECT_EQ(StoppedRunText({TRunStage::Data, "customers", 2997}),
              "Migration stopped in table customers: 2,997 rows of it are committed.");
    EXPECT_EQ(StoppedRunText({TRunStage::Indexes, "", 0}), "Migration stopped at the step \"indexes\".");
}

// The page's last word after real runs into an embedded target: only a run without an error is a success.
TEST(MigrateTexts, RunEndedSaysWhatTheRunDid) {
    const char* kEvents =
        "CREATE TABLE events (id INTEGER PRIMARY KEY, due DATE);\n"
        "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT);\n"
        "INSERT INTO notes VALUES (1, 'kept');\n";
    struct Case {
        const char* name;
        const char* rows;  // more rows for events
        bool blockedTarget;
        const char* text;
    };
    const Case cases[] = {
        {"clean", "INSERT INTO events VALUES (1, '2024-12-31');", false, "Successful conversion."},
        {"one failed row", "INSERT INTO events VALUES (1, '12/31/2024'), (2, '2024-12-31');", false,
         "Conversion ended with errors: 1 row failed in 1 table. Errors reported:"},
        {"failed rows", "INSERT INTO events VALUES (1, '12/31/2024'), (2, '31.12.2024'), (3, NULL);", false,
         "Conversion ended with errors: 2 rows failed in 1 table. Errors reported:"},
        {"failed as a whole", "", true, "Conversion failed: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tessel::testing::Migration m;
        m.sqliteSource(std::string(kEvents) + c.rows);
        m.info.CharSet = "UTF8";
        m.info.GenerateScripts();
        if (c.blockedTarget) {
            // A file stands where the target's folder would be: the run cannot even create the database.
            std::ofstream(m.folder.file("blocked")) << "x";
            m.info.IBFileName = m.folder.file("blocked") + "/target.fdb";
        }
        m.run();
        const std::string text = RunEndedText(m.outcome);
        EXPECT_TRUE(text.starts_with(c.text)) << text << "\n" << m.errorText();
        if (c.blockedTarget) {
            ASSERT_TRUE(m.outcome.failure.has_value());
            EXPECT_NE(text.find("blocked"), std::string::npos) << text;
            EXPECT_EQ(text.find('\n'), std::string::npos) << "one line on the page: " << text;
        }
    }
    // Errors that are no failed rows (a statement the target refused) keep the report's heading.
    TMigrationOutcome statementError;
    statementError.errorCount = 1;
    EXPECT_EQ(RunEndedText(statementError), "Errors reported:");
    TMigrationOutcome stopped;
    stopped.stopped = TStopPoint{TRunStage::Data, "events", 0};
    EXPECT_EQ(RunEndedText(stopped), StoppedRunText(*stopped.stopped));
}

}  // namespace
