// The text schema wizard's flow without widgets: plain objects stand in for the window and its three pages,
// real files in a temp folder for the text files and their "Schema.ini".

#include <gtest/gtest.h>

#include "core/TextFile.h"
#include "support/TempFolder.h"
#include "text/IniFile.h"
#include "wizard/CustomizeRules.h"
#include "wizard/TextSchemaFlow.h"

using namespace tessel;
using namespace tessel::wizard;
using tessel::testing::TempFolder;

namespace {

// Keeps the last page index and button state the flow asked for, so tests read what the window
// would show.
struct FakeView : TTextWizardView {
    int page = -1;
    TWizardButtons buttons;
    void showPage(int index) override { page = index; }
    void setButtons(const TWizardButtons& b) override { buttons = b; }
};

// Keeps the lines the flow last sent to the preview page.
struct FakePreview : TTextPreviewPageValues {
    std::vector<std::string> lines;
    void showPreview(const std::vector<std::string>& l) override { lines = l; }
};

// loadLayout stores what the flow proposes, and layout() hands it back. A test changes values
// between Next calls to act as the user editing the page.
struct FakeLayout : TTextLayoutPageValues {
    TTextLayoutValues values;
    std::vector<std::string> editorLines;
    void loadLayout(const TTextLayoutValues& v, const std::vector<std::string>& lines) override {
        values = v;
        editorLines = lines;
    }
    TTextLayoutValues layout() const override { return values; }
};

// Same role for the field grid. A test may overwrite grid before Save to act as the user's edits.
struct FakeFields : TTextFieldsPageValues {
    std::vector<TTextFieldRow> grid;
    void setRows(const std::vector<TTextFieldRow>& rows) override { grid = rows; }
    std::vector<TTextFieldRow> rows() const override { return grid; }
};

// The pages are passed in the order preview, layout, fields, which matches the indices 0, 1 and 2
// the tests read from view.page.
struct Wizard {
    FakeView view;
    FakePreview preview;
    FakeLayout layout;
    FakeFields fields;
    // Declared after the fakes, so by the language's member order the flow gets references to
    // objects already constructed.
    TTextWizardFlow flow{view, {&preview, &layout, &fields}};
    int finished = 0;
    Wizard() {
        // OnFinish is set before start, so finished counts every finish. start shows page 0.
        flow.OnFinish = [this] { ++finished; };
        flow.start();
    }
    // Rows with a name, as name|type|size. Unnamed padding rows are left out.
    std::vector<std::string> namedRows() const {
        std::vector<std::string> out;
        for (const auto& r : fields.grid) {
            if (!r.name.empty()) {
                out.push_back(r.name + "|" + r.dataType + "|" + r.size);
            }
        }
        return out;
    }
};

// The message of a thrown Exception, or "<no failure>" so that a missing throw shows up in the
// comparison. Other exception types pass through.
std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.message();
    }
    return "<no failure>";
}

// Comma-separated with CRLF ends: integers, words and decimals in the three columns.
const char* kOrdersCsv = "Id,Name,Price\r\n1,Apple,1.50\r\n22,Pear,12.25\r\n";
// Every line is 18 characters, trailing blanks included, which is the longest line the fixed-width
// proposal starts from.
const char* kOrdersTxt =
    "Code Item      Qty\n"
    "A1   Apples    12 \n"
    "B22  Pears     7  \n";

}  // namespace

TEST(TextSchemaFlow, NextWithoutAFileFailsAndStays) {
    Wizard w;
    EXPECT_EQ(w.view.page, 0);
    EXPECT_FALSE(w.view.buttons.backEnabled);
    // Next on page 0 without a file throws, and both the flow and the view stay on page 0.
    EXPECT_EQ(messageOf([&] { w.flow.Next(); }), "You must select a text file to continue");
    EXPECT_EQ(w.flow.currentPage(), 0);
    EXPECT_EQ(w.view.page, 0);
}

