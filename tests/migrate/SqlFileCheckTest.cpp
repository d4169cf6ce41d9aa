// The SQL file checks each value against the column it goes to before it writes a row: the column types read from
// the file's own CREATE statements, and the values a column refuses failing their row exactly as in the
// database output, which the engine's own client then confirms by loading the file.

#include <gtest/gtest.h>

#include <cfloat>

#include "IsqlRun.h"
#include "MigrateTestUtil.h"
#include "core/Exception.h"
#include "migrate/TargetColumns.h"

using namespace tessel;
using namespace tessel::testing;
using source::Variant;
using Kind = TColumnType::Kind;

// Each case gives a column text, the dialect flag and what ParseColumnType must return. An empty
// kind means no type at all. Worked pairs: NUMERIC(18, 0) is an 8-byte exact type in dialect 3 but
// a Double in dialect 1. NUMERIC(4,2) takes 2 bytes while DECIMAL(4, 2) takes 4. A bare CHAR has
// length 1. GUID resolves through the domains map to CHAR(38).
TEST(TargetColumns, ReadsTheTypesTheGeneratorAndAUserWrite) {
    std::map<std::string, TColumnType> domains;
    // The domain is parsed with no domains of its own and dereferenced directly, so "CHAR(38)"
    // must parse for the GUID case to have anything to resolve.
    domains["GUID"] = *ParseColumnType("CHAR(38)", true, {});
    // Fields left at their defaults must come back as zero or false. So a Text case states only
    // its length, an Exact case only its storage bytes and scale, and a Double or Other case none
    // of them.
    struct Case {
        const char* text;
        bool dialect3;
        std::optional<Kind> kind;
        int storage = 0;
        int scale = 0;
        int64_t length = 0;
        bool octets = false;
    };
    const Case cases[] = {
        {"SMALLINT", true, Kind::Exact, 2},
        {"integer not null", true, Kind::Exact, 4},
        {"INT DEFAULT 0", true, Kind::Exact, 4},
        {"BIGINT", true, Kind::Exact, 8},
        {"NUMERIC(18, 0)", true, Kind::Exact, 8},
        {"NUMERIC(18, 0)", false, Kind::Double},
        {"NUMERIC(18, 4) NOT NULL", true, Kind::Exact, 8, 4},
        {"NUMERIC(4,2)", true, Kind::Exact, 2, 2},
        {"DECIMAL(4, 2)", true, Kind::Exact, 4, 2},  // stored as an INTEGER, unlike NUMERIC(4)
        {"decimal(9)", false, Kind::Exact, 4},
        {"DECIMAL(12, 2)", false, Kind::Double},
        {"FLOAT", true, Kind::Float},
        {"DOUBLE PRECISION", true, Kind::Double},
        {"VARCHAR(32)", true, Kind::Text, 0, 0, 32},
        {"VARCHAR(64) CHARACTER SET UTF8 COLLATE UNICODE", true, Kind::Text, 0, 0, 64},
        {"VARCHAR(16) CHARACTER SET OCTETS", true, Kind::Text, 0, 0, 16, true},
        {"CHAR(10)", true, Kind::Text, 0, 0, 10},
        {"CHAR", true, Kind::Text, 0, 0, 1},
        {"CHARACTER VARYING (5)", true, Kind::Text, 0, 0, 5},
        {"GUID NOT NULL", true, Kind::Text, 0, 0, 38},
        {"/* edited */ VARCHAR(3)", true, Kind::Text, 0, 0, 3},
        {"BLOB SUB_TYPE TEXT", true, Kind::Other},
        {"TIMESTAMP DEFAULT 'NOW'", true, Kind::Other},
        // Not understood: no check is invented for them.
        {"NUMERIC", true, std::nullopt},
        {"NUMERIC(30, 2)", true, std::nullopt},
        {"VARCHAR", true, std::nullopt},
        {"INTEGER [1:4]", true, std::nullopt},
        {"COMPUTED BY (A + 1)", true, std::nullopt},
        {"NOSUCHTYPE", true, std::nullopt},
        {"", true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto type = ParseColumnType(c.text, c.dialect3, domains);
        // The presence check is an ASSERT, so a case that wrongly yields no type stops here
        // instead of dereferencing an empty optional below.
        ASSERT_EQ(type.has_value(), c.kind.has_value());
        // When both sides agree there is no type, there is nothing further to compare.
        if (!type) {
            continue;
        }
        EXPECT_EQ(type->kind, *c.kind);
        EXPECT_EQ(type->storageBytes, c.storage);
        EXPECT_EQ(type->scale, c.scale);
        EXPECT_EQ(type->length, c.length);
        EXPECT_EQ(type->octets, c.octets);
    }
}

// The CREATE TABLE text has several traps that must not split or end the column list early: a
// doubled quote in the table name, CRLF line ends, a line comment containing a comma, a DEFAULT
// string with a comma and a parenthesis, and a CHECK clause. The table constraint at the end must
// not be taken for a column.
TEST(TargetColumns, TakesEachParameterToItsColumnOrSaysWhyNot) {
    TTargetColumns columns(true);
    // Column C takes this quoted domain. Its type is still expected to be empty below, because its
    // parameter sits inside UPPER().
    columns.noteStatement("CREATE DOMAIN \"Code\" AS VARCHAR(2)");
    columns.noteStatement(
        "CREATE TABLE \"Mixed \"\"Case\"\"\" (\r\n  ID INTEGER NOT NULL, -- a comment, with a comma\r\n"
        "  \"Name, full\" VARCHAR(10) DEFAULT 'a,b)' CHECK (\"Name, full\" IN ('x', 'y')),\r\n"
        "  C \"Code\",\r\n  D TIMESTAMP,\r\n  CONSTRAINT PK PRIMARY KEY (ID, D)\r\n)");
    // The unquoted name id in the statement matches the parameter ID. X appears nowhere in the
    // statement, so its slot must stay empty.
    const std::vector<std::string_view> parameters = {"ID", "\"Name, full\"", "C", "D", "X"};
    const auto types = columns.parameterTypes(
        "INSERT INTO \"Mixed \"\"Case\"\"\" (id, \"Name, full\", C, D) VALUES (:ID, :\"Name, full\", "
        "UPPER(:C), :D)",
        parameters);
    // The result has one slot per parameter, in the order given, including slots for parameters
    // with no type.
    ASSERT_EQ(types.size(), parameters.size());
    ASSERT_TRUE(types[0]);
    EXPECT_EQ(types[0]->kind, Kind::Exact);
    ASSERT_TRUE(types[1]);
    // The quoted column keeps its declared VARCHAR(10) length even though its CHECK and DEFAULT
    // clauses contain commas.
    EXPECT_EQ(types[1]->length, 10);
    EXPECT_FALSE(types[2]) << "a parameter inside an expression is the engine's to convert";
    EXPECT_FALSE(types[3]) << "a TIMESTAMP column has no check of its own here";
    EXPECT_FALSE(types[4]);

    // Each reason the file gives for not checking a table.
    columns.noteStatement("CREATE TABLE KEPT (A INTEGER)");
    // KEPT and CHANGED start out identical. Only CHANGED later has a column retyped, so the two
    // show which ALTER TABLE statements stop the check.
    columns.noteStatement("CREATE TABLE CHANGED (A INTEGER)");
    columns.noteStatement("ALTER TABLE KEPT ADD PRIMARY KEY (A)");
    columns.noteStatement("ALTER TABLE CHANGED ALTER A TYPE BIGINT");
    columns.noteStatement("CREATE TABLE DROPPED (A INTEGER)");
    // A dropped table counts as one the file does not make, as the DROPPED reason below shows.
    columns.noteStatement("DROP TABLE DROPPED");
    EXPECT_TRUE(columns.parameterTypes("INSERT INTO KEPT (A) VALUES (:A)", {"A"})[0]);
    // Each statement is paired with words that must appear in the message of the Exception
    // parameterTypes throws for it.
    const std::pair<const char*, const char*> refused[] = {
        {"INSERT INTO CHANGED (A) VALUES (:A)", "an ALTER TABLE statement changes its columns"},
        {"INSERT INTO DROPPED (A) VALUES (:A)", "the file makes no table DROPPED before its rows"},
        {"INSERT INTO KEPT VALUES (:A)", "no column list"},
        {"INSERT INTO KEPT (A, B) VALUES (:A, :B)", "the file makes no column B in table KEPT"},
        {"INSERT INTO KEPT (A) VALUES (:A, 1)", "more values than columns"},
        {"UPDATE KEPT SET A = :A", "no INSERT INTO statement"},
    };
    // Returning normally is itself a failure here; every statement in the list must be refused.
    for (const auto& [statement, reason] : refused) {
        try {
            columns.parameterTypes(statement, {"A"});
            ADD_FAILURE() << statement;
        } catch (const Exception& e) {
            EXPECT_NE(e.message().find(reason), std::string::npos) << statement << ": " << e.message();
        }
    }
}

// RequireValueFits throws an EConvertError for a value its column cannot hold and returns for one
// it can. P is the column name the messages must echo.
TEST(TargetColumns, RefusesExactlyTheValuesTheirColumnCannotHold) {
    // Only column texts the parser understands are used, so dereferencing is expected to succeed.
    auto type = [](const char* text, bool dialect3 = true) { return *ParseColumnType(text, dialect3, {}); };
    struct Case {
        Variant value;
        TColumnType column;
        const char* failure;  // words of the message, or nullptr where the value fits
    };
    // 33 characters is one past VARCHAR(32). digits71 is a 1 followed by 70 zeros, 71 characters
    // in all.
    const std::string text33(33, 'x');
    const std::string digits71 = "1" + std::string(70, '0');
    // Traced cases: Grüße has 5 characters but 7 bytes, so only the OCTETS column refuses it.
    // NUMERIC(4, 2) is a SMALLINT scaled by 100: 327.674 rounds to 32767 and fits, while 327.675
    // rounds away to 32768 and fails. DECIMAL(3, 1) is held in an INTEGER, so 99999.9 becomes
    // 999999 and fits. 922337203685478 times 10000 exceeds the BIGINT maximum. 2^53+1 is odd and
    // above 2^53, so no double holds it exactly.
    const Case cases[] = {
        {Variant::fromText(std::string(32, 'x')), type("VARCHAR(32)"), nullptr},
        {Variant::fromText(text33), type("VARCHAR(32)"),
         "The value 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx' of column P has 33 characters; the column holds 32"},
        {Variant::fromText("Grüße"), type("CHAR(5)"), nullptr},  // characters, not bytes
        {Variant::fromText("Grüße"), type("VARCHAR(5) CHARACTER SET OCTETS"), "has 7 characters"},
        {Variant::fromText("abcdef"), type("CHAR(5)"), "has 6 characters; the column holds 5"},
        {Variant::fromBytes(std::string(5, '\0')), type("VARCHAR(4) CHARACTER SET OCTETS"),
         "The value of 5 bytes of column P has 5 characters; the column holds 4"},
        {Variant::fromDecimal(digits71), type("VARCHAR(64)"), "has 71 characters; the column holds 64"},
        {Variant::fromDecimal("1.500000000000000000000000000000"), type("VARCHAR(64)"), nullptr},
        {Variant::fromInt(32767), type("SMALLINT"), nullptr},
        {Variant::fromInt(-32769), type("SMALLINT"),
         "The value -32769 of column P is out of range for its column (SMALLINT)"},
        {Variant::fromInt(2147483648), type("INTEGER"), "out of range for its column (INTEGER)"},
        {Variant::fromInt(INT64_MIN), type("BIGINT"), nullptr},
        {Variant::fromDecimal("9223372036854775808"), type("BIGINT"), "out of range for its column (BIGINT)"},
        {Variant::fromDecimal(digits71), type("BIGINT"), "out of range"},
        {Variant::fromDecimal("0." + std::string(70, '0') + "1"), type("BIGINT"), nullptr},  // rounds to 0
        {Variant::fromDecimal("327.67"), type("NUMERIC(4, 2)"), nullptr},
        {Variant::fromDecimal("327.68"), type("NUMERIC(4, 2)"),
         "The value 327.68 of column P is out of range for its column (SMALLINT with 2 decimal places)"},
        {Variant::fromDecimal("327.674"), type("NUMERIC(4, 2)"), nullptr},
        {Variant::fromDecimal("327.675"), type("NUMERIC(4, 2)"), "out of range"},  // rounds away from zero
        {Variant::fromDecimal("99999.9"), type("DECIMAL(3, 1)"), nullptr},         // an INTEGER holds it
        {Variant::fromInt(922337203685478), type("NUMERIC(18, 4)"), "out of range"},
        {Variant::fromText("40000"), type("SMALLINT"), "out of range"},  // a text the engine converts
        {Variant::fromText("1e3"), type("SMALLINT"), nullptr},           // the engine's to read
        {Variant::fromDouble(32767.4), type("SMALLINT"), nullptr},
        {Variant::fromDouble(32767.5), type("SMALLINT"), "out of range"},
        {Variant::fromDouble(9223372036854775808.0), type("BIGINT"), "out of range"},
        {Variant::fromDouble(FLT_MAX), type("FLOAT"), nullptr},
        {Variant::fromDouble(-static_cast<double>(FLT_MAX) * (1 + DBL_EPSILON)), type("FLOAT"), "out of range"},
        {Variant::fromDouble(DBL_MAX), type("DOUBLE PRECISION"), nullptr},
        {Variant::fromInt((int64_t{1} << 53) + 1), type("DOUBLE PRECISION"),
         "The value 9007199254740993 of column P has more digits than the column keeps"},
        {Variant::fromDecimal("922337203685477.5807"), type("NUMERIC(18, 4)", false), "has more digits"},
        {Variant::fromDecimal("12.5"), type("NUMERIC(18, 4)", false), nullptr},
        {Variant::fromBool(true), type("CHAR(1)"), nullptr},
    };
    for (const Case& c : cases) {
        // The trace is cut to 40 characters because some values run to 71.
        SCOPED_TRACE(c.value.toText().substr(0, 40) + " into " + c.column.text);
        if (c.failure == nullptr) {
            EXPECT_NO_THROW(RequireValueFits(c.value, c.column, "P"));
            continue;
        }
        try {
            RequireValueFits(c.value, c.column, "P");
            ADD_FAILURE() << "no failure";
        } catch (const Exception& e) {
            EXPECT_NE(e.message().find(c.failure), std::string::npos) << e.message();
            // Every refusal, whether over length, out of range or losing digits, must carry the
            // same kind name.
            EXPECT_EQ(e.kindName(), "EConvertError");
        }
    }
}

namespace {

// Each failing row's message by the row it names, as one output reported it.
std::map<std::string, std::string> failuresByRow(const TMigrationOutcome& outcome) {
    std::map<std::string, std::string> out;
    for (const auto& e : outcome.errors) {
        // If two errors name the same row, the later message replaces the earlier one.
        out[e.row] = e.message;
    }
    return out;
}

}  // namespace

// The literal cases of values a column refuses, through both outputs: the file's rows load without a single
// refusal from isql, the load leaves what the database run stored, and each refused row fails in both outputs
// with the same words naming column and value.
TEST(SqlFileCheck, RowsTheColumnsRefuseFailInBothOutputsAndTheRestLoads) {
    using source::Field;
    // The fields follow the column order of CASES, so a case's column index is also its field
    // index: 1 is V, 3 is S, 10 is O and 12 is L.
    MemorySource::Table table;
    table.fields = {Field{"ID", source::adInteger, {}},     Field{"V", source::adVarWChar, {}},
                    Field{"W", source::adNumeric, {}},      Field{"S", source::adSmallInt, {}},
                    Field{"I", source::adInteger, {}},      Field{"B", source::adBigInt, {}},
                    Field{"N", source::adNumeric, {}},      Field{"F", source::adSingle, {}},
                    Field{"C", source::adChar, {}},         Field{"D", source::adDouble, {}},
                    Field{"O", source::adVarBinary, {}},    Field{"M", source::adLongVarWChar, {}},
                    Field{"L", source::adLongVarBinary, {}}};
    const Variant null;
    std::string longText;
    // The text grows past 70000 bytes, with a CRLF at every i where i % 2001 is 1000 and a NUL
    // where i % 1999 is 7. The remaining pieces carry quotes and non-ASCII characters, so the file
    // has to split the text into literals without cutting a character.
    for (int i = 0; longText.size() < 70000; ++i) {
        longText += i % 2001 == 1000 ? std::string("\r\n") : i % 1999 == 7 ? std::string(1, '\0') : "Grüße 'x' ";
    }
    std::string longBytes(70001, '\0');
    for (size_t i = 0; i < longBytes.size(); ++i) {
        // Multiplying by 7, which is odd, cycles through all 256 byte values.
        longBytes[i] = static_cast<char>(i * 7 % 256);
    }
    // One value of interest per row, and whether its row fails.
    const std::vector<std::tuple<size_t, Variant, bool>> cases = {
        {1, Variant::fromText(std::string(33, 'x')), true},
        {1, Variant::fromText("ü" + std::string(31, 'y')), false},
        {2, Variant::fromDecimal("1" + std::string(70, '0')), true},
        {2, Variant::fromDecimal("1.500000000000000000000000000000"), false},
        {3, Variant::fromInt(40000), true},
        {3, Variant::fromInt(-32768), false},
        {3, Variant::fromDouble(32767.5), true},  // rounded half away from zero, as the engine stores it
        {3, Variant::fromDouble(-32768.4), false},
        {3, Variant::fromText("40000"), true},  // a text the engine converts
        {6, Variant::fromDecimal("327.675"), true},
        {6, Variant::fromDecimal("327.674"), false},
        {4, Variant::fromInt(2147483648), true},
        {5, Variant::fromDecimal("9223372036854775808"), true},
        {5, Variant::fromDecimal("-9223372036854775808"), false},
        {6, Variant::fromDecimal("327.68"), true},
        {6, Variant::fromDecimal("-327.68"), false},
        {7, Variant::fromDouble(FLT_MAX), false},
        {7, Variant::fromDouble(3.4028236e38), true},
        {8, Variant::fromText("abcd"), true},
        {8, Variant::fromText("abc"), false},
        {9, Variant::fromInt((int64_t{1} << 53) + 1), true},
        {9, Variant::fromDouble(5e-324), false},
        {10, Variant::fromBytes(std::string("\0\1\2\3\4", 5)), true},
        {10, Variant::fromBytes(std::string("\0\1\2\3", 4)), false},
        // Longer than one literal holds: written as a BLOB made of literals, no character cut.
        {11, Variant::fromText(longText), false},
        {12, Variant::fromBytes(longBytes), false},
    };
    int64_t failing = 0;
    // Every row is all nulls except its ID and its one case. The ID is r, so ORDER BY ID and the
    // error rows follow the case order.
    for (size_t r = 0; r < cases.size(); ++r) {
        const auto& [column, value, fails] = cases[r];
        std::vector<Variant> row(table.fields.size(), null);
        row[0] = Variant::fromInt(static_cast<int64_t>(r));
        row[column] = value;
        table.rows.push_back(std::move(row));
        failing += fails ? 1 : 0;
    }
    // Both migrations get the same source and scripts, so their outcomes can be compared row by
    // row.
    auto prepare = [&](Migration& m) {
        m.memorySource({{"cases", table}});
        m.script("TABLE: CASES",
                 "CREATE TABLE CASES (\n  ID INTEGER NOT NULL,\n  V VARCHAR(32),\n  W VARCHAR(64),\n  S SMALLINT,\n"
                 "  I INTEGER,\n  B BIGINT,\n  N NUMERIC(4, 2),\n  F FLOAT,\n  C CHAR(3),\n  D DOUBLE PRECISION,\n"
                 "  O VARCHAR(4) CHARACTER SET OCTETS,\n  M BLOB SUB_TYPE TEXT,\n  L BLOB\n)");
        m.script("PUMP: (cases)",
                 "INSERT INTO CASES (ID, V, W, S, I, B, N, F, C, D, O, M, L)\nVALUES (:ID, :V, :W, :S, :I, :B, :N, "
                 ":F, :C, :D, :O, :M, :L)");
    };
    Migration direct;
    prepare(direct);
    ASSERT_EQ(direct.run(), "");
    Migration file;
    prepare(file);
    // The file is requested before CreateDatabase and IBFileName are set, so the script writes the
    // SQL that makes loaded.fdb for isql to fill.
    file.writeSqlFile("out.sql");
    file.info.CreateDatabase = true;
    file.info.IBFileName = file.folder.file("loaded.fdb");
    ASSERT_EQ(file.run(), "");
    // An empty isql output means every statement in the file loaded. A row the file counted as
    // written but the engine refused would show up here.
    EXPECT_EQ(runIsql("", file.info.OutputFileName), "") << "isql refused a row the file counted as written";

    ASSERT_EQ(direct.outcome.tables.size(), 1u);
    ASSERT_EQ(file.outcome.tables.size(), 1u);
    EXPECT_EQ(direct.outcome.tables[0].rowsFailed, failing) << direct.errorText();
    EXPECT_EQ(file.outcome.tables[0].rowsFailed, failing) << file.errorText();
    // Failed rows are left out of the file, so the written count is the number of cases minus the
    // expected failures.
    EXPECT_EQ(file.outcome.tables[0].rowsWritten, static_cast<int64_t>(cases.size()) - failing);
    const std::string all = "SELECT * FROM CASES ORDER BY ID";
    const Rows stored = direct.rows(all);
    // The loaded database is read in dialect 3 with the same query and must hold exactly the rows
    // the direct run stored.
    EXPECT_EQ(readRows(file.info.IBFileName, 3, all), stored);
    EXPECT_EQ(static_cast<int64_t>(stored.size()), file.outcome.tables[0].rowsWritten);

    // The same rows fail, in the same words, each naming column and value.
    const auto directFailures = failuresByRow(direct.outcome);
    const auto fileFailures = failuresByRow(file.outcome);
    // The maps must match in size and in every key, so neither output may fail a row the other
    // wrote.
    ASSERT_EQ(fileFailures.size(), directFailures.size());
    for (const auto& [row, message] : directFailures) {
        SCOPED_TRACE(row);
        ASSERT_EQ(fileFailures.count(row), 1u);
        EXPECT_EQ(fileFailures.at(row), message);
    }
}

// A table whose columns the file cannot tell is said so once, and its rows go as they are: no check is invented.
TEST(SqlFileCheck, ATableTheFileDidNotMakeIsNamedAndItsRowsWrittenUnchecked) {
    using source::Field;
    // Row 1's 40 characters would not fit EDITED's original VARCHAR(32), so writing that row shows
    // no check was applied.
    MemorySource::Table table;
    table.fields = {Field{"ID", source::adInteger, {}}, Field{"V", source::adVarWChar, {}}};
    table.rows = {{Variant::fromInt(1), Variant::fromText(std::string(40, 'x'))},
                  {Variant::fromInt(2), Variant::fromText("y")}};
    Migration m;
    // Both source tables carry the same two rows. Only their target tables differ.
    m.memorySource({{"kept", table}, {"edited", table}});
    m.writeSqlFile("out.sql");
    m.script("TABLE: EDITED", "CREATE TABLE EDITED (ID INTEGER, V VARCHAR(32))");
    // Retyping V is the ALTER TABLE that stops the check for EDITED.
    m.script("TABLE: EDITED2", "ALTER TABLE EDITED ALTER V TYPE VARCHAR(64)");
    // No script creates KEPT, so the file cannot know its columns.
    m.script("PUMP: (kept)", "INSERT INTO KEPT (ID, V) VALUES (:ID, :V)");
    m.script("PUMP: (edited)", "INSERT INTO EDITED (ID, V) VALUES (:ID, :V)");
    ASSERT_EQ(m.run(), "");
    EXPECT_EQ(m.errorText(), "");
    ASSERT_EQ(m.outcome.tables.size(), 2u);
    for (const auto& t : m.outcome.tables) {
        // Both rows of each table are written, including the 40-character one.
        EXPECT_EQ(t.rowsWritten, 2) << t.table;
    }
    const std::string notes = join(m.feedback, "\n");
    // The note names the source table, kept, while the reason names the target table, KEPT.
    EXPECT_NE(notes.find("Note: the SQL file does not check the values of table kept against its columns (the file "
                         "makes no table KEPT before its rows)"),
              std::string::npos)
        << notes;
    EXPECT_NE(notes.find("table edited against its columns (an ALTER TABLE statement changes its columns)"),
              std::string::npos)
        << notes;
}
