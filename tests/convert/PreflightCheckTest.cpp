// The check before a run: the engine's limits as the check computes them, held against the embedded engine at
// each limit's edge; findings from scripts alone; and a real PostgreSQL source, scanned.

#include "convert/PreflightCheck.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "convert/ScriptSchema.h"
#include "convert/TargetLimits.h"
#include "core/Strings.h"
#include "firebird/FbError.h"
#include "firebird/Query.h"
#include "firebird/Transaction.h"
#include "support/PrivateServers.h"
#include "support/TempFolder.h"
#include "support/TestDatabase.h"

using namespace tessel;
using tessel::testing::TempFolder;
using tessel::testing::TestDatabase;
using Severity = PreflightFinding::Severity;

namespace {

// A table of these column types, with a unique index over all of them when `index` is set; `fits` says whether
// the engine takes it, as measured.
struct LimitCase {
    std::vector<std::string> types;
    bool index;
    bool fits;
};

// One character set with its cases. Each set gets a database file named after it and created with
// that set, so the same column text is measured in that set's bytes.
struct CharSetCases {
    std::string charSet;
    std::vector<LimitCase> cases;
};

// Runs one statement in its own transaction and commits it, so a CREATE TABLE is in place before
// the CREATE INDEX that follows starts a fresh transaction. Any FbError, whether from execute or
// from commit, counts as the engine refusing the statement; exceptions of other types pass
// through.
bool engineTakes(firebird::Database& db, const std::string& statement) {
    firebird::Transaction tr(db);
    tr.start();
    firebird::Query q(db, tr);
    q.setSql(statement);
    try {
        q.execute();
        tr.commit();
        return true;
    } catch (const firebird::FbError&) {
        return false;
    }
}

// Gives the check's answer for a case. It first compares the row size from recordBytes with
// kMaxRecordBytes. Only for indexed cases does it then compare the key size, which indexKeyBytes
// builds from each column's segment, with kMaxIndexKeyBytes.
bool predictedFits(const LimitCase& c, const std::string& charSet) {
    std::vector<TargetType> types;
    std::vector<int64_t> segments;
    for (const auto& text : c.types) {
        auto type = parseTargetType(text);
        EXPECT_TRUE(type.has_value()) << text;
        types.push_back(*type);
        // A type for which keySegmentBytes gives no size counts as 1 << 20 = 1048576 bytes, so an
        // index over it is predicted not to fit whenever kMaxIndexKeyBytes is below that.
        segments.push_back(keySegmentBytes(*type, charSet, true).value_or(1 << 20));
    }
    // The row check comes first, so a case too wide for a row is predicted to fail whether it is
    // indexed or not. An unindexed case can only fail here, as with the UTF8 pair of VARCHAR(8191)
    // columns.
    if (recordBytes(types, charSet, true) > kMaxRecordBytes) {
        return false;
    }
    return !c.index || indexKeyBytes(segments) <= kMaxIndexKeyBytes;
}

}  // namespace

