// The ODBC backend against real SQLite files read through the SQLite3 ODBC driver, opened on the driver's own
// connection string: a connection text that names the driver goes to the native reader instead.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "source/ConnectionText.h"
#include "source/Source.h"
#include "source/odbc/OdbcBackend.h"
#include "source/odbc/OdbcConnectionString.h"
#include "source/odbc/OdbcHandle.h"
#include "support/Sqlite.h"
#include "support/TempFolder.h"

using namespace tessel::source;
using tessel::testing::makeSqlite;
using tessel::testing::sqliteConnection;
using tessel::testing::TempFolder;

namespace {

// Row 1 fills every column, with balance and big holding numbers a double cannot carry exactly.
// Row 2 gives only a name, so id comes from AUTOINCREMENT, city takes its default 'Köln' and every
// other column stays NULL. orders' row 2 leaves qty NULL despite its default, because the NULL is
// given explicitly.
const char* kShop = R"(
CREATE TABLE customers (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name VARCHAR(40) NOT NULL,
  city VARCHAR(30) DEFAULT 'Köln',
  balance NUMERIC(20,4),
  big INTEGER,
  photo BLOB,
  rating REAL,
  born DATE,
  created TIMESTAMP
);
CREATE UNIQUE INDEX ux_customers_name ON customers(name);
CREATE INDEX ix_customers_city ON customers(city);
CREATE TABLE orders (
  order_no INTEGER NOT NULL,
  line INTEGER NOT NULL,
  customer_id INTEGER REFERENCES customers(id) ON DELETE CASCADE,
  qty SMALLINT DEFAULT 1,
  note TEXT,
  PRIMARY KEY (order_no, line)
);
CREATE VIEW rich_customers AS SELECT id, name FROM customers WHERE balance > 100;
INSERT INTO customers VALUES (1, 'Müller & Söhne', 'Zürich', '999999999999999999', 9007199254740993, x'00ff10', 0.15,
                              '1996-07-04', '1996-07-04 13:45:10');
INSERT INTO customers (name) VALUES ('Nobody');
INSERT INTO orders VALUES (10, 1, 1, 5, 'first');
INSERT INTO orders VALUES (10, 2, 1, NULL, NULL);
)";

// Builds the driver's own connection string from the shared SQLite connection text. The ODBC
// backend is then called directly, rather than through the native reader that a text naming the
// driver would reach.
std::string odbcString(const std::string& file) {
    return odbc::genericOdbcString(ConnectionText::parse(sqliteConnection(file)));
}
// Opens the whole catalog of tables, columns, indexes and keys, with its connection.
std::unique_ptr<Catalog> odbcCatalog(const std::string& file) {
    return odbc::openOdbcCatalog(odbcString(file));
}
// Opens a connection alone, enough to run statements without reading the catalog.
std::unique_ptr<Connection> odbcConnection(const std::string& file) {
    return odbc::openOdbcConnection(odbcString(file));
}

// Finds a table by exact name. It throws when none matches, so a missing table fails the test by
// its name.
const Table& findTable(const Catalog& catalog, const std::string& name) {
    for (size_t i = 0; i < catalog.tableCount(); ++i) {
        if (catalog.table(i).name() == name) {
            return catalog.table(i);
        }
    }
    throw std::runtime_error("no table " + name);
}

// Each test writes a fresh shop.db into its own temporary folder, so no test sees what another
// did.
class OdbcSqlite : public ::testing::Test {
  protected:
    // SetUp runs after m_folder is constructed, so the path it builds is inside that folder.
    void SetUp() override {
        m_file = m_folder.file("shop.db");
        makeSqlite(m_file, kShop);
    }
    TempFolder m_folder;
    std::string m_file;
};

