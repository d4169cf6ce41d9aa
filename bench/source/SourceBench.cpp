// Rows per second streaming the same tables of a SQLite file, a PostgreSQL and a MariaDB server (private ones,
// on loopback, made here) through each engine's native reader and through its ODBC driver, with the ratio; peak
// memory of a read of 100,000 rows against one of the full table; a bare loop of the ODBC calls against the
// ODBC layer on the SQLite file; then every table of a Jet file through the layer. Each read runs in a process
// of its own, so that its peak memory is its own. Usage: source_bench [rows] [jet file] [jet passes] (defaults
// 1,000,000, the Northwind fixture, 40; 0 rows skips all but the Jet part). Exits 1 when a native reader that is
// available is slower than ODBC or its memory grows with the table beyond 1.2 times.

#include <sql.h>
#include <sqlext.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "source/Source.h"
#include "source/odbc/OdbcBackend.h"
#include "support/PrivateServers.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Result {
    long long rows = 0;
    long long checksum = 0;
    double seconds = 0;
};

void fail(const char* what) {
    std::fprintf(stderr, "source_bench: %s\n", what);
    std::exit(2);
}

// The ODBC calls the layer makes for this table, without the layer: fetch, then one SQLGetData per column.
Result bareLoop(const std::string& odbcString) {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    std::string text = odbcString;
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS, nullptr, 0,
                                        nullptr, SQL_DRIVER_NOPROMPT))) {
        fail("bare loop: cannot connect");
    }
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    Result r;
    auto start = Clock::now();
    char query[] = "SELECT * FROM items";
    if (!SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(query), SQL_NTS))) {
        fail("bare loop: cannot run the query");
    }
    SQLBIGINT id = 0;
    SQLBIGINT qty = 0;
    double amount = 0;
    char name[256];
    SQLLEN indicator = 0;
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
        SQLGetData(stmt, 1, SQL_C_SBIGINT, &id, sizeof id, &indicator);
        SQLGetData(stmt, 2, SQL_C_CHAR, name, sizeof name, &indicator);
        SQLGetData(stmt, 3, SQL_C_DOUBLE, &amount, sizeof amount, &indicator);
        SQLGetData(stmt, 4, SQL_C_SBIGINT, &qty, sizeof qty, &indicator);
        r.checksum += id + qty + static_cast<long long>(indicator);
        ++r.rows;
    }
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return r;
}

// Every table of a Jet file, `passes` times over one connection: the rows a pump reads, with every value touched.
Result jetLoop(const std::string& file, int passes) {
    const std::string text = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file;
    Result r;
    auto start = Clock::now();
    auto catalog = tessel::source::openCatalog(text);
    std::vector<std::string> names;
    for (size_t i = 0; i < catalog->tableCount(); ++i) {
        if (catalog->table(i).type() == "TABLE") {
            names.push_back(catalog->table(i).name());
        }
    }
    for (int pass = 0; pass < passes; ++pass) {
        for (const auto& name : names) {
            auto rows = catalog->connection().execute("SELECT * FROM [" + name + "]");
            for (; !rows->eof(); rows->moveNext()) {
                for (size_t f = 0; f < rows->fieldCount(); ++f) {
                    const auto& value = rows->field(f).value;
                    r.checksum +=
                        static_cast<long long>(value.kind()) + static_cast<long long>(value.stringValue().size());
                }
                ++r.rows;
            }
        }
    }
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return r;
}

void benchJet(const std::string& file, int passes) {
    if (!std::filesystem::exists(file)) {
        std::printf("jet: %s is absent, skipped\n", file.c_str());
        return;
    }
    Result best;
    for (int round = 0; round < 3; ++round) {
        Result r = jetLoop(file, passes);
        if (round == 0 || r.seconds < best.seconds) {
            best = r;
        }
    }
    std::printf("jet rows: %lld (%d passes over every table)\n", best.rows, passes);
    std::printf("jet layer:      %.0f rows/s (%.3f s)\n", static_cast<double>(best.rows) / best.seconds, best.seconds);
}

