// A SQLite file read by the native reader, migrated with its keys, indexes and rows.

#include <gtest/gtest.h>

#include "EndToEndUtil.h"

using namespace tessel;
using namespace tessel::testing;

namespace {

const char* kShop = R"(
CREATE TABLE customers (id INTEGER PRIMARY KEY, name VARCHAR(40) NOT NULL, city VARCHAR(30));
CREATE UNIQUE INDEX customer_name ON customers (name);
CREATE TABLE "order lines" (
  id INTEGER PRIMARY KEY,
  customer_id INTEGER NOT NULL REFERENCES customers (id) ON DELETE CASCADE,
  total NUMERIC(12,2),
  note TEXT
);
CREATE INDEX "lines by customer" ON "order lines" (customer_id);
INSERT INTO customers VALUES (1, 'Müller', 'Köln'), (2, 'Ng', NULL), (5, 'O''Brien', 'Cork');
INSERT INTO "order lines" VALUES (10, 1, 12.5, 'first'), (11, 1, 0.1, NULL), (12, 5, 99999.99, 'it''s');
)";

TEST(SqliteSource, MigratesWithKeysIndexesAndRows) {
    TempFolder folder;
    const std::string sourceFile = (folder / "shop.db").string();
    const std::string targetFile = (folder / "shop.fdb").string();
    const std::string settings = (folder / "settings.sql").string();
    const std::string script = (folder / "shop.sql").string();
    makeSqlite(sourceFile, kShop);

    TConvertInfo info;
    info.SourceConnectionString = sqliteConnection(sourceFile);
    info.IBFileName = targetFile;
    info.IBUserName = "SYSDBA";
    info.CharSet = "UTF8";
    info.MapMethods = TMapMethods{mmUnderscores};
    info.UseDialect3 = true;
    info.SaveScriptFile(settings);
    ProgramResult generated = runCli({"generate", settings, script}, folder);
    ASSERT_EQ(generated.status, 0) << generated.err;
    ProgramResult run = runCli({"run", script, "--errors", (folder / "errors.txt").string()}, folder);
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    TConvertInfo saved;
    saved.LoadScriptFile(script);
    TargetReader target(targetFile, 3);
    EXPECT_EQ(target.rows("SELECT id, name, city FROM customers ORDER BY id"),
              (Rows{{"1", "Müller", "Köln"}, {"2", "Ng", "<null>"}, {"5", "O'Brien", "Cork"}}));
    EXPECT_EQ(target.rows("SELECT id, customer_id, total, note FROM order_lines ORDER BY id"),
              (Rows{{"10", "1", "12.50", "first"}, {"11", "1", "0.10", "<null>"}, {"12", "5", "99999.99", "it's"}}));
    EXPECT_EQ(target.rows("SELECT TRIM(RDB$RELATION_NAME), COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE "
                          "RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' AND RDB$RELATION_NAME IN ('CUSTOMERS', 'ORDER_LINES') "
                          "GROUP BY 1 ORDER BY 1"),
              (Rows{{"CUSTOMERS", "1"}, {"ORDER_LINES", "1"}}));

    // Both indexes, the unique one refusing a second name, and the foreign key with its delete rule.
    std::vector<std::string> indexNames;
    for (const auto& index : sections(saved, "INDEX")) {
        for (const char* create : {"CREATE INDEX ", "CREATE UNIQUE INDEX "}) {
            if (auto name = wordAfter(index.lines, create); !name.empty()) {
                indexNames.push_back(toUpperAscii(name));
            }
        }
    }
    ASSERT_EQ(indexNames.size(), 2u);
    for (const auto& name : indexNames) {
        EXPECT_EQ(target.value("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = " + SqlLiteral(name)), "1");
    }
    EXPECT_THROW(target.execute("INSERT INTO customers (id, name) VALUES (9, 'Ng')"), Exception);
    ASSERT_EQ(sections(saved, "KEY").size(), 1u);
    EXPECT_EQ(target.rows("SELECT TRIM(r.RDB$DELETE_RULE) FROM RDB$RELATION_CONSTRAINTS c JOIN RDB$REF_CONSTRAINTS r "
                          "ON r.RDB$CONSTRAINT_NAME = c.RDB$CONSTRAINT_NAME WHERE c.RDB$RELATION_NAME = "
                          "'ORDER_LINES' AND c.RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'"),
              (Rows{{"CASCADE"}}));
    EXPECT_THROW(target.execute("INSERT INTO order_lines (id, customer_id) VALUES (20, 3)"), Exception);
}

}  // namespace
