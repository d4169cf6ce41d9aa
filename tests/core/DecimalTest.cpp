#include <gtest/gtest.h>

#include <limits>

#include "core/Decimal.h"

using tessel::Decimal;

namespace {

struct ParseCase {
    const char* text;
    const char* canonical;  // nullptr: not a decimal
};

std::string canonical(const char* text) {
    auto d = Decimal::parse(text);
    return d ? d->toString() : "<none>";
}

}  // namespace

TEST(Decimal, ParsesPlainDecimalsOnly) {
    const ParseCase cases[] = {
        {"12.5", "12.5"}, {"-12.50", "-12.50"}, {"+.5", "0.5"},  {"-.5", "-0.5"}, {"7.", "7"},   {"-0.00", "0.00"},
        {"007", "007"},   {"", nullptr},        {"-", nullptr},  {".", nullptr},  {"1e5", nullptr}, {" 1", nullptr},
        {"1.2.3", nullptr}, {"1,5", nullptr},   {"--1", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(canonical(c.text), c.canonical ? c.canonical : "<none>") << c.text;
    }
}

TEST(Decimal, ScalesToAnEighteenDigitMantissa) {
    struct Case {
        const char* text;
        bool fits;
        int64_t mantissa;
        int scale;
    };
    const Case cases[] = {
        {"12.50", true, 125, 1},
        {"-0.0001", true, -1, 4},
        {"999999999999999999", true, 999999999999999999, 0},
        {"-99999999999999999.9", true, -999999999999999999, 1},
        {"1000000000000000000", false, 0, 0},      // 19 digits
        {"0.0000000000000000001", false, 0, 0},    // scale 19
        {"000000000000000000001.5", true, 15, 1},  // leading zeros do not count
    };
    for (const auto& c : cases) {
        int64_t mantissa = 0;
        int scale = 0;
        ASSERT_EQ(Decimal::parse(c.text)->toScaled(mantissa, scale), c.fits) << c.text;
        if (c.fits) {
            EXPECT_EQ(mantissa, c.mantissa) << c.text;
            EXPECT_EQ(scale, c.scale) << c.text;
        }
    }
}

TEST(Decimal, ComparesByValue) {
    EXPECT_EQ(tessel::compareDecimalTexts("1.50", "01.5"), 0);
    EXPECT_EQ(tessel::compareDecimalTexts("-0", "0.000"), 0);
    EXPECT_EQ(tessel::compareDecimalTexts("-2", "-10"), 1);
    EXPECT_EQ(tessel::compareDecimalTexts("9.99", "10"), -1);
    EXPECT_EQ(tessel::compareDecimalTexts("0.12", "0.112"), 1);
    EXPECT_EQ(tessel::compareDecimalTexts("abc", "-1"), -1);
}

TEST(Decimal, FormatsScaledMagnitudes) {
    auto scaled = [](bool negative, unsigned __int128 magnitude, int scale, bool trim) {
        std::string out;
        Decimal::appendScaled(out, negative, magnitude, scale, trim);
        return out;
    };
    EXPECT_EQ(scaled(false, 123456, 4, false), "12.3456");
    EXPECT_EQ(scaled(true, 5, 3, false), "-0.005");
    EXPECT_EQ(scaled(false, 150000, 4, true), "15");
    EXPECT_EQ(scaled(true, 0, 2, true), "0");
    const unsigned __int128 max = std::numeric_limits<unsigned __int128>::max();
    EXPECT_EQ(scaled(false, max, 0, false), "340282366920938463463374607431768211455");
    EXPECT_EQ(scaled(false, 1, 40, false).size(), 42u);  // "0." and 40 digits
}
