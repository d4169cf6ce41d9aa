/*
 * Runs the firebird wrapper against real database files created in a temporary folder. It covers
 * parsing of named parameters, connecting in a chosen dialect, errors that keep the engine's text,
 * binding values through Query, batching rows with BlockInsert, length and precision checks before
 * execution, transaction lifetimes, trigger bodies, and removal of database files. Most tests
 * follow the same path: TestDatabase creates a file, connect returns a Database, a Transaction is
 * started on it, and a Query runs against both. readRows then reads the results back as strings,
 * with NULL shown as "<null>".
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "firebird/BlockInsert.h"
#include "firebird/Database.h"
#include "firebird/DatabaseFile.h"
#include "firebird/FbError.h"
#include "firebird/ParamSql.h"
#include "firebird/Query.h"
#include "firebird/Transaction.h"
#include "support/TargetRows.h"
#include "support/TempFolder.h"
#include "support/TestDatabase.h"

using namespace tessel;
using namespace tessel::firebird;
using tessel::testing::executeStatement;
using tessel::testing::readRows;
using tessel::testing::Rows;
using tessel::testing::TempFolder;
using tessel::testing::TestDatabase;

// One case of the parameterised test: the input SQL, the SQL expected once each named parameter
// becomes "?", and the names in the order they appear.
struct ParamSqlCase {
    std::string sql;
    std::string expected;
    std::vector<std::string> names;
};

class ParamSqlTest : public ::testing::TestWithParam<ParamSqlCase> {};

// parseParamSql returns both the rewritten SQL and the names, so one parse gives everything a
// prepared statement needs for binding by name.
TEST_P(ParamSqlTest, TurnsNamesIntoPlaceholders) {
    ParamSql parsed = parseParamSql(GetParam().sql);
    EXPECT_EQ(parsed.sql, GetParam().expected);
    EXPECT_EQ(parsed.names, GetParam().names);
}

// In "VALUES ('it''s :X', :Z)" the doubled quote keeps the string open, so ":X" stays text and
// only Z is found. Names keep their case, so ":A, :a" gives two names. A colon followed by a blank
// is left alone, and so is an unclosed quoted name: neither yields a name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParamSqlTest,
    ::testing::Values(
        ParamSqlCase{"INSERT INTO T (A, B) VALUES (:A, :B_2)", "INSERT INTO T (A, B) VALUES (?, ?)", {"A", "B_2"}},
        ParamSqlCase{"VALUES (:A, :a)", "VALUES (?, ?)", {"A", "a"}},
        ParamSqlCase{"VALUES (':X', \":Y\", :Z)", "VALUES (':X', \":Y\", ?)", {"Z"}},
        ParamSqlCase{"VALUES ('it''s :X', :Z)", "VALUES ('it''s :X', ?)", {"Z"}},
        ParamSqlCase{"-- :X\r\nVALUES (/* :Y */ :Z)", "-- :X\r\nVALUES (/* :Y */ ?)", {"Z"}},
        ParamSqlCase{"VALUES (:\"Order Date\", :\"say \"\"hi\"\"\")", "VALUES (?, ?)", {"Order Date", "say \"hi\""}},
        ParamSqlCase{"VALUES (:Größe)", "VALUES (?)", {"Größe"}},
        ParamSqlCase{"SELECT 1 : 2, ':' FROM X", "SELECT 1 : 2, ':' FROM X", {}},
        ParamSqlCase{"VALUES (:\"open", "VALUES (:\"open", {}}));

