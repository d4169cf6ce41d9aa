#include <gtest/gtest.h>

#include "core/Strings.h"
#include "core/TextFile.h"
#include "support/TempFolder.h"
#include "text/IniFile.h"
#include "text/TextModelUnit.h"

using namespace tessel;
using tessel::testing::TempFolder;

namespace {

std::string messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.message();
    }
    return "(no failure)";
}

}  // namespace

TEST(TextInfo, PathsComeFromTheTextFileName) {
    TTextInfo info;
    info.SetTextFileName("/data/sales/Orders.csv");
    EXPECT_EQ(info.SchemaFileName(), "/data/sales/Schema.ini");
    EXPECT_EQ(info.TableName(), "Orders.csv");
    info.SetTextFileName("Local.txt");
    EXPECT_EQ(info.SchemaFileName(), "Schema.ini");
    EXPECT_EQ(info.TableName(), "Local.txt");
}

TEST(TextInfo, ParsesColumnDefinitions) {
    struct Case {
        const char* text;
        const char* name;
        const char* type;
        int width;
        const char* extra;
    };
    const Case cases[] = {
        {"\"My Name\" Char Width 20", "\"My Name\"", "Char", 20, ""},
        {"Amount Float width 12", "Amount", "Float", 0, "width12"},
        {"  Id\tInteger   Width  7  ", "Id", "Integer", 7, ""},
        {"Code Char Width", "Code", "Char", 0, ""},
        {"Code Char Width x1 NotNull", "Code", "Char", 0, "NotNull"},
        {"\"Open ended Char", "\"Open ended Char\"", "", 0, ""},
        // A doubled quote stays inside the name, as QuoteIfSpaced writes it.
        {"\"Say \"\"hi\"\" now\" Char", "\"Say \"\"hi\"\" now\"", "Char", 0, ""},
        {"", "", "", 0, ""},
    };
    for (const auto& c : cases) {
        TColInfo info = ParseColumnDefinition(c.text);
        EXPECT_EQ(info.Name, c.name) << c.text;
        EXPECT_EQ(info.DataType, c.type) << c.text;
        EXPECT_EQ(info.Width, c.width) << c.text;
        EXPECT_EQ(info.Extra, c.extra) << c.text;
    }
}

TEST(TextInfo, QuoteIfSpaced) {
    EXPECT_EQ(QuoteIfSpaced("  Price\t"), "Price");
    EXPECT_EQ(QuoteIfSpaced(" Unit Price "), "\"Unit Price\"");
    EXPECT_EQ(QuoteIfSpaced("My \"big\" name"), "\"My \"\"big\"\" name\"");
    EXPECT_EQ(QuoteIfSpaced("No\"Blank"), "No\"Blank");
    EXPECT_EQ(ParseColumnDefinition(QuoteIfSpaced("My \"big\" name") + " Char").Name, "\"My \"\"big\"\" name\"");
}

TEST(TextInfo, LoadsTheFormatValues) {
    struct Case {
        const char* format;
        TDataLayout layout;
        TFieldSeparator separator;
    };
    const Case cases[] = {
        {"TABDELIMITED", dlDelimited, fsTab},       {"TabDelimited", dlDelimited, fsTab},
        {"Delimited(\t)", dlDelimited, fsTab},      {"CSVDelimited", dlDelimited, fsComma},
        {"Delimited( )", dlDelimited, fsSpace},     {"delimited(;)", dlDelimited, fsSemiColon},
        {"Delimited(-)", dlDelimited, fsDash},      {"Delimited(,", dlDelimited, fsComma},
        {"FixedLength", dlFixedWidth, fsSemiColon},  // the separator stays as it was
        {"Something", dlFixedWidth, fsSemiColon},    // an unknown format changes nothing
    };
    TempFolder dir;
    for (const auto& c : cases) {
        dir.write("Schema.ini", std::string("[t.txt]\nFormat=") + c.format + "\nFirstRowHasNames=false\n");
        TTextInfo info;
        info.SetTextFileName(dir.file("t.txt"));
        info.SetDataLayout(dlFixedWidth);
        info.SetSeparator(fsSemiColon);
        info.LoadSchema();
        EXPECT_EQ(info.DataLayout(), c.layout) << c.format;
        EXPECT_EQ(info.Separator(), c.separator) << c.format;
        EXPECT_FALSE(info.FirstRowHasNames()) << c.format;
    }
}

