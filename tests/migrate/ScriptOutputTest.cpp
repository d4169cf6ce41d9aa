// Text output: the SQL file with literal INSERT statements, and that isql-fb loads it as written.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string_view>

#include "IsqlRun.h"
#include "MigrateTestUtil.h"
#include "core/TextFile.h"
#include "migrate/ScriptText.h"
#include "migrate/SqlFileWriter.h"

using namespace tessel;
using namespace tessel::testing;
using source::DateTime;
using source::Field;
using source::Variant;

namespace {

// Builds the text the SQL file is expected to open with: the lines of scripthead.sql beside the
// program, each ended by CRLF, then one blank line that separates them from the first statement.
std::string headText() {
    auto head = programFolder() / "scripthead.sql";
    // Without a head file the expected opening is empty, so the comparison below then starts at
    // the first CREATE statement.
    if (!std::filesystem::exists(head)) {
        return "";
    }
    std::string text;
    for (const auto& line : readLines(head)) {
        text += line + "\r\n";
    }
    return text + "\r\n";
}

}  // namespace

// Checks each kind of value as a literal. Quotes inside texts are doubled, and ":ID" inside a text
// stays as it is. Binary becomes hex, so "\0\xffxy" gives X'00FF7879'. A Boolean becomes 'T' or
// 'F'. The decimal -12.50 becomes -12.5. A time keeps four fraction digits: 7000 in the last
// DateTime field shows as .007. The injection-like text in N is only a quoted literal.
TEST(ScriptOutput, WritesStatementsAndRowsAsLiterals) {
    Migration m;
    MemorySource::Table table;
    table.fields = {Field{"ID", source::adInteger, {}},
                    Field{"IDX", source::adInteger, {}},
                    Field{"NAME", source::adVarWChar, {}},
                    Field{"STAMP", source::adDBTimeStamp, {}},
                    Field{"FLAG", source::adBoolean, {}},
                    Field{"MEMO", source::adLongVarWChar, {}},
                    Field{"PHOTO", source::adLongVarBinary, {}},
                    Field{"N", source::adNumeric, {}},
                    Field{"D", source::adDate, {}},
                    Field{"R", source::adVarWChar, {}}};
    table.rows = {
        {Variant::fromInt(1), Variant::fromInt(10), Variant::fromText("it's :ID"),
         Variant::fromDateTime(DateTime{2001, 2, 3, 4, 5, 6, 7000}), Variant::fromBool(true),
         Variant::fromText("a memo's\nlines"), Variant::fromBytes(std::string("\0\xffxy", 4)),
         Variant::fromDecimal("-12.50"), Variant::fromDateTime(DateTime{1996, 7, 4, 13, 45, 0, 0}), Variant::null()},
        {Variant::fromInt(2), Variant::null(), Variant::null(), Variant::null(), Variant::fromBool(false),
         Variant::null(), Variant::null(), Variant::fromText("1); DROP TABLE T; --"), Variant::null(),
         Variant::null()}};
    m.memorySource({{"T", table}});
    m.writeSqlFile("out.sql");
    // R is NULL in both rows, and this default makes it '5' in each INSERT of the expected text.
    m.info.DefaultValues = {"T.R=5"};
    m.script("TABLE: T", "CREATE TABLE T (\n  ID INTEGER\n)");
    // A script of only blanks writes nothing: the expected text holds no statement for EMPTY.
    m.script("TABLE: EMPTY", " ");
    // The columns are in another order than the source fields, so values are placed by parameter
    // name. In the expected text IDX comes first, with 10 and NULL.
    m.script("PUMP: (T)",
             "INSERT INTO T (IDX, ID, NAME, STAMP, FLAG, MEMO, PHOTO, N, D, R)\nVALUES (:IDX, :ID, :NAME, "
             ":STAMP, :FLAG, :MEMO, :PHOTO, :N, :D, :R)");
    m.script("TRIGGER: (T)", "CREATE TRIGGER TR FOR T\nBEFORE INSERT\nAS\nBEGIN\n  NEW.ID = GEN_ID(G, 1);\nEND");
    ASSERT_EQ(m.run(), "");

    // Every line of a statement ends in CRLF, but the LF inside the memo literal stays a bare LF.
    // After the rows comes COMMIT WORK. The trigger holds a semicolon inside its body, so it sits
    // between SET TERM ^ and SET TERM ; ^.
    const std::string expected =
        headText() +
        "CREATE TABLE T (\r\n  ID INTEGER\r\n)\r\n;\r\n"
        "\r\nINSERT INTO T (IDX, ID, NAME, STAMP, FLAG, MEMO, PHOTO, N, D, R)\r\nVALUES (10, 1, 'it''s :ID', "
        "'2001-02-03 04:05:06.007', 'T', 'a memo''s\nlines', X'00FF7879', -12.5, '1996-07-04 "
        "13:45:00', "
        "'5')\r\n;\r\n"
        "\r\nINSERT INTO T (IDX, ID, NAME, STAMP, FLAG, MEMO, PHOTO, N, D, R)\r\nVALUES (NULL, 2, NULL, NULL, 'F', "
        "NULL, "
        "NULL, '1); DROP TABLE T; --', NULL, '5')\r\n;\r\n"
        "\r\nCOMMIT WORK;\r\n"
        "SET TERM ^ ;\r\nCREATE TRIGGER TR FOR T\r\nBEFORE INSERT\r\nAS\r\nBEGIN\r\n  NEW.ID = GEN_ID(G, "
        "1);\r\nEND\r\n^\r\n"
        "SET TERM ; ^\r\n";
    EXPECT_EQ(readTextFile(m.info.OutputFileName), expected);
    // Text output writes only the SQL file. The database path stays unused, yet the rows still
    // count as written.
    EXPECT_FALSE(std::filesystem::exists(m.info.IBFileName));
    EXPECT_EQ(m.outcome.tables.at(0).rowsWritten, 2);
}

