// What the verification says of each table: every table and view of the source has an outcome with its
// reason, a column that cannot be compared leaves the rest of its table compared, and values are equal when
// the target column holds what the load made of them (a date text the engine read, a Boolean an SQL file
// wrote as 'T'/'F').

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "firebird/Transaction.h"
#include "migrate/MigrateTestUtil.h"
#include "verify/TablePlan.h"
#include "verify/Verification.h"

using namespace tessel;
using namespace tessel::testing;
using source::Field;
using source::Variant;

namespace {

// A memory source that lists its tables with types of its own (views, system tables, links) and answers the
// column query "... WHERE 0=1" with the table's fields.
class TypedSource : public MemorySource {
  public:
    TypedSource(std::map<std::string, Table> tables, std::vector<std::pair<std::string, std::string>> listing)
        : MemorySource(std::move(tables)), m_listing(std::move(listing)) {}

    std::unique_ptr<source::RowSet> execute(const std::string& statement) override {
        const std::string noRows = " WHERE 0=1";
        if (statement.size() > noRows.size() && statement.ends_with(noRows)) {
            return MemorySource::execute(statement.substr(0, statement.size() - noRows.size()));
        }
        return MemorySource::execute(statement);
    }
    std::unique_ptr<source::RowSet> tables() override { return source::makeTablesRowSet(m_listing); }

  private:
    std::vector<std::pair<std::string, std::string>> m_listing;
};

using Listing = std::vector<std::pair<std::string, std::string>>;

// A migration from a memory source into a new embedded database, verified through the same source.
struct MemoryMigration : Migration {
    std::map<std::string, MemorySource::Table> tables;
    Listing listing;