// Every row of a table, every value touched as the pump touches it.
Result readTable(tessel::source::Connection& connection, const std::string& table) {
    Result r;
    auto start = Clock::now();
    auto rows = connection.execute("SELECT * FROM [" + table + "]");
    for (; !rows->eof(); rows->moveNext()) {
        for (size_t f = 0; f < rows->fieldCount(); ++f) {
            const auto& value = rows->field(f).value;
            r.checksum += static_cast<long long>(value.kind()) + static_cast<long long>(value.stringValue().size()) +
                          (value.kind() == tessel::source::Variant::Kind::Integer ? value.intValue() : 0);
        }
        ++r.rows;
    }
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return r;
}

struct Measured {
    std::string error;  // empty when the read ran
    Result result;
    long peakKb = 0;
};

// Runs a read in a child process: its result, or its failure's message, and its peak resident memory.
Measured inChild(const std::function<Result()>& read) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        fail("cannot make a pipe");
    }
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid < 0) {
        fail("cannot fork");
    }
    if (pid == 0) {
        ::close(pipeEnds[0]);
        std::string line;
        try {
            Result r = read();
            line = "ok " + std::to_string(r.rows) + " " + std::to_string(r.seconds) + " " + std::to_string(r.checksum);
        } catch (const std::exception& e) {
            line = std::string("error ") + e.what();
        }
        const ssize_t written = ::write(pipeEnds[1], line.data(), line.size());
        ::_exit(written == static_cast<ssize_t>(line.size()) ? 0 : 1);  // no exit handlers: they belong to the parent
    }
    ::close(pipeEnds[1]);
    std::string line;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        line.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    Measured m;
    m.peakKb = usage.ru_maxrss;
    if (line.rfind("ok ", 0) == 0) {
        std::istringstream in(line.substr(3));
        in >> m.result.rows >> m.result.seconds >> m.result.checksum;
    } else {
        m.error = line.rfind("error ", 0) == 0 ? line.substr(6) : "the reading process ended without a word";
    }
    return m;
}

struct Engine {
    std::string name;
    std::string nativeText;  // a connection text naming the driver: the native reader
    std::string odbcString;  // the same source for the ODBC backend, opened directly
};

struct Path {
    Measured full;
    Measured small;
};

Path measure(const std::function<std::unique_ptr<tessel::source::Connection>()>& open) {
    Path p;
    p.full = inChild([&] { return readTable(*open(), "items"); });
    if (p.full.error.empty()) {
        p.small = inChild([&] { return readTable(*open(), "items_small"); });
    }
    return p;
}

double rate(const Result& r) {
    return static_cast<double>(r.rows) / r.seconds;
}

// Prints one engine's figures; false when its native reader is available and misses a bound.
bool report(const Engine& engine, const Path& native, const Path& odbc, long long rowCount) {
    bool ok = true;
    for (const auto& [label, path] : {std::pair<const char*, const Path&>{"native", native}, {"ODBC", odbc}}) {
        if (!path.full.error.empty()) {
            std::printf("%-10s %-6s not available (%s)\n", engine.name.c_str(), label, path.full.error.c_str());
            continue;
        }
        if (path.full.result.rows != rowCount) {
            std::printf("%-10s %-6s read %lld rows of %lld\n", engine.name.c_str(), label, path.full.result.rows,
                        rowCount);
            ok = false;
            continue;
        }
        const double growth = static_cast<double>(path.full.peakKb) / static_cast<double>(path.small.peakKb);
        std::printf("%-10s %-6s %10.0f rows/s (%.3f s)  peak RSS %7.1f MB at %lld rows, %7.1f MB at 100,000: %.2fx\n",
                    engine.name.c_str(), label, rate(path.full.result), path.full.result.seconds,
                    static_cast<double>(path.full.peakKb) / 1024, rowCount,
                    static_cast<double>(path.small.peakKb) / 1024, growth);
        if (path.small.error.empty() && growth > 1.2 && &path == &native) {
            std::printf("%-10s native memory grows with the table beyond 1.2x\n", engine.name.c_str());
            ok = false;
        }
    }
    if (native.full.error.empty() && odbc.full.error.empty()) {
        const double ratio = rate(native.full.result) / rate(odbc.full.result);
        std::printf("%-10s native / ODBC: %.2f%s\n", engine.name.c_str(), ratio,
                    ratio < 1 ? "  (slower than ODBC)" : "");
        ok = ok && ratio >= 1;
    }
    return ok;
}

bool benchEngine(const Engine& engine, long long rowCount) {
    Path native = measure([&] { return tessel::source::openConnection(engine.nativeText); });
    Path odbc = measure([&] { return tessel::source::odbc::openOdbcConnection(engine.odbcString); });
    return report(engine, native, odbc, rowCount);
}

