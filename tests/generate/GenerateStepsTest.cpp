/*
 * Tests the script-generation steps of a conversion by filling a catalog double with tables,
 * columns, indexes, keys and rules, running one or more Generate steps, and checking the tagged
 * script sections, the feedback notes and the statements sent to the double's connection.
 * Generation owns the conversion and reaches its catalog double through a pointer. Steps are
 * called in the order a conversion runs them, because the table step decides target names and
 * which tables failed, and the pump, index, key and generator steps read both. Queries the source
 * will run are answered in advance on the double's connection. UdfFile writes declaration files
 * for the UDF step.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "CatalogDouble.h"
#include "convert/ConvertInfoUnit.h"
#include "core/TextFile.h"

using namespace tessel;
using namespace tessel::source;
using namespace tessel::testing;
using Lines = std::vector<std::string>;

namespace {

// A conversion with no reserved words, run step by step on a catalog double.
struct Generation {
    // The lambda discards any text it receives, so nothing about the reserved-word file reaches
    // the test's feedback.
    TConvertInfo info{TNameMapOptions{"/nonexistent/reserved.txt", [](const std::string&) {}}};
    // Points into the double that info owns after AttachCatalog, so it stays valid only while info
    // lives; tests fill the catalog through it after construction.
    CatalogDouble* catalog = nullptr;
    std::vector<std::string> feedback;

    // Defaults to the Jet provider and dialect 3; tests that need another source or dialect pass
    // it here or change the field afterwards.
    explicit Generation(TSourceProvider provider = spJet) {
        // The pointer is taken before the move, since moving leaves owned empty.
        auto owned = std::make_unique<CatalogDouble>();
        catalog = owned.get();
        info.AttachCatalog(std::move(owned));
        info.SourceProvider = provider;
        info.UseDialect3 = true;
        // The lambda captures this, so a Generation must stay where it was built; copying or
        // moving it would leave notes going to the old object.
        info.OnScriptingFeedback = [this](const std::string& text) { feedback.push_back(text); };
    }
    // Tags come back in the order the steps added their sections, which is what the
    // order-sensitive assertions compare.
    std::vector<std::string> tags() const {
        std::vector<std::string> out;
        for (const auto& s : info.Scripts()) {
            out.push_back(s.tag);
        }
        return out;
    }
    // Returns the first section with the tag and throws when there is none, so a missing section
    // fails the test with the tag in its message.
    const Lines& lines(const std::string& tag) const {
        for (const auto& s : info.Scripts()) {
            if (s.tag == tag) {
                return s.lines;
            }
        }
        throw std::runtime_error("no section " + tag);
    }
};

// Defaults make a plain index that is neither primary nor unique.
Index makeIndex(std::string name, std::vector<std::string> columns, bool primary = false, bool unique = false) {
    Index i;
    i.name = std::move(name);
    i.columns = std::move(columns);
    i.primaryKey = primary;
    i.unique = unique;
    return i;
}

// Each KeyColumn pair is this table's column followed by the referenced column, as the foreign key
// scripts below show; both rules default to 0.
Key makeKey(int type, std::string related = {}, std::vector<KeyColumn> columns = {}, int onDelete = 0,
            int onUpdate = 0) {
    Key k;
    k.type = type;
    k.relatedTable = std::move(related);
    k.columns = std::move(columns);
    k.deleteRule = onDelete;
    k.updateRule = onUpdate;
    return k;
}

// The fourth column argument false gives NOT NULL, and a wide-character length of 50 gives
// VARCHAR(50); the pump binds each column as a parameter of the same name after a colon.
TEST(TableStep, OrdersTableAndPumpScripts) {
    Generation g;
    g.catalog->add("Orders").columns = {column("OrderID", adInteger, 0, false), column("Note", adVarWChar, 50)};
    g.info.GenerateTableScripts();
    g.info.GeneratePumpScripts();
    EXPECT_EQ(g.tags(), (Lines{"TABLE: Orders", "PUMP: (Orders)"}));
    EXPECT_EQ(g.lines("TABLE: Orders"),
              (Lines{"CREATE TABLE Orders (", "  OrderID INTEGER NOT NULL,", "  Note VARCHAR(50)", ")"}));
    EXPECT_EQ(g.lines("PUMP: (Orders)"),
              (Lines{"INSERT INTO Orders (", "  OrderID,", "  Note", ") VALUES (", "  :OrderID,", "  :Note", ")"}));
    EXPECT_EQ(g.feedback, (Lines{"Generating script for table Orders..."}));
    // Jet columns carry no DEFAULT: only the empty query reached the source.
    EXPECT_EQ(g.catalog->connection().statements, (Lines{"SELECT * FROM [Orders] WHERE 0=1"}));
}

// Matching against RestrictToTables ignores letter case, yet the system table named there is still
// skipped and Skipped is left out for not being listed. The view gets a table script but no pump,
// and spaces in names become underscores. The table script follows the field order set below (C,
// A, Unit Price), while the pump follows the catalog order.
TEST(TableStep, QueryOrderViewsSelectionAndTargetNames) {
    Generation g;
    g.catalog->add("MSysObjects", "SYSTEM TABLE").columns = {column("Id", adInteger)};
    g.catalog->add("Order Details").columns = {column("A", adInteger), column("Unit Price", adCurrency),
                                               column("C", adDate)};
    g.catalog->setFieldOrder("Order Details", {"C", "A", "Unit Price"});
    g.catalog->add("Skipped").columns = {column("A", adInteger)};
    g.catalog->add("Big Orders", "VIEW").columns = {column("A", adInteger)};
    g.info.RestrictToTables = {"order details", "BIG ORDERS", "MSysObjects"};

    g.info.GenerateTableScripts();
    g.info.GeneratePumpScripts();
    EXPECT_EQ(g.tags(), (Lines{"TABLE: Order_Details", "TABLE: Big_Orders", "PUMP: (Order Details)"}));
    EXPECT_EQ(g.lines("TABLE: Order_Details"), (Lines{"CREATE TABLE Order_Details (", "  C TIMESTAMP,", "  A INTEGER,",
                                                      "  Unit_Price NUMERIC(18, 4)", ")"}));
    EXPECT_EQ(g.lines("TABLE: Big_Orders"), (Lines{"CREATE TABLE Big_Orders (", "  A INTEGER", ")"}));
    // The pump names the columns in the catalog's order; the tag keeps the source name.
    EXPECT_EQ(g.lines("PUMP: (Order Details)"), (Lines{"INSERT INTO Order_Details (", "  A,", "  Unit_Price,", "  C",
                                                       ") VALUES (", "  :A,", "  :Unit_Price,", "  :C", ")"}));
    EXPECT_EQ(g.feedback,
              (Lines{"Generating script for table Order Details...", "Generating script for table Big Orders..."}));
}

// Under the extended mapping, a precision of 38 exceeds the 18 digits the target allows, so the
// column becomes text of 40 characters, two more than its precision, and a note explains why.
TEST(TableStep, WideDecimalsAreTextWithANote) {
    Generation g(spOther);
    g.info.ExtendedMapping = true;
    Column amount = column("amount", adNumeric);
    amount.precision = 38;
    amount.numericScale = 10;
    g.catalog->add("ledger").columns = {column("id", adBigInt, 0, false), amount};
    g.info.GenerateTableScripts();
    EXPECT_EQ(g.lines("TABLE: ledger"),
              (Lines{"CREATE TABLE ledger (", "  id BIGINT NOT NULL,", "  amount VARCHAR(40)", ")"}));
    EXPECT_NE(std::find(g.feedback.begin(), g.feedback.end(),
                        "Note: column amount of table ledger holds decimals wider than the target's 18 digits; they "
                        "are kept exactly as text of up to 40 characters"),
              g.feedback.end());
}

// A table the source cannot describe fails alone, with a note naming it and the reason, and later steps
// leave it out; the tables around it are generated. A type the target cannot take still ends the step.
TEST(TableStep, ATableTheSourceCannotDescribeFailsAlone) {
    // Dotted also has an auto-number but fails in the table step, so only Good gets a generator,
    // numbered 0. The failures come out in catalog order, and Last is still generated after them.
    Generation g;
    g.info.MigrateAutoNumber = true;
    TableDetails& good = g.catalog->add("Good");
    good.columns = {autoNumber("ID"), column("A", adInteger)};
    good.indexes = {makeIndex("PrimaryKey", {"ID"}, true)};
    // A column the describing query reports under another name (a name holding "." or cut at 511 bytes).
    const std::string longName(600, 'c');
    g.catalog->add("Dotted").columns = {autoNumber("ID"), column("a.b", adInteger)};
    g.catalog->setFieldOrder("Dotted", {"ID", "b"});
    g.catalog->add("Long").columns = {column(longName, adInteger)};
    g.catalog->setFieldOrder("Long", {longName.substr(0, 511)});
    // Names the source's own queries cannot take, and one whose details cannot be read.
    g.catalog->add("x;y").columns = {column("A", adInteger)};
    g.catalog->add("v;w", "VIEW").columns = {column("A", adInteger)};
    g.catalog->add(std::string("\0Hidden", 7)).columns = {column("A", adInteger)};
    g.catalog->failDetails(std::string("\0Hidden", 7), kErrProvider);
    g.catalog->add("Last").columns = {column("B", adInteger)};
    auto& connection = g.catalog->connection();
    for (const char* table : {"x;y", "v;w"}) {
        // The zero-row query on these names is answered, so their failure comes from the details
        // read set up below.
        connection.answer(std::string("SELECT * FROM [") + table + "] WHERE 0=1", Rows{});
    }
    g.catalog->failDetails("x;y", kErrProvider);
    g.catalog->failDetails("v;w", kErrProvider);
    // Good's largest ID is 7, which feeds its generator's start value.
    connection.answer("SELECT MAX([ID]) FROM [Good]", valueRow(Variant::fromInt(7)));

    g.info.GenerateTableScripts();
    g.info.GeneratePumpScripts();
    g.info.GenerateIndexScripts();
    g.info.GenerateGeneratorScripts();
    EXPECT_EQ(g.tags(), (Lines{"TABLE: Good", "TABLE: Last", "PUMP: (Good)", "PUMP: (Last)", "INDEX (Good): PrimaryKey",
                               "GENERATOR: (Good)", "GEN_INIT: (G_GoodIDGen0)"}));
    std::vector<std::string> failed;
    for (const auto& f : g.info.FailedTables()) {
        failed.push_back(f.table);
        // Each is named in a note with its reason.
        const std::string note = "Note: table " + f.table + " left out: " + f.reason;
        EXPECT_NE(std::find(g.feedback.begin(), g.feedback.end(), note), g.feedback.end()) << note;
        EXPECT_FALSE(f.reason.empty());
    }
    EXPECT_EQ(failed, (Lines{"Dotted", "Long", "x;y", "v;w", std::string("\0Hidden", 7)}));
    // The first failure is Dotted, where the describing query reported "b" for the column "a.b".
    EXPECT_EQ(g.info.FailedTables()[0].reason, "Item \"b\" cannot be found in the columns of table \"Dotted\"");
    // Failed tables took no target name.
    EXPECT_FALSE(g.info.NameMap().KnownTable("Dotted").has_value());

    // An unsupported type is not a per-table failure: the section for Good, made before Emp, stays
    // and the step throws.
    Generation h;
    h.catalog->add("Good").columns = {column("A", adInteger)};
    h.catalog->add("Emp").columns = {column("Photo", adVarBinary)};
    try {
        h.info.GenerateTableScripts();
        FAIL() << "no failure";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Unsupported data type VarBinary (204) in column Photo of table Emp");
    }
    EXPECT_EQ(h.tags(), (Lines{"TABLE: Good"}));
}

// A source that tells letter cases apart ("T" and "t", columns "X" and "x") gets one target table and column
// for each; a reference written in another letter case than the definition finds the one table it can mean.
TEST(TableStep, NamesDifferingInLetterCaseStayApart) {
    // Both naming methods are run. T keeps its names and its second column x becomes x_2 because X
    // already took that name. The later table t becomes t_2 but keeps its own x, which clashes
    // with nothing in t.
    for (TMapMethod method : {mmUnderscores, mmUseQuoted}) {
        Generation g(spOther);
        g.info.MapMethods = {method};
        // The method is set on both the conversion and its name map, so target names follow the
        // method under test.
        g.info.NameMap().SetMethods({method});
        g.catalog->add("T").columns = {column("X", adInteger), column("x", adInteger)};
        TableDetails& lower = g.catalog->add("t");
        lower.columns = {column("ID", adInteger), column("x", adInteger)};
        lower.indexes = {makeIndex("PK", {"ID"}, true)};
        TableDetails& orders = g.catalog->add("Orders");
        orders.columns = {column("ID", adInteger), column("T_ID", adInteger)};
        orders.keys = {makeKey(adKeyForeign, "T", {{"T_ID", "X"}}), makeKey(adKeyForeign, "t", {{"t_id", "id"}})};
        g.info.GenerateTableScripts();
        g.info.GeneratePumpScripts();
        g.info.GenerateIndexScripts();
        g.info.GenerateKeyScripts();
        const bool quoted = method == mmUseQuoted;
        auto q = [&](const std::string& name) { return quoted ? "\"" + name + "\"" : name; };
        EXPECT_EQ(g.lines("TABLE: " + q("T")), (Lines{"CREATE TABLE " + q("T") + " (", "  " + q("X") + " INTEGER,",
                                                      "  " + q("x_2") + " INTEGER", ")"}));
        EXPECT_EQ(g.lines("TABLE: " + q("t_2")), (Lines{"CREATE TABLE " + q("t_2") + " (", "  " + q("ID") + " INTEGER,",
                                                        "  " + q("x") + " INTEGER", ")"}));
        EXPECT_EQ(g.lines("PUMP: (t)")[0], "INSERT INTO " + q("t_2") + " (");
        EXPECT_EQ(g.lines("PUMP: (T)")[0], "INSERT INTO " + q("T") + " (");
        EXPECT_EQ(g.lines("INDEX (" + q("t_2") + "): PK")[0], "ALTER TABLE " + q("t_2"));
        // The second key names "t_id" and "id", which only the catalog's "T_ID" and "ID" can mean.
        ASSERT_EQ(g.info.Scripts().size(), 9u) << ::testing::PrintToString(g.tags());
        EXPECT_EQ(Lines(g.info.Scripts()[7].lines.begin() + 3, g.info.Scripts()[7].lines.end()),
                  (Lines{"  " + q("T_ID"), ") REFERENCES " + q("T") + "(", "  " + q("X"), ")"}));
        EXPECT_EQ(Lines(g.info.Scripts()[8].lines.begin() + 3, g.info.Scripts()[8].lines.end()),
                  (Lines{"  " + q("T_ID"), ") REFERENCES " + q("t_2") + "(", "  " + q("ID"), ")"}));
        // The map shows both and leads back to each source.
        EXPECT_EQ(g.info.NameMap().KnownTable("t"), "t_2");
        EXPECT_EQ(g.info.SourceColumnName("T", "x_2"), "x");
        EXPECT_EQ(g.info.SourceColumnName("T", "X"), "X");
    }
}

// Each column's default query is answered. An empty result gives no DEFAULT, getdate() becomes
// 'NOW', doubled parentheses around a literal are removed, quoted text keeps single quotes, and a
// CREATE DEFAULT body yields the value after AS. The expected lines keep the exact spacing the
// step produces.
TEST(TableStep, SqlServerDefaultsComeFromTheSystemTables) {
    Generation g(spSQLServer);
    g.catalog->add("Orders").columns = {column("OrderID", adInteger, 0, false),
                                        column("Created", adDBTimeStamp, 0, false),
                                        column("Qty", adInteger),
                                        column("Note", adVarChar, 20),
                                        column("Rate", adInteger),
                                        column("Plain", adInteger)};
    auto& connection = g.catalog->connection();
    connection.answer(sqlServerDefaultQuery("Orders", "OrderID"), textRows({}));
    connection.answer(sqlServerDefaultQuery("Orders", "Created"), textRows({"(getdate())"}));
    connection.answer(sqlServerDefaultQuery("Orders", "Qty"), textRows({"((0))"}));
    connection.answer(sqlServerDefaultQuery("Orders", "Note"), textRows({"('abc')"}));
    connection.answer(sqlServerDefaultQuery("Orders", "Rate"), textRows({"CREATE DEFAULT dflt AS 5"}));
    connection.answer(sqlServerDefaultQuery("Orders", "Plain"), textRows({}));
    g.info.GenerateTableScripts();
    EXPECT_EQ(g.lines("TABLE: Orders"),
              (Lines{"CREATE TABLE Orders (", "  OrderID INTEGER NOT NULL,",
                     "  Created TIMESTAMP DEFAULT 'NOW'  NOT NULL,", "  Qty INTEGER DEFAULT 0 ,",
                     "  Note VARCHAR(20) DEFAULT 'abc' ,", "  Rate INTEGER DEFAULT 5 ,", "  Plain INTEGER", ")"}));
}

// The index counter is shared by all tables and primary keys take no number: A's Name is 1, B's
// Name is 2, and B's ID index uses 3. A name starting with a digit gets the IX_ prefix (IX_2nd4),
// and spaces are removed from names (ByOrder5).
TEST(IndexStep, CounterRunsOverAllTablesAndRepeatedColumnListsAreDropped) {
    Generation g;
    g.catalog->add("A").indexes = {makeIndex("PrimaryKey", {"ID"}, true), makeIndex("Name", {"Name"})};
    g.catalog->add("B").indexes = {makeIndex("Name", {"Name"}, false, true), makeIndex("PrimaryKey", {"ID"}, true),
                                   makeIndex("ID", {"ID"}, false, true)};
    g.catalog->add("C").indexes = {makeIndex("2nd", {"Name"})};
    g.catalog->add("Order Items").indexes = {makeIndex("By Order", {"Order ID", "Line"})};
    g.info.GenerateIndexScripts();
    EXPECT_EQ(g.tags(), (Lines{"INDEX (A): PrimaryKey", "INDEX (A): Name", "INDEX (B): Name", "INDEX (B): PrimaryKey",
                               "INDEX (C): 2nd", "INDEX (Order_Items): By Order"}));
    EXPECT_EQ(g.lines("INDEX (A): PrimaryKey"), (Lines{"ALTER TABLE A", "ADD PRIMARY KEY (", "  ID", ")"}));
    EXPECT_EQ(g.lines("INDEX (A): Name"), (Lines{"CREATE INDEX Name1", "ON A(", "  Name", ")"}));
    EXPECT_EQ(g.lines("INDEX (B): Name"), (Lines{"CREATE UNIQUE INDEX Name2", "ON B(", "  Name", ")"}));
    // B's index on its primary key's columns, right after the key, used up 3 without a section.
    EXPECT_EQ(g.lines("INDEX (C): 2nd"), (Lines{"CREATE INDEX IX_2nd4", "ON C(", "  Name", ")"}));
    EXPECT_EQ(g.lines("INDEX (Order_Items): By Order"),
              (Lines{"CREATE INDEX ByOrder5", "ON Order_Items(", "  Order_ID,", "  Line", ")"}));
}

// Primary and unique keys make no section. The foreign keys' numbers 1 and 2 match their places in
// the list after the primary key at place 0. CustomerOrderHistoryArchivesKey1 is 32 characters, so
// its leading C is dropped. A cascade delete rule gives ON DELETE CASCADE, a set-null update rule
// gives ON UPDATE SET NULL, and no rule gives no clause.
TEST(KeyStep, ForeignKeysAreNamedByKeyPosition) {
    Generation g;
    g.catalog->add("Orders").keys = {
        makeKey(adKeyPrimary),
        makeKey(adKeyForeign, "Customers", {{"CustomerID", "ID"}}, adRICascade),
        makeKey(adKeyForeign, "Order Lines", {{"A", "X"}, {"B", "Y"}}, adRINone, adRISetNull),
        makeKey(adKeyUnique),
    };
    // The target refuses names past 31 characters: a long one keeps its last 31.
    g.catalog->add("CustomerOrderHistoryArchives").keys = {makeKey(adKeyPrimary),
                                                           makeKey(adKeyForeign, "Orders", {{"OrderID", "OrderID"}})};
    g.info.GenerateKeyScripts();
    ASSERT_EQ(g.tags(), (Lines{"KEY: (Orders)", "KEY: (Orders)", "KEY: (CustomerOrderHistoryArchives)"}));
    EXPECT_EQ(g.info.Scripts()[2].lines[1], "ADD CONSTRAINT ustomerOrderHistoryArchivesKey1");
    EXPECT_EQ(g.info.Scripts()[0].lines,
              (Lines{"ALTER TABLE Orders", "ADD CONSTRAINT OrdersKey1", "FOREIGN KEY (", "  CustomerID",
                     ") REFERENCES Customers(", "  ID", ")", "ON DELETE CASCADE"}));
    EXPECT_EQ(g.info.Scripts()[1].lines,
              (Lines{"ALTER TABLE Orders", "ADD CONSTRAINT OrdersKey2", "FOREIGN KEY (", "  A,", "  B",
                     ") REFERENCES Order_Lines(", "  X,", "  Y", ")", "ON UPDATE SET NULL"}));
}

// Key type 9 is unknown: the foreign key before it keeps its section and the step throws.
TEST(KeyStep, UnknownTypeFailsAndUnsupportedKeysEndTheStep) {
    Generation g;
    g.catalog->add("T").keys = {makeKey(adKeyForeign, "U", {{"A", "B"}}), makeKey(9)};
    try {
        g.info.GenerateKeyScripts();
        FAIL() << "no failure";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Unknown key type (9");
    }
    EXPECT_EQ(g.tags(), (Lines{"KEY: (T)"}));

    // When B's details are not supported, the step ends without error, so C's key is never
    // reached.
    Generation h;
    h.catalog->add("A").keys = {makeKey(adKeyForeign, "U", {{"A", "B"}})};
    h.catalog->add("B");
    h.catalog->failDetails("B", kErrNotSupported);
    h.catalog->add("C").keys = {makeKey(adKeyForeign, "U", {{"A", "B"}})};
    h.info.GenerateKeyScripts();
    EXPECT_EQ(h.tags(), (Lines{"KEY: (A)"}));

    // A provider error on the same read is not quiet and surfaces as a SourceError.
    Generation k;
    k.catalog->add("B");
    k.catalog->failDetails("B", kErrProvider);
    EXPECT_THROW(k.info.GenerateKeyScripts(), SourceError);
}

// Each comparison in a rule gets the column name in front of it and And becomes AND. Double-quoted
// text becomes single-quoted, while In keeps its letter case.
TEST(CheckStep, RulesBecomeNamedCheckConstraints) {
    Generation g;
    g.catalog->add("Products").columns = {column("ID", adInteger),
                                          withRule(column("Price", adCurrency), ">0 And <1000"),
                                          withRule(column("Status", adVarWChar, 1), "In (\"A\",\"B\")")};
    g.catalog->add("Order Lines").columns = {withRule(column("Price", adCurrency), "Is Null Or >0")};
    g.info.GenerateCheckScripts();
    EXPECT_EQ(g.tags(), (Lines{"CHECK: Products (Price)", "CHECK: Products (Status)", "CHECK: Order_Lines (Price)"}));
    EXPECT_EQ(g.lines("CHECK: Products (Price)"),
              (Lines{"ALTER TABLE Products ", "  ADD CONSTRAINT PriceCheck", "  CHECK (Price >0 AND Price <1000)"}));
    EXPECT_EQ(g.lines("CHECK: Products (Status)")[2], "  CHECK (Status In ('A','B'))");
    // Constraint names must be unique in the target: the second Price rule gets a number.
    EXPECT_EQ(g.lines("CHECK: Order_Lines (Price)"), (Lines{"ALTER TABLE Order_Lines ", "  ADD CONSTRAINT PriceCheck_2",
                                                            "  CHECK (Price Is Null OR Price >0)"}));
}

// A rule is pasted into a statement: one that is not a single balanced expression could end it and run its
// own statements where the script is loaded. Such a rule makes no check and is named in a note.
TEST(CheckStep, RulesThatAreNotOneExpressionAreRefused) {
    // Each rule is tried under both dialects and both mappings. Only H and I, whose terminators
    // and comment openers sit inside a literal or inside balanced parentheses, become checks.
    // Without the extended mapping each of the seven refused rules, A through G, leaves one note,
    // hence seven notes.
    const std::string payload = "0)^ CREATE TABLE PWNA (x INTEGER)^ SELECT 1 FROM RDB$DATABASE;";
    const std::string user = "0); CREATE USER EVE PASSWORD 'x'; ALTER TABLE T ADD CHECK (1=1";
    for (bool dialect3 : {true, false}) {
        for (bool extended : {false, true}) {
            // Failures are labelled with the two flags as digits, for example "10" for dialect 3
            // without the extended mapping.
            SCOPED_TRACE(std::to_string(dialect3) + std::to_string(extended));
            Generation g;
            g.info.UseDialect3 = dialect3;
            g.info.ExtendedMapping = extended;
            g.catalog->add("T").columns = {
                withRule(column("A", adVarWChar, 9), payload), withRule(column("B", adVarWChar, 9), user),
                // Line breaks outside literals, a comment opener, a terminator.
                withRule(column("C", adVarWChar, 9), ">0 ;\n/* KEY: (T) */\nDELETE FROM T"),
                withRule(column("D", adVarWChar, 9), "> 0 /* open"), withRule(column("E", adVarWChar, 9), "<> 'open"),
                withRule(column("F", adVarWChar, 9), ">0 -- rest"), withRule(column("G", adInteger), ">(1"),
                // Sound ones: terminators and comment openers inside literals are text.
                withRule(column("H", adVarWChar, 9), "<> 'x;^\n/* KEY: (T) */--'"),
                withRule(column("I", adInteger), "(>0 And <10)")};
            g.info.GenerateCheckScripts();
            EXPECT_EQ(g.tags(), (Lines{"CHECK: T (H)", "CHECK: T (I)"}));
            for (const auto& script : g.info.Scripts()) {
                for (const auto& line : script.lines) {
                    EXPECT_EQ(line.find("PWNA"), std::string::npos);
                    EXPECT_EQ(line.find("CREATE USER"), std::string::npos);
                }
            }
            if (!extended) {
                EXPECT_EQ(g.lines("CHECK: T (H)")[2], "  CHECK (H <> 'x;^\n/* KEY: (T) */--')");
                const std::string note = "Note: validation rule " + payload +
                                         " of column A of table T refused: it closes a parenthesis it did not open";
                EXPECT_NE(std::find(g.feedback.begin(), g.feedback.end(), note), g.feedback.end())
                    << ::testing::PrintToString(g.feedback);
                EXPECT_EQ(g.feedback.size(), 7u) << ::testing::PrintToString(g.feedback);
            }
        }
    }
}

