// The client layer and the migration against a real Firebird server on loopback: what the embedded engine
// cannot show (it checks no password and never goes through the network).

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "PrivateServer.h"
#include "firebird/Database.h"
#include "firebird/FbError.h"
#include "firebird/Query.h"
#include "firebird/Transaction.h"
#include "migrate/MigrateTestUtil.h"
#include "support/TargetRows.h"
#include "support/TestDatabase.h"

using namespace tessel;
using namespace tessel::firebird;
using namespace tessel::testing;

// One server serves every test of the suite, so each test gives its databases file names no other
// test uses, in the same data folder.
class Server : public ::testing::Test {
  protected:
    // The constructor never throws when the server cannot start: it keeps the reason, and SetUp
    // turns that into a skip for each test.
    static void SetUpTestSuite() { s_server = std::make_unique<PrivateServer>(); }
    // Destroying the server stops its process group and removes its folder, so every database the
    // tests created goes with it.
    static void TearDownTestSuite() { s_server.reset(); }
    void SetUp() override {
        // Without a running server each test is skipped rather than failed, with the reason
        // start() gave, for example that a program is not installed.
        if (!s_server->running()) {
            GTEST_SKIP() << "no private Firebird server: " << s_server->whyNotRunning();
        }
    }

    // Null before SetUpTestSuite and after TearDownTestSuite; the tests only touch it in between.
    static std::unique_ptr<PrivateServer> s_server;
};

std::unique_ptr<PrivateServer> Server::s_server;

namespace {

// Rows carry ID 1..count and NAME "n" followed by the ID; count 3 gives (1,"n1"), (2,"n2"),
// (3,"n3").
MemorySource::Table numbered(int count) {
    MemorySource::Table table;
    table.fields = {source::Field{"ID", source::adInteger, {}}, source::Field{"NAME", source::adVarWChar, {}}};
    for (int id = 1; id <= count; ++id) {
        table.rows.push_back({source::Variant::fromInt(id), source::Variant::fromText("n" + std::to_string(id))});
    }
    return table;
}

// count*(count+1)/2 in 64 bits, returned as text to compare with SUM(ID); 3000 gives 4501500.
std::string sumOfIds(int count) {
    return std::to_string(static_cast<int64_t>(count) * (count + 1) / 2);
}

}  // namespace

TEST_F(Server, CreatesAtHostPortPathAndRunsStatementsOverTheNetwork) {
    // The target names the server's port and the file's local path, so the creation goes through
    // the network while dataFile checks the file on disk.
    const std::string target = s_server->target("created.fdb");
    TestDatabase created(target, 3, "UTF8");
    EXPECT_TRUE(std::filesystem::exists(s_server->dataFile("created.fdb")));

    auto db = created.connect(3, "UTF8");
    Transaction tr(*db);
    tr.start();
    Query ddl(*db, tr);
    ddl.setSql("CREATE TABLE T (ID INTEGER, NAME VARCHAR(20))");
    ddl.executeImmediate();
    tr.commit();
    tr.start();
    Query insert(*db, tr);
    insert.setSql("INSERT INTO T (ID, NAME) VALUES (:ID, :NAME)");
    insert.paramByName("ID").setInt64(7);
    // A non-ASCII name checks that the UTF8 text comes back unchanged through the network.
    insert.paramByName("NAME").setText("Zürich");
    insert.execute();
    tr.commit();
    // The attachment is closed before the read-back so that readRows opens a fresh one.
    db->disconnect();

    // Read back on a new attachment, which also says how it came in: over TCP, not embedded.
    EXPECT_EQ(readRows(target, 3, "SELECT ID, NAME FROM T"), (Rows{{"7", "Zürich"}}));
    // TRIM strips the padding of the fixed-length column so that the text compares equal to
    // "TCPv4".
    EXPECT_EQ(readRows(target, 3,
                       "SELECT TRIM(MON$REMOTE_PROTOCOL) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = "
                       "CURRENT_CONNECTION"),
              (Rows{{"TCPv4"}}));
}

struct Credentials {
    std::string user;
    std::string password;
};

