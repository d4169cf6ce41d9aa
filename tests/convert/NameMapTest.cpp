#include <gtest/gtest.h>

#include "TestSupport.h"
#include "convert/ConvertInfoUnit.h"
#include "core/TextFile.h"

using namespace tessel;
using tessel::testing::TempFolder;
using Lines = std::vector<std::string>;

namespace {

// A TConvertInfo whose name map reads a small reserved-word file of its own and records notices.
struct MapFixture {
    TempFolder folder;
    std::vector<std::string> notices;
    std::unique_ptr<TConvertInfo> info;

    explicit MapFixture(TMapMethods methods, bool withReservedWords = true) {
        if (withReservedWords) {
            writeLines(folder / "reserved.txt", {"USER", "order", "SELECT"});
        }
        TNameMapOptions options{folder / "reserved.txt", [this](const std::string& text) { notices.push_back(text); }};
        info = std::make_unique<TConvertInfo>(options);
        info->MapMethods = methods;
        info->NameMap().SetMethods(methods);
    }
    TNameMap& map() { return info->NameMap(); }
};

struct MapCase {
    TMapMethod method;
    std::string source;
    std::string column;  // MapColumnName, not bare
    std::string table;   // MapTableName, not bare
};

class MapNames : public ::testing::TestWithParam<MapCase> {};

TEST_P(MapNames, DerivesTargetNames) {
    const auto& c = GetParam();
    MapFixture f({c.method});
    EXPECT_EQ(f.info->MapColumnName("T", c.source, false), c.column);
    EXPECT_EQ(f.info->MapTableName(c.source, false), c.table);
    // Asking again gives the same name, and the way back leads to the source.
    EXPECT_EQ(f.info->MapColumnName("T", c.source, true), c.column);
    EXPECT_EQ(f.info->SourceColumnName("T", c.column), c.source);
}

INSTANTIATE_TEST_SUITE_P(Cases, MapNames,
                         ::testing::Values(MapCase{mmUnderscores, "Order Date", "Order_Date", "Order_Date"},
                                           MapCase{mmRemoveWhiteSpace, "Order Date", "OrderDate", "OrderDate"},
                                           MapCase{mmUnderscores, "CustomerID", "CustomerID", "CustomerID"},
                                           MapCase{mmRemoveWhiteSpace, "CustomerID", "CustomerID", "CustomerID"},
                                           MapCase{mmUnderscores, "1stQuarter", "A_1stQuarter", "A_1stQuarter"},
                                           MapCase{mmRemoveWhiteSpace, "1stQuarter", "A_1stQuarter", "A_1stQuarter"},
                                           MapCase{mmUnderscores, "_id", "A__id", "A__id"},
                                           MapCase{mmUnderscores, "Größe", "Gr__e", "Gr__e"},
                                           MapCase{mmRemoveWhiteSpace, "Größe", "Gre", "Gre"},
                                           // Keywords get the suffix, letter case kept, also after replacement.
                                           MapCase{mmUnderscores, "user", "userCol", "userTable"},
                                           MapCase{mmUnderscores, "User", "UserCol", "UserTable"},
                                           MapCase{mmRemoveWhiteSpace, "Or der", "OrderCol", "OrderTable"},
                                           MapCase{mmUnderscores, "a=b", "a_b", "a_b"}));

TEST(NameMap, PunctuationOnlyNamesTakeNumberedPlaceholders) {
    MapFixture f({mmRemoveWhiteSpace});
    f.info->CatalogOpener = [](const std::string&) {
        return std::make_unique<tessel::testing::FakeCatalog>(std::vector<tessel::testing::FakeCatalog::TableSpec>{});
    };
    EXPECT_EQ(f.info->MapColumnName("T", "#%&", false), "A_1");
    EXPECT_EQ(f.info->MapTableName("()", false), "A_2");         // tables and columns share the counter
    EXPECT_EQ(f.info->MapColumnName("T", "#%&", false), "A_1");  // remembered, not counted again
    EXPECT_EQ(f.info->MapColumnName("T", "=", false), "A_3");
    EXPECT_EQ(f.info->MapColumnName("T", "=", false), "A_3");  // a name holding "=" is found again
    EXPECT_EQ(f.info->MapColumnName("T", "", false), "A_4");

    f.info->AllowEmptySource = true;  // the catalog holds no table
    f.info->GenerateScripts();        // a new generation forgets the pairs and counts from 1 again
    EXPECT_EQ(f.info->MapColumnName("T", "--", false), "A_1");
}

TEST(NameMap, MissingReservedWordsGiveOneNoticeAndNoSuffix) {
    MapFixture f({mmUnderscores}, false);
    ASSERT_EQ(f.notices.size(), 1u);
    EXPECT_EQ(f.notices[0], "Reserved words could not be found in \r\n" + (f.folder / "reserved.txt").string() +
                                "\r\n\r\nKeyword collissions will not be checked.");
    EXPECT_EQ(f.map().Notice(), f.notices[0]);  // kept for a caller that gave no handler
    EXPECT_EQ(f.info->MapTableName("User", false), "User");
    EXPECT_EQ(f.info->MapColumnName("T", "user", false), "user");
    EXPECT_TRUE(f.map().ReservedWords().empty());
}

TEST(NameMap, ShippedReservedWordsAreFoundBesideTheProgram) {
    std::vector<std::string> notices;
    TConvertInfo info(TNameMapOptions{{}, [&](const std::string& text) { notices.push_back(text); }});
    ASSERT_TRUE(notices.empty()) << notices.front();
    // Reserved words of the target take the suffix; keywords that may stand as names do not.
    EXPECT_TRUE(info.NameMap().IsReservedWord("select"));
    EXPECT_TRUE(info.NameMap().IsReservedWord("User"));
    EXPECT_TRUE(info.NameMap().IsReservedWord("ORDER"));
    EXPECT_FALSE(info.NameMap().IsReservedWord("Name"));
    EXPECT_FALSE(info.NameMap().IsReservedWord("Description"));
    EXPECT_EQ(info.MapColumnName("T", "Date", false), "DateCol");
}

TEST(NameMap, UseQuotesWritesQuotedNamesAndKeepsBareStemsValid) {
    MapFixture f({mmUseQuoted});
    EXPECT_EQ(f.info->MapColumnName("T", "Order Date", false), "\"Order Date\"");
    EXPECT_EQ(f.info->MapColumnName("T", "say \"hi\"", false), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(f.info->MapTableName("ID", false), "\"ID\"");
    // A control character never reaches a target name, not even between quotes; the way back still leads
    // to the source, and trailing blanks (which the target ignores) go.
    EXPECT_EQ(f.info->MapColumnName("T", "x\ny\r", false), "\"x_y_\"");
    EXPECT_EQ(f.info->SourceColumnName("T", "x_y_"), "x\ny\r");
    EXPECT_EQ(f.info->MapTableName("zz\nIBFileName=/f  ", false), "\"zz_IBFileName=/f\"");

    // Bare names are stems of longer identifiers: always valid identifiers, no keyword suffix.
    EXPECT_EQ(f.info->MapColumnName("T", "Order Date", true), "Order_Date");
    EXPECT_EQ(f.info->MapTableName("Order", true), "Order");
    EXPECT_EQ(f.info->MapColumnName("T", "Größe", true), "Gr__e");
    EXPECT_EQ(f.info->MapColumnName("T", "$", true), "A__");
    EXPECT_EQ(f.info->SourceColumnName("T", "Order Date"), "Order Date");
}

TEST(NameMap, TargetNamesAreUniquePerScope) {
    MapFixture f({mmUnderscores});
    // Tables: unique in the database, compared without regard to letter case.
    EXPECT_EQ(f.info->MapTableName("a b", false), "a_b");
    EXPECT_EQ(f.info->MapTableName("A_B", false), "A_B_2");
    EXPECT_EQ(f.info->MapTableName("a b", false), "a_b");  // remembered
    // Columns: unique in their table; another table may use the same target name for another source.
    EXPECT_EQ(f.info->MapColumnName("T", "Order Date", false), "Order_Date");
    EXPECT_EQ(f.info->MapColumnName("T", "Order_Date", false), "Order_Date_2");
    EXPECT_EQ(f.info->MapColumnName("U", "Order_Date", false), "Order_Date");
    EXPECT_EQ(f.info->SourceColumnName("T", "ORDER_DATE"), "Order Date");
    EXPECT_EQ(f.info->SourceColumnName("T", "Order_Date_2"), "Order_Date");
    EXPECT_EQ(f.info->SourceColumnName("U", "Order_Date"), "Order_Date");
    // Names differing in letter case are two source names: each gets its own target name.
    EXPECT_EQ(f.info->MapColumnName("T", "Ship Via", false), "Ship_Via");
    EXPECT_EQ(f.info->MapColumnName("T", "SHIP VIA", false), "SHIP_VIA_2");
    // A name the map never produced leads back to itself.
    EXPECT_EQ(f.info->SourceColumnName("T", "Unknown"), "Unknown");
}

TEST(NameMap, LongNamesAreCutToTheTargetsByteLimit) {
    for (TMapMethod method : {mmUnderscores, mmUseQuoted}) {
        MapFixture f({method});
        const std::string longName(200, 'x');
        EXPECT_EQ(f.map().MapTable(longName), std::string(31, 'x'));
        EXPECT_EQ(f.map().MapTable(longName + "y"), std::string(29, 'x') + "_2");
        EXPECT_EQ(f.map().MapTable(longName + "z"), std::string(29, 'x') + "_3");
    }
    // The target counts bytes: a quoted name is cut at a character boundary.
    MapFixture f({mmUseQuoted});
    std::string umlauts;
    for (int i = 0; i < 40; ++i) {
        umlauts += "ä";
    }
    EXPECT_EQ(f.map().MapColumn("T", umlauts), umlauts.substr(0, 30));
}

TEST(NameMap, TextRoundTripKeepsEveryMap) {
    MapFixture f({mmUnderscores});
    for (const char* column : {"Order Date", "x,y", "say \"hi\"", "a=b", "Größe", "user", "x\ny */ z", "\"q"}) {
        f.info->MapColumnName("T", column, false);
    }
    f.info->MapColumnName("U", "x y", false);
    f.info->MapTableName("Order Details", false);
    f.info->MapTableName("Umsätze", false);
    f.info->MapTableName("zz\nIBFileName=/any/file\nOutputFileName=", false);
    std::string text = f.map().SaveToText();
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(text.find("*/"), std::string::npos);

    MapFixture g({mmRemoveWhiteSpace});
    g.info->MapColumnName("T", "stale", false);
    g.map().LoadFromText(text);
    EXPECT_EQ(g.map().TableMap().lines(), f.map().TableMap().lines());
    EXPECT_EQ(g.map().TableReverseMap().lines(), f.map().TableReverseMap().lines());
    EXPECT_EQ(g.map().SaveToText(), text);
    // Loaded pairs decide, whatever the methods in force; the methods are not touched by loading.
    EXPECT_EQ(g.info->MapColumnName("T", "a=b", false), "a_b");
    EXPECT_EQ(g.info->MapColumnName("T", "x,y", false), "x_y");
    EXPECT_EQ(g.info->SourceColumnName("T", "Gr__e"), "Größe");
    EXPECT_EQ(g.info->SourceColumnName("T", "x_y____z"), "x\ny */ z");
    EXPECT_EQ(g.info->SourceColumnName("T", "A__q"), "\"q");
    EXPECT_EQ(g.info->SourceColumnName("U", "x_y"), "x y");
    EXPECT_EQ(g.info->MapTableName("zz\nIBFileName=/any/file\nOutputFileName=", false),
              "zz_IBFileName__any_file_OutputF");
    EXPECT_EQ(g.map().Methods(), TMapMethods{mmRemoveWhiteSpace});
    // Loaded targets stay taken: a new name cannot take one of them.
    EXPECT_EQ(g.info->MapTableName("Order_Details", false), "Order_Details_2");
    EXPECT_EQ(g.info->MapColumnName("T", "Order_Date", false), "Order_Date_2");
}

// Sources that tell "T" from "t" hold two tables (or columns) there; the target must too. Target names are
// unique as the target reads plain names (in capitals), quoted ones included.
TEST(NameMap, NamesDifferingInLetterCaseStayApart) {
    struct Case {
        TMapMethod method;
        Lines tables;   // the target names of T, t, ORDERS, orders
        Lines columns;  // of X, x, Id, ID
    };
    for (const Case& c : {Case{mmUnderscores, {"T", "t_2", "ORDERS", "orders_2"}, {"X", "x_2", "Id", "ID_2"}},
                          Case{mmUseQuoted, {"T", "t_2", "ORDERS", "orders_2"}, {"X", "x_2", "Id", "ID_2"}}}) {
        MapFixture f({c.method});
        Lines tables;
        for (const char* name : {"T", "t", "ORDERS", "orders"}) {
            tables.push_back(f.map().MapTable(name));
        }
        EXPECT_EQ(tables, c.tables);
        Lines columns;
        for (const char* name : {"X", "x", "Id", "ID"}) {
            columns.push_back(f.map().MapColumn("T", name));
        }
        EXPECT_EQ(columns, c.columns);
        // Each table keeps its own columns, found again and back; the map's text keeps them apart.
        EXPECT_EQ(f.map().MapColumn("t", "x"), "x");  // another table: its own scope
        MapFixture g({mmUnderscores});
        g.map().LoadFromText(f.map().SaveToText());
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(g.map().KnownTable(Lines{"T", "t", "ORDERS", "orders"}[i]), c.tables[i]);
            EXPECT_EQ(g.map().KnownColumn("T", Lines{"X", "x", "Id", "ID"}[i]), c.columns[i]);
            EXPECT_EQ(g.map().SourceColumn("T", c.columns[i]), (Lines{"X", "x", "Id", "ID"}[i]));
        }
        EXPECT_FALSE(g.map().KnownColumn("t", "X").has_value());
        EXPECT_EQ(g.map().KnownColumn("t", "x"), "x");
    }
    // A plain target name read back in capitals still leads to its source.
    MapFixture f({mmUnderscores});
    f.map().MapColumn("T", "Order Date");
    EXPECT_EQ(f.map().SourceColumn("T", "ORDER_DATE"), "Order Date");
    // The pump's way from a parameter to the source's field: the source column, then the field of exactly
    // that name, not the first one equal without regard to case.
    f.map().MapColumn("T", "X");
    f.map().MapColumn("T", "x");
    source::Column upper;
    upper.name = "X";
    source::Column lower;
    lower.name = "x";
    tessel::testing::EmptyRowSet rows({upper, lower});
    EXPECT_EQ(rows.fieldIndex(f.map().SourceColumn("T", "X")), 0);
    EXPECT_EQ(rows.fieldIndex(f.map().SourceColumn("T", "x_2")), 1);
    EXPECT_EQ(rows.fieldIndex(f.map().SourceColumn("T", "X_2")), 1);
    EXPECT_EQ(tessel::testing::EmptyRowSet({lower}).fieldIndex("X"), 0);  // else letter case aside
}

TEST(NameMap, AFileWithoutPerTableMapsUsesTheSharedColumnMap) {
    MapFixture g({mmUnderscores});
    // Fewer than five items fill what is there; the shared column map then serves every table.
    g.map().LoadFromText("\"A=B,C=D\",\"B=A,D=C\"");
    EXPECT_EQ(g.map().ColumnMap().lines(), (std::vector<std::string>{"A=B", "C=D"}));
    EXPECT_TRUE(g.map().TableMap().lines().empty());
    EXPECT_EQ(g.info->MapColumnName("T", "a", false), "B");
    EXPECT_EQ(g.info->SourceColumnName("U", "D"), "C");
    // A source name holding "=" written by an older version (the key up to the last "=").
    g.map().LoadFromText("\"x=y=x_y\",\"x_y=x=y\"");
    EXPECT_EQ(g.info->MapColumnName("T", "x=y", false), "x_y");
    EXPECT_EQ(g.info->SourceColumnName("T", "x_y"), "x=y");
}

}  // namespace
