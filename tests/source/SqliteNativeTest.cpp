// The native SQLite reader against real files made by the sqlite3 shell; expected values come from the
// engine's C library read directly, not from the reader.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "source/ConnectionText.h"
#include "source/Source.h"
#include "source/sqlite/SqliteTypes.h"
#include "support/Sqlite.h"
#include "support/TempFolder.h"

using namespace tessel::source;
using tessel::testing::makeSqlite;
using tessel::testing::sqliteConnection;
using tessel::testing::sqliteRawRows;
using tessel::testing::TempFolder;

namespace {

const Table& findTable(const Catalog& catalog, const std::string& name) {
    for (size_t i = 0; i < catalog.tableCount(); ++i) {
        if (catalog.table(i).name() == name) {
            return catalog.table(i);
        }
    }
    throw std::runtime_error("no table " + name);
}

std::string fileBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// What opening tells: the failure's message, or for a source without tables (which opens as an empty catalog
// for its caller to judge) the catalog's own word on it.
std::string openError(const std::string& connectionText) {
    try {
        if (auto catalog = openCatalog(connectionText); catalog->tableCount() == 0) {
            return catalog->emptyMessage();
        }
    } catch (const SourceError& e) {
        return e.what();
    }
    return "<opened>";
}

TEST(SqliteNativeTypes, DeclaredTypesFollowTheAffinityRulesAndTheirNames) {
    using sqlite::ValueKind;
    struct Case {
        const char* declared;
        int adoType;
        ValueKind kind;
        int64_t size;
        int precision;
        int scale;
    };
    const Case cases[] = {
        {"INTEGER", adBigInt, ValueKind::Integer, 19, 19, 0},
        {"unsigned big int", adBigInt, ValueKind::Integer, 19, 19, 0},
        {"SMALLINT", adSmallInt, ValueKind::Integer, 5, 5, 0},
        {"TINYINT", adUnsignedTinyInt, ValueKind::Integer, 3, 3, 0},
        {"VARCHAR(40)", adVarChar, ValueKind::Text, 40, 0, 0},
        {"NATIVE CHARACTER(70)", adVarChar, ValueKind::Text, 70, 0, 0},
        {"VARCHAR", adLongVarChar, ValueKind::Text, 0, 0, 0},
        {"TEXT", adLongVarChar, ValueKind::Text, 0, 0, 0},
        {"", adLongVarChar, ValueKind::Text, 0, 0, 0},
        {"JSON", adLongVarChar, ValueKind::Text, 0, 0, 0},
        {"BLOB", adBinary, ValueKind::Bytes, 0, 0, 0},
        {"REAL", adDouble, ValueKind::Double, 53, 53, 0},
        {"DOUBLE PRECISION", adDouble, ValueKind::Double, 53, 53, 0},
        {"FLOATING POINT", adDouble, ValueKind::Double, 53, 53, 0},
        {"NUMERIC(12, 2)", adNumeric, ValueKind::Decimal, 12, 12, 2},
        {"decimal", adNumeric, ValueKind::Decimal, 0, 0, 0},
        {"NUMERIC(99999999999)", adNumeric, ValueKind::Decimal, 0, 0, 0},
        {"BOOLEAN", adBoolean, ValueKind::Boolean, 1, 0, 0},
        {"DATE", adDBDate, ValueKind::Date, 0, 0, 0},
        {"DATETIME", adDBTimeStamp, ValueKind::Timestamp, 0, 0, 0},
        {"TIME", adDBTime, ValueKind::Time, 0, 0, 0},
        {"VARBINARY(10)", adVarBinary, ValueKind::Bytes, 10, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.declared);
        const sqlite::SqliteType t = sqlite::sqliteTypeOf(c.declared);
        EXPECT_EQ(t.adoType, c.adoType);
        EXPECT_EQ(t.kind, c.kind);
        EXPECT_EQ(t.definedSize, c.size);
        EXPECT_EQ(t.precision, c.precision);
        EXPECT_EQ(t.scale, c.scale);
    }
}

const char* kShop = R"(
CREATE TABLE customers (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name VARCHAR(40) NOT NULL,
  city VARCHAR(30) DEFAULT 'O''Hara',
  balance NUMERIC(12,2) DEFAULT 0,
  anything,
  "note -- AUTOINCREMENT" TEXT
);
CREATE UNIQUE INDEX ux_name ON customers(name);
CREATE INDEX ix_city ON customers(city);
CREATE INDEX ix_lower ON customers(lower(name));
CREATE UNIQUE INDEX ux_partial ON customers(city) WHERE city > 'M';
CREATE TABLE plain (id INTEGER PRIMARY KEY, "AUTOINCREMENT" TEXT);
CREATE TABLE codes (code TEXT, region TEXT, label TEXT, PRIMARY KEY (code, region)) WITHOUT ROWID;
CREATE TABLE orders (
  order_no INTEGER NOT NULL,
  customer INTEGER REFERENCES CUSTOMERS ON DELETE CASCADE,
  code TEXT, region TEXT,
  FOREIGN KEY (code, region) REFERENCES codes (code, region) ON UPDATE SET NULL,
  UNIQUE (code, order_no)
);
CREATE VIEW rich AS SELECT id, name, balance * 2 AS doubled FROM customers;
INSERT INTO customers (name) VALUES ('a');
)";