TEST(ScriptOutput, FindsStatementTerminatorsOnlyWhereIsqlWouldSeeThem) {
    struct Case {
        std::vector<std::string> lines;
        bool expected;
    };
    for (const auto& c : std::vector<Case>{{{"CREATE TABLE T (A INTEGER)"}, false},
                                           {{"CREATE TABLE T (A INTEGER);"}, false},
                                           {{"INSERT INTO T VALUES (';')"}, false},
                                           {{"CREATE TABLE \"a;b\" (A INTEGER)", "-- x; y"}, false},
                                           {{"/* ; */ SELECT 1 FROM RDB$DATABASE"}, false},
                                           {{"BEGIN", "  X = 1;", "END"}, true},
                                           {{"SELECT 'it''s' FROM A; SELECT 1 FROM B"}, true}}) {
        EXPECT_EQ(HasStatementTerminator(c.lines), c.expected) << c.lines[0];
    }
}

// Writes the file for each dialect and makes an empty database. Then isql-fb runs the file against
// it, and the rows are read back. In dialect 1 the stamp column is DATE, which there keeps the
// time of day, as the expected 13:45:10 shows.
TEST(ScriptOutput, LoadsIntoIsqlAsWritten) {
    for (int dialect : {1, 3}) {
        Migration m(dialect);
        // The values a SQLite file of this shape gives (its reader is not part of this test).
        MemorySource::Table table;
        table.fields = {Field{"id", source::adBigInt, {}}, Field{"name", source::adVarWChar, {}},
                        Field{"born", source::adDBTimeStamp, {}}, Field{"active", source::adBoolean, {}},
                        Field{"price", source::adNumeric, {}}};
        // "O'Brien; Söhne" puts a quote, a semicolon and a non-ASCII letter into one literal, and
        // all three must reach the table unchanged.
        table.rows = {
            {Variant::fromInt(1), Variant::fromText("O'Brien; Söhne"),
             Variant::fromDateTime(DateTime{1996, 7, 4, 13, 45, 10, 0}), Variant::fromBool(true),
             Variant::fromDecimal("12.5")},
            {Variant::fromInt(2), Variant::null(), Variant::null(), Variant::fromBool(false), Variant::null()}};
        m.memorySource({{"shop", table}});
        m.writeSqlFile("shop.sql");
        const std::string stampType = dialect == 3 ? "TIMESTAMP" : "DATE";
        m.script("TABLE: SHOP", "CREATE TABLE SHOP (\n  ID INTEGER NOT NULL,\n  NAME VARCHAR(30),\n  BORN " +
                                    stampType + ",\n  ACTIVE CHAR(1),\n  PRICE NUMERIC(10, 2)\n)");
        // Parameters are named as the name map names the source columns: it keeps valid names as they are.
        m.script("PUMP: (shop)",
                 "INSERT INTO SHOP (\n  id,\n  name,\n  born,\n  active,\n  price\n) VALUES (\n  :id,\n"
                 "  :name,\n  :born,\n  :active,\n  :price\n)");
        // Index, generator, its start value and trigger scripts also go through the file. The
        // trigger name is stored in upper case, which is why the check at the end looks for
        // GETNEXTG_SHOPIDGEN0.
        m.script("INDEX (SHOP): PK", "ALTER TABLE SHOP ADD PRIMARY KEY (ID)");
        m.script("GENERATOR: (SHOP)", "CREATE GENERATOR G_SHOPIDGen0");
        m.script("GEN_INIT: (G_SHOPIDGen0)", "SET GENERATOR G_SHOPIDGen0 TO 3");
        m.script(
            "TRIGGER: (SHOP)",
            "CREATE TRIGGER GetNextG_SHOPIDGen0 FOR SHOP\nBEFORE INSERT\nAS\nBEGIN\n  NEW.ID = GEN_ID(G_SHOPIDGen0, "
            "1);\nEND");
        ASSERT_EQ(m.run(), "");

        // Without CreateDatabase the file does not make its target, so isql needs this database to
        // exist before it connects.
        TestDatabase db(m.info.IBFileName, dialect);
        // "2>&1" sends isql's error messages into the captured output, so a failed statement is
        // found by the search for "Statement failed" below.
        std::string command = "isql-fb -q -user SYSDBA -password masterkey '" + m.info.IBFileName + "' -i '" +
                              m.info.OutputFileName + "' 2>&1";
        std::string output;
        {
            // pclose runs as the block ends, which waits for isql to finish before the table is
            // read.
            std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
            ASSERT_TRUE(pipe);
            char buf[4096];
            // fread returns 0 at the end of the pipe, which ends the loop.
            while (size_t n = fread(buf, 1, sizeof buf, pipe.get())) {
                output.append(buf, n);
            }
        }
        EXPECT_EQ(output.find("Statement failed"), std::string::npos) << output;
        // A NULL reads back as "<null>". PRICE shows as 12.50 in dialect 3 and as 12.5 in dialect
        // 1.
        EXPECT_EQ(m.rows("SELECT ID, NAME, BORN, ACTIVE, PRICE FROM SHOP ORDER BY ID"),
                  (Rows{{"1", "O'Brien; Söhne", "1996-07-04 13:45:10", "T", dialect == 3 ? "12.50" : "12.5"},
                        {"2", "<null>", "<null>", "F", "<null>"}}))
            << "dialect " << dialect;
        EXPECT_EQ(m.rows("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'GETNEXTG_SHOPIDGEN0'"),
                  (Rows{{"1"}}));
    }
}

