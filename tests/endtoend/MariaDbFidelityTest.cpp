// A MariaDB source holding every kind of value the server keeps, migrated by the command-line program into
// embedded Firebird; every target value is compared with what the server's own command-line client reads
// from the source, never with our source layer. Values no target type holds fail their rows, by name.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "EndToEndUtil.h"
#include "FidelitySqlFile.h"
#include "core/Decimal.h"
#include "support/PrivateServers.h"

using namespace tessel;
using namespace tessel::testing;

namespace {

const char* kSource = R"sql(
CREATE DATABASE fid CHARACTER SET utf8mb4;
USE fid;
SET SESSION sql_mode = '', time_zone = '+00:00', max_recursive_iterations = 5000;
CREATE TABLE every (
  id INT PRIMARY KEY, ti TINYINT, tiu TINYINT UNSIGNED, b1 TINYINT(1), si SMALLINT, siu SMALLINT UNSIGNED,
  mi MEDIUMINT, miu MEDIUMINT UNSIGNED, i1 INT, iu INT UNSIGNED, bi BIGINT, biu BIGINT UNSIGNED, d4 DECIMAL(18,4),
  dw DECIMAL(65,30), f4 FLOAT, d8 DOUBLE, bt1 BIT(1), bt12 BIT(12), bt64 BIT(64), ch CHAR(5), vc VARCHAR(40),
  tx TEXT, bn BINARY(4), vb VARBINARY(10), bl BLOB, dt DATE, dtm DATETIME(6), ts TIMESTAMP(6) NULL, tm TIME(6),
  yr YEAR, en ENUM('small', 'large'), st SET('a', 'b', 'c'), js JSON);
INSERT INTO every VALUES
  (1, -128, 255, 1, -32768, 65535, -8388608, 16777215, -2147483648, 4294967295, -9223372036854775808,
   18446744073709551615, -99999999999999.9999,
   99999999999999999999999999999999999.999999999999999999999999999999, 3.4028234e38, 0.1e0 + 0.2e0, b'1',
   b'111111111111', b'1111111111111111111111111111111111111111111111111111111111111111', 'ab', 'Grüße 😀 \\',
   REPEAT('ü€😀', 3000), x'00ff0a00', x'00', REPEAT(x'00ff7f', 30000), '0000-00-00', '1000-01-01 00:00:00.000001',
   '2038-01-19 03:14:07.999999', '23:59:59.999999', 2155, 'large', 'a,c', '{"a": [1, 2], "b": "ü"}'),
  (2, 127, 0, 0, 32767, 0, 8388607, 0, 2147483647, 0, 9223372036854775807, 9223372036854775808,
   0.0001, -0.000000000000000000000000000001, -1.17549435e-38, 4.9e-324, b'0', b'0', b'0', '', '', '', x'00000000',
   x'', x'', '9999-12-31', '0000-00-00 00:00:00', '1970-01-01 00:00:01', '00:00:00', 1901, 'small', '', '[]'),
  (3, 5, NULL, 5, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
   NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
CREATE TABLE many (id INT PRIMARY KEY, d8 DOUBLE, f4 FLOAT, dn DECIMAL(30,10));
INSERT INTO many WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)
  SELECT i, i / 3e0 * PI(), 1e0 / i, i * 1234567.0123456789 FROM n;
CREATE TABLE bad (id INT PRIMARY KEY, tm TIME, dt DATE, note VARCHAR(10));
INSERT INTO bad VALUES (1, '12:00:00', '2024-02-29', 'first'), (2, '-00:00:01', '2024-01-01', 'negative'),
  (3, '30:00:00', '2024-01-01', 'long'), (4, '01:00:00', '2020-00-15', 'zero month'), (5, NULL, NULL, 'last');
)sql";

enum class Compare { Text, Decimal, Double, Float, Boolean, Bytes, Temporal };

struct ColumnCheck {
    const char* column;
    const char* sourceExpression;  // as the server's client prints it exactly
    Compare compare;
};

// The source's value for the target's: NULL for the server's zero dates, fractions of a second cut to the
// 1/10,000 s the target keeps.
std::string expectedTemporal(const std::string& source) {
    // Any value that starts with the zero date, such as '0000-00-00' or '0000-00-00 00:00:00', is
    // expected to arrive as a target NULL, which TargetReader prints as "<null>".
    if (source.rfind("0000-00-00", 0) == 0) {
        return "<null>";
    }
    // A value with no fraction of a second, such as '2024-02-29' or '23:59:59', is expected
    // unchanged.
    const size_t dot = source.find('.');
    if (dot == std::string::npos) {
        return source;
    }
    // At most four digits are kept and none are rounded: '23:59:59.999999' expects
    // '23:59:59.9999'. When all four kept digits are zero the dot goes too, so '1000-01-01
    // 00:00:00.000001' expects '1000-01-01 00:00:00'.
    const std::string fraction = source.substr(dot + 1, 4);
    return fraction.find_first_not_of('0') == std::string::npos ? source.substr(0, dot)
                                                                : source.substr(0, dot + 1) + fraction;
}