TEST(SqliteNativeCatalog, DescribesTablesViewsColumnsIndexesAndKeys) {
    TempFolder folder;
    const std::string file = folder.file("shop.db");
    makeSqlite(file, kShop);
    auto catalog = openCatalog(sqliteConnection(file));

    // In the order they were made; the engine's own sqlite_sequence is left out.
    std::vector<std::pair<std::string, std::string>> listed;
    for (size_t i = 0; i < catalog->tableCount(); ++i) {
        listed.emplace_back(catalog->table(i).name(), catalog->table(i).type());
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"customers", "TABLE"}, {"plain", "TABLE"}, {"codes", "TABLE"}, {"orders", "TABLE"}, {"rich", "VIEW"}};
    EXPECT_EQ(listed, expected);
    auto rows = catalog->connection().tables();
    for (const auto& [name, type] : expected) {
        ASSERT_FALSE(rows->eof());
        EXPECT_EQ(rows->field("TABLE_NAME").value.toText(), name);
        EXPECT_EQ(rows->field("TABLE_TYPE").value.toText(), type);
        rows->moveNext();
    }
    EXPECT_TRUE(rows->eof());

    const Table& customers = findTable(*catalog, "customers");
    ASSERT_EQ(customers.columns().size(), 6u);
    const Column& id = customers.column("id");
    EXPECT_EQ(id.type, adBigInt);
    EXPECT_FALSE(id.nullable());
    EXPECT_TRUE(id.property("Autoincrement").toBool());
    EXPECT_FALSE(customers.column("name").nullable());
    EXPECT_EQ(customers.column("name").definedSize, 40);
    EXPECT_EQ(customers.column("city").property("Default").toText(), "O'Hara");
    EXPECT_EQ(customers.column("balance").property("Default").toText(), "0");
    EXPECT_TRUE(customers.column("anything").property("Default").isNull());
    EXPECT_EQ(customers.column("anything").type, adLongVarChar);
    EXPECT_EQ(customers.column("balance").precision, 12);
    EXPECT_EQ(customers.column("balance").numericScale, 2);
    try {
        (void)id.property("Jet OLEDB:Column Validation Rule");
        ADD_FAILURE() << "no validation rule expected";
    } catch (const SourceError& e) {
        EXPECT_EQ(e.number(), kErrItemNotFound);
    }
    // The word in a name or a comment is no AUTOINCREMENT; an INTEGER PRIMARY KEY alone is no auto-number.
    EXPECT_FALSE(findTable(*catalog, "plain").column("id").property("Autoincrement").toBool());

    // The primary key first; the expression index left out; the partial unique index kept as a plain one.
    std::vector<std::string> indexes;
    for (const auto& index : customers.indexes()) {
        std::string columns;
        for (const auto& c : index.columns) {
            columns += c + " ";
        }
        indexes.push_back(index.name + (index.primaryKey ? " pk" : "") + (index.unique ? " unique" : "") + ": " +
                          columns);
    }
    EXPECT_EQ(indexes, (std::vector<std::string>{"PrimaryKey pk unique: id ", "ux_name unique: name ", "ix_city: city ",
                                                 "ux_partial: city "}));

    const Table& codes = findTable(*catalog, "codes");
    ASSERT_FALSE(codes.indexes().empty());
    EXPECT_TRUE(codes.indexes()[0].primaryKey);
    EXPECT_EQ(codes.indexes()[0].columns, (std::vector<std::string>{"code", "region"}));
    EXPECT_FALSE(codes.column("region").nullable());
    // A key of text without a declared length is sized so that the target can keep the key (no rows: the widest).
    EXPECT_EQ(codes.column("code").type, adVarChar);
    EXPECT_EQ(codes.column("code").definedSize, 250);
    EXPECT_EQ(codes.column("label").type, adLongVarChar);
    ASSERT_EQ(codes.keys().size(), 1u);
    EXPECT_EQ(codes.keys()[0].type, adKeyPrimary);

    // A UNIQUE constraint is a unique index, no primary key; foreign keys name the parent as the catalog does,
    // and a bare REFERENCES names the parent's primary key.
    const Table& orders = findTable(*catalog, "orders");
    ASSERT_EQ(orders.indexes().size(), 1u);
    EXPECT_FALSE(orders.indexes()[0].primaryKey);
    EXPECT_TRUE(orders.indexes()[0].unique);
    EXPECT_TRUE(orders.column("code").nullable());
    ASSERT_EQ(orders.keys().size(), 2u);
    std::vector<std::string> keys;
    for (const auto& key : orders.keys()) {
        std::string text = std::to_string(key.type) + " " + key.relatedTable + " d" + std::to_string(key.deleteRule) +
                           " u" + std::to_string(key.updateRule) + ":";
        for (const auto& c : key.columns) {
            text += " " + c.name + "->" + c.relatedColumn;
        }
        keys.push_back(text);
    }
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"2 codes d0 u2: code->code region->region",
                                              "2 customers d1 u0: customer->id"}));

    const Table& rich = findTable(*catalog, "rich");
    EXPECT_TRUE(rich.indexes().empty());
    EXPECT_TRUE(rich.keys().empty());
    EXPECT_EQ(rich.column("name").definedSize, 40);
    EXPECT_EQ(rich.column("doubled").type, adLongVarChar);
}

