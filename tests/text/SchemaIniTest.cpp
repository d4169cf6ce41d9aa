// Schema.ini read strictly through the text source: mistakes fail naming file, line, section, key and what is
// allowed; number and currency keys honoured exactly; notes for what stops nothing but may surprise.

#include <gtest/gtest.h>

#include "source/Source.h"
#include "source/text/TextBackend.h"
#include "support/TempFolder.h"
#include "text/TextModelUnit.h"

using namespace tessel;
using namespace tessel::source;
using tessel::testing::TempFolder;

namespace {

ConnectionText folderText(const TempFolder& dir) {
    return ConnectionText::parse("Driver={Microsoft Text Driver (*.txt; *.csv)};DBQ=" + dir.path().string() + ";");
}

// The message of the SourceError fn throws, or "" when it throws none.
template <typename Fn>
std::string failureOf(Fn fn) {
    try {
        fn();
    } catch (const SourceError& e) {
        return e.message();
    }
    return "";
}

std::vector<std::string> notesOfEveryTable(Catalog& catalog) {
    for (size_t i = 0; i < catalog.tableCount(); ++i) {
        (void)catalog.table(i).columns();
    }
    return catalog.takeNotes();
}

}  // namespace

// Each case pairs one faulty Schema.ini with fragments its message must contain. Together they
// expect the message to echo the offending line as written, to add the closest allowed word for a
// misspelling, and to list what is allowed. A fault that belongs to a whole section, such as
// FixedLength without columns, is reported at the section's header line.
TEST(SchemaIni, MistakesFailNamingLineKeyAndWhatIsAllowed) {
    struct Case {
        const char* schema;
        std::vector<const char*> parts;  // each must appear in the message
    };
    const Case cases[] = {
        {"[t.csv]\nColNameHeadr=False\n",
         {"line 2, section [t.csv]: ColNameHeadr is no key", "did you mean ColNameHeader?", "CurrencyDigits"}},
        {"[t.csv]\nColNameHeader=Ture\n", {"line 2", "ColNameHeader=Ture", "True or False", "did you mean True?"}},
        {"[t.csv]\nFormat=CSVDelimted\n", {"Format=CSVDelimted", "did you mean CSVDelimited?", "FixedLength"}},
        {"[t.csv]\nFormat=Delimited(ab)\n", {"TabDelimited, CSVDelimited, FixedLength or Delimited(c)"}},
        {"[t.csv]\nFormat=Delimited(\")\n", {"Format=Delimited(\")", "any but the double quote"}},
        {"[t.csv]\nFormat=Delimited(;\n", {"Format=Delimited(;:"}},
        {"[t.csv]\nCol1=A Integer\nCol3=B Char\n", {"line 3", "Col3 follows no Col2"}},
        {"[t.csv]\nCol01=A Char\n", {"line 2", "Col01 is no column key", "without leading zeros"}},
        {"[t.csv]\nCol1=A Intger\n", {"Intger is no data type", "did you mean Integer?", "LongChar"}},
        {"[t.csv]\nCol1=Unit Price Float\n",
         {"Price is no data type", "a name with blanks is written in double quotes"}},
        {"[t.csv]\nCol1=A Char Width x\n", {"Col1=A Char Width x", "the width is a whole number"}},
        {"[t.csv]\nCol1=A Char Size 10\n", {"Size after the data type is not understood"}},
        {"[t.csv]\nCol1=\"A Char\n", {"double quote is not closed"}},
        {"[t.csv]\nFormat=FixedLength\nCol1=A Char\n", {"line 3", "needs its width"}},
        {"[t.csv]\nFormat=FixedLength\n", {"line 1, section [t.csv]", "needs its columns"}},
        {"[t.csv]\nColNameHeader=False\nFirstRowHasNames=True\n",
         {"line 3", "FirstRowHasNames=True contradicts ColNameHeader=False on line 2"}},
        {"[t.csv]\nFormat=CSVDelimited\nformat=TabDelimited\n", {"line 3", "format comes twice", "lines 2 and 3"}},
        {"[t.csv]\n[T.CSV]\n", {"line 2", "section [T.CSV] comes twice"}},
        {"Format=CSVDelimited\n[t.csv]\n", {"line 1", "stands before the first section"}},
        {"[t.csv]\nColNameHeader False\n", {"line 2", "ColNameHeader False is no key=value line"}},
        {"[t.csv\nFormat=CSVDelimited\n", {"line 1", "[t.csv is no section header"}},
        {"[t.csv]\nCharacterSet=ANSII\n", {"CharacterSet=ANSII", "code page number", "did you mean ANSI?"}},
        {"[t.csv]\nDecimalSymbol=,,\n", {"DecimalSymbol=,,", "one character"}},
        {"[t.csv]\nNumberDigits=two\n", {"NumberDigits=two", "from 0 to 9"}},
        {"[t.csv]\nCurrencyNegFormat=16\n", {"from 0 to 15"}},
        {"[t.csv]\nNumberLeadingZeros=1\n", {"NumberLeadingZeros=1", "True or False"}},
        {"[t.csv]\nCurrencyDecimalSymbol=,\nCurrencyThousandSymbol=,\n",
         {"line 3", "decimal symbol of currency values too"}},
        {"[t.csv]\nCurrencySymbol=-EUR\n", {"CurrencySymbol=-EUR", "without digits, signs"}},
        {"[t.csv]\nTextDelimiter=''\n", {"TextDelimiter=''", "or none"}},
        {"[t.csv]\nFormat=Delimited(')\nTextDelimiter='\n", {"separated and enclosed by the same character '"}},
        {"[t.csv]\nDateTimeFormat=\n", {"DateTimeFormat has no value"}},
        {"[t.csv]\nDateTimeFormat=iso\n", {"DateTimeFormat=iso", "dd.mm.yyyy"}},
        // A control character from a hostile file reaches no terminal raw.
        {"[t.csv]\nFormat=CSV\x1b[2JDelimited\n", {"Format=CSV\\x1B[2JDelimited"}},
    };
    // Each case gets a fresh folder holding a valid two-column t.csv beside the faulty Schema.ini,
    // so the schema is the only thing that can make opening fail.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.schema);
        TempFolder dir;
        dir.write("t.csv", "a,b\n1,2\n");
        dir.write("Schema.ini", c.schema);
        // The catalog fails as it opens, before a table is read; a run's statement fails the same way.
        const std::string message = failureOf([&] { text::openTextCatalog(folderText(dir)); });
        // ASSERT rather than EXPECT: if the message does not start with the Schema.ini path and ",
        // line ", the fragment checks below would say little, so this case stops here.
        ASSERT_TRUE(message.starts_with(dir.file("Schema.ini") + ", line ")) << message;
        for (const char* part : c.parts) {
            // Each fragment is searched for on its own, so their order within the message is not
            // checked.
            EXPECT_NE(message.find(part), std::string::npos) << part << "\n" << message;
        }
        // The control character in the last case must not survive anywhere in the message; that
        // case expects it spelled out as "\x1B" instead.
        EXPECT_EQ(message.find('\x1b'), std::string::npos);
        // Executing a statement on a fresh connection must fail with exactly the same text as
        // opening the catalog, character for character, including the file path and line.
        EXPECT_EQ(failureOf([&] { text::openTextConnection(folderText(dir))->execute("SELECT * FROM t.csv"); }),
                  message);
    }
}