// Each limit at its edge: the last size that fits and the first that does not, as the engine answers.
TEST(PreflightLimits, MatchTheEmbeddedEngineAtEachEdge) {
    // Most cases come in pairs: the largest size that fits, then one unit more. For example, UTF8
    // VARCHAR(253) indexed fits and VARCHAR(254) does not, and ISO8859_1 CHAR(1015) fits and
    // CHAR(1016) does not. The OCTETS column of 300 characters fits an index in a UTF8 database,
    // so a column's own character set governs its size.
    const std::vector<CharSetCases> all{
        {"UTF8",
         {{{"VARCHAR(253)"}, true, true},
          {{"VARCHAR(254)"}, true, false},
          {{"VARCHAR(101)", "VARCHAR(102)"}, true, true},
          {{"VARCHAR(102)", "VARCHAR(102)"}, true, false},
          {{"INTEGER", "VARCHAR(201)"}, true, true},
          {{"INTEGER", "VARCHAR(202)"}, true, false},
          {{"BIGINT", "VARCHAR(200)"}, true, true},
          {{"BIGINT", "VARCHAR(201)"}, true, false},
          {{"VARCHAR(8190)", "VARCHAR(8191)"}, false, true},
          {{"VARCHAR(8191)", "VARCHAR(8191)"}, false, false},
          {{"VARCHAR(300) CHARACTER SET OCTETS"}, true, true}}},
        {"ISO8859_1",
         {{{"CHAR(1015)"}, true, true},
          {{"CHAR(1016)"}, true, false},
          {{"VARCHAR(404)", "VARCHAR(405)"}, true, true},
          {{"VARCHAR(405)", "VARCHAR(405)"}, true, false},
          {{"TIMESTAMP", "VARCHAR(804)"}, true, true},
          {{"TIMESTAMP", "VARCHAR(805)"}, true, false}}},
        {"NONE",
         {{{"VARCHAR(32765)", "VARCHAR(32761)"}, false, true},
          {{"VARCHAR(32765)", "VARCHAR(32762)"}, false, false},
          {{"TIMESTAMP", "VARCHAR(32765)", "CHAR(32752)"}, false, true},
          {{"TIMESTAMP", "VARCHAR(32765)", "CHAR(32753)"}, false, false},
          {{"CHAR(1)", "DOUBLE PRECISION", "CHAR(1)", "DOUBLE PRECISION", "VARCHAR(32765)", "CHAR(32736)"},
           false,
           true},
          {{"CHAR(1)", "DOUBLE PRECISION", "CHAR(1)", "DOUBLE PRECISION", "VARCHAR(32765)", "CHAR(32737)"},
           false,
           false},
          {{"BLOB", "VARCHAR(32765)", "CHAR(32752)"}, false, true},
          {{"BLOB", "VARCHAR(32765)", "CHAR(32753)"}, false, false}}},
    };
    TempFolder folder;
    for (const auto& set : all) {
        TestDatabase database(folder.file(set.charSet + ".fdb"), 3, set.charSet);
        // Forced writes off: every statement commits, and the disk need not wait for each.
        firebird::Database db;
        db.setName(database.fileName());
        db.setSqlDialect(3);
        db.params() = {"user_name=SYSDBA", "password=masterkey", "forced_writes=off"};
        db.connect();
        // Table names T1, T2 and so on restart for each character set, which works because each
        // set has its own database.
        int n = 0;
        for (const auto& c : set.cases) {
            const std::string table = "T" + std::to_string(++n);
            std::vector<std::string> columns;
            std::vector<std::string> names;
            // Columns are named C0, C1 and so on in order, and the index covers all of them in
            // that same order.
            for (size_t i = 0; i < c.types.size(); ++i) {
                names.push_back("C" + std::to_string(i));
                columns.push_back(names.back() + " " + c.types[i]);
            }
            bool taken = engineTakes(db, "CREATE TABLE " + table + " (" + join(columns, ", ") + ")");
            // The index is tried only when the table was taken, since a refused table already
            // means the case does not fit.
            if (taken && c.index) {
                taken = engineTakes(
                    db, "CREATE UNIQUE INDEX " + table + "_IX ON " + table + " (" + join(names, ", ") + ")");
            }
            // Names the character set, the types and whether an index was tried, so a failure
            // points at one case.
            const std::string what = set.charSet + ": " + join(c.types, ", ") + (c.index ? " indexed" : "");
            // The engine and the check are held to the same expected answer, so when a limit moves
            // the message tells which of the two disagrees.
            EXPECT_EQ(taken, c.fits) << "the engine, " << what;
            EXPECT_EQ(predictedFits(c, set.charSet), c.fits) << "the check, " << what;
        }
    }
}

// Parses type text as scripts write it: a column character set, precision and scale, and a text
// BLOB subtype. GUID is not a type this parser knows, and a blank database character set name
// reads as UTF8.
TEST(PreflightLimits, ParsesTheTypesScriptsWrite) {
    auto varchar = parseTargetType("VARCHAR(40) CHARACTER SET OCTETS");
    ASSERT_TRUE(varchar);
    EXPECT_EQ(varchar->kind, TargetType::Kind::VarChar);
    EXPECT_EQ(varchar->length, 40);
    EXPECT_EQ(varchar->charSet, "OCTETS");
    auto numeric = parseTargetType("NUMERIC(18, 4)");
    ASSERT_TRUE(numeric);
    EXPECT_EQ(numeric->precision, 18);
    EXPECT_EQ(numeric->scale, 4);
    auto blob = parseTargetType("BLOB SUB_TYPE TEXT");
    ASSERT_TRUE(blob);
    EXPECT_TRUE(blob->textBlob);
    EXPECT_FALSE(parseTargetType("GUID"));
    EXPECT_EQ(databaseCharSet(""), "UTF8");
}

