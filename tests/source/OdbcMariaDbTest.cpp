// The ODBC backend, opened directly, against a private MariaDB server through its ODBC driver (a connection text
// naming the driver goes to the native reader): backquoted names, unsigned and one-digit integers, fractions of a
// second, ENUM, JSON and zero dates.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "source/Source.h"
#include "source/odbc/OdbcBackend.h"
#include "support/PrivateServers.h"

using namespace tessel::source;
using tessel::testing::PrivateMariaDb;

namespace {

// The suite's database. `Mixed Case` needs quoting and holds unsigned and one-digit integers,
// fractional times, an ENUM, JSON and zero dates. `select` is named by a keyword. In `back``tick`
// a doubled backquote inside backquotes is one backquote, so the table is back`tick and its column
// a`b. flags sets BOOL, which is TINYINT(1), beside plain TINYINT and TINYINT(2).
const char* kShop = R"sql(
CREATE DATABASE shop CHARACTER SET utf8mb4;
USE shop;
CREATE TABLE `Mixed Case` (
  id BIGINT UNSIGNED PRIMARY KEY, flag TINYINT(1), counter INT UNSIGNED, small SMALLINT UNSIGNED,
  stamp DATETIME(6), size ENUM('small', 'large'), doc JSON, day DATE, moment DATETIME, t TIME(3),
  name VARCHAR(300), note TEXT, amount DECIMAL(30,4));
INSERT INTO `Mixed Case` VALUES
  (18446744073709551615, 1, 4294967295, 65535, '2020-01-02 03:04:05.123456', 'small', '{"a": [1, 2]}',
   '0000-00-00', '0000-00-00 00:00:00', '12:34:56.789', REPEAT('n', 300), 'Grüße', 12345678901234567890.1234),
  (1, 0, 0, 0, '1999-12-31 23:59:59.999999', NULL, NULL, '2021-03-04', '2021-03-04 05:06:07', '00:00:00.5', 'x',
   NULL, -0.5);
CREATE TABLE `select` (`from` INT);
INSERT INTO `select` VALUES (3), (9);
CREATE TABLE `back``tick` (`a``b` VARCHAR(5));
INSERT INTO `back``tick` VALUES ('q');
CREATE TABLE flags (id INT PRIMARY KEY, `Is Set` BOOL, plain TINYINT, wide TINYINT(2));
INSERT INTO flags VALUES (1, 1, 1, 1), (2, 0, -128, 0), (3, 5, 127, 5), (4, NULL, NULL, NULL);
)sql";

// One server serves the whole suite. It starts before the first test and ends after the last, and
// each test opens its own catalog on database shop.
class OdbcMariaDb : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_server = std::make_unique<PrivateMariaDb>();
        // The schema is loaded only when ODBC can reach the server. Otherwise the server is kept,
        // so that SetUp can report its reason.
        if (s_server->odbcSkipReason().empty()) {
            s_server->run(kShop);
        }
    }
    // Resetting the pointer ends the server once, after the last test of the suite.
    static void TearDownTestSuite() { s_server.reset(); }
    // Without ODBC every test skips with the server's own reason instead of failing on the
    // database that SetUpTestSuite never loaded.
    void SetUp() override {
        if (!s_server->odbcSkipReason().empty()) {
            GTEST_SKIP() << s_server->odbcSkipReason();
        }
    }
    // Shared by every test of the suite: SetUpTestSuite sets it before any SetUp reads it.
    static std::unique_ptr<PrivateMariaDb> s_server;
};

std::unique_ptr<PrivateMariaDb> OdbcMariaDb::s_server;

// Statements are written with brackets, as the rest of the program sends them, and must reach
// their tables with the server's backquotes. That holds for a bare keyword and for names holding a
// backquote. A null first value marks a statement expected to return no rows.
TEST_F(OdbcMariaDb, NamesAreBackquotedWhateverTheyHold) {
    auto catalog = odbc::openOdbcCatalog(s_server->odbcString("shop"));
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT * FROM [Mixed Case] WHERE 0=1", nullptr}, {"SELECT * FROM select", "3"},
        {"SELECT MAX([from]) FROM [select]", "9"},         {"SELECT * FROM [back`tick]", "q"},
        {"SELECT MAX([a`b]) FROM [back`tick]", "q"},
    };
    for (const auto& [statement, first] : cases) {
        SCOPED_TRACE(statement);
        auto rows = catalog->connection().execute(statement);
        // WHERE 0=1 returns no rows, so the count of 13 fields, one per column of Mixed Case, is
        // what shows the table was reached.
        if (first == nullptr) {
            EXPECT_TRUE(rows->eof());
            EXPECT_EQ(rows->fieldCount(), 13u);
        } else {
            ASSERT_FALSE(rows->eof());
            // Only the first field of the first row is compared. "q" is the one row of back`tick,
            // and MAX over select's 3 and 9 gives "9".
            EXPECT_EQ(rows->field(size_t{0}).value.toText(), first);
        }
    }
}

// The server lists the tables of every database it has; the catalog holds those of the one connected to.
TEST_F(OdbcMariaDb, CatalogHoldsTheTablesOfItsOwnDatabase) {
    // Naming "shop" in the connection text picks the database. The tables of the server's other
    // databases must not appear.
    auto catalog = odbc::openOdbcCatalog(s_server->odbcString("shop"));
    std::vector<std::string> names;
    for (size_t i = 0; i < catalog->tableCount(); ++i) {
        names.push_back(catalog->table(i).name());
    }
    // Sorted, because only the set of names is checked, not the catalog's order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Mixed Case", "back`tick", "flags", "select"}));
}