namespace {

// Appends the piece `times` times after reserving the full size. A count of 0 gives an empty
// string.
std::string repeat(std::string_view piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

}  // namespace

// Memos and binary values reach the database through isql whole, over a UTF8 connection and over one without a
// character set: up to the longest literal it takes as one literal, beyond it as a BLOB made of several.
TEST(ScriptOutput, LongValuesLoadIntoIsqlWholeBeyondTheLiteralLimits) {
    // Every byte value from 0 to 255 appears once, including NUL and bytes that are not valid
    // UTF-8.
    std::string allBytes;
    for (int c = 0; c < 256; ++c) {
        allBytes += static_cast<char>(c);
    }
    const std::string memo = "it's a memo;\nwith ä and 😀";
    // 16383 characters of four bytes each make 65532 bytes.
    const std::string longestMemo = repeat("😀", 16383);  // four bytes each: the byte limit of NONE as well
    // 255 copies of 256 bytes make 65280, and 255 more 'x' bring it to 65535.
    const std::string longestBinary = repeat(allBytes, 255) + std::string(255, 'x');  // 65535 bytes
    MemorySource::Table table;
    table.fields = {Field{"ID", source::adInteger, {}}, Field{"NOTES", source::adLongVarWChar, {}},
                    Field{"PHOTO", source::adLongVarBinary, {}}};
    // Row 1 is short. Row 2 is exactly at each limit. Row 3's memo is two longest memos joined by
    // a quote and a CR, so it must be split. Row 4's binary is one byte over the limit. The last
    // two rows force the BLOB form searched for in the file below.
    table.rows = {
        {Variant::fromInt(1), Variant::fromText(memo), Variant::fromBytes(allBytes)},
        {Variant::fromInt(2), Variant::fromText(longestMemo), Variant::fromBytes(longestBinary)},
        {Variant::fromInt(3), Variant::fromText(longestMemo + "a'\r" + longestMemo), Variant::fromBytes("ok")},
        {Variant::fromInt(4), Variant::fromText("ok"), Variant::fromBytes(longestBinary + "x")}};
    // An empty name runs isql with no connection character set, which the failure message reports
    // as NONE.
    for (const std::string charSet : {"UTF8", ""}) {
        Migration m;
        m.memorySource({{"L", table}});
        m.writeSqlFile("long.sql");
        m.script("TABLE: L", "CREATE TABLE L (ID INTEGER, NOTES BLOB SUB_TYPE TEXT, PHOTO BLOB)");
        m.script("PUMP: (L)", "INSERT INTO L (ID, NOTES, PHOTO)\nVALUES (:ID, :NOTES, :PHOTO)");
        ASSERT_EQ(m.run(), "");

        const auto& result = m.outcome.tables.at(0);
        EXPECT_EQ(result.rowsRead, 4);
        EXPECT_EQ(result.rowsWritten, 4);
        EXPECT_EQ(result.rowsFailed, 0) << m.errorText();
        const std::string file = readTextFile(m.info.OutputFileName);
        // A text too long for one literal is written as an empty text BLOB joined with || to
        // several literals. A binary value is written the same way with hex literals.
        EXPECT_NE(file.find("CAST('' AS BLOB SUB_TYPE TEXT) || '"), std::string::npos);
        EXPECT_NE(file.find(" AS BLOB) || X'"), std::string::npos);

        TestDatabase db(m.info.IBFileName, 3, "UTF8");
        const std::string output = runIsql(m.info.IBFileName, m.info.OutputFileName, charSet);
        EXPECT_EQ(output.find("Statement failed"), std::string::npos) << output.substr(0, 2000);
        EXPECT_EQ(m.rows("SELECT ID, NOTES, PHOTO FROM L ORDER BY ID"),
                  (Rows{{"1", memo, allBytes},
                        {"2", longestMemo, longestBinary},
                        {"3", longestMemo + "a'\r" + longestMemo, "ok"},
                        {"4", "ok", longestBinary + "x"}}))
            << "connection character set " << (charSet.empty() ? "NONE" : charSet);
    }
}

// A text of a short type longer than one literal holds has no form the engine takes: its row is not written, and
// reported.
TEST(ScriptOutput, AShortTextBeyondOneLiteralFailsItsRow) {
    // 16384 single-byte characters is one byte past the literal limit, and 16383 fits. VARCHAR
    // gets no BLOB concatenation, so only row 1 fails.
    MemorySource::Table table;
    table.fields = {Field{"ID", source::adInteger, {}}, Field{"NAME", source::adVarChar, {}}};
    table.rows = {{Variant::fromInt(1), Variant::fromText(std::string(16384, 'n'))},
                  {Variant::fromInt(2), Variant::fromText(std::string(16383, 'n'))}};
    Migration m;
    m.memorySource({{"S", table}});
    m.writeSqlFile("short.sql");
    // Only the pump script is given. The test checks the counts and the message, not the file's
    // loading.
    m.script("PUMP: (S)", "INSERT INTO S (ID, NAME)\nVALUES (:ID, :NAME)");
    ASSERT_EQ(m.run(), "");
    const auto& result = m.outcome.tables.at(0);
    EXPECT_EQ(result.rowsWritten, 1);
    EXPECT_EQ(result.rowsFailed, 1);
    EXPECT_NE(
        m.errorText().find("Value of column NAME is too long for an SQL literal (16384 bytes); the row is not written"),
        std::string::npos)
        << m.errorText();
}

// A statement holds at most 10 MB of text: the row whose binary value would take it past that is not written.
TEST(ScriptOutput, KeepsEachStatementWithinTheEnginesLength) {
    // Each column's literal is X'' around 130000 hex digits. 80 of them make 10,400,240 bytes,
    // under the limit. The 81st brings the total to 10,530,243, over it.
    MemorySource::Table table;
    table.fields = {Field{"ID", source::adInteger, {}}};
    table.rows = {{Variant::fromInt(1)}};
    std::string columns = "ID";
    std::string params = ":ID";
    const std::string picture(65000, '\x5a');  // 130,003 bytes as a literal: the 81st passes 10,485,760
    for (int i = 1; i <= 81; ++i) {
        const std::string name = "P" + std::to_string(i);
        table.fields.push_back(Field{name, source::adLongVarBinary, {}});
        table.rows[0].push_back(Variant::fromBytes(picture));
        columns += ", " + name;
        params += ", :" + name;
    }
    Migration m;
    m.memorySource({{"W", table}});
    m.writeSqlFile("wide.sql");
    m.script("PUMP: (W)", "INSERT INTO W (" + columns + ")\nVALUES (" + params + ")");
    ASSERT_EQ(m.run(), "");

    const std::string file = readTextFile(m.info.OutputFileName);
    // The whole row is dropped, so the file holds no INSERT for W at all.
    EXPECT_EQ(file.find("INSERT INTO W"), std::string::npos);
    // The message names the column that crosses the statement limit, and it gives the value's raw
    // size, not its literal size.
    EXPECT_NE(m.errorText().find("Value of column P81 is too long for an SQL literal (65000 bytes)"), std::string::npos)
        << m.errorText().substr(0, 500);
    EXPECT_EQ(m.outcome.tables.at(0).rowsFailed, 1);
}

// The SQL file loaded by isql gives the values the direct migration stores: times as times, dates without a time
// of day, fractions of a second, CR inside texts, decimals wider than 18 digits, NULL Booleans.
TEST(ScriptOutput, IsqlLoadsTheValuesTheDirectMigrationStores) {
    // Stores the same rows once directly and once through the file and isql. Then both are
    // compared cell by cell.
    MemorySource::Table table;
    table.fields = {Field{"ID", source::adInteger, {}}, Field{"T", source::adDBTime, {}},
                    Field{"D", source::adDBDate, {}},   Field{"S", source::adDBTimeStamp, {}},
                    Field{"V", source::adVarWChar, {}}, Field{"M", source::adLongVarWChar, {}},
                    Field{"N", source::adNumeric, {}},  Field{"B", source::adBoolean, {}}};
    // The T value on 1899-12-30 carries only a time: 123400 in the last field reads back as
    // 17:40:00.1234. The text and memo hold lone CRs and CRLFs, and the decimal has 30 digits.
    table.rows = {{Variant::fromInt(1), Variant::fromDateTime(DateTime{1899, 12, 30, 17, 40, 0, 123400}),
                   Variant::fromDateTime(DateTime{2001, 2, 3, 0, 0, 0, 0}),
                   Variant::fromDateTime(DateTime{2001, 2, 3, 4, 5, 6, 7800}), Variant::fromText("a\r\nb\rc\r"),
                   Variant::fromText("\r\nline 1\r\nline 2 'quoted'\r\n"),
                   Variant::fromDecimal("-12345678901234567890.1234567890"), Variant::null()},
                  {Variant::fromInt(2), Variant::fromDateTime(DateTime{1899, 12, 30, 0, 0, 0, 0}), Variant::null(),
                   Variant::fromDateTime(DateTime{1996, 7, 4, 13, 45, 0, 0}), Variant::fromText("plain"),
                   Variant::null(), Variant::fromDecimal("5"), Variant::fromBool(true)}};
    // N is VARCHAR(40), so the 30-digit decimal is kept as text with all its digits.
    const std::string create =
        "CREATE TABLE X (ID INTEGER, T TIME, D DATE, S TIMESTAMP, V VARCHAR(20), "
        "M BLOB SUB_TYPE TEXT, N VARCHAR(40), B CHAR(1))";
    const std::string pump = "INSERT INTO X (ID, T, D, S, V, M, N, B)\nVALUES (:ID, :T, :D, :S, :V, :M, :N, :B)";
    const std::string select = "SELECT ID, T, D, S, V, M, N, B FROM X ORDER BY ID";

    Migration direct;
    direct.memorySource({{"X", table}});
    direct.script("TABLE: X", create);
    direct.script("PUMP: (X)", pump);
    ASSERT_EQ(direct.run(), "");
    ASSERT_EQ(direct.errorText(), "");

    Migration text;
    text.memorySource({{"X", table}});
    text.writeSqlFile("x.sql");
    text.script("TABLE: X", create);
    text.script("PUMP: (X)", pump);
    ASSERT_EQ(text.run(), "");
    ASSERT_EQ(text.errorText(), "");
    TestDatabase db(text.info.IBFileName, 3, "UTF8");
    const std::string output = runIsql(text.info.IBFileName, text.info.OutputFileName, "UTF8");
    EXPECT_EQ(output.find("Statement failed"), std::string::npos) << output;

    // The direct result is pinned first, so two outputs that are wrong in the same way still fail
    // the test.
    Rows expected = direct.rows(select);
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(expected[0][1], "17:40:00.1234");
    EXPECT_EQ(expected[0][4], "a\r\nb\rc\r");
    EXPECT_EQ(expected[0][6], "-12345678901234567890.1234567890");
    EXPECT_EQ(expected[0][7], "<null>");
    // Booleans are 'T'/'F' in the file and "1"/"0" in the database, on purpose; everything else is equal.
    Rows loaded = text.rows(select);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[1][7], "T");
    // Row 1's B is the only cell that differs: 'T' from the file, "1" from the direct run. It is
    // copied over so the rest can be compared whole. Row 0's B is NULL in both.
    loaded[1][7] = expected[1][7];
    EXPECT_EQ(loaded, expected);
}

