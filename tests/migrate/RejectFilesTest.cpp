// The reject files: rows written there are read back by the text-folder reader (the source a user loads them
// with) value for value, their names are safe file names, and a stale folder loses only what a run made.

#include "migrate/RejectFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>

#include "convert/ConvertInfoUnit.h"
#include "core/Strings.h"
#include "core/TextFile.h"
#include "migrate/RowText.h"
#include "source/AdoTypes.h"
#include "source/ConnectionText.h"
#include "source/Source.h"
#include "support/TempFolder.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using source::Field;
using source::Variant;
using tessel::testing::TempFolder;

const std::vector<std::string> kPumpLines = {"INSERT INTO T (A) VALUES (:A)"};

std::unique_ptr<source::Connection> openFolder(const fs::path& folder) {
    return source::openConnection("Provider=MSDASQL.1;Driver={Microsoft Text Driver (*.txt; *.csv)};DBQ=" +
                                  source::ConnectionText::quoteValue(folder.string()) + ";Extensions List=csv");
}

std::set<std::string> entries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        names.insert(e.path().filename().string());
    }
    return names;
}

source::DateTime dateTime(int y, int mo, int d, int h, int mi, int s, int us) {
    source::DateTime t;
    t.year = y;
    t.month = mo;
    t.day = d;
    t.hour = h;
    t.minute = mi;
    t.second = s;
    t.microsecond = us;
    return t;
}

TEST(RejectFiles, ValuesComeBackExactlyThroughTheTextReader) {
    TempFolder temp;
    const fs::path folder = temp / "run_rejects";
    TConvertInfo info{TNameMapOptions{}};
    const std::vector<Field> fields = {{"ID", source::adBigInt, {}},         {"NAME", source::adVarWChar, {}},
                                       {"AMOUNT", source::adDouble, {}},     {"PRICE", source::adNumeric, {}},
                                       {"AT", source::adDBTimeStamp, {}},    {"OK", source::adBoolean, {}},
                                       {"NOTE", source::adLongVarWChar, {}}, {"CLOCK", source::adDBTime, {}}};
    const std::vector<std::vector<Variant>> rows = {
        {Variant::fromInt(std::numeric_limits<int64_t>::max()), Variant::fromText(""), Variant::fromDouble(0.1),
         Variant::fromDecimal("12345678901234567890.123"),
         Variant::fromDateTime(dateTime(2024, 2, 29, 23, 59, 58, 123400)), Variant::fromBool(true), Variant::null(),
         Variant::fromDateTime(dateTime(1899, 12, 30, 7, 5, 3, 250000))},
        {Variant::fromInt(std::numeric_limits<int64_t>::min()), Variant::null(), Variant::fromDouble(1e-300),
         Variant::fromDecimal("-0.000000000000000000001"), Variant::fromDateTime(dateTime(1, 1, 1, 0, 0, 0, 0)),
         Variant::fromBool(false), Variant::fromText("line one\r\nline \"two\", with comma\nthree\rfour")},
        {Variant::fromInt(0), Variant::fromText("  blanks kept  "), Variant::fromDouble(-0.0),
         Variant::fromDecimal("0"), Variant::fromDateTime(dateTime(9999, 12, 31, 23, 59, 59, 999999)), Variant::null(),
         Variant::fromText("\"")},
        {Variant::fromInt(5), Variant::fromText("x"), Variant::fromDouble(5e-324), Variant::null(), Variant::null(),
         Variant::fromBool(true), Variant::fromText(",")},
        {Variant::fromInt(6), Variant::fromText("y"), Variant::fromDouble(std::numeric_limits<double>::max()),
         Variant::null(), Variant::null(), Variant::null(), Variant::fromText("")},
    };
    std::vector<std::string> places;
    {
        TRejectFiles rejects(folder, info);
        for (size_t i = 0; i < rows.size(); ++i) {
            places.push_back(rejects.reject("ORDERS", "ORDERS", kPumpLines, fields, rows[i],
                                            "reason " + std::to_string(i) + "\r\nsecond line, \"quoted\""));
        }
        rejects.finish();
    }
    // Each place names the file and the record's first line; the second record spans four lines.
    const std::string file = (folder / "ORDERS.csv").string();
    EXPECT_EQ(places, (std::vector<std::string>{file + ", line 2", file + ", line 4", file + ", line 9",
                                                file + ", line 11", file + ", line 13"}));

    auto connection = openFolder(folder);
    auto read = connection->execute("SELECT * FROM [ORDERS.csv]");
    ASSERT_EQ(read->fieldCount(), fields.size() + 1);
    EXPECT_EQ(read->field(size_t{8}).name, "TESSEL_REASON");
    size_t n = 0;
    for (; !read->eof(); read->moveNext(), ++n) {
        ASSERT_LT(n, rows.size());
        ASSERT_EQ(read->rowError(), "") << "row " << n;
        const auto& want = rows[n];
        const auto& id = read->field(size_t{0}).value;
        EXPECT_EQ(id.toText(), want[0].toText()) << "row " << n;
        EXPECT_EQ(read->field(size_t{1}).value.isNull(), want[1].isNull()) << "row " << n;
        if (!want[1].isNull()) {
            EXPECT_EQ(read->field(size_t{1}).value.stringValue(), want[1].stringValue()) << "row " << n;
        }
        const double d = read->field(size_t{2}).value.doubleValue();
        const double w = want[2].doubleValue();
        EXPECT_EQ(std::memcmp(&d, &w, sizeof d), 0) << "row " << n << ": " << d;
        EXPECT_EQ(read->field(size_t{3}).value.isNull(), want[3].isNull());
        if (!want[3].isNull()) {
            EXPECT_EQ(read->field(size_t{3}).value.stringValue(), want[3].stringValue()) << "row " << n;
        }
        EXPECT_EQ(read->field(size_t{4}).value.isNull(), want[4].isNull());
        if (!want[4].isNull()) {
            EXPECT_EQ(read->field(size_t{4}).value.dateTimeValue(), want[4].dateTimeValue()) << "row " << n;
        }
        EXPECT_EQ(read->field(size_t{5}).value.isNull(), want[5].isNull());
        if (!want[5].isNull()) {
            EXPECT_EQ(read->field(size_t{5}).value.toBool(), want[5].boolValue()) << "row " << n;
        }
        EXPECT_EQ(read->field(size_t{6}).value.isNull(), want[6].isNull());
        if (!want[6].isNull()) {
            EXPECT_EQ(read->field(size_t{6}).value.stringValue(), want[6].stringValue()) << "row " << n;
        }
        // A time of day alone, as the engine reads it into a TIME column.
        EXPECT_EQ(read->field(size_t{7}).value.isNull(), n != 0);
        if (n == 0) {
            EXPECT_EQ(read->field(size_t{7}).value.stringValue(), "07:05:03.250000");
        }
        EXPECT_EQ(read->field(size_t{8}).value.stringValue(),
                  "reason " + std::to_string(n) + "\r\nsecond line, \"quoted\"");
    }
    EXPECT_EQ(n, rows.size());

    // The load script: the same target, the folder as its source, the run's own pump statement for the file.
    TConvertInfo load{TNameMapOptions{}};
    load.LoadScriptFile((folder / "load.tessel.sql").string());
    EXPECT_TRUE(load.UseExisting);
    ASSERT_EQ(load.Scripts().size(), 1u);
    EXPECT_EQ(load.Scripts()[0].tag, kPumpTag + "ORDERS.csv)");
    EXPECT_EQ(load.Scripts()[0].lines, kPumpLines);
    EXPECT_NE(load.SourceConnectionString.find(fs::absolute(folder).string()), std::string::npos);
}