// The dialect a TestDatabase is created with is the dialect that databaseDialect reports once
// connected.
TEST(Database, CreatesInTheDialectAskedAndFindsADowngrade) {
    TempFolder folder;
    TestDatabase d1(folder.file("d1.fdb"), 1);
    TestDatabase d3(folder.file("d3.fdb"), 3);
    EXPECT_EQ(d1.connect(1)->databaseDialect(), 1);
    EXPECT_EQ(d3.connect(3)->databaseDialect(), 3);

    // Asking for dialect 3 on a dialect-1 database: the handler decides.
    Database db;
    // This connection asks for dialect 3 on the dialect-1 file, so the engine connects in a lower
    // dialect and the handler is called.
    db.setName(d1.fileName());
    db.setSqlDialect(3);
    db.params() = {"user_name=SYSDBA", "password=masterkey"};
    bool warned = false;
    // The handler throws, so the exception escapes connect and the database stays disconnected.
    db.onDialectDowngradeWarning = [&] {
        warned = true;
        throw Exception("downgrade", "EDialectDowngrade");
    };
    EXPECT_THROW(db.connect(), Exception);
    EXPECT_TRUE(warned);
    EXPECT_FALSE(db.connected());

    // Without a handler the connection goes on in the database's dialect.
    db.onDialectDowngradeWarning = nullptr;
    // With no handler the downgrade is accepted and sqlDialect drops from the requested 3 to the
    // file's 1.
    db.connect();
    EXPECT_TRUE(db.connected());
    EXPECT_EQ(db.sqlDialect(), 1);
}

// Each failure must surface as an exception that keeps the engine's message, and must leave
// nothing connected or prepared.
TEST(Database, FailuresKeepTheEngineText) {
    TempFolder folder;
    TestDatabase existing(folder.file("x.fdb"), 3);

    Database again;
    again.setName(existing.fileName());
    // createDatabase is given its parameters as clauses, while the connections below use
    // name=value pairs.
    again.params() = {"USER 'SYSDBA'", "PASSWORD 'masterkey'"};
    try {
        // Creating over an existing file fails, and the message names that file.
        again.createDatabase();
        FAIL() << "creating over an existing file must fail";
    } catch (const FbError& e) {
        EXPECT_NE(e.message().find(existing.fileName()), std::string::npos) << e.message();
        EXPECT_EQ(e.kindName(), "EFirebirdError");
    }

    Database missing;
    missing.setName(folder.file("none.fdb"));
    missing.params() = {"user_name=SYSDBA", "password=x"};
    EXPECT_THROW(missing.connect(), FbError);
    EXPECT_FALSE(missing.connected());

    Database unknownParam;
    unknownParam.setName(existing.fileName());
    // "usr" is not a parameter name the connection knows, so connect throws FbError instead of
    // ignoring it.
    unknownParam.params() = {"usr=SYSDBA"};
    EXPECT_THROW(unknownParam.connect(), FbError);

    // Nothing listens on port 1: the server route fails cleanly.
    Database unreachable;
    // The "host/port:" form sends the name to a server on port 1, and the error message keeps the
    // host.
    unreachable.setName("127.0.0.1/1:" + folder.file("remote.fdb"));
    unreachable.params() = {"user_name=SYSDBA", "password=masterkey"};
    try {
        unreachable.connect();
        FAIL() << "an unreachable server must fail";
    } catch (const FbError& e) {
        EXPECT_NE(e.message().find("127.0.0.1"), std::string::npos) << e.message();
    }

    auto db = existing.connect(3);
    Transaction tr(*db);
    tr.start();
    Query q(*db, tr);
    // An unknown table fails at prepare, not at execute, and afterwards the query reports that it
    // is not prepared.
    q.setSql("INSERT INTO NO_SUCH_TABLE (A) VALUES (:A)");
    try {
        q.prepare();
        FAIL() << "an unknown table must fail";
    } catch (const FbError& e) {
        // The engine's lines are joined with "\r\n" and kept as they are in the message.
        EXPECT_NE(e.message().find("Table unknown\r\nNO_SUCH_TABLE"), std::string::npos) << e.message();
        EXPECT_EQ(e.sqlCode(), -204);
    }
    EXPECT_FALSE(q.prepared());
}

