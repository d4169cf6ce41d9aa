#include <gtest/gtest.h>

#include "TestSupport.h"
#include "convert/ConvertInfoUnit.h"
#include "core/TextFile.h"

using namespace tessel;
using tessel::testing::TempFolder;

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
    EXPECT_EQ(f.info->MapColumnName(c.source, false), c.column);
    EXPECT_EQ(f.info->MapTableName(c.source, false), c.table);
    // Asking again gives the same name, and the way back leads to the source.
    EXPECT_EQ(f.info->MapColumnName(c.source, true), c.column);
    EXPECT_EQ(f.info->SourceColumnName(c.column), c.source);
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
    EXPECT_EQ(f.info->MapColumnName("#%&", false), "A_1");
    EXPECT_EQ(f.info->MapTableName("()", false), "A_2");    // tables and columns share the counter
    EXPECT_EQ(f.info->MapColumnName("#%&", false), "A_1");  // remembered, not counted again
    EXPECT_EQ(f.info->MapColumnName("=", false), "A_3");
    EXPECT_EQ(f.info->MapColumnName("=", false), "A_3");  // a name holding "=" is found again
    EXPECT_EQ(f.info->MapColumnName("", false), "A_4");

    f.info->GenerateScripts();  // a new generation forgets the pairs and counts from 1 again
    EXPECT_EQ(f.info->MapColumnName("--", false), "A_1");
}

TEST(NameMap, MissingReservedWordsGiveOneNoticeAndNoSuffix) {
    MapFixture f({mmUnderscores}, false);
    ASSERT_EQ(f.notices.size(), 1u);
    EXPECT_EQ(f.notices[0], "Reserved words could not be found in \r\n" + (f.folder / "reserved.txt").string() +
                                "\r\n\r\nKeyword collissions will not be checked.");
    EXPECT_EQ(f.info->MapTableName("User", false), "User");
    EXPECT_EQ(f.info->MapColumnName("user", false), "user");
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
    EXPECT_EQ(info.MapColumnName("Date", false), "DateCol");
}

TEST(NameMap, UseQuotesWritesQuotedNamesAndKeepsBareStemsValid) {
    MapFixture f({mmUseQuoted});
    EXPECT_EQ(f.info->MapColumnName("Order Date", false), "\"Order Date\"");
    EXPECT_EQ(f.info->MapColumnName("say \"hi\"", false), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(f.info->MapTableName("ID", false), "\"ID\"");
    EXPECT_TRUE(f.map().ColumnMap().lines().empty());
    EXPECT_TRUE(f.map().TableMap().lines().empty());

    // Bare names are stems of longer identifiers: always valid identifiers, no keyword suffix.
    EXPECT_EQ(f.info->MapColumnName("Order Date", true), "Order_Date");
    EXPECT_EQ(f.info->MapTableName("Order", true), "Order");
    EXPECT_EQ(f.info->MapColumnName("Größe", true), "Gr__e");
    EXPECT_EQ(f.info->MapColumnName("$", true), "A__");
    EXPECT_EQ(f.info->SourceColumnName("Order_Date"), "Order Date");
}

TEST(NameMap, CollisionsAndLetterCase) {
    MapFixture f({mmUnderscores});
    // Two names deriving one target share it; the way back keeps the name asked last.
    EXPECT_EQ(f.info->MapColumnName("Order Date", false), "Order_Date");
    EXPECT_EQ(f.info->MapColumnName("Order_Date", false), "Order_Date");
    EXPECT_EQ(f.info->SourceColumnName("Order_Date"), "Order_Date");
    EXPECT_EQ(f.info->SourceColumnName("ORDER_DATE"), "Order_Date");
    // Names differing in letter case share one entry.
    EXPECT_EQ(f.info->MapColumnName("Ship Via", false), "Ship_Via");
    EXPECT_EQ(f.info->MapColumnName("SHIP VIA", false), "Ship_Via");
    EXPECT_EQ(f.map().ColumnMap().lines(),
              (std::vector<std::string>{"Order Date=Order_Date", "Order_Date=Order_Date", "SHIP VIA=Ship_Via"}));
    // A name the map never produced leads back to itself.
    EXPECT_EQ(f.info->SourceColumnName("Unknown"), "Unknown");
}

TEST(NameMap, TextRoundTripKeepsFourMaps) {
    MapFixture f({mmUnderscores});
    for (const char* column : {"Order Date", "x,y", "say \"hi\"", "a=b", "Größe", "user"}) {
        f.info->MapColumnName(column, false);
    }
    f.info->MapTableName("Order Details", false);
    f.info->MapTableName("Umsätze", false);
    std::string text = f.map().SaveToText();

    MapFixture g({mmRemoveWhiteSpace});
    g.info->MapColumnName("stale", false);
    g.map().LoadFromText(text);
    EXPECT_EQ(g.map().ColumnMap().lines(), f.map().ColumnMap().lines());
    EXPECT_EQ(g.map().ColumnReverseMap().lines(), f.map().ColumnReverseMap().lines());
    EXPECT_EQ(g.map().TableMap().lines(), f.map().TableMap().lines());
    EXPECT_EQ(g.map().TableReverseMap().lines(), f.map().TableReverseMap().lines());
    EXPECT_EQ(g.map().SaveToText(), text);
    // Loaded pairs decide, whatever the methods in force; the methods are not touched by loading.
    EXPECT_EQ(g.info->MapColumnName("a=b", false), "a_b");
    EXPECT_EQ(g.info->MapColumnName("X,Y", false), "x_y");
    EXPECT_EQ(g.info->SourceColumnName("Gr__e"), "Größe");
    EXPECT_EQ(g.map().Methods(), TMapMethods{mmRemoveWhiteSpace});

    // Fewer than four items fill what is there and leave the rest empty.
    g.map().LoadFromText("\"A=B,C=D\"");
    EXPECT_EQ(g.map().ColumnMap().lines(), (std::vector<std::string>{"A=B", "C=D"}));
    EXPECT_TRUE(g.map().ColumnReverseMap().lines().empty());
    EXPECT_TRUE(g.map().TableMap().lines().empty());
}

}  // namespace