// Tables and views must be listed with their types, and any table whose name starts with "sqlite_"
// must be a system table. The connection's own tables() row set must then list the same names and
// types, in the same order and number as the catalog.
TEST_F(OdbcSqlite, ListsTablesAndViewsWithEngineTablesAsSystem) {
    auto catalog = odbcCatalog(m_file);
    std::vector<std::pair<std::string, std::string>> seen;
    for (size_t i = 0; i < catalog->tableCount(); ++i) {
        seen.emplace_back(catalog->table(i).name(), catalog->table(i).type());
    }
    EXPECT_NE(std::find(seen.begin(), seen.end(), std::make_pair(std::string("customers"), std::string("TABLE"))),
              seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), std::make_pair(std::string("orders"), std::string("TABLE"))),
              seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), std::make_pair(std::string("rich_customers"), std::string("VIEW"))),
              seen.end());
    for (const auto& [name, type] : seen) {
        // rfind from position 0 matches only at the start, so this tests for the prefix.
        if (name.rfind("sqlite_", 0) == 0) {
            EXPECT_EQ(type, "SYSTEM TABLE") << name;
        }
    }

    auto rows = catalog->connection().tables();
    size_t count = 0;
    for (; !rows->eof(); rows->moveNext()) {
        // at() throws if tables() yields more rows than the catalog holds, failing the test
        // instead of reading past the end.
        EXPECT_EQ(rows->field("TABLE_NAME").value.toText(), seen.at(count).first);
        EXPECT_EQ(rows->field("TABLE_TYPE").value.toText(), seen.at(count).second);
        ++count;
    }
    // Equal counts close the other side: tables() may not yield fewer rows either.
    EXPECT_EQ(count, seen.size());
}

// A file without tables opens as a catalog without them; its word on that names the source, never a password.
TEST_F(OdbcSqlite, AFileWithoutTablesOpensEmptyAndNamesItself) {
    const std::string bare = m_folder.file("bare.db");
    // Creating and then dropping a table leaves a valid SQLite file with no user table. Any table
    // that remains must be a system table.
    makeSqlite(bare, "CREATE TABLE gone (x INTEGER); DROP TABLE gone;");
    std::string text = odbcString(bare);
    // A password is appended, adding the ";" the string may lack. The message must then name the
    // file yet never show the password.
    auto catalog = odbc::openOdbcCatalog(text + (text.ends_with(';') ? "" : ";") + "PWD=s3cret;");
    for (size_t i = 0; i < catalog->tableCount(); ++i) {
        EXPECT_EQ(catalog->table(i).type(), "SYSTEM TABLE") << catalog->table(i).name();
    }
    // Expected shape: The ODBC source "<path> ..." holds no tables, where the quoted part names
    // the source and contains the path.
    const std::string message = catalog->emptyMessage();
    EXPECT_TRUE(message.starts_with("The ODBC source \"")) << message;
    EXPECT_NE(message.find(bare), std::string::npos) << message;
    EXPECT_TRUE(message.ends_with("\" holds no tables")) << message;
    EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
}

TEST_F(OdbcSqlite, DescribesColumnsWithTypesSizesNullabilityAndProperties) {
    auto catalog = odbcCatalog(m_file);
    const Table& customers = findTable(*catalog, "customers");
    // Nine columns, as the table declares them.
    ASSERT_EQ(customers.columns().size(), 9u);

    const Column& id = customers.column("id");
    // SQLite's INTEGER PRIMARY KEY is a 64-bit row id, and AUTOINCREMENT shows as the
    // Autoincrement property.
    EXPECT_EQ(id.type, adBigInt) << "SQLite integers are 64-bit";
    EXPECT_FALSE(id.nullable()) << "a primary key column is never nullable";
    EXPECT_TRUE(id.property("Autoincrement").toBool());

    const Column& name = customers.column("name");
    EXPECT_EQ(name.definedSize, 40);
    EXPECT_FALSE(name.nullable());
    EXPECT_FALSE(name.property("Autoincrement").toBool());

    const Column& city = customers.column("city");
    EXPECT_TRUE(city.nullable());
    // The default is read as the text 'Köln'. A column without one returns NULL, not an empty
    // text.
    EXPECT_EQ(city.property("Default").toText(), "Köln");
    EXPECT_TRUE(customers.column("rating").property("Default").isNull());

    const Column& balance = customers.column("balance");
    EXPECT_EQ(balance.type, adNumeric);
    // 20 and 4 come from NUMERIC(20,4).
    EXPECT_EQ(balance.precision, 20);
    EXPECT_EQ(balance.numericScale, 4);

    // The check step reads a validation rule; an ODBC source has none and says so as the callers expect.
    try {
        (void)city.property("Jet OLEDB:Column Validation Rule");
        ADD_FAILURE() << "no validation rule property expected";
    } catch (const SourceError& e) {
        // The error must be kErrItemNotFound, the number the check step expects for a missing
        // property. A different number fails here, and another exception type fails the test.
        EXPECT_EQ(e.number(), kErrItemNotFound);
    }
    // An unknown column throws SourceError rather than returning something.
    EXPECT_THROW((void)customers.column("nope"), SourceError);
}