namespace {

// One script-only case: the scripts given to the check, the dialect, the character set and the
// single finding expected. column stays empty where that finding concerns the whole row or the
// character set rather than one column.
struct ScriptCase {
    std::string name;
    std::vector<TScript> scripts;
    bool dialect3;
    std::string charSet;
    Severity severity;
    std::string column;  // of the one finding expected
    std::string says;    // a part of its text
};

TScript script(std::string tag, std::vector<std::string> lines) {
    return {std::move(tag), std::move(lines)};
}

// The full report text, added to failure messages so that a wrong count shows every finding that
// was made.
std::string describe(const PreflightReport& report) {
    return report.text();
}

}  // namespace

// With nullptr and empty options the check has only the scripts' column types and their index, key
// and table statements to go on. Each case is built to trip exactly one rule.
TEST(PreflightCheck, FindsFromTheScriptsAlone) {
    // The sizes behind the cases come from the limits test. In UTF8, VARCHAR(150) plus VARCHAR(60)
    // indexed passes the edge pair VARCHAR(101)+VARCHAR(102), and VARCHAR(300) passes the
    // single-column edge VARCHAR(253). Unindexed, 8000+8000+500 characters passes the row edge of
    // 8190+8191.
    const std::vector<ScriptCase> cases{
        {"a unique index over a text BLOB",
         {script("TABLE: T", {"CREATE TABLE T (", "  ID INTEGER NOT NULL,", "  NOTE BLOB SUB_TYPE TEXT", ")"}),
          script("INDEX (T): note", {"CREATE UNIQUE INDEX note1 ON T(", "  NOTE", ")"})},
         true,
         "UTF8",
         Severity::Error,
         "NOTE",
         "cannot index a BLOB"},
        {"a primary key over a quoted BLOB, added by ALTER TABLE",
         {script("TABLE: \"Order Lines\"", {"CREATE TABLE \"Order Lines\" (", "  \"Data\" BLOB", ")"}),
          script("INDEX (\"Order Lines\"): pk",
                 {"ALTER TABLE \"Order Lines\"", "ADD PRIMARY KEY (", "  \"Data\"", ")"})},
         true,
         "UTF8",
         Severity::Error,
         "Data",
         "primary key"},
        {"a compound key over the limit",
         {script("TABLE: T", {"CREATE TABLE T (", "  A VARCHAR(150),", "  B VARCHAR(60)", ")"}),
          script("INDEX (T): ab", {"CREATE INDEX AB1 ON T(", "  A,", "  B", ")"})},
         true,
         "UTF8",
         Severity::Error,
         "A, B",
         "1015"},
        {"a foreign key over a key too wide",
         {script("TABLE: T", {"CREATE TABLE T (", "  A VARCHAR(300)", ")"}),
          script("KEY: (T)",
                 {"ALTER TABLE T", "ADD CONSTRAINT TKey0", "FOREIGN KEY (", "  A", ") REFERENCES R(", "  A", ")"})},
         true,
         "UTF8",
         Severity::Error,
         "A",
         "foreign key TKey0"},
        {"a row over 64 KB",
         {script("TABLE: T",
                 {"CREATE TABLE T (", "  A VARCHAR(8000),", "  B VARCHAR(8000),", "  C VARCHAR(500)", ")"})},
         true,
         "UTF8",
         Severity::Error,
         "",
         "65535"},
        {"a VARCHAR wider than the engine's",
         {script("TABLE: T", {"CREATE TABLE T (", "  A VARCHAR(9000)", ")"})},
         true,
         "UTF8",
         Severity::Error,
         "A",
         "32765"},
        {"a decimal of 38 digits",
         {script("TABLE: T", {"CREATE TABLE T (", "  A DECIMAL(38, 10)", ")"})},
         true,
         "UTF8",
         Severity::Error,
         "A",
         "precision"},
        {"currency as a double in dialect 1",
         {script("TABLE: T", {"CREATE TABLE T (", "  A NUMERIC(18, 4)", ")"})},
         false,
         "UTF8",
         Severity::Warning,
         "A",
         "dialect 1"},
        {"text in the character set NONE",
         {script("TABLE: T", {"CREATE TABLE T (", "  A VARCHAR(10)", ")"})},
         true,
         "NONE",
         Severity::Warning,
         "",
         "count bytes"},
        {"text in a single-byte character set",
         {script("TABLE: T", {"CREATE TABLE T (", "  A VARCHAR(10)", ")"})},
         true,
         "ISO8859_1",
         Severity::Warning,
         "",
         "ISO8859_1"},
    };
    // Each case must give exactly one finding with a non-empty suggestion, and hasErrors must hold
    // only for error cases. The ASSERT inside the loop ends the whole test at the first case with
    // a wrong count.
    for (const auto& c : cases) {
        TConvertInfo info;
        info.UseDialect3 = c.dialect3;
        info.CharSet = c.charSet;
        info.Scripts() = c.scripts;
        const PreflightReport report = CheckBeforeRun(info, nullptr, {});
        ASSERT_EQ(report.findings.size(), 1u) << c.name << "\n" << describe(report);
        const auto& f = report.findings[0];
        EXPECT_EQ(f.severity, c.severity) << c.name;
        EXPECT_EQ(f.column, c.column) << c.name;
        EXPECT_NE(f.what.find(c.says), std::string::npos) << c.name << ": " << f.what;
        EXPECT_FALSE(f.suggestion.empty()) << c.name;
        EXPECT_EQ(report.hasErrors(), c.severity == Severity::Error) << c.name;
    }

    // Within every limit: nothing to say.
    TConvertInfo info;
    // This case sits exactly on the UTF8 edge: VARCHAR(253) is the widest single column the limits
    // test finds indexable, used here as a primary key with CharSet left at its default.
    info.UseDialect3 = true;
    info.Scripts() = {script("TABLE: T", {"CREATE TABLE T (", "  A VARCHAR(253) NOT NULL,", "  B BIGINT", ")"}),
                      script("INDEX (T): a", {"ALTER TABLE T", "ADD PRIMARY KEY (", "  A", ")"})};
    const PreflightReport clean = CheckBeforeRun(info, nullptr, {});
    EXPECT_TRUE(clean.findings.empty()) << describe(clean);
    // Even with nothing found, the JSON carries both counts as 0 and empty findings and notes
    // arrays.
    EXPECT_EQ(clean.json(), R"({"errors":0,"warnings":0,"findings":[],"notes":[]})");
}

