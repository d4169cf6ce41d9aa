// The migrate page's model of a run, fed with progress events and outcomes as a run sends them, and the pace
// arithmetic it shares with the command line's live line.

#include <gtest/gtest.h>

#include <climits>

#include "migrate/RunPace.h"
#include "wizard/RunProgressModel.h"

using namespace tessel;
using namespace tessel::wizard;

namespace {

// Builds one progress event. Only "orders" gets a target name, so tests see when the model uses
// the target name and when the source name. A total of -1 leaves the table uncounted, and a
// fractionRead of -1 leaves the source's own measure unset.
TTableProgress progress(const char* table, int64_t read, int64_t written, int64_t failed, int64_t total,
                        bool finished = false, double fractionRead = -1) {
    TTableProgress p;
    p.sourceTable = table;
    p.targetTable = std::string(table) == "orders" ? "ORDERS" : "";
    p.rowsRead = read;
    p.rowsWritten = written;
    p.rowsFailed = failed;
    p.rowsTotal = total;
    p.fractionRead = fractionRead;
    p.finished = finished;
    return p;
}

// One failed row in the pump step. The details start with the PUMP statement naming the table,
// which the causes keep apart from the message.
TRunError rowError(const char* table, const char* message, const char* row) {
    return {"EFirebirdError", table, row, message, std::string("Executing query PUMP: (") + table + ") ... " + message};
}

TEST(RunPace, TextsAndArithmetic) {
    EXPECT_EQ(DurationText(0), "0s");
    EXPECT_EQ(DurationText(59.4), "59s");
    // Whole seconds after rounding: 59.6 rounds to 60, which switches to minutes:seconds, and 3723
    // s is 1 h 2 min 3 s.
    EXPECT_EQ(DurationText(59.6), "1:00");
    EXPECT_EQ(DurationText(3723), "1:02:03");
    EXPECT_EQ(DurationText(-5), "0s");
    EXPECT_EQ(GroupedCount(0), "0");
    EXPECT_EQ(GroupedCount(999), "999");
    EXPECT_EQ(GroupedCount(1000), "1,000");
    EXPECT_EQ(GroupedCount(-1234567), "-1,234,567");
    // The most negative value must format without overflow on negation.
    EXPECT_EQ(GroupedCount(LLONG_MIN), "-9,223,372,036,854,775,808");
    // No elapsed time gives a rate of 0, not a division by zero.
    EXPECT_EQ(RowsPerSecond(500, 0), 0);
    EXPECT_EQ(RowsPerSecond(500, 2), 250);
    // A quarter done after 10 s means 40 s in all, so 30 s are left. A fraction of 0 or 1 gives no
    // estimate.
    EXPECT_EQ(SecondsLeft(10, 0.25), 30);
    EXPECT_FALSE(SecondsLeft(10, 0).has_value());
    EXPECT_FALSE(SecondsLeft(10, 1).has_value());
    // How far a table is: its counted total first, then what its source can tell.
    EXPECT_EQ(TableFraction(progress("t", 250, 0, 0, 1000)), 0.25);
    // Reads beyond the counted total cap at 1.0, and an empty counted table counts as whole.
    EXPECT_EQ(TableFraction(progress("t", 2000, 0, 0, 1000)), 1.0);
    EXPECT_EQ(TableFraction(progress("t", 0, 0, 0, 0)), 1.0);
    EXPECT_EQ(TableFraction(progress("t", 10, 0, 0, -1, false, 0.5)), 0.5);
    EXPECT_FALSE(TableFraction(progress("t", 10, 0, 0, -1)).has_value());
}

TEST(RunProgressModel, OverallAndTableProgressWithCountedTables) {
    RunProgressModel model(2);
    model.stage(TRunStage::Tables, 0);
    EXPECT_EQ(model.overallText(), "");
    EXPECT_FALSE(model.overallPermille().has_value());  // busy: nothing tells how far the run is yet
    model.stage(TRunStage::Data, 1);
    model.table(progress("customers", 0, 0, 0, 100), 1);
    // Orders is not counted yet, so the rows show without "of" and without an ETA.
    EXPECT_EQ(model.overallText(), "0 of 2 tables, 0 rows, 0 rows/s");
    EXPECT_EQ(model.tableText(), "customers: 0 of 100 rows, 0%");
    model.table(progress("customers", 100, 100, 0, 100, true), 2);
    model.table(progress("orders", 0, 0, 0, 300), 2);
    // Every table counted: the rows of all, and the time left at the rate so far.
    EXPECT_EQ(model.overallText(), "1 of 2 tables, 100 of 400 rows, 100 rows/s, ETA 3s");
    EXPECT_EQ(model.overallPermille(), 250);
    model.table(progress("orders", 150, 0, 0, 300), 3);
    // By time 3, 250 rows in 2 s is 125 rows/s, and the 150 left give 1.2 s, shown as 1s.
    EXPECT_EQ(model.overallText(), "1 of 2 tables, 250 of 400 rows, 125 rows/s, ETA 1s");
    // Orders began at time 2 and is half read one second later, so one more second is left.
    EXPECT_EQ(model.tableText(), "ORDERS: 150 of 300 rows, 50%, ETA 1s");
    EXPECT_EQ(model.tablePermille(), 500);
    // 250 of 400 rows is 625 permille, shown as 62%.
    EXPECT_EQ(model.barText(), "62%");
    EXPECT_EQ(model.barLook(), BarLook::Normal);
    model.table(progress("orders", 300, 300, 0, 300, true), 5);
    model.stage(TRunStage::Indexes, 5);
    // Once every table is finished, the time taken replaces the ETA: 400 rows from time 1 to 5 is
    // 100 rows/s. The table line empties once the stage moves on.
    EXPECT_EQ(model.overallText(), "2 of 2 tables, 400 of 400 rows, in 4s (100 rows/s)");
    EXPECT_EQ(model.tableText(), "");

    TMigrationOutcome outcome;
    outcome.tables = {{"customers", "", 100, 100, 0, 1, false, false},
                      {"orders", "ORDERS", 300, 300, 0, 3, false, false}};
    model.ended(outcome, 6);
    EXPECT_EQ(model.overallPermille(), 1000);
    EXPECT_EQ(model.barText(), "Done");
    EXPECT_EQ(model.barLook(), BarLook::Normal);
    ASSERT_EQ(model.tables().size(), 2u);
    // After the end, the tables are listed by their target names.
    EXPECT_EQ(model.tables()[1].name(), "ORDERS");
    EXPECT_EQ(model.tables()[1].status(true), "done");
}

TEST(RunProgressModel, UncountedTablesMoveTheBarByTables) {
    RunProgressModel model(4);
    model.stage(TRunStage::Data, 0);
    model.table(progress("a", 0, 0, 0, -1), 0);
    model.table(progress("a", 5, 5, 0, -1, true), 1);
    model.table(progress("b", 128, 0, 0, -1), 2);
    // No total: the rows so far without "of", and no time left.
    EXPECT_EQ(model.overallText(), "1 of 4 tables, 133 rows, 67 rows/s");
    EXPECT_EQ(model.tableText(), "b: 128 rows");
    EXPECT_FALSE(model.tablePermille().has_value());
    // With no totals, the bar moves by finished tables: 1 of 4 is 250 permille.
    EXPECT_EQ(model.overallPermille(), 250);
    // A text file tells how far it has read: that part of the table counts.
    model.table(progress("b", 256, 0, 0, -1, false, 0.5), 3);
    // Half of b counts as half a table: 1.5 of 4 is 375 permille.
    EXPECT_EQ(model.overallPermille(), 375);
    EXPECT_EQ(model.tableText(), "b: 256 rows, 50%, ETA 1s");
}

TEST(RunProgressModel, AResumedRunKeepsTablesOutOfItsRate) {
    RunProgressModel model(2);
    model.stage(TRunStage::Data, 0);
    // A kept table reports once, finished, with the rows the earlier run loaded.
    model.table(progress("customers", 9000, 9000, 0, -1, true), 0);
    EXPECT_EQ(model.tableText(), "customers: 9,000 rows kept from the earlier run");
    model.table(progress("orders", 0, 0, 0, 1000), 0);
    model.table(progress("orders", 500, 0, 0, 1000), 5);
    // The 9,000 kept rows count toward the rows done but not toward the rate. That gives 500 rows
    // in 5 s, or 100 rows/s, and 500 rows left take 5 s.
    EXPECT_EQ(model.overallText(), "1 of 2 tables, 9,500 of 10,000 rows, 100 rows/s, ETA 5s");
    ASSERT_EQ(model.tables().size(), 2u);
    EXPECT_TRUE(model.tables()[0].kept);
    EXPECT_EQ(model.tables()[0].status(false), "kept");
    EXPECT_EQ(model.tables()[1].status(false), "loading");
}

TEST(RunProgressModel, FailedRowsSayFailureWithTheirFirstCauses) {
    struct Case {
        const char* name;
        int64_t badRows;  // of 4 rows read in table "bad"
        int otherErrors;  // statements of other steps that failed
        int permille;
        const char* bar;
    };
    const Case cases[] = {
        {"some rows failed", 2, 0, 750, "Done, 2 rows failed"},
        {"every row failed", 4, 0, 500, "Done, 4 rows failed"},
        {"a statement failed", 0, 1, 1000, "Done, errors reported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunProgressModel model(2);
        model.stage(TRunStage::Data, 0);
        model.table(progress("good", 0, 0, 0, 4), 0);
        model.table(progress("good", 4, 4, 0, 4, true), 1);
        model.table(progress("bad", 4, 4 - c.badRows, c.badRows, 4, true), 2);
        // The bar turns to Failed as soon as a progress event reports a failed row, before the run
        // ends.
        EXPECT_EQ(model.barLook(), c.badRows > 0 ? BarLook::Failed : BarLook::Normal);

        TMigrationOutcome outcome;
        outcome.tables = {{"good", "", 4, 4, 0, 1, false, false},
                          {"bad", "", 4, 4 - c.badRows, c.badRows, 1, false, false}};
        for (int64_t i = 0; i < c.badRows; ++i) {
            // Each failed row carries its own values: x0, x1 and so on.
            outcome.errors.push_back(rowError("bad", "conversion error from string \"x\"\nAt line 1",
                                              ("Values: N [x" + std::to_string(i) + "]; ").c_str()));
        }
        for (int i = 0; i < c.otherErrors; ++i) {
            outcome.errors.push_back(
                {"EFirebirdError", "", "", "unsuccessful metadata update", "Executing query INDEX"});
        }
        outcome.errorCount = static_cast<int64_t>(outcome.errors.size());
        model.ended(outcome, 3);
        EXPECT_EQ(model.overallPermille(), c.permille);
        EXPECT_EQ(model.barText(), c.bar);
        EXPECT_EQ(model.barLook(), BarLook::Failed);
        const RunTableState& bad = model.tables().at(1);
        // The total counts every failed row of the table, while the causes list keeps at most
        // kCausesShown of them.
        EXPECT_EQ(bad.causesTotal, c.badRows);
        ASSERT_EQ(bad.causes.size(), std::min<size_t>(c.badRows, RunProgressModel::kCausesShown));
        if (!bad.causes.empty()) {
            // The engine's message on one line, the row's values beside it, the statement in the details.
            EXPECT_EQ(bad.causes[0].message, "conversion error from string \"x\" At line 1");
            EXPECT_EQ(bad.causes[0].row, "Values: N [x0];");
            EXPECT_NE(bad.causes[0].details.find("Executing query PUMP: (bad)"), std::string::npos);
            EXPECT_EQ(bad.status(true), "done, rows failed");
        }
        EXPECT_TRUE(model.tables().at(0).causes.empty());
        // Errors without a table go to the other causes and to no table.
        EXPECT_EQ(model.otherCausesTotal(), c.otherErrors);
        EXPECT_EQ(model.otherCauses().size(), static_cast<size_t>(c.otherErrors));
    }
}

TEST(RunProgressModel, ABarIsNeverFullAndCleanWhenNoRowWasWritten) {
    RunProgressModel model(1);
    model.stage(TRunStage::Data, 0);
    model.table(progress("t", 0, 0, 0, 3), 0);
    model.table(progress("t", 3, 0, 0, 3, true), 1);
    TMigrationOutcome outcome;
    outcome.tables = {{"t", "", 3, 0, 0, 1, true, false}};
    outcome.errors = {{"EFirebirdError", "t", "", "Table unknown T", "Executing query PUMP: (t)"}};
    outcome.errorCount = 1;
    model.ended(outcome, 2);
    // With no row written, the bar stays empty although every row was read.
    EXPECT_EQ(model.overallPermille(), 0);
    EXPECT_EQ(model.barText(), "Done, 0 rows written");
    EXPECT_EQ(model.barLook(), BarLook::Failed);
    // The outcome's own entry for t says how it ended: the table failed, even though its progress
    // event said finished.
    EXPECT_EQ(model.tables()[0].status(true), "table failed");
}

TEST(RunProgressModel, AStoppedRunKeepsItsBarWhereItStood) {
    RunProgressModel model(2);
    model.stage(TRunStage::Data, 0);
    model.table(progress("a", 0, 0, 0, 10), 0);
    model.table(progress("a", 10, 10, 0, 10, true), 1);
    model.table(progress("b", 1999, 999, 0, 10000), 2);
    TMigrationOutcome outcome;
    outcome.tables = {{"a", "", 10, 10, 0, 1, false, false}, {"b", "", 1999, 999, 0, 1, false, false}};
    outcome.stopped = TStopPoint{TRunStage::Data, "b", 999};
    model.ended(outcome, 3);
    // The stopped bar uses rows read, not the 1,009 rows written, rounded down from 200.7.
    EXPECT_EQ(model.overallPermille(), 200);  // 2,009 of 10,010 rows read
    EXPECT_EQ(model.barText(), "Stopped");
    EXPECT_EQ(model.barLook(), BarLook::Normal);
    // The table the run stopped in is not finished, and the table line is empty after the end.
    EXPECT_EQ(model.tables()[1].status(true), "not finished");
    EXPECT_EQ(model.tableText(), "");
}

}  // namespace
