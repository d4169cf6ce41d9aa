// A PostgreSQL source holding every kind of value the engine keeps, migrated by the command-line program into an
// embedded database; every target value is compared with the source as the engine's own client (psql --csv)
// reads it, never through the source layer. Values no target holds fail their row, named in the error report.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "EndToEndUtil.h"
#include "FidelitySqlFile.h"
#include "support/PrivateServers.h"

using namespace tessel;
using namespace tessel::testing;

namespace {

const char* kSource = R"sql(
CREATE SCHEMA s2;
CREATE TABLE t (id integer PRIMARY KEY, v text);
INSERT INTO t VALUES (1, 'from public');
CREATE TABLE s2.t (id integer PRIMARY KEY, v text);
INSERT INTO s2.t VALUES (1, 'from s2');
CREATE TABLE s2.only_here (id integer PRIMARY KEY, v text);
INSERT INTO s2.only_here VALUES (1, 'only in s2');
CREATE TABLE vals (id integer PRIMARY KEY, i2 int2, i8 int8, n numeric(12,2), wide numeric(30,4), free numeric,
  f4 real, f8 double precision, bo boolean, c char(3), vc varchar(20), tx text, d date, tm time, ts timestamp,
  tz timestamptz, u uuid, bin bytea, mo money, iv interval, j jsonb, arr text[], ttz timetz);
INSERT INTO vals VALUES
  (1, -32768, 9223372036854775807, 12.50, 12345678901234567890.1234, 123456789012345678901234567890.5, 0.15, 0.1,
   true, 'abc', 'Grüße 😀', 'line' || chr(10) || 'two, "quoted"', '0001-01-01', '12:34:56.7891',
   '2020-01-02 03:04:05.1234', '2020-01-02 06:30:00+01', 'A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11', '\x00ff10',
   92233720368547758.07, '-178956970 years -8 mons -2147483648 days -2562047788:00:54.775807', '{"a": [1, 2]}',
   '{"a,b","c\"d",NULL}', '12:00:00+05:30'),
  (2, 32767, -9223372036854775808, -0.01, -0.0001, -0.000000000000000000001, 3.4028235e38, '-0', false, 'xyz', '',
   '', '9999-12-31', '00:00:00', '9999-12-31 23:59:59.9999', '2020-01-02 06:30:00+00',
   '00000000-0000-0000-0000-000000000000', '', -92233720368547758.08, '0', '[]', '{}', '23:59:59-12'),
  (3, NULL, NULL, NULL, NULL, NULL, 1.4e-45, 1e300, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
   NULL, NULL, NULL, NULL),
  (4, NULL, NULL, NULL, NULL, NULL, NULL, 5e-324, NULL, NULL, NULL, NULL, '1900-02-28', NULL, '1899-12-30 00:00:00',
   '1969-12-31 23:59:59.9999+00', NULL, NULL, 0, NULL, NULL, NULL, NULL);
INSERT INTO vals (id, d) VALUES (10, 'infinity'), (11, '-infinity'), (12, '0044-03-15 BC');
INSERT INTO vals (id, ts) VALUES (13, 'infinity'), (14, '0001-12-31 23:00:00 BC');
INSERT INTO vals (id, tz) VALUES (15, '-infinity');
INSERT INTO vals (id, free) VALUES (16, 'NaN');
INSERT INTO vals (id, f8) VALUES (17, 'Infinity'), (18, 'NaN');
INSERT INTO vals (id, f4) VALUES (19, '-Infinity');
INSERT INTO vals (id, tm) VALUES (20, '24:00:00');
)sql";

// The rows of psql's CSV: a field in double quotes keeps its commas, line breaks and doubled quotes.
Rows parseCsv(const std::string& text) {
    Rows rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    auto endField = [&] {
        row.push_back(field);
        field.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            endField();
        } else if (c == '\n') {
            endField();
            rows.push_back(std::move(row));
            row.clear();
        } else {
            field += c;
        }
    }
    return rows;
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

