#include <gtest/gtest.h>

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
                                           CommaCase{{"tab\there", "Größe"}, "\"tab\there\",Größe"},
                                           CommaCase{{"a=b", "c=\"d e\""}, "a=b,\"c=\"\"d e\"\"\""}));

TEST(CommaListRead, FollowsTheReadingRules) {
    // A trailing empty item is lost, as the writer's form cannot tell it apart.
    EXPECT_EQ(fromCommaText(toCommaText({"a", ""})), (List{"a"}));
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
