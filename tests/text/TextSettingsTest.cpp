// How a text file writes its characters, numbers and dates (Schema.ini's CharacterSet, DecimalSymbol,
// CurrencySymbol, DateTimeFormat), and a value that does not convert failing its row only.

#include <gtest/gtest.h>

#include "source/Source.h"
#include "source/text/TextBackend.h"
#include "source/text/TextValues.h"
#include "support/TempFolder.h"
#include "text/BufferedFile.h"
#include "text/TextDecoder.h"

using namespace tessel;
using namespace tessel::source;
using tessel::testing::TempFolder;

namespace {

std::unique_ptr<Connection> connect(const TempFolder& dir) {
    return text::openTextConnection(
        ConnectionText::parse("Provider=MSDASQL.1;Driver={Microsoft Text Driver (*.txt; "
                              "*.csv)};Extensions List=.csv,.txt;DBQ=" +
                              dir.path().string()));
}

std::vector<std::vector<std::string>> allRows(RowSet& rows, std::vector<std::string>* errors = nullptr) {
    std::vector<std::vector<std::string>> out;
    for (; !rows.eof(); rows.moveNext()) {
        std::vector<std::string> row;
        for (size_t i = 0; i < rows.fieldCount(); ++i) {
            const Variant& v = rows.field(i).value;
            row.push_back(v.isNull() ? "<null>" : v.toText());
        }
        out.push_back(std::move(row));
        if (errors != nullptr) {
            errors->push_back(rows.rowError());
        }
    }
    return out;
}

// A German export: Windows-1252 bytes, decimal comma, dd.mm.yyyy dates, euro amounts, one bad value.
TEST(TextSettings, EuropeanExportReadsEveryGoodRowAndNamesTheBadOne) {
    TempFolder dir;
    dir.write("Schema.ini",
              "[Kunden.csv]\r\nFormat=Delimited(;)\r\nColNameHeader=True\r\nCharacterSet=ANSI\r\nDecimalSymbol=,\r\n"
              "CurrencySymbol=\x80\r\nDateTimeFormat=dd.mm.yyyy\r\nCol1=Name Char Width 30\r\nCol2=Umsatz Double\r\n"
              "Col3=Saldo Currency\r\nCol4=Seit DateTime\r\nCol5=Anzahl Integer\r\n");
    // "Müller" and "Größe" in Windows-1252; the euro sign is 0x80 there.
    dir.write("Kunden.csv",
              "Name;Umsatz;Saldo;Seit;Anzahl\r\n"
              "M\xFCller;1234,5;12,50 \x80;24.12.2020;1\r\n"
              "Gr\xF6\xDF"
              "e;-0,25;\x80 -3,10;1.2.1999;x3\r\n"
              "\x84Zitat\x93;7;-\x80"
              "5;2001-02-03;3\r\n"
              "Leer;;;;\r\n");
    auto rows = connect(dir)->execute("SELECT * FROM [Kunden.csv]");
    std::vector<std::string> errors;
    const auto all = allRows(*rows, &errors);
    const std::vector<std::vector<std::string>> expected = {
        {"Müller", "1234.5", "12.50", "2020-12-24", "1"},
        {"Größe", "-0.25", "-3.10", "1999-02-01", "x3"},
        {"„Zitat“", "7", "-5", "2001-02-03", "3"},
        {"Leer", "<null>", "<null>", "<null>", "<null>"},
    };
    EXPECT_EQ(all, expected);
    const std::vector<std::string> expectedErrors = {
        "",
        "File " + dir.file("Kunden.csv") +
            ", line 3, column Anzahl: \"x3\" is not a valid Integer value (the file's section says: decimal symbol "
            "\",\", thousands symbol \".\")",
        "", ""};
    EXPECT_EQ(errors, expectedErrors);
}

// A UTF-8 file with a byte-order mark (the first column name must not carry it), "65001" and no key alike.
TEST(TextSettings, Utf8WithByteOrderMarkAndOtherCharacterSets) {
    struct Case {
        const char* characterSet;  // nullptr: no key
        std::string bytes;         // the file after its header line "Name"
        const char* name;
    };
    const Case cases[] = {
        {nullptr, "\xEF\xBB\xBFName\r\nK\xC3\xB6ln\r\n", "Köln"},
        {"65001", "\xEF\xBB\xBFName\r\nK\xC3\xB6ln\r\n", "Köln"},
        {"UTF-8", "Name\r\nK\xC3\xB6ln\r\n", "Köln"},
        {"OEM", "Name\r\nK\x94ln \x9C\r\n", "Köln £"},
        {"1252", "Name\r\nK\xF6ln \x81\r\n", "Köln \xC2\x81"},  // an undefined byte keeps its code point
        {"UNICODE", std::string("\xFF\xFEN\0a\0m\0e\0\r\0\n\0K\0\xF6\0l\0n\0\r\0\n\0", 26), "Köln"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.characterSet ? c.characterSet : "no key");
        TempFolder dir;
        std::string section = "[Orte.csv]\r\nFormat=CSVDelimited\r\nColNameHeader=True\r\nCol1=Name Char Width 20\r\n";
        if (c.characterSet != nullptr) {
            section += std::string("CharacterSet=") + c.characterSet + "\r\n";
        }
        dir.write("Schema.ini", section);
        dir.write("Orte.csv", c.bytes);
        auto rows = connect(dir)->execute("SELECT * FROM [Orte.csv]");
        EXPECT_EQ(rows->field(size_t{0}).name, "Name");
        EXPECT_EQ(allRows(*rows), std::vector<std::vector<std::string>>{{c.name}});
    }
}

// Widths count characters of the file's own character set, also where UTF-8 takes two bytes for one.
TEST(TextSettings, FixedWidthInAnsiCountsCharacters) {
    TempFolder dir;
    dir.write("Schema.ini",
              "[Fix.txt]\nFormat=FixedLength\nColNameHeader=False\nCharacterSet=ANSI\nDecimalSymbol=,\n"
              "Col1=Ort Char Width 6\nCol2=Wert Double Width 5\n");
    dir.write("Fix.txt",
              "K\xF6ln  1,5  \n\xC4\xD6\xDC\xE4\xF6\xFC"
              "22,25\n");
    EXPECT_EQ(allRows(*connect(dir)->execute("SELECT * FROM [Fix.txt]")),
              (std::vector<std::vector<std::string>>{{"Köln", "1.5"}, {"ÄÖÜäöü", "22.25"}}));
}

TEST(TextSettings, SettingsThatCannotBeReadFailNamingTheSection) {
    const std::pair<const char*, const char*> cases[] = {
        {"CharacterSet=NO-SUCH-SET", "CharacterSet=NO-SUCH-SET"},
        {"DecimalSymbol=,,", "DecimalSymbol=,,"},
        {"DecimalSymbol=7", "DecimalSymbol=7"},
    };
    for (const auto& [line, shown] : cases) {
        SCOPED_TRACE(line);
        TempFolder dir;
        dir.write("Schema.ini", std::string("[A.csv]\nFormat=CSVDelimited\n") + line + "\nCol1=X Double\n");
        dir.write("A.csv", "X\n1\n");
        try {
            connect(dir)->execute("SELECT * FROM [A.csv]");
            ADD_FAILURE() << "accepted";
        } catch (const SourceError& e) {
            EXPECT_NE(e.message().find(shown), std::string::npos) << e.message();
            EXPECT_NE(e.message().find("[A.csv]"), std::string::npos) << e.message();
        }
    }
}

TEST(TextValues, DateTimeFormatLetters) {
    struct Case {
        const char* format;
        const char* text;
        const char* expected;  // nullptr: no value
    };
    const Case cases[] = {
        {"dd.mm.yyyy", "24.12.2020", "2020-12-24"},
        {"dd.mm.yyyy", "4.1.2020", "2020-01-04"},
        {"dd.mm.yyyy", "2020-01-04", "2020-01-04"},  // the ISO form is always read
        {"dd.mm.yyyy", "31.02.2020", nullptr},
        {"dd.mm.yyyy", "12/24/2020", nullptr},
        {"dd.mm.yyyy hh:nn:ss", "24.12.2020 13:45:10", "2020-12-24 13:45:10"},
        {"dd.mm.yyyy hh:nn:ss", "24.12.2020", "2020-12-24"},
        {"dd.mm.yyyy hh:nn:ss", "24.12.2020 13:45:10,5", "2020-12-24 13:45:10.5"},
        {"mm/dd/yy", "12/24/20", "2020-12-24"},
        {"mm/dd/yy", "12/24/45", "1945-12-24"},
        {"d/m/yyyy h:mm AM/PM", "5/3/2021 1:07 PM", "2021-03-05 13:07:00"},
        {"d/m/yyyy h:mm AM/PM", "5/3/2021 12:07 AM", "2021-03-05 00:07:00"},
        {"yyyymmdd", "20210305", "2021-03-05"},
        {"hh:nn", "25:00", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " / " + c.text);
        text::ValueFormat format;
        format.dateTimeFormat = c.format;
        Variant v;
        bool ok = text::convertValue(text::ValueKind::DateTime, c.text, v, format);
        if (c.expected == nullptr) {
            EXPECT_FALSE(ok) << v.toText();
        } else {
            ASSERT_TRUE(ok);
            EXPECT_EQ(v.toText(), c.expected);
        }
    }
}

// Numbers and currency values as a European section writes them: a decimal comma brings "." between groups of
// three digits; every currency sign form is read, and a value that does not fit the declared form is none.
TEST(TextValues, DecimalSymbolGroupingAndCurrencyForms) {
    text::ValueFormat format;
    format.number = {",", ".", 3};
    format.currency = {",", ".", 2};
    format.currencySymbol = "EUR";
    struct Case {
        text::ValueKind kind;
        const char* text;
        const char* expected;  // nullptr: no value
    };
    const Case cases[] = {
        {text::ValueKind::Double, "3,25", "3.25"},
        {text::ValueKind::Double, "-1.234.567,125", "-1234567.125"},
        {text::ValueKind::Double, "1,5e3", "1500"},
        {text::ValueKind::Double, "3.25", nullptr},    // a group of two digits: a decimal point by mistake
        {text::ValueKind::Double, "1.2345", nullptr},  // a group of four digits
        {text::ValueKind::Double, ".123", nullptr},    // no digits before the first group
        {text::ValueKind::Double, "0,1234", nullptr},  // more digits than NumberDigits
        {text::ValueKind::Long, "12,00", "12"},
        {text::ValueKind::Long, "1.234", "1234"},
        {text::ValueKind::Long, "12,50", nullptr},
        {text::ValueKind::Currency, "1.234,56 EUR", "1234.56"},
        {text::ValueKind::Currency, "EUR 1,5", "1.5"},
        {text::ValueKind::Currency, "-1,5 EUR", "-1.5"},
        {text::ValueKind::Currency, "-EUR 2", "-2"},
        {text::ValueKind::Currency, "EUR-2", "-2"},
        {text::ValueKind::Currency, "2 EUR-", "-2"},
        {text::ValueKind::Currency, "(1.000,5 EUR)", "-1000.5"},
        {text::ValueKind::Currency, "1.000,5", "1000.5"},
        {text::ValueKind::Currency, "12345678.901.234,5678", nullptr},  // a group of eight, and four digits
        {text::ValueKind::Currency, "1,234", nullptr},                  // more digits than CurrencyDigits
        {text::ValueKind::Currency, "(-5)", nullptr},
        {text::ValueKind::Currency, "--5", nullptr},
        {text::ValueKind::Currency, "EUR 5 EUR", nullptr},
        {text::ValueKind::Currency, "5 USD", nullptr},
        {text::ValueKind::Double, "EUR 1", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Variant v;
        bool ok = text::convertValue(c.kind, c.text, v, format);
        if (c.expected == nullptr) {
            EXPECT_FALSE(ok) << v.toText();
        } else {
            ASSERT_TRUE(ok);
            EXPECT_EQ(v.toText(), c.expected);
        }
    }
    // A currency value is exact: digits beyond what a double keeps arrive as written.
    text::ValueFormat plain;
    Variant v;
    ASSERT_TRUE(text::convertValue(text::ValueKind::Currency, "922337203685477.5807", v, plain));
    EXPECT_EQ(v.kind(), Variant::Kind::Decimal);
    EXPECT_EQ(v.toText(), "922337203685477.5807");
}

// Progress: the share of the file read, without asking the system on every row.
TEST(TextSettings, RowSetTellsHowFarItHasRead) {
    TempFolder dir;
    std::string content = "N\n";
    for (int i = 0; i < 20000; ++i) {
        content += std::to_string(i) + "\n";
    }
    dir.write("Many.csv", content);
    auto rows = connect(dir)->execute("SELECT * FROM [Many.csv]");
    double last = rows->fractionRead();
    EXPECT_GE(last, 0.0);
    EXPECT_LT(last, 1.0);
    size_t count = 0;
    for (; !rows->eof(); rows->moveNext()) {
        EXPECT_GE(rows->fractionRead(), last);
        last = rows->fractionRead();
        ++count;
    }
    EXPECT_EQ(count, 20000u);
    EXPECT_DOUBLE_EQ(last, 1.0);
}

// A character split between two blocks of the file is put together again.
TEST(TextDecoderTest, CharactersAcrossBlocksAndEncodingNames) {
    TempFolder dir;
    std::string utf16;
    for (int i = 0; i < 3000; ++i) {
        utf16 += std::string("\xE4\x00", 2);  // ä
    }
    const std::string path = dir.write("w.txt", utf16);
    for (size_t block : {1u, 3u, 4096u}) {
        BufferedFile file(path, block, "UTF-16LE");
        std::string_view line;
        ASSERT_TRUE(file.readLine(line));
        std::string expected;
        for (int i = 0; i < 3000; ++i) {
            expected += "ä";
        }
        EXPECT_EQ(line, expected) << block;
    }
    EXPECT_EQ(TextDecoder::encodingOf("ansi"), "WINDOWS-1252");
    EXPECT_EQ(TextDecoder::encodingOf("OEM"), "CP850");
    EXPECT_EQ(TextDecoder::encodingOf("1250"), "CP1250");
    EXPECT_EQ(TextDecoder::encodingOf(" 65001 "), "");
}

}  // namespace

// An ANSI export's Schema.ini written in Windows-1252: its section finds the file by its name, its column
// names and its currency symbol arrive as they were meant.
TEST(TextSettings, Windows1252SchemaIniNamesColumnsAsWritten) {
    TempFolder dir;
    dir.write("Schema.ini",
              "[K\xE4se.csv]\r\nFormat=Delimited(;)\r\nColNameHeader=True\r\nCharacterSet=ANSI\r\nDecimalSymbol=,\r\n"
              "CurrencySymbol=\x80\r\nCol1=Pr\xE9is Double\r\nCol2=Betrag Currency\r\n");
    dir.write("K\xC3\xA4se.csv", "Pr\xE9is;Betrag\r\n1,5;2,25 \x80\r\n");
    auto rows = connect(dir)->execute("SELECT * FROM [Käse.csv]");
    ASSERT_EQ(rows->fieldCount(), 2u);
    EXPECT_EQ(rows->field(size_t{0}).name, "Préis");
    EXPECT_EQ(rows->field(size_t{0}).type, adDouble);
    ASSERT_FALSE(rows->eof());
    EXPECT_EQ(rows->rowError(), "");
    EXPECT_EQ(rows->field("Préis").value.toText(), "1.5");
    EXPECT_EQ(rows->field("Betrag").value.toText(), "2.25");
}