TEST_F(OdbcSqlite, ReportsIndexesAndKeys) {
    auto catalog = odbcCatalog(m_file);
    const Table& customers = findTable(*catalog, "customers");
    // The primary key index must come first in the list. The two named indexes may sit anywhere
    // and are found by name, with their unique flags and column lists checked.
    ASSERT_FALSE(customers.indexes().empty());
    EXPECT_TRUE(customers.indexes()[0].primaryKey);
    EXPECT_EQ(customers.indexes()[0].columns, std::vector<std::string>{"id"});
    bool sawUnique = false;
    bool sawPlain = false;
    for (const auto& index : customers.indexes()) {
        if (index.name == "ux_customers_name") {
            sawUnique = index.unique && index.columns == std::vector<std::string>{"name"};
        }
        if (index.name == "ix_customers_city") {
            sawPlain = !index.unique && index.columns == std::vector<std::string>{"city"};
        }
    }
    EXPECT_TRUE(sawUnique);
    EXPECT_TRUE(sawPlain);

    const Table& orders = findTable(*catalog, "orders");
    // Exactly two keys: the primary key first, its columns in declared order (order_no, line),
    // then the foreign key.
    ASSERT_EQ(orders.keys().size(), 2u);
    const Key& primary = orders.keys()[0];
    EXPECT_EQ(primary.type, adKeyPrimary);
    ASSERT_EQ(primary.columns.size(), 2u);
    EXPECT_EQ(primary.columns[0].name, "order_no");
    EXPECT_EQ(primary.columns[1].name, "line");
    EXPECT_FALSE(orders.column("order_no").nullable());

    const Key& foreign = orders.keys()[1];
    EXPECT_EQ(foreign.type, adKeyForeign);
    EXPECT_EQ(foreign.relatedTable, "customers");
    // ON DELETE CASCADE gives the cascade rule. With no ON UPDATE clause the update rule is
    // adRINone.
    EXPECT_EQ(foreign.deleteRule, adRICascade);
    EXPECT_EQ(foreign.updateRule, adRINone);
    ASSERT_EQ(foreign.columns.size(), 1u);
    EXPECT_EQ(foreign.columns[0].name, "customer_id");
    EXPECT_EQ(foreign.columns[0].relatedColumn, "id");
}