// Dialect 1 keeps 64-bit integer and currency columns as doubles: a value that a double cannot hold exactly fails
// its row in the file, as it does in the database output, instead of being stored rounded by isql.
TEST(ScriptOutput, Dialect1FailsTheRowsWhoseNumbersADoubleWouldRound) {
    // Rows 1 and 5 hold ±9007199254740992 and ±900719925474.0992, which pass in both dialects.
    // Rows 2, 3 and 4 hold 9007199254740993, INT64_MIN and 900719925474.0993, which fail only in
    // dialect 1.
    MemorySource::Table table;
    table.fields = {Field{"ID", source::adInteger, {}}, Field{"BIG", source::adBigInt, {}},
                    Field{"CUR", source::adCurrency, {}}};
    table.rows = {
        {Variant::fromInt(1), Variant::fromInt(9007199254740992), Variant::fromDecimal("12.5")},
        {Variant::fromInt(2), Variant::fromInt(9007199254740993), Variant::null()},
        {Variant::fromInt(3), Variant::fromInt(INT64_MIN), Variant::null()},
        {Variant::fromInt(4), Variant::null(), Variant::fromDecimal("900719925474.0993")},
        {Variant::fromInt(5), Variant::fromInt(-9007199254740992), Variant::fromDecimal("-900719925474.0992")}};
    for (int dialect : {1, 3}) {
        SCOPED_TRACE("dialect " + std::to_string(dialect));
        Migration m(dialect);
        m.memorySource({{"X", table}});
        m.writeSqlFile("x.sql");
        m.script("PUMP: (X)", "INSERT INTO X (ID, BIG, CUR)\nVALUES (:ID, :BIG, :CUR)");
        ASSERT_EQ(m.run(), "");
        const std::string file = readTextFile(m.info.OutputFileName);
        const TTableResult& result = m.outcome.tables.at(0);
        EXPECT_NE(file.find("VALUES (1, 9007199254740992, 12.5)"), std::string::npos) << file;
        EXPECT_NE(file.find("VALUES (5, -9007199254740992, -900719925474.0992)"), std::string::npos) << file;
        // Dialect 3 keeps 64-bit integers exactly, so no row fails and 2^53+1 is written as it is.
        if (dialect == 3) {
            EXPECT_EQ(result.rowsFailed, 0) << m.errorText();
            EXPECT_NE(file.find("VALUES (2, 9007199254740993, NULL)"), std::string::npos) << file;
            continue;
        }
        EXPECT_EQ(result.rowsWritten, 2);
        EXPECT_EQ(result.rowsFailed, 3);
        // A failed row leaves no trace of its value in the file.
        for (const char* value : {"9007199254740993", "-9223372036854775808", "900719925474.0993"}) {
            EXPECT_EQ(file.find(value), std::string::npos) << value;
        }
        const std::string errors = m.errorText();
        // In the words of the database output, which fails the same rows.
        for (const char* message : {"The value 9007199254740993 of column BIG has more digits than the column keeps",
                                    "The value -9223372036854775808 of column BIG has more digits",
                                    "The value 900719925474.0993 of column CUR has more digits"}) {
            EXPECT_NE(errors.find(message), std::string::npos) << message << "\n" << errors;
        }
    }
}

