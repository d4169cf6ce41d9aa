/*
 * Tests the helpers that build pieces of the target script. These cover index names cleaned and
 * kept within 31 characters, and Jet validation rules rewritten so the column is repeated at each
 * joining word. They also cover foreign key, index, primary key, pump-insert and trigger
 * statements returned as lists of lines, along with generator and trigger names.
 * UdfDeclarationSplitter takes a declaration file line by line and hands back each whole
 * declaration once its closing semicolon arrives.
 */
#include <gtest/gtest.h>

#include "convert/ScriptBuilders.h"
#include "core/Exception.h"

using namespace tessel;
using Lines = std::vector<std::string>;

namespace {

TEST(IndexNames, AreCleanedAndKeptWithinTheLimit) {
    // The counter is appended to the cleaned name. A name starting with a digit or an underscore
    // gets the "IX_" prefix. Spaces, parentheses and "!" are dropped.
    EXPECT_EQ(IndexName("Name", 1), "Name1");
    EXPECT_EQ(IndexName("2nd", 3), "IX_2nd3");
    EXPECT_EQ(IndexName("Order Date (desc)!", 4), "OrderDatedesc4");
    EXPECT_EQ(IndexName("_x", 1), "IX__x1");
    // 32 characters with the counter: the front is cut.
    EXPECT_EQ(IndexName("ABCDEFGHIJKLMNOPQRSTUVWXYZabcde", 7), "BCDEFGHIJKLMNOPQRSTUVWXYZabcde7");
    // The prefix added after cutting must not take the name past 31 characters.
    std::string prefixed = IndexName("x123456789012345678901234567890", 9);
    EXPECT_EQ(prefixed, "IX_4567890123456789012345678909");
    EXPECT_EQ(prefixed.size(), 31u);
    // Characters outside the accepted set, here ö and ß, are dropped instead of being
    // transliterated.
    EXPECT_EQ(CleanIndexName("Größe"), "Gre");
}

TEST(IndexNames, NothingLeftFails) {
    try {
        // The cleaning leaves nothing, so an Exception is thrown whose message quotes the name as
        // given.
        CleanIndexName("(!) ");
        FAIL() << "no failure";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Invalid index name (!)  for parsing");
    }
}

// In dialect 3, double-quoted Jet strings become single-quoted; dialect 1 keeps the double quotes.
// AND and OR are written in capitals where they join conditions. Words inside quoted strings and
// the AND of a BETWEEN are left as they are. A quoted column name is used unchanged.
TEST(ValidationRules, JoiningWordsRepeatTheColumn) {
    struct Case {
        const char* rule;
        const char* column;
        bool dialect3;
        const char* condition;
    } cases[] = {
        {">0 And <1000", "Price", true, "Price >0 AND Price <1000"},
        {">0 And <1000", "Price", false, "Price >0 AND Price <1000"},
        {"Is Null Or >0", "Price", true, "Price Is Null OR Price >0"},
        {"In (\"A\",\"B\")", "Status", true, "Status In ('A','B')"},
        {"In (\"A\",\"B\")", "Status", false, "Status In (\"A\",\"B\")"},
        {"=\"x and y\" or =\"z\"", "S", false, "S =\"x and y\" OR S =\"z\""},
        {"='x and y' OR ='z'", "S", true, "S ='x and y' OR S ='z'"},
        // The AND of a BETWEEN belongs to it.
        {"Between 0 And 1", "Discount", true, "Discount Between 0 And 1"},
        {"Between 0 And 1 Or Is Null", "Discount", true, "Discount Between 0 And 1 OR Discount Is Null"},
        {"<Date()", "BirthDate", true, "BirthDate <Date()"},
        {">=0", "\"Unit Price\"", true, "\"Unit Price\" >=0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RewriteValidationRule(c.rule, c.column, c.dialect3), c.condition) << c.rule;
    }
}

TEST(ForeignKeys, RuleClausesOnlyForRulesOtherThanNone) {
    // The delete rule 1 yields ON DELETE CASCADE. The update rule 0 yields no ON UPDATE clause at
    // all.
    ForeignKeyFacts key{"OrdersKey1", {"CustomerID"}, "Customers", {"ID"}, 1, 0};
    EXPECT_EQ(ForeignKeyLines("Orders", key),
              (Lines{"ALTER TABLE Orders", "ADD CONSTRAINT OrdersKey1", "FOREIGN KEY (", "  CustomerID",
                     ") REFERENCES Customers(", "  ID", ")", "ON DELETE CASCADE"}));
    key.columns = {"A", "B"};
    key.relatedColumns = {"X", "Y"};
    key.deleteRule = 2;
    key.updateRule = 3;
    Lines lines = ForeignKeyLines("T", key);
    // The first three lines (ALTER TABLE, ADD CONSTRAINT, FOREIGN KEY) are skipped. In each column
    // list, every entry but the last ends with a comma. Rules 2 and 3 map to SET NULL and SET
    // DEFAULT.
    EXPECT_EQ(Lines(lines.begin() + 3, lines.end()), (Lines{"  A,", "  B", ") REFERENCES Customers(", "  X,", "  Y",
                                                            ")", "ON DELETE SET NULL", "ON UPDATE SET DEFAULT"}));
    key.updateRule = 7;
    // An unknown rule code throws instead of producing a clause.
    EXPECT_THROW(ForeignKeyLines("T", key), Exception);
}

TEST(AutoNumberNames, AreCutToTheirLast31Characters) {
    // The name is "G_" + table + column + "Gen" + counter. TriggerName puts "GetNext" in front of
    // it.
    EXPECT_EQ(GeneratorName("Orders", "OrderID", 0), "G_OrdersOrderIDGen0");
    EXPECT_EQ(TriggerName("G_OrdersOrderIDGen0"), "GetNextG_OrdersOrderIDGen0");
    // 31 characters stay; 32 lose the first, 33 the first two.
    EXPECT_EQ(GeneratorName("OrderDetails", "ProductNumber", 3), "G_OrderDetailsProductNumberGen3");
    EXPECT_EQ(GeneratorName("OrderDetailsX", "ProductNumber", 3), "_OrderDetailsXProductNumberGen3");
    EXPECT_EQ(GeneratorName("OrderDetailsXY", "ProductNumber", 3), "OrderDetailsXYProductNumberGen3");
    EXPECT_EQ(TriggerName("G_CustomersCustIDGen1"), "GetNextG_CustomersCustIDGen1");
    // "GetNext" plus this 31-character name gives 38 characters, and cutting to the last 31 gives
    // the generator name back unchanged.
    EXPECT_EQ(TriggerName("OrderDetailsXYProductNumberGen3"), "OrderDetailsXYProductNumberGen3");
}

TEST(UdfDeclarations, AreCutAtTheirClosingSemicolon) {
    UdfDeclarationSplitter splitter;
    // Blank lines before a declaration are not kept; the first result starts at the comment line.
    EXPECT_EQ(splitter.addLine(""), std::nullopt);
    EXPECT_EQ(splitter.addLine("-- absolute value"), std::nullopt);
    EXPECT_EQ(splitter.addLine("DECLARE EXTERNAL FUNCTION ABS"), std::nullopt);
    // The line ending in ";" (trailing spaces ignored) completes the declaration. The buffered
    // lines are joined with CRLF, and the semicolon and the trailing spaces are removed. Leading
    // spaces are kept.
    EXPECT_EQ(splitter.addLine("  ENTRY_POINT 'abs' MODULE_NAME 'm';  "),
              "-- absolute value\r\nDECLARE EXTERNAL FUNCTION ABS\r\n  ENTRY_POINT 'abs' MODULE_NAME 'm'");
    EXPECT_EQ(splitter.addLine("DECLARE EXTERNAL FUNCTION PI;"), "DECLARE EXTERNAL FUNCTION PI");
    // Text after the last semicolon heads the next declaration.
    EXPECT_EQ(splitter.addLine("/* tail */"), std::nullopt);
    EXPECT_EQ(splitter.addLine("DECLARE X;"), "/* tail */\r\nDECLARE X");
}

TEST(UdfDeclarations, SemicolonBeforeOtherTextFails) {
    UdfDeclarationSplitter splitter;
    try {
        // Text after the semicolon on the same line is rejected, since the line would end a
        // declaration and start another at once.
        splitter.addLine("DECLARE EXTERNAL FUNCTION ABS; -- absolute value");
        FAIL() << "no failure";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Incorrect UDF termination: \";\" expected");
    }
}

TEST(ScriptLines, PumpAndIndexStatements) {
    // Each column gets a named parameter ":column" in the VALUES list, in the same order as the
    // column list.
    EXPECT_EQ(PumpScriptLines("Orders", {"OrderID", "Note"}),
              (Lines{"INSERT INTO Orders (", "  OrderID,", "  Note", ") VALUES (", "  :OrderID,", "  :Note", ")"}));
    EXPECT_EQ(IndexLines("Name1", true, "T", {"A"}), (Lines{"CREATE UNIQUE INDEX Name1", "ON T(", "  A", ")"}));
    EXPECT_EQ(PrimaryKeyLines("T", {"A", "B"}), (Lines{"ALTER TABLE T", "ADD PRIMARY KEY (", "  A,", "  B", ")"}));
    EXPECT_EQ(TriggerLines("R", "T", "C", "G"),
              (Lines{"CREATE TRIGGER R FOR T", "BEFORE INSERT", "AS", "BEGIN", "  NEW.C = GEN_ID(G, 1);", "END"}));
}

}  // namespace
