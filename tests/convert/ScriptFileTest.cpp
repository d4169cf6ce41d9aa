#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "TestSupport.h"
#include "convert/ScriptFile.h"
#include "core/Exception.h"
#include "core/Strings.h"
#include "core/TextFile.h"

using namespace tessel;
using tessel::testing::TempFolder;
using Lines = std::vector<std::string>;

namespace {

// Each case starts from its own TConvertInfo, built with empty name-map options and a callback
// that does nothing, so no setting carries over between cases.
std::unique_ptr<TConvertInfo> freshInfo() {
    return std::make_unique<TConvertInfo>(TNameMapOptions{{}, [](const std::string&) {}});
}

// A temporary folder with its own credential store (and sealing key).
struct ScriptFolder {
    // Members are built in declaration order, so the folder exists before the store is placed
    // inside it. Every save and load within one test shares this store.
    TempFolder folder;
    secrets::CredentialStore store{folder / "secrets"};

    std::filesystem::path write(const std::string& name, const Lines& lines) {
        writeLines(folder / name, lines);
        return folder / name;
    }
    // Loads a file made of the start marker, the given block lines, the stop marker and the section lines.
    void load(TConvertInfo& info, const Lines& block, const Lines& sections = {}) {
        Lines lines{"/* WIZARD INFORMATION STARTS HERE"};
        lines.insert(lines.end(), block.begin(), block.end());
        lines.push_back("WIZARD INFORMATION STOPS HERE */");
        lines.insert(lines.end(), sections.begin(), sections.end());
        LoadScriptFile(info, write("load.sql", lines), store);
    }
};

// Whether text equals pattern with a decimal digit wherever the pattern has "#".
bool matchesDigits(std::string_view text, std::string_view pattern) {
    // Lengths must match first, so a digit cannot fill a missing character: the pattern "a#"
    // matches "a7" but neither "a" nor "a77".
    if (text.size() != pattern.size()) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        if (pattern[i] == '#' ? !(text[i] >= '0' && text[i] <= '9') : text[i] != pattern[i]) {
            return false;
        }
    }
    return true;
}

// Returns the message of a tessel Exception thrown by fn, or the text "(no failure)" when fn
// returns. Exceptions of other types pass out to the test.
std::string failureOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const Exception& e) {
        return e.message();
    }
    return "(no failure)";
}

// An empty migration is asked for in the file itself: the key is written only when set, so every other file stays
// as it was, and it reads back strictly like every boolean.
TEST(ScriptFile, AllowEmptySourceIsWrittenOnlyWhenSet) {
    ScriptFolder f;
    auto out = freshInfo();
    SaveScriptFile(*out, f.folder / "plain.sql", f.store);
    EXPECT_EQ(readTextFile(f.folder / "plain.sql").find("AllowEmptySource"), std::string::npos);
    out->AllowEmptySource = true;
    SaveScriptFile(*out, f.folder / "empty.sql", f.store);
    const Lines lines = readLines(f.folder / "empty.sql");
    // Index 7 is the first line after the start marker at index 6, which here is the block's first
    // key.
    EXPECT_EQ(lines.at(7), "AllowEmptySource=True");
    auto in = freshInfo();
    LoadScriptFile(*in, f.folder / "empty.sql", f.store);
    EXPECT_TRUE(in->AllowEmptySource);

    Lines bad = lines;
    bad[7] = "AllowEmptySource=yes";
    writeLines(f.folder / "bad.sql", bad);
    EXPECT_NE(failureOf([&] {
                  LoadScriptFile(*freshInfo(), f.folder / "bad.sql", f.store);
              }).find("line 8: AllowEmptySource: 'yes' is not one of True, False"),
              std::string::npos);
    bad[7] = "AllowEmptySorce=True";
    writeLines(f.folder / "bad.sql", bad);
    EXPECT_NE(failureOf([&] {
                  LoadScriptFile(*freshInfo(), f.folder / "bad.sql", f.store);
              }).find("did you mean AllowEmptySource?"),
              std::string::npos);
}