TEST_F(OdbcSqlite, StreamsTypedValuesAndTellsNullApart) {
    auto connection = odbcConnection(m_file);
    auto rows = connection->execute("SELECT * FROM [customers] ORDER BY id");
    ASSERT_FALSE(rows->eof());
    ASSERT_EQ(rows->fieldCount(), 9u);
    EXPECT_EQ(rows->field(size_t{0}).name, "id");
    // "ID" finds the field "id": lookup by name ignores case here.
    EXPECT_EQ(rows->field("ID").value, Variant::fromInt(1));
    EXPECT_EQ(rows->field("name").value.toText(), "Müller & Söhne");
    // Neither number fits a double exactly.
    EXPECT_EQ(rows->field("balance").value, Variant::fromDecimal("999999999999999999"));
    EXPECT_EQ(rows->field("big").value, Variant::fromInt(9007199254740993));
    // Built with an explicit length of 3, so the zero byte counts and the bytes compare whole.
    EXPECT_EQ(rows->field("photo").value, Variant::fromBytes(std::string("\x00\xff\x10", 3)));
    EXPECT_EQ(rows->field("rating").value.toText(), "0.15");
    EXPECT_EQ(rows->field("born").value.toText(), "1996-07-04");
    EXPECT_EQ(rows->field("created").value.toText(), "1996-07-04 13:45:10");

    // Row 2: city holds its default, and each other column must be NULL, not an empty or zero
    // value.
    rows->moveNext();
    ASSERT_FALSE(rows->eof());
    EXPECT_EQ(rows->field("name").value.toText(), "Nobody");
    EXPECT_EQ(rows->field("city").value.toText(), "Köln");
    for (const char* column : {"balance", "big", "photo", "rating", "born", "created"}) {
        EXPECT_TRUE(rows->field(column).value.isNull()) << column;
    }
    // Moving past the last row sets eof, and a further moveNext leaves it set without throwing.
    rows->moveNext();
    EXPECT_TRUE(rows->eof());
    rows->moveNext();
    EXPECT_TRUE(rows->eof());
}

// The statements generation sends. WHERE 0=1 gives the column list without rows: five fields, note
// last. MAX gives a key's top value. A missing table must fail with a message naming it.
TEST_F(OdbcSqlite, RunsTheStatementsTheGenerationSends) {
    auto catalog = odbcCatalog(m_file);
    auto empty = catalog->connection().execute("SELECT * FROM [orders] WHERE 0=1");
    EXPECT_TRUE(empty->eof());
    ASSERT_EQ(empty->fieldCount(), 5u);
    EXPECT_EQ(empty->field(size_t{4}).name, "note");

    auto maximum = catalog->connection().execute("SELECT MAX([order_no]) FROM [orders]");
    ASSERT_FALSE(maximum->eof());
    EXPECT_EQ(maximum->field(size_t{0}).value.toInt(), 10);

    try {
        catalog->connection().execute("SELECT * FROM [missing_table]");
        ADD_FAILURE() << "a missing table must fail";
    } catch (const SourceError& e) {
        EXPECT_NE(std::string(e.what()).find("missing_table"), std::string::npos) << e.what();
    }
}

// In brackets a "]" inside a name is doubled, so [a]]b["c] reaches the table, and a double quote
// passes as it is. The table is created with SQLite's quoting, where "" is one quote, and the
// catalog reports its name unquoted.
TEST(OdbcSqliteNames, NamesHoldingBracketsAndQuotesReachTheirTable) {
    TempFolder folder;
    const std::string file = folder.file("names.db");
    makeSqlite(file, R"(CREATE TABLE "a]b[""c" ("x]y" INTEGER, "q""r" TEXT);
                        INSERT INTO "a]b[""c" VALUES (7, 'seven'), (9, 'nine');)");
    auto catalog = odbcCatalog(file);
    ASSERT_EQ(catalog->tableCount(), 1u);
    EXPECT_EQ(catalog->table(0).name(), "a]b[\"c");
    auto rows = catalog->connection().execute("SELECT * FROM [a]]b[\"c]");
    ASSERT_EQ(rows->fieldCount(), 2u);
    EXPECT_EQ(rows->field(size_t{1}).name, "q\"r");
    int count = 0;
    // Both inserted rows must be read, none lost to the unusual names.
    for (; !rows->eof(); rows->moveNext()) {
        ++count;
    }
    EXPECT_EQ(count, 2);
    // MAX over column x]y of rows 7 and 9 gives 9.
    auto maximum = catalog->connection().execute("SELECT MAX([x]]y]) FROM [a]]b[\"c]");
    ASSERT_FALSE(maximum->eof());
    EXPECT_EQ(maximum->field(size_t{0}).value.toInt(), 9);
}