// BOOL is TINYINT(1): a Boolean for the catalog and for the pump's query, any number but 0 true, NULL kept; any
// other TINYINT stays a number.
TEST_F(OdbcMariaDb, TinyIntOfOneDigitIsBoolean) {
    auto catalog = odbc::openOdbcCatalog(s_server->odbcString("shop"));
    const Table* table = nullptr;
    // The scan goes to the end, so the last table named flags wins; table stays null when none is.
    for (size_t i = 0; i < catalog->tableCount(); ++i) {
        if (catalog->table(i).name() == "flags") {
            table = &catalog->table(i);
        }
    }
    ASSERT_NE(table, nullptr);
    // Only a TINYINT of one digit becomes Boolean. plain and wide report an unsigned tiny integer,
    // although plain holds -128: only the type is checked here.
    EXPECT_EQ(table->column("Is Set").type, adBoolean);
    EXPECT_EQ(table->column("plain").type, adUnsignedTinyInt);
    EXPECT_EQ(table->column("wide").type, adUnsignedTinyInt);

    // The rows of the pump's query carry the same types as the catalog's columns.
    auto rows = catalog->connection().execute("SELECT * FROM flags");
    EXPECT_EQ(rows->field("Is Set").type, adBoolean);
    EXPECT_EQ(rows->field("plain").type, adUnsignedTinyInt);
    std::vector<std::string> seen;
    // Three values per row (Is Set, plain, wide) are collected in the order the rows come back.
    // Row 3 stores 5 in Is Set and reads "True", so any nonzero number is true. Row 4 keeps all
    // three NULL.
    for (; !rows->eof(); rows->moveNext()) {
        for (const char* column : {"Is Set", "plain", "wide"}) {
            const Variant& v = rows->field(std::string_view(column)).value;
            seen.push_back(v.isNull() ? "<null>" : v.toText());
        }
    }
    const std::vector<std::string> expected = {"True", "1",   "1", "False",  "-128",   "0",
                                               "True", "127", "5", "<null>", "<null>", "<null>"};
    EXPECT_EQ(seen, expected);
}

TEST_F(OdbcMariaDb, TypesAndEveryValue) {
    auto catalog = odbc::openOdbcCatalog(s_server->odbcString("shop"));
    const Table* table = nullptr;
    for (size_t i = 0; i < catalog->tableCount(); ++i) {
        if (catalog->table(i).name() == "Mixed Case") {
            table = &catalog->table(i);
        }
    }
    ASSERT_NE(table, nullptr);
    // An unsigned column widens so its maximum fits. INT UNSIGNED becomes a 64-bit integer
    // (4294967295) and SMALLINT UNSIGNED a 32-bit one (65535). BIGINT UNSIGNED keeps an unsigned
    // 64-bit type for 18446744073709551615. JSON and TEXT are long wide texts.
    const std::pair<const char*, int> types[] = {
        {"id", adUnsignedBigInt}, {"flag", adBoolean},      {"counter", adBigInt}, {"small", adInteger},
        {"stamp", adDBTimeStamp}, {"doc", adLongVarWChar},  {"day", adDBDate},     {"t", adDBTime},
        {"name", adVarWChar},     {"note", adLongVarWChar}, {"amount", adNumeric},
    };
    for (const auto& [column, type] : types) {
        EXPECT_EQ(table->column(column).type, type) << column;
    }
    // The ENUM's type is left open here; only its not being fixed-length is checked.
    EXPECT_FALSE(table->column("size").fixedLength()) << "an ENUM is no fixed-length text";
    // 300 comes from VARCHAR(300), and 30 and 4 from DECIMAL(30,4).
    EXPECT_EQ(table->column("name").definedSize, 300);
    EXPECT_EQ(table->column("amount").precision, 30);
    EXPECT_EQ(table->column("amount").numericScale, 4);

    // Descending by stamp puts the 2020 row first and the 1999 row second.
    auto rows = catalog->connection().execute("SELECT * FROM [Mixed Case] ORDER BY [stamp] DESC");
    std::vector<std::vector<std::string>> seen;
    for (; !rows->eof(); rows->moveNext()) {
        std::vector<std::string> row;
        for (size_t i = 0; i < rows->fieldCount(); ++i) {
            const Variant& v = rows->field(i).value;
            row.push_back(v.isNull() ? "<null>" : v.toText());
        }
        seen.push_back(std::move(row));
    }
    // Zero dates are MySQL's "no date": NULL.
    const std::vector<std::vector<std::string>> expected = {
        {"18446744073709551615", "1", "4294967295", "65535", "2020-01-02 03:04:05.123456", "small", "{\"a\": [1, 2]}",
         "<null>", "<null>", "1899-12-30 12:34:56.789", std::string(300, 'n'), "Grüße", "12345678901234567890.1234"},
        {"1", "0", "0", "0", "1999-12-31 23:59:59.999999", "<null>", "<null>", "2021-03-04", "2021-03-04 05:06:07",
         "1899-12-30 00:00:00.5", "x", "<null>", "-0.5000"},
    };
    // Fractions of a second keep their digits: .123456 and .999999 on DATETIME(6), .789 on
    // TIME(3). The time of day stands on 1899-12-30. The decimal wider than 64 bits comes back
    // exact, and -0.5 shows as -0.5000 at scale 4.
    EXPECT_EQ(seen, expected);
}

}  // namespace
