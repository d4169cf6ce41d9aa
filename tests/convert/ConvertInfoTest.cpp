/*
 * Tests the conversion settings object TConvertInfo: its defaults, its script list, how it
 * classifies a connection string, selects tables and shortens names, and above all how
 * GenerateScripts runs its steps. The Generation helper feeds GenerateScripts an in-memory
 * FakeCatalog through CatalogOpener and records every text sent to OnScriptingFeedback, so tests
 * can compare the step texts and the tags of the resulting sections. Each GenerateScripts call is
 * expected to start from an empty script list and a fresh name map, and to leave Catalog() null
 * afterwards, whether it succeeds or throws.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>

#include "TestSupport.h"
#include "convert/ConvertInfoUnit.h"

using namespace tessel;
using tessel::testing::FakeCatalog;
using Lines = std::vector<std::string>;

namespace {

// The first option is left empty and the handler drops every notice, so building the object
// reports nothing during the tests.
TConvertInfo quietInfo() {
    return TConvertInfo(TNameMapOptions{{}, [](const std::string&) {}});
}

TEST(ConvertInfo, NewObjectHasTheDefaults) {
    TConvertInfo info = quietInfo();
    EXPECT_TRUE(info.CharSet.empty() && info.IBFileName.empty() && info.SourceConnectionString.empty());
    EXPECT_FALSE(info.CreateGUIDDomain || info.DeleteExisting || info.InterruptOnErrors || info.MigrateAutoNumber ||
                 info.SkipMetadata || info.SkipTriggers || info.UseDialect3 || info.UseExisting);
    EXPECT_TRUE(info.MapMethods.empty());
    EXPECT_EQ(info.OutputType, otIB);
    EXPECT_EQ(info.NameMap().Methods(), TMapMethods{mmUnderscores});
    EXPECT_TRUE(info.Scripts().empty());
    EXPECT_EQ(info.Catalog(), nullptr);
}

TEST(ConvertInfo, ScriptListKeepsOrderAndLines) {
    TConvertInfo info = quietInfo();
    // Text given as one string is split at CRLF or a bare LF, and text() joins the lines with CRLF
    // again, so the mixed endings here come back uniform.
    info.AddScript("TABLE: A", std::string_view("CREATE TABLE A (\r\n  X INTEGER\n)"));
    // An empty text gives a section with no lines, which still takes its place in the list.
    info.AddScript("TABLE: A", std::string_view(""));
    info.AddScript("KEY: (A)", Lines{"ALTER TABLE A", ""});
    ASSERT_EQ(info.Scripts().size(), 3u);
    EXPECT_EQ(info.Scripts()[0].lines, (Lines{"CREATE TABLE A (", "  X INTEGER", ")"}));
    EXPECT_EQ(info.Scripts()[0].text(), "CREATE TABLE A (\r\n  X INTEGER\r\n)");
    EXPECT_TRUE(info.Scripts()[1].lines.empty());
    EXPECT_EQ(info.Scripts()[2].tag, "KEY: (A)");
    info.ClearScripts();
    EXPECT_TRUE(info.Scripts().empty());
}

// Provider names are compared without regard to letter case; a Jet provider with no data source,
// or a provider word in another key or a file name, does not count.
TEST(ConvertInfo, DetectsTheSourceProvider) {
    struct Case {
        const char* text;
        TSourceProvider provider;
    };
    // The kind follows the backend that reads the source: a provider's name, not a word anywhere in the text.
    for (const Case& c :
         {Case{"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/x/nw.mdb", spJet},
          Case{"Provider=Microsoft.ACE.OLEDB.12.0;Data Source=/x/nw.accdb", spJet},
          Case{"provider=microsoft.ace.oledb.16.0;data source=/x/nw.mdb", spJet},
          Case{"Provider=SQLOLEDB.1;Server=s;Jet.OLEDB:x=1", spSQLServer},
          Case{"Provider=sqloledb;Server=s", spSQLServer}, Case{"Driver={SQLite3};Database=/x/Jet.OLEDB.db", spOther},
          Case{"DSN=books", spOther}, Case{"Provider=Microsoft.Jet.OLEDB.4.0", spOther}, Case{"", spOther}}) {
        TConvertInfo info = quietInfo();
        info.SourceConnectionString = c.text;
        info.DetectSourceProvider();
        EXPECT_EQ(info.SourceProvider, c.provider) << c.text;
    }
}

TEST(ConvertInfo, TableSelectionIgnoresLetterCase) {
    TConvertInfo info = quietInfo();
    // With RestrictToTables empty every table is included.
    EXPECT_TRUE(info.IsTableIncluded("Orders"));
    info.RestrictToTables = {"ORDERS", "Order Details"};
    EXPECT_TRUE(info.IsTableIncluded("Orders"));
    EXPECT_TRUE(info.IsTableIncluded("order details"));
    EXPECT_FALSE(info.IsTableIncluded("Customers"));
}

TEST(ConvertInfo, BracketAndShortenNames) {
    EXPECT_EQ(BracketName("Order Details"), "[Order Details]");
    // Each closing bracket is doubled before wrapping, so "a]b]]" becomes a]]b]]]] inside the
    // brackets.
    EXPECT_EQ(BracketName("a]b]]"), "[a]]b]]]]]");
    EXPECT_EQ(ShortenName("ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"), "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");
    // The name is 33 bytes, and the cut drops leading bytes until 31 remain, so "G_" goes and the
    // tail is kept.
    EXPECT_EQ(ShortenName("G_ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"), "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");
    // The target counts bytes; a cut never splits a character.
    std::string umlauts;
    for (int i = 0; i < 15; ++i) {
        umlauts += "ü";
    }
    // Fifteen umlauts take 30 bytes, so "a" plus them is exactly 31 and stays whole.
    EXPECT_EQ(ShortenName("a" + umlauts), "a" + umlauts);
    EXPECT_EQ(ShortenName("Äa" + umlauts), "a" + umlauts);
    EXPECT_EQ(ShortenName("ab" + umlauts), "b" + umlauts);
    // "aÖ" plus the umlauts is 33 bytes; dropping two bytes would split Ö, so both "a" and Ö go
    // and 30 bytes remain.
    EXPECT_EQ(ShortenName("aÖ" + umlauts), umlauts);
    // The second argument sets the byte limit, so only the last three characters are kept.
    EXPECT_EQ(ShortenName("abcdef", 3), "def");
}

// Runs GenerateScripts over an in-memory catalog and records the feedback texts.
struct Generation {
    TConvertInfo info = quietInfo();
    std::vector<FakeCatalog::TableSpec> tables;
    Lines feedback;
    std::function<void(const std::string&)> onText;

    Generation() {
        // The steps' tests run over catalogs that may hold no table at all.
        info.AllowEmptySource = true;
        // The opener reads tables through this, so specs set after construction still reach the
        // catalog, and a Generation must not be copied or moved once these lambdas hold this.
        info.CatalogOpener = [this](const std::string&) { return std::make_unique<FakeCatalog>(tables); };
        info.OnScriptingFeedback = [this](const std::string& text) {
            feedback.push_back(text);
            // onText lets a test act inside a step, for example to add a section or to throw at a
            // chosen text.
            if (onText) {
                onText(text);
            }
        };
    }
};

TEST(GenerateScripts, FeedbackFollowsTheOptions) {
    const Lines all{"Connecting to source...",     std::string(kEmptyMigrationNote),
                    "Generating UDF scripts...",   "Generating domain scripts...",
                    "Generating table scripts...", "Generating pumping scripts...",
                    "Generating index scripts...", "Generating check scripts...",
                    "Generating key scripts...",   "Generating generator scripts...",
                    "Scripts generated."};
    Generation g;
    // Without this the trigger step would run, and it sends no step text, so the expected list
    // would not change, but its per-object texts would have to be filtered too.
    g.info.SkipTriggers = true;  // the trigger step has no text of its own
    g.info.GenerateScripts();
    // Texts of the steps themselves come in between.
    Lines driverTexts;
    // Only the per-object texts of the steps are removed, leaving the driver's own texts in order.
    std::copy_if(g.feedback.begin(), g.feedback.end(), std::back_inserter(driverTexts),
                 [](const std::string& t) { return t.find("Generating script for") == std::string::npos; });
    EXPECT_EQ(driverTexts, all);

    Generation skip;
    skip.info.SkipMetadata = true;
    // With SkipMetadata only the connect, note, pumping and finish texts remain.
    skip.info.GenerateScripts();
    EXPECT_EQ(skip.feedback, (Lines{"Connecting to source...", std::string(kEmptyMigrationNote),
                                    "Generating pumping scripts...", "Scripts generated."}));
}

TEST(GenerateScripts, SkipMetadataMakesOnlyPumpSectionsAndViewsOnlyTables) {
    source::Column id;
    id.name = "Order ID";
    id.type = source::adInteger;
    Generation g;
    g.tables = {{"Order Details", "TABLE", {{id}, {}, {}}}, {"Sales View", "VIEW", {{id}, {}, {}}}};
    g.info.MapMethods = {mmUnderscores};
    auto tags = [&] {
        Lines out;
        for (const auto& s : g.info.Scripts()) {
            out.push_back(s.tag);
        }
        return out;
    };
    g.info.GenerateScripts();
    // TABLE tags carry mapped names, while PUMP tags carry the source name in parentheses; the
    // view gets a table section but no pump section.
    EXPECT_EQ(tags(), (Lines{"TABLE: Order_Details", "TABLE: Sales_View", "PUMP: (Order Details)"}));

    g.info.SkipMetadata = true;
    g.info.GenerateScripts();
    EXPECT_EQ(tags(), (Lines{"PUMP: (Order Details)"}));
}

TEST(GenerateScripts, ATableListNamingAnUnknownTableFailsNamingIt) {
    source::Column id;
    id.name = "ID";
    id.type = source::adInteger;
    Generation g;
    g.tables = {{"Orders", "TABLE", {{id}, {}, {}}}};
    // "orders" matches Orders without regard to case, so the failure names only "Ordres".
    g.info.RestrictToTables = {"orders", "Ordres"};
    try {
        g.info.GenerateScripts();
        ADD_FAILURE() << "a mistyped table name generated scripts";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "The table \"Ordres\" of the table list is not in the source");
    }
    // The failure leaves no sections and a closed catalog.
    EXPECT_TRUE(g.info.Scripts().empty());
    EXPECT_EQ(g.info.Catalog(), nullptr);

    // An empty entry is skipped, so this list selects Orders alone.
    g.info.RestrictToTables = {"ORDERS", ""};  // letter case does not matter; an empty entry names nothing
    g.info.GenerateScripts();
    EXPECT_FALSE(g.info.Scripts().empty());
}

// The first word of a tag, which the executor selects sections by.
std::string tagKind(const std::string& tag) {
    // Cuts at the first blank, colon or parenthesis, so "PUMP: (Orders)" gives "PUMP" and
    // "GEN_INIT: X" gives "GEN_INIT".
    return tag.substr(0, tag.find_first_of(" :("));
}

TEST(GenerateScripts, OptionsShapeTheSectionsOfARealJetFile) {
    const std::string mdb = TESSEL_FIXTURE_DIR "/northwind.mdb";
    // The test is skipped, not failed, when the fixture file is absent.
    if (!std::filesystem::exists(mdb)) {
        GTEST_SKIP() << "the Jet fixture is absent: " << mdb;
    }
    TConvertInfo info = quietInfo();
    info.SourceConnectionString = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + mdb;
    info.MapMethods = {mmUnderscores};
    info.MigrateAutoNumber = true;
    info.SkipTriggers = true;
    auto kinds = [&] {
        std::map<std::string, int> count;
        const Lines order{"UDF", "DOMAIN", "TABLE", "PUMP", "INDEX", "CHECK", "KEY", "GENERATOR", "TRIGGER"};
        size_t step = 0;
        for (const auto& script : info.Scripts()) {
            std::string kind = tagKind(script.tag);
            ++count[kind];
            // Sections come in the order of the steps (GEN_INIT goes along with GENERATOR).
            auto at = std::find(order.begin(), order.end(), kind == "GEN_INIT" ? "GENERATOR" : kind);
            EXPECT_NE(at, order.end()) << script.tag;
            // step only grows, so a section of an earlier kind after a later one fails here.
            EXPECT_GE(static_cast<size_t>(at - order.begin()), step) << script.tag;
            step = static_cast<size_t>(at - order.begin());
        }
        return count;
    };

    info.GenerateScripts();
    EXPECT_EQ(info.SourceProvider, spJet);
    auto count = kinds();
    // The same file named through the newer provider is the same kind of source, with the same scripts.
    {
        TConvertInfo ace = quietInfo();
        ace.SourceConnectionString = "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=" + mdb;
        ace.MapMethods = info.MapMethods;
        ace.MigrateAutoNumber = true;
        // With triggers on, each generator comes with exactly one trigger section, which lets the
        // counts be compared with the first run.
        ace.SkipTriggers = false;
        ace.GenerateScripts();
        EXPECT_EQ(ace.SourceProvider, spJet);
        std::map<std::string, int> aceCount;
        for (const auto& script : ace.Scripts()) {
            ++aceCount[tagKind(script.tag)];
        }
        EXPECT_EQ(aceCount["GENERATOR"], count["GENERATOR"]);
        EXPECT_EQ(aceCount["TRIGGER"], count["GENERATOR"]);
    }
    EXPECT_GT(count["TABLE"], 0);
    EXPECT_GT(count["GENERATOR"], 0);
    // Every generator gets one GEN_INIT section to set its starting value.
    EXPECT_EQ(count["GEN_INIT"], count["GENERATOR"]);
    EXPECT_EQ(count["TRIGGER"], 0);

    info.SkipTriggers = false;
    info.GenerateScripts();
    EXPECT_EQ(kinds()["TRIGGER"], count["GENERATOR"]);

    info.MigrateAutoNumber = false;
    info.GenerateScripts();
    count = kinds();
    // Without MigrateAutoNumber no generator, GEN_INIT or trigger sections are made at all.
    EXPECT_EQ(count["GENERATOR"] + count["GEN_INIT"] + count["TRIGGER"], 0);

    info.SkipMetadata = true;
    info.RestrictToTables = {"orders", "ORDER DETAILS"};
    info.GenerateScripts();
    Lines tags;
    for (const auto& script : info.Scripts()) {
        tags.push_back(script.tag);
    }
    // Only pump sections remain, the list matches names without regard to case, and the sections
    // come in the order of the table names, not the order of the list.
    EXPECT_EQ(tags, (Lines{"PUMP: (Order Details)", "PUMP: (Orders)"}));
}

TEST(GenerateScripts, StartsFreshAndClosesTheCatalogOnEveryPath) {
    Generation g;
    g.info.SourceConnectionString = "Provider=SQLOLEDB;Server=s";
    g.info.MapMethods = {mmRemoveWhiteSpace};
    // The section and the column pair added here must both be gone once a generation starts.
    g.info.AddScript("TABLE: OLD", std::string_view("CREATE TABLE OLD (X INTEGER)"));
    g.info.MapColumnName("OLD", "Old Name", false);
    bool catalogOpenDuringSteps = false;
    g.onText = [&](const std::string& text) {
        if (text == "Generating table scripts...") {
            catalogOpenDuringSteps = g.info.Catalog() != nullptr;
            // A section added during the table step stands for work done before the failure.
            g.info.AddScript("TABLE: A", std::string_view("CREATE TABLE A (X INTEGER)"));
        }
        if (text == "Generating index scripts...") {
            // Throwing at the index step tests cleanup after a failure in the middle of the steps.
            throw Exception("step failed");
        }
    };
    EXPECT_THROW(g.info.GenerateScripts(), Exception);
    EXPECT_TRUE(catalogOpenDuringSteps);
    EXPECT_EQ(g.info.Catalog(), nullptr);
    // The provider and the name map's methods are already set from the settings before the
    // failure.
    EXPECT_EQ(g.info.SourceProvider, spSQLServer);
    EXPECT_EQ(g.info.NameMap().Methods(), TMapMethods{mmRemoveWhiteSpace});
    // The column pair added before the run was forgotten when the generation began.
    EXPECT_TRUE(g.info.NameMap().ColumnMap().lines().empty());
    // The section made before the failure stays; the earlier list is gone.
    ASSERT_EQ(g.info.Scripts().size(), 1u);
    EXPECT_EQ(g.info.Scripts()[0].tag, "TABLE: A");

    g.onText = nullptr;
    // The next run, over a catalog with no tables, drops the section the failed run left.
    g.info.GenerateScripts();
    EXPECT_TRUE(g.info.Scripts().empty());
}

// A source without tables (the engine's own tables and links make none) stops generation with the catalog's word
// on it, unless the settings ask for an empty migration, which is then said.
TEST(GenerateScripts, ASourceWithoutTablesIsRefusedUnlessAnEmptyMigrationIsAsked) {
    Generation g;
    g.info.AllowEmptySource = false;
    // Engine tables and links do not count as tables, so this catalog is empty for the check.
    g.tables = {{"MSysObjects", "SYSTEM TABLE", {}}, {"Remote", "LINK", {}}};
    try {
        g.info.GenerateScripts();
        FAIL() << "no failure";
    } catch (const source::SourceError& e) {
        EXPECT_EQ(e.message(),
                  "The source holds no tables (an empty migration is made only where AllowEmptySource=True asks for "
                  "one)");
    }
    EXPECT_EQ(g.info.Catalog(), nullptr);
    // The empty-migration note is sent only when the empty migration is allowed.
    EXPECT_EQ(std::count(g.feedback.begin(), g.feedback.end(), std::string(kEmptyMigrationNote)), 0);

    g.info.AllowEmptySource = true;
    g.info.GenerateScripts();
    EXPECT_EQ(std::count(g.feedback.begin(), g.feedback.end(), std::string(kEmptyMigrationNote)), 1);
    EXPECT_TRUE(g.info.Scripts().empty());

    // One view is something to migrate (an empty table), with or without the flag.
    Generation view;
    view.info.AllowEmptySource = false;
    // A single view is enough to pass the check, even with AllowEmptySource off and SkipMetadata
    // on.
    view.tables = {{"MSysObjects", "SYSTEM TABLE", {}}, {"v", "VIEW", {}}};
    view.info.SkipMetadata = true;
    EXPECT_NO_THROW(view.info.GenerateScripts());
    EXPECT_EQ(std::count(view.feedback.begin(), view.feedback.end(), std::string(kEmptyMigrationNote)), 0);
}

TEST(GenerateScripts, AFailedOpenIsPassedOn) {
    Generation g;
    // This earlier section must be cleared even though the open then fails.
    g.info.AddScript("TABLE: OLD", std::string_view("x"));
    g.info.CatalogOpener = [](const std::string& text) -> std::unique_ptr<source::Catalog> {
        throw source::SourceError("cannot open " + text);
    };
    g.info.SourceConnectionString = "DSN=missing";
    try {
        g.info.GenerateScripts();
        FAIL() << "no failure";
    } catch (const source::SourceError& e) {
        EXPECT_EQ(e.message(), "cannot open DSN=missing");
    }
    // Feedback stops at the connect text, and the opener's error reaches the caller unchanged.
    EXPECT_EQ(g.feedback, (Lines{"Connecting to source..."}));
    EXPECT_TRUE(g.info.Scripts().empty());
    EXPECT_EQ(g.info.Catalog(), nullptr);
}

// The source's notes reach the user among the generation's texts: a text folder's section for no file when it
// opens, a doubtful guess when its table is described.
TEST(GenerateScripts, TheSourcesNotesAreTold) {
    tessel::testing::TempFolder dir;
    // The section names "t.cvs", so it describes no file, and "t.csv" is left without a section;
    // the source notes both.
    dir.write("Schema.ini", "[t.cvs]\nColNameHeader=False\n");
    dir.write("t.csv", "a;b\n1;2\n");
    TConvertInfo info = quietInfo();
    info.SourceConnectionString = "Driver={Microsoft Text Driver (*.txt; *.csv)};DBQ=" + dir.path().string() + ";";
    Lines notes;
    info.OnScriptingFeedback = [&](const std::string& text) {
        // Only notes and the finishing text are kept, so the check covers both notes and their
        // place before the finish.
        if (text.starts_with("Note: ") || text == "Scripts generated.") {
            notes.push_back(text);
        }
    };
    info.GenerateScripts();
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_TRUE(
        notes[0].starts_with("Note: " + dir.file("Schema.ini") + ", line 1, section [t.cvs]: it describes no file"))
        << notes[0];
    EXPECT_TRUE(notes[1].starts_with("Note: " + dir.file("t.csv") + " has no section")) << notes[1];
    EXPECT_EQ(notes[2], "Scripts generated.");
}

}  // namespace
