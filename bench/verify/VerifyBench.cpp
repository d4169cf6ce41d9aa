// The verification of a table against the pump of the same table: a SQLite table of ROWS rows of 10 columns
// (integers, texts, an exact decimal, a double, a timestamp, a Boolean and a text blob) migrated into a new
// embedded database, then verified. Prints both times and their ratio; the verification reads source and
// target once each, so it should cost about as much as one more read of both.
//
//   verify_bench [ROWS]   (default 200,000; needs the sqlite3 shell)

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "convert/ConvertInfoUnit.h"
#include "migrate/MigrationUnit.h"
#include "verify/Verification.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point started) {
    return std::chrono::duration<double>(Clock::now() - started).count();
}

int fail(const std::string& text) {
    std::cerr << "verify_bench: " << text << "\n";
    return 1;
}

bool makeSqlite(const std::filesystem::path& file, long rows) {
    const std::string script =
        "CREATE TABLE bench (id INTEGER PRIMARY KEY, qty SMALLINT, code VARCHAR(10), name VARCHAR(40), "
        "amount NUMERIC(18,4), ratio DOUBLE, stamp TIMESTAMP, paid BOOLEAN, customer INTEGER, memo TEXT);\n"
        "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " +
        std::to_string(rows) +
        ")\n"
        "INSERT INTO bench SELECT i, i % 1000, 'C' || (i % 100000), 'Customer ' || (i % 977), "
        "printf('%d.%04d', i % 1000000, i % 10000), (i % 1000) / 8.0, "
        "printf('2003-%02d-%02d %02d:%02d:%02d', 1 + i % 12, 1 + i % 28, i % 24, i % 60, (i * 7) % 60), i % 2, "
        "i % 5000, 'Note for row ' || i || ' with some text to make it about sixty characters' FROM c;\n";
    const std::filesystem::path scriptFile = file.string() + ".sql";
    std::ofstream(scriptFile) << script;
    // Both paths are made by this program in its own temporary folder.
    const std::string command = "sqlite3 '" + file.string() + "' < '" + scriptFile.string() + "'";
    return std::system(command.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const long rows = argc > 1 ? std::atol(argv[1]) : 200000;
    if (rows <= 0) {
        return fail("ROWS must be a positive number");
    }
    std::string folderTemplate = (std::filesystem::temp_directory_path() / "tessel-verify-bench.XXXXXX").string();
    if (mkdtemp(folderTemplate.data()) == nullptr) {
        return fail("cannot make a temporary folder");
    }
    const std::filesystem::path folder = folderTemplate;
    struct Cleanup {
        std::filesystem::path folder;
        ~Cleanup() {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
    } cleanup{folder};
    if (!makeSqlite(folder / "bench.db", rows)) {
        return fail("the sqlite3 shell failed");
    }

    tessel::TConvertInfo info;
    // StepAPI=1: the driver hands rows over as it steps through them instead of reading the whole result first.
    info.SourceConnectionString =
        "Provider=MSDASQL.1;Driver={SQLite3};StepAPI=1;Database=" + (folder / "bench.db").string();
    info.IBFileName = (folder / "bench.fdb").string();
    info.IBUserName = "SYSDBA";
    info.IBPassword = "masterkey";
    info.CharSet = "UTF8";
    info.UseDialect3 = true;
    info.MapMethods = tessel::TMapMethods{tessel::mmUnderscores};
    info.GenerateScripts();

    tessel::TMigrationManager manager;
    const tessel::TMigrationOutcome migrated = manager.Execute(info);
    if (migrated.failure || migrated.tables.size() != 1 || migrated.tables[0].rowsWritten != rows) {
        return fail("the migration did not load every row: " + (migrated.failure ? migrated.failure->message : ""));
    }
    const double pumpSeconds = migrated.tables[0].seconds;

    const auto started = Clock::now();
    const tessel::TVerifyOutcome verified = tessel::VerifyMigration(info);
    const double verifySeconds = secondsSince(started);
    if (!verified.ok()) {
        std::cerr << verified.textTable();
        return fail("the verification found differences");
    }
    std::printf("pump:   %ld rows in %.2f s (%.0f rows/s)\n", rows, pumpSeconds, rows / pumpSeconds);
    std::printf("verify: %ld rows in %.2f s (%.0f rows/s)\n", rows, verifySeconds, rows / verifySeconds);
    std::printf("verification / pump = %.2f\n", verifySeconds / pumpSeconds);
    return 0;
}
