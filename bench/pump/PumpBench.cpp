// The data pump against the floor of loading the same rows: a minimal insert loop straight through the
// Firebird client (one prepared statement, a commit every 1000 rows). run.sh drives the modes and measures
// peak memory with /usr/bin/time -v; each mode runs in its own process.
//
//   pump_bench make-sqlite FILE ROWS        a SQLite file with table "bench" (through the sqlite3 shell)
//   pump_bench make-csv FOLDER ROWS         "bench.csv" and its Schema.ini section in FOLDER
//   pump_bench minimal TARGET ROWS [utf8]   the minimal loop into a new database TARGET; with "utf8" the
//                                           database's character set is UTF8 and the texts are sent as UTF-8,
//                                           as the pump's run makes and fills it (else NONE)
//   pump_bench pump CONNECTION TABLE TARGET the pump: table TABLE of the source into a new database TARGET
//   pump_bench serve FILE                   a private Firebird server on loopback until stdin ends; FILE gets
//                                           the prefix of its database names ("localhost/PORT:/folder/")
//
// The minimal loop's TARGET may be a server name as well. The pump's time runs from the data stage to the
// end of the run: it includes forced writes turned on again and the database flushed to the disk.
// Every row has 10 columns: integers, texts, an exact decimal, a double, a timestamp and a short text blob.

#include <ibase.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "PrivateServer.h"
#include "convert/ConvertInfoUnit.h"
#include "migrate/MigrationUnit.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* kCreateTable =
    "CREATE TABLE BENCH (ID INTEGER NOT NULL, QTY SMALLINT, CODE VARCHAR(10), NAME VARCHAR(40), CITY VARCHAR(30), "
    "AMOUNT NUMERIC(18,4), RATIO DOUBLE PRECISION, STAMP TIMESTAMP, CUSTOMER INTEGER, MEMO BLOB SUB_TYPE TEXT)";

// The values of row i, the same in every source and in the minimal loop.
struct Row {
    long id;
    int qty;
    char code[16];
    char name[48];
    char city[32];
    long amountWhole;
    int amountFraction;  // four digits
    double ratio;
    int month, day, hour, minute, second;
    long customer;
    char memo[96];

    void fill(long i) {
        id = i;
        qty = static_cast<int>(i % 1000);
        std::snprintf(code, sizeof code, "C%ld", i % 100000);
        std::snprintf(name, sizeof name, "Customer %ld", i % 977);
        std::snprintf(city, sizeof city, "City %ld", i % 131);
        amountWhole = i % 1000000;
        amountFraction = static_cast<int>(i % 10000);
        ratio = static_cast<double>(i % 1000) / 8.0;
        month = static_cast<int>(1 + i % 12);
        day = static_cast<int>(1 + i % 28);
        hour = static_cast<int>(i % 24);
        minute = static_cast<int>(i % 60);
        second = static_cast<int>((i * 7) % 60);
        customer = i % 5000;
        std::snprintf(memo, sizeof memo, "Note for row %ld with some text to make it about sixty characters", i);
    }
};

void fail(const std::string& text) {
    std::cerr << "pump_bench: " << text << "\n";
    std::exit(1);
}

void check(const ISC_STATUS* status, const char* what) {
    if (status[0] == 1 && status[1] != 0) {
        char line[512];
        const ISC_STATUS* v = status;
        std::string text = what;
        while (fb_interpret(line, sizeof line, &v) > 0) {
            text += "\n" + std::string(line);
        }
        fail(text);
    }
}

int makeSqlite(const std::string& file, long rows) {
    std::filesystem::remove(file);
    std::string script =
        "CREATE TABLE bench (id INTEGER, qty SMALLINT, code VARCHAR(10), name VARCHAR(40), city VARCHAR(30), "
        "amount NUMERIC(18,4), ratio DOUBLE, stamp TIMESTAMP, customer INTEGER, memo TEXT);\n"
        "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " +
        std::to_string(rows) +
        ")\n"
        "INSERT INTO bench SELECT i, i % 1000, 'C' || (i % 100000), 'Customer ' || (i % 977), 'City ' || (i % 131), "
        "printf('%d.%04d', i % 1000000, i % 10000), (i % 1000) / 8.0, "
        "printf('2003-%02d-%02d %02d:%02d:%02d', 1 + i % 12, 1 + i % 28, i % 24, i % 60, (i * 7) % 60), i % 5000, "
        "'Note for row ' || i || ' with some text to make it about sixty characters' FROM c;\n";
    std::string scriptFile = file + ".sql";
    std::ofstream(scriptFile) << script;
    std::string command = "sqlite3 '" + file + "' < '" + scriptFile + "'";
    int rc = std::system(command.c_str());
    std::filesystem::remove(scriptFile);
    return rc == 0 ? 0 : 1;
}