TEST_F(Server, WrongCredentialsFailWithTheEngineTextTheNameAndNoPassword) {
    TestDatabase existing(s_server->target("guarded.fdb"), 3);
    const std::string newFile = s_server->dataFile("never.fdb");

    // A known user with a wrong password and an unknown user with the right one must both be
    // refused with the same engine text.
    for (const Credentials& c : {Credentials{"SYSDBA", "not-the-key"}, Credentials{"NOBODY", "masterkey"}}) {
        SCOPED_TRACE(c.user + " / " + c.password);
        // Checks that the message names the database and carries the engine's refusal, never the
        // password tried, with SQL code -902.
        auto expectRefused = [&](const FbError& e, const std::string& name) {
            EXPECT_NE(e.message().find(name), std::string::npos) << e.message();
            EXPECT_NE(e.message().find("Your user name and password are not defined"), std::string::npos)
                << e.message();
            EXPECT_EQ(e.message().find(c.password), std::string::npos) << e.message();
            EXPECT_EQ(e.sqlCode(), -902);
            EXPECT_EQ(e.kindName(), "EFirebirdError");
        };

        Database attach;
        attach.setName(existing.fileName());
        attach.params() = {"user_name=" + c.user, "password=" + c.password};
        try {
            attach.connect();
            ADD_FAILURE() << "connecting with wrong credentials must fail";
        } catch (const FbError& e) {
            expectRefused(e, existing.fileName());
        }
        EXPECT_FALSE(attach.connected());

        Database create;
        create.setName(s_server->target("never.fdb"));
        // Creation takes its credentials as CREATE DATABASE clauses, unlike the name=value list of
        // the attachment above.
        create.params() = {"USER '" + c.user + "'", "PASSWORD '" + c.password + "'", "PAGE_SIZE = 4096"};
        try {
            create.createDatabase();
            ADD_FAILURE() << "creating with wrong credentials must fail";
        } catch (const FbError& e) {
            expectRefused(e, create.name());
        }
        EXPECT_FALSE(create.connected());
        // A refused creation must leave no file in the data folder.
        EXPECT_FALSE(std::filesystem::exists(newFile));
    }

    // The right password still gets in after the refusals.
    EXPECT_TRUE(existing.connect(3)->connected());
}

TEST_F(Server, MigratesIntoAServerTarget) {
    using source::Field;
    using source::Variant;
    // The second row is short, so one insert carries both a long and a short value of the same
    // column.
    const std::string memo(40000, 'm');  // long enough to go through the blob calls
    MemorySource::Table table;
    table.fields = {Field{"ID", source::adInteger, {}}, Field{"MEMO", source::adLongVarWChar, {}}};
    table.rows = {{Variant::fromInt(1), Variant::fromText(memo)}, {Variant::fromInt(2), Variant::fromText("short")}};

    Migration m;
    m.info.IBFileName = s_server->target("migrated.fdb");
    m.memorySource({{"Notes", table}});
    m.script("TABLE: NOTES", "CREATE TABLE NOTES (ID INTEGER, MEMO BLOB SUB_TYPE TEXT)");
    m.script("PUMP: (Notes)", "INSERT INTO NOTES (ID, MEMO) VALUES (:ID, :MEMO)");
    // The new database is loaded without forced writes and has them on once the run is through.
    std::optional<bool> forcedWhileLoading;
    TRunControl control;
    // The first table progress call opens an attachment of its own and records the forced-writes
    // flag; later calls do nothing because the optional then holds a value.
    control.progress.onTable = [&](const TTableProgress&) {
        if (!forcedWhileLoading) {
            forcedWhileLoading = connectTestUser(m.info.IBFileName, 3)->forcedWrites();
        }
    };
    // run() returns an empty string on success; failureKind says what sort of failure it was
    // otherwise.
    ASSERT_EQ(m.run(control), "") << m.failureKind;
    EXPECT_EQ(m.errorText(), "");
    // CHAR_LENGTH shows the memo arrived whole through the blob calls; LEFT shows its content.
    EXPECT_EQ(m.rows("SELECT ID, CHAR_LENGTH(MEMO), LEFT(MEMO, 3) FROM NOTES ORDER BY ID"),
              (Rows{{"1", "40000", "mmm"}, {"2", "5", "sho"}}));
    EXPECT_EQ(forcedWhileLoading, std::optional<bool>(false));
    EXPECT_TRUE(connectTestUser(m.info.IBFileName, 3)->forcedWrites());

    // A wrong password stops the migration at the creation, with the engine's reason and without the password.
    Migration refused;
    refused.info.IBFileName = s_server->target("refused.fdb");
    refused.info.IBPassword = "not-the-key";
    refused.memorySource({{"Notes", table}});
    std::string failure = refused.run();
    EXPECT_NE(failure.find("Your user name and password are not defined"), std::string::npos) << failure;
    EXPECT_NE(failure.find(refused.info.IBFileName), std::string::npos) << failure;
    EXPECT_EQ(failure.find("not-the-key"), std::string::npos) << failure;
    // The refusal came before any file was made on the server.
    EXPECT_FALSE(std::filesystem::exists(s_server->dataFile("refused.fdb")));
}

