/*
 * Drives the text backend end to end through connection texts, catalogs and row sets. A folder is
 * described by Schema.ini sections or left to be guessed, and results are checked as whole tables.
 * The helpers build a connection text like the one a dropped file carries, and flatten a row set
 * to strings so one EXPECT_EQ compares all rows. ShopFolder provides a delimited file with a
 * header, a quoted CSV without one, a fixed-width file and a file with an extension no connection
 * lists. Lower-level tests exercise value conversion by kind, and the record reader across many
 * read block sizes.
 */
#include <gtest/gtest.h>

#include "source/Source.h"
#include "source/text/RecordReader.h"
#include "source/text/TextBackend.h"
#include "source/text/TextValues.h"
#include "support/TempFolder.h"

using namespace tessel;
using namespace tessel::source;
using tessel::testing::TempFolder;

namespace {

std::string droppedFileConnection(const TempFolder& dir, const std::string& extension = ".csv") {
    // Entries are separated by CRLF. Extensions List is the only entry ended by the line break
    // alone, with no semicolon. DBQ and DefaultDir both name the same folder.
    return "Provider=MSDASQL.1;\r\nDriver={Microsoft Text Driver (*.txt; *.csv)};\r\nExtensions List=" + extension +
           "\r\nDBQ=" + dir.path().string() + ";\r\nDefaultDir=" + dir.path().string() + ";\r\nFIL=text;\r\n";
}

std::unique_ptr<Connection> connect(const TempFolder& dir, const std::string& extensions = ".csv,.txt") {
    // The default extensions include .txt, so ShopFolder's Stock.txt is a table through this
    // helper.
    return text::openTextConnection(ConnectionText::parse(droppedFileConnection(dir, extensions)));
}

// Every row of a row set, each value as text, NULL as "<null>".
std::vector<std::vector<std::string>> allRows(RowSet& rows) {
    std::vector<std::vector<std::string>> out;
    // The walk starts at the row set's current row and leaves it at eof, so a row set can be
    // flattened only once.
    for (; !rows.eof(); rows.moveNext()) {
        std::vector<std::string> row;
        for (size_t i = 0; i < rows.fieldCount(); ++i) {
            const Variant& v = rows.field(i).value;
            row.push_back(v.isNull() ? "<null>" : v.toText());
        }
        out.push_back(std::move(row));
    }
    return out;
}

using Rows = std::vector<std::vector<std::string>>;

// A folder with two CSV files and a fixed-width file, each described by a section of Schema.ini, and a file
// that is no table.
struct ShopFolder {
    TempFolder dir;
    ShopFolder() {
        // Orders.csv has a header, an empty Customer, a blank-only Amount and empty Placed and
        // Paid. People.csv has no header: it has a comma, doubled quotes and a CRLF inside quoted
        // fields, a blank line, and bare quotes in an unquoted field. Stock.txt is cut at widths
        // 5, 10 and 3.
        dir.write("Schema.ini",
                  "[Orders.csv]\r\nFormat=Delimited(;)\r\nFirstRowHasNames=True\r\nCol1=OrderID Integer\r\n"
                  "Col2=Customer Char Width 20\r\nCol3=Amount Currency\r\nCol4=Placed DateTime\r\nCol5=Paid Bit\r\n"
                  "\r\n[People.csv]\r\nFormat=CSVDelimited\r\nFirstRowHasNames=False\r\nCol1=Id Short\r\n"
                  "Col2=\"Full Name\" Text\r\nCol3=Note Memo\r\n"
                  "\r\n[Stock.txt]\r\nFormat=FixedLength\r\nFirstRowHasNames=True\r\nCol1=Code Char Width 5\r\n"
                  "Col2=Item Char Width 10\r\nCol3=Qty Byte Width 3\r\n");
        dir.write("Orders.csv",
                  "OrderID;Customer;Amount;Placed;Paid\r\n"
                  "1;Alfreds;12.50;2003-01-05;true\r\n"
                  "2;;-0.0001;2003-01-05 13:45:10;0\r\n"
                  "3;Bólido; ;;\r\n");
        dir.write("People.csv",
                  "1,\"Smith, John\",\"He said \"\"hi\"\"\"\n"
                  "2,\"Two\r\nLines\",\n"
                  "\n"
                  "3,\"\",plain \"quotes\" stay\n");
        dir.write("Stock.txt",
                  "Code Item      Qty\n"
                  "A1   Apples    12 \n"
                  "B22  Süße Birne7\n"
                  "C3             \n");
        // The .md extension is listed nowhere, so this file never becomes a table.
        dir.write("notes.md", "not a table\n");
    }
};

}  // namespace