TEST(Query, BindsEveryKindOfValueAndTheEngineConvertsIt) {
    TempFolder folder;
    // The database and the connection both use UTF8, so non-ASCII text round-trips unchanged.
    TestDatabase file(folder.file("types.fdb"), 3, "UTF8");
    auto db = file.connect(3, "UTF8");
    executeStatement(
        *db,
        "CREATE TABLE T (ID INTEGER, SMALL SMALLINT, BIG BIGINT, AMOUNT NUMERIC(18,4), RATIO DOUBLE PRECISION, "
        "NAME VARCHAR(40), STAMP TIMESTAMP, DAY_ DATE, TIME_ TIME, MEMO BLOB SUB_TYPE TEXT, RAW BLOB SUB_TYPE 0, "
        "FLAG CHAR(1), BOOL_ BOOLEAN)");

    Transaction tr(*db);
    tr.start();
    Query q(*db, tr);
    q.setSql(
        "INSERT INTO T (ID, SMALL, BIG, AMOUNT, RATIO, NAME, STAMP, DAY_, TIME_, MEMO, RAW, FLAG, BOOL_) VALUES "
        "(:ID, :SMALL, :BIG, :AMOUNT, :RATIO, :NAME, :STAMP, :STAMP, :STAMP, :MEMO, :RAW, :FLAG, :BOOL_)");
    // There are 13 placeholders but 11 parameters, because the three uses of :STAMP count as one:
    // 13 − 2 = 11.
    ASSERT_EQ(q.paramCount(), 11u);  // STAMP is bound once and fills three places

    const std::string longText(100000, 'x');
    const std::string bytes("\0\1\2\xff", 4);
    // The last field, 250000, reads back as the fraction ".2500".
    Timestamp stamp{1996, 7, 4, 13, 45, 30, 250000};

    // The lowercase "id" still finds the parameter named ID.
    q.paramByName("id").setInt64(1);
    q.paramByName("SMALL").setText("12");  // text into a number: the engine converts
    q.paramByName("BIG").setInt64(9000000000000000000LL);
    // A value with scale −4 means 123456789012345678 × 10⁻⁴, which reads back as
    // 12345678901234.5678.
    q.paramByName("AMOUNT").setInt64(123456789012345678LL, -4);
    q.paramByName("RATIO").setDouble(0.1);
    q.paramByName("NAME").setText("Größe 'quoted'");
    q.paramByName("STAMP").setTimestamp(stamp);
    // 100000 characters go into the text blob. They are checked by CHAR_LENGTH below and read back
    // in full at the end.
    q.paramByName("MEMO").setText(longText);
    q.paramByName("RAW").setBytes(bytes);
    q.paramByName("FLAG").setText("T");
    // Text is bound to a BOOLEAN column; the engine converts it, and it reads back as "True".
    q.paramByName("BOOL_").setText("true");
    q.execute();

    // Second row: NULLs everywhere but the key, in the same prepared statement.
    q.paramByName("ID").setInt64(2);
    // Index 0 is ID, the first name in the SQL, so the loop nulls the other ten parameters.
    for (size_t i = 1; i < q.paramCount(); ++i) {
        q.param(i).setNull();
    }
    q.execute();
    tr.commit();

    auto r = readRows(*db,
                      "SELECT ID, SMALL, BIG, AMOUNT, RATIO, NAME, STAMP, DAY_, TIME_, CHAR_LENGTH(MEMO), RAW, FLAG, "
                      "BOOL_ FROM T ORDER BY ID");
    ASSERT_EQ(r.size(), 2u);
    // DAY_ and TIME_ receive the date part and the time part of the same bound stamp.
    EXPECT_EQ(r[0], (std::vector<std::string>{"1", "12", "9000000000000000000", "12345678901234.5678", "0.1",
                                              "Größe 'quoted'", "1996-07-04 13:45:30.2500", "1996-07-04",
                                              "13:45:30.2500", "100000", bytes, "T", "True"}));
    EXPECT_EQ(r[1], (std::vector<std::string>{"2", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>",
                                              "<null>", "<null>", "<null>", "<null>", "<null>"}));
    auto memo = readRows(*db, "SELECT MEMO FROM T WHERE ID = 1");
    EXPECT_EQ(memo[0][0], longText);
}