TEST_F(OdbcSqlite, LongValuesComeBackWhole) {
    // The expected memo is 100000 x's then "ä end", the same text SQL builds with printf('%.*c',
    // 100000, 'x').
    std::string longText(100000, 'x');
    longText += "ä end";
    auto connection = odbcConnection(m_file);
    makeSqlite(m_folder.file("long.db"),
               "CREATE TABLE t (memo TEXT, data BLOB);\n"
               "INSERT INTO t VALUES (printf('%.*c', 100000, 'x') || 'ä end', "
               "zeroblob(70000));\n"
               "INSERT INTO t VALUES ('short', x'01');\n");
    // Row 1 holds the long memo and a 70000-byte zeroblob. Row 2 holds short values, read after
    // the long ones.
    auto rows = odbcConnection(m_folder.file("long.db"))->execute("SELECT memo, data FROM t");
    ASSERT_FALSE(rows->eof());
    EXPECT_EQ(rows->field("memo").value.toText(), longText);
    // stringValue keeps every zero byte, so the length and content of the zeroblob are both
    // compared.
    EXPECT_EQ(rows->field("data").value.stringValue(), std::string(70000, '\0'));
    rows->moveNext();
    EXPECT_EQ(rows->field("memo").value.toText(), "short");
    EXPECT_EQ(rows->field("data").value.stringValue(), "\x01");
}