TEST(TextBackend, CatalogListsTheTablesOfTheirSections) {
    ShopFolder shop;
    // The extension list ".csv, txt" has a blank and one entry without a dot, yet Stock.txt is
    // found.
    auto catalog = text::openTextCatalog(ConnectionText::parse(droppedFileConnection(shop.dir, ".csv, txt")));
    ASSERT_EQ(catalog->tableCount(), 3u);
    EXPECT_EQ(catalog->table(0).name(), "Orders.csv");
    EXPECT_EQ(catalog->table(1).name(), "People.csv");
    EXPECT_EQ(catalog->table(2).name(), "Stock.txt");
    EXPECT_EQ(catalog->table(0).type(), "TABLE");

    struct Expected {
        const char* name;
        int type;
        int64_t size;
    };
    // Char Width 20 keeps its width. Text without a width gets 255. Memo becomes a long text of
    // 2147483647. Byte maps to an unsigned tiny integer of size 1. Bit maps to a boolean of size
    // 2. DateTime maps to a timestamp of size 16.
    const std::vector<std::vector<Expected>> expected = {
        {{"OrderID", adInteger, 4},
         {"Customer", adVarWChar, 20},
         {"Amount", adCurrency, 8},
         {"Placed", adDBTimeStamp, 16},
         {"Paid", adBoolean, 2}},
        {{"Id", adSmallInt, 2}, {"Full Name", adVarWChar, 255}, {"Note", adLongVarWChar, 2147483647}},
        {{"Code", adVarWChar, 5}, {"Item", adVarWChar, 10}, {"Qty", adUnsignedTinyInt, 1}},
    };
    for (size_t t = 0; t < expected.size(); ++t) {
        const auto& columns = catalog->table(t).columns();
        ASSERT_EQ(columns.size(), expected[t].size()) << catalog->table(t).name();
        for (size_t c = 0; c < columns.size(); ++c) {
            EXPECT_EQ(columns[c].name, expected[t][c].name);
            EXPECT_EQ(columns[c].type, expected[t][c].type) << columns[c].name;
            EXPECT_EQ(columns[c].definedSize, expected[t][c].size) << columns[c].name;
            // Every text column is nullable, and no table has indexes or keys.
            EXPECT_TRUE(columns[c].nullable());
        }
        EXPECT_TRUE(catalog->table(t).indexes().empty());
        EXPECT_TRUE(catalog->table(t).keys().empty());
    }
    try {
        // A text column answers no property: the query throws kErrNotSupported rather than
        // returning a value.
        catalog->table(0).columns()[0].property("Autoincrement");
        ADD_FAILURE() << "a text column answered a property";
    } catch (const SourceError& e) {
        EXPECT_EQ(e.number(), kErrNotSupported);
    }

    // The tables() row set carries two fields, name and type, in catalog order.
    auto tables = catalog->connection().tables();
    EXPECT_EQ(allRows(*tables), (Rows{{"Orders.csv", "TABLE"}, {"People.csv", "TABLE"}, {"Stock.txt", "TABLE"}}));
}

TEST(TextBackend, StreamsEveryRowWithValuesAndNulls) {
    ShopFolder shop;
    auto connection = connect(shop.dir);

    auto orders = connection->execute("SELECT * FROM [Orders.csv]");
    // The first row is current right after execute, so field kinds can be checked before any
    // moveNext. "paid" finds Paid regardless of case.
    EXPECT_EQ(orders->field(2).value.kind(), Variant::Kind::Decimal);
    EXPECT_EQ(orders->field("paid").type, adBoolean);
    // Traced: an empty or blank-only field in a non-text column is NULL, and so is an empty
    // Customer. -0.0001 keeps four decimals. A date without a time prints the date alone.
    EXPECT_EQ(allRows(*orders), (Rows{{"1", "Alfreds", "12.50", "2003-01-05", "True"},
                                      {"2", "<null>", "-0.0001", "2003-01-05 13:45:10", "False"},
                                      {"3", "Bólido", "<null>", "<null>", "<null>"}}));

    // Quoted fields hold separators, doubled quotes and line breaks; an empty quoted text is not NULL.
    auto people = connection->execute("select * from People.csv");
    // The blank line in People.csv yields no row. Row 2 ends in an empty unquoted field, which is
    // NULL.
    EXPECT_EQ(allRows(*people), (Rows{{"1", "Smith, John", "He said \"hi\""},
                                      {"2", "Two\r\nLines", "<null>"},
                                      {"3", "", "plain \"quotes\" stay"}}));

    // Fixed-width fields are cut by widths 5, 10 and 3 and lose their padding.
    auto stock = connection->execute("SELECT * FROM Stock.txt WHERE 0=1");
    // WHERE 0=1 still yields the three fields, but the row set is at eof at once.
    EXPECT_EQ(stock->fieldCount(), 3u);
    EXPECT_TRUE(stock->eof());
    stock = connection->execute("SELECT * FROM Stock.txt");
    EXPECT_EQ(allRows(*stock), (Rows{{"A1", "Apples", "12"}, {"B22", "Süße Birne", "7"}, {"C3", "<null>", "<null>"}}));
}