// What the project itself writes and ships reads: every layout the text schema wizard saves, with the keys it
// keeps, and a section as the driver documents it, every key at once.
TEST(SchemaIni, EverySectionTheWizardSavesAndEveryDocumentedKeyRead) {
    // Fixed width is paired with fsComma, but its fields are cut by the widths below, not by a
    // separator.
    const std::pair<TDataLayout, TFieldSeparator> layouts[] = {
        {dlDelimited, fsSpace},     {dlDelimited, fsTab},  {dlDelimited, fsComma},
        {dlDelimited, fsSemiColon}, {dlDelimited, fsDash}, {dlFixedWidth, fsComma},
    };
    for (const auto& [layout, separator] : layouts) {
        SCOPED_TRACE(std::to_string(layout) + "/" + std::to_string(separator));
        TempFolder dir;
        const char s = SeparatorChar(separator);
        dir.write("w.csv", layout == dlFixedWidth ? "AB 1.5\nCD 2.5\n" : std::string("x") + s + "1.5\n");
        TTextInfo info;
        info.SetTextFileName(dir.file("w.csv"));
        info.SetDataLayout(layout);
        info.SetSeparator(separator);
        info.SetFirstRowHasNames(false);
        // The column lines take the form the wizard stores: a name with a blank in double quotes,
        // and a width on each column even where the layout is delimited.
        info.SchemaColumns() = {"\"My Name\" Char Width 3", "Amount Float Width 3"};
        info.SaveSchema();
        // The catalog is opened only after SaveSchema, so the section it reads is the one just
        // written for w.csv.
        auto catalog = text::openTextCatalog(folderText(dir));
        ASSERT_EQ(catalog->table(0).columns().size(), 2u);
        EXPECT_EQ(catalog->table(0).columns()[0].name, "My Name");
        auto rows = catalog->connection().execute("SELECT * FROM w.csv");
        ASSERT_FALSE(rows->eof());
        EXPECT_EQ(rows->rowError(), "");
        // Field 1 is the Float column, and it must read back as "1.5" whichever separator the line
        // used.
        EXPECT_EQ(rows->field(1).value.toText(), "1.5");
    }

    // A hand-written section with CRLF line ends, led by a comment line that starts with ';',
    // using every documented key at once.
    TempFolder dir;
    dir.write("Schema.ini",
              "; written by hand\r\n[all.txt]\r\nFormat=Delimited(|)\r\nColNameHeader=True\r\nMaxScanRows=0\r\n"
              "CharacterSet=ANSI\r\nDateTimeFormat=dd.mm.yyyy\r\nDecimalSymbol=,\r\nNumberDigits=2\r\n"
              "NumberLeadingZeros=False\r\nCurrencySymbol=\x80\r\nCurrencyPosFormat=3\r\nCurrencyNegFormat=8\r\n"
              "CurrencyDecimalSymbol=,\r\nCurrencyThousandSymbol=.\r\nCurrencyDigits=2\r\nTextDelimiter='\r\n"
              "Col1=Name Text Width 20\r\nCol2=Day Date\r\nCol3=Rate Single\r\nCol4=Sum Currency\r\n");
    // Traced: the header is skipped by ColNameHeader=True. TextDelimiter=' keeps 'O''Brien|x' one
    // field, with its doubled quote giving one ' and its | no separator. 24.12.2020 follows
    // dd.mm.yyyy. ",5" uses DecimalSymbol , and reads 0.5. The sum's . groups thousands and its ,
    // marks decimals, with the currency symbol after the number.
    dir.write("all.txt", "Name|Day|Rate|Sum\r\n'O''Brien|x'|24.12.2020|,5|-1.234,50 \x80\r\n");
    auto rows = text::openTextConnection(folderText(dir))->execute("SELECT * FROM [all.txt]");
    ASSERT_FALSE(rows->eof());
    EXPECT_EQ(rows->rowError(), "");
    EXPECT_EQ(rows->field(0).value.toText(), "O'Brien|x");
    EXPECT_EQ(rows->field(1).value.toText(), "2020-12-24");
    EXPECT_EQ(rows->field(2).value.toText(), "0.5");
    // CurrencyDigits=2 shows in the text: -1234.50 keeps its trailing zero.
    EXPECT_EQ(rows->field(3).value.toText(), "-1234.50");
}