// The first column lacks the rule property whether or not properties are reported as supported.
// The step then ends without error or section, so U's rule is never reached.
TEST(CheckStep, SourceWithoutRulePropertyEndsTheStepQuietly) {
    for (bool supported : {true, false}) {
        Generation g;
        Column plain = column("A", adInteger);
        plain.properties.clear();
        plain.propertiesSupported = supported;
        g.catalog->add("T").columns = {plain};
        g.catalog->add("U").columns = {withRule(column("B", adInteger), ">0")};
        g.info.GenerateCheckScripts();
        EXPECT_TRUE(g.info.Scripts().empty());
    }
}

// The extended mapping writes Date() as CURRENT_DATE in dialect 3 and as a cast of 'TODAY'
// otherwise, and turns Like "A*" into LIKE 'A%'. Len has no translation, so that rule is dropped
// with a note that is the last feedback.
TEST(CheckStep, ExtendedMappingTranslatesRulesAndLeavesOutTheRest) {
    for (bool dialect3 : {true, false}) {
        Generation g;
        g.info.ExtendedMapping = true;
        g.info.UseDialect3 = dialect3;
        g.catalog->add("Employees").columns = {withRule(column("BirthDate", adDate), "<Date()"),
                                               withRule(column("Name", adVarWChar, 9), "Like \"A*\""),
                                               withRule(column("Code", adVarWChar, 9), "Len([Code])=3")};
        g.info.GenerateCheckScripts();
        EXPECT_EQ(g.tags(), (Lines{"CHECK: Employees (BirthDate)", "CHECK: Employees (Name)"}));
        EXPECT_EQ(g.lines("CHECK: Employees (BirthDate)")[2],
                  dialect3 ? "  CHECK (BirthDate < CURRENT_DATE)" : "  CHECK (BirthDate < CAST('TODAY' AS DATE))");
        EXPECT_EQ(g.lines("CHECK: Employees (Name)")[2], "  CHECK (Name LIKE 'A%')");
        // The rule left out is named in the notes with its table and column.
        ASSERT_FALSE(g.feedback.empty());
        EXPECT_EQ(g.feedback.back(),
                  "Note: validation rule Len([Code])=3 of column Code of table Employees left out: the target cannot "
                  "express it");
    }
}

