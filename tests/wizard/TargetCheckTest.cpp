// The target judged before a run: what stands at the name, the folder, the choice between replacing and using,
// a server that does not answer. Against real embedded Firebird databases and real folders.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "migrate/TargetCheck.h"
#include "support/TempFolder.h"
#include "support/TestDatabase.h"

using namespace tessel;
using tessel::testing::TempFolder;
namespace fs = std::filesystem;

namespace {

constexpr const char* kPassword = "pw-never-shown-7";

struct Target {
    // A constructor rather than an aggregate: GCC 12's optimiser warned of a name "maybe uninitialized" in the
    // tables of targets below.
    Target(std::string name, bool deleteIt = false, bool useIt = false, bool toFile = false)
        : name(std::move(name)), deleteIt(deleteIt), useIt(useIt), toFile(toFile) {}
    std::string name;
    bool deleteIt;
    bool useIt;
    bool toFile;
};

std::unique_ptr<TConvertInfo> settings(const Target& t) {
    auto info = std::make_unique<TConvertInfo>();
    info->OutputType = t.toFile ? otText : otIB;
    (t.toFile ? info->OutputFileName : info->IBFileName) = t.name;
    info->IBUserName = "SYSDBA";
    info->IBPassword = kPassword;
    info->DeleteExisting = t.deleteIt;
    info->UseExisting = t.useIt;
    return info;
}

// The check's sentence, or "error: " and its message.
std::string judge(const Target& t) {
    try {
        return CheckTarget(*settings(t)).text;
    } catch (const Exception& e) {
        return std::string("error: ") + e.what();
    }
}

TTargetFate fateOf(const Target& t) {
    return CheckTarget(*settings(t)).fate;
}

class TargetCheckTest : public ::testing::Test {
  protected:
    std::string path(const std::string& name) const { return (m_folder / name).string(); }
    TempFolder m_folder;
};

TEST_F(TargetCheckTest, LocalDatabaseNamesAndFolders) {
    const std::string file = path("a file");
    std::ofstream(file) << "This is a text file, not a SQLite database";
    fs::create_symlink(file, path("link.fdb"));
    struct Case {
        Target target;
        std::vector<std::string> expected;  // parts of the text, in any order
    };
    const std::vector<Case> cases = {
        {{""}, {"error: No database is named"}},
        {{"   "}, {"error: The database name \"   \" is only blanks"}},
        {{path("new.fdb")}, {"The database " + path("new.fdb") + " does not exist yet: the run creates it."}},
        {{path("sub/deeper/new.fdb")}, {"does not exist yet", "creates it and its folder " + path("sub/deeper")}},
        {{path("a file/new.fdb")}, {"error: The folder " + path("a file"), "is no folder"}},
        {{path("new.fdb"), false, true}, {"error: The database " + path("new.fdb"), "does not exist", "Use existing"}},
        {{file, true}, {"error: The file " + file + " exists and is no Firebird database"}},
        {{file, false, true}, {"error: The file " + file + " exists and is no Firebird database"}},
        {{path("link.fdb"), true}, {"error:", "symbolic link"}},
        {{m_folder.path().string()}, {"error:", "is no file"}},
        {{path("x.fdb"), true, true}, {"error: Cannot \"Delete existing\" and \"Use existing\"."}},
        // A folder no file can be made in (not even by root).
        {{"/proc/self/new.fdb"}, {"error: The folder /proc/self cannot take the database"}},
    };
    for (const auto& c : cases) {
        const std::string text = judge(c.target);
        for (const auto& part : c.expected) {
            EXPECT_NE(text.find(part), std::string::npos) << "[" << c.target.name << "] " << text;
        }
    }
    EXPECT_FALSE(fs::exists(path("sub")));  // judged, not made
    EXPECT_EQ(fs::file_size(file), 42u);    // neither replaced nor touched
}

TEST_F(TargetCheckTest, ReadOnlyFolder) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into a folder without write permission; /proc/self stands for it above";
    }
    fs::create_directory(path("locked"));
    fs::permissions(path("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_NE(judge({path("locked/new.fdb")}).find("error: The folder " + path("locked") + " cannot take"),
              std::string::npos);
    EXPECT_NE(judge({path("locked/new.sql"), false, false, true}).find("cannot take the SQL file"), std::string::npos);
    fs::permissions(path("locked"), fs::perms::owner_all);
}

TEST_F(TargetCheckTest, AnExistingDatabaseIsReplacedOrUsedOnlyWhenAskedFor) {
    const std::string name = path("shop.fdb");
    tessel::testing::TestDatabase db(name, 3);
    const std::string neither = judge({name});
    EXPECT_NE(neither.find("error: The database " + name + " exists already"), std::string::npos) << neither;
    EXPECT_NE(neither.find("Delete the existing database"), std::string::npos) << neither;
    EXPECT_EQ(fateOf({name, true}), TTargetFate::ReplaceDatabase);
    EXPECT_NE(judge({name, true}).find("everything in it is lost"), std::string::npos);
    EXPECT_EQ(fateOf({name, false, true}), TTargetFate::UseDatabase);
    EXPECT_EQ(fateOf({path("fresh.fdb")}), TTargetFate::CreateDatabase);
    EXPECT_TRUE(fs::exists(name));  // the check removes nothing
    EXPECT_FALSE(fs::exists(path("fresh.fdb")));
}

TEST_F(TargetCheckTest, SqlFile) {
    std::ofstream(path("old.sql")) << "-- an earlier run\n";
    fs::create_directory(path("folder.sql"));
    struct Case {
        std::string name;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {path("new.sql"), "The SQL file " + path("new.sql") + " does not exist yet: the run writes it."},
        {path("old.sql"), "The SQL file " + path("old.sql") + " exists: the run replaces it."},
        {path("no folder/new.sql"), "error: The folder " + path("no folder") + " of the SQL file does not exist"},
        {path("folder.sql"), "error: The SQL file " + path("folder.sql") + " exists and is no regular file"},
        {" \t ", "error: The SQL file name \" \t \" is only blanks"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(judge({c.name, false, false, true}), c.expected);
    }
    EXPECT_EQ(fateOf({path("old.sql"), false, false, true}), TTargetFate::ReplaceFile);
    // Only the probe came and went: the folder holds what it held.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(m_folder.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 2u);
}

// No server listens on port 1 of the loopback address: the check says so at once, naming the target and never
// the password.
TEST_F(TargetCheckTest, AServerThatDoesNotAnswer) {
    for (bool useIt : {false, true}) {
        const std::string text = judge({"127.0.0.1/1:/data/shop.fdb", false, useIt});
        EXPECT_NE(text.find("error: The server of 127.0.0.1/1:/data/shop.fdb cannot be reached"), std::string::npos)
            << text;
        EXPECT_EQ(text.find(kPassword), std::string::npos);
    }
}

}  // namespace