// Every setting gets a value that tests quoting: a file name with a comma and quotes, an output
// name with blanks at both ends, and table names with a blank, a comma, quotes, a non-ASCII letter
// or nothing at all. There is also a KEY script with blank lines inside it and at its end.
TEST(ScriptFile, RoundTripGivesBackEverySettingAndScript) {
    ScriptFolder f;
    auto out = freshInfo();
    out->CreateDatabase = true;
    out->CreateGUIDDomain = true;
    out->CharSet = "WIN1252";
    out->DefaultValues = {""};  // one empty string
    out->DeleteExisting = true;
    out->ExtendedMapping = true;
    out->IBFileName = "/data/shop, \"main\".fdb";
    out->IBPassword = "masterkey-7319";
    out->IBUserName = "SYSDBA";
    out->InterruptOnErrors = true;
    out->MapMethods = {mmUseQuoted};
    out->MigrateAutoNumber = true;
    out->OutputFileName = " /tmp/out file.sql ";
    out->OutputType = otText;
    out->RestrictToTables = {"Order Details", "a,b", "say \"hi\"", "Umsätze", ""};
    out->Libraries = {"ib_udf", "fbudf"};
    out->SkipMetadata = false;
    out->SkipTriggers = true;
    out->SourceConnectionString = "Provider=MSDASQL;Driver=SQLite3;Database=/x/shop.db;Password=s3cret-4242;";
    out->UseDialect3 = true;
    out->UseExisting = true;
    out->NameMap().SetMethods({mmUnderscores});
    out->MapColumnName("Orders", "Order Date", true);
    out->MapTableName("x,y \"z\"", true);
    out->AddScript("TABLE: ORDERS", Lines{"CREATE TABLE ORDERS (", "  ID INTEGER", ")"});
    out->AddScript("TRIGGER: (ORDERS)", Lines{"CREATE TRIGGER T FOR ORDERS", "AS", "BEGIN", "  x = 1;", "END;"});
    out->AddScript("KEY: (ORDERS)", Lines{"ALTER TABLE ORDERS", "", "  ADD PRIMARY KEY (ID)", ""});
    out->AddScript("CHECK: ORDERS (Qty)", Lines{"ALTER TABLE ORDERS ADD CHECK (Qty > 0)"});
    auto path = f.folder / "round.sql";
    SaveScriptFile(*out, path, f.store);

    // No password in the clear, and the block's form.
    std::string bytes = readTextFile(path);
    EXPECT_EQ(bytes.find("masterkey-7319"), std::string::npos);
    EXPECT_EQ(bytes.find("s3cret-4242"), std::string::npos);
    // The file ends with CRLF after the ';' that closes the last section.
    EXPECT_TRUE(bytes.ends_with(";\r\n"));
    Lines lines = readLines(path);
    ASSERT_GT(lines.size(), 30u);
    EXPECT_EQ(lines[0], "/* Tessel Wizard Script */");
    EXPECT_TRUE(matchesDigits(lines[1], "/* Generation moment: ####-##-## ##:##:## */")) << lines[1];
    EXPECT_EQ(
        Lines(lines.begin() + 2, lines.begin() + 7),
        (Lines{"/* The following section allows the wizard to", " *  reload all the migration information later on.",
               " *  Do not modify by hand, unless you *know* what", " *  doing. */",
               "/* WIZARD INFORMATION STARTS HERE"}));
    // With AllowEmptySource unset, CreateDatabase is the first key, at index 7.
    EXPECT_EQ(lines[7], "CreateDatabase=True");
    EXPECT_EQ(lines[8], "CreateGUIDDomain=True");
    // The single empty string is written as a pair of quotes.
    EXPECT_EQ(lines[10], "DefaultValues=\"\"");
    EXPECT_EQ(lines[12], "ExtendedMapping=True");
    // The password is written empty here, since the save puts it in the store instead.
    EXPECT_EQ(lines[14], "IBPassword=");
    EXPECT_EQ(lines[18], "MapMethods=[mmUseQuoted]");
    EXPECT_EQ(lines[21], "OutputType=otText");
    // Entries holding a blank, a comma or a quote are quoted, as is the empty entry, with inner
    // quotes doubled. Umsätze is written bare.
    EXPECT_EQ(lines[22], "RestrictToTables=\"Order Details\",\"a,b\",\"say \"\"hi\"\"\",Umsätze,\"\"");
    EXPECT_EQ(lines[29], "WIZARD INFORMATION STOPS HERE */");
    // Each section is a blank line, the tag in a comment, the statement lines, and a ';' line.
    EXPECT_EQ(Lines(lines.begin() + 30, lines.begin() + 36),
              (Lines{"", "/* TABLE: ORDERS */", "CREATE TABLE ORDERS (", "  ID INTEGER", ")", ";"}));

    auto in = freshInfo();
    LoadScriptFile(*in, path, f.store);
    EXPECT_TRUE(in->CreateDatabase);
    EXPECT_TRUE(in->CreateGUIDDomain);
    EXPECT_EQ(in->CharSet, out->CharSet);
    EXPECT_EQ(in->DefaultValues, out->DefaultValues);
    EXPECT_TRUE(in->DeleteExisting);
    EXPECT_TRUE(in->ExtendedMapping);
    EXPECT_EQ(in->IBFileName, out->IBFileName);
    EXPECT_EQ(in->IBPassword, "masterkey-7319");  // from the credential store
    EXPECT_EQ(in->IBUserName, out->IBUserName);
    EXPECT_TRUE(in->InterruptOnErrors);
    EXPECT_EQ(in->MapMethods, out->MapMethods);
    EXPECT_TRUE(in->MigrateAutoNumber);
    EXPECT_EQ(in->OutputFileName, out->OutputFileName);
    EXPECT_EQ(in->OutputType, otText);
    EXPECT_EQ(in->RestrictToTables, out->RestrictToTables);
    EXPECT_EQ(in->Libraries, out->Libraries);
    EXPECT_FALSE(in->SkipMetadata);
    EXPECT_TRUE(in->SkipTriggers);
    // A loaded connection string gains a CRLF, so the comparison adds it to the saved value.
    EXPECT_EQ(in->SourceConnectionString, out->SourceConnectionString + "\r\n");
    EXPECT_TRUE(in->UseDialect3);
    EXPECT_TRUE(in->UseExisting);
    EXPECT_EQ(in->NameMap().SaveToText(), out->NameMap().SaveToText());
    EXPECT_EQ(in->NameMap().Methods(), TMapMethods{mmUnderscores});  // loading leaves the map's methods alone
    ASSERT_EQ(in->Scripts().size(), out->Scripts().size());
    for (size_t i = 0; i < out->Scripts().size(); ++i) {
        EXPECT_EQ(in->Scripts()[i].tag, out->Scripts()[i].tag);
        EXPECT_EQ(in->Scripts()[i].lines, out->Scripts()[i].lines) << out->Scripts()[i].tag;
    }
}

