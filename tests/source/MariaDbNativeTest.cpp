// The native MariaDB/MySQL reader against a private server: the catalog from the server's own description,
// every kind of value exactly, rows that cannot be read failing alone by name, statements with hostile names,
// and clear failures for a server or database that is not there.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "source/Source.h"
#include "support/PrivateServers.h"

using namespace tessel::source;
using tessel::testing::PrivateMariaDb;

namespace {

// The shop database has one row of range extremes, one of opposite ends and zeros, and one all
// NULL except id and the NOT NULL iu. sql_mode is emptied so the server accepts zero dates such as
// '0000-00-00' and '2020-00-15'. The other database's table must not reach the shop catalog, and
// the empty database serves the failure test.
const char* kShop = R"sql(
CREATE DATABASE shop CHARACTER SET utf8mb4;
CREATE DATABASE other;
CREATE TABLE other.elsewhere (id INT);
USE shop;
SET SESSION sql_mode = '';
CREATE TABLE kinds (
  id INT AUTO_INCREMENT PRIMARY KEY, ti TINYINT, b1 TINYINT(1), si SMALLINT, siu SMALLINT UNSIGNED, mi MEDIUMINT,
  iu INT UNSIGNED NOT NULL DEFAULT 7, bi BIGINT, biu BIGINT UNSIGNED, d DECIMAL(10,2), dw DECIMAL(65,30),
  f FLOAT, db DOUBLE, bt1 BIT(1), bt8 BIT(8), bt64 BIT(64), c CHAR(5), vc VARCHAR(40), tx TEXT, bn BINARY(4),
  vb VARBINARY(10), lb LONGBLOB, dt DATE, dtm DATETIME(6), ts TIMESTAMP(3) NULL, tm TIME(6), y YEAR,
  e ENUM('a', 'bb'), s SET('x', 'y'), j JSON,
  UNIQUE KEY uq_vc (vc, c), KEY ix_mi (mi));
INSERT INTO kinds VALUES
  (1, -128, 1, -32768, 65535, -8388608, 4294967295, -9223372036854775808, 18446744073709551615, -12345678.91,
   12345678901234567890123456789012345.123456789012345678901234567890, 16777216, 0.1e0 + 0.2e0, b'1', b'10100101',
   b'1111111111111111111111111111111111111111111111111111111111111111', 'ab', 'Grüße 😀', REPEAT('long ', 2000),
   x'00ff0a00', x'', REPEAT(x'000162', 30000), '0000-00-00', '1000-01-01 00:00:00.000001', NULL,
   '23:59:59.999999', 2155, 'bb', 'x,y', '{"a": [1, 2]}'),
  (2, 0, 0, 0, 0, 0, 0, 0, 9223372036854775808, 0, -0.000000000000000000000000000001, -3.4028234e38,
   1.7976931348623157e308, b'0', b'0', b'0', '', '', '', x'00000000', x'00', x'', '9999-12-31',
   '0000-00-00 00:00:00', '2038-01-19 03:14:07.999', '00:00:00', 1901, 'a', '', '[]'),
  (3, NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
   NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
CREATE TABLE child (id INT PRIMARY KEY, kind INT, FOREIGN KEY fk_kind (kind) REFERENCES kinds (id)
  ON DELETE CASCADE ON UPDATE SET NULL);
CREATE VIEW kind_names AS SELECT id, vc FROM kinds;
CREATE TABLE `odd``name]` (`from` INT, `a b` VARCHAR(5), `x]]y` INT);
INSERT INTO `odd``name]` VALUES (3, 'q', 1), (9, NULL, 2);
CREATE TABLE times (id INT PRIMARY KEY, t TIME, d DATE, n VARCHAR(5));
INSERT INTO times VALUES (1, '-00:00:01', '2024-02-29', 'a'), (2, '838:59:59', '2020-00-15', 'b'),
  (3, '12:00:00', '2020-01-02', 'c');
CREATE DATABASE empty;
)sql";

// One server serves the whole suite, so a table one test creates stays for the tests after it. If
// the server cannot start, its skip reason is set, the script is not run, and every test skips.
class MariaDbNative : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_server = std::make_unique<PrivateMariaDb>();
        if (s_server->skipReason().empty()) {
            // The script runs once, before the first test, and only on a server that started.
            s_server->run(kShop);
        }
    }
    // The server object is released once, after the suite's last test.
    static void TearDownTestSuite() { s_server.reset(); }
    void SetUp() override {
        if (!s_server->skipReason().empty()) {
            GTEST_SKIP() << s_server->skipReason();
        }
    }
    // Tables are found by exact name in a linear search. A missing one throws, so the test fails
    // instead of holding a bad reference.
    static const Table& tableNamed(const Catalog& catalog, const std::string& name) {
        for (size_t i = 0; i < catalog.tableCount(); ++i) {
            if (catalog.table(i).name() == name) {
                return catalog.table(i);
            }
        }
        throw std::runtime_error("no table " + name);
    }
    // NULL shows as "<null>" so that it stays apart from empty text.
    static std::string text(const Variant& v) { return v.isNull() ? "<null>" : v.toText(); }

    static std::unique_ptr<PrivateMariaDb> s_server;
};