// Names taken from scripts can hold any bytes: here an ESC byte in the table name and a newline in
// the column name. The finding keeps the column as written, the text output holds no ESC byte and
// shows the newline as backslash-n, and the JSON escapes it as \n. The one error is the index over
// a BLOB.
TEST(PreflightCheck, ShowsHostileNamesSafely) {
    TConvertInfo info;
    info.UseDialect3 = true;
    info.Scripts() = {script("TABLE: \"a\x1b[2Jb\"", {"CREATE TABLE \"a\x1b[2Jb\" (", "  \"x\ny\" BLOB", ")"}),
                      script("INDEX (x): i", {"CREATE INDEX I1 ON \"a\x1b[2Jb\"(", "  \"x\ny\"", ")"})};
    const PreflightReport report = CheckBeforeRun(info, nullptr, {});
    ASSERT_EQ(report.errorCount(), 1u) << report.text();
    EXPECT_EQ(report.findings[0].column, "x\ny");
    const std::string text = report.text();
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    EXPECT_NE(text.find("x\\ny"), std::string::npos) << text;
    const std::string json = report.json();
    EXPECT_NE(json.find(R"("column":"x\ny")"), std::string::npos) << json;
}

namespace {

// Starts one private PostgreSQL server for the whole suite and drops it after the last test. When
// the server reports a skip reason, every test of the suite is skipped instead of failing.
class PreflightPostgres : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { s_server = std::make_unique<tessel::testing::PrivatePostgres>(); }
    static void TearDownTestSuite() { s_server.reset(); }
    void SetUp() override {
        if (!s_server->skipReason().empty()) {
            GTEST_SKIP() << s_server->skipReason();
        }
    }
    static std::unique_ptr<tessel::testing::PrivatePostgres> s_server;
};

// The static member needs this definition outside the class.
std::unique_ptr<tessel::testing::PrivatePostgres> PreflightPostgres::s_server;

// Returns the first finding whose column equals the name exactly and whose text contains the
// phrase, or nullptr. The tests that assert a finding is absent rely on that nullptr.
const PreflightFinding* findingFor(const PreflightReport& report, const std::string& column, const std::string& says) {
    for (const auto& f : report.findings) {
        if (f.column == column && f.what.find(says) != std::string::npos) {
            return &f;
        }
    }
    return nullptr;
}

// Plain text replacement in every line of every script, as a user editing by hand would do it. A
// pattern that matches nothing leaves the scripts unchanged and raises no failure.
void replaceInScripts(TConvertInfo& info, const std::string& from, const std::string& to) {
    for (auto& s : info.Scripts()) {
        for (auto& line : s.lines) {
            line = replaceAll(line, from, to);
        }
    }
}

}  // namespace