TEST(RejectFiles, HostileTableAndColumnNamesBecomeSafeUniqueFileNames) {
    TempFolder temp;
    const fs::path folder = temp / "x_rejects";
    TConvertInfo info{TNameMapOptions{}};
    const std::vector<std::string> tables = {"../escape", "a/b", ".hidden", "ctl\x01\n[x]",    "T",    "t",
                                             "",          "-rf", "Schema",  "load.tessel.sql", "T.csv"};
    {
        TRejectFiles rejects(folder, info);
        for (const auto& table : tables) {
            // Column names with quotes, blanks and the reason column's own name.
            const std::vector<Field> fields = {{"a \"b\" c", source::adVarWChar, {}},
                                               {"TESSEL_REASON", source::adInteger, {}},
                                               {"line\r\nbreak", source::adInteger, {}}};
            rejects.reject(table, table, kPumpLines, fields,
                           {Variant::fromText("v"), Variant::fromInt(1), Variant::fromInt(2)}, "r");
        }
        rejects.finish();
    }
    std::set<std::string> lower;
    for (const auto& name : entries(folder)) {
        EXPECT_EQ(name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-."),
                  std::string::npos)
            << name;
        EXPECT_NE(name.front(), '.') << name;
        EXPECT_NE(name.front(), '-') << name;
        EXPECT_TRUE(lower.insert(toLowerAscii(name)).second) << name;
    }
    EXPECT_EQ(entries(folder).size(), tables.size() + 2);  // and Schema.ini and the load script
    EXPECT_EQ(entries(temp.path()), std::set<std::string>{"x_rejects"});

    // The strict reader takes the Schema.ini, and every file reads back under its columns' own names.
    TConvertInfo load{TNameMapOptions{}};
    load.LoadScriptFile((folder / "load.tessel.sql").string());
    ASSERT_EQ(load.Scripts().size(), tables.size());
    auto connection = openFolder(folder);
    for (const auto& script : load.Scripts()) {
        auto rows = connection->execute("SELECT * FROM " + BracketName(PumpSourceName(script.tag)));
        ASSERT_EQ(rows->fieldCount(), 4u) << script.tag;
        EXPECT_EQ(rows->field(size_t{0}).name, "a \"b\" c");
        EXPECT_EQ(rows->field(size_t{1}).name, "TESSEL_REASON");
        EXPECT_EQ(rows->field(size_t{2}).name, "line??break");
        EXPECT_EQ(rows->field(size_t{3}).name, "TESSEL_REASON_2");
        ASSERT_FALSE(rows->eof());
        EXPECT_EQ(rows->rowError(), "");
        EXPECT_EQ(rows->field(size_t{0}).value.stringValue(), "v");
        EXPECT_EQ(rows->field(size_t{2}).value.stringValue(), "2");
        EXPECT_EQ(rows->field(size_t{3}).value.stringValue(), "r");
    }
}