TEST(TextBackend, FileWithoutSectionIsGuessed) {
    TempFolder dir;
    // The only section names Other.csv, which does not exist, so both files here are guessed.
    dir.write("Schema.ini", "[Other.csv]\r\nFormat=FixedLength\r\n");
    dir.write("Items.csv",
              "Id,Code,Price,Active,When,Unit Price,Zip\n"
              "100001,\"A,1\",1.5,true,2003-01-05,7,01234\n"
              "100002,B2,2,false,2003-02-28,8,12345\n");
    // No section and a fixed-width proposal: read delimited by the separator the first line shows.
    dir.write("Plain.txt", "a;b;c\n1;x;\n");

    auto catalog = text::openTextCatalog(ConnectionText::parse(droppedFileConnection(dir, ".csv,.txt")));
    ASSERT_EQ(catalog->tableCount(), 2u);
    std::vector<std::pair<std::string, int>> columns;
    for (const auto& c : catalog->table(0).columns()) {
        columns.emplace_back(c.name, c.type);
    }
    // Six-digit numbers look like dates to the guess but read as integers; codes with leading zeros stay text.
    EXPECT_EQ(columns, (std::vector<std::pair<std::string, int>>{{"Id", adInteger},
                                                                 {"Code", adVarWChar},
                                                                 {"Price", adDouble},
                                                                 {"Active", adBoolean},
                                                                 {"When", adDBTimeStamp},
                                                                 {"Unit Price", adInteger},
                                                                 {"Zip", adVarWChar}}));
    // A guessed text column gets 255 as its defined size.
    EXPECT_EQ(catalog->table(0).columns()[1].definedSize, 255);

    auto rows = catalog->connection().execute("SELECT * FROM Items.csv");
    EXPECT_EQ(allRows(*rows), (Rows{{"100001", "A,1", "1.5", "True", "2003-01-05", "7", "01234"},
                                    {"100002", "B2", "2", "False", "2003-02-28", "8", "12345"}}));
    rows = catalog->connection().execute("SELECT * FROM Plain.txt");
    EXPECT_EQ(rows->fieldCount(), 3u);
    // The guessed separator is ';'. The empty third field of "1;x;" is NULL, and the line "a;b;c"
    // gives the names.
    EXPECT_EQ(allRows(*rows), (Rows{{"1", "x", "<null>"}}));
}

TEST(TextBackend, HeaderFlagOfAHandWrittenSection) {
    TempFolder dir;
    dir.write("Schema.ini",
              "[a.csv]\nColNameHeader=False\nCol1=N Integer\n[b.csv]\nFirstRowHasNames=True\nCol1=N Integer\n");
    dir.write("a.csv", "1,x y\n2\n");
    dir.write("b.csv", "1\n2\n");
    auto connection = connect(dir);
    // Without "Format" the file is comma-separated.
    EXPECT_EQ(allRows(*connection->execute("SELECT * FROM a.csv")), (Rows{{"1"}, {"2"}}));
    // FirstRowHasNames=True takes "1" as the header, so only 2 remains.
    EXPECT_EQ(allRows(*connection->execute("SELECT * FROM b.csv")), (Rows{{"2"}}));
}