    void use(std::map<std::string, MemorySource::Table> t, Listing l = {}) {
        if (l.empty()) {
            for (const auto& [name, table] : t) {
                l.emplace_back(name, "TABLE");
            }
        }
        tables = std::move(t);
        listing = std::move(l);
        manager.ConnectionOpener = [this](const std::string&) {
            return std::make_unique<TypedSource>(tables, listing);
        };
    }
    TVerifyOutcome verify() const {
        TVerifyOptions options;
        options.connectionOpener = [this](const std::string&) {
            return std::make_unique<TypedSource>(tables, listing);
        };
        return VerifyMigration(info, options);
    }
    void changeTarget(const std::string& sql) const {
        auto db = connectTestUser(info.IBFileName, 3, "UTF8");
        firebird::Transaction tr(*db);
        tr.start();
        firebird::Query q(*db, tr);
        q.setSql(sql);
        q.executeImmediate();
        tr.commit();
    }
};

const TTableVerification& tableOf(const TVerifyOutcome& outcome, const std::string& name) {
    for (const auto& t : outcome.tables) {
        if (t.table == name) {
            return t;
        }
    }
    throw std::runtime_error("no table " + name + " in the verification");
}

std::string has(const std::string& text, const std::string& part) {
    return text.find(part) == std::string::npos ? "missing \"" + part + "\" in:\n" + text : "";
}

TEST(VerifyTables, EverySourceTableAndViewHasAnOutcomeWithItsReason) {
    MemoryMigration m;
    MemorySource::Table items;
    items.fields = {Field{"ID", source::adInteger, {}}, Field{"NAME", source::adVarWChar, {}}};
    items.rows = {{Variant::fromInt(1), Variant::fromText("tea")}, {Variant::fromInt(2), Variant::fromText("cake")}};
    MemorySource::Table itemView = items;
    MemorySource::Table oldView;
    oldView.fields = {Field{"ID", source::adInteger, {}}, Field{"GONE", source::adVarWChar, {}}};
    m.use({{"Items", items}, {"ItemView", itemView}, {"OldView", oldView}, {"Archive", items}, {"Extra", items}},
          {{"Items", "TABLE"},
           {"ItemView", "VIEW"},
           {"OldView", "VIEW"},
           {"Archive", "TABLE"},
           {"Extra", "TABLE"},
           {"MSysObjects", "SYSTEM TABLE"},
           {"Linked", "LINK"}});
    m.info.RestrictToTables = {"Items", "ItemView", "OldView", "Extra"};
    m.script("TABLE: ITEMS", "CREATE TABLE ITEMS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(10))");
    m.script("PUMP: (Items)", "INSERT INTO ITEMS (ID, NAME) VALUES (:ID, :NAME)");
    m.script("TABLE: ITEMVIEW", "CREATE TABLE ITEMVIEW (ID INTEGER, NAME VARCHAR(10))");
    m.script("TABLE: OLDVIEW", "CREATE TABLE OLDVIEW (ID INTEGER)");  // a column short
    m.script("TABLE: EXTRA", "CREATE TABLE EXTRA (ID INTEGER, NAME VARCHAR(10))");
    ASSERT_EQ(m.run(), "");

    const TVerifyOutcome outcome = m.verify();
    std::vector<std::string> names;
    for (const auto& t : outcome.tables) {
        names.push_back(t.table);
    }
    // The source's order; its system table is left out.
    ASSERT_EQ(names, (std::vector<std::string>{"Items", "ItemView", "OldView", "Archive", "Extra", "Linked"}));
    EXPECT_EQ(tableOf(outcome, "Items").status(), TTableStatus::Equal);
    EXPECT_EQ(tableOf(outcome, "ItemView").status(), TTableStatus::StructureOnly);
    EXPECT_EQ(tableOf(outcome, "ItemView").targetTable, "ITEMVIEW");
    EXPECT_EQ(tableOf(outcome, "OldView").status(), TTableStatus::Different);
    EXPECT_EQ(tableOf(outcome, "OldView").missingColumns, (std::vector<std::string>{"GONE"}));
    EXPECT_EQ(tableOf(outcome, "Archive").status(), TTableStatus::NotCompared);
    EXPECT_TRUE(tableOf(outcome, "Archive").matches());  // left out by the settings: no fault
    EXPECT_FALSE(tableOf(outcome, "Extra").matches());   // selected, but its rows were never loaded
    EXPECT_TRUE(tableOf(outcome, "Linked").matches());
    EXPECT_FALSE(outcome.ok());

    const std::string text = outcome.textTable();
    for (const char* expected :
         {"ItemView  ITEMVIEW                -            -  structure only", "Archive: not compared: not selected",
          "Extra: not compared: the scripts hold no pump statement for it",
          "Linked: not compared: the migration does not take a source object of the type LINK",
          "OldView: a view, made an empty table: its columns are compared, not its rows\n  the target table has no "
          "column for GONE",
          "2 of 3 tables compared match; 3 tables not compared."}) {
        EXPECT_EQ(has(text, expected), "");
    }
    const std::string json = outcome.json();
    for (const char* expected :
         {"\"table\":\"ItemView\"", "\"status\":\"structure only\"", "\"missingColumns\":[\"GONE\"]",
          "\"status\":\"not compared\",\"failure\":\"\",\"reason\":\"not selected\""}) {
        EXPECT_EQ(has(json, expected), "");
    }

    // With the view's column there and the table without a pump left out, the verification holds, and says
    // what it did not compare.
    m.changeTarget("ALTER TABLE OLDVIEW ADD GONE VARCHAR(10)");
    m.info.RestrictToTables = {"Items", "ItemView", "OldView"};
    const TVerifyOutcome clean = m.verify();
    EXPECT_TRUE(clean.ok()) << clean.textTable();
    EXPECT_EQ(has(clean.textTable(),
                  "Every table compared matches: 1 by its rows, 2 views by their columns only; 3 tables not "
                  "compared.\n"),
              "");
}

// Texts the engine converted on the load (dates in its other layouts, numbers at the column's scale, a rule's
// value) are compared as the engine stored them; a text it refused failed its row, which is named.
TEST(VerifyTables, TextsInTypedColumnsAreWhatTheEngineStored) {
    MemoryMigration m;
    MemorySource::Table dates;
    dates.fields = {Field{"ID", source::adInteger, {}}, Field{"D", source::adDBDate, {}},
                    Field{"N", source::adNumeric, {}}, Field{"S", source::adDBTimeStamp, {}}};
    auto text = [](const char* t) { return Variant::fromText(t); };
    dates.rows = {{Variant::fromInt(1), text("12/31/2024"), text("1.005"), text("2024-02-29 13:45:07.123")},
                  {Variant::fromInt(2), text("31.12.2024"), text(" 7 "), text("29-FEB-2024")},
                  {Variant::fromInt(3), text("2024-12-31"), text("-0.004"), Variant::null()},
                  {Variant::fromInt(4), text("31/31/2024"), text("1"), text("2024-01-01")}};
    m.use({{"Dates", dates}});
    m.info.DefaultValues = {"S=1/2/2003"};
    m.script("TABLE: DATES",
             "CREATE TABLE DATES (ID INTEGER NOT NULL PRIMARY KEY, D DATE, N NUMERIC(9,2), S TIMESTAMP)");
    m.script("PUMP: (Dates)", "INSERT INTO DATES (ID, D, N, S) VALUES (:ID, :D, :N, :S)");
    ASSERT_EQ(m.run(), "");
    ASSERT_EQ(m.outcome.tables.at(0).rowsFailed, 1) << m.errorText();
    ASSERT_EQ(m.rows("SELECT ID, D, N, S FROM DATES ORDER BY ID"),
              (Rows{{"1", "2024-12-31", "1.01", "2024-02-29 13:45:07.1230"},
                    {"2", "2024-12-31", "7.00", "2024-02-29 00:00:00"},
                    {"3", "2024-12-31", "0.00", "2003-01-02 00:00:00"}}));

    const TVerifyOutcome outcome = m.verify();
    const auto& table = tableOf(outcome, "Dates");
    EXPECT_EQ(table.differingKeys, 1) << outcome.textTable();
    ASSERT_EQ(table.differences.size(), 1u) << outcome.textTable();
    EXPECT_EQ(table.differences[0].key, "ID=4");
    EXPECT_FALSE(table.differences[0].target);

    // A stored value that is not what the text became is still found.
    m.changeTarget("UPDATE DATES SET D = '2024-12-30' WHERE ID = 2");
    const auto changed = m.verify();
    EXPECT_EQ(tableOf(changed, "Dates").differingKeys, 2) << changed.textTable();
    EXPECT_EQ(has(changed.textTable(), "ID=2: values differ\n    D: source \"2024-12-31\", target \"2024-12-30\""), "");
}

// Names that would break the engine's cast statement if written into it raw: a quote, a double quote, a
// comment and a parameter mark reach it quoted.
TEST(VerifyTables, HostileNamesReachTheEngineCastQuoted) {
    MemoryMigration m;
    m.info.MapMethods = TMapMethods{mmUseQuoted};
    const std::string table = "it's \"x\"; --";
    const std::string column = "d\" :v; --";
    MemorySource::Table t;
    t.fields = {Field{"ID", source::adInteger, {}}, Field{column, source::adDBDate, {}}};
    t.rows = {{Variant::fromInt(1), Variant::fromText("12/31/2024")}, {Variant::fromInt(2), Variant::fromText("x")}};
    m.use({{table, t}});
    m.script("TABLE: T",
             "CREATE TABLE \"it's \"\"x\"\"; --\" (ID INTEGER NOT NULL PRIMARY KEY, \"d\"\" :v; --\" DATE)");
    m.script("PUMP: (" + table + ")",
             "INSERT INTO \"it's \"\"x\"\"; --\" (ID, \"d\"\" :v; --\") VALUES (:ID, :\"d\"\" :v; --\")");
    ASSERT_EQ(m.run(), "");
    ASSERT_EQ(m.outcome.tables.at(0).rowsFailed, 1) << m.errorText();

    const TVerifyOutcome outcome = m.verify();
    ASSERT_EQ(outcome.tables.size(), 1u);
    const auto& verified = outcome.tables[0];
    EXPECT_EQ(verified.failure, "");
    EXPECT_EQ(verified.targetTable, table);
    ASSERT_EQ(verified.differences.size(), 1u) << outcome.textTable();
    EXPECT_EQ(verified.differences[0].key, "ID=2");
}

// A Boolean whose value has no truth (bytes, as a BIT column may arrive) fails its row in the load; the
// verification names that row and compares the rest of the table instead of giving the table up.
TEST(VerifyTables, AValueWithoutATruthValueFailsItsRowNotTheTable) {
    MemoryMigration m;
    MemorySource::Table flags;
    flags.fields = {Field{"ID", source::adInteger, {}}, Field{"F", source::adBoolean, {}}};
    flags.rows = {{Variant::fromInt(1), Variant::fromBool(true)},
                  {Variant::fromInt(2), Variant::fromBytes(std::string("\x01", 1))},
                  {Variant::fromInt(3), Variant::fromInt(0)}};
    m.use({{"Flags", flags}});
    m.script("TABLE: FLAGS", "CREATE TABLE FLAGS (ID INTEGER NOT NULL PRIMARY KEY, F CHAR(1))");
    m.script("PUMP: (Flags)", "INSERT INTO FLAGS (ID, F) VALUES (:ID, :F)");
    ASSERT_EQ(m.run(), "");
    ASSERT_EQ(m.rows("SELECT ID, F FROM FLAGS ORDER BY ID"), (Rows{{"1", "1"}, {"3", "0"}}));

    const TVerifyOutcome outcome = m.verify();
    const auto& table = tableOf(outcome, "Flags");
    EXPECT_EQ(table.failure, "");
    EXPECT_EQ(table.sourceRows, 3);
    EXPECT_EQ(table.targetRows, 2);
    ASSERT_EQ(table.differences.size(), 1u) << outcome.textTable();
    EXPECT_EQ(table.differences[0].key, "ID=2");
    EXPECT_FALSE(table.differences[0].target);
}

// A column of a type the comparison has no form for (an array in a database the user made, a type a newer
// engine reports) is left out and named, and the rest of the table is compared.
TEST(VerifyTables, AColumnWithoutAComparableFormIsLeftOutAndNamed) {
    MemoryMigration m;
    MemorySource::Table t;
    t.fields = {Field{"ID", source::adInteger, {}}, Field{"NAME", source::adVarWChar, {}},
                Field{"GRID", source::adInteger, {}}};
    t.rows = {{Variant::fromInt(1), Variant::fromText("a"), Variant::null()},
              {Variant::fromInt(2), Variant::fromText("b"), Variant::null()}};
    m.use({{"T", t}});
    m.script("TABLE: T", "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(10), GRID INTEGER[3])");
    m.script("PUMP: (T)", "INSERT INTO T (ID, NAME, GRID) VALUES (:ID, :NAME, :GRID)");
    ASSERT_EQ(m.run(), "");
    ASSERT_EQ(m.errorText(), "");

    const TVerifyOutcome outcome = m.verify();
    const auto& table = tableOf(outcome, "T");
    EXPECT_EQ(table.status(), TTableStatus::Equal) << outcome.textTable();
    EXPECT_EQ(table.columns, (std::vector<std::string>{"ID", "NAME"}));
    ASSERT_EQ(table.columnsNotCompared.size(), 1u);
    EXPECT_EQ(table.columnsNotCompared[0].column, "GRID");
    EXPECT_EQ(has(outcome.textTable(), "T: not compared: column GRID (an array"), "");
    EXPECT_EQ(has(outcome.textTable(), "Every table compared matches: 1 by its rows; 1 column not compared."), "");

    // The columns still compared still find a change.
    m.changeTarget("UPDATE T SET NAME = 'x' WHERE ID = 2");
    const auto changed = m.verify();
    EXPECT_EQ(tableOf(changed, "T").differingKeys, 1) << changed.textTable();

    // A catalog type this engine does not have (a 128-bit integer) is no reason to give the table up.
    TTargetTable newer{"T", {{"ID", 8}, {"NAME", 37, 0, 0, 4}, {"GRID", 26}}, {"ID"}};
    auto db = connectTestUser(m.info.IBFileName, 3, "UTF8");
    firebird::Transaction tr(*db);
    tr.start();
    TypedSource source(m.tables, m.listing);
    auto rows = source.execute("SELECT * FROM T");
    const TDefaultRules rules(m.info.DefaultValues);
    const TTablePlan plan(m.info, rules, "PUMP: (T)", "INSERT INTO T (ID, NAME, GRID) VALUES (:ID, :NAME, :GRID)",
                          *rows, newer, *db, tr);
    ASSERT_EQ(plan.columns().size(), 2u);
    EXPECT_EQ(plan.columns()[1].targetName, "NAME");
    ASSERT_EQ(plan.columnsNotCompared().size(), 1u);
    EXPECT_EQ(plan.columnsNotCompared()[0].column, "GRID");
    EXPECT_NE(plan.columnsNotCompared()[0].reason.find("(26)"), std::string::npos);
    EXPECT_EQ(plan.keyColumns(), (std::vector<size_t>{0}));
    tr.commit();
}

std::string runIsql(const std::string& database, const std::string& file) {
    const std::string command =
        "isql-fb -q -user SYSDBA -password masterkey -ch UTF8 '" + database + "' -i '" + file + "' 2>&1";
    std::string output;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) {
        return "cannot run " + command;
    }
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, pipe.get())) {
        output.append(buf, n);
    }
    return output;
}