// A European export whose section says how it writes amounts: the values arrive exactly, as decimals; a value
// that does not fit fails its own row only, naming file, line, column and value.
TEST(SchemaIni, NumberAndCurrencyKeysReadExactValues) {
    TempFolder dir;
    // preise.csv sets DecimalSymbol=, but no CurrencyThousandSymbol. The error expected below
    // still reports "." as the thousands symbol, and 1.234,56 reads as 1234.56. prix.csv takes .
    // for numbers but , and a two-byte thousands symbol for currency.
    dir.write("Schema.ini",
              "[preise.csv]\nFormat=Delimited(;)\nColNameHeader=True\nDecimalSymbol=,\nNumberDigits=3\n"
              "CurrencySymbol=€\nCurrencyDigits=2\nCol1=Artikel Char Width 20\nCol2=Gewicht Double\n"
              "Col3=Preis Currency\n\n"
              "[prix.csv]\nFormat=Delimited(;)\nColNameHeader=False\nDecimalSymbol=.\nCurrencySymbol=EUR\n"
              "CurrencyDecimalSymbol=,\nCurrencyThousandSymbol=\xC2\xA0\nCol1=Prix Currency\nCol2=Taux Double\n");
    dir.write("preise.csv",
              "Artikel;Gewicht;Preis\n"
              "Käse;1.234,5;1.234,56 €\n"
              "Brot;0,25;-€ 0,99\n"
              "Wein;2,5;12.50 €\n"  // a decimal point where the section says comma
              "Öl;1,2345;3,00\n"    // more digits than NumberDigits
              "Salz;7;1.234.567.890.123,45\n");
    dir.write("prix.csv",
              "1\xC2\xA0"
              "234,56 EUR;1.5\n(12,30 EUR);2\n");
    auto connection = text::openTextConnection(folderText(dir));

    auto rows = connection->execute("SELECT * FROM [preise.csv]");
    std::vector<std::vector<std::string>> values;
    std::vector<std::string> errors;
    // Each row keeps its values and its error side by side. Any row without an error must carry
    // Preis as an exact Decimal, not as a floating value.
    for (; !rows->eof(); rows->moveNext()) {
        values.push_back({rows->field(1).value.toText(), rows->field(2).value.toText()});
        errors.push_back(rows->rowError());
        if (rows->rowError().empty()) {
            EXPECT_EQ(rows->field(2).value.kind(), Variant::Kind::Decimal);
        }
    }
    // Failed fields keep the text as written, such as "12.50 €" and "1,2345". In the Öl row only
    // Gewicht fails, while Preis "3,00" still reads as 3.00, so each field converts on its own.
    // 1.234,5 shows that the thousands symbol applies to Double too.
    const std::vector<std::vector<std::string>> expected = {
        {"1234.5", "1234.56"}, {"0.25", "-0.99"}, {"2.5", "12.50 €"}, {"1,2345", "3.00"}, {"7", "1234567890123.45"}};
    EXPECT_EQ(values, expected);
    const std::string file = dir.file("preise.csv");
    EXPECT_EQ(errors[0], "");
    EXPECT_EQ(errors[1], "");
    // The message spells out the section's rules that the value broke, so a reader can see why
    // 12.50 with a point was refused.
    EXPECT_EQ(errors[2],
              "File " + file +
                  ", line 4, column Preis: \"12.50 €\" is not a valid Currency value (the file's section says: "
                  "decimal symbol \",\", thousands symbol \".\", at most 2 digits after the decimal symbol, "
                  "currency symbol \"€\")");
    // NumberDigits=3 allows three digits after the comma, so 1,2345 with four fails as a Double.
    EXPECT_NE(errors[3].find("line 5, column Gewicht: \"1,2345\" is not a valid Double value"), std::string::npos)
        << errors[3];
    EXPECT_EQ(errors[4], "");

    // In prix.csv, the thousands symbol between 1 and 234 and the comma before 56 give 1234.56.
    // Taux "1.5" follows DecimalSymbol=. here. On the next line, "(12,30 EUR)" in parentheses
    // reads as negative: -12.30.
    rows = connection->execute("SELECT * FROM [prix.csv]");
    ASSERT_FALSE(rows->eof());
    EXPECT_EQ(rows->rowError(), "");
    EXPECT_EQ(rows->field(0).value.toText(), "1234.56");
    EXPECT_EQ(rows->field(1).value.toText(), "1.5");
    rows->moveNext();
    ASSERT_FALSE(rows->eof());
    EXPECT_EQ(rows->rowError(), "");
    EXPECT_EQ(rows->field(0).value.toText(), "-12.30");
}

