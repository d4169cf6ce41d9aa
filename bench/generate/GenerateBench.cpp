// Script generation over SQLite catalogs of 1,000 and 2,000 tables of 20 columns each, read through the
// SQLite ODBC driver. Generation must grow linearly: the larger catalog may take at most 2.5 times as long
// as the smaller. Prints both times and the ratio; exits non-zero when the ratio is above the limit.
// The same sizes are also timed over an in-memory Jet-like catalog (keys, indexes, rules, auto-numbers),
// which measures the generation steps and the name map without any driver (best of three runs each).
//
//   generate_bench [smallTables [largeTables [memory]]]   ("memory": the in-memory catalog only)

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <utility>

#include "CatalogDouble.h"
#include "convert/ConvertInfoUnit.h"

namespace {

constexpr int kColumns = 20;
constexpr double kLimit = 2.5;

struct PipeCloser {
    void operator()(FILE* f) const {
        if (f) {
            pclose(f);
        }
    }
};

// Writes a SQLite file with `tables` tables: a key, 19 columns of mixed types and one index each.
void makeDatabase(const std::filesystem::path& file, int tables) {
    std::filesystem::remove(file);
    std::string command = "sqlite3 '" + file.string() + "'";
    std::unique_ptr<FILE, PipeCloser> pipe(popen(command.c_str(), "w"));
    if (!pipe) {
        throw std::runtime_error("cannot run sqlite3");
    }
    static const char* const kTypes[] = {"VARCHAR(40)", "INTEGER", "NUMERIC(12,2)", "DOUBLE", "DATE", "TEXT"};
    std::fputs("BEGIN;\n", pipe.get());
    for (int t = 0; t < tables; ++t) {
        std::string ddl = "CREATE TABLE Table" + std::to_string(t) + " (ID INTEGER PRIMARY KEY";
        for (int c = 1; c < kColumns; ++c) {
            ddl += ", Col" + std::to_string(c) + " " + kTypes[c % 6];
        }
        ddl += ");\nCREATE INDEX Idx" + std::to_string(t) + " ON Table" + std::to_string(t) + " (Col1);\n";
        std::fputs(ddl.c_str(), pipe.get());
    }
    std::fputs("COMMIT;\n", pipe.get());
    if (pclose(pipe.release()) != 0) {
        throw std::runtime_error("sqlite3 failed on " + file.string());
    }
}

struct Timing {
    double seconds = 0;
    size_t sections = 0;
    std::string steps;  // time of each step, in the order the driver runs them
};

// An in-memory catalog like the SQLite one, with what a Jet file adds: an auto-numbered key, a rule and a
// foreign key to the table before.
std::unique_ptr<tessel::source::Catalog> memoryCatalog(int tables) {
    using namespace tessel::source;
    using namespace tessel::testing;
    static const int kTypes[] = {adVarWChar, adInteger, adNumeric, adDouble, adDate, adLongVarWChar};
    auto catalog = std::make_unique<CatalogDouble>();
    for (int t = 0; t < tables; ++t) {
        const std::string name = "Table " + std::to_string(t);
        auto& details = catalog->add(name);
        details.columns.push_back(autoNumber("ID"));
        for (int c = 1; c < kColumns; ++c) {
            details.columns.push_back(column("Col " + std::to_string(c), kTypes[c % 6], 40));
        }
        details.columns[2] = withRule(details.columns[2], ">=0 And <1000");
        details.indexes = {Index{"PrimaryKey", true, true, {"ID"}}, Index{"Idx", false, false, {"Col 1"}}};
        if (t > 0) {
            details.keys = {Key{"FK", adKeyForeign, "Table " + std::to_string(t - 1), 0, 0, {{"Col 2", "ID"}}}};
        }
        catalog->connection().answer("SELECT MAX([ID]) FROM [" + name + "]", valueRow(Variant::fromInt(t)));
    }
    return catalog;
}

// Times GenerateScripts over the file (or, with an empty file, the in-memory catalog), catalog opening
// included, and each step by its progress texts.
Timing timeGeneration(const std::filesystem::path& file, int memoryTables = 0) {
    using Clock = std::chrono::steady_clock;
    tessel::TConvertInfo info;
    if (memoryTables > 0) {
        info.SourceConnectionString = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=memory.mdb";
        info.CatalogOpener = [memoryTables](const std::string&) { return memoryCatalog(memoryTables); };
    } else {
        info.SourceConnectionString = "Driver=SQLite3;Database=" + file.string();
    }
    info.MapMethods = tessel::TMapMethods{tessel::mmUnderscores};
    info.MigrateAutoNumber = true;
    info.UseDialect3 = true;
    Timing timing;
    std::string step;
    Clock::time_point stepStart;
    info.OnScriptingFeedback = [&](const std::string& text) {
        if (text.starts_with("Generating script for table ")) {
            return;
        }
        auto now = Clock::now();
        if (!step.empty()) {
            char buffer[160];
            std::snprintf(buffer, sizeof buffer, "  %-32s %.3f s\n", step.c_str(),
                          std::chrono::duration<double>(now - stepStart).count());
            timing.steps += buffer;
        }
        step = text;
        stepStart = now;
    };
    auto start = Clock::now();
    info.GenerateScripts();
    timing.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    timing.sections = info.Scripts().size();
    return timing;
}

Timing bestOfThree(int memoryTables) {
    Timing best = timeGeneration({}, memoryTables);
    for (int i = 0; i < 2; ++i) {
        Timing t = timeGeneration({}, memoryTables);
        if (t.seconds < best.seconds) {
            best = std::move(t);
        }
    }
    return best;
}

void report(const char* source, int tables, const Timing& run) {
    std::printf("%s, %d tables of %d columns: %.3f s (%zu sections)\n%s", source, tables, kColumns, run.seconds,
                run.sections, run.steps.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const int small = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int large = argc > 2 ? std::atoi(argv[2]) : 2 * small;
    const bool memoryOnly = argc > 3 && std::string(argv[3]) == "memory";
    const auto folder = std::filesystem::temp_directory_path();
    const auto pid = std::to_string(getpid());
    const auto smallFile = folder / ("tessel-generate-bench-" + pid + "-small.db");
    const auto largeFile = folder / ("tessel-generate-bench-" + pid + "-large.db");
    int status = 0;
    try {
        double ratio = 0;
        if (!memoryOnly) {
            makeDatabase(smallFile, small);
            makeDatabase(largeFile, large);
            const Timing smallRun = timeGeneration(smallFile);
            const Timing largeRun = timeGeneration(largeFile);
            ratio = largeRun.seconds / smallRun.seconds;
            report("SQLite through ODBC", small, smallRun);
            report("SQLite through ODBC", large, largeRun);
            std::printf("ratio %.2f (limit %.1f)\n\n", ratio, kLimit);
        }
        // Without a driver in the way, generation over the same table counts lasts a few hundredths of a second,
        // where noise outweighs the growth being measured: ten times the tables, and the best of three.
        const Timing smallMemory = bestOfThree(10 * small);
        const Timing largeMemory = bestOfThree(10 * large);
        const double memoryRatio = largeMemory.seconds / smallMemory.seconds;
        report("in-memory catalog", 10 * small, smallMemory);
        report("in-memory catalog", 10 * large, largeMemory);
        std::printf("ratio %.2f (limit %.1f)\n", memoryRatio, kLimit);
        status = ratio <= kLimit && memoryRatio <= kLimit ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "generate_bench: " << e.what() << "\n";
        status = 2;
    }
    std::filesystem::remove(smallFile);
    std::filesystem::remove(largeFile);
    return status;
}