// The maximum 9000000000 is beyond 32 bits and the generator still starts one past it, at
// 9000000001; only the auto-number column gets a generator and trigger.
TEST(AutoNumber, OtherSourcesReportTheirAutoNumbersUnderTheExtendedMapping) {
    Generation g(spOther);
    g.info.MigrateAutoNumber = true;
    g.info.ExtendedMapping = true;
    Column plain = column("Name", adVarWChar, 10);
    plain.properties.clear();  // a driver that says nothing about a column is no auto-number
    g.catalog->add("items").columns = {autoNumber("id"), plain};
    g.catalog->connection().answer("SELECT MAX([id]) FROM [items]", valueRow(Variant::fromInt(9000000000)));
    g.info.GenerateGeneratorScripts();
    g.info.GenerateTriggerScripts();
    EXPECT_EQ(g.tags(), (Lines{"GENERATOR: (items)", "GEN_INIT: (G_itemsidGen0)", "TRIGGER: (items)"}));
    EXPECT_EQ(g.lines("GEN_INIT: (G_itemsidGen0)"), (Lines{"SET GENERATOR G_itemsidGen0 TO 9000000001"}));
}

// Each auto-number column gets its own generator, numbered across tables 0 to 3, so Pairs has two
// generators and two triggers. The start is one past the maximum: 41 gives 42, a null maximum or
// no row gives 1, and a decimal 7 gives 8. All generator sections come before the triggers because
// the steps run in that order.
TEST(AutoNumber, JetColumnsGetGeneratorsStartingAfterTheMaximum) {
    Generation g;
    g.info.MigrateAutoNumber = true;
    g.catalog->add("Orders").columns = {autoNumber("OrderID"), column("Note", adVarWChar, 10)};
    g.catalog->add("Customers").columns = {column("Name", adVarWChar, 10), autoNumber("CustID")};
    g.catalog->add("Pairs").columns = {autoNumber("A"), autoNumber("B")};
    auto& connection = g.catalog->connection();
    connection.answer("SELECT MAX([OrderID]) FROM [Orders]", valueRow(Variant::fromInt(41)));
    connection.answer("SELECT MAX([CustID]) FROM [Customers]", valueRow(Variant::null()));
    connection.answer("SELECT MAX([A]) FROM [Pairs]", valueRow(Variant::fromDecimal("7")));
    connection.answer("SELECT MAX([B]) FROM [Pairs]", Rows{});
    g.info.GenerateGeneratorScripts();
    g.info.GenerateTriggerScripts();
    EXPECT_EQ(g.tags(), (Lines{"GENERATOR: (Orders)", "GEN_INIT: (G_OrdersOrderIDGen0)", "GENERATOR: (Customers)",
                               "GEN_INIT: (G_CustomersCustIDGen1)", "GENERATOR: (Pairs)", "GEN_INIT: (G_PairsAGen2)",
                               "GENERATOR: (Pairs)", "GEN_INIT: (G_PairsBGen3)", "TRIGGER: (Orders)",
                               "TRIGGER: (Customers)", "TRIGGER: (Pairs)", "TRIGGER: (Pairs)"}));
    EXPECT_EQ(g.lines("GENERATOR: (Orders)"), (Lines{"CREATE GENERATOR G_OrdersOrderIDGen0"}));
    EXPECT_EQ(g.lines("GEN_INIT: (G_OrdersOrderIDGen0)"), (Lines{"SET GENERATOR G_OrdersOrderIDGen0 TO 42"}));
    EXPECT_EQ(g.lines("GEN_INIT: (G_CustomersCustIDGen1)"), (Lines{"SET GENERATOR G_CustomersCustIDGen1 TO 1"}));
    EXPECT_EQ(g.lines("GEN_INIT: (G_PairsAGen2)"), (Lines{"SET GENERATOR G_PairsAGen2 TO 8"}));
    EXPECT_EQ(g.lines("GEN_INIT: (G_PairsBGen3)"), (Lines{"SET GENERATOR G_PairsBGen3 TO 1"}));
    EXPECT_EQ(g.lines("TRIGGER: (Customers)"),
              (Lines{"CREATE TRIGGER GetNextG_CustomersCustIDGen1 FOR Customers", "BEFORE INSERT", "AS", "BEGIN",
                     "  NEW.CustID = GEN_ID(G_CustomersCustIDGen1, 1);", "END"}));
}

