// The real Jet file migrated through the command-line program, then compared with its source through SQL.

#include <gtest/gtest.h>

#include <cmath>

#include "EndToEndUtil.h"

using namespace tessel;
using namespace tessel::testing;

namespace {

// TESSEL_FIXTURE_DIR is a compile-time macro naming the folder of test fixtures.
std::string northwindFile() {
    return std::string(TESSEL_FIXTURE_DIR) + "/northwind.mdb";
}

// An OLE DB connection string for the Jet provider, pointing at the fixture file.
std::string jetConnection() {
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + northwindFile();
}

// Writes the settings of a Northwind migration as a script file without scripts.
void writeSettings(const std::filesystem::path& file, const std::string& target, bool dialect3, bool textOutput) {
    TConvertInfo settings;
    settings.SourceConnectionString = jetConnection();
    settings.IBFileName = target;
    settings.IBUserName = "SYSDBA";
    settings.CharSet = "UTF8";
    settings.DeleteExisting = true;
    settings.MigrateAutoNumber = true;
    settings.MapMethods = TMapMethods{mmUnderscores};
    settings.UseDialect3 = dialect3;
    // With text output, the run writes the SQL into "<target>.sql" and creates no database.
    if (textOutput) {
        settings.OutputType = otText;
        settings.OutputFileName = target + ".sql";
    }
    settings.SaveScriptFile(file.string());
}

// The rule "<Date()" on Employees.BirthDate uses a Jet function the target does not have: its CHECK is the one
// statement allowed to fail.
void expectOnlyTheDateRuleFailed(const std::string& report) {
    size_t entries = 0;
    // Each error entry contains a "------" separator, so counting separators counts entries. The
    // search resumes six characters on so the same separator is not counted twice.
    for (size_t at = report.find("------"); at != std::string::npos; at = report.find("------", at + 6)) {
        ++entries;
    }
    // No failure at all also passes; if there is exactly one, it must be the Date() rule.
    EXPECT_LE(entries, 1u) << report;
    if (entries == 1) {
        EXPECT_NE(report.find("Date()"), std::string::npos) << report;
    }
}

// Counts by walking the recordset to its end, independent of any COUNT the source could compute.
int64_t sourceRowCount(source::Connection& connection, const std::string& table) {
    auto rows = connection.execute("SELECT * FROM " + BracketName(table));
    int64_t n = 0;
    for (; !rows->eof(); rows->moveNext()) {
        ++n;
    }
    return n;
}

// The system tables hold unquoted names in upper case, so a name is upper-cased and quoted as an
// SQL string literal before it is compared there.
std::string upper(const std::string& name) {
    return SqlLiteral(toUpperAscii(name));
}

// Compares the target with the source and with the scripts that made it.
void checkMigration(const std::string& scriptFile, const std::string& targetFile, int dialect) {
    TConvertInfo saved;
    saved.LoadScriptFile(scriptFile);
    auto catalog = source::openCatalog(jetConnection());
    TargetReader target(targetFile, dialect);

    // Every table with its columns, rows and primary key.
    size_t sourceTables = 0;
    size_t sourceForeignKeys = 0;
    std::map<std::string, std::string> targetNames;
    for (const auto& pump : sections(saved, "PUMP")) {
        // The tag loses its first seven characters and its last one, leaving the source table's
        // name. The target name is the word that follows INSERT INTO in the pump script.
        const std::string sourceName = pump.tag.substr(7, pump.tag.size() - 8);
        targetNames[sourceName] = wordAfter(pump.lines, "INSERT INTO ");
    }
    for (size_t i = 0; i < catalog->tableCount(); ++i) {
        const source::Table& table = catalog->table(i);
        // Only entries of type "TABLE" are migrated tables; other catalog entries are not expected
        // to have a pump script.
        if (table.type() != "TABLE") {
            continue;
        }
        ++sourceTables;
        // operator[] inserts an empty name for a table with no pump script, which the next assert
        // catches.
        const std::string& t = targetNames[table.name()];
        ASSERT_FALSE(t.empty()) << "no pump script for " << table.name();
        EXPECT_EQ(target.value("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = " + upper(t)),
                  std::to_string(table.columns().size()))
            << t;
        EXPECT_EQ(target.value("SELECT COUNT(*) FROM " + t),
                  std::to_string(sourceRowCount(catalog->connection(), table.name())))
            << t;
        // A table has a primary key when any of its indexes is flagged as one; the target must
        // then hold exactly one PRIMARY KEY constraint, otherwise none.
        bool hasPrimaryKey = false;
        for (const auto& index : table.indexes()) {
            hasPrimaryKey = hasPrimaryKey || index.primaryKey;
        }
        EXPECT_EQ(target.value("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_TYPE = 'PRIMARY "
                               "KEY' AND RDB$RELATION_NAME = " +
                               upper(t)),
                  hasPrimaryKey ? "1" : "0")
            << t;
        for (const auto& key : table.keys()) {
            sourceForeignKeys += key.type == source::adKeyForeign ? 1 : 0;
        }
    }
    // One pump script per source table, and no pump script for anything else.
    EXPECT_EQ(targetNames.size(), sourceTables);
    EXPECT_GE(sourceTables, 8u);

    // Indexes and foreign keys.
    for (const auto& index : sections(saved, "INDEX")) {
        // Sections whose lines hold neither CREATE INDEX nor CREATE UNIQUE INDEX are skipped.
        std::string name = wordAfter(index.lines, "CREATE INDEX ");
        if (name.empty()) {
            name = wordAfter(index.lines, "CREATE UNIQUE INDEX ");
        }
        if (!name.empty()) {
            EXPECT_EQ(target.value("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = " + upper(name)), "1")
                << index.tag;
        }
    }
    const auto keys = sections(saved, "KEY");
    // Each source foreign key must yield exactly one KEY section, and each one must exist in the
    // target under its ADD CONSTRAINT name.
    EXPECT_EQ(keys.size(), sourceForeignKeys);
    EXPECT_GT(keys.size(), 0u);
    for (const auto& key : keys) {
        EXPECT_EQ(target.value("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_TYPE = 'FOREIGN "
                               "KEY' AND RDB$CONSTRAINT_NAME = " +
                               upper(wordAfter(key.lines, "ADD CONSTRAINT "))),
                  "1")
            << key.tag;
    }

    // Every check but the one with Jet's Date().
    for (const auto& check : sections(saved, "CHECK")) {
        const std::string name = wordAfter(check.lines, "ADD CONSTRAINT ");
        // BirthDateCheck is expected to be missing, because its statement is the one the engine
        // refuses.
        EXPECT_EQ(target.value("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_TYPE = 'CHECK' "
                               "AND RDB$CONSTRAINT_NAME = " +
                               upper(name)),
                  name == "BirthDateCheck" ? "0" : "1")
            << check.tag;
    }

    // Each generator stands at its column's maximum plus one, and its trigger exists.
    std::map<std::string, std::pair<std::string, std::string>> autoNumbers;  // table -> column, generator
    const auto triggers = sections(saved, "TRIGGER");
    EXPECT_GE(triggers.size(), 5u);
    for (const auto& trigger : triggers) {
        // The table comes from the first trigger line, after " FOR ".
        const std::string table = trim(trigger.lines[0].substr(trigger.lines[0].find(" FOR ") + 5));
        const std::string assignment = trim(trigger.lines[4]);  // NEW.C = GEN_ID(G, 1);
        // For "NEW.C = GEN_ID(G, 1);" the first space is at 5, so the column is substr(4, 1) =
        // "C". The generator runs from just after "GEN_ID(" to the comma, giving "G".
        const std::string column = assignment.substr(4, assignment.find(' ') - 4);
        const size_t g = assignment.find("GEN_ID(") + 7;
        const std::string generator = assignment.substr(g, assignment.find(',', g) - g);
        // GEN_ID(g, 0) reads the generator without moving it. COALESCE makes an empty table expect
        // 1.
        EXPECT_EQ(target.value("SELECT GEN_ID(" + generator + ", 0) FROM RDB$DATABASE"),
                  target.value("SELECT COALESCE(MAX(" + column + "), 0) + 1 FROM " + table))
            << generator;
        autoNumbers[table] = {column, generator};
        EXPECT_EQ(target.value("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = " +
                               upper(wordAfter(trigger.lines, "CREATE TRIGGER "))),
                  "1");
    }

    // Values: a spot check, and every memo and photo whole.
    Rows order = target.rows("SELECT OrderDate, Freight FROM Orders WHERE OrderID = 10248");
    ASSERT_EQ(order.size(), 1u);
    // The first ten characters are the date, whatever time part the target prints after it.
    EXPECT_EQ(order[0][0].substr(0, 10), "1994-08-04");
    EXPECT_NEAR(std::stod(order[0][1]), 32.38, 1e-9);
    auto employees = catalog->connection().execute("SELECT * FROM [Employees]");
    const int idField = employees->fieldIndex("EmployeeID");
    const int notesField = employees->fieldIndex("Notes");
    const int photoField = employees->fieldIndex("Photo");
    int memos = 0;
    // Every employee's memo must match as text and every photo byte for byte. Each photo is also
    // required to be over 10000 bytes, so a truncated blob cannot pass.
    for (; !employees->eof(); employees->moveNext(), ++memos) {
        const std::string id = employees->field(static_cast<size_t>(idField)).value.toText();
        const source::Variant& photo = employees->field(static_cast<size_t>(photoField)).value;
        Rows row = target.rows("SELECT Notes, Photo FROM Employees WHERE EmployeeID = " + id);
        ASSERT_EQ(row.size(), 1u) << id;
        EXPECT_EQ(row[0][0], employees->field(static_cast<size_t>(notesField)).value.toText()) << id;
        ASSERT_EQ(photo.kind(), source::Variant::Kind::Bytes) << id;
        EXPECT_GT(photo.stringValue().size(), 10000u) << id;
        EXPECT_TRUE(row[0][1] == photo.stringValue()) << "the photo of employee " << id << " differs";
    }
    EXPECT_GT(memos, 0);

    // An insert without a key value takes the generator's next number from the trigger.
    ASSERT_TRUE(autoNumbers.count("Shippers"));
    const auto& [column, generator] = autoNumbers["Shippers"];
    // The insert gives no key, so the trigger must fill it with GEN_ID(g, 1), which is the current
    // value plus one.
    const int64_t before = std::stoll(target.value("SELECT GEN_ID(" + generator + ", 0) FROM RDB$DATABASE"));
    target.execute("INSERT INTO Shippers (CompanyName) VALUES ('Tessel Freight')");
    EXPECT_EQ(target.value("SELECT " + column + " FROM Shippers WHERE CompanyName = 'Tessel Freight'"),
              std::to_string(before + 1));
}

// The parameter is the target's SQL dialect, 1 or 3.
class Northwind : public ::testing::TestWithParam<int> {};

TEST_P(Northwind, GenerateThenRunMigratesEverything) {
    if (!std::filesystem::exists(northwindFile())) {
        GTEST_SKIP() << "the Jet fixture " << northwindFile() << " is not on this machine";
    }
    const int dialect = GetParam();
    TempFolder folder;
    const std::string targetFile = (folder / "northwind.fdb").string();
    const std::string settings = (folder / "settings.sql").string();
    const std::string script = (folder / "northwind.sql").string();
    const std::string errors = (folder / "errors.txt").string();
    writeSettings(settings, targetFile, dialect == 3, false);

    ProgramResult generated = runCli({"generate", settings, script}, folder);
    ASSERT_EQ(generated.status, 0) << generated.err;
    // The progress text of generate goes to stderr.
    EXPECT_NE(generated.err.find("Generating table scripts..."), std::string::npos) << generated.err;

    ProgramResult run = runCli({"run", script, "--errors", errors}, folder);
    // A failed run passes only if it left an error report whose single entry is the Date() rule.
    if (run.status != 0) {
        ASSERT_TRUE(std::filesystem::exists(errors)) << run.out << run.err;
        expectOnlyTheDateRuleFailed(readTextFile(errors));
    }
    checkMigration(script, targetFile, dialect);
}

INSTANTIATE_TEST_SUITE_P(Dialects, Northwind, ::testing::Values(1, 3));

TEST(NorthwindTextOutput, LoadsIntoIsql) {
    if (!std::filesystem::exists(northwindFile())) {
        GTEST_SKIP() << "the Jet fixture " << northwindFile() << " is not on this machine";
    }
    TempFolder folder;
    const std::string targetFile = (folder / "northwind.fdb").string();
    const std::string settings = (folder / "settings.sql").string();
    const std::string script = (folder / "northwind.sql").string();
    writeSettings(settings, targetFile, true, true);
    ProgramResult generated = runCli({"generate", settings, script}, folder);
    ASSERT_EQ(generated.status, 0) << generated.err;
    ProgramResult run = runCli({"run", script, "--errors", (folder / "errors.txt").string()}, folder);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    ASSERT_TRUE(std::filesystem::exists(targetFile + ".sql"));
    EXPECT_FALSE(std::filesystem::exists(targetFile));  // text output writes no database

    // The path is passed to sh as $0 rather than spliced into the command text, and isql-fb
    // creates the empty UTF8 database from the echoed statement.
    ProgramResult created =
        runProgram({"sh", "-c", "echo \"CREATE DATABASE '$0' USER 'SYSDBA' DEFAULT CHARACTER SET UTF8;\" | isql-fb -q",
                    targetFile},
                   folder);
    ASSERT_EQ(created.status, 0) << created.err;
    // isql reports each refused statement on stderr as "Statement failed", which is counted below.
    ProgramResult loaded = runProgram({"isql-fb", "-q", "-ch", "UTF8", "-user", "SYSDBA", "-password", "masterkey",
                                       targetFile, "-i", targetFile + ".sql"},
                                      folder);
    // The only statement the engine refuses is the check with Jet's Date().
    size_t failures = 0;
    for (size_t at = loaded.err.find("Statement failed"); at != std::string::npos;
         at = loaded.err.find("Statement failed", at + 1)) {
        ++failures;
    }
    EXPECT_EQ(failures, 1u) << loaded.err;
    // The loaded file is checked like a direct run in dialect 3, including the missing
    // BirthDateCheck.
    checkMigration(script, targetFile, 3);
}

}  // namespace