// The case that failed after every row was loaded: a text UNIQUE column becomes a BLOB whose unique index the
// engine cannot build. The check finds it before anything is created, with the other losses of the table.
TEST_F(PreflightPostgres, FindsTheUniqueTextColumnAndScansValues) {
    // The source table has a text UNIQUE column, a quoted name with a blank, a numeric(40, 10),
    // and a name holding a doubled quote and a bracket. Its two rows give the longest values and
    // the largest id that the scan meets later.
    ASSERT_TRUE(s_server->run(R"(CREATE DATABASE shop;)"));
    ASSERT_TRUE(s_server->run(R"(
CREATE TABLE items (id integer PRIMARY KEY, code text UNIQUE, "Long Name" varchar(20),
                    amount numeric(40, 10), "we""ird]col" varchar(10));
INSERT INTO items VALUES (40000, 'A-1', 'x', 1.5, 'five!'), (2, 'B-2', NULL, NULL, 'abc');
)",
                              "shop"));
    // GenerateScripts must run before the check, which judges the scripts it produces together
    // with the source named in the connection string.
    TConvertInfo info;
    info.SourceConnectionString = s_server->connection("shop");
    info.UseDialect3 = true;
    info.ExtendedMapping = true;
    info.CharSet = "UTF8";
    info.MapMethods = {mmUnderscores};
    info.GenerateScripts();

    // Without scan options only declared types and names are judged. Text under a unique
    // constraint becomes a BLOB (the one error), the blank in "Long Name" becomes an underscore,
    // and the 40-digit numeric becomes text.
    PreflightReport report = CheckBeforeRun(info, {});
    const PreflightFinding* blob = findingFor(report, "code", "BLOB");
    ASSERT_NE(blob, nullptr) << report.text();
    EXPECT_EQ(blob->severity, Severity::Error);
    EXPECT_EQ(blob->table, "items");
    // 253 is the same UTF8 edge that the limits test measures for one indexed VARCHAR.
    EXPECT_NE(blob->suggestion.find("VARCHAR of at most 253 characters"), std::string::npos) << blob->suggestion;
    const PreflightFinding* renamed = findingFor(report, "Long Name", "Long Name -> Long_Name");
    ASSERT_NE(renamed, nullptr) << report.text();
    EXPECT_EQ(renamed->severity, Severity::Warning);
    const PreflightFinding* decimal = findingFor(report, "amount", "becomes text");
    ASSERT_NE(decimal, nullptr) << report.text();
    EXPECT_EQ(decimal->severity, Severity::Warning);
    EXPECT_EQ(report.errorCount(), 1u) << report.text();
    EXPECT_TRUE(report.notes.empty()) << report.text();

    // The user narrows two columns by hand: the declared size warns, and the scan, with the source's own quoting
    // of a name that holds a quote and a bracket, finds the values that no longer fit.
    replaceInScripts(info, "VARCHAR(10)", "VARCHAR(3)");
    replaceInScripts(info, "  id INTEGER", "  id SMALLINT");
    report = CheckBeforeRun(info, {});
    // The declared-size warning comes from the scripts alone. Values are read only when scan is
    // set, so there is no longest-value finding yet.
    EXPECT_NE(findingFor(report, "we\"ird]col", "declares up to 10 characters"), nullptr) << report.text();
    EXPECT_EQ(findingFor(report, "we\"ird]col", "longest value"), nullptr) << report.text();

    PreflightOptions scan;
    scan.scan = true;
    // With scan set the check reads the source values. 'five!' has 5 characters against the new
    // limit of 3, which is an error, and id 40000 is above the SMALLINT maximum of 32767. Long
    // Name was not narrowed, so its values draw no finding, and the scan leaves no notes.
    report = CheckBeforeRun(info, scan);
    EXPECT_TRUE(report.notes.empty()) << report.text();
    const PreflightFinding* longest = findingFor(report, "we\"ird]col", "longest value has 5 characters");
    ASSERT_NE(longest, nullptr) << report.text();
    EXPECT_EQ(longest->severity, Severity::Error);
    EXPECT_NE(findingFor(report, "id", "values reach 40000"), nullptr) << report.text();
    EXPECT_EQ(findingFor(report, "Long Name", "longest value"), nullptr) << report.text();
}