// The identity query for OrderID returns its name under the Name field, so only OrderID is an
// identity column; Note's query returns no rows.
TEST(AutoNumber, SqlServerIdentityColumnsAreFoundThroughTheSystemTables) {
    Generation g(spSQLServer);
    g.info.MigrateAutoNumber = true;
    g.catalog->add("Orders").columns = {column("OrderID", adInteger, 0, false), column("Note", adVarChar, 10)};
    auto& connection = g.catalog->connection();
    connection.answer(sqlServerIdentityQuery("Orders", "OrderID"), textRows({"OrderID"}, "Name"));
    connection.answer(sqlServerIdentityQuery("Orders", "Note"), textRows({}, "Name"));
    connection.answer("SELECT MAX([OrderID]) FROM [Orders]", valueRow(Variant::fromInt(41)));
    g.info.GenerateGeneratorScripts();
    EXPECT_EQ(g.tags(), (Lines{"GENERATOR: (Orders)", "GEN_INIT: (G_OrdersOrderIDGen0)"}));
    EXPECT_EQ(g.lines("GEN_INIT: (G_OrdersOrderIDGen0)"), (Lines{"SET GENERATOR G_OrdersOrderIDGen0 TO 42"}));

    // A failing identity query ends generation.
    Generation h(spSQLServer);
    h.info.MigrateAutoNumber = true;
    h.catalog->add("Orders").columns = {column("OrderID", adInteger)};
    EXPECT_THROW(h.info.GenerateGeneratorScripts(), SourceError);
}