// Scripts generated from the fixture database must survive a save and load unchanged. The test is
// skipped when the fixture file is missing.
TEST(ScriptFile, GeneratedScriptsOfARealJetFileRoundTrip) {
    const std::string mdb = TESSEL_FIXTURE_DIR "/northwind.mdb";
    if (!std::filesystem::exists(mdb)) {
        GTEST_SKIP() << "the Jet fixture is absent: " << mdb;
    }
    ScriptFolder f;
    // Both map methods are tried because each builds its own name map, and the saved map must
    // match after loading. Both passes overwrite the same nw.sql.
    for (TMapMethod method : {mmUnderscores, mmUseQuoted}) {
        auto out = freshInfo();
        out->SourceConnectionString = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + mdb;
        out->MapMethods = {method};
        out->MigrateAutoNumber = true;
        out->CreateGUIDDomain = true;
        out->UseDialect3 = true;
        out->GenerateScripts();
        // More than 20 scripts shows that generation read the fixture's tables.
        ASSERT_GT(out->Scripts().size(), 20u);
        SaveScriptFile(*out, f.folder / "nw.sql", f.store);

        auto in = freshInfo();
        LoadScriptFile(*in, f.folder / "nw.sql", f.store);
        EXPECT_EQ(in->NameMap().SaveToText(), out->NameMap().SaveToText());
        ASSERT_EQ(in->Scripts().size(), out->Scripts().size());
        for (size_t i = 0; i < out->Scripts().size(); ++i) {
            EXPECT_EQ(in->Scripts()[i].tag, out->Scripts()[i].tag);
            EXPECT_EQ(in->Scripts()[i].lines, out->Scripts()[i].lines) << out->Scripts()[i].tag;
        }
    }
}