std::unique_ptr<PrivateMariaDb> MariaDbNative::s_server;

TEST_F(MariaDbNative, CatalogListsTablesViewsColumnsKeysAndIndexes) {
    // The catalog is opened on the connection string that names the shop database.
    auto catalog = openCatalog(s_server->connection("shop"));
    std::vector<std::pair<std::string, std::string>> tables;
    for (size_t i = 0; i < catalog->tableCount(); ++i) {
        tables.emplace_back(catalog->table(i).name(), catalog->table(i).type());
    }
    // Sorted before comparing, because the catalog's own order is not what is checked. The absence
    // of "elsewhere" shows that only the named database is listed.
    std::sort(tables.begin(), tables.end());
    EXPECT_EQ(tables, (std::vector<std::pair<std::string, std::string>>{{"child", "TABLE"},
                                                                        {"kind_names", "VIEW"},
                                                                        {"kinds", "TABLE"},
                                                                        {"odd`name]", "TABLE"},
                                                                        {"times", "TABLE"}}));

    const Table& kinds = tableNamed(*catalog, "kinds");
    struct Expected {
        const char* column;
        int type;
        int64_t size;
        int precision;
        int scale;
    };
    // Types follow what each column can hold: SMALLINT UNSIGNED widens to adInteger and INT
    // UNSIGNED to adBigInt (precision 19). BIT(1) and TINYINT(1) are Booleans. TEXT is 65535 wide
    // and LONGBLOB and JSON 4294967295. An ENUM is sized by its longest member ('bb', 2) and a SET
    // by all members joined ('x,y', 3).
    const Expected columns[] = {
        {"id", adInteger, 10, 10, 0},
        {"ti", adUnsignedTinyInt, 3, 3, 0},
        {"b1", adBoolean, 0, 0, 0},
        {"si", adSmallInt, 5, 5, 0},
        {"siu", adInteger, 5, 5, 0},
        {"mi", adInteger, 7, 7, 0},
        {"iu", adBigInt, 10, 19, 0},
        {"bi", adBigInt, 19, 19, 0},
        {"biu", adUnsignedBigInt, 20, 20, 0},
        {"d", adNumeric, 10, 10, 2},
        {"dw", adNumeric, 65, 65, 30},
        {"f", adSingle, 7, 7, 0},
        {"db", adDouble, 15, 15, 0},
        {"bt1", adBoolean, 0, 0, 0},
        {"bt8", adSmallInt, 0, 0, 0},
        {"bt64", adUnsignedBigInt, 0, 0, 0},
        {"c", adWChar, 5, 0, 0},
        {"vc", adVarWChar, 40, 0, 0},
        {"tx", adLongVarWChar, 65535, 0, 0},
        {"bn", adBinary, 4, 0, 0},
        {"vb", adVarBinary, 10, 0, 0},
        {"lb", adLongVarBinary, 4294967295, 0, 0},
        {"dt", adDBDate, 10, 0, 0},
        {"dtm", adDBTimeStamp, 19, 0, 0},
        {"ts", adDBTimeStamp, 19, 0, 0},
        {"tm", adDBTime, 8, 0, 0},
        {"y", adSmallInt, 0, 0, 0},
        {"e", adVarWChar, 2, 0, 0},
        {"s", adVarWChar, 3, 0, 0},
        {"j", adLongVarWChar, 4294967295, 0, 0},
    };
    // The counts must match so that no column is dropped or added unnoticed.
    ASSERT_EQ(kinds.columns().size(), std::size(columns));
    for (const auto& e : columns) {
        SCOPED_TRACE(e.column);
        const Column& c = kinds.column(e.column);
        EXPECT_EQ(c.type, e.type);
        EXPECT_EQ(c.definedSize, e.size);
        EXPECT_EQ(c.precision, e.precision);
        EXPECT_EQ(c.numericScale, e.scale);
        // Only id is AUTO_INCREMENT, so every other column must report false.
        EXPECT_EQ(c.property("Autoincrement").toBool(), std::string(e.column) == "id");
    }
    EXPECT_FALSE(kinds.column("id").nullable());
    EXPECT_FALSE(kinds.column("iu").nullable());
    EXPECT_TRUE(kinds.column("vc").nullable());
    EXPECT_TRUE(kinds.column("c").fixedLength());
    EXPECT_FALSE(kinds.column("e").fixedLength()) << "an ENUM is no fixed-length text";
    // The declared default comes back as text, and a column without one gives NULL.
    EXPECT_EQ(kinds.column("iu").property("Default").toText(), "7");
    EXPECT_TRUE(kinds.column("vc").property("Default").isNull());

    // Indexes come in declared order, and uq_vc lists its columns in key order (vc, c), not table
    // order.
    ASSERT_EQ(kinds.indexes().size(), 3u);
    EXPECT_EQ(kinds.indexes()[0].name, "PRIMARY");
    EXPECT_TRUE(kinds.indexes()[0].primaryKey);
    EXPECT_EQ(kinds.indexes()[1].name, "uq_vc");
    EXPECT_TRUE(kinds.indexes()[1].unique);
    EXPECT_EQ(kinds.indexes()[1].columns, (std::vector<std::string>{"vc", "c"}));
    EXPECT_EQ(kinds.indexes()[2].name, "ix_mi");
    EXPECT_FALSE(kinds.indexes()[2].unique);
    // Only the primary key counts as a key: the unique index uq_vc is not listed among them.
    ASSERT_EQ(kinds.keys().size(), 1u);
    EXPECT_EQ(kinds.keys()[0].type, adKeyPrimary);

    const Table& child = tableNamed(*catalog, "child");
    const Key* foreign = nullptr;
    // The loop keeps the last foreign key it meets; child declares just one.
    for (const auto& k : child.keys()) {
        foreign = k.type == adKeyForeign ? &k : foreign;
    }
    ASSERT_NE(foreign, nullptr);
    EXPECT_EQ(foreign->name, "fk_kind");
    EXPECT_EQ(foreign->relatedTable, "kinds");
    // ON DELETE CASCADE and ON UPDATE SET NULL map to their ADO rule values.
    EXPECT_EQ(foreign->deleteRule, adRICascade);
    EXPECT_EQ(foreign->updateRule, adRISetNull);
    ASSERT_EQ(foreign->columns.size(), 1u);
    EXPECT_EQ(foreign->columns[0].name, "kind");
    EXPECT_EQ(foreign->columns[0].relatedColumn, "id");

    // The pump's query types every field as the catalog types its column.
    auto rows = catalog->connection().execute("SELECT * FROM [kinds] WHERE 0=1");
    EXPECT_TRUE(rows->eof());
    ASSERT_EQ(rows->fieldCount(), kinds.columns().size());
    for (size_t i = 0; i < rows->fieldCount(); ++i) {
        EXPECT_EQ(rows->field(i).name, kinds.columns()[i].name);
        EXPECT_EQ(rows->field(i).type, kinds.columns()[i].type) << rows->field(i).name;
    }
}