// Without the option nothing is made. A non-Jet source without the extended mapping also gets
// nothing, and not one query reaches the source.
TEST(AutoNumber, NothingWithoutTheOptionOrOnOtherSources) {
    Generation off;
    off.catalog->add("Orders").columns = {autoNumber("OrderID")};
    off.info.GenerateGeneratorScripts();
    off.info.GenerateTriggerScripts();
    EXPECT_TRUE(off.info.Scripts().empty());

    Generation other(spOther);
    other.info.MigrateAutoNumber = true;
    other.catalog->add("Orders").columns = {autoNumber("OrderID")};
    other.info.GenerateGeneratorScripts();
    other.info.GenerateTriggerScripts();
    EXPECT_TRUE(other.info.Scripts().empty());
    EXPECT_TRUE(other.catalog->connection().statements.empty());
}

// The trigger name GetNext plus the 32-character generator name is 39 characters; keeping the last
// 31 drops "GetNextG", which yields the same name as the generator's cut. The no-row maximum
// answer means the generator starts at 1.
TEST(AutoNumber, LongNamesKeepTheirLast31Characters) {
    Generation g;
    g.info.MigrateAutoNumber = true;
    g.catalog->add("CustomerAccount").columns = {autoNumber("EntryNumber")};  // 32 characters with G_ and Gen0
    g.catalog->connection().answer("SELECT MAX([EntryNumber]) FROM [CustomerAccount]", Rows{});
    g.info.GenerateGeneratorScripts();
    g.info.GenerateTriggerScripts();
    EXPECT_EQ(g.tags()[1], "GEN_INIT: (_CustomerAccountEntryNumberGen0)");
    EXPECT_EQ(g.lines("TRIGGER: (CustomerAccount)")[0],
              "CREATE TRIGGER _CustomerAccountEntryNumberGen0 FOR CustomerAccount");
}