TEST(RejectFiles, AStaleFolderLosesOnlyWhatARunMade) {
    TempFolder temp;
    const fs::path folder = temp / "run_rejects";
    TConvertInfo info{TNameMapOptions{}};
    const std::vector<Field> fields = {{"A", source::adInteger, {}}};
    auto rejectOne = [&](const std::string& table) {
        TRejectFiles rejects(folder, info);
        rejects.reject(table, table, kPumpLines, fields, {Variant::fromInt(1)}, "r");
        rejects.finish();
    };
    rejectOne("OLD");
    ASSERT_TRUE(fs::exists(folder / "OLD.csv"));

    // The user's own file and folder, and a link that points out of the folder.
    writeLines(folder / "mine.csv", {"keep me"});
    fs::create_directory(folder / "sub");
    writeLines(temp / "outside.txt", {"outside"});
    fs::create_symlink(temp / "outside.txt", folder / "NEW.csv");

    // A second run with other rows replaces the old files, keeps the user's and never writes through the link.
    rejectOne("NEW");
    EXPECT_EQ(entries(folder),
              (std::set<std::string>{"NEW.csv", "NEW_2.csv", "Schema.ini", "load.tessel.sql", "mine.csv", "sub"}));
    EXPECT_TRUE(fs::is_symlink(folder / "NEW.csv"));
    EXPECT_EQ(readLines(temp / "outside.txt"), std::vector<std::string>{"outside"});

    // A run without failed rows removes the files of the last one; the folder stays while the user's are there.
    {
        TRejectFiles rejects(folder, info);
        rejects.finish();
    }
    EXPECT_EQ(entries(folder), (std::set<std::string>{"NEW.csv", "mine.csv", "sub"}));
    fs::remove(folder / "mine.csv");
    fs::remove(folder / "sub");
    fs::remove(folder / "NEW.csv");
    rejectOne("OLD");
    {
        TRejectFiles rejects(folder, info);
        rejects.finish();
    }
    EXPECT_FALSE(fs::exists(folder));
    // A run killed before its end has described its files already: the next run knows them as a run's own.
    {
        TRejectFiles rejects(folder, info);
        rejects.reject("KILLED", "KILLED", kPumpLines, fields, {Variant::fromInt(1)}, "r");
    }
    ASSERT_TRUE(fs::exists(folder / "KILLED.csv"));
    {
        TRejectFiles rejects(folder, info);
        rejects.finish();
    }
    EXPECT_FALSE(fs::exists(folder));
    // No folder at all: nothing made.
    {
        TRejectFiles rejects(folder, info);
        rejects.finish();
    }
    EXPECT_FALSE(fs::exists(folder));
}

TEST(RejectFiles, ALinkInTheFolderPlaceIsRefusedNotFollowed) {
    TempFolder temp;
    fs::create_directory(temp / "elsewhere");
    writeLines(temp / "elsewhere" / "Schema.ini", {"[precious.csv]"});
    writeLines(temp / "elsewhere" / "precious.csv", {"data"});
    fs::create_directory_symlink(temp / "elsewhere", temp / "run_rejects");
    TConvertInfo info{TNameMapOptions{}};
    {
        TRejectFiles rejects(temp / "run_rejects", info);
        EXPECT_THROW(rejects.reject("T", "T", kPumpLines, {{"A", source::adInteger, {}}}, {Variant::fromInt(1)}, "r"),
                     Exception);
        rejects.finish();  // no rows: a link is no folder of ours to clean
    }
    EXPECT_EQ(entries(temp / "elsewhere"), (std::set<std::string>{"Schema.ini", "precious.csv"}));
}

