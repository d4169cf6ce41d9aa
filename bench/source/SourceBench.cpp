// Rows per second streaming a SQLite table through ODBC: a bare loop of the ODBC calls against the source
// layer's row set, in the same run; then rows per second streaming every table of a Jet file through the
// layer. Usage: source_bench [rows] [jet file] [jet passes] (defaults 1,000,000, the Northwind fixture, 40;
// 0 rows skips the ODBC part).

#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "source/Source.h"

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

Result layerLoop(const std::string& connectionText) {
    auto connection = tessel::source::openConnection(connectionText);
    Result r;
    auto start = Clock::now();
    auto rows = connection->execute("SELECT * FROM [items]");
    for (; !rows->eof(); rows->moveNext()) {
        r.checksum += rows->field(size_t{0}).value.intValue() + rows->field(size_t{3}).value.intValue() +
                      static_cast<long long>(rows->field(size_t{1}).value.stringValue().size());
        ++r.rows;
    }
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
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

}  // namespace

int main(int argc, char** argv) {
    long long rowCount = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const std::string jetFile = argc > 2 ? argv[2] : TESSEL_FIXTURE_DIR "/northwind.mdb";
    const int jetPasses = argc > 3 ? std::atoi(argv[3]) : 40;
    if (rowCount <= 0) {
        benchJet(jetFile, jetPasses);
        return 0;
    }
    auto folder = std::filesystem::temp_directory_path() / ("tessel_source_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::string db = (folder / "bench.db").string();
    {
        std::ofstream script(folder / "make.sql");
        script << "CREATE TABLE items (id INTEGER PRIMARY KEY, name VARCHAR(40), amount DOUBLE, qty INTEGER);\n"
               << "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " << rowCount << ")\n"
               << "INSERT INTO items SELECT i, 'item number ' || i, i * 0.25, i % 97 FROM n;\n";
    }
    std::string command = "sqlite3 '" + db + "' < '" + (folder / "make.sql").string() + "'";
    if (std::system(command.c_str()) != 0) {
        fail("cannot build the SQLite file (is the sqlite3 shell installed?)");
    }
    // The same ODBC string the layer builds from the connection text, so both loops step through the rows alike.
    const std::string odbcString = "Driver=SQLite3;Database=" + db + ";NoCreat=1;StepAPI=1;";
    const std::string connectionText = "Provider=MSDASQL.1;Driver={SQLite3};Database=" + db;

    // Alternate the two loops and keep each one's best run, so that neither gains from a warm cache alone.
    Result bare;
    Result layer;
    for (int round = 0; round < 3; ++round) {
        Result b = bareLoop(odbcString);
        Result l = layerLoop(connectionText);
        if (round == 0 || b.seconds < bare.seconds) {
            bare = b;
        }
        if (round == 0 || l.seconds < layer.seconds) {
            layer = l;
        }
    }
    std::filesystem::remove_all(folder);
    if (bare.rows != rowCount || layer.rows != rowCount) {
        fail("a loop did not see every row");
    }
    double bareRate = static_cast<double>(bare.rows) / bare.seconds;
    double layerRate = static_cast<double>(layer.rows) / layer.seconds;
    std::printf("rows: %lld\n", rowCount);
    std::printf("bare ODBC loop: %.0f rows/s (%.3f s)\n", bareRate, bare.seconds);
    std::printf("source layer:   %.0f rows/s (%.3f s)\n", layerRate, layer.seconds);
    std::printf("layer / bare:   %.2f\n", layerRate / bareRate);
    benchJet(jetFile, jetPasses);
    return 0;
}