// Rows go into one block, and the block is executed as a unit.
TEST(BlockInsert, RowsOfEveryKindGoInOneBlockAndAFailingBlockLeavesNone) {
    TempFolder folder;
    TestDatabase file(folder.file("blocks.fdb"), 3, "UTF8");
    auto db = file.connect(3, "UTF8");
    executeStatement(
        *db,
        "CREATE TABLE T (ID INTEGER NOT NULL, SMALL SMALLINT, BIG BIGINT, AMOUNT NUMERIC(18,4), PRICE NUMERIC(9,2), "
        "RATIO DOUBLE PRECISION, NAME VARCHAR(40), LATIN VARCHAR(10) CHARACTER SET WIN1252, CODE CHAR(3), "
        "STAMP TIMESTAMP, DAY_ DATE, TIME_ TIME, MEMO BLOB SUB_TYPE TEXT, RAW BLOB SUB_TYPE 0, BOOL_ BOOLEAN)");

    Transaction tr(*db);
    tr.start();
    Query q(*db, tr);
    q.setSql(
        "INSERT INTO T (ID, SMALL, BIG, AMOUNT, PRICE, RATIO, NAME, LATIN, CODE, STAMP, DAY_, TIME_, MEMO, RAW, "
        "BOOL_) VALUES (:ID, :SMALL, :BIG, :AMOUNT, :PRICE, :RATIO, :NAME, :LATIN, :CODE, :STAMP, :STAMP, :STAMP, "
        ":MEMO, :RAW, :BOOL_);");
    q.prepare();
    // The capacity is how many rows one block holds. It is 50 here and stays 50 after a failed
    // block.
    BlockInsert blocks(q, 50);
    ASSERT_EQ(blocks.capacity(), 50u);

    const std::string longText(100000, 'x');
    const std::string bytes("\0\1\2\xff", 4);
    auto bindFull = [&](int64_t id) {
        q.paramByName("ID").setInt64(id);
        q.paramByName("SMALL").setText("12");
        q.paramByName("BIG").setInt64(9000000000000000000LL);
        q.paramByName("AMOUNT").setInt64(123456789012345678LL, -4);
        q.paramByName("PRICE").setText("1234567.89");
        q.paramByName("RATIO").setDouble(0.1);
        q.paramByName("NAME").setText("Größe 'quoted'");
        q.paramByName("LATIN").setText("Größe");
        q.paramByName("CODE").setText("ab");
        q.paramByName("STAMP").setTimestamp(Timestamp{1996, 7, 4, 13, 45, 30, 250000});
        q.paramByName("MEMO").setText(longText);
        q.paramByName("RAW").setBytes(bytes);
        q.paramByName("BOOL_").setText("true");
    };
    bindFull(1);
    // addRow takes the values bound at that moment. Row 1 stays full even though the parameters
    // are nulled right after.
    blocks.addRow();
    q.paramByName("ID").setInt64(2);
    for (size_t i = 1; i < q.paramCount(); ++i) {
        q.param(i).setNull();
    }
    blocks.addRow();
    bindFull(3);
    blocks.addRow();
    blocks.execute();
    // Execute sends every pending row and leaves none queued.
    EXPECT_EQ(blocks.pending(), 0u);

    // A block with one row the engine refuses fails whole.
    bindFull(4);
    blocks.addRow();
    // ID is NOT NULL, so this second row is refused, and row 4 from the same block is not stored
    // either.
    q.paramByName("ID").setNull();
    blocks.addRow();
    EXPECT_THROW(blocks.execute(), FbError);
    EXPECT_EQ(blocks.capacity(), 50u);
    // The commit keeps rows 1 to 3 from the first block; the failed block added nothing, so three
    // rows are read.
    tr.commit();

    auto r = readRows(*db,
                      "SELECT ID, SMALL, BIG, AMOUNT, PRICE, RATIO, NAME, LATIN, CODE, STAMP, DAY_, TIME_, "
                      "CHAR_LENGTH(MEMO), RAW, BOOL_ FROM T ORDER BY ID");
    // The expected values exclude ID. LATIN is stored as WIN1252 from UTF8 text and still reads
    // back as "Größe".
    const std::vector<std::string> full{"12",
                                        "9000000000000000000",
                                        "12345678901234.5678",
                                        "1234567.89",
                                        "0.1",
                                        "Größe 'quoted'",
                                        "Größe",
                                        "ab",
                                        "1996-07-04 13:45:30.2500",
                                        "1996-07-04",
                                        "13:45:30.2500",
                                        "100000",
                                        bytes,
                                        "True"};
    ASSERT_EQ(r.size(), 3u);
    // Rows 0 and 2 are IDs 1 and 3, which were both bound by bindFull.
    for (size_t row : {0u, 2u}) {
        EXPECT_EQ(std::vector<std::string>(r[row].begin() + 1, r[row].end()), full) << row;
    }
    EXPECT_EQ(r[1], (std::vector<std::string>{"2", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>",
                                              "<null>", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>"}));
}

TEST(Query, AValueLongerThanItsColumnFailsNamingColumnAndValue) {
    TempFolder folder;
    // Runs once with a UTF8 connection and once with an empty character set, which the trace
    // labels NONE.
    for (const std::string charSet : {"UTF8", ""}) {
        SCOPED_TRACE("connection character set " + (charSet.empty() ? std::string("NONE") : charSet));
        TestDatabase file(folder.file("fits" + charSet + ".fdb"), 3, "UTF8");
        auto db = file.connect(3, charSet);
        executeStatement(*db, "CREATE TABLE T (NAME VARCHAR(5), CODE CHAR(2), RAW VARCHAR(2) CHARACTER SET OCTETS)");
        Transaction tr(*db);
        tr.start();
        Query q(*db, tr);
        q.setSql("INSERT INTO T (NAME, CODE, RAW) VALUES (:NAME, :CODE, :RAW)");
        // Lengths are counted in characters, not bytes: these 10 bytes are 5 characters and fit
        // VARCHAR(5).
        q.paramByName("NAME").setText("äöüßé");  // five characters of two bytes each fit
        q.paramByName("CODE").setText("ab");
        q.paramByName("RAW").setBytes(std::string("\xff\0", 2));
        q.execute();
        struct Case {
            const char* param;
            std::string value;
            bool bytes;
            const char* message;
        } cases[] = {
            {"NAME", "äöüßéx", false, "The value 'äöüßéx' of column NAME has 6 characters; the column holds 5"},
            {"CODE", "abc", false, "The value 'abc' of column CODE has 3 characters; the column holds 2"},
            {"RAW", "abc", true, "The value of 3 bytes of column RAW has 3 characters; the column holds 2"},
        };
        for (const auto& c : cases) {
            Param& p = q.paramByName(c.param);
            // Only this case's parameter is made too long; the others still hold values that fit,
            // so the failure names this column.
            c.bytes ? p.setBytes(c.value) : p.setText(c.value);
            try {
                q.execute();
                ADD_FAILURE() << c.param << " took a value longer than its column";
            } catch (const Exception& e) {
                EXPECT_EQ(e.message(), c.message);
            }
            // Resetting to the one-character "x" means the next case fails only on its own
            // parameter.
            c.bytes ? p.setBytes("x") : p.setText("x");
        }
        tr.commit();
        // The refused executions stored nothing: only the first row is in the table.
        EXPECT_EQ(readRows(*db, "SELECT NAME, CODE, RAW FROM T"), (Rows{{"äöüßé", "ab", std::string("\xff\0", 2)}}));
    }
}

// Dialect 1 keeps NUMERIC(18, x) as doubles: an integer a double cannot hold exactly fails instead of being rounded.
TEST(Query, ANumberADoubleColumnWouldRoundFails) {
    TempFolder folder;
    TestDatabase file(folder.file("dialect1.fdb"), 1);
    auto db = file.connect(1);
    executeStatement(*db, "CREATE TABLE T (ID NUMERIC(18, 0), AMOUNT NUMERIC(18, 4))");
    Transaction tr(*db);
    tr.start();
    Query q(*db, tr);
    q.setSql("INSERT INTO T (ID, AMOUNT) VALUES (:ID, :AMOUNT)");
    // 2^53 is 9007199254740992, the ID that the final count looks for.
    q.paramByName("ID").setInt64(int64_t{1} << 53);  // the largest integer a double keeps without a gap
    q.paramByName("AMOUNT").setInt64(-12345, -4);
    q.execute();
    // 9007199254740993 would round to a neighbouring double, so execute throws before the value
    // reaches the column.
    q.paramByName("ID").setInt64((int64_t{1} << 53) + 1);
    try {
        q.execute();
        ADD_FAILURE() << "2^53 + 1 was rounded";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(),
                  "The value 9007199254740993 of column ID has more digits than the column keeps: it "
                  "holds numbers as doubles (exact to 2^53)");
    }
    q.paramByName("ID").setInt64(1);
    // At scale −4 this is −12345678901234.5678, with 18 significant digits, which is more than a
    // double holds; it is refused as well.
    q.paramByName("AMOUNT").setInt64(-123456789012345678LL, -4);
    EXPECT_THROW(q.execute(), Exception);
    tr.commit();
    // −12345 at scale −4 is −1.2345. It is the only row stored, since both other attempts failed.
    EXPECT_EQ(readRows(*db, "SELECT COUNT(*), MIN(AMOUNT) FROM T WHERE ID = 9007199254740992"),
              (Rows{{"1", "-1.2345"}}));
}

TEST(Query, StaysPreparedAcrossCommitsAndKeepsParamsWhenUnprepared) {
    TempFolder folder;
    TestDatabase file(folder.file("batches.fdb"), 3);
    auto db = file.connect(3);
    executeStatement(*db, "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY)");

    Transaction tr(*db);
    Query q(*db, tr);
    q.setSql("INSERT INTO T (ID) VALUES (:ID)");
    // The query is given its SQL before the transaction starts; prepare is called once the
    // transaction is active.
    tr.start();
    q.prepare();
    for (int i = 1; i <= 3; ++i) {
        q.paramByName("ID").setInt64(i);
        q.execute();
        // Each commit and restart leaves the statement prepared, so the loop never prepares it
        // again.
        tr.commit();
        tr.start();
    }
    // A refused row leaves the statement usable; unpreparing keeps the parameters.
    q.paramByName("ID").setInt64(1);
    // ID 1 is already in the table, so the primary key refuses it.
    EXPECT_THROW(q.execute(), FbError);
    // After unprepare the next execute prepares again, as prepared() shows, and it finds the
    // parameters still bound.
    q.unprepare();
    ASSERT_NE(q.findParam("ID"), nullptr);
    q.paramByName("ID").setInt64(4);
    q.execute();
    EXPECT_TRUE(q.prepared());
    // The rollback drops ID 4, so the count stays at the three committed rows.
    tr.rollback();
    EXPECT_FALSE(tr.active());

    EXPECT_EQ(readRows(*db, "SELECT COUNT(*) FROM T")[0][0], "3");
}

TEST(Transaction, DisconnectCommitsWhatIsOpenAndDestructionRollsBack) {
    TempFolder folder;
    TestDatabase file(folder.file("tx.fdb"), 1);
    {
        auto db = file.connect(1);
        executeStatement(*db, "CREATE TABLE T (ID INTEGER)");
        Transaction kept(*db);
        kept.start();
        Query q(*db, kept);
        q.setSql("INSERT INTO T (ID) VALUES (1)");
        // Execute prepares the statement itself; there is no explicit prepare call here.
        q.execute();
        {
            Transaction dropped(*db);
            dropped.start();
            Query q2(*db, dropped);
            q2.setSql("INSERT INTO T (ID) VALUES (2)");
            q2.execute();
            EXPECT_TRUE(dropped.active());
        }
        // Disconnecting commits the still-open "kept", so row 1 survives and the transaction is no
        // longer active.
        db->disconnect();
        EXPECT_FALSE(kept.active());
    }
    {
        // A database given up while its transaction is open (a failure unwinding past both) keeps none of it.
        std::optional<Transaction> open;
        auto db = file.connect(1);
        // The optional lets the transaction be built on the Database after the Database exists
        // while still outliving it.
        open.emplace(*db);
        open->start();
        {
            Query q(*db, *open);
            q.setSql("INSERT INTO T (ID) VALUES (3)");
            q.execute();
        }
        // Destroying the Database while "open" is active ends that transaction without keeping row
        // 3.
        db.reset();
        EXPECT_FALSE(open->active());
    }
    auto db = file.connect(1);
    // Of the three inserted rows, only row 1 remains.
    EXPECT_EQ(readRows(*db, "SELECT ID FROM T"), (Rows{{"1"}}));
}

TEST(Query, ExecutesTriggerBodiesAsWritten) {
    TempFolder folder;
    TestDatabase file(folder.file("trigger.fdb"), 3);
    auto db = file.connect(3);
    executeStatement(*db, "CREATE TABLE T (ID INTEGER, NOTE VARCHAR(20))");
    executeStatement(*db, "CREATE GENERATOR G");
    // Colons and semicolons inside the body belong to it.
    executeStatement(*db,
                     "CREATE TRIGGER TR FOR T BEFORE INSERT AS DECLARE VARIABLE V INTEGER; BEGIN V = GEN_ID(G, 1); "
                     "NEW.ID = :V; NEW.NOTE = ':x;'; END");
    executeStatement(*db, "INSERT INTO T (NOTE) VALUES ('a')");
    // GEN_ID gives 1 on the generator's first use, and the trigger set ID to it.
    EXPECT_EQ(readRows(*db, "SELECT ID, NOTE FROM T"), (Rows{{"1", ":x;"}}));
}

// Making room for a new target removes a Firebird database and nothing else: not a file of another kind, not
// through a symbolic link, not a link itself.
TEST(DatabaseFile, RemovesOnlyAFirebirdDatabase) {
    namespace fs = std::filesystem;
    // A lambda that writes the given text to a path, creating or overwriting the file.
    auto writeTextFile = [](const std::string& path, const std::string& bytes) { std::ofstream(path) << bytes; };
    TempFolder folder;
    TestDatabase database(folder.file("old.fdb"), 3);
    const std::string text = folder.file("notes.txt");
    const std::string shortFile = folder.file("short.fdb");
    const std::string linkToDatabase = folder.file("link.fdb");
    const std::string dangling = folder.file("dangling.fdb");
    const std::string subfolder = folder.file("sub.fdb");
    writeTextFile(text, "my own notes, not a database\n");
    // A one-byte file is too short to be a database and is classed as OtherFile even though its
    // name ends in .fdb.
    writeTextFile(shortFile, std::string(1, '\x01'));
    // A link to a real database is reported as a link, not as a database: inspection does not
    // follow it.
    fs::create_symlink(database.fileName(), linkToDatabase);
    fs::create_symlink(folder.file("nowhere.fdb"), dangling);
    fs::create_directory(subfolder);

    const std::pair<std::string, PathKind> kinds[] = {
        {database.fileName(), PathKind::Database},
        {text, PathKind::OtherFile},
        {shortFile, PathKind::OtherFile},
        {linkToDatabase, PathKind::SymbolicLink},
        {dangling, PathKind::SymbolicLink},
        {subfolder, PathKind::NotAFile},
        {folder.file("missing.fdb"), PathKind::Missing},
    };
    // Each path must be classed as listed, whether it is a file, a link, a folder or absent.
    for (const auto& [path, kind] : kinds) {
        EXPECT_EQ(inspectDatabasePath(path), kind) << path;
    }
    const std::pair<std::string, const char*> refused[] = {
        {text, "is not a Firebird database"},   {shortFile, "is not a Firebird database"},
        {linkToDatabase, "is a symbolic link"}, {dangling, "is a symbolic link"},
        {subfolder, "is not a file"},
    };
    // Each refusal throws before removing anything, and the message names both the path and the
    // reason.
    for (const auto& [path, expected] : refused) {
        try {
            removeDatabaseFile(path);
            ADD_FAILURE() << "removed " << path;
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
        }
        // symlink_status checks the link itself, so a dangling link also counts as still present.
        EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << path;
    }
    EXPECT_TRUE(fs::is_symlink(linkToDatabase));
    EXPECT_TRUE(fs::exists(database.fileName())) << "the link's target stays";
    // Removing a missing path does not throw.
    removeDatabaseFile(folder.file("missing.fdb"));
    // Only a path classed as Database is actually deleted.
    removeDatabaseFile(database.fileName());
    EXPECT_FALSE(fs::exists(database.fileName()));
}