// Names that break statements pasted together: each is listed exactly and its rows reached.
TEST(SqliteNativeCatalog, HostileNamesAreListedExactlyAndReachTheirRows) {
    TempFolder folder;
    const std::string file = folder.file("names.db");
    const std::string longName(600, 'c');
    makeSqlite(file, "CREATE TABLE \"a;b\" (\"x.y\" INTEGER, \"" + longName +
                         "\" TEXT);\n"
                         "INSERT INTO \"a;b\" VALUES (1, 'one'), (7, 'seven');\n"
                         "CREATE TABLE \"\" (v TEXT);\nINSERT INTO \"\" VALUES ('empty name');\n"
                         "CREATE TABLE \"q]\"\"r[\" (\"]\" TEXT);\nINSERT INTO \"q]\"\"r[\" VALUES ('brackets');\n"
                         "CREATE VIEW \"v; DROP TABLE x\" AS SELECT * FROM \"a;b\";\n");
    auto catalog = openCatalog(sqliteConnection(file));
    ASSERT_EQ(catalog->tableCount(), 4u);
    EXPECT_EQ(catalog->table(0).name(), "a;b");
    EXPECT_EQ(catalog->table(1).name(), "");
    EXPECT_EQ(catalog->table(2).name(), "q]\"r[");
    EXPECT_EQ(catalog->table(3).name(), "v; DROP TABLE x");
    EXPECT_EQ(catalog->table(3).type(), "VIEW");
    const Table& ab = catalog->table(0);
    ASSERT_EQ(ab.columns().size(), 2u);
    EXPECT_EQ(ab.columns()[0].name, "x.y");
    EXPECT_EQ(ab.columns()[1].name, longName);

    struct Case {
        std::string statement;
        std::string firstValue;
        size_t rows;
    };
    const Case cases[] = {
        {"SELECT * FROM [a;b]", "1", 2},
        {"SELECT MAX([x.y]) FROM [a;b]", "7", 1},
        {"SELECT COUNT(*) FROM [a;b]", "2", 1},
        {"SELECT * FROM []", "empty name", 1},
        {"SELECT * FROM [q]]\"r[]", "brackets", 1},
        {"SELECT * FROM [v; DROP TABLE x] WHERE 0=1", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        auto rows = catalog->connection().execute(c.statement);
        size_t count = 0;
        for (; !rows->eof(); rows->moveNext()) {
            if (count++ == 0) {
                EXPECT_EQ(rows->field(size_t{0}).value.toText(), c.firstValue);
            }
        }
        EXPECT_EQ(count, c.rows);
    }
    EXPECT_EQ(catalog->connection().execute("SELECT * FROM [a;b] WHERE 0=1")->field(size_t{1}).name, longName);
    // Still the same four: nothing ran that the names held.
    EXPECT_EQ(sqliteRawRows(file, "SELECT count(*) FROM sqlite_master")[0][0].integer, 4);
}

// Each value by its storage class: exact, or its row fails naming the column and the value.
TEST(SqliteNativeValues, EachValueExactlyOrItsRowFailsByName) {
    struct Case {
        const char* declared;
        const char* literal;
        Variant::Kind kind;    // of a value read whole
        const char* expected;  // its text; for a failing row, the words the error must hold
        bool fails;
    };
    const Case cases[] = {
        {"INTEGER", "9007199254740993", Variant::Kind::Integer, "9007199254740993", false},
        {"INTEGER", "-9223372036854775808", Variant::Kind::Integer, "-9223372036854775808", false},
        {"INTEGER", "3.5", Variant::Kind::Text, "3.5 is not a whole number", true},
        {"INTEGER", "'x3'", Variant::Kind::Text, "'x3' is no number", true},
        {"REAL", "0.3333333333333333", Variant::Kind::Double, "0.3333333333333333", false},
        {"REAL", "9007199254740992.0", Variant::Kind::Double, "9007199254740992", false},
        {"REAL", "'high'", Variant::Kind::Text, "'high' is no number", true},
        {"NUMERIC(12,2)", "12", Variant::Kind::Decimal, "12", false},
        {"NUMERIC(12,2)", "0.1", Variant::Kind::Decimal, "0.1", false},
        {"NUMERIC(12,2)", "-99999.99", Variant::Kind::Decimal, "-99999.99", false},
        {"NUMERIC(12,2)", "0.125", Variant::Kind::Text, "0.125 does not fit", true},
        {"NUMERIC(4,2)", "123", Variant::Kind::Text, "123 does not fit", true},
        {"NUMERIC", "999999999999999999", Variant::Kind::Decimal, "999999999999999999", false},
        {"NUMERIC", "0.3333333333333333", Variant::Kind::Decimal, "0.3333333333333333", false},
        {"NUMERIC", "1e-7", Variant::Kind::Decimal, "0.0000001", false},
        {"NUMERIC", "'n/a'", Variant::Kind::Text, "'n/a' is no number", true},
        {"BLOB", "x'0001626C6F62'", Variant::Kind::Bytes, "the bytes 00 01 b l o b", false},
        {"", "x'0001626C6F62'", Variant::Kind::Text, "X'0001626C6F62' is a blob", true},
        {"", "42", Variant::Kind::Text, "42", false},
        {"", "0.1", Variant::Kind::Text, "0.1", false},
        {"TEXT", "'a' || char(0) || 'b'", Variant::Kind::Text, "a\\x00b", false},
        {"TEXT", "CAST(x'41ff42' AS TEXT)", Variant::Kind::Text, "'A\\xffB' is not valid UTF-8", true},
        {"TEXT", "'Grüße'", Variant::Kind::Text, "Grüße", false},
        {"BOOLEAN", "-1", Variant::Kind::Boolean, "True", false},
        {"BOOLEAN", "0", Variant::Kind::Boolean, "False", false},
        {"BOOLEAN", "'yes'", Variant::Kind::Boolean, "True", false},
        {"BOOLEAN", "'maybe'", Variant::Kind::Text, "'maybe' is no Boolean", true},
        {"DATE", "'2024-02-29'", Variant::Kind::DateTime, "2024-02-29 00:00:00", false},
        {"DATE", "'2024-02-29 10:00:00'", Variant::Kind::Text, "has a time of day", true},
        {"DATE", "'2023-02-29'", Variant::Kind::Text, "'2023-02-29' is no date", true},
        {"DATE", "1700000000", Variant::Kind::Text, "1700000000 is no date", true},
        {"DATETIME", "'2020-01-02 03:04:05.1234'", Variant::Kind::DateTime, "2020-01-02 03:04:05.1234", false},
        {"DATETIME", "'2020-01-02 03:04:05.123456'", Variant::Kind::DateTime, "2020-01-02 03:04:05.123456", false},
        {"TIME", "'12:34:56'", Variant::Kind::DateTime, "1899-12-30 12:34:56", false},
    };
    std::string script;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string table = "t" + std::to_string(i);
        script += "CREATE TABLE " + table + " (id INTEGER, v " + cases[i].declared + ");\n";
        script += "INSERT INTO " + table + " VALUES (1, " + cases[i].literal + ");\n";
        script += "INSERT INTO " + table + " VALUES (2, NULL);\n";
    }
    TempFolder folder;
    const std::string file = folder.file("values.db");
    makeSqlite(file, script);
    auto connection = openConnection(sqliteConnection(file));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.declared) + " holding " + c.literal);
        auto rows = connection->execute("SELECT * FROM [t" + std::to_string(i) + "]");
        ASSERT_FALSE(rows->eof());
        const Variant& v = rows->field("v").value;
        if (c.fails) {
            EXPECT_NE(rows->rowError().find("Column \"v\" of table \"t" + std::to_string(i) + "\": the value "),
                      std::string::npos)
                << rows->rowError();
            EXPECT_NE(rows->rowError().find(c.expected), std::string::npos) << rows->rowError();
            EXPECT_EQ(v.kind(), Variant::Kind::Text);
        } else {
            EXPECT_EQ(rows->rowError(), "");
            EXPECT_EQ(v.kind(), c.kind);
            std::string text = v.kind() == Variant::Kind::DateTime ? formatDateTime(v.dateTimeValue()) : v.toText();
            if (v.kind() == Variant::Kind::Double) {
                // Every bit: the double itself, as the C library reads it.
                const double raw = sqliteRawRows(file, "SELECT v FROM t" + std::to_string(i))[0][0].real;
                const double read = v.doubleValue();
                EXPECT_EQ(std::memcmp(&raw, &read, sizeof raw), 0);
                EXPECT_EQ(v.doubleValue(), std::stod(c.expected));
            } else if (std::string(c.expected).find("\\x00") != std::string::npos) {
                EXPECT_EQ(v.stringValue(), std::string("a\0b", 3));
            } else if (v.kind() == Variant::Kind::Bytes) {
                EXPECT_EQ(v.stringValue(), std::string("\0\1blob", 6));
            } else {
                EXPECT_EQ(text, c.expected);
            }
        }
        rows->moveNext();
        ASSERT_FALSE(rows->eof());
        EXPECT_TRUE(rows->field("v").value.isNull());
        EXPECT_EQ(rows->rowError(), "") << "a failing row fails alone";
        rows->moveNext();
        EXPECT_TRUE(rows->eof());
    }
}