// Every value as the server keeps it: integers to the ends of their ranges, BIT(1) a Boolean and BIT(n) a
// number, the widest decimal, floats and doubles to the last bit, text as UTF-8, bytes with NUL bytes, values
// longer than the first buffer, zero dates as NULL and timestamps in UTC.
TEST_F(MariaDbNative, EveryValueExactly) {
    auto connection = openConnection(s_server->connection("shop"));
    auto rows = connection->execute("SELECT * FROM [kinds] ORDER BY [id]");
    std::vector<std::vector<std::string>> seen;
    std::vector<std::vector<Variant::Kind>> kinds;
    for (; !rows->eof(); rows->moveNext()) {
        // An empty row error means every field of the row was read.
        EXPECT_EQ(rows->rowError(), "");
        std::vector<std::string> row;
        std::vector<Variant::Kind> rowKinds;
        for (size_t i = 0; i < rows->fieldCount(); ++i) {
            const Variant& v = rows->field(i).value;
            // Byte values are shown by their length, since they may hold NUL bytes.
            row.push_back(v.kind() == Variant::Kind::Bytes ? std::to_string(v.stringValue().size()) + " bytes"
                                                           : text(v));
            rowKinds.push_back(v.kind());
        }
        seen.push_back(std::move(row));
        kinds.push_back(std::move(rowKinds));
    }
    ASSERT_EQ(seen.size(), 3u);
    // BIT(8) b'10100101' reads as 165 and BIT(64) of all ones as 18446744073709551615. The zero
    // date becomes NULL. TIME comes back as a date-time on 1899-12-30, and the LONGBLOB holds
    // 30000 times 3 bytes, that is 90000.
    const std::vector<std::string> first = {"1",
                                            "-128",
                                            "True",
                                            "-32768",
                                            "65535",
                                            "-8388608",
                                            "4294967295",
                                            "-9223372036854775808",
                                            "18446744073709551615",
                                            "-12345678.91",
                                            "12345678901234567890123456789012345.123456789012345678901234567890",
                                            "16777216",
                                            "0.30000000000000004",
                                            "True",
                                            "165",
                                            "18446744073709551615",
                                            "ab",
                                            "Grüße 😀",
                                            std::string(10000, ' '),
                                            "4 bytes",
                                            "0 bytes",
                                            "90000 bytes",
                                            "<null>",
                                            "1000-01-01 00:00:00.000001",
                                            "<null>",
                                            "1899-12-30 23:59:59.999999",
                                            "2155",
                                            "bb",
                                            "x,y",
                                            "{\"a\": [1, 2]}"};
    std::vector<std::string> got = seen[0];
    // "long " repeated 2000 times is 10,000 characters. Blanking it keeps the length check while
    // leaving the content to the byte comparison.
    got[18] = std::string(got[18].size(), ' ');  // the long text is checked below by its bytes
    EXPECT_EQ(got, first);
    // The float and the double (11, 12) are compared by their bits below.
    const std::vector<std::string> second = {"2",
                                             "0",
                                             "False",
                                             "0",
                                             "0",
                                             "0",
                                             "0",
                                             "0",
                                             "9223372036854775808",
                                             "0.00",
                                             "-0.000000000000000000000000000001",
                                             seen[1][11],
                                             seen[1][12],
                                             "False",
                                             "0",
                                             "0",
                                             "",
                                             "",
                                             "",
                                             "4 bytes",
                                             "1 bytes",
                                             "0 bytes",
                                             "9999-12-31",
                                             "<null>",
                                             "2038-01-19 03:14:07.999",
                                             "1899-12-30",
                                             "1901",
                                             "a",
                                             "",
                                             "[]"};
    // In this row, DECIMAL(10,2) zero keeps its scale as "0.00" and the zero DATETIME reads as
    // NULL. TIME 00:00:00 is the bare date 1899-12-30, and x'00' is one byte, not empty.
    EXPECT_EQ(seen[1], second);
    for (size_t i = 1; i < seen[2].size(); ++i) {
        // Column 6 is iu, declared NOT NULL and inserted as 0, so it is the one non-id field that
        // is not NULL.
        if (i != 6) {
            EXPECT_EQ(seen[2][i], "<null>") << i;
        }
    }
    // Kinds follow the value range: unsigned 64-bit and BIT(64) values above 2^63 - 1 need
    // Decimal, BIT(1) is Boolean and BIT(8) Integer.
    EXPECT_EQ(kinds[0][8], Variant::Kind::Decimal);   // BIGINT UNSIGNED beyond 2^63 - 1
    EXPECT_EQ(kinds[0][15], Variant::Kind::Decimal);  // BIT(64)
    EXPECT_EQ(kinds[0][13], Variant::Kind::Boolean);
    EXPECT_EQ(kinds[0][14], Variant::Kind::Integer);

    // The same rows again for the values whose text would hide a difference: the doubles, the float, the long
    // text and the bytes.
    rows = connection->execute("SELECT [f], [db], [tx], [bn], [lb] FROM [kinds] ORDER BY [id]");
    ASSERT_FALSE(rows->eof());
    // 16777216 is 2^24, exact in a float. The server sums 0.1e0 + 0.2e0 as doubles, so it must
    // equal the C++ sum bit for bit.
    EXPECT_EQ(rows->field(size_t{0}).value.doubleValue(), 16777216.0);
    EXPECT_EQ(rows->field(size_t{1}).value.doubleValue(), 0.1 + 0.2);
    std::string longText;
    for (int i = 0; i < 2000; ++i) {
        longText += "long ";
    }
    EXPECT_EQ(rows->field(size_t{2}).value.stringValue(), longText);
    EXPECT_EQ(rows->field(size_t{3}).value.stringValue(), std::string("\0\xff\n\0", 4));
    std::string blob;
    for (int i = 0; i < 30000; ++i) {
        blob += std::string("\0\1b", 3);
    }
    EXPECT_EQ(rows->field(size_t{4}).value.stringValue(), blob);
    rows->moveNext();
    ASSERT_FALSE(rows->eof());
    // The float arrives widened to double, so it is narrowed back before comparing with the float
    // literal.
    EXPECT_EQ(static_cast<float>(rows->field(size_t{0}).value.doubleValue()), -3.4028234e38f);
    EXPECT_EQ(rows->field(size_t{1}).value.doubleValue(), 1.7976931348623157e308);
}