TEST(TextInfo, LoadFailures) {
    TempFolder dir;
    TTextInfo info;
    info.SetTextFileName(dir.file("Orders.csv"));
    EXPECT_EQ(messageOf([&] { info.LoadSchema(); }), "Schema file " + dir.file("Schema.ini") + " not found");

    dir.write("Schema.ini", "[Orders.csv]\nFormat=Delimited(|)\n");
    const std::string supported =
        " (supported: Delimited(;), Delimited(,), Delimited(-), Delimited( ), TabDelimited, CSVDelimited)";
    EXPECT_EQ(messageOf([&] { info.LoadSchema(); }), "Unsupported delimiter specified: delimited(|)" + supported);
    dir.write("Schema.ini", "[Orders.csv]\nFormat=Delimited(\n");
    info.SetDataLayout(dlFixedWidth);
    EXPECT_EQ(messageOf([&] { info.LoadSchema(); }), "Unsupported delimiter specified: delimited(" + supported);
    EXPECT_EQ(info.DataLayout(), dlDelimited);  // what was read before the failure stays
}

TEST(TextInfo, LoadsColumnsUpToTheFirstGapAndReplacesThem) {
    TempFolder dir;
    dir.write("Schema.ini",
              "[Other.csv]\nCol1=Wrong Char\n\n[orders.CSV]\ncol1=Id Integer\nCOL2 = Name Char Width 30 \n"
              "Col4=Late Char\n");
    TTextInfo info;
    info.SetTextFileName(dir.file("Orders.csv"));
    info.SetDataLayout(dlFixedWidth);
    info.SetSeparator(fsTab);
    info.LoadSchema();
    info.LoadSchema();
    EXPECT_EQ(info.SchemaColumns(), (std::vector<std::string>{"Id Integer", "Name Char Width 30"}));
    // A section without Format or FirstRowHasNames keeps the layout and reads the flag as set.
    EXPECT_EQ(info.DataLayout(), dlFixedWidth);
    EXPECT_EQ(info.Separator(), fsTab);
    EXPECT_TRUE(info.FirstRowHasNames());
    EXPECT_FALSE(info.Guess());

    info.SetTextFileName(dir.file("Missing.csv"));
    info.SetFirstRowHasNames(false);
    info.LoadSchema();
    EXPECT_TRUE(info.SchemaColumns().empty());
    EXPECT_TRUE(info.FirstRowHasNames());
    // A hand-written section's header flag under the text driver's own key is the flag.
    dir.write("Schema.ini", "[Orders.csv]\nColNameHeader=False\n");
    info.SetTextFileName(dir.file("Orders.csv"));
    info.LoadSchema();
    EXPECT_FALSE(info.FirstRowHasNames());
}

TEST(TextInfo, SaveReplacesOnlyItsSection) {
    TempFolder dir;
    dir.write("Schema.ini",
              "; kept comment\r\n[Other.csv]\r\nFormat=TabDelimited\r\n\r\n[ORDERS.CSV]\r\nFormat=FixedLength\r\n"
              "Col1=Old Char Width 3\r\nCol2=Gone Char Width 4\r\nMaxScanRows=0\r\n\r\n[Last.txt]\r\nCol1=X Char\r\n");
    TTextInfo info;
    info.SetTextFileName(dir.file("Orders.csv"));
    info.SetSeparator(fsSemiColon);
    info.SetFirstRowHasNames(true);
    info.SchemaColumns() = {"Id Integer", "\"Unit Price\" Currency"};
    info.SaveSchema();
    EXPECT_EQ(readTextFile(dir.file("Schema.ini")),
              "; kept comment\r\n[Other.csv]\r\nFormat=TabDelimited\r\n\r\n[Orders.csv]\r\nFormat=Delimited(;)\r\n"
              "FirstRowHasNames=True\r\nCol1=Id Integer\r\nCol2=\"Unit Price\" Currency\r\n\r\n[Last.txt]\r\n"
              "Col1=X Char\r\n");

    TTextInfo back;
    back.SetTextFileName(dir.file("Orders.csv"));
    back.LoadSchema();
    EXPECT_EQ(back.SchemaColumns(), info.SchemaColumns());
    EXPECT_EQ(back.Separator(), fsSemiColon);
}

TEST(TextInfo, SaveWritesEveryLayoutAndKeepsAFalseHeaderFlag) {
    struct Case {
        TDataLayout layout;
        TFieldSeparator separator;
        const char* format;
    };
    const Case cases[] = {{dlFixedWidth, fsComma, "FixedLength"},     {dlDelimited, fsTab, "TabDelimited"},
                          {dlDelimited, fsComma, "CSVDelimited"},     {dlDelimited, fsSpace, "Delimited( )"},
                          {dlDelimited, fsSemiColon, "Delimited(;)"}, {dlDelimited, fsDash, "Delimited(-)"}};
    TempFolder dir;
    for (const auto& c : cases) {
        TTextInfo info;
        info.SetTextFileName(dir.file("new.txt"));
        info.SetDataLayout(c.layout);
        info.SetSeparator(c.separator);
        info.SaveSchema();
        auto ini = IniFile::load(info.SchemaFileName());
        EXPECT_EQ(ini.value("new.txt", "Format"), c.format);

        TTextInfo back;
        back.SetTextFileName(info.TextFileName());
        back.SetFirstRowHasNames(true);
        back.LoadSchema();
        EXPECT_EQ(back.DataLayout(), c.layout);
        EXPECT_FALSE(back.FirstRowHasNames()) << "a description without names must come back so";
        if (c.layout == dlDelimited) {
            EXPECT_EQ(back.Separator(), c.separator);
        }
    }
}