// A text of the source inside a check or a trigger cannot end its block early: the block's terminator is one the
// text does not hold, inside its literals or out. Loaded by isql, only the intended objects exist.
TEST(ScriptOutput, NoTextOfABlockCanEndItEarly) {
    // BlockTerminator returns the shortest run of ^ that the text does not contain, inside
    // literals or out. "NEW.ID = 1;" has none, so it gets "^". The payload has a single ^, so it
    // gets "^^". "'^^' ^ ;" holds "^^" inside a literal, so it gets "^^^".
    const std::string payload = "0)^ CREATE TABLE PWNA (x INTEGER)^ SELECT 1 FROM RDB$DATABASE;";
    EXPECT_EQ(BlockTerminator("NEW.ID = 1;"), "^");
    EXPECT_EQ(BlockTerminator(payload), "^^");
    EXPECT_EQ(BlockTerminator("'^^' ^ ;"), "^^^");

    Migration m;
    m.writeSqlFile("blocks.sql");
    // An empty source means the file holds only the scripts.
    m.memorySource({});
    m.script("TABLE: T", "CREATE TABLE T (ID INTEGER, NOTE VARCHAR(200))");
    // A rule pasted into a check as the original mapping does, and a trigger whose literal holds the payload.
    m.script("CHECK: (T)", "ALTER TABLE T ADD CONSTRAINT C CHECK (ID > " + payload + ")");
    m.script("TRIGGER: (T)", "CREATE TRIGGER TR FOR T\nBEFORE INSERT\nAS\nBEGIN\n  NEW.NOTE = '" +
                                 replaceAll(payload, "'", "''") + "';\nEND");
    // A statement that ends inside a literal would swallow the file's next lines: it is not written.
    m.script("TRIGGER: (U)", "CREATE TRIGGER TU FOR T\nBEFORE INSERT\nAS\nBEGIN\n  NEW.NOTE = 'x;\nEND");
    ASSERT_EQ(m.run(), "");
    EXPECT_NE(m.errorText().find("The statement ends inside a quoted text"), std::string::npos) << m.errorText();
    const std::string file = readTextFile(m.info.OutputFileName);
    // The check carries the payload, so its block is opened with the longer terminator ^^.
    EXPECT_NE(file.find("SET TERM ^^ ;\r\nALTER TABLE T ADD CONSTRAINT C"), std::string::npos) << file;
    EXPECT_EQ(file.find("TU FOR T"), std::string::npos);

    TestDatabase db(m.info.IBFileName, 3, "UTF8");
    const std::string output = runIsql(m.info.IBFileName, m.info.OutputFileName, "UTF8");
    // After isql, only T exists and only TR among the triggers. The PWNA table from the payload
    // was never created.
    EXPECT_EQ(m.rows("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0"), (Rows{{"T"}}))
        << output;
    EXPECT_EQ(m.rows("SELECT TRIM(RDB$TRIGGER_NAME) FROM RDB$TRIGGERS WHERE RDB$SYSTEM_FLAG = 0"), (Rows{{"TR"}}));
}