// What SQLite allows and its driver reports loosely: columns without a declared type, a bare NUMERIC, integers
// beyond 32 bits, values that do not match their column's type, long text and blobs.
TEST(OdbcSqliteLoose, CatalogAndRowsReportWhatTheColumnsCanHold) {
    TempFolder folder;
    const auto file = folder.file("loose.db");
    makeSqlite(file,
               "CREATE TABLE \"order\" (id INTEGER PRIMARY KEY, anything, price NUMERIC, amount DECIMAL, "
               "  small SMALLINT, ms INTEGER, ratio REAL, name VARCHAR, code VARCHAR(8), memo TEXT, data BLOB);\n"
               "INSERT INTO \"order\" VALUES (1, 42, 2.5, '123456789012345678', 7, 1700000000123, 0.5, 'n', 'c',\n"
               "  printf('%.*c', 40000, 'm'), zeroblob(70000));\n"
               "INSERT INTO \"order\" VALUES (2, 'text now', 'n/a', 3, 8, 'x3', 'high', NULL, NULL, NULL, NULL);\n"
               "INSERT INTO \"order\" VALUES (3, x'00ff', 7, -0.5, 9, 2.5, 1e300, NULL, NULL, NULL, NULL);\n");
    // In the expected table a size or precision of -1 is not checked. Where precision is checked
    // on a numeric, its scale must be 0.
    auto catalog = odbcCatalog(file);
    const Table& table = findTable(*catalog, "order");
    struct Expected {
        const char* column;
        int type;
        int64_t size;
        int precision;
    };
    // A bare NUMERIC or a VARCHAR without length has no usable size: precision 0, a memo; never the driver's
    // NUMERIC(53,10) or VARCHAR(0).
    const Expected expected[] = {
        {"id", adBigInt, -1, 19},        {"anything", adLongVarChar, 0, 0}, {"price", adNumeric, 0, 0},
        {"amount", adNumeric, 0, 0},     {"small", adSmallInt, -1, -1},     {"ms", adBigInt, -1, 19},
        {"ratio", adDouble, -1, -1},     {"name", adLongVarChar, 0, 0},     {"code", adVarChar, 8, -1},
        {"memo", adLongVarChar, -1, -1}, {"data", adBinary, -1, -1},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.column);
        const Column& c = table.column(e.column);
        EXPECT_EQ(c.type, e.type);
        if (e.size >= 0) {
            EXPECT_EQ(c.definedSize, e.size);
        }
        if (e.precision >= 0) {
            EXPECT_EQ(c.precision, e.precision);
            if (c.type == adNumeric) {
                EXPECT_EQ(c.numericScale, 0);
            }
        }
    }

    // The pump's query, a bare keyword as the table name, reads every row; the row set types its fields as
    // the catalog types its columns, and a value of another type stays that value for its own row to judge.
    auto rows = catalog->connection().execute("SELECT * FROM order");
    // The row set types its fields as the catalog types its columns, before any row is read.
    for (const auto& e : expected) {
        EXPECT_EQ(rows->field(std::string_view(e.column)).type, e.type) << e.column;
    }
    ASSERT_FALSE(rows->eof());
    // Row 1: the integer 42 in the untyped column comes back as text "42", that column being a
    // memo. The 18-digit amount comes back as an exact decimal.
    EXPECT_EQ(rows->field("anything").value, Variant::fromText("42"));
    EXPECT_EQ(rows->field("price").value, Variant::fromDecimal("2.5"));
    EXPECT_EQ(rows->field("amount").value, Variant::fromDecimal("123456789012345678"));
    EXPECT_EQ(rows->field("ms").value, Variant::fromInt(1700000000123));
    EXPECT_EQ(rows->field("memo").value.stringValue().size(), 40000u);
    EXPECT_EQ(rows->field("data").value.stringValue(), std::string(70000, '\0'));
    rows->moveNext();
    ASSERT_FALSE(rows->eof());
    // Row 2: texts stored in numeric columns ('n/a', 'x3', 'high') stay texts.
    EXPECT_EQ(rows->field("anything").value, Variant::fromText("text now"));
    EXPECT_EQ(rows->field("price").value, Variant::fromText("n/a"));
    EXPECT_EQ(rows->field("ms").value, Variant::fromText("x3"));
    EXPECT_EQ(rows->field("ratio").value, Variant::fromText("high"));
    rows->moveNext();
    ASSERT_FALSE(rows->eof());
    // Row 3: 2.5 stored in an INTEGER column comes back as a double, and so does 1e300.
    EXPECT_EQ(rows->field("ms").value, Variant::fromDouble(2.5));
    EXPECT_EQ(rows->field("ratio").value, Variant::fromDouble(1e300));
    EXPECT_EQ(rows->field("amount").value, Variant::fromDecimal("-0.5"));
    rows->moveNext();
    EXPECT_TRUE(rows->eof());

    // The driver takes a table name as a pattern ("_" matches any character): a_c's types are its own.
    makeSqlite(folder.file("pattern.db"), "CREATE TABLE aAc (x TEXT);\nCREATE TABLE a_c (x INTEGER);\n");
    auto typed = odbcConnection(folder.file("pattern.db"))->execute("SELECT * FROM a_c");
    EXPECT_EQ(typed->field(size_t{0}).type, adBigInt);

    auto maximum = catalog->connection().execute("SELECT MAX(ms) FROM order");
    ASSERT_FALSE(maximum->eof());
    // x3 is text, and SQLite orders text above numbers, so it beats 1700000000123 and 2.5.
    EXPECT_EQ(maximum->field(size_t{0}).value.toText(), "x3") << "SQLite orders text above numbers";
}