TEST(SchemaIni, SectionForNoFileIsANote) {
    TempFolder dir;
    dir.write("t.csv", "a,b\n1,2\n");
    dir.write("Other.txt", "x\n");
    // [t.cvs] is a misspelling and earns a suggestion. [gone.csv] names no file, and its
    // Format=Bogus raises no error because nothing reads it.
    dir.write("Schema.ini",
              "[t.cvs]\nColNameHeader=False\n\n[Other.txt]\nFormat=TabDelimited\n\n[gone.csv]\nFormat=Bogus\n");
    // Other.txt is no table here (only .csv is), but a file: its section is no mistake.
    auto catalog =
        text::openTextCatalog(ConnectionText::parse("DBQ=" + dir.path().string() + ";Extensions List=.csv;"));
    // The Extensions List allows only .csv, so t.csv is the one table.
    ASSERT_EQ(catalog->tableCount(), 1u);
    const std::vector<std::string> expected = {
        dir.file("Schema.ini") +
            ", line 1, section [t.cvs]: it describes no file in the folder, and nothing reads it; did you mean "
            "[t.csv]?",
        dir.file("Schema.ini") +
            ", line 7, section [gone.csv]: it describes no file in the folder, and nothing reads it",
    };
    // Each note starts with the Schema.ini path and the line of the section header.
    EXPECT_EQ(catalog->takeNotes(), expected);
    // takeNotes empties what it returns, so a second call finds nothing.
    EXPECT_TRUE(catalog->takeNotes().empty()) << "a note is told once";
    // t.csv has no section: its first row is taken as names.
    EXPECT_EQ(catalog->table(0).columns()[0].name, "a");
}