TEST(TextSchemaFlow, CsvWithoutSchemaIniIsProposedAsCommaDelimitedAndGuessed) {
    TempFolder dir;
    Wizard w;
    w.flow.OpenTextFile(dir.write("Orders.csv", kOrdersCsv));
    EXPECT_EQ(w.preview.lines, (std::vector<std::string>{"Id,Name,Price", "1,Apple,1.50", "22,Pear,12.25"}));
    w.flow.Next();
    EXPECT_EQ(w.view.page, 1);
    EXPECT_TRUE(w.view.buttons.backEnabled);
    EXPECT_FALSE(w.layout.values.fixedWidth);
    // Delimited with index 3, the comma's place in the layout page's list, and a header row.
    EXPECT_EQ(w.layout.values.delimiterIndex, 3);
    EXPECT_TRUE(w.layout.values.firstRowHasNames);
    w.flow.Next();
    EXPECT_EQ(w.view.page, 2);
    // Each size is the column's longest value: "22" gives 2, "Apple" 5, "12.25" 5. Whole numbers
    // give Integer, decimals Float.
    EXPECT_EQ(w.namedRows(), (std::vector<std::string>{"Id|Integer|2", "Name|Char|5", "Price|Float|5"}));
    // The grid is padded with empty rows up to kTextGridRows, and namedRows skips them.
    ASSERT_EQ(w.fields.grid.size(), size_t(kTextGridRows));
}

TEST(TextSchemaFlow, FixedWidthTxtStartsWithLinesAtZeroAndTheLongestLine) {
    TempFolder dir;
    Wizard w;
    w.flow.OpenTextFile(dir.write("Orders.txt", kOrdersTxt));
    w.flow.Next();
    EXPECT_TRUE(w.layout.values.fixedWidth);
    // No Schema.ini, so the column lines are 0 and the longest line's length, 18.
    EXPECT_EQ(w.layout.values.boundaries, (std::vector<int>{0, 18}));
    EXPECT_EQ(w.layout.editorLines.size(), 3u);
    // The user marks the columns; the guess names them from the header slices.
    w.layout.values.boundaries = {18, 0, 5, 15};
    w.flow.Next();
    EXPECT_EQ(w.namedRows(), (std::vector<std::string>{"Code|Char|5", "Item|Char|10", "Qty|Integer|3"}));
}

TEST(TextSchemaFlow, ColumnLinesBecomeCharColumnsAndOneLineFails) {
    TempFolder dir;
    // A section for this very file, fixed length with one column 3 wide and no header. Its lines
    // are 0 and 3, and nothing is guessed.
    dir.write("Schema.ini", "[Stock.txt]\r\nFormat=FixedLength\r\nFirstRowHasNames=False\r\nCol1=A Char Width 3\r\n");
    Wizard w;
    w.flow.OpenTextFile(dir.write("Stock.txt", "abcdefghij0123456789abcdefghij\n"));
    w.flow.Next();
    EXPECT_EQ(w.layout.values.boundaries, (std::vector<int>{0, 3}));
    EXPECT_FALSE(w.flow.TextInfo().Guess());

    w.layout.values.boundaries = {7};
    // A single line defines no field, so Next throws and the flow stays on the layout page.
    EXPECT_EQ(messageOf([&] { w.flow.Next(); }), "At least two column lines are required to define a field");
    EXPECT_EQ(w.flow.currentPage(), 1);
    // Nothing guessed: the definitions are exactly the column lines' distances.
    w.layout.values.boundaries = {25, 0, 10};
    // 25, 0, 10 sorts to 0, 10, 25, giving widths 10 and 15. Without names the columns are
    // numbered.
    w.flow.Next();
    EXPECT_EQ(w.flow.TextInfo().SchemaColumns(),
              (std::vector<std::string>{"Col1 Char Width 10", "Col2 Char Width 15"}));
    EXPECT_EQ(w.namedRows(), (std::vector<std::string>{"Col1|Char|10", "Col2|Char|15"}));
}