// A value with a blank is written in quotes at index 26. Reading removes the quotes and adds the
// CRLF, as with the other loaded connection strings.
TEST(ScriptFile, OneLineConnectionWithABlankIsQuotedAndReadsBackWithALineEnd) {
    ScriptFolder f;
    auto out = freshInfo();
    out->SourceConnectionString = "Provider=X;Data Source=Y";
    SaveScriptFile(*out, f.folder / "c.sql", f.store);
    Lines lines = readLines(f.folder / "c.sql");
    EXPECT_EQ(lines[26], "SourceConnectionString=\"Provider=X;Data Source=Y\"");
    auto in = freshInfo();
    LoadScriptFile(*in, f.folder / "c.sql", f.store);
    EXPECT_EQ(in->SourceConnectionString, "Provider=X;Data Source=Y\r\n");
    EXPECT_TRUE(in->IBPassword.empty());  // nothing stored for this target
}

// A password written in the clear in the block is taken as the password, and the quoted connection
// string is unquoted and gains CRLF.
TEST(ScriptFile, ValuesOfOlderFilesReadAsTheyStand) {
    ScriptFolder f;
    auto info = freshInfo();
    f.load(*info, {"IBFileName=/db/a.fdb", "IBUserName=SYSDBA", "IBPassword=plain",
                   "SourceConnectionString=\"DSN=x;Password=old plain\""});
    EXPECT_EQ(info->IBPassword, "plain");
    EXPECT_EQ(info->SourceConnectionString, "DSN=x;Password=old plain\r\n");
}

// Lines before the start marker are skipped whatever they hold. Boolean and enum values match
// regardless of case, while keys must match exactly.
TEST(ScriptFile, BlockReadingRules) {
    ScriptFolder f;
    auto info = freshInfo();
    info->CharSet = "KEPT";
    info->IBFileName = "old";
    Lines file{"/* Some older title */",
               "anything at all",
               "/* WIZARD INFORMATION STARTS HERE",
               "UseDialect3=true",
               "UseExisting=TRUE",
               "DeleteExisting=false",
               "CreateGUIDDomain=False",
               "IBFileName=/data/colon.fdb",
               "MapMethods=mmusequoted",
               "OutputType=OTTEXT",
               "WIZARD INFORMATION STOPS HERE */"};
    // Both are set true before loading, so the block's false values are seen to overwrite them.
    info->DeleteExisting = true;
    info->CreateGUIDDomain = true;
    LoadScriptFile(*info, f.write("rules.sql", file), f.store);
    EXPECT_TRUE(info->UseDialect3);
    EXPECT_TRUE(info->UseExisting);
    EXPECT_FALSE(info->DeleteExisting);
    EXPECT_FALSE(info->CreateGUIDDomain);
    EXPECT_EQ(info->IBFileName, "/data/colon.fdb");
    EXPECT_EQ(info->MapMethods, TMapMethods{mmUseQuoted});
    EXPECT_EQ(info->OutputType, otText);
    EXPECT_EQ(info->CharSet, "KEPT");  // a key the block lacks leaves the setting as it was
    // A block with no sections after it gives no scripts.
    EXPECT_TRUE(info->Scripts().empty());

    // A file whose last line is the start marker changes nothing.
    auto empty = freshInfo();
    // With no stop marker after it, a start marker on the last line leaves the TConvertInfo as
    // built, with OutputType still otIB.
    LoadScriptFile(*empty, f.write("marker.sql", {"/* header */", "/* WIZARD INFORMATION STARTS HERE"}), f.store);
    EXPECT_TRUE(empty->Scripts().empty());
    EXPECT_EQ(empty->OutputType, otIB);
}

