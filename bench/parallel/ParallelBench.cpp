// Whole runs with tables loaded side by side against one table after another. run.sh drives the modes and
// measures peak memory with /usr/bin/time -v; each run is a process of its own.
//
//   parallel_bench make-sqlite FILE ROWS    8 tables of ROWS rows in all (2 large, 6 small; primary keys,
//                                           indexes and a chain of foreign keys) through the sqlite3 shell
//   parallel_bench make-csv FILE FOLDER     the same tables as CSV files with their Schema.ini in FOLDER
//   parallel_bench run CONNECTION TARGET JOBS [verify]
//                                           a whole run (scripts generated from the source, then every stage)
//                                           into a new database TARGET with ParallelTables=JOBS; with "verify"
//                                           the verification of the target follows, with as many jobs
//   parallel_bench serve FILE               a private Firebird server on loopback until stdin ends; FILE gets
//                                           the prefix of its database names
//
// Prints "load S s" (from the data stage's start to the run's end: rows, indexes, keys, forced writes on again)
// and "verify S s".

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "PrivateServer.h"
#include "convert/ConvertInfoUnit.h"
#include "firebird/ServerName.h"
#include "migrate/MigrationUnit.h"
#include "verify/Verification.h"

namespace {

using Clock = std::chrono::steady_clock;

void fail(const std::string& text) {
    std::cerr << "parallel_bench: " << text << "\n";
    std::exit(1);
}

struct Table {
    const char* name;
    double share;  // of all rows
    const char* parent;
};
// Two large tables, six small ones; each small one references the one before it, the second large one the first.
constexpr Table kTables[] = {
    {"orders", 0.45, nullptr}, {"lines", 0.45, "orders"}, {"region", 0.01, nullptr}, {"country", 0.01, "region"},
    {"city", 0.02, "country"}, {"shop", 0.02, "city"},    {"staff", 0.02, "shop"},   {"shift", 0.02, "staff"},
};

long rowsOf(const Table& t, long rows) {
    return std::max(1L, static_cast<long>(static_cast<double>(rows) * t.share));
}

int run(const std::string& command) {
    return std::system(command.c_str()) == 0 ? 0 : 1;
}

int makeSqlite(const std::string& file, long rows) {
    std::filesystem::remove(file);
    std::string script = "PRAGMA journal_mode = OFF;\nBEGIN;\n";
    for (const Table& t : kTables) {
        const std::string n = std::to_string(rowsOf(t, rows));
        const std::string name = t.name;
        if (t.parent == nullptr) {
            script += "CREATE TABLE " + name +
                      " (id INTEGER PRIMARY KEY, name VARCHAR(40) NOT NULL, amount NUMERIC(18,4), stamp TIMESTAMP, "
                      "note TEXT);\n";
            script += "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " + n +
                      ") INSERT INTO " + name +
                      " SELECT i, 'Name ' || (i % 977), printf('%d.%04d', i % 1000000, i % 10000), "
                      "printf('2003-%02d-%02d %02d:%02d:%02d', 1 + i % 12, 1 + i % 28, i % 24, i % 60, (i * 7) % 60), "
                      "'Note for row ' || i || ' with some text to make it about fifty chars' FROM c;\n";
        } else {
            const std::string parentRows =
                std::to_string(rowsOf(*std::find_if(std::begin(kTables), std::end(kTables),
                                                    [&](const Table& p) { return std::string(p.name) == t.parent; }),
                                      rows));
            script += "CREATE TABLE " + name + " (id INTEGER PRIMARY KEY, parent_id INTEGER NOT NULL REFERENCES " +
                      t.parent + " (id), code VARCHAR(12), qty INTEGER, ratio DOUBLE);\n";
            script += "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " + n +
                      ") INSERT INTO " + name + " SELECT i, 1 + i % " + parentRows +
                      ", 'C' || (i % 100000), i % 1000, (i % 1000) / 8.0 FROM c;\n";
        }
        script += "CREATE INDEX ix_" + name + " ON " + name + (t.parent ? " (code);\n" : " (name);\n");
    }
    script += "COMMIT;\n";
    const std::string scriptFile = file + ".sql";
    std::ofstream(scriptFile) << script;
    const int rc = run("sqlite3 '" + file + "' < '" + scriptFile + "' > /dev/null");
    std::filesystem::remove(scriptFile);
    return rc;
}

int makeCsv(const std::string& file, const std::string& folder) {
    std::filesystem::create_directories(folder);
    std::ofstream ini(std::filesystem::path(folder) / "Schema.ini", std::ios::binary);
    std::string script = ".headers on\n.mode csv\n";
    for (const Table& t : kTables) {
        const std::string name = t.name;
        ini << "[" << name << ".csv]\r\nFormat=CSVDelimited\r\nColNameHeader=True\r\n"
            << "DateTimeFormat=yyyy-mm-dd hh:nn:ss\r\nCol1=id Integer\r\n"
            << (t.parent == nullptr ? "Col2=name Char Width 40\r\nCol3=amount Currency\r\nCol4=stamp DateTime\r\n"
                                      "Col5=note Memo\r\n"
                                    : "Col2=parent_id Integer\r\nCol3=code Char Width 12\r\nCol4=qty Integer\r\n"
                                      "Col5=ratio Double\r\n");
        script += ".output '" + (std::filesystem::path(folder) / (name + ".csv")).string() + "'\nSELECT * FROM " +
                  name + ";\n";
    }
    const std::string scriptFile = folder + ".export";
    std::ofstream(scriptFile) << script;
    const int rc = run("sqlite3 '" + file + "' < '" + scriptFile + "'");
    std::filesystem::remove(scriptFile);
    return rc;
}

int runMigration(const std::string& connection, const std::string& target, int jobs, bool verify) {
    if (!tessel::firebird::isServerName(target)) {
        std::filesystem::remove(target);
    }
    tessel::TConvertInfo info;
    info.SourceConnectionString = connection;
    info.IBFileName = target;
    info.IBUserName = "SYSDBA";
    info.IBPassword = "masterkey";
    info.UseDialect3 = true;
    info.MapMethods = tessel::TMapMethods{tessel::mmUnderscores};
    info.ParallelTables = jobs;
    info.GenerateScripts();
    tessel::TMigrationManager manager;
    Clock::time_point dataStarted;
    Clock::time_point dataEnded;
    manager.OnFeedback = [&](const std::string& text) {
        if (text == "Moving data...") {
            dataStarted = Clock::now();
        } else if (text == "Creating indexes...") {
            dataEnded = Clock::now();
        }
    };
    const tessel::TMigrationOutcome outcome = manager.Execute(info);
    const Clock::time_point ended = Clock::now();
    if (outcome.failure) {
        fail(outcome.failure->message);
    }
    if (outcome.errorCount > 0) {
        for (const auto& line : outcome.reportLines()) {
            std::cerr << line << "\n";
        }
        fail("the run reported errors");
    }
    long long rows = 0;
    for (const auto& t : outcome.tables) {
        rows += t.rowsWritten;
    }
    std::printf("load %.2f s (%lld rows, %zu tables, jobs %d; rows %.2f s, the stages after them %.2f s)\n",
                std::chrono::duration<double>(ended - dataStarted).count(), rows, outcome.tables.size(), jobs,
                std::chrono::duration<double>(dataEnded - dataStarted).count(),
                std::chrono::duration<double>(ended - dataEnded).count());
    if (verify) {
        const Clock::time_point started = Clock::now();
        const tessel::TVerifyOutcome verified = tessel::VerifyMigration(info);
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        if (!verified.failure.empty() || !verified.ok()) {
            fail("verification: " + verified.failure + "\n" + verified.textTable());
        }
        std::printf("verify %.2f s (jobs %d)\n", seconds, jobs);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "make-sqlite" && argc == 4) {
            return makeSqlite(argv[2], std::atol(argv[3]));
        }
        if (mode == "make-csv" && argc == 4) {
            return makeCsv(argv[2], argv[3]);
        }
        if (mode == "run" && (argc == 5 || (argc == 6 && std::string(argv[5]) == "verify"))) {
            return runMigration(argv[2], argv[3], std::atoi(argv[4]), argc == 6);
        }
        if (mode == "serve" && argc == 3) {
            return tessel::testing::servePrivateServerUntilInputCloses(argv[2]);
        }
    } catch (const std::exception& e) {
        fail(e.what());
    }
    std::cerr << "usage: parallel_bench make-sqlite FILE ROWS | make-csv FILE FOLDER | run CONNECTION TARGET JOBS "
                 "[verify] | serve FILE\n";
    return 2;
}