TEST(TextSchemaFlow, WidthsFromColumnLines) {
    struct Case {
        std::vector<int> lines;
        std::vector<int> widths;
    };
    // Widths are the gaps between sorted distinct lines. The repeated 10 adds no zero width, and
    // lines need not start at 0.
    for (const Case& c : std::vector<Case>{{{25, 0, 10}, {10, 15}}, {{0, 10, 10, 20}, {10, 10}}, {{4, 9}, {5}}}) {
        EXPECT_EQ(WidthsFromBoundaries(c.lines), c.widths);
    }
    // Fewer than two distinct lines throws, {3, 3} included.
    for (const std::vector<int>& lines : {std::vector<int>{}, {5}, {3, 3}}) {
        EXPECT_EQ(messageOf([&] { WidthsFromBoundaries(lines); }),
                  "At least two column lines are required to define a field");
    }
    // The reverse direction: A ends at 4, B has no width and adds no line, and C's 6 runs from 4
    // to 10.
    EXPECT_EQ(BoundariesFromDefinitions({"A Char Width 4", "B Char", "C Integer Width 6"}, 99),
              (std::vector<int>{0, 4, 10}));
}

// A second file in a folder whose Schema.ini describes another file is proposed as if it were alone, and a
// file without a header row is not taken to have one.
TEST(TextSchemaFlow, SecondFileOfAFolderGetsTheProposalOfAFileAlone) {
    const char* kFourColumns = "Id,Name,Price,Stock\r\n1,Apple,1.50,3\r\n22,Pear,12.25,10\r\n";
    std::vector<std::string> alone;
    {
        TempFolder dir;
        Wizard w;
        w.flow.OpenTextFile(dir.write("Second.csv", kFourColumns));
        w.flow.Next();
        w.flow.Next();
        alone = w.namedRows();
    }
    ASSERT_EQ(alone, (std::vector<std::string>{"Id|Integer|2", "Name|Char|5", "Price|Float|5", "Stock|Integer|2"}));

    TempFolder dir;
    // A section only for Other.csv, space-delimited with one column. Second.csv must inherit none
    // of it.
    dir.write("Schema.ini", "[Other.csv]\r\nFormat=Delimited( )\r\nCol1=X Integer\r\n");
    Wizard w;
    w.flow.OpenTextFile(dir.write("Second.csv", kFourColumns));
    w.flow.Next();
    EXPECT_FALSE(w.layout.values.fixedWidth);
    EXPECT_EQ(w.layout.values.delimiterIndex, 3);  // Comma
    EXPECT_TRUE(w.layout.values.firstRowHasNames);
    w.flow.Next();
    // No section for this file, so its columns are guessed.
    EXPECT_TRUE(w.flow.TextInfo().Guess());
    EXPECT_EQ(w.namedRows(), alone);

    // No header row: the box starts unticked and the columns are numbered.
    Wizard plain;
    // Same folder and the same foreign section. This time the first row is data.
    plain.flow.OpenTextFile(dir.write("Plain.csv", "1,Apple,1.50\r\n22,Pear,12.25\r\n"));
    plain.flow.Next();
    EXPECT_FALSE(plain.layout.values.firstRowHasNames);
    plain.flow.Next();
    EXPECT_EQ(plain.namedRows(), (std::vector<std::string>{"Col1|Integer|2", "Col2|Char|5", "Col3|Float|5"}));

    // A section of this file without columns keeps its layout and has its columns guessed.
    dir.write("Schema.ini", "[Third.csv]\r\nFormat=Delimited(;)\r\nFirstRowHasNames=True\r\n");
    Wizard third;
    third.flow.OpenTextFile(dir.write("Third.csv", "A;B\r\n1;x\r\n"));
    third.flow.Next();
    // Index 2 is the semicolon from the section's Format. The columns are guessed from the header
    // A;B.
    EXPECT_EQ(third.layout.values.delimiterIndex, 2);
    third.flow.Next();
    EXPECT_EQ(third.namedRows(), (std::vector<std::string>{"A|Integer|1", "B|Char|1"}));
}

