#include <gtest/gtest.h>

#include "core/Exception.h"
#include "source/ConnectionText.h"
#include "source/Variant.h"

using namespace tessel::source;

TEST(Variant, TextInRegionalConventions) {
    EXPECT_EQ(Variant().toText(), "");
    EXPECT_EQ(Variant::fromInt(-42).toText(), "-42");
    EXPECT_EQ(Variant::fromDecimal("12345678901234.5678").toText(), "12345678901234.5678");
    EXPECT_EQ(Variant::fromDouble(0.15).toText(), "0.15");
    EXPECT_EQ(Variant::fromBool(true).toText(), "True");
    EXPECT_EQ(Variant::fromDateTime({1996, 7, 4, 0, 0, 0, 0}).toText(), "1996-07-04");
    EXPECT_EQ(Variant::fromDateTime({1996, 7, 4, 13, 45, 0, 0}).toText(), "1996-07-04 13:45:00");
}

TEST(Variant, OleDatesRoundTrip) {
    // 1996-07-04 13:45 is day 35250 and 13.75 hours.
    DateTime d = dateTimeFromOleDate(35250 + 13.75 / 24);
    EXPECT_EQ(d, (DateTime{1996, 7, 4, 13, 45, 0, 0}));
    EXPECT_EQ(dateTimeFromOleDate(0), (DateTime{1899, 12, 30, 0, 0, 0, 0}));
    EXPECT_EQ(dateTimeFromOleDate(-1.25), (DateTime{1899, 12, 29, 6, 0, 0, 0}));
    EXPECT_EQ(dateTimeFromOleDate(2958465), (DateTime{9999, 12, 31, 0, 0, 0, 0}));
    EXPECT_DOUBLE_EQ(oleDateFromDateTime({1899, 12, 29, 6, 0, 0, 0}), -1.25);
}

TEST(Variant, StorageIsReusedAcrossKinds) {
    Variant v;
    v.setText("abc");
    v.setInt(7);
    EXPECT_EQ(v.kind(), Variant::Kind::Integer);
    EXPECT_EQ(v.toInt(), 7);
    v.setNull();
    EXPECT_TRUE(v.isNull());
    EXPECT_THROW(Variant::fromText("x1").toInt(), tessel::Exception);
}

TEST(ConnectionText, ParsesPairsBracesAndLineBreaks) {
    auto c = ConnectionText::parse(
        "Provider=MSDASQL.1;Driver={Microsoft Text Driver (*.txt; *.csv)};\r\nExtensions List=.csv\r\n"
        "DBQ=/data/in;DefaultDir=/data/in;FIL=text;Password=\"a;b\"");
    EXPECT_EQ(c.value("provider"), "MSDASQL.1");
    EXPECT_EQ(c.value("Driver"), "Microsoft Text Driver (*.txt; *.csv)");
    EXPECT_EQ(c.value("Extensions List"), ".csv");
    EXPECT_EQ(c.value("DBQ"), "/data/in");
    EXPECT_EQ(c.value("password"), "a;b");
    EXPECT_FALSE(c.has("User ID"));
}
