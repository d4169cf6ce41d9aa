#include <gtest/gtest.h>

#include "convert/ColumnTypes.h"
#include "core/Exception.h"

using namespace tessel;
using namespace tessel::source;

namespace {

Column makeColumn(int type, int attributes = adColNullable, int64_t size = 0, int precision = 0, int scale = 0) {
    Column c;
    c.name = "C";
    c.type = type;
    c.attributes = attributes;
    c.definedSize = size;
    c.precision = precision;
    c.numericScale = scale;
    return c;
}

struct TypeCase {
    int type;
    int attributes;
    int64_t size;
    int precision;
    int scale;
    const char* dialect1;
    const char* dialect3;
};

TEST(ColumnTypeText, MapsEveryTypeInBothDialects) {
    const TypeCase cases[] = {
        {adSmallInt, 0, 0, 0, 0, "SMALLINT", "SMALLINT"},
        {adTinyInt, 0, 0, 0, 0, "SMALLINT", "SMALLINT"},
        {adUnsignedTinyInt, 0, 0, 0, 0, "SMALLINT", "SMALLINT"},
        {adInteger, 0, 0, 0, 0, "INTEGER", "INTEGER"},
        {adBigInt, 0, 0, 0, 0, "NUMERIC(18, 0)", "BIGINT"},
        {adSingle, 0, 0, 0, 0, "FLOAT", "FLOAT"},
        {adDouble, 0, 0, 0, 0, "DOUBLE PRECISION", "DOUBLE PRECISION"},
        {adCurrency, 0, 0, 0, 0, "NUMERIC(18, 4)", "NUMERIC(18, 4)"},
        {adDate, 0, 0, 0, 0, "DATE", "TIMESTAMP"},
        {adDBDate, 0, 0, 0, 0, "DATE", "DATE"},
        {adDBTime, 0, 0, 0, 0, "DATE", "TIME"},
        {adDBTimeStamp, 0, 0, 0, 0, "DATE", "TIMESTAMP"},
        {adChar, adColFixed, 10, 0, 0, "CHAR(10)", "CHAR(10)"},
        {adWChar, 0, 12, 0, 0, "VARCHAR(12)", "VARCHAR(12)"},
        {adBSTR, adColFixed, 3, 0, 0, "CHAR(3)", "CHAR(3)"},
        {adVarChar, adColFixed, 40, 0, 0, "VARCHAR(40)", "VARCHAR(40)"},  // the fixed bit does not matter
        {adVarWChar, 0, 255, 0, 0, "VARCHAR(255)", "VARCHAR(255)"},
        {adBoolean, 0, 0, 0, 0, "CHAR(1)", "CHAR(1)"},
        {adDecimal, 0, 0, 12, 2, "DECIMAL(12, 2)", "DECIMAL(12, 2)"},
        {adNumeric, 0, 0, 18, 0, "NUMERIC(18, 0)", "NUMERIC(18, 0)"},
        {adGUID, 0, 0, 0, 0, "CHAR(38)", "CHAR(38)"},
        {adBinary, 0, 0, 0, 0, "BLOB", "BLOB"},
        {adLongVarBinary, 0, 0, 0, 0, "BLOB", "BLOB"},
        {adLongVarChar, 0, 0, 0, 0, "BLOB SUB_TYPE TEXT", "BLOB SUB_TYPE TEXT"},
        {adLongVarWChar, 0, 0, 0, 0, "BLOB SUB_TYPE TEXT", "BLOB SUB_TYPE TEXT"},
    };
    for (const auto& c : cases) {
        Column column = makeColumn(c.type, c.attributes, c.size, c.precision, c.scale);
        EXPECT_EQ(ColumnTypeText(column, "T", {false, false}), c.dialect1) << DataTypeName(c.type);
        EXPECT_EQ(ColumnTypeText(column, "T", {true, false}), c.dialect3) << DataTypeName(c.type);
    }
    EXPECT_EQ(ColumnTypeText(makeColumn(adGUID), "T", {true, true}), "GUID");
}

TEST(ColumnTypeText, UnsupportedTypesNameTypeColumnAndTable) {
    struct Case {
        int type;
        const char* message;
    } cases[] = {
        {adVarBinary, "Unsupported data type VarBinary (204) in column C of table Emp"},
        {adUnsignedSmallInt, "Unsupported data type UnsignedSmallInt (18) in column C of table Emp"},
        {adVariant, "Unsupported data type Variant (12) in column C of table Emp"},
        {1, "Unsupported data type Unknown (1) in column C of table Emp"},
    };
    for (const auto& c : cases) {
        try {
            ColumnTypeText(makeColumn(c.type), "Emp", {true, true});
            ADD_FAILURE() << "no failure for " << c.type;
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

TEST(ColumnTypeText, NullClauseFollowsTheNullableBit) {
    EXPECT_EQ(NullClause(makeColumn(adInteger, adColNullable)), "");
    EXPECT_EQ(NullClause(makeColumn(adInteger, 0)), " NOT NULL");
    EXPECT_EQ(NullClause(makeColumn(adChar, adColFixed)), " NOT NULL");
}

TEST(DefaultClause, QueryIsBuiltFromQuotedNames) {
    EXPECT_EQ(DefaultQueryText("O'Brien", "Note"),
              "select text from syscomments where id = (  select cdefault   from syscolumns   where id = (    "
              "select id     from sysobjects     where name = 'O''Brien'    and xtype = 'U'  )  and name = 'Note')");
}

TEST(DefaultClause, StoredTextsGiveTheirClause) {
    struct Case {
        const char* stored;
        int type;
        const char* clause;
    } cases[] = {
        {"(getdate())", adDBTimeStamp, " DEFAULT 'NOW' "},
        {"(GetDate())", adDate, " DEFAULT 'NOW' "},
        {"((0))", adInteger, " DEFAULT 0 "},
        {"((1.5))", adNumeric, " DEFAULT 1.5 "},
        {"('abc')", adVarChar, " DEFAULT 'abc' "},
        {"((0))", adVarChar, " DEFAULT '0' "},
        {"CREATE DEFAULT dflt AS 5", adInteger, " DEFAULT 5 "},
        {"create default dflt as 'x y'", adVarWChar, " DEFAULT 'x y' "},
        {"", adInteger, ""},
        {"()", adInteger, ""},
        // Stored literals are unquoted once: their doubled quotes stay single in the value.
        {"('it''s')", adVarChar, " DEFAULT 'it''s' "},
        {"(N'Größe')", adVarWChar, " DEFAULT 'Größe' "},
        // Capital AS inside a value is no bound default.
        {"('CASH')", adVarChar, " DEFAULT 'CASH' "},
        {"('BASIC AS USUAL')", adChar, " DEFAULT 'BASIC AS USUAL' "},
        // Other types that are not numeric are quoted once, not twice.
        {"('2020-01-31')", adDBTimeStamp, " DEFAULT '2020-01-31' "},
        {"((1))", adBoolean, " DEFAULT '1' "},
        // A numeric column's default stands raw only when it is a number; other source text becomes a literal,
        // line breaks and all, so that it can end neither the statement nor a line of the script file.
        {"((-2.5e3))", adDouble, " DEFAULT -2.5e3 "},
        {"(0 ;\n/* KEY: (T) */\nDELETE FROM T)", adInteger, " DEFAULT '0 ;\n/* KEY: (T) */\nDELETE FROM T' "},
        {"('x;\n/* KEY: (T) */')", adVarChar, " DEFAULT 'x;\n/* KEY: (T) */' "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DefaultClauseFromText(c.stored, c.type), c.clause) << c.stored;
    }
}

TEST(DataTypeName, NamesKnownAndUnknownNumbers) {
    EXPECT_EQ(DataTypeName(adBigInt), "BigInt (20)");
    EXPECT_EQ(DataTypeName(adVarBinary), "VarBinary (204)");
    EXPECT_EQ(DataTypeName(adDBTimeStamp), "DBTimeStamp (135)");
    EXPECT_EQ(DataTypeName(1), "Unknown (1)");
}

}  // namespace

TEST(ColumnTypeText, ExtendedMappingGivesTheRefusedTypesAnExactHome) {
    struct Case {
        Column column;
        const char* dialect1;
        const char* dialect3;
    };
    const Case cases[] = {
        {makeColumn(adUnsignedSmallInt), "INTEGER", "INTEGER"},
        {makeColumn(adUnsignedInt), "NUMERIC(18, 0)", "BIGINT"},
        {makeColumn(adBigInt), "NUMERIC(18, 0)", "BIGINT"},
        // 2^64 - 1 has 20 digits: text with room for them, a sign and a point.
        {makeColumn(adUnsignedBigInt), "VARCHAR(22)", "VARCHAR(22)"},
        {makeColumn(adVarBinary, adColNullable, 16), "VARCHAR(16) CHARACTER SET OCTETS",
         "VARCHAR(16) CHARACTER SET OCTETS"},
        {makeColumn(adBinary, adColNullable, 32765), "VARCHAR(32765) CHARACTER SET OCTETS",
         "VARCHAR(32765) CHARACTER SET OCTETS"},
        {makeColumn(adVarBinary, adColNullable, 32766), "BLOB", "BLOB"},
        {makeColumn(adVarBinary, adColNullable, 0), "BLOB", "BLOB"},
        {makeColumn(adNumeric, adColNullable, 0, 18, 4), "NUMERIC(18, 4)", "NUMERIC(18, 4)"},
        {makeColumn(adNumeric, adColNullable, 0, 38, 10), "VARCHAR(40)", "VARCHAR(40)"},
        {makeColumn(adDecimal, adColNullable, 0, 19, 0), "VARCHAR(21)", "VARCHAR(21)"},
        {makeColumn(adNumeric, adColNullable, 0, 38, 38), "VARCHAR(41)", "VARCHAR(41)"},  // "-0." and 38 digits
        {makeColumn(adNumeric, adColNullable, 0, 0, 0), "VARCHAR(64)", "VARCHAR(64)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ColumnTypeText(c.column, "T", {false, false, true}), c.dialect1) << DataTypeName(c.column.type);
        EXPECT_EQ(ColumnTypeText(c.column, "T", {true, false, true}), c.dialect3) << DataTypeName(c.column.type);
    }
    EXPECT_EQ(DecimalTextWidth(makeColumn(adNumeric, adColNullable, 0, 38, 10), {true, false, true}), 40);
    EXPECT_EQ(DecimalTextWidth(makeColumn(adNumeric, adColNullable, 0, 18, 2), {true, false, true}), 0);

    // Without the option a stored migration keeps its old types and refusals.
    EXPECT_EQ(ColumnTypeText(makeColumn(adNumeric, adColNullable, 0, 38, 10), "T", {true, false, false}),
              "NUMERIC(38, 10)");
    EXPECT_EQ(ColumnTypeText(makeColumn(adBinary, adColNullable, 16), "T", {true, false, false}), "BLOB");
    EXPECT_EQ(DecimalTextWidth(makeColumn(adNumeric, adColNullable, 0, 38, 10), {true, false, false}), 0);
    EXPECT_THROW(ColumnTypeText(makeColumn(adUnsignedBigInt), "T", {true, false, false}), Exception);
}
