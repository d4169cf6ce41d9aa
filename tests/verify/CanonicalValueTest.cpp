// The canonical form of single values: a source value and the target's text of the same value must give the
// same bytes, and different values different bytes, for each kind of target column.

#include <gtest/gtest.h>

#include "core/Exception.h"
#include "core/Json.h"
#include "source/AdoTypes.h"
#include "verify/CanonicalValue.h"
#include "verify/VerifyOutcome.h"

using namespace tessel;
using source::DateTime;
using source::Variant;

namespace {

// RDB$FIELD_TYPE numbers of the columns below.
TTargetColumn column(int type, int scale = 0, int subType = 0, int charSet = 4) {
    return {"C", type, scale, subType, charSet};
}
const TTargetColumn kNumeric18_4 = column(16, -4);
const TTargetColumn kInteger = column(8);
const TTargetColumn kDouble = column(27);
const TTargetColumn kDialect1Numeric = column(27, -2);
const TTargetColumn kVarChar = column(37);
const TTargetColumn kChar = column(14);
const TTargetColumn kTimestamp = column(35);
const TTargetColumn kDate = column(12);
const TTargetColumn kTime = column(13);
const TTargetColumn kBinaryBlob = column(261, 0, 0, 0);
const TTargetColumn kOctetsChar = column(14, 0, 0, 1);
const TTargetColumn kBooleanType = column(23);

std::string sourceBytes(const TTargetColumn& target, int adoType, const Variant& value,
                        const std::string* rule = nullptr) {
    std::string out;
    if (!TColumnCanon(target, adoType, rule).appendSource(value, out)) {
        return "<null>";
    }
    return out;
}

std::string targetBytes(const TTargetColumn& target, int adoType, std::string_view text) {
    std::string out;
    TColumnCanon(target, adoType, nullptr).appendTarget(text, out);
    return out;
}

DateTime stamp(int microsecond) {
    return {2024, 2, 29, 13, 45, 7, microsecond};
}

struct Case {
    const char* name;
    TTargetColumn target;
    int adoType;
    Variant source;
    std::string targetText;  // as the client reads the value back
};

class SameValue : public ::testing::TestWithParam<Case> {};

TEST_P(SameValue, GivesTheSameBytesOnBothSides) {
    const Case& c = GetParam();
    EXPECT_EQ(sourceBytes(c.target, c.adoType, c.source), targetBytes(c.target, c.adoType, c.targetText));
}

INSTANTIATE_TEST_SUITE_P(
    Verify, SameValue,
    ::testing::Values(
        Case{"DecimalAtTheTargetsScale", kNumeric18_4, source::adNumeric, Variant::fromDecimal("12.5"), "12.5000"},
        Case{"IntegerInAScaledColumn", kNumeric18_4, source::adInteger, Variant::fromInt(-7), "-7.0000"},
        Case{"NegativeZero", kNumeric18_4, source::adNumeric, Variant::fromDecimal("-0.00"), "0.0000"},
        // More digits than the column's scale: rounded half away from zero, as the engine stores them.
        Case{"DecimalRoundedUp", kNumeric18_4, source::adNumeric, Variant::fromDecimal("-9.99995"), "-10.0000"},
        Case{"DecimalRoundedDown", kNumeric18_4, source::adNumeric, Variant::fromDecimal("0.12344999"), "0.1234"},
        Case{"DecimalIntoInteger", kInteger, source::adNumeric, Variant::fromDecimal("-2.5"), "-3"},
        Case{"TextWithAnExponent", kNumeric18_4, source::adVarChar, Variant::fromText("1.5e3"), "1500.0000"},
        Case{"DoubleRoundedToTheScale", kNumeric18_4, source::adDouble, Variant::fromDouble(0.1), "0.1000"},
        Case{"BooleanValueInAnInteger", kInteger, source::adInteger, Variant::fromBool(true), "1"},
        // Wider than 18 digits: the exact decimal kept as text, or as BIGINT.
        Case{"WideDecimalAsText", kVarChar, source::adNumeric, Variant::fromDecimal("123456789012345678901234.5000"),
             "123456789012345678901234.5"},
        Case{"UnsignedBigIntAsText", kVarChar, source::adUnsignedBigInt, Variant::fromDecimal("18446744073709551615"),
             "18446744073709551615"},
        Case{"UnsignedBigIntAsBigInt", column(16), source::adUnsignedBigInt, Variant::fromInt(9007199254740993),
             "9007199254740993"},
        Case{"DoubleInAText", kVarChar, source::adDouble, Variant::fromDouble(0.15), "1.500000000000000e-01"},
        Case{"DoubleShortest", kDouble, source::adDouble, Variant::fromDouble(0.1), "0.1"},
        Case{"DecimalIntoDouble", kDouble, source::adNumeric, Variant::fromDecimal("32.38"), "32.38"},
        Case{"Dialect1NumericRounded", kDialect1Numeric, source::adNumeric, Variant::fromDecimal("12.34"),
             "12.339999999999999"},
        Case{"SingleFromDouble", column(10), source::adSingle, Variant::fromDouble(0.1f), "0.1"},
        Case{"CharPadding", kChar, source::adChar, Variant::fromText("ab  "), "ab"},
        Case{"TimestampCutNotRounded", kTimestamp, source::adDBTimeStamp, Variant::fromDateTime(stamp(123999)),
             "2024-02-29 13:45:07.1239"},
        Case{"TimestampWithoutFraction", kTimestamp, source::adDBTimeStamp, Variant::fromDateTime(stamp(99)),
             "2024-02-29 13:45:07"},
        Case{"DateDropsTheTime", kDate, source::adDBTimeStamp, Variant::fromDateTime(stamp(0)), "2024-02-29"},
        Case{"TimeDropsTheDate", kTime, source::adDBTime, Variant::fromDateTime(stamp(500)), "13:45:07.0005"},
        Case{"TextIntoTimestamp", kTimestamp, source::adVarChar, Variant::fromText("2024-02-29T13:45"),
             "2024-02-29 13:45:00"},
        Case{"BytesWhole", kBinaryBlob, source::adLongVarBinary, Variant::fromBytes(std::string("\0\xff ", 3)),
             std::string("\0\xff ", 3)},
        Case{"OctetsPadding", kOctetsChar, source::adBinary, Variant::fromBytes(std::string("ab\0", 3)), "ab"},
        Case{"BooleanType", kBooleanType, source::adInteger, Variant::fromBool(false), "False"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Canonical, DifferentValuesStayDifferent) {
    // NULL is not the empty text, a cut fraction is not the next one, a blank inside a VARCHAR counts.
    EXPECT_NE(sourceBytes(kVarChar, source::adVarChar, Variant::null()), targetBytes(kVarChar, source::adVarChar, ""));
    EXPECT_NE(sourceBytes(kTimestamp, source::adDBTimeStamp, Variant::fromDateTime(stamp(123999))),
              targetBytes(kTimestamp, source::adDBTimeStamp, "2024-02-29 13:45:07.1240"));
    EXPECT_NE(sourceBytes(kVarChar, source::adVarChar, Variant::fromText("ab ")),
              targetBytes(kVarChar, source::adVarChar, "ab"));
    EXPECT_NE(sourceBytes(kNumeric18_4, source::adNumeric, Variant::fromDecimal("12.50005")),
              targetBytes(kNumeric18_4, source::adNumeric, "12.5000"));
    // A text column fed from a text column keeps its zeros: "1.50" is not "1.5" there.
    EXPECT_NE(sourceBytes(kVarChar, source::adVarChar, Variant::fromText("1.50")),
              targetBytes(kVarChar, source::adVarChar, "1.5"));
}

TEST(Canonical, BooleanColumnsAndRulesAsThePumpWritesThem) {
    const std::string truthy = "Yes";
    const std::string falsy = "false";
    const std::string zero = "0";
    // A Boolean source column arrives as "1"/"0" in CHAR(1); a NULL stays NULL unless a rule gives it a value.
    EXPECT_EQ(sourceBytes(kChar, source::adBoolean, Variant::fromBool(true)), "1");
    EXPECT_EQ(sourceBytes(kChar, source::adBoolean, Variant::fromInt(-1)), "1");
    EXPECT_EQ(sourceBytes(kChar, source::adBoolean, Variant::null()), "<null>");
    EXPECT_EQ(sourceBytes(kChar, source::adBoolean, Variant::null(), &truthy), "1");
    EXPECT_EQ(sourceBytes(kChar, source::adBoolean, Variant::null(), &falsy), "0");
    // Another column's NULL takes the rule's text as the target column reads it.
    EXPECT_EQ(sourceBytes(kNumeric18_4, source::adNumeric, Variant::null(), &zero),
              targetBytes(kNumeric18_4, source::adNumeric, "0.0000"));
    EXPECT_EQ(sourceBytes(kVarChar, source::adVarChar, Variant::null(), &truthy), "Yes");
    // Without a rule a NULL stays NULL; a value never takes the rule.
    EXPECT_EQ(sourceBytes(kVarChar, source::adVarChar, Variant::null()), "<null>");
    EXPECT_EQ(sourceBytes(kVarChar, source::adVarChar, Variant::fromText(""), &truthy), "");
}

TEST(Canonical, UnknownTargetTypeNamesTheColumn) {
    try {
        TColumnCanon(column(9), source::adInteger, nullptr);
        FAIL() << "a QUAD column was accepted";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("C"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("(9)"), std::string::npos);
    }
}

TEST(Canonical, JsonStringsEscapeEverythingThatWouldBreakThem) {
    std::string out;
    AppendJsonString(out, std::string("a\"b\\c\nd\x01\x7f\0", 10) + "é" + "\xff" + "\xed\xa0\x80");
    EXPECT_EQ(out, "\"a\\\"b\\\\c\\nd\\u0001\\u007f\\u0000é\\ufffd\\ufffd\\ufffd\\ufffd\"");
}

// A hostile value or name cannot break the table's lines or reach the terminal as an escape sequence.
TEST(Canonical, OutcomeTextShowsControlCharactersEscaped) {
    TVerifyOutcome outcome;
    TTableVerification table;
    table.table = "t\x1b[2J";
    table.columns = {"NOTE"};
    table.keyColumns = {"NOTE"};
    table.sourceRows = 1;
    table.differingKeys = 1;
    table.differences.push_back({"NOTE=a\nb", TRowDifference::Values{std::string("a\nb")}, std::nullopt, 1, 0});
    outcome.tables.push_back(table);
    const std::string text = outcome.textTable();
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    EXPECT_NE(text.find("t\\x1b[2J: 1 differing row\n"), std::string::npos) << text;
    EXPECT_NE(text.find("NOTE=a\\nb: only in the source\n    NOTE: \"a\\nb\""), std::string::npos) << text;
    EXPECT_FALSE(outcome.ok());
}

}  // namespace