TEST(PostgresFidelity, EveryValueArrivesAsTheEngineKeepsIt) {
    PrivatePostgres server;
    if (!server.skipReason().empty()) {
        GTEST_SKIP() << server.skipReason();
    }
    ASSERT_TRUE(server.run(kSource));
    TempFolder folder;
    const std::string targetFile = (folder / "target.fdb").string();
    const std::string script = (folder / "migration.sql").string();
    const std::string settings = (folder / "settings.sql").string();
    const std::string errors = (folder / "errors.txt").string();
    {
        TConvertInfo info;
        info.SourceConnectionString = server.connection();
        info.IBFileName = targetFile;
        info.IBUserName = "SYSDBA";
        info.CharSet = "UTF8";
        info.MapMethods = TMapMethods{mmUnderscores};
        info.UseDialect3 = true;
        info.ExtendedMapping = true;
        info.SaveScriptFile(settings);
    }
    ProgramResult generated = runCli({"generate", settings, script}, folder);
    ASSERT_EQ(generated.status, 0) << generated.out << generated.err;
    ProgramResult run = runCli({"run", script, "--json", "--errors", errors}, folder);
    const std::string report = std::filesystem::exists(errors) ? readTextFile(errors) : std::string();
    EXPECT_NE(run.status, 0) << "rows failed, and the run must say so";

    TConvertInfo saved;
    saved.LoadScriptFile(script);
    TargetReader target(targetFile, 3);

    // The same name in two schemas: two target tables, each with its own row; a table only in s2 arrives too.
    EXPECT_EQ(target.value("SELECT V FROM " + saved.MapTableName("public.t", false)), "from public");
    EXPECT_EQ(target.value("SELECT V FROM " + saved.MapTableName("s2.t", false)), "from s2");
    EXPECT_EQ(target.value("SELECT V FROM " + saved.MapTableName("s2.only_here", false)), "only in s2");

    // The engine's own reading, in the forms the target shows: instants as UTC wall-clock time, money as its
    // exact decimal, bytes in hex, Booleans as the target's 1 and 0.
    Rows expected = parseCsv(server.csv(
        "\\pset null <null>\nSET TimeZone = 'UTC';\n"
        "SELECT id, i2, i8, n, wide, free, f4, f8, CASE WHEN bo THEN '1' WHEN NOT bo THEN '0' END, c, vc, tx, d, tm, "
        "ts, tz AT TIME ZONE 'UTC', u, encode(bin, 'hex'), mo::numeric, iv, j, arr, ttz FROM vals WHERE id < 10 "
        "ORDER BY id"));
    ASSERT_EQ(expected.size(), 4u);
    Rows actual = target.rows("SELECT * FROM " + saved.MapTableName("vals", false) + " ORDER BY 1");
    for (auto& row : actual) {
        if (row.size() > 17 && row[17] != "<null>") {
            row[17] = hex(row[17]);
        }
    }
    EXPECT_EQ(actual, expected) << report;

    // Each row with a value no target holds is missing from the target and named in the report by column and
    // value.
    const std::map<std::string, std::pair<std::string, std::string>> failing = {
        {"10", {"d", "infinity"}},
        {"11", {"d", "-infinity"}},
        {"12", {"d", "0044-03-15 BC"}},
        {"13", {"ts", "infinity"}},
        {"14", {"ts", "0001-12-31 23:00:00 BC"}},
        {"15", {"tz", "-infinity"}},
        {"16", {"free", "NaN"}},
        {"17", {"f8", "Infinity"}},
        {"18", {"f8", "NaN"}},
        {"19", {"f4", "-Infinity"}},
        {"20", {"tm", "24:00:00"}},
    };
    for (const auto& [id, failure] : failing) {
        SCOPED_TRACE(id);
        EXPECT_EQ(target.value("SELECT COUNT(*) FROM " + saved.MapTableName("vals", false) + " WHERE ID = " + id), "0");
        EXPECT_NE(report.find("column \"" + failure.first + "\": the value \"" + failure.second + "\""),
                  std::string::npos)
            << report;
    }

    // The same script into an SQL file, loaded by isql, leaves this very target.
    expectSqlFileLoadsAsStored(script, targetFile, run.out, 3, folder);
}

}  // namespace