TEST(TextBackend, ValueThatBreaksItsTypeIsARowError) {
    TempFolder dir;
    dir.write("Schema.ini", "[Qty.csv]\nFormat=CSVDelimited\nFirstRowHasNames=True\nCol1=Item Char\nCol2=Qty Long\n");
    dir.write("Qty.csv", "Item,Qty\na,1\n\"b\nb\",many\nc,3\n");
    auto rows = connect(dir)->execute("SELECT * FROM [Qty.csv]");
    EXPECT_EQ(rows->field(1).value.intValue(), 1);
    EXPECT_EQ(rows->rowError(), "");
    // The bad row stands as a row: it says why it fails and keeps the value as written; nothing is thrown.
    rows->moveNext();
    ASSERT_FALSE(rows->eof());
    // The line in the message is the one where the failing record starts.
    EXPECT_EQ(rows->rowError(),
              "File " + dir.file("Qty.csv") + ", line 3, column Qty: \"many\" is not a valid Long value");
    EXPECT_EQ(rows->field(0).value.toText(), "b\nb");
    // The failed field holds its raw text as a text Variant, not as NULL.
    EXPECT_EQ(rows->field(1).value, Variant::fromText("many"));
    // The next one follows with the right line count, and its error is gone.
    rows->moveNext();
    ASSERT_FALSE(rows->eof());
    EXPECT_EQ(rows->rowError(), "");
    EXPECT_EQ(rows->field(0).value.toText(), "c");
    EXPECT_EQ(rows->field(1).value.intValue(), 3);
    rows->moveNext();
    EXPECT_TRUE(rows->eof());

    auto maximum = connect(dir)->execute("SELECT MAX(Qty) FROM [Qty.csv]");
    // Of 1, "many" and 3, only the converted values take part, so MAX gives the integer 3.
    EXPECT_EQ(maximum->field(size_t{0}).value, Variant::fromInt(3)) << "a bad value has no place in MAX";
}

TEST(TextBackend, StatementsItAnswers) {
    ShopFolder shop;
    auto connection = connect(shop.dir);
    struct Case {
        const char* statement;
        const char* value;  // MAX result as text
    };
    // Traced: MAX(Amount) over 12.50, -0.0001 and NULL is 12.50. MAX(Placed) puts the timed value
    // above the bare date of the same day. MAX(customer) skips the NULL. Over no rows MAX yields
    // one row holding NULL. Keywords, brackets, a trailing semicolon and the case of table names
    // do not matter.
    const Case cases[] = {
        {"SELECT MAX([OrderID]) FROM [Orders.csv]", "3"},
        {"select max(Amount) from Orders.csv;", "12.50"},
        {"SELECT MAX(Placed) FROM [Orders.csv]", "2003-01-05 13:45:10"},
        {"SELECT MAX(customer) FROM [orders.csv]", "Bólido"},
        {"SELECT MAX(OrderID) FROM [Orders.csv] WHERE 0 = 1", "<null>"},
        {"SELECT MAX(Qty) FROM [Stock.txt]", "12"},
    };
    for (const auto& c : cases) {
        auto rows = connection->execute(c.statement);
        ASSERT_EQ(rows->fieldCount(), 1u);
        EXPECT_EQ(allRows(*rows), (Rows{{c.value}})) << c.statement;
    }

    // Only SELECT * and SELECT MAX(column) are accepted, without WHERE other than 0=1 and without
    // ORDER BY. Each refusal throws a message naming the accepted shape.
    const char* refused[] = {"DELETE FROM [Orders.csv]",
                             "SELECT OrderID FROM [Orders.csv]",
                             "SELECT * FROM [Orders.csv] WHERE OrderID=1",
                             "SELECT * FROM",
                             "SELECT * FROM [Orders.csv",
                             "SELECT MAX(OrderID) FROM [Orders.csv] ORDER BY 1"};
    for (const char* statement : refused) {
        try {
            connection->execute(statement);
            ADD_FAILURE() << "accepted: " << statement;
        } catch (const SourceError& e) {
            EXPECT_NE(e.message().find("SELECT * FROM a table"), std::string::npos) << e.message();
        }
    }
    try {
        connection->execute("SELECT * FROM [Nothing.csv]");
        ADD_FAILURE() << "a missing table was found";
    } catch (const SourceError& e) {
        // A table that does not exist throws kErrItemNotFound, rather than the message about the
        // accepted statement shapes.
        EXPECT_EQ(e.number(), kErrItemNotFound);
    }
    // An unknown column inside MAX and a file with an unlisted extension both throw.
    EXPECT_THROW(connection->execute("SELECT MAX(Nope) FROM [Orders.csv]"), SourceError);
    // notes.md has no listed extension, so it is no table.
    EXPECT_THROW(connection->execute("SELECT * FROM notes.md"), SourceError);
}