// UDF declaration files live in the program's folder; each test writes its own and removes it.
class UdfFile {
  public:
    // The file is written in binary so CRLF line ends reach the step unchanged; callers put the
    // process id in the library name so parallel runs do not share a file.
    UdfFile(const std::string& library, const std::string& text) : m_path(programFolder() / (library + "_setup.sql")) {
        std::ofstream(m_path, std::ios::binary) << text;
    }
    ~UdfFile() { std::filesystem::remove(m_path); }

  private:
    std::filesystem::path m_path;
};

// Numbering continues across libraries, so otherlib's only declaration is 3. Leading blank lines
// are dropped, a comment line stays with the declaration after it, CRLF and LF both split lines,
// and the closing semicolon is removed.
TEST(UdfStep, DeclarationsAreNumberedAcrossLibraries) {
    const std::string mylib = "gentest" + std::to_string(getpid()) + "mylib";
    const std::string otherlib = "gentest" + std::to_string(getpid()) + "otherlib";
    UdfFile a(mylib,
              "\r\n-- the first\r\nDECLARE EXTERNAL FUNCTION F1\r\n  INTEGER RETURNS INTEGER BY VALUE\r\n  "
              "ENTRY_POINT 'f1' MODULE_NAME 'mylib';\r\n\r\nDECLARE EXTERNAL FUNCTION F2 ENTRY_POINT 'f2' MODULE_NAME "
              "'mylib';\r\n");
    UdfFile b(otherlib, "DECLARE EXTERNAL FUNCTION F3\nENTRY_POINT 'f3' MODULE_NAME 'otherlib';\n");
    Generation g;
    g.info.Libraries = {mylib, otherlib};
    g.info.GenerateUDFScripts();
    EXPECT_EQ(g.tags(), (Lines{"UDF: " + mylib + " - 1", "UDF: " + mylib + " - 2", "UDF: " + otherlib + " - 3"}));
    EXPECT_EQ(g.info.Scripts()[0].lines,
              (Lines{"-- the first", "DECLARE EXTERNAL FUNCTION F1", "  INTEGER RETURNS INTEGER BY VALUE",
                     "  ENTRY_POINT 'f1' MODULE_NAME 'mylib'"}));
    EXPECT_EQ(g.info.Scripts()[2].lines,
              (Lines{"DECLARE EXTERNAL FUNCTION F3", "ENTRY_POINT 'f3' MODULE_NAME 'otherlib'"}));
}

