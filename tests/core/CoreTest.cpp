#include <gtest/gtest.h>

#include <filesystem>

#include "core/Exception.h"
#include "core/Format.h"
#include "core/Strings.h"
#include "core/TextFile.h"
#include "support/TempFolder.h"

using namespace tessel;

TEST(Format, FillsPlaceholdersInTurn) {
    EXPECT_EQ(Format("%dK records commited for %s.", 3, "Orders"), "3K records commited for Orders.");
    EXPECT_EQ(Format("100%% of %s", std::string("rows")), "100% of rows");
    EXPECT_EQ(Format("Exception %s: %s", "Exception", "a\r\nb"), "Exception Exception: a\r\nb");
}

TEST(Format, MissingArgumentOrUnknownLetterFails) {
    EXPECT_THROW(Format("%s and %s", "one"), Exception);
    EXPECT_THROW(Format("%x", 1), Exception);
    EXPECT_THROW(Format("trailing %"), Exception);
}

TEST(Strings, SqlLiteralDoublesQuotes) {
    EXPECT_EQ(SqlLiteral("O'Brien"), "'O''Brien'");
    EXPECT_EQ(SqlLiteral(""), "''");
}

TEST(Strings, SplitLinesAcceptsEveryLineEnd) {
    EXPECT_EQ(splitLines("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(splitLines("a\r\n\r\nb\r\n"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(splitLines("").empty());
}

TEST(Strings, Utf8CountsCharactersNotBytes) {
    EXPECT_EQ(utf8Length("Größe"), 5u);
    EXPECT_EQ(utf8Right("Umsätze", 5), "sätze");
    EXPECT_EQ(utf8Right("abc", 31), "abc");
}

TEST(Strings, TrimAndCase) {
    EXPECT_EQ(trim(" \t x y \r\n"), "x y");
    EXPECT_TRUE(equalsIgnoreCase("Orders", "ORDERS"));
    EXPECT_FALSE(equalsIgnoreCase("Orders", "Order"));
}

TEST(TextFile, WritesCrLfAndReadsAnyLineEnd) {
    tessel::testing::TempFolder dir;
    auto file = dir / "lines.txt";
    writeLines(file, {"first", "", "Größe"});
    EXPECT_EQ(readTextFile(file), "first\r\n\r\nGröße\r\n");
    appendLine(file, "more");
    EXPECT_EQ(readLines(file), (std::vector<std::string>{"first", "", "Größe", "more"}));
}

TEST(TextFile, MissingFileNamesThePath) {
    try {
        readTextFile("/nonexistent/tessel/file.txt");
        FAIL() << "no failure";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/tessel/file.txt"), std::string::npos);
        EXPECT_EQ(e.kindName(), "Exception");
    }
}
