// A SQLite file holding every kind of value the engine keeps, migrated by the real program into embedded
// Firebird; every target value is compared with the source as the engine's own C library reads it, and the
// rows no target column can hold exactly must fail, naming column and value.

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "EndToEndUtil.h"
#include "FidelitySqlFile.h"

using namespace tessel;
using namespace tessel::testing;

namespace {

const char* kEverything = R"sql(
CREATE TABLE reals (id INTEGER PRIMARY KEY, r REAL, n NUMERIC);
INSERT INTO reals WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 3000)
  SELECT i, 1.0 / i, i / 7.0 FROM s;
INSERT INTO reals VALUES (3001, 0.3333333333333333, 12345678901234567), (3002, 9007199254740992.0, -0.5),
  (3003, 1e300, 3), (3004, -2.2250738585072014e-308, 0.1), (3005, NULL, NULL);
CREATE TABLE ints (id INTEGER PRIMARY KEY, i INTEGER, s SMALLINT);
INSERT INTO ints VALUES (1, 9007199254740993, 7), (2, 9223372036854775807, -32768), (3, -9223372036854775808, 0),
  (4, 0, NULL), (5, 3.5, 1), (6, 'x3', 2);
CREATE TABLE texts (id INTEGER PRIMARY KEY, t TEXT, v VARCHAR(10), u);
INSERT INTO texts VALUES (1, 'Grüße 😀', 'it''s', 42), (2, 'a' || char(0) || 'b', '', 0.1),
  (3, printf('%.*c', 100000, 'x'), NULL, 'plain'), (4, NULL, 'x', 1e300), (5, CAST(x'41ff42' AS TEXT), 'y', NULL),
  (6, 'fine', 'z', x'0001626C6F62');
CREATE TABLE blobs (id INTEGER PRIMARY KEY, b BLOB);
INSERT INTO blobs VALUES (1, x'00ff10'), (2, zeroblob(70000)), (3, 'text in a blob column'), (4, x''), (5, NULL);
CREATE TABLE decs (id INTEGER PRIMARY KEY, d NUMERIC(12,2));
INSERT INTO decs VALUES (1, 12.5), (2, 0.1), (3, 99999.99), (4, -0.01), (5, 123), (6, 0.125), (7, NULL);
CREATE TABLE dates (id INTEGER PRIMARY KEY, d DATE, ts DATETIME, tm TIME);
INSERT INTO dates VALUES (1, '2024-02-29', '2020-01-02 03:04:05.1234', '12:34:56'),
  (2, '0001-01-01', '9999-12-31 23:59:59', '00:00:00.5'), (3, '2024-02-29 10:00:00', NULL, NULL),
  (4, NULL, '2020-01-02 03:04:05.123456', '23:59:59.9999'), (5, 1700000000, NULL, NULL), (6, NULL, NULL, NULL);
CREATE TABLE flags (id INTEGER PRIMARY KEY, f BOOLEAN);
INSERT INTO flags VALUES (1, 1), (2, 0), (3, -1), (4, 'true'), (5, 'no'), (6, 'maybe'), (7, NULL);
CREATE TABLE codes (code TEXT, region TEXT, label TEXT, PRIMARY KEY (code, region)) WITHOUT ROWID;
INSERT INTO codes VALUES ('b', 'x', 'first'), ('a', 'y', 'second'), ('a', 'x', NULL);
)sql";

// How a target value stands for its source value.
enum class Compare { Integer, Double, DecimalText, Text, Bytes, DateText, Boolean };

// A decimal's text without the zeros a scale adds at its end ("123.00" is "123").
std::string withoutTrailingZeros(std::string text) {
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') {
            text.pop_back();
        }
    }
    return text;
}

// A time's fraction as the target keeps and writes it: to 1/10000 s, in four digits ("00:00:00.5" is
// "00:00:00.5000", ".123456" is ".1234").
std::string withFourFractionDigits(std::string text) {
    const size_t point = text.rfind('.');
    if (point != std::string::npos && text.rfind(':') < point) {
        text.resize(point + 5, '0');
    }
    return text;
}

bool sameDouble(const std::string& target, double source) {
    double read = 0;
    auto [end, ec] = std::from_chars(target.data(), target.data() + target.size(), read);
    return ec == std::errc() && end == target.data() + target.size() && std::memcmp(&read, &source, sizeof read) == 0;
}

// Whether the target's text is the source value exactly.
bool same(Compare how, const RawValue& source, const std::string& target) {
    if (source.storage == SQLITE_NULL) {
        return target == "<null>";
    }
    switch (how) {
        case Compare::Integer:
            return source.storage == SQLITE_INTEGER && target == std::to_string(source.integer);
        case Compare::Double:
            return source.storage == SQLITE_FLOAT && sameDouble(target, source.real);
        case Compare::DecimalText:
        case Compare::Text:
            if (source.storage == SQLITE_INTEGER) {
                return withoutTrailingZeros(target) == std::to_string(source.integer);
            }
            if (source.storage == SQLITE_FLOAT) {
                // A decimal that reads back as exactly the source's double; no exponent in a decimal.
                return sameDouble(target, source.real) &&
                       (how == Compare::Text || target.find_first_of("eE") == std::string::npos);
            }
            return source.storage == SQLITE_TEXT && target == source.bytes;
        case Compare::Bytes:
            return target == source.bytes;
        case Compare::DateText:
            return target == withFourFractionDigits(source.bytes) || target == source.bytes + " 00:00:00";
        case Compare::Boolean: {
            const bool value = source.storage == SQLITE_INTEGER ? source.integer != 0 : source.bytes == "true";
            return target == (value ? "1" : "0");
        }
    }
    return false;
}