TEST(RejectFiles, BinaryValuesAreHexAndTheirTableIsLeftOutOfTheLoad) {
    TempFolder temp;
    const fs::path folder = temp / "run_rejects";
    TConvertInfo info{TNameMapOptions{}};
    {
        TRejectFiles rejects(folder, info);
        rejects.reject("PICS", "PICS", kPumpLines, {{"DATA", source::adLongVarBinary, {}}},
                       {Variant::fromBytes(std::string("\x00\xff\"", 3))}, "r");
        rejects.reject("NONE", "NONE", kPumpLines, {{"DATA", source::adLongVarBinary, {}}}, {Variant::null()}, "r");
        // Bytes in a column of text (a source without fixed column types) are hex digits too.
        rejects.reject("MIXED", "MIXED", kPumpLines, {{"DATA", source::adVarWChar, {}}}, {Variant::fromBytes("\x01")},
                       "r");
        rejects.finish();
    }
    auto rows = openFolder(folder)->execute("SELECT * FROM [PICS.csv]");
    ASSERT_FALSE(rows->eof());
    EXPECT_EQ(rows->field(size_t{0}).value.stringValue(), "00FF22");
    const std::string schema = readTextFile(folder / "Schema.ini");
    EXPECT_NE(schema.find("hexadecimal"), std::string::npos);
    EXPECT_EQ(openFolder(folder)->execute("SELECT * FROM [MIXED.csv]")->field(size_t{0}).value.stringValue(), "01");
    TConvertInfo load{TNameMapOptions{}};
    load.LoadScriptFile((folder / "load.tessel.sql").string());
    ASSERT_EQ(load.Scripts().size(), 1u);
    EXPECT_EQ(load.Scripts()[0].tag, kPumpTag + "NONE.csv)");
}

// A resumed run keeps the files of the tables it keeps (a name with a line break in it, a table left out of the
// load for its binary values) with their sections, and drops the file of the table it loads again.
TEST(RejectFiles, AResumedRunKeepsTheFilesOfItsKeptTables) {
    TempFolder temp;
    const fs::path folder = temp / "run_rejects";
    TConvertInfo info{TNameMapOptions{}};
    const std::vector<Field> text = {{"A", source::adVarWChar, {}}};
    const std::string hostile = "KEPT\r\n[CUT.csv]";
    auto firstRun = [&] {
        TRejectFiles rejects(folder, info);
        rejects.reject(hostile, hostile, kPumpLines, text, {Variant::fromText("kept")}, "r");
        rejects.reject("PICS", "PICS", kPumpLines, {{"DATA", source::adLongVarBinary, {}}},
                       {Variant::fromBytes("\x01")}, "r");
        rejects.reject("CUT", "CUT", kPumpLines, text, {Variant::fromText("old")}, "r");
        // Killed here: no load script yet, the Schema.ini describes every file.
    };
    const std::vector<TRejectFiles::KeptTable> kept = {{hostile, hostile, kPumpLines}, {"PICS", "PICS", kPumpLines}};
    for (const bool newRows : {false, true}) {
        SCOPED_TRACE(newRows ? "with new failed rows" : "without new failed rows");
        fs::remove_all(folder);
        firstRun();
        const std::string keptFile = readTextFile(folder / "KEPT___CUT_csv_.csv");
        {
            TRejectFiles rejects(folder, info);
            rejects.keep(kept);
            if (newRows) {
                rejects.reject("CUT", "CUT", kPumpLines, text, {Variant::fromText("new")}, "r");
            }
            rejects.finish();
        }
        EXPECT_EQ(readTextFile(folder / "KEPT___CUT_csv_.csv"), keptFile);
        EXPECT_TRUE(fs::exists(folder / "PICS.csv"));
        EXPECT_EQ(fs::exists(folder / "CUT.csv"), newRows);
        auto cut = newRows ? openFolder(folder)->execute("SELECT * FROM [CUT.csv]") : nullptr;
        if (cut) {
            ASSERT_FALSE(cut->eof());
            EXPECT_EQ(cut->field(size_t{0}).value.toText(), "new");
            cut->moveNext();
            EXPECT_TRUE(cut->eof());
        }
        auto rows = openFolder(folder)->execute("SELECT * FROM [KEPT___CUT_csv_.csv]");
        ASSERT_FALSE(rows->eof());
        EXPECT_EQ(rows->field(size_t{0}).value.toText(), "kept");
        TConvertInfo load{TNameMapOptions{}};
        load.LoadScriptFile((folder / "load.tessel.sql").string());
        std::vector<std::string> tags;
        for (const TScript& script : load.Scripts()) {
            tags.push_back(script.tag);
        }
        std::vector<std::string> expected = {kPumpTag + "KEPT___CUT_csv_.csv)"};
        if (newRows) {
            expected.push_back(kPumpTag + "CUT.csv)");
        }
        EXPECT_EQ(tags, expected);
    }
}

}  // namespace
}  // namespace tessel