// Sets are written in a fixed order, mmUnderscores before mmUseQuoted whatever the input order.
// Reading ignores blanks, empty entries and case, and empty text reads as the empty set. Any
// unknown name fails with the full list of known names.
TEST(ScriptFile, SetNotation) {
    EXPECT_EQ(MapMethodsToText({}), "[]");
    EXPECT_EQ(MapMethodsToText({mmUseQuoted, mmUnderscores}), "[mmUnderscores,mmUseQuoted]");
    EXPECT_EQ(MapMethodsFromText("[]"), TMapMethods{});
    EXPECT_EQ(MapMethodsFromText(""), TMapMethods{});
    EXPECT_EQ(MapMethodsFromText("[ mmRemoveWhiteSpace, ,MMUNDERSCORES ]"),
              (TMapMethods{mmRemoveWhiteSpace, mmUnderscores}));
    EXPECT_EQ(failureOf([] { MapMethodsFromText("[mmUnderscores,mmBogus]"); }),
              "MapMethods: 'mmBogus' is not one of mmUnderscores, mmRemoveWhiteSpace, mmUseQuoted");
}

TEST(ScriptFile, FailuresNameTheirCause) {
    ScriptFolder f;
    auto info = freshInfo();
    info->CharSet = "KEPT";
    // The start marker must be the whole line: with a trailing blank there is no settings block,
    // nothing is applied, and CharSet stays KEPT.
    auto noMarker =
        f.write("none.sql", {"/* Tessel Wizard Script */", "/* WIZARD INFORMATION STARTS HERE ", "CharSet=X"});
    EXPECT_EQ(failureOf([&] { LoadScriptFile(*info, noMarker, f.store); }),
              noMarker.string() + ": no settings block: no line reads \"/* WIZARD INFORMATION STARTS HERE\"");
    EXPECT_EQ(info->CharSet, "KEPT");

    // Earlier lines are applied; no script is added. Each message names the file and line.
    const std::string at = (f.folder / "load.sql").string() + ", line ";
    EXPECT_EQ(failureOf([&] {
                  f.load(*info, {"CharSet=UTF8", ""}, {"", "/* TABLE: A */", "x", ";"});
              }),
              at + "3: an empty line inside the settings block");
    EXPECT_EQ(info->CharSet, "UTF8");
    EXPECT_TRUE(info->Scripts().empty());
    // Keys are case-sensitive, so charset is unknown, though the suggestion points at CharSet.
    EXPECT_EQ(failureOf([&] { f.load(*info, {"charset=UTF8"}); }),
              at + "2: unknown setting \"charset\"; did you mean CharSet?");
    EXPECT_EQ(failureOf([&] {
                  f.load(*info, {"UseDialect3=True", "OutputType=otPaper"});
              }),
              at + "3: OutputType: 'otPaper' is not one of otIB, otText");
    EXPECT_EQ(failureOf([&] { f.load(*info, {"MapMethods=[mmNone]"}); }),
              at + "2: MapMethods: 'mmNone' is not one of mmUnderscores, mmRemoveWhiteSpace, mmUseQuoted");

    // A missing file fails too, with its name in the message.
    std::string missing = failureOf([&] { LoadScriptFile(*info, f.folder / "absent.sql", f.store); });
    EXPECT_NE(missing.find("absent.sql"), std::string::npos) << missing;
}