// With CreateDatabase the file makes its own target: isql given nothing but the file creates the database with
// the run's dialect and character set and loads it; the file holds no password.
TEST(ScriptOutput, CreateDatabaseMakesTheWholeTargetFromTheFileAlone) {
    // isql gets no database here, so the CREATE DATABASE line in the file must use the run's
    // dialect, the WIN1252 character set and the quoted name "it's.fdb".
    for (int dialect : {1, 3}) {
        SCOPED_TRACE("dialect " + std::to_string(dialect));
        Migration m(dialect);
        MemorySource::Table table;
        table.fields = {Field{"id", source::adInteger, {}}, Field{"name", source::adVarWChar, {}}};
        table.rows = {{Variant::fromInt(1), Variant::fromText("Grüße 'x'")}};
        m.memorySource({{"shop", table}});
        m.writeSqlFile("create.sql");
        m.info.CreateDatabase = true;
        m.info.CharSet = "WIN1252";
        m.info.IBFileName = m.folder.file("it's.fdb");
        m.script("TABLE: SHOP", "CREATE TABLE SHOP (ID INTEGER, NAME VARCHAR(20))");
        m.script("PUMP: (shop)", "INSERT INTO SHOP (ID, NAME) VALUES (:id, :name)");
        ASSERT_EQ(m.run(), "");
        const std::string file = readTextFile(m.info.OutputFileName);
        // No password appears in the file, neither the test user's nor any PASSWORD clause.
        EXPECT_EQ(file.find("masterkey"), std::string::npos);
        EXPECT_EQ(file.find("PASSWORD '"), std::string::npos);

        const std::string output = runIsql("", m.info.OutputFileName);
        // A load with no errors leaves isql silent, so any output at all fails the test.
        EXPECT_EQ(output, "");
        auto target = connectTestUser(m.info.IBFileName, dialect, "UTF8");
        // Reading over UTF8 shows that "Grüße 'x'" went through WIN1252 unchanged.
        EXPECT_EQ(readRows(*target, "SELECT ID, NAME FROM SHOP"), (Rows{{"1", "Grüße 'x'"}}));
        EXPECT_EQ(
            readRows(*target, "SELECT MON$SQL_DIALECT, TRIM(RDB$CHARACTER_SET_NAME) FROM MON$DATABASE, RDB$DATABASE"),
            (Rows{{std::to_string(dialect), "WIN1252"}}));
    }
}
