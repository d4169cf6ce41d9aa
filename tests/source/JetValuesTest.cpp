// Decoding of raw Jet values and parsing of the statements a Jet file answers.

#include <gtest/gtest.h>

#include "source/SimpleStatement.h"
#include "source/SourceError.h"
#include "source/jet/JetValues.h"

using namespace tessel::source;
using namespace tessel::source::jet;

namespace {

// Each raw value holds the amount times 10,000, and the text keeps only the fraction digits
// needed: 140000 is 14.0000 and prints "14", 98000 prints "9.8", and 1 prints "0.0001". The two
// 64-bit extremes check the ends of the range, INT64_MIN having no positive 64-bit counterpart.
TEST(JetValues, CurrencyIsExactDecimalText) {
    const std::pair<int64_t, const char*> cases[] = {
        {140000, "14"},
        {98000, "9.8"},
        {1, "0.0001"},
        {-12345, "-1.2345"},
        {0, "0"},
        {INT64_MAX, "922337203685477.5807"},
        {INT64_MIN, "-922337203685477.5808"},
    };
    for (const auto& [raw, expected] : cases) {
        std::string out;
        appendCurrency(out, raw);
        // The raw value is streamed after a failure so the failing case is named in the output.
        EXPECT_EQ(out, expected) << raw;
    }
}

TEST(JetValues, NumericAndGuidFromRawBytes) {
    // Sign byte, then four little-endian words, most significant first: 2^32 + 5 = 4294967301.
    std::string bytes(17, '\0');
    // A sign byte of 0x80 makes the number negative. The words are bytes 1-4, 5-8, 9-12 and 13-16,
    // each little-endian. Byte 9 is the low byte of the third word, worth 2^32, and byte 13 is the
    // low byte of the last word.
    bytes[0] = '\x80';
    bytes[9] = 1;
    bytes[13] = 5;
    std::string out;
    // With scale 3 the integer 4294967301 becomes 4294967.301, and the sign byte adds the minus.
    appendNumeric(out, bytes, 3);
    EXPECT_EQ(out, "-4294967.301");
    out.clear();
    // Zero keeps its scale digits and a leading zero, so scale 2 gives "0.00" and not "0" or
    // ".00".
    appendNumeric(out, std::string(17, '\0'), 2);
    EXPECT_EQ(out, "0.00");
    // 28 digits do not fit a double, nor a 64-bit integer.
    std::string big(17, '\xff');
    // Only the sign byte is cleared, so the value is positive and every word is 0xFFFFFFFF: 2^128
    // - 1, the 39-digit number below.
    big[0] = 0;
    out.clear();
    appendNumeric(out, big, 0);
    EXPECT_EQ(out, "340282366920938463463374607431768211455");

    // The first three groups are stored little-endian (4, 2 and 2 bytes reversed) and the last
    // eight bytes in order. The hex comes out uppercase between braces.
    const char guid[] = "\x78\x56\x34\x12\x34\x12\x78\x56\x9a\xbc\xde\xf0\x01\x02\x03\x04";
    out.clear();
    // The view is cut at 16 bytes so the literal's terminating NUL is not passed on.
    appendGuid(out, std::string_view(guid, 16));
    EXPECT_EQ(out, "{12345678-1234-5678-9ABC-DEF001020304}");
}

TEST(SimpleStatement, ParsesTheShapesTheSystemSends) {
    struct Case {
        const char* text;
        SimpleStatement::Kind kind;
        const char* table;
        const char* column;
        bool noRows;
    };
    // The cases cover case-insensitive keywords, bracketed names with a blank, "]]" standing for
    // one "]" inside brackets, and WHERE 0=1 surrounded by spaces, parentheses, CR LF and a
    // trailing semicolon (all setting noRows). They also cover a bare non-ASCII name and MAX over
    // one bracketed column.
    const Case cases[] = {
        {"SELECT * FROM Orders", SimpleStatement::Kind::SelectAll, "Orders", "", false},
        {"select * from [Order Details]", SimpleStatement::Kind::SelectAll, "Order Details", "", false},
        {"SELECT * FROM [Order Details] WHERE 0=1", SimpleStatement::Kind::SelectAll, "Order Details", "", true},
        {"  SELECT *\r\nFROM [a]]b] where ( 0 = 1 ) ; ", SimpleStatement::Kind::SelectAll, "a]b", "", true},
        {"SELECT * FROM Umsätze", SimpleStatement::Kind::SelectAll, "Umsätze", "", false},
        {"SELECT MAX([OrderID]) FROM [Orders]", SimpleStatement::Kind::Maximum, "Orders", "OrderID", false},
        {"SELECT max( Order ID ) FROM x", SimpleStatement::Kind::Maximum, "", "", false},  // invalid: bare blank
    };
    for (const auto& c : cases) {
        // An empty table name marks a case that must be refused rather than parsed.
        if (std::string(c.table).empty()) {
            EXPECT_THROW(requireSimpleStatement(c.text, BareNames::Identifier, "a Jet file"), SourceError) << c.text;
            continue;
        }
        SimpleStatement s = requireSimpleStatement(c.text, BareNames::Identifier, "a Jet file");
        EXPECT_EQ(s.kind, c.kind) << c.text;
        EXPECT_EQ(s.table, c.table) << c.text;
        EXPECT_EQ(s.column, c.column) << c.text;
        EXPECT_EQ(s.noRows, c.noRows) << c.text;
    }
    // Each of these must be refused: empty or cut-off text, FROM run into the name, an unclosed
    // bracket, a WHERE other than exactly 0=1, an ORDER BY, and a column list instead of "*".
    for (const char* bad : {"", "SELECT", "SELECT * FROM", "SELECT * FROMOrders", "SELECT * FROM [open",
                            "SELECT * FROM t WHERE 0=10", "SELECT * FROM t ORDER BY x", "SELECT a, b FROM t"}) {
        EXPECT_THROW(requireSimpleStatement(bad, BareNames::Identifier, "a Jet file"), SourceError) << bad;
    }
}

// MAX as the file backends compute it: NULLs left out, each kind by its value.
TEST(Maximum, OrdersEachKindByValue) {
    // NULLs are skipped, and decimals compare by value, so "10" beats "9.99". Text compares
    // without regard to case: "C" wins, although 'b' sorts after 'C' in byte order. Date-times
    // differ only in their last field, and offering only NULL leaves NULL.
    const std::vector<std::pair<std::vector<Variant>, Variant>> cases = {
        {{Variant::null(), Variant::fromInt(-5), Variant::fromInt(3), Variant::null()}, Variant::fromInt(3)},
        {{Variant::fromDecimal("9.99"), Variant::fromDecimal("10"), Variant::fromDecimal("-11")},
         Variant::fromDecimal("10")},
        {{Variant::fromText("b"), Variant::fromText("C"), Variant::fromText("a")}, Variant::fromText("C")},
        {{Variant::fromDateTime({2020, 1, 2, 0, 0, 0, 1}), Variant::fromDateTime({2020, 1, 2, 0, 0, 0, 0})},
         Variant::fromDateTime({2020, 1, 2, 0, 0, 0, 1})},
        {{Variant::fromDouble(1.5), Variant::fromDouble(-1e300)}, Variant::fromDouble(1.5)},
        {{Variant::null()}, Variant::null()},
    };
    for (const auto& [values, expected] : cases) {
        // A fresh Maximum for each case, so no earlier case's values carry over.
        Maximum maximum;
        for (const auto& v : values) {
            maximum.offer(v);
        }
        // Whatever the values, the result is one row with one field named "Expr1000".
        auto rows = maximum.rowSet(adInteger);
        ASSERT_FALSE(rows->eof());
        EXPECT_EQ(rows->field(size_t{0}).name, "Expr1000");
        EXPECT_EQ(rows->field(size_t{0}).value, expected) << expected.toText();
        rows->moveNext();
        EXPECT_TRUE(rows->eof());
    }
}

}  // namespace
