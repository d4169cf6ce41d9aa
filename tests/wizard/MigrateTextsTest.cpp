// The migrate page's progress and stop texts.

#include <gtest/gtest.h>

#include "wizard/MigrateTexts.h"

using namespace tessel;
using namespace tessel::wizard;

namespace {

TEST(MigrateTexts, TableProgress) {
    struct Case {
        TTableProgress table;
        const char* text;
        int permille;
    };
    const Case cases[] = {
        {{"customers", "CUSTOMERS", 1200, 1000, 0, 5000, -1, false}, "CUSTOMERS: 1,000 of 5,000 rows", 200},
        {{"customers", "", 3, 1, 2, 4, -1, false}, "customers: 1 of 4 rows, 2 failed", 750},
        {{"[order lines]", "ORDER_LINES", 10, 999, 0, -1, -1, false}, "ORDER_LINES: 999 rows", -1},
        {{"t", "T", 1, 1, 0, -1, -1, false}, "T: 1 row", -1},
        {{"t", "T", 1, 1, 0, -1, 0.25, false}, "T: 1 row", 250},
        {{"t", "T", 0, 0, 0, 0, -1, false}, "T: 0 of 0 rows", 1000},
        {{"t", "T", 7, 7, 0, -1, -1, true}, "T: 7 rows", 1000},
        {{"t", "T", 1234567, 1234567, 0, 1234567, -1, false}, "T: 1,234,567 of 1,234,567 rows", 1000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TableProgressText(c.table), c.text);
        EXPECT_EQ(TableProgressPermille(c.table), c.permille) << c.text;
    }
}

TEST(MigrateTexts, StoppedRun) {
    EXPECT_EQ(StoppedRunText({TRunStage::Data, "customers", 2997}),
              "Migration stopped in table customers: 2,997 rows of it are committed.");
    EXPECT_EQ(StoppedRunText({TRunStage::Indexes, "", 0}), "Migration stopped at the step \"indexes\".");
}

}  // namespace