// A key is the text before the first "=" and names a setting exactly; each setting is set once. A line that
// breaks either rule fails the load before its value reaches any setting.
TEST(ScriptFile, KeysMustBeExactAndUnrepeated) {
    ScriptFolder f;
    const std::string at = (f.folder / "load.sql").string() + ", line ";
    // A key runs up to the first '=', so a blank before it becomes part of the key and ':' is no
    // separator. A repeated key fails on its second line and names the line of the first.
    struct Case {
        Lines block;
        std::string failure;
    };
    for (const Case& c : {
             Case{{"IBFileNameX=/elsewhere/x.fdb"}, "2: unknown setting \"IBFileNameX\"; did you mean IBFileName?"},
             Case{{"IBFileName:/data/colon.fdb"}, "2: \"IBFileName:/data/colon.fdb\" is not Key=value"},
             Case{{"IBFileName =/data/x.fdb"}, "2: unknown setting \"IBFileName \"; did you mean IBFileName?"},
             Case{{"ibfilename=/data/x.fdb"}, "2: unknown setting \"ibfilename\"; did you mean IBFileName?"},
             Case{{"UseDialect3True"}, "2: \"UseDialect3True\" is not Key=value"},
             Case{{"IBFileName=/data/a.fdb", "CharSet=UTF8", "IBFileName=/data/b.fdb"},
                  "4: IBFileName is set a second time (first on line 2)"},
             Case{{"UseExisting=True", "UseExisting=True"}, "3: UseExisting is set a second time (first on line 2)"},
         }) {
        auto info = freshInfo();
        info->IBFileName = "kept";
        EXPECT_EQ(failureOf([&] { f.load(*info, c.block); }), at + c.failure);
        // The faulty line's value reached no setting.
        EXPECT_TRUE(info->IBFileName == "kept" || info->IBFileName == "/data/a.fdb") << info->IBFileName;
    }
    // The settings' own keys with an "=" in the value are fine.
    auto info = freshInfo();
    // Splitting at the first '=' keeps later ones in the value, so "OutputFileName==" sets "=".
    f.load(*info, {"IBFileName=/data/a=b.fdb", "OutputFileName=="});
    EXPECT_EQ(info->IBFileName, "/data/a=b.fdb");
    EXPECT_EQ(info->OutputFileName, "=");
}

// Every script file the project ships loads under the reader's rules.
TEST(ScriptFile, ShippedScriptFilesLoad) {
    ScriptFolder f;
    // The paths are built from TESSEL_SOURCE_DIR, so these files are read from the source tree.
    const std::string root = TESSEL_SOURCE_DIR;
    const std::vector<std::filesystem::path> files = {root + "/examples/shop.tessel.sql",
                                                      root + "/tests/fuzz/fuzz_script_file/seeds/shop.sql",
                                                      root + "/tests/fuzz/fuzz_script_file/seeds/settings.sql"};
    for (const auto& file : files) {
        auto info = freshInfo();
        EXPECT_EQ(failureOf([&] { LoadScriptFile(*info, file, f.store); }), "(no failure)") << file;
    }
}

// A NUL byte in a line is refused with the line's number, wherever it stands from the block on: read as a
// blank it would drop or shorten the line the next time the file is saved.
TEST(ScriptFile, LinesWithNulBytesAreRefused) {
    ScriptFolder f;
    const std::string nul(1, '\0');
    const std::string at = (f.folder / "load.sql").string() + ", line ";
    for (const auto& [sections, line] : std::vector<std::pair<Lines, int>>{
             {{"", "/* TABLE: T */", nul + nul + "CREATE TABLE T (A INTEGER)", ";"}, 6},
             {{"", "/* TABLE: T */", nul, "CREATE TABLE T (A INTEGER)", ";"}, 6},
             {{"", "/* TABLE: T */", "CREATE TABLE T (A INTEGER)", nul, ";"}, 7},
             {{nul + nul + nul + nul + nul + "x", "/* TABLE: T */", "SELECT 1 FROM RDB$DATABASE", ";"}, 4},
         }) {
        auto info = freshInfo();
        EXPECT_EQ(failureOf([&] { f.load(*info, {"CharSet=UTF8"}, sections); }),
                  at + std::to_string(line) + ": the line holds a NUL byte; a script file is text");
        // A refused load adds no script.
        EXPECT_TRUE(info->Scripts().empty());
    }
    // The fuzzer's find: a section whose lines are or start with NUL bytes.
    auto seed = freshInfo();
    const std::string seedFile = TESSEL_SOURCE_DIR "/tests/fuzz/fuzz_script_file/seeds/nul_lines.sql";
    EXPECT_EQ(failureOf([&] { LoadScriptFile(*seed, seedFile, f.store); }),
              seedFile + ", line 4: the line holds a NUL byte; a script file is text");
    // Block lines too.
    auto info = freshInfo();
    EXPECT_EQ(failureOf([&] { f.load(*info, {"CharSet=UTF8" + nul + "X"}); }),
              at + "2: the line holds a NUL byte; a script file is text");
    // Nor is one written.
    info->AddScript("TABLE: T", Lines{"CREATE TABLE T (", nul + "A INTEGER)"});
    EXPECT_EQ(failureOf([&] { SaveScriptFile(*info, f.folder / "nul.sql", f.store); }),
              "Script TABLE: T, line 2: a NUL byte cannot be saved in a script file");
}

