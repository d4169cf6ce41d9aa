// The ODBC backend against a private PostgreSQL cluster through psqlODBC (a connection text naming the driver
// goes to the engine's own client; a data source name, or the ODBC backend called directly, still takes this
// path): names that must be quoted, texts without a length, times with fractions, numbers wider than 64 bits.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "source/ConnectionText.h"
#include "source/Source.h"
#include "source/odbc/OdbcBackend.h"
#include "source/odbc/OdbcConnectionString.h"
#include "support/PrivateServers.h"

using namespace tessel::source;
using tessel::testing::PrivatePostgres;

namespace {

class OdbcPostgres : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_server = std::make_unique<PrivatePostgres>();
        if (!s_server->skipReason().empty()) {
            return;
        }
        s_server->run(R"sql(
CREATE TABLE "MixedCase" (
  id integer PRIMARY KEY, v varchar, j jsonb, a integer[], t time(6), ts timestamp(6), n numeric,
  n2 numeric(30,4), tx text, b boolean, c char(3), vc varchar(20), big bigint, u uuid);
INSERT INTO "MixedCase" VALUES
  (1, repeat('v', 300), '{"k": [1, 2]}', '{1,2,3}', '12:34:56.789', '2020-01-02 03:04:05.123456',
   12345678901234567890.123, 1.5, repeat('t', 40000), true, 'ab', 'short', 9007199254740993,
   'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'),
  (2, NULL, NULL, NULL, '23:59:59.999999', '1999-12-31 23:59:59.99995', -0.5, NULL, '', false, NULL, NULL,
   -9223372036854775808, NULL);
CREATE TABLE "order" (x integer);
INSERT INTO "order" VALUES (7);
CREATE TABLE "Order Details" ("Unit Price" numeric(10,2), "say ""hi""" text);
INSERT INTO "Order Details" VALUES (3.25, 'quoted');
CREATE TABLE lower_plain (y integer);
INSERT INTO lower_plain VALUES (1), (5);
)sql");
    }
    static void TearDownTestSuite() { s_server.reset(); }

    void SetUp() override {
        if (!s_server->skipReason().empty()) {
            GTEST_SKIP() << s_server->skipReason();
        }
        if (const std::string reason = PrivatePostgres::odbcSkipReason(); !reason.empty()) {
            GTEST_SKIP() << reason;
        }
    }

    static std::string odbcString(const std::string& text) {
        return odbc::genericOdbcString(ConnectionText::parse(text));
    }
    static std::unique_ptr<Catalog> odbcCatalog(const std::string& text) {
        return odbc::openOdbcCatalog(odbcString(text));
    }

    static const Table& table(const Catalog& catalog, const std::string& name) {
        for (size_t i = 0; i < catalog.tableCount(); ++i) {
            if (catalog.table(i).name() == name) {
                return catalog.table(i);
            }
        }
        throw std::runtime_error("no table " + name);
    }

    static std::unique_ptr<PrivatePostgres> s_server;
};

std::unique_ptr<PrivatePostgres> OdbcPostgres::s_server;