// Upper-case digits, two per byte, the way the server's HEX() prints: the byte 0x0a becomes "0A".
// This lets Bytes columns compare the target's raw bytes with the source's HEX() text.
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Whether a target value is the source value, as the column's kind compares.
bool same(Compare how, const std::string& source, const std::string& target) {
    // A temporal column treats a source NULL as a zero date, so either side being null passes only
    // when the target is "<null>" and the source is NULL or a zero date. Every other kind passes
    // only when both sides are null.
    if (source == "NULL" || target == "<null>") {
        return how == Compare::Temporal ? expectedTemporal(source == "NULL" ? "0000-00-00" : source) == target
                                        : source == "NULL" && target == "<null>";
    }
    switch (how) {
        case Compare::Text:
            return source == target;
        // Compared by value, not by text, so a differing scale or trailing zeros still match; a
        // value that fails to parse on either side fails the check.
        case Compare::Decimal: {
            auto a = Decimal::parse(source);
            auto b = Decimal::parse(target);
            return a && b && a->compare(*b) == 0;
        }
        // Exact equality of the parsed doubles: the two texts may differ in format but must
        // round-trip to the same bits, so 0.1e0 + 0.2e0 must not lose its last digit.
        case Compare::Double:
            return std::strtod(source.c_str(), nullptr) == std::strtod(target.c_str(), nullptr);
        case Compare::Float:
            // The source is printed as a double through CAST(f4 AS DOUBLE); narrowing it to float
            // and reading the target with strtof compares the single-precision values themselves.
            return static_cast<float>(std::strtod(source.c_str(), nullptr)) == std::strtof(target.c_str(), nullptr);
        case Compare::Boolean:
            // Any source text but "0" counts as true, so b1 = 5 in row 3 expects the target "1".
            // The target must print exactly "1" for true.
            return (source != "0") == (target == "1");
        case Compare::Bytes:
            return source == hex(target);
        case Compare::Temporal:
            return expectedTemporal(source) == target;
    }
    // Reached only for a Compare value outside the enumerators.
    return false;
}