TEST_F(Server, DeleteExistingDropsTheServersDatabase) {
    using source::Field;
    using source::Variant;
    MemorySource::Table table;
    table.fields = {Field{"ID", source::adInteger, {}}};
    table.rows = {{Variant::fromInt(1)}, {Variant::fromInt(2)}};
    const std::string target = s_server->target("again.fdb");
    // The second run finds the first run's database; a count of 2 rather than 4 shows it was
    // dropped and created anew.
    for (int run = 0; run < 2; ++run) {
        Migration m;
        m.info.IBFileName = target;
        m.info.DeleteExisting = true;
        m.memorySource({{"T", table}});
        m.script("TABLE: T", "CREATE TABLE T (ID INTEGER)");
        m.script("PUMP: (T)", "INSERT INTO T (ID) VALUES (:ID)");
        ASSERT_EQ(m.run(), "") << "run " << run;
        EXPECT_EQ(m.rows("SELECT COUNT(*) FROM T"), (Rows{{"2"}})) << "run " << run;
    }
    // Without the setting the database stays and the creation fails.
    Migration kept;
    kept.info.IBFileName = target;
    kept.memorySource({{"T", table}});
    // Without DeleteExisting the creation fails; the count of 2 shows the existing database was
    // left untouched.
    EXPECT_FALSE(kept.run().empty());
    EXPECT_EQ(kept.rows("SELECT COUNT(*) FROM T"), (Rows{{"2"}}));
    // The database is dropped over the server, since no later run deletes it.
    dropTestDatabase(target);
}

TEST_F(Server, RowsGoInBlocksAndAFailingRowIsReportedAloneWithItsValues) {
    using source::Field;
    using source::Variant;
    // 2,500 rows: row 40's name is too long for its column (refused before it is sent), row 1,500 has none
    // (refused by the engine inside a block).
    MemorySource::Table table;
    table.fields = {Field{"ID", source::adInteger, {}}, Field{"NAME", source::adVarWChar, {}}};
    for (int id = 1; id <= 2500; ++id) {
        Variant name =
            id == 1500 ? Variant() : Variant::fromText(id == 40 ? std::string(30, 'x') : "n" + std::to_string(id));
        table.rows.push_back({Variant::fromInt(id), name});
    }
    // Without InterruptOnErrors failing rows are reported and the run goes on; with it the first
    // failure ends the run.
    for (const bool interrupt : {false, true}) {
        SCOPED_TRACE(interrupt ? "InterruptOnErrors" : "going on");
        Migration m;
        m.info.IBFileName = s_server->target(interrupt ? "blocks-interrupted.fdb" : "blocks.fdb");
        m.info.InterruptOnErrors = interrupt;
        MemorySource::Table source = table;
        if (interrupt) {
            // Rows are zero-based, so index 39 is ID 40; with a valid name there, row 1,500 is the
            // first failure.
            source.rows[39][1] = Variant::fromText("n40");  // the run ends at row 1,500, inside a block
        }
        m.memorySource({{"T", source}});
        m.script("TABLE: T", "CREATE TABLE T (ID INTEGER NOT NULL, NAME VARCHAR(20) NOT NULL)");
        m.script("PUMP: (T)", "INSERT INTO T (ID, NAME) VALUES (:ID, :NAME)");
        // While the table loads, the pump's attachment holds a prepared block.
        int64_t blocksSeen = -1;
        TRunControl control;
        control.progress.onTable = [&](const TTableProgress& p) {
            // -1 marks the count as not yet taken; it is taken once, after more than 500 rows are
            // read, counting prepared blocks held by attachments other than the counting one.
            if (blocksSeen < 0 && p.rowsRead > 500) {
                blocksSeen = std::stoll(readRows(m.info.IBFileName, 3,
                                                 "SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$SQL_TEXT "
                                                 "STARTING WITH 'EXECUTE BLOCK' AND MON$ATTACHMENT_ID <> "
                                                 "CURRENT_CONNECTION")
                                            .at(0)
                                            .at(0));
            }
        };
        const std::string failure = m.run(control);
        EXPECT_GT(blocksSeen, 0);
        if (interrupt) {
            // Row 1,500 ends the run: the open batch (rows 1,000-1,499) is undone, the first 999 rows stay.
            EXPECT_NE(failure.find("Values: ID [1500]; NAME [Null]; "), std::string::npos) << failure;
            EXPECT_EQ(m.rows("SELECT COUNT(*), MAX(ID) FROM T"), (Rows{{"999", "999"}}));
            continue;
        }
        ASSERT_EQ(failure, "");
        EXPECT_EQ(m.rows("SELECT COUNT(*), SUM(ID) FROM T"),
                  (Rows{{"2498", std::to_string(2500 * 2501 / 2 - 40 - 1500)}}));
        const std::string report = m.errorText();
        const size_t tooLong = report.find("Values: ID [40]; NAME [" + std::string(30, 'x') + "]; ");
        const size_t noName = report.find("Values: ID [1500]; NAME [Null]; ");
        ASSERT_NE(tooLong, std::string::npos) << report;
        ASSERT_NE(noName, std::string::npos) << report;
        // The report lists failures in source order, so row 40 comes before row 1,500.
        EXPECT_LT(tooLong, noName);
        EXPECT_NE(report.find("has 30 characters; the column holds 20"), std::string::npos) << report;
        // The search starts 30 characters into the values text, past its own NAME (at 19), so the
        // NAME found must come from the engine's message.
        EXPECT_NE(report.find("NAME", noName + 30), std::string::npos) << report;  // the engine names the column
        // 2 failed plus 2498 written make up all 2,500 source rows.
        EXPECT_EQ(m.outcome.tables.at(0).rowsFailed, 2);
        EXPECT_EQ(m.outcome.tables.at(0).rowsWritten, 2498);
        std::vector<std::string> commits;
        for (const auto& text : m.feedback) {
            if (text.find("records committed") != std::string::npos) {
                commits.push_back(text);
            }
        }
        // One message per thousand committed rows: 2,498 rows give exactly the 1K and 2K lines.
        EXPECT_EQ(commits, (std::vector<std::string>{"1K records committed for T.", "2K records committed for T."}));
    }
}

