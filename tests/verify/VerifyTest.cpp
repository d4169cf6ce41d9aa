// Migrations from real sources into embedded Firebird databases, verified afterwards: clean where every row
// arrived as the migration meant it to, and naming exactly the rows changed, deleted or added after the load.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/TextFile.h"
#include "migrate/MigrateTestUtil.h"
#include "support/PrivateServers.h"
#include "verify/Verification.h"

using namespace tessel;
using namespace tessel::testing;

namespace {

const char* kShop = R"(
CREATE TABLE customers (id INTEGER PRIMARY KEY, name VARCHAR(40) NOT NULL, city VARCHAR(30), balance NUMERIC(12,2),
  rating REAL, joined TIMESTAMP, photo BLOB, note TEXT);
INSERT INTO customers VALUES
  (1, 'Müller & Söhne', 'Zürich', 1234.5, 0.15, '1996-07-04 13:45:10.123456', x'00ff10', 'first'),
  (2, 'Ng', NULL, NULL, NULL, NULL, NULL, ''),
  (3, 'O''Brien', 'Cork', -0.01, 1e10, '2024-02-29 00:00:00', x'', NULL),
  (4, 'Zed', '', 99999.99, -2.5, '1899-12-30 23:59:59.9999', NULL, 'line
break');
CREATE TABLE "order lines" (id INTEGER PRIMARY KEY, customer_id INTEGER, total NUMERIC(12,2), note TEXT);
INSERT INTO "order lines" VALUES (10, 1, 12.5, 'a'), (11, 1, 0.1, NULL), (12, 4, 0, 'it''s');
CREATE TABLE log (at TIMESTAMP, what TEXT);
INSERT INTO log VALUES ('2024-01-01 10:00:00', 'start'), ('2024-01-01 10:00:00', 'start'), (NULL, 'stop');
)";

// A SQLite source migrated into a new embedded database, with the scripts generated from the source.
class Migrated : public Migration {
  public:
    explicit Migrated(int dialect = 3) : Migration(dialect) {}
    void migrate(const std::string& script) {
        sqliteSource(script);
        info.CharSet = "UTF8";
        info.GenerateScripts();
        ASSERT_EQ(run(), "");
        ASSERT_EQ(errorText(), "");
    }
    TVerifyOutcome verify(size_t maxDifferences = 10) const {
        TVerifyOptions options;
        options.maxDifferences = maxDifferences;
        return VerifyMigration(info, options);
    }
    // Changes the target after the load, as a user with isql would.
    void changeTarget(const std::vector<std::string>& statements) const {
        auto db = connectTestUser(info.IBFileName, 3, "UTF8");
        firebird::Transaction tr(*db);
        tr.start();
        for (const auto& sql : statements) {
            firebird::Query q(*db, tr);
            q.setSql(sql);
            q.executeImmediate();
        }
        tr.commit();
    }
};

const TTableVerification& tableOf(const TVerifyOutcome& outcome, const std::string& name) {
    for (const auto& t : outcome.tables) {
        if (t.table == name) {
            return t;
        }
    }
    throw std::runtime_error("no verified table " + name);
}

std::vector<std::string> keysOf(const TTableVerification& table) {
    std::vector<std::string> keys;
    for (const auto& d : table.differences) {
        keys.push_back(d.key);
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Dialect 1 keeps wide decimals as doubles and timestamps as DATE, and takes no quoted names.
class VerifyClean : public ::testing::TestWithParam<int> {};

TEST_P(VerifyClean, AfterASqliteMigration) {
    Migrated m(GetParam());
    m.migrate(kShop);
    const TVerifyOutcome outcome = m.verify();
    ASSERT_TRUE(outcome.ok()) << outcome.textTable();
    ASSERT_EQ(outcome.tables.size(), 3u);
    EXPECT_EQ(tableOf(outcome, "customers").sourceRows, 4);
    EXPECT_EQ(tableOf(outcome, "customers").targetRows, 4);
    EXPECT_EQ(tableOf(outcome, "customers").keyColumns, (std::vector<std::string>{"ID"}));
    EXPECT_EQ(tableOf(outcome, "[order lines]").targetTable, "ORDER_LINES");
    EXPECT_TRUE(tableOf(outcome, "log").keyColumns.empty());
    EXPECT_NE(outcome.textTable().find("Every table matches (3)."), std::string::npos) << outcome.textTable();
    EXPECT_EQ(outcome.json().rfind("{\"ok\":true,", 0), 0u) << outcome.json();
}

INSTANTIATE_TEST_SUITE_P(Verify, VerifyClean, ::testing::Values(3, 1));

TEST(Verify, DefaultRulesAreNoDifference) {
    Migrated m;
    m.info.DefaultValues = {"customers.city=unknown", "*.balance=0", "note=-"};
    m.migrate(kShop);
    ASSERT_EQ(m.rows("SELECT city, balance, note FROM customers WHERE id = 2"), (Rows{{"unknown", "0.00", ""}}));
    const TVerifyOutcome outcome = m.verify();
    EXPECT_TRUE(outcome.ok()) << outcome.textTable();

    // Without the rules the same target differs exactly where a rule filled a NULL.
    m.info.DefaultValues.clear();
    const TVerifyOutcome without = m.verify();
    EXPECT_FALSE(without.ok());
    EXPECT_EQ(keysOf(tableOf(without, "customers")), (std::vector<std::string>{"ID=2", "ID=3"}));
    EXPECT_EQ(keysOf(tableOf(without, "[order lines]")), (std::vector<std::string>{"ID=11"}));
}

TEST(Verify, BooleanSubstitutionIsNoDifference) {
    Migrated m;
    m.migrate(
        "CREATE TABLE flags (id INTEGER PRIMARY KEY, flag BOOLEAN, other BOOLEAN);\n"
        "INSERT INTO flags VALUES (1, 1, -1), (2, 0, NULL), (3, NULL, 2), (4, 'true', 'No');\n");
    ASSERT_EQ(m.rows("SELECT flag, other FROM flags ORDER BY id"),
              (Rows{{"1", "1"}, {"0", "<null>"}, {"<null>", "1"}, {"1", "0"}}));
    const TVerifyOutcome outcome = m.verify();
    EXPECT_TRUE(outcome.ok()) << outcome.textTable();

    // A flag that is not what the source's value became is a difference.
    m.changeTarget({"UPDATE flags SET flag = '1' WHERE id = 2"});
    const TVerifyOutcome changed = m.verify();
    const auto& flags = tableOf(changed, "flags");
    ASSERT_EQ(keysOf(flags), (std::vector<std::string>{"ID=2"}));
    EXPECT_EQ(flags.differences[0].source->at(1), "0");
    EXPECT_EQ(flags.differences[0].target->at(1), "1");
}

// SQLite keeps a date as whatever text a row put there. A text that is no ISO date ("12/31/2024": month first or
// day first?) fails its own row, naming the value, and the verification names that row as missing from the target
// while the rows read as dates compare equal.
TEST(Verify, SqliteDateTextsThatAreNoDateFailTheirRowAndAreNamed) {
    Migrated m;
    m.sqliteSource(
        "CREATE TABLE events (id INTEGER PRIMARY KEY, due DATE);\n"
        "INSERT INTO events VALUES (1, '12/31/2024'), (2, '2024-12-31'), (3, NULL);\n");
    m.info.CharSet = "UTF8";
    m.info.GenerateScripts();
    ASSERT_EQ(m.run(), "");
    EXPECT_NE(m.errorText().find("the value '12/31/2024' is no date"), std::string::npos) << m.errorText();
    ASSERT_EQ(m.rows("SELECT id, due FROM events ORDER BY id"), (Rows{{"2", "2024-12-31"}, {"3", "<null>"}}));
    const TVerifyOutcome outcome = m.verify();
    const auto& events = tableOf(outcome, "events");
    EXPECT_EQ(keysOf(events), (std::vector<std::string>{"ID=1"})) << outcome.textTable();
    EXPECT_FALSE(events.differences.at(0).target.has_value());
}

TEST(Verify, NamesExactlyTheRowsChangedDeletedAndAddedAfterTheLoad) {
    Migrated m;
    m.migrate(kShop);
    m.changeTarget({"UPDATE customers SET city = 'Bern' WHERE id = 1", "DELETE FROM customers WHERE id = 3",
                    "INSERT INTO customers (id, name) VALUES (99, 'New')", "DELETE FROM log WHERE what = 'stop'"});
    const TVerifyOutcome outcome = m.verify();
    EXPECT_FALSE(outcome.ok());

    const auto& customers = tableOf(outcome, "customers");
    EXPECT_EQ(customers.sourceRows, 4);
    EXPECT_EQ(customers.targetRows, 4);
    EXPECT_FALSE(customers.digestEqual);
    EXPECT_EQ(customers.differingKeys, 3);
    ASSERT_EQ(keysOf(customers), (std::vector<std::string>{"ID=1", "ID=3", "ID=99"}));
    for (const auto& d : customers.differences) {
        if (d.key == "ID=1") {
            ASSERT_TRUE(d.source && d.target);
            EXPECT_EQ(d.source->at(2), "Zürich");
            EXPECT_EQ(d.target->at(2), "Bern");
            EXPECT_EQ(d.source->at(1), d.target->at(1));
        } else if (d.key == "ID=3") {
            EXPECT_FALSE(d.target);
            EXPECT_EQ(d.source->at(1), "O'Brien");
        } else {
            EXPECT_FALSE(d.source);
            EXPECT_EQ(d.target->at(1), "New");
            EXPECT_EQ(d.target->at(2), std::nullopt);
        }
    }
    // Without a primary key the missing row is found by its values.
    const auto& log = tableOf(outcome, "log");
    ASSERT_EQ(log.differences.size(), 1u);
    EXPECT_EQ(log.differences[0].target, std::nullopt);
    EXPECT_EQ(log.differences[0].source->at(1), "stop");
    EXPECT_TRUE(tableOf(outcome, "[order lines]").matches());

    const std::string text = outcome.textTable();
    EXPECT_NE(text.find("CITY: source \"Zürich\", target \"Bern\""), std::string::npos) << text;
    EXPECT_NE(text.find("ID=3: only in the source"), std::string::npos) << text;
    EXPECT_NE(text.find("ID=99: only in the target"), std::string::npos) << text;
    EXPECT_NE(text.find("1 of 3 tables compared match."), std::string::npos) << text;
    EXPECT_NE(outcome.json().find("\"key\":\"ID=99\""), std::string::npos);
}

TEST(Verify, ReportsAtMostNRowsAndNamesAMissingTable) {
    Migrated m;
    m.migrate(kShop);
    m.changeTarget({"UPDATE customers SET rating = 0", "DROP TABLE order_lines"});
    const TVerifyOutcome outcome = m.verify(2);
    const auto& customers = tableOf(outcome, "customers");
    EXPECT_EQ(customers.differingKeys, 4);
    EXPECT_EQ(customers.differences.size(), 2u);
    const auto& lines = tableOf(outcome, "[order lines]");
    EXPECT_NE(lines.failure.find("no table order_lines"), std::string::npos) << lines.failure;
    EXPECT_FALSE(outcome.ok());
    EXPECT_NE(outcome.textTable().find("4 differing rows, the first 2"), std::string::npos) << outcome.textTable();
}

// A stop request (the wizard closing, Ctrl-C) ends the verification within a few thousand rows or before the
// next table; what was compared stays, and the outcome is no success.
TEST(Verify, StopsBeforeTheNextTable) {
    Migrated m;
    m.migrate(kShop);
    std::stop_source stop;
    TVerifyOptions options;
    options.stop = stop.get_token();
    options.onFeedback = [&stop](const std::string& text) {
        if (text == "Verifying [order lines]...") {
            stop.request_stop();
        }
    };
    const TVerifyOutcome outcome = VerifyMigration(m.info, options);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_FALSE(outcome.ok());
    // The table that was announced when the stop came is finished; the third is not started.
    ASSERT_EQ(outcome.tables.size(), 2u);
    EXPECT_TRUE(outcome.tables[1].matches());
    EXPECT_NE(outcome.textTable().find("Stopped before every table was compared.\n2 of 2 tables compared match."),
              std::string::npos)
        << outcome.textTable();
    EXPECT_NE(outcome.json().find("\"stopped\":true"), std::string::npos);
}

// A failure that is not one of the engine's own (a library's, the standard library's) still ends in the
// outcome, where the wizard and the command line show it, instead of escaping the caller.
TEST(Verify, AForeignFailureEndsInTheOutcome) {
    Migrated m;
    m.migrate(kShop);
    TVerifyOptions options;
    options.connectionOpener = [](const std::string&) -> std::unique_ptr<source::Connection> {
        throw std::runtime_error("no descriptors left");
    };
    const TVerifyOutcome outcome = VerifyMigration(m.info, options);
    EXPECT_EQ(outcome.failure, "no descriptors left");
    EXPECT_FALSE(outcome.ok());
}

// Names that would break a statement built from them raw: the verification quotes them on both sides.
class VerifyHostileNames : public ::testing::TestWithParam<TMapMethod> {};

TEST_P(VerifyHostileNames, AreQuotedOnBothSides) {
    Migrated m;
    m.info.MapMethods = TMapMethods{GetParam()};
    m.migrate(
        "CREATE TABLE \"it's \"\"x\"\"; --\" (\"a\"\"b\" INTEGER PRIMARY KEY, \"c]d\" TEXT, \"select\" TEXT);\n"
        "INSERT INTO \"it's \"\"x\"\"; --\" VALUES (1, 'one', 'from'), (2, NULL, ';');\n");
    const TVerifyOutcome outcome = m.verify();
    ASSERT_EQ(outcome.tables.size(), 1u);
    EXPECT_TRUE(outcome.ok()) << outcome.textTable();
    EXPECT_EQ(outcome.tables[0].sourceRows, 2);
}

INSTANTIATE_TEST_SUITE_P(Verify, VerifyHostileNames, ::testing::Values(mmUnderscores, mmUseQuoted));

// A folder of text files: clean after the load, and a row whose value did not convert (the pump failed it
// alone) is named as missing from the target rather than passed over.
TEST(Verify, CsvFolderCleanAndAFailedRowNamed) {
    for (const bool badRow : {false, true}) {
        SCOPED_TRACE(badRow ? "a value that does not convert" : "clean");
        Migration m;
        const auto folder = m.folder.path() / "csv";
        std::filesystem::create_directories(folder);
        writeLines(folder / "sales.csv",
                   {"id,item,price,ratio,sold,paid,note", "1,Tea,12.5,0.1,2024-02-29 13:45:07,true,\"a, b\"",
                    std::string("2,Cake,") + (badRow ? "x3" : "3") + ",,2003-01-01,false,",
                    "3,Bread,0.01,-2.5,,yes,\"line\nbreak\""});
        writeLines(
            folder / "Schema.ini",
            {"[sales.csv]", "ColNameHeader=True", "Format=CSVDelimited", "Col1=id Integer", "Col2=item Char Width 20",
             "Col3=price Currency", "Col4=ratio Double", "Col5=sold DateTime", "Col6=paid Bit", "Col7=note Memo"});
        m.info.SourceConnectionString =
            "Provider=MSDASQL.1;Driver={Microsoft Text Driver (*.txt; *.csv)};Extensions List=.csv;DBQ=" +
            folder.string();
        m.info.CharSet = "UTF8";
        m.info.GenerateScripts();
        ASSERT_EQ(m.run(), "");
        ASSERT_EQ(m.outcome.errors.size(), badRow ? 1u : 0u) << m.errorText();
        const TVerifyOutcome outcome = VerifyMigration(m.info);
        ASSERT_EQ(outcome.tables.size(), 1u);
        const auto& sales = outcome.tables[0];
        EXPECT_EQ(sales.sourceRows, 3);
        if (!badRow) {
            EXPECT_TRUE(outcome.ok()) << outcome.textTable();
            continue;
        }
        EXPECT_FALSE(outcome.ok());
        EXPECT_EQ(sales.targetRows, 2);
        ASSERT_EQ(sales.differences.size(), 1u) << outcome.textTable();
        EXPECT_EQ(sales.differences[0].target, std::nullopt);
        EXPECT_EQ(sales.differences[0].source->at(1), "Cake");
    }
}

TEST(Verify, NorthwindIsClean) {
    const std::string mdb = std::string(TESSEL_FIXTURE_DIR) + "/northwind.mdb";
    if (!std::filesystem::exists(mdb)) {
        GTEST_SKIP() << "the Jet fixture " << mdb << " is not on this machine";
    }
    Migration m;
    m.info.SourceConnectionString = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + mdb;
    m.info.CharSet = "UTF8";
    m.info.MigrateAutoNumber = true;
    m.info.GenerateScripts();
    ASSERT_EQ(m.run(), "");
    const TVerifyOutcome outcome = VerifyMigration(m.info);
    EXPECT_TRUE(outcome.ok()) << outcome.textTable();
    EXPECT_EQ(tableOf(outcome, "[Order Details]").targetRows, 2155);
}

// Decimals wider than 18 digits, kept exactly as text by the extended mapping, compare by value.
TEST(Verify, HundredThousandPostgresRowsAreClean) {
    PrivatePostgres server;
    if (!server.skipReason().empty()) {
        GTEST_SKIP() << server.skipReason();
    }
    ASSERT_TRUE(server.run(
        "CREATE TABLE sales (id INTEGER PRIMARY KEY, customer VARCHAR(40), amount NUMERIC(12,2), ratio DOUBLE "
        "PRECISION, sold TIMESTAMP, paid BOOLEAN, note TEXT, wide NUMERIC(24,4));\n"
        "INSERT INTO sales SELECT i, 'Customer ' || (i % 977), (i % 100000) / 100.0, i / 7.0, "
        "TIMESTAMP '2003-01-01 00:00:00' + i * INTERVAL '1.234567 second', i % 3 = 0, "
        "CASE WHEN i % 10 = 0 THEN NULL ELSE 'Note ' || i END, i * 10000000000000.0 + 0.1234 "
        "FROM generate_series(1, 100000) AS s(i);\n"));
    Migration m;
    m.info.SourceConnectionString = server.connection();
    m.info.CharSet = "UTF8";
    m.info.ExtendedMapping = true;
    m.info.RestrictToTables = {"sales"};
    m.info.GenerateScripts();
    ASSERT_EQ(m.run(), "");
    ASSERT_EQ(m.errorText(), "");
    ASSERT_EQ(m.rows("SELECT wide FROM sales WHERE id = 100000"), (Rows{{"1000000000000000000.1234"}}));
    const TVerifyOutcome outcome = VerifyMigration(m.info);
    ASSERT_TRUE(outcome.ok()) << outcome.textTable();
    ASSERT_EQ(outcome.tables.size(), 1u);
    EXPECT_EQ(outcome.tables[0].sourceRows, 100000);
    EXPECT_EQ(outcome.tables[0].targetRows, 100000);

    // A stop while the rows are read ends the table within a few thousand rows; it does not count as compared.
    std::stop_source stop;
    TVerifyOptions options;
    options.stop = stop.get_token();
    options.onFeedback = [&stop](const std::string&) { stop.request_stop(); };
    const TVerifyOutcome stopped = VerifyMigration(m.info, options);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_TRUE(stopped.tables.empty());

    // The last digit of one wide decimal is found among the 100,000 rows.
    auto db = connectTestUser(m.info.IBFileName, 3, "UTF8");
    firebird::Transaction tr(*db);
    tr.start();
    firebird::Query q(*db, tr);
    q.setSql("UPDATE sales SET wide = '1000000000000000000.1235' WHERE id = 100000");
    q.executeImmediate();
    tr.commit();
    const TVerifyOutcome changed = VerifyMigration(m.info);
    ASSERT_EQ(changed.tables.size(), 1u);
    ASSERT_EQ(changed.tables[0].differences.size(), 1u) << changed.textTable();
    EXPECT_EQ(changed.tables[0].differences[0].key, "ID=100000");
    EXPECT_EQ(changed.tables[0].differences[0].source->back(), "1000000000000000000.1234");
    EXPECT_EQ(changed.tables[0].differences[0].target->back(), "1000000000000000000.1235");
}

}  // namespace