// SQLite keeps whatever text a row gave a date column, and its driver reads a text it cannot take as NULL: a
// value that is no date must stay the text it is (its row then fails alone), never vanish or end the read.
TEST(OdbcSqliteLoose, DatesThatAreNoDatesStayTheirText) {
    TempFolder folder;
    const auto file = folder.file("dates.db");
    makeSqlite(file,
               "CREATE TABLE d (id INTEGER PRIMARY KEY, day DATE, clock TIME, moment TIMESTAMP);\n"
               "INSERT INTO d VALUES (1, '2024-02-29', '12:34:56.789', '2020-01-02 03:04:05.123456789');\n"
               "INSERT INTO d VALUES (2, 'not a date', 'x', '2024-13-45 99:99:99');\n"
               "INSERT INTO d VALUES (3, '2024-13-45', '25:61:00', '2023-02-29 10:00:00');\n"
               "INSERT INTO d VALUES (4, '', 1700000000, 2460000.5);\n"
               "INSERT INTO d VALUES (5, NULL, NULL, NULL);\n"
               "INSERT INTO d VALUES (6, '1999-12-31T23:59', '23:59:59.9999999', '0001-01-01 00:00:00');\n");
    // Each statement reads the columns in a different position, with all columns or only three in
    // id order; the results must match either way.
    for (const char* statement : {"SELECT * FROM d", "SELECT day, clock, moment FROM d ORDER BY id"}) {
        SCOPED_TRACE(statement);
        auto rows = odbcConnection(file)->execute(statement);
        EXPECT_EQ(rows->field("day").type, adDBDate);
        EXPECT_EQ(rows->field("moment").type, adDBTimeStamp);
        std::vector<std::string> seen;
        for (; !rows->eof(); rows->moveNext()) {
            for (const char* column : {"day", "clock", "moment"}) {
                const Variant& v = rows->field(std::string_view(column)).value;
                // A prefix tells a real date from a text that merely looks like one.
                seen.push_back(v.isNull()                            ? "<null>"
                               : v.kind() == Variant::Kind::DateTime ? "date " + formatDateTime(v.dateTimeValue())
                                                                     : "text " + v.toText());
            }
        }
        // Row 1's valid values are dates: a date at midnight, a time on 1899-12-30, and
        // nanoseconds cut to .123456. Rows 2 to 4 keep their texts, including numbers and
        // out-of-range fields like 2023-02-29. Row 6 accepts the "T" separator and year 0001, and
        // cuts seven fraction digits to six.
        const std::vector<std::string> expected = {
            "date 2024-02-29 00:00:00",
            "date 1899-12-30 12:34:56.789",
            "date 2020-01-02 03:04:05.123456",
            "text not a date",
            "text x",
            "text 2024-13-45 99:99:99",
            "text 2024-13-45",
            "text 25:61:00",
            "text 2023-02-29 10:00:00",
            "text ",
            "text 1700000000",
            "text 2460000.5",
            "<null>",
            "<null>",
            "<null>",
            "date 1999-12-31 23:59:00",
            "date 1899-12-30 23:59:59.999999",
            "date 0001-01-01 00:00:00",
        };
        EXPECT_EQ(seen, expected);
    }
}

TEST(OdbcSqliteBooleans, AnyNonZeroNumberIsTrueAndWordsCount) {
    TempFolder folder;
    const auto file = folder.file("flags.db");
    makeSqlite(file,
               "CREATE TABLE flags (id INTEGER, flag BOOLEAN);\n"
               "INSERT INTO flags VALUES (1, -1), (2, 1), (3, 0), (4, 2), (5, 0.5), (6, 'true'), (7, 'No'),\n"
               "  (8, NULL), (9, ' -1 '), (10, 'maybe');\n");
    // Rows are read in id order, so row 9 stores ' -1 ' with spaces around it.
    auto rows = odbcConnection(file)->execute("SELECT flag FROM flags ORDER BY id");
    std::vector<std::string> seen;
    for (; !rows->eof(); rows->moveNext()) {
        const Variant& v = rows->field(size_t{0}).value;
        seen.push_back(v.isNull()                           ? "NULL"
                       : v.kind() == Variant::Kind::Boolean ? (v.toBool() ? "T" : "F")
                                                            : v.toText());
    }
    // Access and its exports store true as -1; a text that is no Boolean stays text for the target to judge.
    const std::vector<std::string> expected = {"T", "T", "F", "T", "T", "T", "F", "NULL", "T", "maybe"};
    // -1, 1, 2 and 0.5 are true and 0 is false. 'true' is true and 'No' is false. ' -1 ' is
    // trimmed to true, and 'maybe' stays text.
    EXPECT_EQ(seen, expected);
}