TEST(SchemaIni, OneColumnGuessedFromLinesWithSeparatorsIsANote) {
    struct Case {
        const char* file;
        const char* content;
        const char* held;  // nullptr: no note
    };
    // held is the text a note must quote from the file's first line. In two.csv the first line is
    // "a,b", so the guess finds two columns and the ';' in the data line raises nothing.
    const Case cases[] = {
        {"semi.csv", "a;b;c\n1;2;3\n", "\";\""}, {"tabs.csv", "a\tb\n1\t2\n", "tabs"},
        {"pipes.txt", "a|b\n1|2\n", "\"|\""},    {"one.csv", "name\nAnn\n", nullptr},
        {"two.csv", "a,b\n1;2,3\n", nullptr},  // two columns: the guess saw the comma
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TempFolder dir;
        dir.write(c.file, c.content);
        // No Schema.ini is written here, yet the note still names where it would be.
        auto catalog = text::openTextCatalog(folderText(dir));
        const auto notes = notesOfEveryTable(*catalog);
        if (c.held == nullptr) {
            EXPECT_TRUE(notes.empty()) << notes.front();
            continue;
        }
        ASSERT_EQ(notes.size(), 1u);
        // The note leads with the table file's path, then the Schema.ini path it was not described
        // in.
        EXPECT_TRUE(notes[0].starts_with(dir.file(c.file) + " has no section in " + dir.file("Schema.ini")))
            << notes[0];
        EXPECT_NE(notes[0].find(std::string("guessed as one column although its first line holds ") + c.held),
                  std::string::npos)
            << notes[0];
    }
}

// A folder without table files opens as an empty catalog (whether that stops a migration is its caller's
// judgement), whose word on it names the folder and the extensions looked for.
TEST(SchemaIni, FolderWithoutTableFilesNamesItselfAndTheExtensions) {
    TempFolder dir;
    // Without an Extensions List the folder is searched for these four extensions.
    const std::string expected = "The folder " + dir.path().string() +
                                 " holds no text files to read as tables (extensions: .txt, .csv, .tab, .asc)";
    auto catalog = text::openTextCatalog(folderText(dir));
    EXPECT_EQ(catalog->tableCount(), 0u);
    EXPECT_EQ(catalog->emptyMessage(), expected);
    // A section for data.dat does not make .dat a table: the catalog stays empty and its message
    // is unchanged.
    dir.write("Schema.ini", "[data.dat]\nFormat=CSVDelimited\n");
    dir.write("data.dat", "1\n");
    catalog = text::openTextCatalog(folderText(dir));
    EXPECT_EQ(catalog->tableCount(), 0u);
    EXPECT_EQ(catalog->emptyMessage(), expected);
}

// A folder from a system that ignores letter case may name its description "schema.ini", and an editor may
// have put a byte-order mark before its first section.
TEST(SchemaIni, DescriptionFoundWhateverTheCaseOfItsName) {
    TempFolder dir;
    // The file name mixes lower and upper case, and the BOM comes directly before the first
    // section.
    dir.write("schema.INI", "\xEF\xBB\xBF[t.csv]\nColNameHeader=False\nCol1=N Integer\n");
    dir.write("t.csv", "1\n2\n");
    auto rows = text::openTextConnection(folderText(dir))->execute("SELECT * FROM t.csv");
    int count = 0;
    for (; !rows->eof(); rows->moveNext()) {
        ++count;
    }
    // Two rows show that the section applied. Without it the first row would be taken as names, as
    // an unmatched t.csv above shows, and one row would remain.
    EXPECT_EQ(count, 2);
}
