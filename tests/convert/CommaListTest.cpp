#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "core/CommaList.h"

using namespace tessel;
using List = std::vector<std::string>;

struct CommaCase {
    List items;
    std::string text;
};

class CommaListWrite : public ::testing::TestWithParam<CommaCase> {};

TEST_P(CommaListWrite, WritesAndReadsBack) {
    const auto& c = GetParam();
    EXPECT_EQ(toCommaText(c.items), c.text);
    EXPECT_EQ(fromCommaText(c.text), c.items);
}

INSTANTIATE_TEST_SUITE_P(Cases, CommaListWrite,
                         ::testing::Values(CommaCase{{}, ""}, CommaCase{{""}, "\"\""}, CommaCase{{"a", "b"}, "a,b"},
                                           CommaCase{{"", "a"}, ",a"}, CommaCase{{"a", "", "b"}, "a,,b"},
                                           CommaCase{{"Order Date", "x,y"}, "\"Order Date\",\"x,y\""},
                                           CommaCase{{"say \"hi\""}, "\"say \"\"hi\"\"\""},
                                           CommaCase{{"tab\there", "Größe"}, "\"tab\"#9\"here\",Größe"},
                                           // Nothing that ends a line or a comment stays raw.
                                           CommaCase{{"zz\nIBFileName=x"}, "\"zz\"#10\"IBFileName=x\""},
                                           CommaCase{{"a*/b", "*/"}, "\"a*\"#47\"b\",\"*\"#47\"\""},
                                           CommaCase{{"\r\n", "x\x7f\"\n"},
                                                     "\"\"#13\"\"#10\"\",\"x\"#127\"\"\"\"#10\"\""},
                                           CommaCase{{"a=b", "c=\"d e\""}, "a=b,\"c=\"\"d e\"\"\""}));

TEST(CommaListRead, FollowsTheReadingRules) {
    // A trailing comma adds no item, so the writer quotes an empty last item.
    EXPECT_EQ(toCommaText({"a", ""}), "a,\"\"");
    EXPECT_EQ(fromCommaText(toCommaText({"a", ""})), (List{"a", ""}));
    // An unquoted blank separates like a comma; blanks around separators are skipped.
    EXPECT_EQ(fromCommaText("  a b , c\r\n"), (List{"a", "b", "c"}));
    EXPECT_EQ(fromCommaText("a,"), (List{"a"}));
    // An unclosed quote runs to the end; text right after a closing quote starts the next item.
    EXPECT_EQ(fromCommaText("\"a,b"), (List{"a,b"}));
    EXPECT_EQ(fromCommaText("\"a\"b,c"), (List{"a", "b", "c"}));
    // A NUL ends the text instead of stalling the reader.
    EXPECT_EQ(fromCommaText(std::string("a,\0b", 4)), (List{"a"}));
    EXPECT_EQ(fromCommaText(std::string("a \0", 3)), (List{"a"}));
}

TEST(CommaListRead, NestedListsSurviveTwoLevels) {
    List inner{"Order Date=Order_Date", "x,y=x_y", "q\"=q_"};
    List outer{toCommaText(inner), "", toCommaText({"T=T"})};
    List back = fromCommaText(toCommaText(outer));
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(fromCommaText(back[0]), inner);
    EXPECT_EQ(back[1], "");
    EXPECT_EQ(fromCommaText(back[2]), (List{"T=T"}));
}

TEST(CommaListRead, CodesAfterAClosingQuote) {
    // "#" without digits, or codes not glued to a quote, are plain text as before.
    EXPECT_EQ(fromCommaText("\"a\"#,b"), (List{"a", "#", "b"}));
    EXPECT_EQ(fromCommaText("a#10,\"b\"#65#66"), (List{"a#10", "bAB"}));
    // A damaged code (over 255) is read as one byte and the reader goes on with the text after it.
    EXPECT_EQ(fromCommaText("\"\"#9999"), (List{"\xe7", "9"}));
}

TEST(CommaListWrite, AnyItemsRoundTripOnOneLineWithoutEndingAComment) {
    std::mt19937 random(20240611);
    for (int round = 0; round < 500; ++round) {
        List items(1 + random() % 4);
        for (auto& item : items) {
            const size_t length = random() % 12;
            for (size_t i = 0; i < length; ++i) {
                static const std::string kAlphabet = std::string("ab,\"*/ #1=\r\n\t\x7f", 15) + std::string(1, '\0');
                item += kAlphabet[random() % kAlphabet.size()];
            }
        }
        // NUL ends a comma text, so items cannot hold it.
        for (auto& item : items) {
            item.erase(std::remove(item.begin(), item.end(), '\0'), item.end());
        }
        const std::string text = toCommaText({toCommaText(items), "y"});
        EXPECT_FALSE(holdsLineBreaker(text)) << text;
        List outer = fromCommaText(text);
        ASSERT_EQ(outer.size(), 2u) << text;
        EXPECT_EQ(fromCommaText(outer[0]), items) << text;
    }
}