// Save tells what it wrote and where; the folder's connection text is there for the source page from then on.
TEST(TextSchemaFlow, SaveConfirmsAndGivesTheFoldersConnectionText) {
    TempFolder dir;
    // A folder name with ';', braces and a space, to see how the connection text quotes DBQ.
    const std::string folder = (dir / "semi;colon {dir}").string();
    std::filesystem::create_directory(folder);
    TempFolder other;
    Wizard w;
    w.flow.OpenTextFile(dir.write("semi;colon {dir}/Orders.tab", kOrdersCsv));
    w.flow.Next();
    // The layout is set by hand to comma-delimited, so the save does not rest on what a .tab file
    // is proposed as.
    w.layout.values.fixedWidth = false;
    w.layout.values.delimiterIndex = 3;
    w.flow.Next();
    // Before any save there is no connection text.
    EXPECT_EQ(w.flow.SourceConnectionText(), "");
    EXPECT_EQ(w.flow.Save(),
              "The description of \"Orders.tab\" (3 fields) was written to the section [Orders.tab] of " + folder +
                  "/Schema.ini.");
    const std::string text = w.flow.SourceConnectionText();
    // The folder in braces, its own closing brace doubled.
    const std::string braced = "{" + dir.file("semi;colon {dir}}") + "}";
    // DBQ and DefaultDir are both braced, and Extensions List takes ".tab" from the saved file.
    EXPECT_EQ(text,
              "Provider=MSDASQL.1;\nDriver={Microsoft Text Driver (*.txt; *.csv)};\nExtensions List=.tab;\n"
              "DBQ=" +
                  braced + ";\nDefaultDir=" + braced + ";\nFIL=text;");
    // The text source reads the saved file through that text.
    EXPECT_EQ(listSourceTables(text), std::vector<std::string>{"Orders.tab"});
    // Another file: nothing saved for it yet.
    w.flow.OpenTextFile(other.write("y.csv", "A\n1\n"));
    // A file in another folder clears the text until that file is saved.
    EXPECT_EQ(w.flow.SourceConnectionText(), "");
}

TEST(TextSchemaFlow, SaveEnablesFinishAndDisablesCancelUntilBack) {
    TempFolder dir;
    Wizard w;
    w.flow.OpenTextFile(dir.write("Orders.csv", kOrdersCsv));
    w.flow.Next();
    w.flow.Next();
    // Before Save the second flag, read by the flow as nextEnabled, is off, so the Next call below
    // does not finish.
    EXPECT_EQ(w.view.buttons, (TWizardButtons{true, false, true, "&Finish"}));
    w.flow.Next();
    EXPECT_EQ(w.finished, 0);
    w.flow.Save();
    // After Save, Finish is on and the third flag is off.
    EXPECT_EQ(w.view.buttons, (TWizardButtons{true, true, false, "&Finish"}));
    w.flow.Back();
    // Going back to the layout page restores the third flag and the "&Next >" caption.
    EXPECT_EQ(w.view.buttons, (TWizardButtons{true, true, true, "&Next >"}));
    // Back on the fields page, Finish is off again until the next save.
    w.flow.Next();
    // A save that cannot write leaves the buttons as they were.
    std::filesystem::rename(dir / "Schema.ini", dir / "saved.ini");
    // A folder in Schema.ini's place makes the write fail.
    std::filesystem::create_directory(dir / "Schema.ini");
    EXPECT_EQ(messageOf([&] { w.flow.Save(); }), "Unable to write to " + (dir / "Schema.ini").string());
    EXPECT_EQ(w.view.buttons, (TWizardButtons{true, false, true, "&Finish"}));
    std::filesystem::remove(dir / "Schema.ini");
    // With the folder removed, Save succeeds. Next then calls OnFinish exactly once.
    w.flow.Save();
    w.flow.Next();
    EXPECT_EQ(w.finished, 1);
}

TEST(TextSchemaFlow, SavedKeysStayConsecutiveAfterAnEmptyRow) {
    TempFolder dir;
    // An unrelated section with a blank line after it, and an old section for this file whose Col9
    // must not survive.
    dir.write("Schema.ini", "[Keep.csv]\r\nFormat=TabDelimited\r\n\r\n[Orders.csv]\r\nCol9=Old Char\r\n");
    Wizard w;
    w.flow.OpenTextFile(dir.write("Orders.csv", kOrdersCsv));
    w.flow.Next();
    // Index 2 is saved as Delimited(;).
    w.layout.values.delimiterIndex = 2;
    w.flow.Next();
    w.fields.grid = std::vector<TTextFieldRow>(kTextGridRows);
    // Name and size are trimmed: " Amount " and " 10 " are written as Amount and Width 10.
    w.fields.grid[0] = {" Amount ", "Currency", " 10 "};
    // A name with a space is quoted. An empty size writes no Width.
    w.fields.grid[2] = {"Unit Price", "Float", ""};
    w.fields.grid[3] = {"", "Char", "5"};  // no name: skipped
    w.flow.Save();
    // Empty and unnamed rows are skipped without gaps: Unit Price becomes Col2, not Col3. Keep.csv
    // and its blank line are unchanged.
    EXPECT_EQ(
        readTextFile(dir / "Schema.ini"),
        "[Keep.csv]\r\nFormat=TabDelimited\r\n\r\n[Orders.csv]\r\nFormat=Delimited(;)\r\nFirstRowHasNames=True\r\n"
        "Col1=Amount Currency Width 10\r\nCol2=\"Unit Price\" Float\r\n");
}