TEST(ScriptFile, SectionReadingRules) {
    ScriptFolder f;
    auto info = freshInfo();
    f.load(*info, {},
           {"", "/* TRIGGER: (T) */", "CREATE TRIGGER X FOR T", "AS BEGIN", "  /* note: keep */", "END;", ";", "",
            "/* KEY: (T) */", "", "/* PUMP: (T) */"});
    // There are two scripts, not three, because the PUMP header falls inside the unclosed KEY
    // section.
    ASSERT_EQ(info->Scripts().size(), 2u);
    EXPECT_EQ(info->Scripts()[0].tag, "TRIGGER: (T)");
    // A comment line with a colon inside a statement stays part of it: a section starts only after the
    // closing ";" of the one before; the script's own ";" stays.
    EXPECT_EQ(info->Scripts()[0].lines, (Lines{"CREATE TRIGGER X FOR T", "AS BEGIN", "  /* note: keep */", "END;"}));
    // A section without a closing ";" runs on over a header-shaped line.
    EXPECT_EQ(info->Scripts()[1].tag, "KEY: (T)");
    EXPECT_EQ(info->Scripts()[1].lines, (Lines{"", "/* PUMP: (T) */"}));
}

TEST(ScriptFile, StripClosingSemicolon) {
    struct Case {
        Lines in;
        Lines out;
    };
    // When a closing ';' is present, it goes along with the blank lines after it, and the second
    // case also loses its leading blank line and the indent of "  END;". A blank line before the
    // ';' stays, and lines with no ';' are left unchanged.
    for (const Case& c :
         {Case{{"a", "b", ";", ""}, {"a", "b"}}, Case{{"", "  END;", ";"}, {"END;"}}, Case{{"a", "", ";"}, {"a", ""}},
          Case{{";"}, {}}, Case{{"a", "b"}, {"a", "b"}}, Case{{"", " "}, {"", " "}},
          // Other control characters are statement text: kept where they stand, also first and last.
          Case{{"\x01", "\x01x;", ";", "\x02"}, {"\x01", "\x01x;", ";", "\x02"}},
          Case{{"\x01", "\x01x;", ";", " "}, {"\x01", "\x01x;"}}}) {
        Lines lines = c.in;
        // Works in place on the vector it is given.
        StripClosingSemicolon(lines);
        EXPECT_EQ(lines, c.out) << join(c.in, "|");
    }
}

