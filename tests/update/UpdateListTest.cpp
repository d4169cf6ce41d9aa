#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/Strings.h"
#include "update/IBCheckUpdatesUnit.h"
#include "update/IBUpdateUnit.h"

using namespace tessel;

namespace {

struct ParseCase {
    const char* name;
    const char* text;
    size_t topics;        // topics held afterwards (also after a failure)
    const char* kind;     // failure kind, or nullptr when the parse succeeds
    const char* message;  // a part of the failure's message
};

const ParseCase kParseCases[] = {
    {"VersionAndDateOnly", "1.0\r\n2002.06.28.13.35\r\n", 0, nullptr, nullptr},
    {"AnyMinorWithMajorOne", "1.987\n2002.06.28.13.35\n", 0, nullptr, nullptr},
    {"HexadecimalCounts", "1.$A\n2002.06.28.13.35\n$1\nP\nT\n2002.1.1.0.0\n$2\na\nb\n", 1, nullptr, nullptr},
    {"ZeroLinesThenNextTopic", "1.0\n2002.06.28.13.35\n2\nA\nTa\n2002.1.1.0.0\n0\nB\nTb\n2002.1.1.0.0\n1\n\n", 2,
     nullptr, nullptr},
    {"NegativeCountMeansNone", "1.0\n2002.06.28.13.35\n-3\n", 0, nullptr, nullptr},
    {"LinesAfterTheLastTopicIgnored", "1.0\n2002.06.28.13.35\n1\nA\nT\n2002.1.1.0.0\n0\nrest\nmore\n", 1, nullptr,
     nullptr},
    {"PartsAfterTheMinuteIgnored", "1.0\n2002.06.28.13.35.59.x\n", 0, nullptr, nullptr},
    {"MajorTwo", "2.0\n2002.06.28.13.35\n", 0, "Exception", "Unknown update version 2."},
    {"MajorTwoBeforeAnOddMinor", "2.x\n", 0, "Exception", "Unknown update version 2."},
    {"VersionWithoutDot", "10\n2002.06.28.13.35\n", 0, "EConvertError", "Line 1 of the update list: ''"},
    {"BadMinor", "1.a\n2002.06.28.13.35\n", 0, "EConvertError", "'a' is not a valid integer value"},
    {"HexWithoutDigits", "1.$\n2002.06.28.13.35\n", 0, "EConvertError", "'$' is not a valid integer value"},
    {"BlankInNumber", "1.0\n2002.06.28.13.35\n 1\n", 0, "EConvertError", "Line 3 of the update list"},
    {"IntegerOverflow", "1.0\n2002.06.28.13.35\n2147483648\n", 0, "EConvertError", "out of the integer range"},
    {"FourDateParts", "1.0\n2002.06.28.13\n", 0, "EConvertError", "Line 2 of the update list"},
    {"EmptyDatePart", "1.0\n2002..28.13.35\n", 0, "EConvertError", "not a date and time"},
    {"February30", "1.0\n2002.02.30.13.35\n", 0, "EConvertError", "not a valid calendar date"},
    {"Hour24", "1.0\n2002.06.28.24.00\n", 0, "EConvertError", "not a valid time of day"},
    {"Minute60", "1.0\n2002.06.28.23.60\n", 0, "EConvertError", "not a valid time of day"},
    {"OnlyAVersion", "1.0\n", 0, "EListError", "ends at line 1 where the list's date was expected"},
    {"EmptyDocument", "", 0, "EListError", "ends at line 0 where the format version was expected"},
    {"FewerTopicsThanAnnounced", "1.0\n2002.06.28.13.35\n2\nA\nT\n2002.1.1.0.0\n0\nB\n", 1, "EListError",
     "a topic's title"},
    {"FewerLinesThanAnnounced", "1.0\n2002.06.28.13.35\n1\nA\nT\n2002.1.1.0.0\n3\nx\n", 0, "EListError",
     "a line of the topic's text"},
    {"BadTopicDateKeepsEarlierTopics", "1.0\n2002.06.28.13.35\n2\nA\nT\n2002.1.1.0.0\n0\nB\nT\n2002.13.1.0.0\n0\n", 1,
     "EConvertError", "Line 10 of the update list"},
};

// Cases are named by their test names, not dumped as bytes.
void PrintTo(const ParseCase& c, std::ostream* out) {
    *out << c.name;
}

class UpdateListParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(UpdateListParse, ParsesOrFailsAsTheFormatSays) {
    const ParseCase& c = GetParam();
    TIBUpdateDocument document;
    if (c.kind == nullptr) {
        EXPECT_NO_THROW(document.Parse(splitLines(c.text)));
    } else {
        try {
            document.Parse(splitLines(c.text));
            ADD_FAILURE() << "no failure";
        } catch (const Exception& e) {
            EXPECT_EQ(e.kindName(), c.kind) << e.what();
            EXPECT_NE(e.message().find(c.message), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(document.TopicCount(), c.topics);
}

INSTANTIATE_TEST_SUITE_P(Cases, UpdateListParse, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

TEST(UpdateList, ReadsTopicsInOrderWithTheirLinesAsTheyStand) {
    TIBUpdateDocument document;
    document.Parse(
        splitLines("1.3\r\n2002.06.28.13.35\r\n2\r\nOTHER\r\nOther tool\r\n2003.01.02.03.04\r\n1\r\nx\r\n"
                   "FERROX\r\nThe wizard\r\n2004.5.6.7.8\r\n3\r\n  first\r\n\r\nlast  \r\n"));
    EXPECT_EQ(document.MajorVersion, 1);
    EXPECT_EQ(document.MinorVersion, 3);
    EXPECT_EQ(document.Date, (UpdateStamp{2002, 6, 28, 13, 35}));
    ASSERT_EQ(document.TopicCount(), 2u);
    const TIBUpdateTopic& topic = document.Topic(1);
    EXPECT_EQ(topic.Name, "FERROX");
    EXPECT_EQ(topic.Title, "The wizard");
    EXPECT_EQ(topic.Date, (UpdateStamp{2004, 5, 6, 7, 8}));
    EXPECT_EQ(topic.Lines, (std::vector<std::string>{"  first", "", "last  "}));

    // A new parse starts from nothing.
    document.Parse(splitLines("1.0\n2002.06.28.13.35\n"));
    EXPECT_EQ(document.TopicCount(), 0u);
}

TEST(UpdateList, FindTopicIgnoresCaseAndTakesTheFirstOfAName) {
    TIBUpdateDocument document;
    document.Parse(
        splitLines("1.0\n2002.06.28.13.35\n3\nferrox\nFirst\n2002.1.1.0.0\n0\nFERROX\nSecond\n"
                   "2099.1.1.0.0\n0\nOTHER\nThird\n2002.1.1.0.0\n0\n"));
    const TIBUpdateTopic* topic = document.FindTopic("FERROX");
    ASSERT_NE(topic, nullptr);
    EXPECT_EQ(topic->Title, "First");
    EXPECT_EQ(document.FindTopic("Other")->Title, "Third");
    EXPECT_EQ(document.FindTopic("MISSING"), nullptr);
}

TEST(UpdateList, IntegerForms) {
    EXPECT_EQ(updateListInteger("-$10"), -16);
    EXPECT_EQ(updateListInteger("+7"), 7);
    EXPECT_EQ(updateListInteger("$7fffffff"), 2147483647);
    EXPECT_EQ(updateListInteger("-2147483648"), -2147483647 - 1);
    for (const char* bad : {"", "-", "+$", "1.5", "0x10", "$g", "12 ", "$80000000", "99999999999999999999"}) {
        EXPECT_THROW(updateListInteger(bad), EUpdateListError) << bad;
    }
}

TEST(UpdateList, HostileLineIsCutShortInTheMessage) {
    TIBUpdateDocument document;
    try {
        document.Parse({std::string(100000, 'x')});
        FAIL() << "no failure";
    } catch (const Exception& e) {
        EXPECT_LT(e.message().size(), 300u) << e.what();
    }
}

TEST(UpdateDecision, StrictlyLaterThanTheBuildStampIsAnUpdate) {
    const UpdateStamp build = parseUpdateStamp(kUpdateBuildStamp);
    EXPECT_EQ(build, (UpdateStamp{2002, 6, 28, 13, 35}));
    struct Case {
        const char* date;
        bool update;
    };
    for (const Case& c :
         {Case{"2002.06.28.13.35", false}, Case{"2002.06.28.13.36", true}, Case{"2002.06.28.13.34", false},
          Case{"2002.06.29.0.0", true}, Case{"2003.1.1.0.0", true}, Case{"2001.12.31.23.59", false}}) {
        TIBUpdateTopic topic{"FERROX", "T", parseUpdateStamp(c.date), {}};
        EXPECT_EQ(announcesUpdate(&topic, build), c.update) << c.date;
    }
    EXPECT_FALSE(announcesUpdate(nullptr, build));
}

TEST(UpdateDecision, ASecondTopicOfTheSameNameIsIgnored) {
    TIBUpdateDocument document;
    document.Parse(
        splitLines("1.0\n2002.06.28.13.35\n2\nFERROX\nOld\n2002.06.28.13.35\n0\nFERROX\nNew\n"
                   "2010.1.1.0.0\n0\n"));
    EXPECT_FALSE(announcesUpdate(document.FindTopic(kUpdateProductKey), parseUpdateStamp(kUpdateBuildStamp)));
}

TEST(UpdateDecision, WindowLinesShowTitleKeyDateAndText) {
    TIBUpdateTopic topic{"FERROX", "Tessel Wizard 2", UpdateStamp{2004, 5, 6, 7, 8}, {"Fixes:", "", "- one"}};
    EXPECT_EQ(updateWindowLines(topic),
              (std::vector<std::string>{"Update on Tessel Wizard 2 [FERROX]", "", "Last update: 2004-05-06", "",
                                        "Fixes:", "", "- one"}));
}