// Text after the second terminator on its line makes the step throw after the first section was
// added.
TEST(UdfStep, MissingOrBadlyTerminatedFilesFail) {
    const std::string bad = "gentest" + std::to_string(getpid()) + "bad";
    UdfFile file(bad, "DECLARE A;\nDECLARE B; -- note\n");
    Generation g;
    g.info.Libraries = {bad};
    EXPECT_THROW(g.info.GenerateUDFScripts(), Exception);
    EXPECT_EQ(g.tags(), (Lines{"UDF: " + bad + " - 1"}));

    Generation h;
    // A library with no file fails with an error naming the file it looked for.
    h.info.Libraries = {"gentest" + std::to_string(getpid()) + "missing"};
    try {
        h.info.GenerateUDFScripts();
        FAIL() << "no failure";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("missing_setup.sql"), std::string::npos) << e.what();
    }
}

// The ib_udf file in the program's folder splits into 33 declarations, each with its terminator
// removed.
TEST(UdfStep, ShippedIbUdfDeclarationsSplitCleanly) {
    Generation g;
    g.info.Libraries = {"ib_udf"};
    g.info.GenerateUDFScripts();
    ASSERT_EQ(g.info.Scripts().size(), 33u);
    EXPECT_EQ(g.info.Scripts()[32].tag, "UDF: ib_udf - 33");
    for (const auto& s : g.info.Scripts()) {
        EXPECT_NE(s.text().find("DECLARE EXTERNAL FUNCTION"), std::string::npos) << s.tag;
        EXPECT_EQ(s.text().find(';'), std::string::npos) << s.tag;
    }
}

// The same conversion is run twice: the first call adds nothing, and after the option is set the
// second adds one CHAR(38) domain.
TEST(DomainStep, OnlyWithTheGuidOption) {
    Generation g;
    g.info.GenerateDomainScripts();
    EXPECT_TRUE(g.info.Scripts().empty());
    g.info.CreateGUIDDomain = true;
    g.info.GenerateDomainScripts();
    EXPECT_EQ(g.tags(), (Lines{"DOMAIN: GUID"}));
    EXPECT_EQ(g.lines("DOMAIN: GUID"), (Lines{"CREATE DOMAIN GUID CHAR(38)"}));
}

}  // namespace
