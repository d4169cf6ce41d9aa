#include <gtest/gtest.h>

#include "source/text/TextBackend.h"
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

// The type states judge a value by its characters; the proposed type must then read every sampled value, or
// the file's rows would fail when the text source reads them with it.
TEST(Guesser, TypeOfOneColumnReadsEverySampledValue) {
    struct Case {
        std::vector<std::string> values;
        TFieldType state;  // what the characters alone say
        const char* type;  // what is proposed
    };
    const Case cases[] = {
        {{"2003-01-05", "2003-11-15"}, ftDateTime, "DateTime"},
        {{"2003.1.5", "2004.02.29"}, ftDateTime, "DateTime"},
        {{"0012.50", "0013.75", "0001.00", "0100.10"}, ftDateTime, "Char"},  // leading zeros: a code, no number
        {{"123456", "2003-01-05", "7"}, ftDateTime, "Char"},                 // neither all dates nor all numbers
        {{"123456", "654321"}, ftDateTime, "Integer"},                       // six digits are no date
        {{"123456.5", "1.25"}, ftDateTime, "Float"},
        {{"2003-02-30"}, ftDateTime, "Char"},  // no such day
        {{"123456", "x"}, ftString, "Char"},
        {{"12", "12.5", "7"}, ftFloat, "Float"},  // an integer never promotes a float back
        {{"12", "12.0"}, ftFloat, "Float"},
        {{"12", "12a"}, ftString, "Char"},
        {{"12", "1.2.3"}, ftInteger, "Char"},  // passes none of the integer rows, yet is no number
        {{"12", "1-2-3"}, ftInteger, "Char"},
        {{"1.2.3", "7"}, ftInteger, "Char"},         // unknown until a value decides
        {{"12", "3000000000"}, ftInteger, "Float"},  // beyond the integer type
        {{"00123", "00456"}, ftInteger, "Char"},
        {{"0", "-0", "10"}, ftInteger, "Integer"},
        {{"- 1"}, ftInteger, "Char"},
        {{"Yes", "No"}, ftString, "Char"},
        {{"TRUE", "false"}, ftBoolean, "Bit"},
        {{"true", "1"}, ftString, "Char"},
        {{"1.5", "abc"}, ftString, "Char"},  // a float column that meets text becomes text
        {{"1.5", "7", "2.25", "-0.5"}, ftFloat, "Float"},
        {{"-", "7"}, ftInteger, "Char"},
        {{"abc", "12"}, ftString, "Char"},  // text is final
    };
    TempFolder dir;
    for (const auto& c : cases) {
        std::string content = "C\n";
        TFieldType state = ftUnknown;
        for (const auto& v : c.values) {
            content += v + "\n";
            state = TTextInfoGuesser::NextType(state, v);
        }
        EXPECT_EQ(state, c.state) << content;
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

// The section the guess proposes, written and read back by the text source: every sampled row reads, and the
// codes keep their zeros.
TEST(Guesser, ProposedSectionReadsEveryRowThroughTheTextSource) {
    TempFolder dir;
    TTextInfo info;
    info.SetTextFileName(dir.write("codes.csv",
                                   "Code,Big,When,Num,Ratio\n"
                                   "0012.50,12,2003-01-05,123456,0.5\n"
                                   "0013.75,3000000000,2004-02-29,654321,1.25\n"
                                   "0001.00,7,2005-12-31,1,-2\n"
                                   "0100.10,8,2006-01-01,22,3\n"));
    info.SetSeparator(fsComma);
    info.SetFirstRowHasNames(true);
    info.GuessColumns();
    EXPECT_EQ(info.SchemaColumns(),
              (std::vector<std::string>{"Code Char Width 7", "Big Float Width 10", "When DateTime Width 10",
                                        "Num Integer Width 6", "Ratio Float Width 4"}));
    info.SaveSchema();

    auto connection = source::text::openTextConnection(source::ConnectionText::parse(
        "Driver={Microsoft Text Driver (*.txt; *.csv)};DBQ=" + dir.path().string() + ";Extensions List=.csv"));
    auto rows = connection->execute("SELECT * FROM [codes.csv]");
    std::vector<std::string> read;
    for (; !rows->eof(); rows->moveNext()) {
        EXPECT_EQ(rows->rowError(), "");
        read.push_back(rows->field(0).value.toText() + "|" + rows->field(2).value.toText());
    }
    EXPECT_EQ(read, (std::vector<std::string>{"0012.50|2003-01-05", "0013.75|2004-02-29", "0001.00|2005-12-31",
                                              "0100.10|2006-01-01"}));
}

// "First row has field names" is proposed only for a first line that reads as names.
TEST(Guesser, FirstRowIsTakenForNamesOnlyWhenItLooksLikeThem) {
    struct Case {
        const char* content;
        bool names;
    };
    const Case cases[] = {
        {"Id,Name,Price\n1,Apple,1.50\n2,Pear,2.25\n", true},
        {"1,Apple,1.50\n2,Pear,2.25\n", false},          // a data row first
        {"Apple,Red\nPear,Green\n", true},               // text only: names by their shape
        {"Apple,2003-01-05\nPear,2003-01-06\n", false},  // a date in the first row
        {"Name,Name\nx,1\n", false},                     // the same name twice
        {"Id,,Price\n1,x,2\n", false},                   // an empty name
        {"Fruit,\"Unit Price\"\nApple,1.5\n", true},     // a quoted name over numbers
        {"true,x\nfalse,y\n", false},                    // a truth value first
        {"#1,@2\nx,y\n", false},                         // text only, and nothing like a name
        {"#1,@2\nx,12\n", true},                         // text over a number column
        {"", false},
    };
    TempFolder dir;
    for (const auto& c : cases) {
        TTextInfo info;
        info.SetTextFileName(dir.write("h.csv", c.content));
        info.SetSeparator(fsComma);
        info.SetFirstRowHasNames(!c.names);
        info.GuessFirstRowHasNames();
        EXPECT_EQ(info.FirstRowHasNames(), c.names) << c.content;
    }
    // A fixed-width file without widths yet is split at its blanks.
    TTextInfo info;
    info.SetTextFileName(dir.write("f.txt", "Code Item      Qty\nA1   Apples    12\n"));
    info.SetDataLayout(dlFixedWidth);
    info.GuessFirstRowHasNames();
    EXPECT_TRUE(info.FirstRowHasNames());
    info.SetTextFileName(dir.write("g.txt", "A1   Apples    12\nB2   Pears     7\n"));
    info.GuessFirstRowHasNames();
    EXPECT_FALSE(info.FirstRowHasNames());
}