// The TConvertInfo members keep the password with the current user's store, found through XDG_CONFIG_HOME.
TEST(ScriptFile, MembersUseTheCurrentUsersStore) {
    // XDG_CONFIG_HOME points at a temporary folder for this test. When the test leaves scope,
    // Restore puts back the old value or unsets the variable, and this happens after a failed
    // ASSERT too.
    TempFolder config;
    std::optional<std::string> saved;
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
        saved = old;
    }
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    struct Restore {
        std::optional<std::string>& saved;
        ~Restore() { saved ? setenv("XDG_CONFIG_HOME", saved->c_str(), 1) : unsetenv("XDG_CONFIG_HOME"); }
    } restore{saved};

    auto out = freshInfo();
    out->IBFileName = "/db/user.fdb";
    out->IBUserName = "ann";
    out->IBPassword = "pw-918273";
    out->SourceConnectionString = "DSN=x;PWD=src-5566";
    // The member functions take a string path and no store, and the store they use is made under
    // the configured folder, as the tessel subfolder shows.
    out->SaveScriptFile((config / "m.sql").string());
    std::string bytes = readTextFile(config / "m.sql");
    EXPECT_EQ(bytes.find("pw-918273"), std::string::npos);
    EXPECT_EQ(bytes.find("src-5566"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(config / "tessel"));

    auto in = freshInfo();
    in->LoadScriptFile((config / "m.sql").string());
    EXPECT_EQ(in->IBPassword, "pw-918273");
    EXPECT_EQ(in->SourceConnectionString, "DSN=x;PWD=src-5566\r\n");
}

}  // namespace

namespace {

TEST(ScriptFile, HostileTagsAndStatementTextsRoundTripAsTheyWere) {
    ScriptFolder f;
    auto out = freshInfo();
    // A tag that would close its comment and open a KEY section, a tag with blanks and quotes at its ends,
    // and a default-value literal that holds a header-shaped line after a ";".
    out->AddScript("INDEX (customers): ix */\n/* KEY: (customers) */\nDELETE FROM customers\n/* z:",
                   Lines{"CREATE INDEX X ON customers (name)"});
    out->AddScript(" \"q: x\" ", Lines{"SELECT 1 FROM RDB$DATABASE"});
    out->AddScript("TABLE: T",
                   Lines{"CREATE TABLE T (", "  A VARCHAR(40) DEFAULT 'x;", "/* KEY: (T) */", "DELETE FROM T;'", ")"});
    out->AddScript("CHECK: T (B)", Lines{"ALTER TABLE T ADD CHECK (B <> 'a') -- note: ;", "/* KEY: (T) */ "});
    out->RestrictToTables = {"zz\nIBFileName=/any/file\nOutputFileName=", "a*/b"};
    SaveScriptFile(*out, f.folder / "s.sql", f.store);

    auto in = freshInfo();
    LoadScriptFile(*in, f.folder / "s.sql", f.store);
    // Tags, lines and table lists must come back exactly, so whatever form the writer gives them,
    // none of it may be read as a header, a setting or a section end.
    ASSERT_EQ(in->Scripts().size(), out->Scripts().size());
    for (size_t i = 0; i < out->Scripts().size(); ++i) {
        EXPECT_EQ(in->Scripts()[i].tag, out->Scripts()[i].tag);
        EXPECT_EQ(in->Scripts()[i].lines, out->Scripts()[i].lines);
    }
    EXPECT_EQ(in->RestrictToTables, out->RestrictToTables);
    // Inside the settings block only its closing line ends the comment around it.
    const Lines lines = readLines(f.folder / "s.sql");
    auto start = std::find(lines.begin(), lines.end(), "/* WIZARD INFORMATION STARTS HERE");
    auto stop = std::find(start, lines.end(), "WIZARD INFORMATION STOPS HERE */");
    ASSERT_NE(stop, lines.end());
    EXPECT_TRUE(std::none_of(start, stop, [](const std::string& l) { return l.find("*/") != l.npos; }));
}

TEST(ScriptFile, TextSettingsThatWouldBreakTheirLineAreRefused) {
    ScriptFolder f;
    for (auto member : {&TConvertInfo::IBFileName, &TConvertInfo::IBUserName, &TConvertInfo::CharSet,
                        &TConvertInfo::OutputFileName}) {
        for (const char* value : {"a\nRestrictToTables=x", "a\rb", "a*/b", "a\tb"}) {
            auto out = freshInfo();
            (*out).*member = value;
            const std::string failure = failureOf([&] { SaveScriptFile(*out, f.folder / "s.sql", f.store); });
            EXPECT_TRUE(failure.ends_with(": a value may not hold line breaks, control characters or */")) << failure;
            EXPECT_FALSE(std::filesystem::exists(f.folder / "s.sql"));
        }
    }
}

}  // namespace