TEST(TextBackend, DescriptionsItCannotUse) {
    TempFolder dir;
    dir.write("Schema.ini", "[t.csv]\nFormat=CSVDelimited\nFirstRowHasNames=False\nCol1=A Char\n");
    dir.write("t.csv", "ok\n\n\"never closed\nmore\n");
    // execute succeeds, because the first record "ok" reads cleanly. The unclosed quote throws
    // only when moveNext reaches it, after the blank line is skipped.
    auto rows = connect(dir)->execute("SELECT * FROM t.csv");
    try {
        rows->moveNext();
        ADD_FAILURE() << "an unclosed quote was accepted";
    } catch (const SourceError& e) {
        EXPECT_EQ(e.message(), "File " + dir.file("t.csv") +
                                   ", line 3: a field in double quotes is not closed before the end of the file");
    }

    // A connection text with neither DBQ nor DefaultDir names no folder and throws. A DBQ naming a
    // folder that does not exist throws at catalog open.
    EXPECT_THROW(text::openTextConnection(ConnectionText::parse("Driver={Microsoft Text Driver (*.txt; *.csv)};")),
                 SourceError);
    EXPECT_THROW(text::openTextCatalog(ConnectionText::parse("DBQ=" + dir.file("missing") + ";")), SourceError);
}

TEST(TextBackend, ExtensionsListChoosesTheTables) {
    TempFolder dir;
    // Every file has the same two lines. Only the names differ: extensions in both cases, .dat,
    // and one with no extension at all.
    for (const char* name : {"a.txt", "b.csv", "c.tab", "d.asc", "e.dat", "f.TXT", "g"}) {
        dir.write(name, "x\n1\n");
    }
    auto names = [&](const std::string& connection) {
        std::vector<std::string> out;
        auto catalog = text::openTextCatalog(ConnectionText::parse(connection));
        for (size_t i = 0; i < catalog->tableCount(); ++i) {
            out.push_back(catalog->table(i).name());
        }
        return out;
    };
    // Only DefaultDir gives the folder here, and it is enough to open it.
    const std::string dbq = "DefaultDir=" + dir.path().string() + ";";
    // The default list matches f.TXT, since extensions are compared without regard to case. e.dat
    // and g are left out.
    EXPECT_EQ(names(dbq), (std::vector<std::string>{"a.txt", "b.csv", "c.tab", "d.asc", "f.TXT"}));
    // Traced: "*.dat" and "csv" match b.csv and e.dat, with and without a wildcard, and *.* takes
    // every file, even one without an extension.
    EXPECT_EQ(names(dbq + "Extensions List=*.dat,csv"), (std::vector<std::string>{"b.csv", "e.dat"}));
    EXPECT_EQ(names(dbq + "Extensions List=*.*"),
              (std::vector<std::string>{"a.txt", "b.csv", "c.tab", "d.asc", "e.dat", "f.TXT", "g"}));
}

