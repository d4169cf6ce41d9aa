#include <gtest/gtest.h>

#include "support/TempFolder.h"
#include "text/TextInfoGuesser.h"
#include "text/TextModelUnit.h"

using namespace tessel;
using tessel::testing::TempFolder;

namespace {

// Guesses the columns of a file with the given content under a delimited, comma-separated description.
std::vector<std::string> guessCsv(const TempFolder& dir, const std::string& content, bool names = true) {
    TTextInfo info;
    info.SetTextFileName(dir.write("g.csv", content));
    info.SetSeparator(fsComma);
    info.SetFirstRowHasNames(names);
    info.GuessColumns();
    EXPECT_TRUE(info.Guess());
    return info.SchemaColumns();
}

}  // namespace

TEST(Guesser, TypesAndWidthsOfACommaSeparatedFile) {
    TempFolder dir;
    auto columns = guessCsv(dir,
                            "Id,Name,Price,Active,When,Unit Price\r\n"
                            "1,Apple,1.50,true,2003-01-05,2\r\n"
                            "22,Pineapple,12.25,FALSE,2003-11-15,3\r\n");
    EXPECT_EQ(columns, (std::vector<std::string>{"Id Integer Width 2", "Name Char Width 9", "Price Float Width 5",
                                                 "Active Bit Width 5", "When DateTime Width 10",
                                                 "\"Unit Price\" Integer Width 1"}));
}

TEST(Guesser, TransitionsOfOneColumn) {
    struct Case {
        std::vector<std::string> values;
        const char* type;
    };
    const Case cases[] = {
        {{"123456", "2003-01-05", "7"}, "DateTime"},  // more than 5 numeric characters first
        {{"123456", "x"}, "Char"},
        {{"12", "12.5", "7"}, "Float"},  // an integer never promotes a float back
        {{"12", "12a"}, "Char"},
        {{"12", "1.2.3"}, "Integer"},  // passes none of the integer rows
        {{"12", "1-2-3"}, "Integer"},
        {{"1.2.3", "7"}, "Integer"},  // unknown until a value decides
        {{"Yes", "No"}, "Char"},
        {{"TRUE", "false"}, "Bit"},
        {{"true", "1"}, "Char"},
        {{"1.5", "abc"}, "Char"},  // a float column that meets text becomes text
        {{"1.5", "7", "2.25"}, "Float"},
        {{"abc", "12"}, "Char"},  // text is final
    };
    TempFolder dir;
    for (const auto& c : cases) {
        std::string content = "C\n";
        for (const auto& v : c.values) {
            content += v + "\n";
        }
        auto columns = guessCsv(dir, content);
        ASSERT_EQ(columns.size(), 1u);
        EXPECT_EQ(ParseColumnDefinition(columns[0]).DataType, c.type) << content;
    }
}

TEST(Guesser, MissingAndEmptyFields) {
    TempFolder dir;
    // "1,2," gives no third field; the third column keeps its state, and an all-empty column has no width.
    auto columns = guessCsv(dir, "A,B,C,D\n1,2,,\n3,4,,\n5,6,,\n");
    EXPECT_EQ(columns, (std::vector<std::string>{"A Integer Width 1", "B Integer Width 1", "C Char", "D Char"}));
    columns = guessCsv(dir, "A,B,C\n1,x,\n1,2,true\n");
    EXPECT_EQ(columns[2], "C Bit Width 4");
}

TEST(Guesser, HeaderOnlyEmptyAndUnnamedFiles) {
    TempFolder dir;
    TTextInfo info;
    info.SetTextFileName(dir.write("h.csv", "A,B\r\n"));
    info.SetFirstRowHasNames(true);
    info.SetSeparator(fsComma);
    info.SchemaColumns() = {"Earlier Char"};
    info.GuessColumns();
    EXPECT_EQ(info.SchemaColumns(), (std::vector<std::string>{"Earlier Char"}));
    info.SetTextFileName(dir.write("e.csv", ""));
    info.GuessColumns();
    EXPECT_EQ(info.SchemaColumns(), (std::vector<std::string>{"Earlier Char"}));

    EXPECT_EQ(guessCsv(dir, "1,x\n2,y\n", false),
              (std::vector<std::string>{"Col1 Integer Width 1", "Col2 Char Width 1"}));
}

TEST(Guesser, SampleEndsAtLine65OrAnEmptyLine) {
    TempFolder dir;
    std::string content = "N\n";
    for (int line = 1; line <= 69; ++line) {
        content += "1\n";
    }
    // Data line 66 is read only to end the loop; line 70 is never examined.
    auto columns = guessCsv(dir, content + "x\n");
    EXPECT_EQ(columns[0], "N Integer Width 1");
    columns = guessCsv(dir, "N\n1\n2\n3\n4\n5\n6\n7\n8\n9\n\nxx\n");
    EXPECT_EQ(columns[0], "N Integer Width 1");

    std::string sixtyFive = "N\n";
    for (int line = 1; line <= 64; ++line) {
        sixtyFive += "1\n";
    }
    EXPECT_EQ(guessCsv(dir, sixtyFive + "x\n")[0], "N Char Width 1");
    EXPECT_EQ(guessCsv(dir, sixtyFive + "1\nx\n")[0], "N Integer Width 1");
}

TEST(Guesser, SplitsLinesByTheLayout) {
    TTextInfo info;
    TTextInfoGuesser guesser;
    guesser.TextInfo = &info;
    std::vector<std::string> values;

    info.SetSeparator(fsSemiColon);
    guesser.SplitLine("a;\"b;c\";;d;", values);
    EXPECT_EQ(values, (std::vector<std::string>{"a", "\"b", "c\"", "", "d"}));
    guesser.SplitLine("", values);
    EXPECT_TRUE(values.empty());

    info.SetDataLayout(dlFixedWidth);
    info.SchemaColumns() = {"Col1 Char Width 5", "NoWidth Char", "Col2 Char Width 10", "Col3 Char Width 3"};
    guesser.SplitLine("12345abcdefghijXYZrest", values);
    EXPECT_EQ(values, (std::vector<std::string>{"12345", "abcdefghij", "XYZ"}));
    guesser.SplitLine("Grüße abc", values);  // widths count characters, not bytes
    EXPECT_EQ(values, (std::vector<std::string>{"Grüße", " abc", ""}));
}

TEST(Guesser, FixedWidthKeepsTheUserWidths) {
    TempFolder dir;
    TTextInfo info;
    info.SetTextFileName(dir.write("f.txt", "Id   Name      Qty\n1    Apple     12 \n22   Pear      7  \n"));
    info.SetDataLayout(dlFixedWidth);
    info.SetFirstRowHasNames(true);
    info.SchemaColumns() = {"Col1 Char Width 5", "Col2 Char Width 10", "Col3 Char Width 3"};
    info.GuessColumns();
    EXPECT_EQ(info.SchemaColumns(),
              (std::vector<std::string>{"Id Integer Width 5", "Name Char Width 10", "Qty Integer Width 3"}));
}

TEST(Guesser, UnreadableFileLeavesTheColumns) {
    TempFolder dir;
    TTextInfo info;
    info.SetTextFileName(dir.file("missing.csv"));
    info.SchemaColumns() = {"Keep Char"};
    try {
        info.GuessColumns();
        FAIL() << "no failure";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.kindName(), "EInOutError");
        EXPECT_NE(e.message().find("No such file or directory"), std::string::npos) << e.message();
    }
    EXPECT_EQ(info.SchemaColumns(), (std::vector<std::string>{"Keep Char"}));
}
