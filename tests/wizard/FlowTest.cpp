// The wizard's flow without widgets: page order and button states, every check of Next with its message,
// what Next copies, generation and its question, script files and the default source file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "convert/NewMigration.h"
#include "support/Sqlite.h"
#include "support/TempFolder.h"
#include "support/TestDatabase.h"
#include "wizard/CustomizeRules.h"
#include "wizard/WizFlowUnit.h"

using namespace tessel;
using namespace tessel::wizard;
using tessel::testing::TempFolder;

namespace {

struct FakeSource : TSourcePageValues {
    std::string text;
    std::string connectionString() const override { return text; }
    void setConnectionString(const std::string& t) override { text = t; }
};

struct FakeTarget : TTargetPageValues {
    std::string path = "/tmp/x.fdb", file = "/tmp/x.sql", user = "sysdba", pass = "masterkey";
    // Ticked here so that a test sees the flow's start value arrive.
    bool toFile = false, deleteIt = true, useIt = false;
    std::string databasePath() const override { return path; }
    bool outputToFile() const override { return toFile; }
    std::string outputFile() const override { return file; }
    bool deleteExisting() const override { return deleteIt; }
    bool useExisting() const override { return useIt; }
    std::string userName() const override { return user; }
    std::string password() const override { return pass; }
    void setDatabasePath(const std::string& p) override { path = p; }
    void setOutputToFile(bool on) override { toFile = on; }
    void setOutputFile(const std::string& p) override { file = p; }
    void setDeleteExisting(bool on) override { deleteIt = on; }
    void setUseExisting(bool on) override { useIt = on; }
};

struct FakeOptions : TOptionsPageValues {
    TMigrationOptions values;
    std::vector<std::string> feedback;
    std::vector<bool> looks;
    int setCalls = 0;
    TMigrationOptions options() const override { return values; }
    void setOptions(const TMigrationOptions& o) override {
        values = o;
        ++setCalls;
    }
    void showScriptingFeedback(const std::string& text) override { feedback.push_back(text); }
    void setBusyLook(bool busy) override { looks.push_back(busy); }
};

struct FakeScripts : TScriptsPageValues {
    int refreshed = 0, stored = 0;
    void refreshScripts() override { ++refreshed; }
    void storeScript() override { ++stored; }
};

struct FakeMigrate : TMigratePageValues {
    std::vector<std::string> feedback;
    std::vector<std::vector<std::string>> errors;
    void showExecutionFeedback(const std::string& text) override { feedback.push_back(text); }
    void showErrors(const std::vector<std::string>& e) override { errors.push_back(e); }
};

struct FakeView : TWizardView {
    TPageIndex shown = TPageIndex::Migrate;
    TWizardButtons buttons;
    std::vector<std::string> questions;
    bool answer = true;
    std::vector<bool> cursors;
    bool closed = false;
    std::vector<std::function<void()>> posted;
    std::vector<std::string> notes;
    void showNote(const std::string& text) override { notes.push_back(text); }
    void showPage(TPageIndex page) override { shown = page; }
    void setButtons(const TWizardButtons& b) override { buttons = b; }
    bool askYesNo(const std::string& question) override {
        questions.push_back(question);
        return answer;
    }
    void setBusyCursor(bool busy) override { cursors.push_back(busy); }
    void closeWizard() override { closed = true; }
    void postToUi(std::function<void()> work) override { posted.push_back(std::move(work)); }
    void runPosted() {
        auto work = std::move(posted);
        posted.clear();
        for (auto& w : work) {
            w();
        }
    }
};

// The environment of one test: its own configuration folder, so that the credential store and the sealing
// key of this machine's user are never touched.
class FlowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        m_oldConfig = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("XDG_CONFIG_HOME", (m_folder / "config").c_str(), 1);
        m_folders = {m_folder / "config" / "tessel", m_folder / "program"};
        std::filesystem::create_directories(m_folders.programFolder);
        tessel::testing::makeSqlite(m_folder / "shop.db", "CREATE TABLE t (id INTEGER PRIMARY KEY);");
        source.text = "Driver={SQLite3};Database=" + (m_folder / "shop.db").string();
    }
    void TearDown() override {
        if (m_oldConfig) {
            ::setenv("XDG_CONFIG_HOME", m_oldConfig->c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
    }
    TWizardFlow& flow() {
        if (!m_flow) {
            m_flow = std::make_unique<TWizardFlow>(view, TWizardPages{&source, &target, &options, &scripts, &migrate},
                                                   m_folders);
            m_flow->start();
        }
        return *m_flow;
    }
    // The message of the failure Next raises, or "" when Next passes.
    std::string nextMessage() {
        try {
            flow().NextPage();
        } catch (const Exception& e) {
            return e.what();
        }
        return {};
    }

    TempFolder m_folder;
    TDefaultSourceFolders m_folders;
    std::optional<std::string> m_oldConfig;
    FakeView view;
    FakeSource source;
    FakeTarget target;
    FakeOptions options;
    FakeScripts scripts;
    FakeMigrate migrate;
    std::unique_ptr<TWizardFlow> m_flow;
};

TEST_F(FlowTest, ButtonStatesFollowThePages) {
    flow();
    EXPECT_EQ(view.shown, TPageIndex::Welcome);
    EXPECT_FALSE(view.buttons.backEnabled);
    EXPECT_EQ(options.values.mapMethod, mmUnderscores);

    struct Step {
        TPageIndex page;
        bool back, next, cancel;
        const char* nextText;
    };
    const Step steps[] = {
        {TPageIndex::Source, true, true, true, "&Next >"},   {TPageIndex::Target, true, true, true, "&Next >"},
        {TPageIndex::Options, true, true, true, "&Next >"},  {TPageIndex::Scripts, true, true, true, "&Next >"},
        {TPageIndex::Migrate, true, false, true, "&Finish"}, {TPageIndex::Scripts, true, true, true, "&Next >"},
        {TPageIndex::Welcome, false, true, true, "&Next >"},
    };
    for (const auto& step : steps) {
        flow().GoToPage(step.page);
        EXPECT_EQ(view.shown, step.page);
        EXPECT_EQ(flow().currentPage(), step.page);
        EXPECT_EQ(view.buttons, (TWizardButtons{step.back, step.next, step.cancel, step.nextText}))
            << "page " << static_cast<int>(step.page);
    }
    flow().PreviousPage();
    EXPECT_EQ(flow().currentPage(), TPageIndex::Welcome);
}

TEST_F(FlowTest, NextOnWelcomeAndSourcePagesAndFinish) {
    EXPECT_EQ(nextMessage(), "");
    EXPECT_EQ(flow().currentPage(), TPageIndex::Source);
    source.text.clear();
    EXPECT_EQ(nextMessage(), "You must select a source database to continue");
    EXPECT_EQ(flow().currentPage(), TPageIndex::Source);
    source.text = "Driver={SQLite3};\nDatabase=" + (m_folder / "shop.db").string();
    EXPECT_EQ(nextMessage(), "");
    EXPECT_EQ(flow().ConvertInfo().SourceConnectionString, source.text);
    flow().PreviousPage();
    flow().PreviousPage();
    EXPECT_FALSE(view.buttons.backEnabled);

    flow().GoToPage(TPageIndex::Migrate);
    EXPECT_FALSE(view.closed);
    flow().NextPage();
    EXPECT_TRUE(view.closed);
}

// A source that is not what its text claims, or that holds no table, stops the wizard on the source page with
// the message that names it, before any later page can make an empty migration look like a success.
TEST_F(FlowTest, SourcePageStopsAtASourceThatIsNotWhatItClaims) {
    const std::filesystem::path text = m_folder / "notes.db";
    std::ofstream(text) << "This is a text file, not a SQLite database";  // 42 bytes
    ASSERT_EQ(std::filesystem::file_size(text), 42u);
    const std::filesystem::path emptyFolder = m_folder / "empty folder";
    std::filesystem::create_directory(emptyFolder);
    std::ofstream(emptyFolder / "readme.md") << "no table file";
    tessel::testing::makeSqlite(m_folder / "bare.db", "CREATE TABLE gone (x INTEGER); DROP TABLE gone;");
    const std::string textDriver = "Provider=MSDASQL.1;\nDriver={Microsoft Text Driver (*.txt; *.csv)};\nDBQ=";
    struct Case {
        const char* name;
        std::string connection;
        std::vector<std::string> named;  // what the message must name
    };
    const Case cases[] = {
        {"a text file as SQLite",
         "Driver={SQLite3};Database=" + text.string(),
         {"\"" + text.string() + "\"", "is not a SQLite database"}},
        {"an empty folder as text files",
         textDriver + emptyFolder.string(),
         {emptyFolder.string(), "holds no text files"}},
        {"a SQLite file without tables",
         "Driver={SQLite3};Database=" + (m_folder / "bare.db").string(),
         {"\"" + (m_folder / "bare.db").string() + "\" holds no tables", "AllowEmptySource=True"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        flow().GoToPage(TPageIndex::Source);
        source.text = c.connection;
        view.cursors.clear();
        const std::string message = nextMessage();
        for (const auto& part : c.named) {
            EXPECT_NE(message.find(part), std::string::npos) << message;
        }
        EXPECT_EQ(flow().currentPage(), TPageIndex::Source);
        EXPECT_EQ(view.cursors, (std::vector<bool>{true, false}));
    }

    // A source without tables passes where the settings ask for an empty migration (a loaded script file that
    // says AllowEmptySource=True); one that is not what it claims stays refused.
    flow().ConvertInfo().AllowEmptySource = true;
    source.text = "Driver={SQLite3};Database=" + (m_folder / "bare.db").string();
    EXPECT_EQ(nextMessage(), "");
    EXPECT_EQ(flow().currentPage(), TPageIndex::Target);
    flow().GoToPage(TPageIndex::Source);
    source.text = textDriver + emptyFolder.string();
    EXPECT_EQ(nextMessage(), "");
    flow().GoToPage(TPageIndex::Source);
    source.text = "Driver={SQLite3};Database=" + text.string();
    EXPECT_NE(nextMessage().find("is not a SQLite database"), std::string::npos);
    EXPECT_EQ(flow().currentPage(), TPageIndex::Source);
}

// Each case: the target page's values and the message of Next ("" when it passes).
struct TargetCase {
    const char* name;
    bool toFile;
    const char* path;
    const char* file;
    bool deleteIt, useIt;
    const char* message;
};

TEST_F(FlowTest, TargetPageChecks) {
    const TargetCase cases[] = {
        {"empty database path", false, "", "/x.sql", true, false, "You must select an InterBase database to continue"},
        {"both existing boxes", false, "d.fdb", "/x.sql", true, true,
         "Cannot \"Delete existing\" and \"Use existing\". Select one or none."},
        {"database passes", false, "d.fdb", "", false, false, ""},
        {"empty output file", true, "d.fdb", "", true, false, "You must select an output file to continue"},
        {"file ignores an empty database path", true, "", "x.sql", true, true, ""},
    };
    const auto inFolder = [this](const char* name) { return *name ? (m_folder / name).string() : std::string(); };
    for (const auto& c : cases) {
        flow().GoToPage(TPageIndex::Target);
        target.toFile = c.toFile;
        target.path = inFolder(c.path);
        target.file = *c.file == '/' ? std::string(c.file) : inFolder(c.file);
        target.deleteIt = c.deleteIt;
        target.useIt = c.useIt;
        EXPECT_EQ(nextMessage(), c.message) << c.name;
        EXPECT_EQ(flow().currentPage(), *c.message ? TPageIndex::Target : TPageIndex::Options) << c.name;
    }
}

TEST_F(FlowTest, TargetPageCopiesItsValues) {
    flow();
    target.path = "/data/shop.fdb";
    target.user = "ann";
    target.pass = "it's secret";
    target.deleteIt = false;
    target.useIt = true;
    // There is no database to use there: the check fails after the values are copied.
    EXPECT_THROW(flow().ValidatePage(TPageIndex::Target), Exception);
    auto& info = flow().ConvertInfo();
    EXPECT_EQ(info.OutputType, otIB);
    EXPECT_EQ(info.IBFileName, "/data/shop.fdb");
    EXPECT_EQ(info.IBUserName, "ann");
    EXPECT_EQ(info.IBPassword, "it's secret");
    EXPECT_FALSE(info.DeleteExisting);
    EXPECT_TRUE(info.UseExisting);

    // To a file: the database values stay as they were in the settings.
    target.toFile = true;
    target.path = "/other.fdb";
    target.file = (m_folder / "shop.sql").string();
    flow().ValidatePage(TPageIndex::Target);
    EXPECT_EQ(info.OutputType, otText);
    EXPECT_EQ(info.OutputFileName, (m_folder / "shop.sql").string());
    EXPECT_EQ(info.IBFileName, "/data/shop.fdb");
}

TEST_F(FlowTest, OptionRules) {
    flow();
    options.values.mapMethod = mmUseQuoted;
    options.values.useDialect3 = false;
    flow().GoToPage(TPageIndex::Options);
    EXPECT_EQ(nextMessage(), "Use of quotes requires dialect 3");
    EXPECT_EQ(ErrorBoxText("Use of quotes requires dialect 3"), "Use of quotes requires dialect 3.");

    options.values.mapMethod = mmUnderscores;
    options.values.skipMetadata = true;
    options.values.skipTriggers = false;
    EXPECT_EQ(nextMessage(), "Trigger skipping implied by metadata skipping");
    EXPECT_TRUE(options.values.skipTriggers);
    EXPECT_EQ(flow().currentPage(), TPageIndex::Options);
}

TEST_F(FlowTest, OptionsAreCopiedAndGenerationAsksBeforeReplacingScripts) {
    auto& info = flow().ConvertInfo();
    // A catalog that cannot open ends generation with a failure; the page and cursor come back all the same.
    info.CatalogOpener = [](const std::string&) -> std::unique_ptr<source::Catalog> {
        throw Exception("no catalog here");
    };
    info.RestrictToTables = {"Earlier"};
    options.values = {true,   true, true,          true,      true, true, false, mmRemoveWhiteSpace,
                      "UTF8", {},   {"*.Price=0"}, {"ib_udf"}};
    flow().GoToPage(TPageIndex::Options);
    EXPECT_EQ(nextMessage(), "no catalog here");
    EXPECT_EQ(options.looks, (std::vector<bool>{true, false}));
    EXPECT_EQ(view.cursors, (std::vector<bool>{true, false}));
    EXPECT_TRUE(view.questions.empty());
    EXPECT_TRUE(info.RestrictToTables.empty());  // nothing chosen: every table, the earlier choice gone
    EXPECT_EQ(info.DefaultValues, (std::vector<std::string>{"*.Price=0"}));
    EXPECT_EQ(info.Libraries, (std::vector<std::string>{"ib_udf"}));
    EXPECT_TRUE(info.InterruptOnErrors && info.CreateGUIDDomain && info.MigrateAutoNumber && info.SkipMetadata &&
                info.SkipTriggers && info.UseDialect3);
    EXPECT_EQ(info.MapMethods, TMapMethods{mmRemoveWhiteSpace});
    EXPECT_EQ(info.CharSet, "UTF8");
    EXPECT_FALSE(info.ExtendedMapping);

    // With scripts present the user is asked; No keeps them and moves on.
    info.AddScript("TABLE: T", "CREATE TABLE T (A INTEGER)");
    options.values.tables = {"Orders"};
    view.answer = false;
    EXPECT_EQ(nextMessage(), "");
    EXPECT_EQ(view.questions, (std::vector<std::string>{"You already have scripts. Do you want to recreate them?"}));
    ASSERT_EQ(info.Scripts().size(), 1u);
    EXPECT_EQ(info.RestrictToTables, (std::vector<std::string>{"Orders"}));
    EXPECT_EQ(scripts.refreshed, 1);
    EXPECT_EQ(flow().currentPage(), TPageIndex::Scripts);

    // Next on the scripts page stores the editor first.
    EXPECT_EQ(nextMessage(), "");
    EXPECT_EQ(scripts.stored, 1);
}

TEST_F(FlowTest, RunEventsReachThePagesOnlyThroughTheUiThread) {
    auto& info = flow().ConvertInfo();
    flow().GoToPage(TPageIndex::Migrate);
    flow().DisableWizardButtons();
    EXPECT_EQ(view.buttons, (TWizardButtons{false, false, false, "&Finish"}));
    info.OnExecutionFeedback("Creating tables...");
    info.OnShowErrors(info, {"------", "boom", " "});
    info.OnFinish(info);
    EXPECT_TRUE(migrate.feedback.empty());
    EXPECT_TRUE(migrate.errors.empty());
    view.runPosted();
    EXPECT_EQ(migrate.feedback, (std::vector<std::string>{"Creating tables..."}));
    EXPECT_EQ(migrate.errors, (std::vector<std::vector<std::string>>{{"------", "boom", " "}}));
    EXPECT_EQ(view.buttons, (TWizardButtons{false, true, false, "&Finish"}));
    flow().EnableWizardButtons();
    EXPECT_EQ(view.buttons, (TWizardButtons{true, true, true, "&Finish"}));
}

TEST_F(FlowTest, ErrorBoxFullStopRule) {
    const std::pair<const char*, const char*> cases[] = {
        {"No valid method", "No valid method."},
        {"Done.", "Done."},
        {"Path /x/", "Path /x/."},
        {"Ends in a line\r\n", "Ends in a line\r\n"},
        {"Ends in a blank ", "Ends in a blank "},
        {"Größe", "Größe."},
        {"Quoted \"x\"", "Quoted \"x\""},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(ErrorBoxText(in), out) << in;
    }
}

TEST_F(FlowTest, ScriptFileRoundTripPushesSettingsIntoThePages) {
    auto& info = flow().ConvertInfo();
    info.SourceConnectionString = "Driver={SQLite3};Database=/data/a'b.db";
    info.OutputType = otText;
    info.OutputFileName = "/out/x.sql";
    info.IBFileName = "/data/x.fdb";
    info.IBUserName = "sysdba";
    info.IBPassword = "pw";
    info.DeleteExisting = false;
    info.UseExisting = true;
    info.CharSet = "WIN1252";
    info.MapMethods = TMapMethods{mmUseQuoted, mmRemoveWhiteSpace};
    info.UseDialect3 = true;
    // Against the defaults a new migration starts with: the file's own values must win.
    info.ExtendedMapping = false;
    info.MigrateAutoNumber = false;
    info.RestrictToTables = {"Orders", "Order Details"};
    info.AddScript("TABLE: ORDERS", "CREATE TABLE ORDERS (ID INTEGER)");
    const std::string file = (m_folder / "saved.sql").string();
    flow().SaveWizardScript(file);

    FakeView view2;
    FakeSource source2;
    FakeTarget target2;
    FakeOptions options2;
    FakeScripts scripts2;
    FakeMigrate migrate2;
    TWizardFlow other(view2, {&source2, &target2, &options2, &scripts2, &migrate2}, m_folders);
    other.start();
    EXPECT_TRUE(options2.values.extendedMapping);  // a new migration maps extended types
    other.LoadWizardScript(file);
    EXPECT_FALSE(options2.values.extendedMapping);  // as the file has it
    EXPECT_FALSE(options2.values.migrateAutoNumber);
    EXPECT_EQ(source2.text, "Driver={SQLite3};Database=/data/a'b.db\r\n");  // a line end after every line
    EXPECT_TRUE(target2.toFile);
    EXPECT_EQ(target2.file, "/out/x.sql");
    EXPECT_EQ(target2.path, "/data/x.fdb");
    EXPECT_FALSE(target2.deleteIt);
    EXPECT_TRUE(target2.useIt);
    EXPECT_EQ(options2.values.charSet, "WIN1252");
    EXPECT_EQ(options2.values.mapMethod, mmRemoveWhiteSpace);  // the first member in the set's order
    EXPECT_TRUE(options2.values.useDialect3);
    EXPECT_EQ(options2.values.tables, (std::vector<std::string>{"Orders", "Order Details"}));
    EXPECT_EQ(scripts2.refreshed, 1);
    EXPECT_EQ(other.ConvertInfo().IBPassword, "pw");  // back from the credential store
    std::ifstream saved(file);
    const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("pw\r"), std::string::npos);
}

TEST_F(FlowTest, ScriptWithoutMapMethodStopsAfterTheListPush) {
    auto& info = flow().ConvertInfo();
    info.CharSet = "UTF8";
    info.Libraries = {"ib_udf"};
    info.MapMethods = {};
    info.UseDialect3 = true;
    const std::string file = (m_folder / "nomethod.sql").string();
    flow().SaveWizardScript(file);
    options.values = {};
    const int before = options.setCalls;
    try {
        flow().LoadWizardScript(file);
        FAIL() << "no failure";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "No valid method");
    }
    EXPECT_EQ(options.values.charSet, "UTF8");
    EXPECT_EQ(options.values.libraries, (std::vector<std::string>{"ib_udf"}));
    EXPECT_FALSE(options.values.useDialect3);  // after the failing step: not pushed
    EXPECT_EQ(options.setCalls, before + 1);
    EXPECT_EQ(scripts.refreshed, 0);
    EXPECT_TRUE(flow().ConvertInfo().UseDialect3);
}

TEST_F(FlowTest, LoadingAMissingFileChangesNoPage) {
    source.text = "DSN=kept";
    flow();
    EXPECT_THROW(flow().LoadWizardScript(""), Exception);
    EXPECT_THROW(flow().LoadWizardScript((m_folder / "none.sql").string()), Exception);
    EXPECT_EQ(source.text, "DSN=kept");
    EXPECT_EQ(scripts.refreshed, 0);
}

TEST_F(FlowTest, DefaultSourceSealsPasswordsAndComesBackAtTheNextStart) {
    flow().SaveDefaultSource({"Driver={SQLite3};Database=/x.db", "PWD=s3cret;Uid=ann"});
    const auto written = m_folders.programFolder / kDefaultSourceFile;
    ASSERT_TRUE(std::filesystem::exists(written));
    std::ifstream in(written);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
    EXPECT_NE(text.find("Uid=ann"), std::string::npos);

    FakeView view2;
    FakeSource source2;
    FakeTarget target2;
    FakeOptions options2;
    FakeScripts scripts2;
    FakeMigrate migrate2;
    TWizardFlow next(view2, {&source2, &target2, &options2, &scripts2, &migrate2}, m_folders);
    next.start();
    EXPECT_EQ(source2.text, "Driver={SQLite3};Database=/x.db\nPWD=s3cret;Uid=ann");
}

TEST_F(FlowTest, DefaultSourceGoesToTheConfigFolderWhenTheProgramFolderIsNotWritable) {
    if (::geteuid() == 0) {
        // root writes into any folder: check the choice through a folder that does not exist instead.
        m_folders.programFolder = m_folder / "no such folder";
    } else {
        std::filesystem::permissions(m_folders.programFolder,
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    }
    flow().SaveDefaultSource({"DSN=configured"});
    EXPECT_TRUE(std::filesystem::exists(m_folders.configFolder / kDefaultSourceFile));
    // Read from the configuration folder first.
    std::filesystem::create_directories(m_folder / "program2");
    std::ofstream(m_folder / "program2" / kDefaultSourceFile) << "DSN=program\r\n";
    TDefaultSourceFolders both{m_folders.configFolder, m_folder / "program2"};
    EXPECT_EQ(both.readPath(), m_folders.configFolder / kDefaultSourceFile);
    EXPECT_EQ((TDefaultSourceFolders{m_folder / "none", m_folder / "program2"}.readPath()),
              m_folder / "program2" / kDefaultSourceFile);
}

// A new migration starts where the command line's init starts, from the engine's one set of defaults; the
// target page leaves an existing database alone until the user says otherwise.
TEST_F(FlowTest, NewMigrationStartsFromTheEngineDefaults) {
    flow();
    TConvertInfo defaults;
    ApplyNewMigrationDefaults(defaults);
    EXPECT_TRUE(options.values.useDialect3);
    EXPECT_TRUE(options.values.migrateAutoNumber);
    EXPECT_TRUE(options.values.extendedMapping);
    EXPECT_EQ(options.values.charSet, "UTF8");
    EXPECT_EQ(options.values.mapMethod, mmUnderscores);
    EXPECT_EQ(options.values.useDialect3, defaults.UseDialect3);
    EXPECT_EQ(options.values.migrateAutoNumber, defaults.MigrateAutoNumber);
    EXPECT_EQ(options.values.charSet, defaults.CharSet);
    EXPECT_EQ(options.values.extendedMapping, defaults.ExtendedMapping);
    EXPECT_FALSE(target.deleteIt);
    EXPECT_FALSE(target.useIt);
    EXPECT_FALSE(options.values.skipTriggers || options.values.skipMetadata || options.values.createGuidDomain);
}

// Nothing ticked means every table; a switch of the source takes the tables the new source lacks off the list,
// says so, and generation then runs instead of failing on a name of the old source.
TEST_F(FlowTest, TableListFollowsTheSource) {
    tessel::testing::makeSqlite(m_folder / "a.db",
                                "CREATE TABLE Categories (id INTEGER); CREATE TABLE Orders (id INTEGER);");
    tessel::testing::makeSqlite(m_folder / "b.db",
                                "CREATE TABLE orders (id INTEGER); CREATE TABLE Items (id INTEGER);");
    tessel::testing::makeSqlite(m_folder / "c.db", "CREATE TABLE Items (id INTEGER);");
    const auto leaveSource = [this](const char* file) {
        flow().GoToPage(TPageIndex::Source);
        source.text = "Driver={SQLite3};Database=" + (m_folder / file).string();
        EXPECT_EQ(nextMessage(), "");
    };
    leaveSource("a.db");
    EXPECT_TRUE(view.notes.empty());  // nothing chosen yet: nothing to drop
    options.values.tables = {"Categories", "Orders"};

    leaveSource("b.db");
    ASSERT_EQ(view.notes.size(), 1u);
    EXPECT_EQ(view.notes[0],
              "The new source has no table Categories: it left the table list, and the table list keeps Orders.");
    EXPECT_EQ(options.values.tables, (std::vector<std::string>{"Orders"}));
    EXPECT_EQ(flow().ConvertInfo().RestrictToTables, (std::vector<std::string>{"Orders"}));
    leaveSource("b.db");  // the same source again: nothing more to say
    EXPECT_EQ(view.notes.size(), 1u);

    // The list as it stands now generates from the new source, through to the scripts page.
    target.path = (m_folder / "out.fdb").string();
    target.deleteIt = false;
    EXPECT_EQ(nextMessage(), "");
    EXPECT_EQ(nextMessage(), "");
    EXPECT_EQ(flow().currentPage(), TPageIndex::Scripts);
    EXPECT_TRUE(flow().ConvertInfo().IsTableIncluded("orders"));
    EXPECT_FALSE(flow().ConvertInfo().IsTableIncluded("Items"));

    leaveSource("c.db");
    ASSERT_EQ(view.notes.size(), 2u);
    EXPECT_EQ(view.notes[1],
              "The new source has no table Orders: it left the table list, and the table list is empty now, so "
              "every table of the new source is migrated.");
    EXPECT_TRUE(options.values.tables.empty());
    EXPECT_TRUE(flow().ConvertInfo().RestrictToTables.empty());

    const std::tuple<size_t, size_t, const char*> texts[] = {
        {0, 9, "All tables"}, {0, 0, "All tables"}, {3, 9, "3 of 9 tables"}, {1, 0, "1 table"}, {2, 0, "2 tables"}};
    for (const auto& [chosen, offered, text] : texts) {
        EXPECT_EQ(tableRestrictionText(chosen, offered), text);
    }
}

// Leaving the target page judges the target; an existing database is replaced only after one question that
// names it, and an existing SQL file likewise. The Test button says what the run will do.
TEST_F(FlowTest, TargetPageAsksOnceBeforeReplacing) {
    const std::string shop = (m_folder / "shop.fdb").string();
    tessel::testing::TestDatabase db(shop, 3);
    flow().GoToPage(TPageIndex::Target);
    target.path = shop;
    target.deleteIt = false;
    EXPECT_NE(nextMessage().find("The database " + shop + " exists already"), std::string::npos);
    EXPECT_EQ(flow().currentPage(), TPageIndex::Target);

    target.deleteIt = true;
    EXPECT_NE(flow().TestTarget().find("exists: the run deletes it"), std::string::npos);
    EXPECT_TRUE(view.questions.empty());  // the Test button only tells
    view.answer = false;
    EXPECT_EQ(nextMessage(), "");
    const std::string question =
        "The database " + shop + " exists. Delete it and create it anew? Everything in it will be lost.";
    EXPECT_EQ(view.questions, (std::vector<std::string>{question}));
    EXPECT_EQ(flow().currentPage(), TPageIndex::Target);  // No: the page stays
    view.answer = true;
    EXPECT_EQ(nextMessage(), "");
    EXPECT_EQ(view.questions.size(), 2u);
    EXPECT_EQ(flow().currentPage(), TPageIndex::Options);
    flow().PreviousPage();
    EXPECT_EQ(nextMessage(), "");  // asked once for this database
    EXPECT_EQ(view.questions.size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(shop));  // the run replaces it, not the page

    // An SQL file that exists: asked, and Yes lets the run replace it.
    flow().GoToPage(TPageIndex::Target);
    const std::string sql = (m_folder / "shop.sql").string();
    std::ofstream(sql) << "-- kept until the user says otherwise\n";
    target.toFile = true;
    target.file = sql;
    flow().ConvertInfo().DeleteExisting = false;
    EXPECT_EQ(nextMessage(), "");
    EXPECT_EQ(view.questions.back(), "The SQL file " + sql + " exists. Replace it?");
    EXPECT_TRUE(flow().ConvertInfo().DeleteExisting);
    EXPECT_EQ(flow().currentPage(), TPageIndex::Options);
}

// Cancel asks only when closing would lose something: the question names what.
TEST_F(FlowTest, UnsavedWorkIsNamed) {
    flow();
    EXPECT_EQ(flow().UnsavedWorkQuestion(), "");
    source.text = "Driver={SQLite3};Database=/elsewhere.db";
    EXPECT_EQ(flow().UnsavedWorkQuestion(),
              "Your changes to the source are not saved in a script file. Close the wizard and lose them?");
    options.values.useDialect3 = false;
    flow().ConvertInfo().AddScript("TABLE: T", "CREATE TABLE T (A INTEGER)");
    EXPECT_EQ(flow().UnsavedWorkQuestion(),
              "Your changes to the source, options and scripts are not saved in a script file. Close the wizard and "
              "lose them?");
    const std::string file = (m_folder / "saved.sql").string();
    flow().SaveWizardScript(file);
    EXPECT_EQ(flow().UnsavedWorkQuestion(), "");
    // An edit of a script counts, and so does a changed target.
    flow().ConvertInfo().Scripts()[0].lines = {"CREATE TABLE T (A BIGINT)"};
    target.path = "/data/other.fdb";
    EXPECT_EQ(flow().UnsavedWorkQuestion(),
              "Your changes to the target and scripts are not saved in a script file. Close the wizard and lose them?");
    flow().LoadWizardScript(file);
    EXPECT_EQ(flow().UnsavedWorkQuestion(), "");
}

}  // namespace