TEST(TextValues, ConvertsByKind) {
    using text::ValueKind;
    struct Case {
        ValueKind kind;
        const char* text;
        const char* expected;  // as text; nullptr when the value does not convert
    };
    // Traced: Boolean takes words and -1/0, ignoring blanks. Long accepts 12.00 but not 12.5 or a
    // blank-grouped 1 000. Currency takes up to four decimals and no exponent. Double refuses inf
    // and a comma. 1e39 is beyond Single's range. A time alone gets the date 1899-12-30. 123456
    // and 05.01.2003 are no DateTime, and a blank-only Long converts to NULL.
    const Case cases[] = {
        {ValueKind::Boolean, " TRUE ", "True"},
        {ValueKind::Boolean, "no", "False"},
        {ValueKind::Boolean, "-1", "True"},
        {ValueKind::Boolean, "0", "False"},
        {ValueKind::Boolean, "maybe", nullptr},
        {ValueKind::Byte, "255", "255"},
        {ValueKind::Byte, "256", nullptr},
        {ValueKind::Byte, "-1", nullptr},
        {ValueKind::Short, "-32768", "-32768"},
        {ValueKind::Short, "32768", nullptr},
        {ValueKind::Long, "+2147483647", "2147483647"},
        {ValueKind::Long, "2147483648", nullptr},
        {ValueKind::Long, "12.00", "12"},
        {ValueKind::Long, "12.5", nullptr},
        {ValueKind::Long, "1 000", nullptr},
        {ValueKind::Currency, "12345678901234.5678", "12345678901234.5678"},
        {ValueKind::Currency, "-.5", "-0.5"},
        {ValueKind::Currency, "+7", "7"},
        {ValueKind::Currency, "1e3", nullptr},
        {ValueKind::Currency, ".", nullptr},
        {ValueKind::Double, "1.5e3", "1500"},
        {ValueKind::Double, "inf", nullptr},
        {ValueKind::Double, "1,5", nullptr},
        {ValueKind::Single, "1e39", nullptr},
        {ValueKind::DateTime, "2003-01-05", "2003-01-05"},
        {ValueKind::DateTime, "2003/1/5 7:05", "2003-01-05 07:05:00"},
        {ValueKind::DateTime, "2003-01-05T13:45:10.25", "2003-01-05 13:45:10.25"},
        {ValueKind::DateTime, "2004-02-29", "2004-02-29"},
        {ValueKind::DateTime, "2003-02-29", nullptr},
        {ValueKind::DateTime, "13:45:10", "1899-12-30 13:45:10"},
        {ValueKind::DateTime, "123456", nullptr},
        {ValueKind::DateTime, "2003-01-05 25:00", nullptr},
        {ValueKind::DateTime, "05.01.2003", nullptr},
        {ValueKind::Text, "  kept as is ", "  kept as is "},
        {ValueKind::Long, "   ", "<null>"},
    };
    for (const auto& c : cases) {
        Variant v;
        // convertValue returns false when the text does not fit the kind, and only then is the
        // expectation that no value results.
        bool ok = text::convertValue(c.kind, c.text, v);
        if (c.expected == nullptr) {
            EXPECT_FALSE(ok) << c.text;
            continue;
        }
        ASSERT_TRUE(ok) << c.text;
        EXPECT_EQ(v.isNull() ? "<null>" : v.toText(), c.expected) << c.text;
    }
}

TEST(RecordReader, RecordsDoNotDependOnWhereBlocksEnd) {
    TempFolder dir;
    const std::string path = dir.write("r.csv",
                                       "\xEF\xBB\xBF"
                                       "a,\"b,\"\"c\"\"\",d\r\n"
                                       "\r\n"
                                       "\"multi\r\nline\",\"x\"tail,\r"
                                       "last,\"\"\n"
                                       "no end");
    auto read = [&](size_t blockSize) {
        std::vector<std::string> out;
        // Blocks as small as one byte split every quote, CR/LF pair and BOM across reads. Each
        // reader starts from the file's beginning.
        text::RecordReader reader(path, {dlDelimited, ',', {}, {}}, blockSize);
        while (reader.next()) {
            std::string record = std::to_string(reader.line()) + ":";
            for (size_t i = 0; i < reader.fieldCount(); ++i) {
                // Quoted fields are marked q[...] so that an empty quoted field stays distinct
                // from an empty bare one.
                record += (reader.quoted(i) ? "q[" : "[") + std::string(reader.field(i)) + "]";
            }
            out.push_back(record);
        }
        return out;
    };
    // Each record is numbered by the line it starts on: the multi-line record starts on 3 and
    // covers 4, so "last" is on 5.
    const std::vector<std::string> expected = {"1:[a]q[b,\"c\"][d]", "3:q[multi\r\nline]q[xtail][]", "5:[last]q[]",
                                               "6:[no end]"};
    EXPECT_EQ(read(1 << 16), expected);
    for (size_t blockSize = 1; blockSize <= 9; ++blockSize) {
        EXPECT_EQ(read(blockSize), expected) << "block size " << blockSize;
    }
}

TEST(TextBackend, OpensThroughTheSourceLayerWithTheDroppedFileText) {
    ShopFolder shop;
    // openCatalog and openConnection take the raw connection text, and the extension list ".csv"
    // leaves Stock.txt out.
    auto catalog = openCatalog(droppedFileConnection(shop.dir));
    ASSERT_EQ(catalog->tableCount(), 2u);  // only ".csv" is listed
    // table(1) is People.csv, whose quoted column name keeps its blank.
    EXPECT_EQ(catalog->table(1).columns()[1].name, "Full Name");
    auto rows = openConnection(droppedFileConnection(shop.dir))->execute("SELECT * FROM [People.csv]");
    EXPECT_EQ(allRows(*rows).size(), 3u);
}