TEST(TextSchemaFlow, AHostileCellOrFileNameNeverBreaksSchemaIniApart) {
    TempFolder dir;
    Wizard w;
    w.flow.OpenTextFile(dir.write("Orders.csv", kOrdersCsv));
    w.flow.Next();
    w.flow.Next();
    // A type holding CRLF and a section header. Written raw, it would start a section for another
    // file.
    w.fields.grid[1] = {"Evil", "Char\r\n[Other.csv]\r\nFormat=FixedLength", ""};
    // Save checks before writing anything: no Schema.ini appears, and Finish stays off.
    EXPECT_EQ(messageOf([&] { w.flow.Save(); }), "Field #2 holds a line break, which Schema.ini cannot keep");
    EXPECT_FALSE(std::filesystem::exists(dir / "Schema.ini"));
    EXPECT_FALSE(w.view.buttons.nextEnabled);

    // A ']', a leading blank or a line break in the file name cannot be a section name. Each is
    // refused before any file is made.
    for (const char* name : {"a]b.csv", " lead.csv", "line\nbreak.csv"}) {
        Wizard named;
        named.flow.OpenTextFile(dir.write(name, kOrdersCsv));
        named.flow.Next();
        named.flow.Next();
        EXPECT_NE(messageOf([&] { named.flow.Save(); }).find("cannot name a section"), std::string::npos) << name;
        EXPECT_FALSE(std::filesystem::exists(dir / "Schema.ini"));
    }
}

TEST(TextSchemaFlow, GoingBackToAFileWithFewerColumnsShowsOnlyItsColumns) {
    TempFolder dir;
    TempFolder other;
    Wizard w;
    w.flow.OpenTextFile(dir.write("Wide.csv", "A,B,C,D\r\n1,2,3,4\r\n"));
    w.flow.Next();
    w.flow.Next();
    EXPECT_EQ(w.namedRows().size(), 4u);
    w.flow.Back();
    w.flow.Back();
    EXPECT_EQ(w.view.page, 0);
    w.flow.OpenTextFile(other.write("Narrow.csv", "X,Y\r\nx,y\r\n"));
    w.flow.Next();
    w.flow.Next();
    // Only X and Y show. No rows are left over from the four columns of Wide.csv.
    EXPECT_EQ(w.namedRows(), (std::vector<std::string>{"X|Char|1", "Y|Char|1"}));
    // A fixed-width file after it starts from its own longest line, not from the columns before.
    w.flow.Back();
    w.flow.Back();
    w.flow.OpenTextFile(other.write("Fixed.txt", "Code Item\nA1   Apples\n"));
    w.flow.Next();
    EXPECT_TRUE(w.layout.values.fixedWidth);
    // The longest line, "A1   Apples", is 11 characters long, giving 0 and 11.
    EXPECT_EQ(w.layout.values.boundaries, (std::vector<int>{0, 11}));
}