// A run stopped inside a table and resumed: the progress records are committed with the rows of each block, so
// the resume keeps what the server holds and ends with the whole target.
TEST_F(Server, AStoppedRunResumedHoldsEveryRowOnceWithItsKeys) {
    Migration m;
    m.info.IBFileName = s_server->target("resumed.fdb");
    m.memorySource({{"A", numbered(1200)}, {"B", numbered(3000)}});
    m.script("TABLE: A", "CREATE TABLE A (ID INTEGER NOT NULL, NAME VARCHAR(20))");
    m.script("TABLE: B", "CREATE TABLE B (ID INTEGER NOT NULL, NAME VARCHAR(20))");
    m.script("PUMP: (A)", "INSERT INTO A (ID, NAME) VALUES (:ID, :NAME)");
    m.script("PUMP: (B)", "INSERT INTO B (ID, NAME) VALUES (:ID, :NAME)");
    m.script("KEY: (A)", "ALTER TABLE A ADD CONSTRAINT PK_A PRIMARY KEY (ID)");
    m.script("KEY: (B)", "ALTER TABLE B ADD CONSTRAINT PK_B PRIMARY KEY (ID)");

    std::stop_source stop;
    const TRunControl control =
        stopWhen(stop, nullptr, [](const TTableProgress& p) { return p.sourceTable == "B" && p.rowsWritten >= 1500; });
    m.run(control);
    ASSERT_TRUE(m.outcome.stopped.has_value()) << m.errorText();
    ASSERT_TRUE(m.outcome.kept.has_value());
    const TKeptWork& kept = *m.outcome.kept;
    // Only A counts as complete, with all 1,200 rows; B is kept as the cut table.
    ASSERT_EQ(kept.complete.size(), 1U);
    EXPECT_EQ(kept.complete[0].table, "A");
    EXPECT_EQ(kept.complete[0].rows, 1200);
    ASSERT_TRUE(kept.cut.has_value());
    EXPECT_EQ(kept.cut->table, "B");
    // The record of the cut table counts exactly the rows the server committed.
    EXPECT_EQ(m.rows("SELECT COUNT(*) FROM B"), (Rows{{std::to_string(kept.cut->rows)}}));
    EXPECT_GT(kept.cut->rows, 0);

    TRunControl resume;
    // The same Migration runs again, now resuming from the progress records the server holds.
    resume.resume = true;
    EXPECT_EQ(m.run(resume), "") << m.errorText();
    EXPECT_TRUE(m.outcome.completed());
    EXPECT_TRUE(m.errors().empty()) << m.errorText();
    // Count, sum and distinct count all matching shows every ID present exactly once: no row was
    // lost or written twice by the resume.
    EXPECT_EQ(m.rows("SELECT COUNT(*), SUM(ID), COUNT(DISTINCT ID) FROM A"), (Rows{{"1200", sumOfIds(1200), "1200"}}));
    EXPECT_EQ(m.rows("SELECT COUNT(*), SUM(ID), COUNT(DISTINCT ID) FROM B"), (Rows{{"3000", sumOfIds(3000), "3000"}}));
    // The keys of both tables exist after the resumed run, including B's, whose table was cut.
    EXPECT_EQ(m.rows("SELECT TRIM(RDB$CONSTRAINT_NAME) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_TYPE = "
                     "'PRIMARY KEY' ORDER BY 1"),
              (Rows{{"PK_A"}, {"PK_B"}}));
    // A finished run leaves no progress records behind.
    EXPECT_EQ(m.rows("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'TESSEL$RUN'"), (Rows{{"0"}}));
}