// The server keeps a TIMESTAMP as an instant: it is read in UTC whatever time zone the writer used.
TEST_F(MariaDbNative, TimestampsAreReadInUtc) {
    // The session zone +05:30 makes the server take 12:00 as local time and keep it as 06:30 UTC.
    // The table stays on the shared server after this test.
    ASSERT_TRUE(
        s_server->run("USE shop; CREATE TABLE stamps (t TIMESTAMP NULL); SET time_zone = '+05:30';"
                      "INSERT INTO stamps VALUES ('2020-01-01 12:00:00');"));
    auto rows = openConnection(s_server->connection("shop"))->execute("SELECT * FROM [stamps]");
    ASSERT_FALSE(rows->eof());
    EXPECT_EQ(text(rows->field(size_t{0}).value), "2020-01-01 06:30:00");
}

// A time that is no time of day and a date with a zero month fail their own rows, naming table, column and
// value; the rows around them arrive.
TEST_F(MariaDbNative, UnreadableValuesFailTheirRowByName) {
    auto rows = openConnection(s_server->connection("shop"))->execute("SELECT * FROM [times] ORDER BY [id]");
    std::vector<std::pair<std::string, std::string>> seen;
    for (; !rows->eof(); rows->moveNext()) {
        // Field "n" stays readable even in a row whose other fields fail, which shows the failure
        // is confined to that row.
        seen.emplace_back(text(rows->field("n").value), rows->rowError());
    }
    // The second row's two failures are joined by "; " in column order, and the third row reads
    // without error.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"a", "Table \"times\", column \"t\": the value \"-00:00:01\" is no time of day (negative or beyond 24 hours)"},
        {"b",
         "Table \"times\", column \"t\": the value \"838:59:59\" is no time of day (negative or beyond 24 hours); "
         "table \"times\", column \"d\": the value \"2020-00-15\" is no date of the years 1 to 9999"},
        {"c", ""},
    };
    EXPECT_EQ(seen, expected);
}

