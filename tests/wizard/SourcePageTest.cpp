// What a dropped file writes into the source page's text, and what the connection dialog builds for each
// kind of source, without widgets.

#include <gtest/gtest.h>

#include "core/Exception.h"
#include "core/Strings.h"
#include "source/ConnectionText.h"
#include "support/Sqlite.h"
#include "support/TempFolder.h"
#include "wizard/ConnectionBuilder.h"
#include "wizard/SourceDrops.h"

using namespace tessel;
using namespace tessel::wizard;
using Lines = std::vector<std::string>;

namespace {

// The page's text before a drop. No expected result keeps it, because a dropped data file replaces
// the text wholly. The mdw cases start from other text and keep it, adding lines after it.
const Lines kTyped = {"DSN=typed;"};

// One drop: the lines before it, the dropped paths, and the lines expected after it. A nullopt
// means droppedSourceLines gives nothing. An empty vector means only the count of lines is
// checked.
struct DropCase {
    const char* name;
    Lines before;
    Lines files;
    std::optional<Lines> after;
};

}  // namespace

TEST(SourceDrops, WriteTheLinesOfEachKindOfFile) {
    const Lines jet = {"Provider=Microsoft.Jet.OLEDB.4.0;", "Password=\"\";", "Data Source=/data/nw.mdb;",
                       "Persist Security Info=True;"};
    // The extension picks the lines without regard to case (NW.MDB, Orders.TXT), while the path is
    // written as given. A text file gives its folder as DBQ and DefaultDir, and a file in the root
    // gives "/". The mdw cases show that "user id" and "PASSWORD" count in any case. A user prompt
    // is added only where no user key exists, and a password prompt only where no password key
    // exists: the mdb lines' empty password is enough to stop it.
    const DropCase cases[] = {
        {"mdb", kTyped, {"/data/nw.mdb"}, jet},
        {"mdb in capitals", kTyped, {"/data/NW.MDB"}, Lines{jet[0], jet[1], "Data Source=/data/NW.MDB;", jet[3]}},
        {"accdb",
         kTyped,
         {"/data/nw.accdb"},
         Lines{"Provider=Microsoft.ACE.OLEDB.12.0;", jet[1], "Data Source=/data/nw.accdb;", jet[3]}},
        {"csv",
         kTyped,
         {"/data/Orders.csv"},
         Lines{"Provider=MSDASQL.1;", "Driver={Microsoft Text Driver (*.txt; *.csv)};", "Extensions List=.csv",
               "DBQ=/data;", "DefaultDir=/data;", "FIL=text;"}},
        {"txt in the root",
         kTyped,
         {"/Orders.TXT"},
         Lines{"Provider=MSDASQL.1;", "Driver={Microsoft Text Driver (*.txt; *.csv)};", "Extensions List=.txt",
               "DBQ=/;", "DefaultDir=/;", "FIL=text;"}},
        {"tab", kTyped, {"/d/a.tab"}, Lines{}},
        {"tsv", kTyped, {"/d/a.tsv"}, Lines{}},
        {"sqlite",
         kTyped,
         {"/d/shop.sqlite3"},
         Lines{"Provider=MSDASQL.1;", "Driver={SQLite3};", "Database=/d/shop.sqlite3;"}},
        {"db", kTyped, {"/d/shop.db"}, Lines{"Provider=MSDASQL.1;", "Driver={SQLite3};", "Database=/d/shop.db;"}},
        {"mdw after mdb",
         jet,
         {"/data/system.mdw"},
         Lines{jet[0], jet[1], jet[2], jet[3], "Jet OLEDB:System database=/data/system.mdw;",
               "User ID=enter your username"}},
        {"mdw on a text with user and password",
         Lines{"user id=me;", "PASSWORD=x;"},
         {"/s.mdw"},
         Lines{"user id=me;", "PASSWORD=x;", "Jet OLEDB:System database=/s.mdw;"}},
        {"mdw alone",
         Lines{"Provider=Microsoft.Jet.OLEDB.4.0;"},
         {"/s.mdw"},
         Lines{"Provider=Microsoft.Jet.OLEDB.4.0;", "Jet OLEDB:System database=/s.mdw;", "User ID=enter your username",
               "Password=enter your password"}},
        {"several files: the first without regard to case",
         kTyped,
         {"/d/c.txt", "/d/b.mdb", "/d/A.csv"},
         Lines{"Provider=MSDASQL.1;", "Driver={Microsoft Text Driver (*.txt; *.csv)};", "Extensions List=.csv",
               "DBQ=/d;", "DefaultDir=/d;", "FIL=text;"}},
        {"unsupported extension", kTyped, {"/d/letter.doc"}, std::nullopt},
        {"no extension", kTyped, {"/d.dir/README"}, std::nullopt},
        {"no file", kTyped, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto after = droppedSourceLines(c.before, c.files);
        // ASSERT stops the case on a mismatch. Otherwise the branches below could dereference an
        // empty optional, for example c.after when only after holds lines.
        ASSERT_EQ(after.has_value(), c.after.has_value());
        // Tab and tsv expect an empty vector, so their exact lines go unchecked and only the count
        // in the other branch applies.
        if (after && !c.after->empty()) {
            EXPECT_EQ(*after, *c.after);
        } else if (after) {
            EXPECT_EQ(after->size(), 6u);  // the text driver's six lines
        }
    }
}

TEST(SourceDrops, AFileNameCannotAddAKeyOfItsOwn) {
    // A name that would end its entry early and add a key, were it written raw.
    const std::string hostile = "/d/x;Provider=evil;DSN={bad}.mdb";
    // The .mdb ending picks the mdb lines. The path's semicolon, equals sign and braces must stay
    // inside the Data Source value.
    const auto lines = droppedSourceLines(kTyped, {hostile});
    ASSERT_TRUE(lines);
    // Parsing the lines back is how the test sees which keys a reader would find, not just what
    // text was written.
    const auto parsed = source::ConnectionText::parse(join(*lines, "\n"));
    EXPECT_EQ(parsed.value("Data Source"), hostile);
    EXPECT_EQ(parsed.value("Provider"), "Microsoft.Jet.OLEDB.4.0");
    EXPECT_FALSE(parsed.has("DSN"));

    // A newline in the folder part of a csv path. The whole folder must land in DBQ, so FIL keeps
    // the driver's own "text" and not the path's "evil".
    const auto text = droppedSourceLines(kTyped, {"/d;DSN=x\nFIL=evil/a.csv"});
    ASSERT_TRUE(text);
    const auto parsedText = source::ConnectionText::parse(join(*text, "\n"));
    EXPECT_EQ(parsedText.value("DBQ"), "/d;DSN=x\nFIL=evil");
    EXPECT_EQ(parsedText.value("FIL"), "text");
    EXPECT_FALSE(parsedText.has("DSN"));
}

TEST(SourceDrops, FolderOfAFile) {
    // The folder is cut at the last slash. A file in the root keeps "/", and a bare name gives an
    // empty folder.
    EXPECT_EQ(droppedFileFolder("/data/in/a.csv"), "/data/in");
    EXPECT_EQ(droppedFileFolder("/a.csv"), "/");
    EXPECT_EQ(droppedFileFolder("a.csv"), "");
    // The order the several-files drop relies on to take A.csv first.
    EXPECT_EQ(sortedDropNames({"c.txt", "A.csv", "b.mdb"}), (Lines{"A.csv", "b.mdb", "c.txt"}));
}

TEST(ConnectionBuilder, BuildsEachKindOneKeyPerLine) {
    TConnectionFields sql;
    sql.kind = TSourceKind::SqlServer;
    sql.server = "db1";
    // Server and port are joined by a comma in Data Source: db1 and 1433 give "db1,1433".
    sql.port = "1433";
    sql.database = "Shop";
    sql.user = "reader";
    // Holds ';' and '}'. It comes out braced with its '}' doubled, so p;w}d becomes {p;w}}d}.
    sql.password = "p;w}d";
    EXPECT_EQ(buildConnectionLines(sql),
              (Lines{"Provider=SQLOLEDB.1;", "Data Source=db1,1433;", "Initial Catalog=Shop;", "User ID=reader;",
                     "Password={p;w}}d};", "Persist Security Info=True;"}));

    TConnectionFields text;
    text.kind = TSourceKind::TextFolder;
    text.folder = "/data/in";
    // Given without a dot, the extension is written with one: ".txt".
    text.extension = "txt";
    EXPECT_EQ(buildConnectionLines(text),
              (Lines{"Provider=MSDASQL.1;", "Driver={Microsoft Text Driver (*.txt; *.csv)};", "Extensions List=.txt;",
                     "DBQ=/data/in;", "DefaultDir=/data/in;", "FIL=text;"}));

    TConnectionFields pg;
    pg.kind = TSourceKind::PostgreSql;
    pg.server = "localhost";
    pg.database = "shop";
    // Port, user and password are left empty here, and no lines appear for them.
    EXPECT_EQ(buildConnectionLines(pg),
              (Lines{"Provider=MSDASQL.1;", "Driver={PostgreSQL Unicode};", "Server=localhost;", "Database=shop;"}));

    TConnectionFields missing;
    missing.kind = TSourceKind::SqliteFile;
    // A SQLite source with no file set throws instead of building lines.
    EXPECT_THROW(buildConnectionLines(missing), Exception);
}

TEST(ConnectionBuilder, ATypedValueCannotAddAKey) {
    // Every field a user types, each with a payload that would add "DSN=evil" were it written raw.
    const std::string payload = "x;DSN=evil;{y}";
    for (auto kind :
         {TSourceKind::JetFile, TSourceKind::SqlServer, TSourceKind::OdbcDataSource, TSourceKind::OdbcDriver,
          TSourceKind::SqliteFile, TSourceKind::PostgreSql, TSourceKind::MySql, TSourceKind::TextFolder}) {
        TConnectionFields f;
        f.kind = kind;
        // Every field gets the payload, including fields the kind does not use.
        f.file = f.systemDatabase = f.server = f.port = f.database = f.user = f.password = f.driver = f.folder =
            f.extension = payload;
        f.dataSource = payload;
        const auto text = join(buildConnectionLines(f), "\n");
        const auto parsed = source::ConnectionText::parse(text);
        SCOPED_TRACE(text);
        size_t dsnKeys = 0;
        for (const auto& e : parsed.entries()) {
            dsnKeys += e.key == "DSN" ? 1 : 0;
            // An entry whose value is exactly "evil" would mean a payload was split at its ';'.
            EXPECT_NE(e.value, "evil") << "a value ended its entry early";
        }
        // Only the ODBC data source kind writes a DSN key of its own, with the payload as its
        // value. Every other kind must have none.
        EXPECT_EQ(dsnKeys, kind == TSourceKind::OdbcDataSource ? 1u : 0u);
        // Reading the text back must find the same kind, so no payload can change which kind is
        // recognised.
        EXPECT_EQ(fieldsFromConnectionText(text).kind, kind);
    }
    // The properties tab: values are quoted, names that would split an entry are refused.
    const auto lines = linesFromProperties({{"Driver", "SQLite3"}, {"Database", payload}, {"", "ignored"}});
    // Values are braced even where nothing needs it, SQLite3 included, and the payload's '}' is
    // doubled before the closing brace. An empty name is dropped without error.
    EXPECT_EQ(lines, (Lines{"Driver={SQLite3};", "Database={x;DSN=evil;{y}}};"}));
    EXPECT_EQ(source::ConnectionText::parse(join(lines, "\n")).value("Database"), payload);
    // A name holding ';' or '=' throws instead of being quoted.
    EXPECT_THROW(linesFromProperties({{"A;DSN", "x"}}), Exception);
    EXPECT_THROW(linesFromProperties({{"A=B", "x"}}), Exception);
}

TEST(ConnectionBuilder, ReadsTheFieldsBackFromAText) {
    const auto sql = fieldsFromConnectionText(
        "Provider=SQLOLEDB.1;Password=pw;Persist Security Info=True;User ID=sa;Initial Catalog=Northwind;"
        "Data Source=host,1500");
    EXPECT_EQ(sql.kind, TSourceKind::SqlServer);
    EXPECT_EQ(sql.server, "host");
    EXPECT_EQ(sql.port, "1500");
    EXPECT_EQ(sql.database, "Northwind");
    EXPECT_EQ(sql.user, "sa");
    EXPECT_EQ(sql.password, "pw");
    // The fields hold values for every kind at once, so only the kind field can decide what the
    // built text is read back as. The SQL Server kind is covered above.
    for (auto kind : {TSourceKind::JetFile, TSourceKind::OdbcDataSource, TSourceKind::OdbcDriver,
                      TSourceKind::SqliteFile, TSourceKind::PostgreSql, TSourceKind::MySql, TSourceKind::TextFolder}) {
        TConnectionFields f;
        f.kind = kind;
        f.file = "/d/f.mdb";
        f.dataSource = "dsn";
        f.driver = "Some Driver";
        f.server = "srv";
        f.database = "db";
        f.folder = "/d";
        f.extension = ".tab";
        EXPECT_EQ(fieldsFromConnectionText(join(buildConnectionLines(f), "\n")).kind, kind);
    }
}

TEST(ConnectionBuilder, TestConnectionCountsTheTablesOfASqliteFileAndATextFolder) {
    tessel::testing::TempFolder dir;
    tessel::testing::makeSqlite(
        dir / "shop.db", "CREATE TABLE a (x INTEGER); CREATE TABLE b (y TEXT); CREATE VIEW v AS SELECT * FROM a;");
    TConnectionFields sqlite;
    sqlite.kind = TSourceKind::SqliteFile;
    sqlite.file = dir.file("shop.db");
    // Two tables and one view give a count of 2, so the view is not counted.
    EXPECT_EQ(countSourceTables(join(buildConnectionLines(sqlite), "\n")), 2u);

    std::filesystem::create_directory(dir / "text");
    dir.write("text/one.csv", "A,B\r\n1,2\r\n");
    dir.write("text/two.csv", "C\r\n3\r\n");
    dir.write("text/other.txt", "D\r\n4\r\n");
    TConnectionFields text;
    text.kind = TSourceKind::TextFolder;
    text.folder = dir.file("text");
    text.extension = ".csv";
    // Two csv files and one txt file give 2, so only files with the folder's extension count.
    EXPECT_EQ(countSourceTables(join(buildConnectionLines(text), "\n")), 2u);

    sqlite.file = dir.file("missing.db");
    // The build still succeeds because the file field is set. Only counting the tables of the
    // missing file throws.
    EXPECT_THROW(countSourceTables(join(buildConnectionLines(sqlite), "\n")), std::exception);
}

// The source page's sample text holds prompts, not values: the dialog's fields and its text never carry them.
TEST(ConnectionBuilder, PromptsInPlaceOfValuesAreNoValues) {
    // Prompts stand where the password, the user and the server would be. Northwind is a real
    // value and must survive.
    const std::string sample =
        "Provider=SQLOLEDB.1;Password=your password;\nPersist Security Info=True;User ID=your user name;\n"
        "Initial Catalog=Northwind;\nData Source=your server";
    const auto f = fieldsFromConnectionText(sample);
    EXPECT_EQ(f.kind, TSourceKind::SqlServer);
    EXPECT_EQ(f.user, "");
    EXPECT_EQ(f.password, "");
    EXPECT_EQ(f.server, "");
    EXPECT_EQ(f.database, "Northwind");
    // Each entry whose value is a prompt is dropped. The rest come one per line, each ending in
    // ';'.
    EXPECT_EQ(withoutSampleValues(sample),
              "Provider=SQLOLEDB.1;\nPersist Security Info=True;\nInitial Catalog=Northwind;");
    // Prompts are matched without regard to case or surrounding blanks.
    EXPECT_EQ(withoutSampleValues("DSN=a;UID=enter your username;PWD= Enter Your Password "), "DSN=a;");
    // A text without prompts comes back as it was, whatever its form.
    EXPECT_EQ(withoutSampleValues("DSN=a;PWD={your password!}"), "DSN=a;PWD={your password!}");

    // Keys are matched in any case, and longer keys ending in Password count too. A bare "Pass"
    // does not.
    for (const char* key : {"Password", "PWD", "pwd", "Jet OLEDB:Database Password", "UserPassword"}) {
        EXPECT_TRUE(isPasswordKey(key)) << key;
    }
    for (const char* key : {"User ID", "Data Source", "Pass"}) {
        EXPECT_FALSE(isPasswordKey(key)) << key;
    }
}