TEST(TextInfo, SaveFailsWhereTheFileCannotBeWritten) {
    TempFolder dir;
    TTextInfo info;
    info.SetTextFileName(dir.file("no/such/folder/a.csv"));
    EXPECT_EQ(messageOf([&] { info.SaveSchema(); }), "Unable to write to " + dir.file("no/such/folder/Schema.ini"));
    // A Schema.ini that is a folder cannot be read or replaced; nothing in it is lost.
    std::filesystem::create_directories(dir.path() / "Schema.ini" / "inner");
    info.SetTextFileName(dir.file("a.csv"));
    EXPECT_EQ(messageOf([&] { info.SaveSchema(); }), "Unable to write to " + dir.file("Schema.ini"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "Schema.ini" / "inner"));
}

TEST(TextInfo, GuessFromExtension) {
    struct Case {
        const char* name;
        TDataLayout layout;
        TFieldSeparator separator;
    };
    const Case cases[] = {{"a.txt", dlFixedWidth, fsTab},   {"a.CSV", dlDelimited, fsComma},
                          {"a.tsv", dlDelimited, fsTab},    {"a.dat", dlFixedWidth, fsComma},
                          {"noext", dlFixedWidth, fsComma}, {"dir.csv/file", dlFixedWidth, fsComma}};
    for (const auto& c : cases) {
        TTextInfo info;
        info.SetTextFileName(std::string("/x/") + c.name);
        info.SchemaColumns() = {"Keep Char"};
        info.GuessFromExtension();
        EXPECT_EQ(info.DataLayout(), c.layout) << c.name;
        EXPECT_EQ(info.Separator(), c.separator) << c.name;
        EXPECT_TRUE(info.FirstRowHasNames());
        EXPECT_TRUE(info.Guess());
        EXPECT_EQ(info.SchemaColumns().size(), 1u);
    }
}

TEST(IniFile, MatchesWithoutCaseAndCutsLongValues) {
    std::string longValue(3000, 'x');
    auto ini = IniFile::parse("[Sec]\r\n  Key = some value \r\nempty=\nlong=" + longValue + "\n[sec]\nKey=second\n");
    EXPECT_EQ(ini.value("SEC", "key"), "some value");
    EXPECT_EQ(ini.value("sec", "EMPTY"), "");
    EXPECT_EQ(ini.value("sec", "long")->size(), IniFile::kMaxValueLength);
    EXPECT_EQ(ini.value("sec", "missing"), std::nullopt);
    EXPECT_EQ(ini.value("nosuch", "Key"), std::nullopt);
    EXPECT_TRUE(ini.hasSection("SeC"));

    // Replacing drops every section of the name and puts the new one where the first stood.
    ini.replaceSection("sec", {{"A", "1"}});
    EXPECT_EQ(ini.text(), "[sec]\r\nA=1\r\n");
    ini.replaceSection("Other", {{"B", "2"}});
    EXPECT_EQ(ini.text(), "[sec]\r\nA=1\r\n\r\n[Other]\r\nB=2\r\n");
}

// A Schema.ini is UTF-8 when its bytes are valid UTF-8, else Windows-1252 (an ANSI export's, written by a
// Windows program); a byte-order mark is no part of the first section's name.
TEST(IniFile, ReadsUtf8AndElseWindows1252) {
    struct Case {
        std::string bytes;
        const char* section;  // as UTF-8
        const char* value;
    };
    const Case cases[] = {
        {"[K\xC3\xA4se.csv]\r\nCol1=Pr\xC3\xA9is Double\r\n", "Käse.csv", "Préis Double"},
        {"[K\xE4se.csv]\r\nCol1=Pr\xE9is Double\r\n", "Käse.csv", "Préis Double"},
        {"\xEF\xBB\xBF[K\xC3\xA4se.csv]\r\nCol1=\xE2\x82\xAC\r\n", "Käse.csv", "€"},
        {"[K\xC3\xA4se.csv]\r\nCol1=\x80 \xC3\xA9\r\n", "KÃ¤se.csv", "€ Ã©"},  // one stray byte: all of it is 1252
        {"[a.csv]\r\nCol1=\xC0\xAE\r\n", "a.csv", "À®"},                       // an overlong form is no UTF-8
        {"[a.csv]\r\nCol1=\xED\xA0\x80\r\n", "a.csv", "í\xC2\xA0€"},           // nor is a surrogate
    };
    TempFolder dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const auto ini = IniFile::load(dir.write("Schema.ini", c.bytes));
        EXPECT_EQ(ini.value(c.section, "Col1"), c.value);
    }
}