// The pump names a table bare when it holds only letters, digits and "_", the other steps in brackets; the
// server needs every one of them quoted, whatever it holds.
TEST_F(OdbcPostgres, EveryNameIsQuotedAsTheServerNeedsIt) {
    auto catalog = odbcCatalog(s_server->connection());
    struct Case {
        std::string statement;
        std::string firstValue;
    };
    const Case cases[] = {
        {"SELECT * FROM MixedCase", "1"},
        {"SELECT * FROM [MixedCase]", "1"},
        {"SELECT * FROM order", "7"},
        {"SELECT * FROM [order]", "7"},
        {"SELECT * FROM [Order Details]", "3.25"},
        {"SELECT * FROM lower_plain", "1"},
        {"SELECT MAX([Unit Price]) FROM [Order Details]", "3.25"},
        {"SELECT MAX([say \"hi\"]) FROM [Order Details]", "quoted"},
        {"SELECT MAX(y) FROM lower_plain", "5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        auto rows = catalog->connection().execute(c.statement);
        ASSERT_FALSE(rows->eof());
        EXPECT_EQ(rows->field(size_t{0}).value.toText(), c.firstValue);
    }
    auto none = catalog->connection().execute("SELECT * FROM [Order Details] WHERE 0=1");
    EXPECT_TRUE(none->eof());
    ASSERT_EQ(none->fieldCount(), 2u);
    EXPECT_EQ(none->field(size_t{1}).name, "say \"hi\"");
}

TEST_F(OdbcPostgres, ColumnsReportRealSizesAndTypes) {
    auto catalog = odbcCatalog(s_server->connection());
    const Table& mixed = table(*catalog, "MixedCase");
    struct Expected {
        const char* column;
        int type;
        int64_t size;  // -1: not checked
        int precision;
        int scale;
    };
    // Texts of no declared length, json and arrays are memos, never VARCHAR(255); a numeric without precision
    // says so with precision 0.
    const Expected expected[] = {
        {"v", adLongVarChar, -1, -1, -1},  {"j", adLongVarChar, -1, -1, -1}, {"a", adLongVarChar, -1, -1, -1},
        {"tx", adLongVarChar, -1, -1, -1}, {"t", adDBTime, -1, -1, -1},      {"ts", adDBTimeStamp, -1, -1, -1},
        {"n", adNumeric, -1, 0, 0},        {"n2", adNumeric, -1, 30, 4},     {"b", adBoolean, -1, -1, -1},
        {"c", adChar, 3, -1, -1},          {"vc", adVarChar, 20, -1, -1},    {"big", adBigInt, -1, 19, -1},
        {"u", adGUID, -1, -1, -1},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.column);
        const Column& c = mixed.column(e.column);
        EXPECT_EQ(c.type, e.type);
        if (e.size >= 0) {
            EXPECT_EQ(c.definedSize, e.size);
        }
        if (e.precision >= 0) {
            EXPECT_EQ(c.precision, e.precision);
        }
        if (e.scale >= 0) {
            EXPECT_EQ(c.numericScale, e.scale);
        }
    }
    EXPECT_FALSE(mixed.column("id").nullable());
    // The rows carry the catalog's types, so a long value and its column agree.
    auto rows = catalog->connection().execute("SELECT * FROM MixedCase WHERE 0=1");
    for (const auto& e : expected) {
        EXPECT_EQ(rows->field(std::string_view(e.column)).type, e.type) << e.column;
    }
}

// Every value against what was stored: long texts whole, fractions of a second kept (to the microsecond the
// server holds; a time of day stands on the day 1899-12-30, as an ADO Date does), numbers beyond 64 bits exact.
TEST_F(OdbcPostgres, EveryValueComesBackAsStored) {
    auto rows = odbc::openOdbcConnection(odbcString(s_server->connection()))->execute("SELECT * FROM MixedCase");
    std::vector<std::vector<std::string>> seen;
    for (; !rows->eof(); rows->moveNext()) {
        std::vector<std::string> row;
        for (size_t i = 0; i < rows->fieldCount(); ++i) {
            const Variant& v = rows->field(i).value;
            std::string text = v.isNull() ? "<null>" : v.toText();
            // Long texts are shown by their length and ends, so that a failure stays readable.
            row.push_back(text.size() > 100 ? std::to_string(text.size()) + ":" + text.substr(0, 3) + "..." +
                                                  text.substr(text.size() - 3)
                                            : text);
        }
        seen.push_back(std::move(row));
    }
    const std::vector<std::vector<std::string>> expected = {
        {"1", "300:vvv...vvv", "{\"k\": [1, 2]}", "{1,2,3}", "1899-12-30 12:34:56.789", "2020-01-02 03:04:05.123456",
         "12345678901234567890.123", "1.5000", "40000:ttt...ttt", "True", "ab ", "short", "9007199254740993",
         "A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11"},
        {"2", "<null>", "<null>", "<null>", "1899-12-30 23:59:59.999999", "1999-12-31 23:59:59.99995", "-0.5", "<null>",
         "", "False", "<null>", "<null>", "-9223372036854775808", "<null>"},
    };
    EXPECT_EQ(seen, expected);
}

// Options the user set in the connection text stay theirs.
TEST_F(OdbcPostgres, OptionsTheUserSetAreKept) {
    auto catalog = odbcCatalog(s_server->connection() + ";BoolsAsChar=1");
    EXPECT_NE(table(*catalog, "MixedCase").column("b").type, adBoolean);
}

}  // namespace