// Names that are keywords, hold the server's quote, a bracket or a blank reach it quoted; two results stream at
// once from one connection.
TEST_F(MariaDbNative, StatementsQuoteEveryName) {
    auto catalog = openCatalog(s_server->connection("shop"));
    // Inside brackets "]]" is one "]" and a backtick passes through, so "[x]]]]y]" names x]]y. The
    // quoted '[not a name]' is a text constant, left alone and returned as is.
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT * FROM [odd`name]]]", "3"},
        {"SELECT MAX([from]) FROM [odd`name]]]", "9"},
        {"SELECT COUNT(*) FROM [odd`name]]]", "2"},
        {"SELECT [a b] FROM [odd`name]]] WHERE [from] = 3", "q"},
        {"SELECT MAX([x]]]]y]) FROM [odd`name]]]", "2"},
        {"SELECT '[not a name]' FROM [odd`name]]]", "[not a name]"},
    };
    for (const auto& [statement, first] : cases) {
        SCOPED_TRACE(statement);
        auto rows = catalog->connection().execute(statement);
        ASSERT_FALSE(rows->eof());
        EXPECT_EQ(text(rows->field(size_t{0}).value), first);
    }
    // Two results stay open on one connection: the inner one is read before the outer one
    // advances, and the outer one still reads 3 then 9.
    auto outer = catalog->connection().execute("SELECT * FROM [odd`name]]] ORDER BY [from]");
    auto inner = catalog->connection().execute("SELECT COUNT(*) FROM [kinds]");
    EXPECT_EQ(text(inner->field(size_t{0}).value), "3");
    EXPECT_EQ(text(outer->field(size_t{0}).value), "3");
    outer->moveNext();
    EXPECT_EQ(text(outer->field(size_t{0}).value), "9");
    // A missing table fails at execute with a SourceError.
    EXPECT_THROW(catalog->connection().execute("SELECT * FROM [no such table]"), SourceError);
}

