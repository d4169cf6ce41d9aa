// The customize migration page's rules without widgets, and the default-value grid's conversion.

#include <gtest/gtest.h>

#include "core/Exception.h"
#include "support/Sqlite.h"
#include "support/TempFolder.h"
#include "wizard/CustomizeRules.h"
#include "wizard/DefaultsGrid.h"

using namespace tessel;
using namespace tessel::wizard;
using Lines = std::vector<std::string>;

namespace {

TOptionState state(std::initializer_list<int> ticked, TMapMethod method = mmUnderscores) {
    TOptionState s;
    for (int i : ticked) {
        s.checked[static_cast<size_t>(i)] = true;
    }
    s.mapMethod = method;
    return s;
}

}  // namespace

TEST(OptionRules, EveryRowOfTheList) {
    struct Case {
        const char* name;
        TOptionState before;  // the user's change already in it
        int changed;
        TOptionState after;
        const char* message;
    };
    const Case cases[] = {
        {"dialect 3 off with quotes", state({}, mmUseQuoted), optUseDialect3, state({}, mmUnderscores),
         "Not using dialect 3 implies not using quoted identifiers."},
        {"dialect 3 off with another method", state({}, mmRemoveWhiteSpace), optUseDialect3,
         state({}, mmRemoveWhiteSpace), ""},
        {"dialect 3 on with quotes", state({optUseDialect3}, mmUseQuoted), optUseDialect3,
         state({optUseDialect3}, mmUseQuoted), ""},
        {"autonumber off", state({}), optMigrateAutoNumber, state({optSkipTriggers}),
         "Removing AutoNumber support implies not generating triggers."},
        {"autonumber off, triggers skipped already", state({optSkipTriggers}), optMigrateAutoNumber,
         state({optSkipTriggers}), ""},
        {"autonumber on", state({optMigrateAutoNumber}), optMigrateAutoNumber, state({optMigrateAutoNumber}), ""},
        {"skip metadata", state({optSkipMetadata}), optSkipMetadata, state({optSkipMetadata, optSkipTriggers}),
         "Skipping metadata implies not generating triggers."},
        {"skip metadata, triggers skipped already", state({optSkipMetadata, optSkipTriggers}), optSkipMetadata,
         state({optSkipMetadata, optSkipTriggers}), ""},
        {"metadata back on", state({optSkipTriggers}), optSkipMetadata, state({optSkipTriggers}), ""},
        {"triggers on while metadata skipped", state({optSkipMetadata}), optSkipTriggers, state({}),
         "Generating triggers implies generating metadata."},
        {"triggers on", state({}), optSkipTriggers, state({}), ""},
        {"skip triggers", state({optSkipTriggers}), optSkipTriggers, state({optSkipTriggers}), ""},
        {"guid domain", state({optCreateGUIDDomain}), optCreateGUIDDomain, state({optCreateGUIDDomain}), ""},
        {"interrupt", state({}), optInterruptOnErrors, state({}), ""},
        {"no current item", state({optSkipMetadata}), -1, state({optSkipMetadata}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = c.before;
        EXPECT_EQ(applyOptionRule(c.changed, s), c.message);
        EXPECT_EQ(s.checked, c.after.checked);
        EXPECT_EQ(s.mapMethod, c.after.mapMethod);
    }
}

TEST(OptionRules, MapMethodPositionsAndCharacterSets) {
    EXPECT_EQ(mapMethodPosition(mmUseQuoted), 0);
    EXPECT_EQ(mapMethodPosition(mmUnderscores), 1);
    EXPECT_EQ(mapMethodPosition(mmRemoveWhiteSpace), 2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(mapMethodPosition(mapMethodAt(i)), i);
    }
    try {
        mapMethodAt(-1);
        FAIL() << "no failure for position -1";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Unknown map method index: -1");
    }
    const auto& sets = characterSets();
    ASSERT_EQ(sets.size(), 26u);
    EXPECT_EQ(sets.front(), "UTF8");
    EXPECT_EQ(sets[1], "ASCII");
    EXPECT_EQ(sets.back(), "WIN1254");
}

TEST(CustomizeLists, UdfLibrariesOfAFolder) {
    tessel::testing::TempFolder dir;
    EXPECT_THROW(
        {
            try {
                listUdfLibraries(dir.path());
            } catch (const Exception& e) {
                EXPECT_STREQ(e.what(), "There are no libraries to select");
                throw;
            }
        },
        Exception);
    dir.write("ib_udf_setup.sql", "");
    dir.write("my lib_setup.sql", "");
    dir.write("setup.sql", "");
    dir.write("other_setup.txt", "");
    EXPECT_EQ(listUdfLibraries(dir.path()), (Lines{"ib_udf", "my lib"}));
}

TEST(CustomizeLists, SourceTablesAreTablesOnly) {
    tessel::testing::TempFolder dir;
    tessel::testing::makeSqlite(dir / "s.db",
                                "CREATE TABLE b (x INTEGER); CREATE TABLE a (y INTEGER);"
                                "CREATE VIEW v AS SELECT * FROM a;");
    auto tables = listSourceTables(tessel::testing::sqliteConnection(dir / "s.db"));
    std::sort(tables.begin(), tables.end());
    EXPECT_EQ(tables, (Lines{"a", "b"}));
    EXPECT_THROW(listSourceTables(tessel::testing::sqliteConnection(dir / "none.db")), std::exception);
}

TEST(CustomizeLists, CheckListTicksChosenNamesWithoutRegardToCase) {
    EXPECT_EQ(tickedItems({"Orders", "Customers", "Products"}, {"customers", "Gone", "ORDERS"}),
              (std::vector<bool>{true, true, false}));
    EXPECT_EQ(tickedItems({"A"}, {}), std::vector<bool>{false});
}

TEST(DefaultsGrid, LinesIntoRowsAndBack) {
    using R = std::vector<TRuleRow>;
    EXPECT_EQ(gridRowsFromLines({}), (R{{"", ""}}));  // the spare row only
    EXPECT_EQ(gridRowsFromLines({"Orders.Freight=0", "no rule here", "*.Note=a=b", "City= Berlin"}),
              (R{{"Orders.Freight", "0"}, {"*.Note", "a=b"}, {"City", " Berlin"}, {"", ""}, {"", ""}}));

    EXPECT_EQ(linesFromGridRows(R{{"  Orders.Freight ", "0"},
                                  {"", "value without a name"},
                                  {" \t", "blank name"},
                                  {"City", "  Berlin "},
                                  {"Empty", ""}}),
              (Lines{"Orders.Freight=0", "City=  Berlin ", "Empty="}));
    // A line without "=" is lost on the way back.
    EXPECT_EQ(linesFromGridRows(gridRowsFromLines({"A=1", "junk", "B=2=3"})), (Lines{"A=1", "B=2=3"}));
}