int makeCsv(const std::string& folder, long rows) {
    std::filesystem::create_directories(folder);
    std::ofstream ini(std::filesystem::path(folder) / "Schema.ini", std::ios::binary);
    ini << "[bench.csv]\r\nFormat=CSVDelimited\r\nFirstRowHasNames=True\r\nCol1=id Integer\r\nCol2=qty Short\r\n"
           "Col3=code Char Width 10\r\nCol4=name Char Width 40\r\nCol5=city Char Width 30\r\nCol6=amount Currency\r\n"
           "Col7=ratio Double\r\nCol8=stamp DateTime\r\nCol9=customer Integer\r\nCol10=memo Memo\r\n";
    std::FILE* csv = std::fopen((std::filesystem::path(folder) / "bench.csv").c_str(), "wb");
    if (csv == nullptr) {
        fail("cannot write " + folder);
    }
    std::fputs("id,qty,code,name,city,amount,ratio,stamp,customer,memo\r\n", csv);
    Row r;
    for (long i = 1; i <= rows; ++i) {
        r.fill(i);
        std::fprintf(csv, "%ld,%d,%s,%s,%s,%ld.%04d,%.17g,2003-%02d-%02d %02d:%02d:%02d,%ld,\"%s\"\r\n", r.id, r.qty,
                     r.code, r.name, r.city, r.amountWhole, r.amountFraction, r.ratio, r.month, r.day, r.hour, r.minute,
                     r.second, r.customer, r.memo);
    }
    return std::fclose(csv) == 0 ? 0 : 1;
}

// Creates the target with the benchmark table, as the pump's run does through its own scripts.
void createTarget(const std::string& target, isc_db_handle& db, bool utf8) {
    std::filesystem::remove(target);
    ISC_STATUS_ARRAY status;
    isc_tr_handle tr = 0;
    std::string create = "CREATE DATABASE '" + target + "' USER 'SYSDBA' PASSWORD 'masterkey' PAGE_SIZE = 4096";
    if (utf8) {
        create += " DEFAULT CHARACTER SET UTF8";
    }
    isc_dsql_execute_immediate(status, &db, &tr, 0, create.c_str(), 3, nullptr);
    check(status, "creating the target");
    isc_start_transaction(status, &tr, 1, &db, 0, nullptr);
    check(status, "starting a transaction");
    isc_dsql_execute_immediate(status, &db, &tr, 0, kCreateTable, 3, nullptr);
    check(status, "creating the table");
    isc_commit_transaction(status, &tr);
    check(status, "committing the table");
}