TEST(SqliteNativeValues, LongValuesComeBackWholeAndFieldsKeepTheirIdentity) {
    TempFolder folder;
    const std::string file = folder.file("long.db");
    makeSqlite(file,
               "CREATE TABLE t (memo TEXT, data BLOB);\n"
               "INSERT INTO t VALUES (printf('%.*c', 100000, 'x') || 'ä end', zeroblob(70000));\n"
               "INSERT INTO t VALUES ('short', x'01');\n");
    auto rows = openConnection(sqliteConnection(file))->execute("SELECT memo, data FROM t");
    const Field* memo = &rows->field(size_t{0});
    ASSERT_FALSE(rows->eof());
    EXPECT_EQ(memo->value.toText(), std::string(100000, 'x') + "ä end");
    EXPECT_EQ(rows->field("data").value.stringValue(), std::string(70000, '\0'));
    rows->moveNext();
    EXPECT_EQ(&rows->field(size_t{0}), memo);
    EXPECT_EQ(memo->value.toText(), "short");
    EXPECT_EQ(rows->field("data").value.stringValue(), "\x01");
    rows->moveNext();
    EXPECT_TRUE(rows->eof());
}

TEST(SqliteNativeOpen, WhatIsNoSqliteDatabaseFailsNamingTheFile) {
    TempFolder folder;
    const std::string missing = folder.file("typo.db");
    EXPECT_NE(openError(sqliteConnection(missing)).find("\"" + missing + "\" does not exist"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(missing)) << "reading a source must not create it";
    EXPECT_NE(openError(sqliteConnection(folder.path())).find("is not a file"), std::string::npos);

    const std::string empty = folder.write("empty.db", "");
    const std::string text = folder.write("notes.db", "just some text\nand more of it, long enough to be a header\n");
    const std::string access = TESSEL_FIXTURE_DIR "/northwind.mdb";
    for (const std::string& file : {empty, text, access}) {
        SCOPED_TRACE(file);
        const std::string message = openError(sqliteConnection(file));
        EXPECT_NE(message.find("\"" + file + "\" is not a SQLite database"), std::string::npos) << message;
        EXPECT_THROW(openConnection(sqliteConnection(file)), SourceError);
    }
    EXPECT_EQ(fileBytes(empty), "") << "an empty file must not become a database";

    const std::string noTables = folder.file("nothing.db");
    makeSqlite(noTables, "PRAGMA user_version = 3;\n");
    EXPECT_NE(openError(sqliteConnection(noTables)).find("\"" + noTables + "\" holds no tables"), std::string::npos);
}

// A file name is a path and nothing else: the characters of a URI's options or of a connection string open
// the file of that name, read-only, and the file is left as it was.
TEST(SqliteNativeOpen, AFileNameCannotAddOptionsAndTheFileIsNotWritten) {
    TempFolder folder;
    const std::string made = folder.file("made.db");
    makeSqlite(made, "CREATE TABLE t (v TEXT);\nINSERT INTO t VALUES ('kept');\n");
    const std::string hostile = folder.file("a;b={c} d.db?mode=rwc&vfs=unix-none#x%41");
    std::filesystem::rename(made, hostile);
    const std::string before = fileBytes(hostile);

    auto catalog = openCatalog("Provider=MSDASQL.1;Driver={SQLite3};Database=" + ConnectionText::quoteValue(hostile));
    auto rows = catalog->connection().execute("SELECT * FROM [t]");
    ASSERT_FALSE(rows->eof());
    EXPECT_EQ(rows->field("v").value.toText(), "kept");
    rows->close();
    EXPECT_THROW(catalog->connection().execute("INSERT INTO t VALUES ('added')"), SourceError);
    EXPECT_THROW(catalog->connection().execute("CREATE TABLE u (x)"), SourceError);
    EXPECT_EQ(fileBytes(hostile), before);
    EXPECT_FALSE(std::filesystem::exists(folder.file("a;b={c} d.db")));
}

TEST(SqliteNativeStatements, MissingTablesAndBadStatementsFailNamingThem) {
    TempFolder folder;
    const std::string file = folder.file("s.db");
    makeSqlite(file, "CREATE TABLE t (v INTEGER);\nINSERT INTO t VALUES (5), (NULL);\n");
    auto connection = openConnection(sqliteConnection(file));
    for (const std::string statement : {"SELECT * FROM [missing_table]", "SELEKT nonsense"}) {
        try {
            connection->execute(statement);
            ADD_FAILURE() << statement;
        } catch (const SourceError& e) {
            EXPECT_NE(std::string(e.what()).find(statement), std::string::npos) << e.what();
        }
    }
    auto empty = connection->execute("SELECT * FROM [t] WHERE 0=1");
    EXPECT_TRUE(empty->eof());
    ASSERT_EQ(empty->fieldCount(), 1u);
    EXPECT_EQ(empty->field(size_t{0}).type, adBigInt);
    auto maximum = connection->execute("SELECT MAX([v]) FROM [t]");
    ASSERT_FALSE(maximum->eof());
    EXPECT_EQ(maximum->field(size_t{0}).value, Variant::fromInt(5));
}

}  // namespace