// The SQL file writes Booleans as 'T'/'F' where the database output stores 1/0: a target loaded from the file
// by isql matches its source.
TEST(VerifyTables, NorthwindLoadedFromTheSqlFileMatches) {
    const std::string mdb = std::string(TESSEL_FIXTURE_DIR) + "/northwind.mdb";
    if (!std::filesystem::exists(mdb)) {
        GTEST_SKIP() << "the Jet fixture " << mdb << " is not on this machine";
    }
    Migration m;
    m.info.SourceConnectionString = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + mdb;
    m.info.CharSet = "UTF8";
    m.info.ExtendedMapping = true;  // its validation rules translated, so that isql takes every statement
    m.writeSqlFile("northwind.sql");
    m.info.GenerateScripts();
    ASSERT_EQ(m.run(), "");
    ASSERT_EQ(m.errorText(), "");
    TestDatabase db(m.info.IBFileName, 3, "UTF8");
    const std::string output = runIsql(m.info.IBFileName, m.info.OutputFileName);
    ASSERT_EQ(output.find("Statement failed"), std::string::npos) << output.substr(0, 2000);
    ASSERT_EQ(m.rows("SELECT DISTINCT DISCONTINUED FROM PRODUCTS ORDER BY 1"), (Rows{{"F"}, {"T"}}));

    m.info.OutputType = otIB;
    const TVerifyOutcome outcome = VerifyMigration(m.info);
    EXPECT_TRUE(outcome.ok()) << outcome.textTable();
    EXPECT_EQ(tableOf(outcome, "Products").status(), TTableStatus::Equal) << outcome.textTable();

    // A flag changed after the load is still a difference.
    auto connection = connectTestUser(m.info.IBFileName, 3, "UTF8");
    firebird::Transaction tr(*connection);
    tr.start();
    firebird::Query q(*connection, tr);
    q.setSql(
        "UPDATE PRODUCTS SET DISCONTINUED = CASE DISCONTINUED WHEN 'T' THEN 'F' ELSE 'T' END WHERE "
        "PRODUCTID = 5");
    q.executeImmediate();
    tr.commit();
    const TVerifyOutcome changed = VerifyMigration(m.info);
    EXPECT_EQ(tableOf(changed, "Products").differingKeys, 1) << changed.textTable();
}

}  // namespace