TEST(TextSchemaFlow, ManyColumnsAreNeitherCutFromTheGridNorFromTheSave) {
    TempFolder dir;
    std::string header;
    std::string row;
    for (int i = 1; i <= 30; ++i) {
        header += (i > 1 ? "," : "") + ("F" + std::to_string(i));
        row += (i > 1 ? "," : "") + std::to_string(i);
    }
    Wizard w;
    w.flow.OpenTextFile(dir.write("Wide.csv", header + "\n" + row + "\n"));
    w.flow.Next();
    w.flow.Next();
    // One row per column, 30 in all, so the grid is not held to a fixed count.
    ASSERT_EQ(w.fields.grid.size(), 30u);
    EXPECT_EQ(w.fields.grid[29].name, "F30");
    w.flow.Save();
    // A fresh TTextInfo reads the saved file back. All 30 columns are there, the last with width 2
    // from its value "30".
    TTextInfo saved;
    saved.SetTextFileName((dir / "Wide.csv").string());
    saved.LoadSchema();
    ASSERT_EQ(saved.SchemaColumns().size(), 30u);
    EXPECT_EQ(saved.SchemaColumns()[29], "F30 Integer Width 2");
}

TEST(TextSchemaFlow, PreviewShows256LinesAndTheEditor65) {
    TempFolder dir;
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        text += "line " + std::to_string(i) + "\r\n";
    }
    Wizard w;
    w.flow.OpenTextFile(dir.write("Long.txt", text));
    ASSERT_EQ(w.preview.lines.size(), 256u);
    EXPECT_EQ(w.preview.lines.back(), "line 255");
    w.flow.Next();
    ASSERT_EQ(w.layout.editorLines.size(), 65u);
    EXPECT_EQ(w.layout.editorLines.back(), "line 64");
}

TEST(TextSchemaFlow, TheSectionsCharacterSetIsReadAndKeptBySave) {
    TempFolder dir;
    // A section with a character set and a decimal symbol but no columns.
    dir.write("Schema.ini", "[Kunden.csv]\r\nFormat=Delimited(;)\r\nCharacterSet=ANSI\r\nDecimalSymbol=,\r\n");
    // Windows-1252: "Größe;Straße" / "1;Müller".
    const std::string file = dir.write("Kunden.csv",
                                       "Gr\xF6\xDF"
                                       "e;Stra\xDF"
                                       "e\r\n1;M\xFC"
                                       "ller\r\n");
    Wizard w;
    w.flow.OpenTextFile(file);
    // The preview holds the lines converted as the section's CharacterSet says, equal to the
    // literals here.
    EXPECT_EQ(w.preview.lines, (std::vector<std::string>{"Größe;Straße", "1;Müller"}));
    w.flow.Next();
    EXPECT_EQ(w.layout.editorLines[1], "1;Müller");
    // The section has no columns: the user marks the file's own layout and the guess reads the names.
    w.flow.TextInfo().SetGuess(true);
    w.flow.Next();
    // "1" gives Integer width 1, and "Müller" gives Char width 6.
    EXPECT_EQ(w.namedRows(), (std::vector<std::string>{"Größe|Integer|1", "Straße|Char|6"}));
    w.flow.Save();
    // Save keeps CharacterSet and DecimalSymbol beside the new Format and columns.
    const IniFile ini = IniFile::load(dir / "Schema.ini");
    EXPECT_EQ(ini.value("Kunden.csv", "CharacterSet"), "ANSI");
    EXPECT_EQ(ini.value("Kunden.csv", "DecimalSymbol"), ",");
    EXPECT_EQ(ini.value("Kunden.csv", "Col2"), "Straße Char Width 6");
    EXPECT_EQ(ini.value("Kunden.csv", "Format"), "Delimited(;)");
}

TEST(TextSchemaFlow, DroppedFilesOpenTheFirstAndAnUnreadableFileNamesItself) {
    TempFolder dir;
    Wizard w;
    // An empty drop opens nothing.
    w.flow.FilesDropped({});
    EXPECT_TRUE(w.flow.TextInfo().TextFileName().empty());
    const std::string a = dir.write("A.csv", "a\n");
    // A.csv, the first of the two, is opened. b.mdb is not.
    w.flow.FilesDropped({a, dir.write("b.mdb", "b\n")});
    EXPECT_EQ(w.flow.TextInfo().TextFileName(), a);
    EXPECT_EQ(w.preview.lines, std::vector<std::string>{"a"});

    const std::string missing = (dir / "gone.csv").string();
    // A missing file throws a message that names its path, and the preview is cleared.
    EXPECT_NE(messageOf([&] { w.flow.OpenTextFile(missing); }).find(missing), std::string::npos);
    EXPECT_TRUE(w.preview.lines.empty());
}
