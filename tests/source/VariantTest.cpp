#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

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

// A date no target holds (years 1 to 9999) shows in full as text and fails, quoting itself, where the date is
// taken for a target; the conversions never overrun a buffer or leave the number range.
TEST(Variant, DatesOutOfRangeFailWhereTheyAreTakenAndShowInFull) {
    struct Case {
        Variant value;
        const char* text;
    };
    auto ole = [](double number) {
        Variant v;
        v.setOleDate(number);
        return v;
    };
    const Case cases[] = {
        {ole(std::nan("")), "nan"},
        {ole(1e300), "1e+300"},
        {ole(-1e300), "-1e+300"},
        {ole(INFINITY), "inf"},
        {ole(2958466), "2958466"},      // 10000-01-01
        {ole(-693594.5), "-693594.5"},  // noon of the day before 0001-01-01
        {Variant::fromDateTime({12000, 1, 1, 0, 0, 0, 0}), "12000-01-01"},
        {Variant::fromDateTime({0, 12, 31, 0, 0, 0, 0}), "0000-12-31"},
        {Variant::fromDateTime({2023, 2, 29, 0, 0, 0, 0}), "2023-02-29"},
        {Variant::fromDateTime({2024, 1, 1, 24, 0, 0, 0}), "2024-01-01 24:00:00"},
        {Variant::fromDateTime({INT_MIN, INT_MIN, INT_MIN, 0, 0, 0, 0}), "-2147483648--2147483648--2147483648"},
        {Variant::fromDateTime({INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MIN}),
         "2147483647-2147483647-2147483647 2147483647:2147483647:2147483647.-2147483648"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.value.kind(), Variant::Kind::DateTime);
        std::string text = "[";
        c.value.appendText(text);
        EXPECT_EQ(text, std::string("[") + c.text);
        try {
            (void)c.value.dateTimeValue();
            ADD_FAILURE() << "no failure";
        } catch (const tessel::Exception& e) {
            EXPECT_NE(e.message().find(c.text), std::string::npos) << e.message();
            EXPECT_NE(e.message().find("years 1 to 9999"), std::string::npos) << e.message();
        }
        EXPECT_THROW((void)c.value.toInt(), tessel::Exception);
    }
    EXPECT_EQ(ole(1e300).toDouble(), 1e300);
    EXPECT_THROW(dateTimeFromOleDate(std::nan("")), tessel::Exception);
    EXPECT_THROW(dateTimeFromOleDate(-1e300), tessel::Exception);
}

TEST(Variant, DatesAtTheEndsOfTheRangeAreDates) {
    Variant v;
    v.setOleDate(-693593);
    EXPECT_EQ(v.dateTimeValue(), (DateTime{1, 1, 1, 0, 0, 0, 0}));
    v.setOleDate(-693593.5);
    EXPECT_EQ(v.dateTimeValue(), (DateTime{1, 1, 1, 12, 0, 0, 0}));
    v.setOleDate(2958465.999999999);  // rounds to the last millisecond, not into the year 10000
    EXPECT_EQ(v.toText(), "9999-12-31 23:59:59.999");
    v.setOleDate(2958465.5);
    EXPECT_EQ(v.toText(), "9999-12-31 12:00:00");
    EXPECT_EQ(v, Variant::fromDateTime({9999, 12, 31, 12, 0, 0, 0}));
    EXPECT_EQ(Variant::fromDateTime({2024, 2, 29, 23, 59, 59, 999000}).dateTimeValue().day, 29);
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

// Every writer of a connection text quotes through one function: whatever a value holds, it reads back as
// that one value and adds no key.
TEST(ConnectionText, QuotedValuesReadBackAsTheyAre) {
    const std::vector<std::string> values = {"/data/plain.mdb",
                                             "",
                                             "a;Provider=Evil",
                                             "{x}",
                                             "}",
                                             "q\"uote",
                                             "\"lead",
                                             "it's",
                                             "'",
                                             " lead",
                                             "trail ",
                                             "line\r\nDSN=evil",
                                             "tab\there",
                                             "x}};DSN=evil;{y"};
    for (const std::string& value : values) {
        SCOPED_TRACE(value);
        for (const std::string& quoted : {ConnectionText::quoteValue(value), ConnectionText::braced(value)}) {
            auto c = ConnectionText::parse("Data Source=" + quoted + ";Z=1");
            ASSERT_EQ(c.entries().size(), 2u) << quoted;
            EXPECT_EQ(c.value("Data Source"), value) << quoted;
            EXPECT_EQ(c.value("Z"), "1");
        }
    }
    EXPECT_EQ(ConnectionText::quoteValue("/data/plain.mdb"), "/data/plain.mdb");
    EXPECT_EQ(ConnectionText::quoteValue("a;b"), "{a;b}");
}