// What was given is named; the password never is.
TEST_F(MariaDbNative, FailuresNameServerPortAndDatabase) {
    const std::string port = std::to_string(s_server->port());
    // A free loopback port, which no server in this test listens on.
    const int closedPort = tessel::testing::servers::freeLoopbackPort();
    struct Case {
        std::string text;
        std::vector<std::string> said;
    };
    // The cases are a closed port, an unknown database, a database without tables, no database at
    // all, and a port with a letter in it. Each expects its parts named, and every one carries a
    // password that must stay hidden.
    const std::vector<Case> cases = {
        {"Driver={MariaDB Unicode};Server=127.0.0.1;Port=" + std::to_string(closedPort) +
             ";Database=shop;UID=root;PWD=s3cret-pw",
         {"127.0.0.1:" + std::to_string(closedPort), "database \"shop\""}},
        {"Driver={MariaDB Unicode};Server=127.0.0.1;Port=" + port + ";Database=nowhere;UID=root;PWD=s3cret-pw",
         {"127.0.0.1:" + port, "nowhere"}},
        {"Driver={MariaDB Unicode};Server=127.0.0.1;Port=" + port + ";Database=empty;UID=root;PWD=s3cret-pw",
         {"database \"empty\"", "holds no tables"}},
        {"Driver={MariaDB Unicode};Server=127.0.0.1;Port=" + port + ";UID=root;PWD=s3cret-pw",
         {"127.0.0.1:" + port, "names no database"}},
        {"Driver={MariaDB Unicode};Server=127.0.0.1;Port=33o6;Database=shop;PWD=s3cret-pw", {"33o6"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A database without tables opens as an empty catalog, whose own word the caller gives when it refuses it.
        std::string message = "<opened>";
        try {
            // An empty catalog is not an error by itself; its own message is taken so it can be
            // checked like a thrown one.
            if (auto catalog = openCatalog(c.text); catalog->tableCount() == 0) {
                message = catalog->emptyMessage();
            }
        } catch (const SourceError& e) {
            message = e.message();
        }
        for (const auto& part : c.said) {
            EXPECT_NE(message.find(part), std::string::npos) << message;
        }
        // Whatever the failure, no message may include the password.
        EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
    }
}

}  // namespace