// A mistyped path must fail naming it, whatever else the text holds, and leave no empty database behind.
TEST(OdbcSqliteMissingFile, FailsNamingItAndCreatesNothing) {
    TempFolder folder;
    const std::string missing = folder.file("typo.db");
    // Four forms of the same source: the shared text, one with a braced value holding ";", a
    // provider text with NoCreat=0, and a quoted Extended Properties. Each must fail with "<path>"
    // does not exist, and none may leave the file behind.
    for (const std::string& text :
         {sqliteConnection(missing), sqliteConnection(missing) + ";Description={a;b}",
          "Provider=MSDASQL.1;Driver={SQLite3};Description={a;b};NoCreat=0;Database=" + missing,
          "Provider=MSDASQL.1;Extended Properties=\"Driver={SQLite3};Description={x;y};Database=" + missing + "\""}) {
        SCOPED_TRACE(text);
        try {
            openCatalog(text);
            ADD_FAILURE() << "a missing file was accepted";
        } catch (const SourceError& e) {
            EXPECT_NE(std::string(e.what()).find("\"" + missing + "\" does not exist"), std::string::npos) << e.what();
        }
        EXPECT_FALSE(std::filesystem::exists(missing));
    }
    try {
        // A folder as the database path must fail as "is not a file".
        openConnection("Driver={SQLite3};Database=" + folder.path().string());
        ADD_FAILURE() << "a folder was accepted";
    } catch (const SourceError& e) {
        EXPECT_NE(std::string(e.what()).find("is not a file"), std::string::npos) << e.what();
    }
}

// The file check aside, the string handed to the driver keeps it from creating a file by itself: the driver
// (not our check) refuses the missing file even with a braced value that used to hide "NoCreat".
TEST(OdbcSqliteMissingFile, TheDriverItselfIsToldNotToCreate) {
    TempFolder folder;
    const std::string missing = folder.file("typo.db");
    // Only the ODBC string the backend would hand over is built; the connection below uses it
    // directly, without the backend's file check.
    const std::string odbcString =
        odbc::genericOdbcString(ConnectionText::parse("Driver={SQLite3};Description={a;b};Database=" + missing));
    // The ODBC version is set on the environment before the connection handle is allocated from
    // it, as ODBC requires.
    odbc::Handle env(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
    ASSERT_TRUE(odbc::succeeded(
        SQLSetEnvAttr(env.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)));
    odbc::Handle dbc(SQL_HANDLE_DBC, env.get());
    std::string in = odbcString;
    // NOPROMPT keeps the driver from asking for anything, so the call either connects or fails.
    SQLRETURN rc = SQLDriverConnect(dbc.get(), nullptr, reinterpret_cast<SQLCHAR*>(in.data()), SQL_NTS, nullptr, 0,
                                    nullptr, SQL_DRIVER_NOPROMPT);
    // A connection that succeeded is closed before its handle is released; the test still fails
    // below.
    if (odbc::succeeded(rc)) {
        SQLDisconnect(dbc.get());
    }
    EXPECT_FALSE(odbc::succeeded(rc)) << odbcString;
    EXPECT_FALSE(std::filesystem::exists(missing)) << odbcString;
}

// Each failure must carry the driver's message. A missing file names its path and leaves nothing
// behind, and an unknown driver is named.
TEST(OdbcErrors, MissingDriverFileAndClosedPortFailWithTheDriversMessage) {
    TempFolder folder;
    std::string missing = folder.file("missing.db");
    try {
        openCatalog(sqliteConnection(missing));
        ADD_FAILURE();
    } catch (const SourceError& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(missing)) << "reading a source must not create it";
    try {
        openCatalog("Driver={No Such Driver};Database=/nowhere");
        ADD_FAILURE();
    } catch (const SourceError& e) {
        EXPECT_NE(std::string(e.what()).find("No Such Driver"), std::string::npos) << e.what();
    }
    // Port 1 on the loopback: nothing listens there.
    try {
        openConnection("Provider=SQLOLEDB.1;Data Source=127.0.0.1,1;Initial Catalog=shop;User ID=sa;Password=secret");
        ADD_FAILURE();
    } catch (const SourceError& e) {
        std::string message = e.what();
        EXPECT_NE(message.find("Server=127.0.0.1"), std::string::npos) << message;
        EXPECT_EQ(message.find("secret"), std::string::npos) << "the password must not show: " << message;
        EXPECT_NE(message.find("[08"), std::string::npos) << message;
    }
}

}  // namespace