int minimal(const std::string& target, long rows, bool utf8) {
    isc_db_handle db = 0;
    createTarget(target, db, utf8);
    ISC_STATUS_ARRAY status;
    isc_tr_handle tr = 0;
    isc_stmt_handle stmt = 0;
    auto started = Clock::now();
    isc_start_transaction(status, &tr, 1, &db, 0, nullptr);
    check(status, "starting a transaction");
    isc_dsql_allocate_statement(status, &db, &stmt);
    check(status, "allocating");
    isc_dsql_prepare(status, &tr, &stmt, 0,
                     "INSERT INTO BENCH (ID, QTY, CODE, NAME, CITY, AMOUNT, RATIO, STAMP, CUSTOMER, MEMO) VALUES "
                     "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                     3, nullptr);
    check(status, "preparing");

    std::string daBuffer(XSQLDA_LENGTH(10), '\0');
    auto* da = reinterpret_cast<XSQLDA*>(daBuffer.data());
    da->version = SQLDA_VERSION1;
    da->sqln = 10;
    isc_dsql_describe_bind(status, &stmt, SQLDA_VERSION1, da);
    check(status, "describing");

    // One buffer per parameter, bound once; each row only rewrites the values.
    int32_t id = 0, customer = 0;
    int16_t qty = 0;
    int64_t amount = 0;
    double ratio = 0;
    ISC_TIMESTAMP stamp{};
    struct Varying {
        uint16_t length;
        char text[120];
    } code{}, name{}, city{}, memo{};
    short present = 0;
    auto bind = [&](int i, short type, short length, short scale, void* data, short subtype = 0) {
        XSQLVAR& v = da->sqlvar[i];
        v.sqltype = static_cast<short>(type | 1);
        v.sqllen = length;
        v.sqlscale = scale;
        v.sqlsubtype = subtype;
        v.sqldata = static_cast<char*>(data);
        v.sqlind = &present;
    };
    bind(0, SQL_LONG, 4, 0, &id);
    bind(1, SQL_SHORT, 2, 0, &qty);
    // The connection's character set (NONE), or UTF8 as the pump names its texts.
    const short textSet = utf8 ? 4 : 127;
    bind(2, SQL_VARYING, 100, 0, &code, textSet);
    bind(3, SQL_VARYING, 100, 0, &name, textSet);
    bind(4, SQL_VARYING, 100, 0, &city, textSet);
    bind(5, SQL_INT64, 8, -4, &amount);
    bind(6, SQL_DOUBLE, 8, 0, &ratio);
    bind(7, SQL_TIMESTAMP, 8, 0, &stamp);
    bind(8, SQL_LONG, 4, 0, &customer);
    bind(9, SQL_VARYING, 100, 0, &memo, textSet);
    auto setText = [&](Varying& v, const char* text, int param) {
        v.length = static_cast<uint16_t>(std::strlen(text));
        std::memcpy(v.text, text, v.length);
        da->sqlvar[param].sqllen = static_cast<short>(v.length);
    };

    Row r;
    tm when{};
    for (long i = 1; i <= rows; ++i) {
        if (i % 1000 == 0) {
            isc_commit_transaction(status, &tr);
            check(status, "committing");
            isc_start_transaction(status, &tr, 1, &db, 0, nullptr);
            check(status, "starting a transaction");
        }
        r.fill(i);
        id = static_cast<int32_t>(r.id);
        qty = static_cast<int16_t>(r.qty);
        setText(code, r.code, 2);
        setText(name, r.name, 3);
        setText(city, r.city, 4);
        amount = static_cast<int64_t>(r.amountWhole) * 10000 + r.amountFraction;
        ratio = r.ratio;
        when.tm_year = 103;
        when.tm_mon = r.month - 1;
        when.tm_mday = r.day;
        when.tm_hour = r.hour;
        when.tm_min = r.minute;
        when.tm_sec = r.second;
        isc_encode_timestamp(&when, &stamp);
        customer = static_cast<int32_t>(r.customer);
        setText(memo, r.memo, 9);
        isc_dsql_execute(status, &tr, &stmt, SQLDA_VERSION1, da);
        check(status, "inserting");
    }
    isc_commit_transaction(status, &tr);
    check(status, "committing");
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    isc_dsql_free_statement(status, &stmt, DSQL_drop);
    isc_detach_database(status, &db);
    std::printf("minimal loop: %ld rows in %.2f s, %.0f rows/s\n", rows, seconds, rows / seconds);
    return 0;
}

int pump(const std::string& connection, const std::string& table, const std::string& target) {
    std::filesystem::remove(target);
    tessel::TConvertInfo info;
    info.SourceConnectionString = connection;
    info.IBFileName = target;
    info.IBUserName = "SYSDBA";
    info.IBPassword = "masterkey";
    info.UseDialect3 = true;
    info.AddScript("TABLE: BENCH", std::string_view(kCreateTable));
    info.AddScript(
        "PUMP: (" + table + ")",
        std::string_view("INSERT INTO BENCH (ID, QTY, CODE, NAME, CITY, AMOUNT, RATIO, STAMP, CUSTOMER, MEMO) "
                         "VALUES (:id, :qty, :code, :name, :city, :amount, :ratio, :stamp, :customer, :memo)"));
    tessel::TMigrationManager manager;
    Clock::time_point dataStarted;
    manager.OnFeedback = [&](const std::string& text) {
        if (text == "Moving data...") {
            dataStarted = Clock::now();
        }
    };
    const tessel::TMigrationOutcome outcome = manager.Execute(info);
    const Clock::time_point dataEnded = Clock::now();
    if (outcome.failure) {
        fail(outcome.failure->message);
    }
    if (!outcome.errors.empty()) {
        for (const auto& line : outcome.reportLines()) {
            std::cerr << line << "\n";
        }
        fail("the pump reported errors");
    }
    const auto& result = outcome.tables.at(0);
    double seconds = std::chrono::duration<double>(dataEnded - dataStarted).count();
    std::printf("pump: %lld rows in %.2f s, %.0f rows/s\n", static_cast<long long>(result.rowsWritten), seconds,
                static_cast<double>(result.rowsWritten) / seconds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "make-sqlite" && argc == 4) {
            return makeSqlite(argv[2], std::atol(argv[3]));
        }
        if (mode == "make-csv" && argc == 4) {
            return makeCsv(argv[2], std::atol(argv[3]));
        }
        if (mode == "minimal" && (argc == 4 || (argc == 5 && std::string(argv[4]) == "utf8"))) {
            return minimal(argv[2], std::atol(argv[3]), argc == 5);
        }
        if (mode == "pump" && argc == 5) {
            return pump(argv[2], argv[3], argv[4]);
        }
        if (mode == "serve" && argc == 3) {
            return tessel::testing::servePrivateServerUntilInputCloses(argv[2]);
        }
    } catch (const std::exception& e) {
        fail(e.what());
    }
    std::cerr << "usage: pump_bench make-sqlite FILE ROWS | make-csv FOLDER ROWS | minimal TARGET ROWS [utf8] | "
                 "pump CONNECTION TABLE TARGET | serve FILE\n";
    return 2;
}