// Asks the server's own client for the rows, which prints one tab-separated line per row with id
// first and the checks in order. The session time zone is set again so that TIMESTAMP values print
// in the UTC they were inserted in.
Rows sourceRows(const PrivateMariaDb& server, const std::string& table, const std::vector<ColumnCheck>& checks) {
    std::string select = "SET time_zone = '+00:00';\nSELECT id";
    for (const auto& c : checks) {
        select += std::string(", ") + c.sourceExpression;
    }
    select += " FROM " + table + " ORDER BY id;\n";
    Rows rows;
    std::istringstream lines(server.query(select, "fid"));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> row;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');) {
            row.push_back(field);
        }
        // getline drops an empty last field, so a line such as "2\t" yields only "2"; the empty
        // field is added back to keep each row's width.
        if (!line.empty() && line.back() == '\t') {
            row.emplace_back();
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Every row and value of a table, target against source; ids only in one of them are named.
void expectTableMatches(const PrivateMariaDb& server, TargetReader& target, const std::string& table,
                        const std::vector<ColumnCheck>& checks, const std::vector<std::string>& skippedIds = {}) {
    // The ids in skippedIds are rows whose migration is expected to fail. They are dropped from
    // the source so the remaining rows line up with the target by position.
    Rows source = sourceRows(server, table, checks);
    std::erase_if(source, [&](const auto& row) {
        return std::find(skippedIds.begin(), skippedIds.end(), row.front()) != skippedIds.end();
    });
    std::string select = "SELECT id";
    for (const auto& c : checks) {
        select += std::string(", ") + c.column;
    }
    const Rows migrated = target.rows(select + " FROM " + table + " ORDER BY id");
    // Rows are paired by position under ORDER BY id on both sides, so a count mismatch stops this
    // table before any pairing.
    ASSERT_EQ(source.size(), migrated.size()) << table;
    size_t compared = 0;
    for (size_t r = 0; r < source.size(); ++r) {
        // A source row must hold the id plus one field per check; any other split would pair the
        // wrong columns.
        ASSERT_EQ(source[r].size(), checks.size() + 1) << table << " row " << r;
        EXPECT_EQ(source[r][0], migrated[r][0]) << table;
        for (size_t c = 0; c < checks.size(); ++c) {
            EXPECT_TRUE(same(checks[c].compare, source[r][c + 1], migrated[r][c + 1]))
                << table << " id " << source[r][0] << " column " << checks[c].column << ": source \""
                << source[r][c + 1] << "\", target \"" << migrated[r][c + 1] << "\"";
            ++compared;
        }
    }
    // Proves that every pair was compared, rather than the loop ending early.
    EXPECT_EQ(compared, source.size() * checks.size());
}

TEST(MariaDbFidelity, EveryValueArrivesAsTheServerKeepsIt) {
    PrivateMariaDb server;
    // Without a private server the test is skipped, not failed.
    if (!server.skipReason().empty()) {
        GTEST_SKIP() << server.skipReason();
    }
    ASSERT_TRUE(server.run(kSource));
    TempFolder folder;
    TConvertInfo info;
    info.SourceConnectionString = server.connection("fid");
    info.IBFileName = (folder / "fid.fdb").string();
    info.IBUserName = "SYSDBA";
    info.CharSet = "UTF8";
    info.MapMethods = TMapMethods{mmUnderscores};
    info.UseDialect3 = true;
    info.ExtendedMapping = true;
    const std::string settings = (folder / "settings.sql").string();
    const std::string script = (folder / "fid.sql").string();
    const std::string errors = (folder / "errors.txt").string();
    info.SaveScriptFile(settings);
    const ProgramResult generated = runCli({"generate", settings, script}, folder);
    ASSERT_EQ(generated.status, 0) << generated.out << generated.err;
    const ProgramResult run = runCli({"run", script, "--json", "--errors", errors}, folder);
    // The errors file exists only when some statement or row failed, so the report is empty
    // otherwise.
    const std::string report = std::filesystem::exists(errors) ? readTextFile(errors) : std::string();

    // The three rows of "bad" that hold no time of day or no date fail, each naming its column and value.
    EXPECT_EQ(run.status, 1) << run.out << run.err << report;
    // Exit status 1 is expected because three rows of "bad" fail. The report must name each
    // failing column and value in this exact form.
    for (const char* named :
         {"\"tm\": the value \"-00:00:01\"", "\"tm\": the value \"30:00:00\"", "\"dt\": the value \"2020-00-15\""}) {
        EXPECT_NE(report.find(named), std::string::npos) << named << "\n" << report;
    }

    // Attaches the error report to every later failure in this test.
    SCOPED_TRACE(report);
    TargetReader target(info.IBFileName, 3);
    // Source expressions turn server-only forms into comparable text. BIT columns print as numbers
    // through "+ 0" or a cast to UNSIGNED, and binary columns print as HEX() so they can be
    // compared with hex(target).
    const std::vector<ColumnCheck> every = {
        {"ti", "ti", Compare::Text},         {"tiu", "tiu", Compare::Text},
        {"b1", "b1", Compare::Boolean},      {"si", "si", Compare::Text},
        {"siu", "siu", Compare::Text},       {"mi", "mi", Compare::Text},
        {"miu", "miu", Compare::Text},       {"i1", "i1", Compare::Text},
        {"iu", "iu", Compare::Text},         {"bi", "bi", Compare::Text},
        {"biu", "biu", Compare::Text},       {"d4", "d4", Compare::Decimal},
        {"dw", "dw", Compare::Decimal},      {"f4", "CAST(f4 AS DOUBLE)", Compare::Float},
        {"d8", "d8", Compare::Double},       {"bt1", "bt1 + 0", Compare::Boolean},
        {"bt12", "bt12 + 0", Compare::Text}, {"bt64", "CAST(bt64 AS UNSIGNED)", Compare::Text},
        {"ch", "ch", Compare::Text},         {"vc", "vc", Compare::Text},
        {"tx", "tx", Compare::Text},         {"bn", "HEX(bn)", Compare::Bytes},
        {"vb", "HEX(vb)", Compare::Bytes},   {"bl", "HEX(bl)", Compare::Bytes},
        {"dt", "dt", Compare::Temporal},     {"dtm", "dtm", Compare::Temporal},
        {"ts", "ts", Compare::Temporal},     {"tm", "tm", Compare::Temporal},
        {"yr", "yr", Compare::Text},         {"en", "en", Compare::Text},
        {"st", "st", Compare::Text},         {"js", "js", Compare::Text},
    };
    expectTableMatches(server, target, "every", every);
    // The 3000 rows of computed doubles, floats and decimals test precision in bulk rather than at
    // the edges.
    expectTableMatches(
        server, target, "many",
        {{"d8", "d8", Compare::Double}, {"f4", "CAST(f4 AS DOUBLE)", Compare::Float}, {"dn", "dn", Compare::Decimal}});
    // Rows 2, 3 and 4 failed, so only rows 1 and 5 are expected; row 5's NULL time and date must
    // arrive as NULLs.
    expectTableMatches(
        server, target, "bad",
        {{"tm", "tm", Compare::Temporal}, {"dt", "dt", Compare::Temporal}, {"note", "note", Compare::Text}},
        {"2", "3", "4"});

    // The same script into an SQL file, loaded by isql, leaves this very target.
    expectSqlFileLoadsAsStored(script, info.IBFileName, run.out, 3, folder);
}

}  // namespace