std::string withoutProvider(const std::string& text) {
    const std::string provider = "Provider=MSDASQL.1;";
    return text.rfind(provider, 0) == 0 ? text.substr(provider.size()) : text;
}

}  // namespace

int main(int argc, char** argv) {
    long long rowCount = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const std::string jetFile = argc > 2 ? argv[2] : TESSEL_FIXTURE_DIR "/northwind.mdb";
    const int jetPasses = argc > 3 ? std::atoi(argv[3]) : 40;
    if (rowCount <= 0) {
        benchJet(jetFile, jetPasses);
        return 0;
    }
    const long long smallCount = std::min(rowCount, 100000LL);
    const std::string rows = std::to_string(rowCount);
    const std::string small = std::to_string(smallCount);
    bool ok = true;
    std::printf("rows: %lld (memory also at %lld)\n", rowCount, smallCount);

    tessel::testing::TempFolder folder;
    const std::string db = folder.file("bench.db");
    {
        std::ofstream script(folder / "make.sql");
        script << "CREATE TABLE items (id INTEGER PRIMARY KEY, name VARCHAR(40), amount DOUBLE, qty INTEGER);\n"
               << "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " << rows << ")\n"
               << "INSERT INTO items SELECT i, 'item number ' || i, i * 0.25, i % 97 FROM n;\n"
               << "CREATE TABLE items_small AS SELECT * FROM items WHERE id <= " << small << ";\n";
    }
    std::string command = "sqlite3 '" + db + "' < '" + (folder / "make.sql").string() + "'";
    if (std::system(command.c_str()) != 0) {
        fail("cannot build the SQLite file (is the sqlite3 shell installed?)");
    }
    // The same ODBC string the ODBC layer builds from a connection text, so both loops step through the rows alike.
    const std::string sqliteOdbc = "Driver=SQLite3;Database=" + db + ";NoCreat=1;StepAPI=1;";
    ok = benchEngine({"SQLite", "Driver={SQLite3};Database=" + db, sqliteOdbc}, rowCount) && ok;
    {
        Result bare = bareLoop(sqliteOdbc);
        Measured layer =
            inChild([&] { return readTable(*tessel::source::odbc::openOdbcConnection(sqliteOdbc), "items"); });
        std::printf("SQLite     bare ODBC loop %.0f rows/s; ODBC layer / bare: %.2f\n", rate(bare),
                    layer.error.empty() ? rate(layer.result) / rate(bare) : 0.0);
    }

    {
        tessel::testing::PrivatePostgres postgres;
        if (!postgres.skipReason().empty()) {
            std::printf("PostgreSQL not measured: %s\n", postgres.skipReason().c_str());
        } else if (postgres.run(
                       "CREATE TABLE items AS SELECT i AS id, CAST('item number ' || i AS varchar(40)) AS name, "
                       "i * 0.25::float8 AS amount, i % 97 AS qty FROM generate_series(1, " +
                       rows +
                       ") i;\n"
                       "CREATE TABLE items_small AS SELECT * FROM items WHERE id <= " +
                       small + ";\n")) {
            const std::string text = withoutProvider(postgres.connection());
            ok = benchEngine({"PostgreSQL", text, text}, rowCount) && ok;
        }
    }
    {
        tessel::testing::PrivateMariaDb maria;
        if (!maria.odbcSkipReason().empty()) {
            std::printf("MariaDB not measured: %s\n", maria.odbcSkipReason().c_str());
        } else if (maria.run("CREATE DATABASE bench; USE bench;\n"
                             "CREATE TABLE items (id INT PRIMARY KEY, name VARCHAR(40), amount DOUBLE, qty INT);\n"
                             "INSERT INTO items SELECT seq, CONCAT('item number ', seq), seq * 0.25e0, seq % 97 "
                             "FROM seq_1_to_" +
                             rows +
                             ";\n"
                             "CREATE TABLE items_small AS SELECT * FROM items WHERE id <= " +
                             small + ";\n")) {
            ok = benchEngine({"MariaDB", withoutProvider(maria.connection("bench")), maria.odbcString("bench")},
                             rowCount) &&
                 ok;
        }
    }
    benchJet(jetFile, jetPasses);
    return ok ? 0 : 1;
}