struct Check {
    const char* table;
    std::vector<std::pair<const char*, Compare>> columns;
    std::map<std::string, std::string> failing;  // id → the words its error must hold
};

TEST(SqliteFidelity, EveryValueArrivesExactlyOrItsRowFailsNamingColumnAndValue) {
    TempFolder folder;
    const std::string source = folder.file("everything.db");
    makeSqlite(source, kEverything);
    const std::string target = (folder / "target.fdb").string();
    const std::string settings = (folder / "settings.sql").string();
    const std::string script = (folder / "migration.sql").string();
    const std::string errors = (folder / "errors.txt").string();
    TConvertInfo info;
    info.SourceConnectionString = sqliteConnection(source);
    info.IBFileName = target;
    info.IBUserName = "SYSDBA";
    info.CharSet = "UTF8";
    info.MapMethods = TMapMethods{mmUnderscores};
    info.UseDialect3 = true;
    info.ExtendedMapping = true;
    info.SaveScriptFile(settings);
    ProgramResult generated = runCli({"generate", settings, script}, folder);
    ASSERT_EQ(generated.status, 0) << generated.out << generated.err;
    ProgramResult run = runCli({"run", script, "--json", "--errors", errors}, folder);
    EXPECT_EQ(run.status, 1) << "rows failed, and the run must say so: " << run.out << run.err;
    const std::string report = std::filesystem::exists(errors) ? readTextFile(errors) : "";

    const Check checks[] = {
        {"reals", {{"r", Compare::Double}, {"n", Compare::DecimalText}}, {}},
        {"ints",
         {{"i", Compare::Integer}, {"s", Compare::Integer}},
         {{"5", "Column \"i\" of table \"ints\": the value 3.5 is not a whole number"},
          {"6", "Column \"i\" of table \"ints\": the value 'x3' is no number"}}},
        {"texts",
         {{"t", Compare::Text}, {"v", Compare::Text}, {"u", Compare::Text}},
         {{"5", "Column \"t\" of table \"texts\": the value 'A\\xffB' is not valid UTF-8"},
          {"6", "Column \"u\" of table \"texts\": the value X'0001626C6F62' is a blob"}}},
        {"blobs", {{"b", Compare::Bytes}}, {}},
        {"decs",
         {{"d", Compare::DecimalText}},
         {{"6", "Column \"d\" of table \"decs\": the value 0.125 does not fit"}}},
        {"dates",
         {{"d", Compare::DateText}, {"ts", Compare::DateText}, {"tm", Compare::DateText}},
         {{"3", "Column \"d\" of table \"dates\": the value '2024-02-29 10:00:00' has a time of day"},
          {"5", "Column \"d\" of table \"dates\": the value 1700000000 is no date"}}},
        {"flags",
         {{"f", Compare::Boolean}},
         {{"6", "Column \"f\" of table \"flags\": the value 'maybe' is no Boolean"}}},
    };
    TargetReader reader(target, 3);
    size_t compared = 0;
    for (const Check& check : checks) {
        SCOPED_TRACE(check.table);
        std::string columns = "id";
        for (const auto& [name, how] : check.columns) {
            columns += std::string(", ") + name;
        }
        const RawRows sourceRows = sqliteRawRows(source, "SELECT " + columns + " FROM " + check.table + " ORDER BY id");
        Rows targetRows = reader.rows("SELECT " + columns + " FROM " + check.table + " ORDER BY id");
        std::map<std::string, const std::vector<std::string>*> byId;
        for (const auto& row : targetRows) {
            byId[row[0]] = &row;
        }
        for (const auto& row : sourceRows) {
            const std::string id = std::to_string(row[0].integer);
            auto failing = check.failing.find(id);
            if (failing != check.failing.end()) {
                EXPECT_EQ(byId.count(id), 0u) << "row " << id << " must fail";
                EXPECT_NE(report.find(failing->second), std::string::npos) << failing->second << "\n" << report;
                continue;
            }
            ASSERT_EQ(byId.count(id), 1u) << "row " << id << " is missing\n" << report;
            const auto& targetRow = *byId[id];
            for (size_t c = 0; c < check.columns.size(); ++c) {
                const RawValue& value = row[c + 1];
                EXPECT_TRUE(same(check.columns[c].second, value, targetRow[c + 1]))
                    << "row " << id << ", column " << check.columns[c].first << ": source storage " << value.storage
                    << " " << value.integer << " " << value.real << " '" << value.bytes.substr(0, 80) << "', target '"
                    << targetRow[c + 1].substr(0, 80) << "'";
                ++compared;
            }
        }
        EXPECT_EQ(targetRows.size(), sourceRows.size() - check.failing.size());
    }
    EXPECT_GT(compared, 6000u);

    // A table without rowid keeps its text key, and its rows.
    EXPECT_EQ(reader.rows("SELECT code, region, label FROM codes ORDER BY code, region"),
              (Rows{{"a", "x", "<null>"}, {"a", "y", "second"}, {"b", "x", "first"}}));
    EXPECT_EQ(reader.value("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$RELATION_NAME = 'CODES' AND "
                           "RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'"),
              "1");

    // The same script into an SQL file, loaded by isql, leaves this very target.
    expectSqlFileLoadsAsStored(script, target, run.out, 3, folder);
}

}  // namespace
