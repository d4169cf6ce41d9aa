// The SQL file is written only where it is its own: never over a file that exists (unless told to replace it),
// the source, the script file or through a symbolic link; and a run or a write that fails leaves no file.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <functional>
#include <map>

#include "MigrateTestUtil.h"
#include "core/TextFile.h"
#include "migrate/SqlFileWriter.h"

using namespace tessel;
using namespace tessel::testing;
using source::Field;
using source::Variant;

namespace {

// Every name in the folder with the bytes of each regular file (a link or folder by its name only), so that a
// test sees that nothing was made, changed or left behind.
std::map<std::string, std::string> folderState(const std::filesystem::path& folder) {
    std::map<std::string, std::string> state;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const bool file = std::filesystem::is_regular_file(entry.symlink_status());
        state[entry.path().filename().string()] = file ? readTextFile(entry.path()) : std::string("<not a file>");
    }
    return state;
}

// A source named as a SQLite file (made here) whose rows come from memory: the output checks look at the
// connection text's file, the rows at nothing else.
void smallSource(Migration& m) {
    m.folder.write("source.db", "SQLite format 3 stand-in");
    m.info.SourceConnectionString = sqliteConnection(m.folder / "source.db");
    MemorySource::Table table;
    table.fields = {Field{"id", source::adInteger, {}}, Field{"name", source::adVarWChar, {}}};
    table.rows = {{Variant::fromInt(1), Variant::fromText("a")}, {Variant::fromInt(2), Variant::fromText("b")}};
    m.memorySource({{"shop", table}});
    m.script("TABLE: SHOP", "CREATE TABLE SHOP (ID INTEGER, NAME VARCHAR(10))");
    m.script("PUMP: (shop)", "INSERT INTO SHOP (ID, NAME) VALUES (:id, :name)");
}

}  // namespace

TEST(SqlFileSafety, RefusesEveryFileThatIsNotItsOwn) {
    struct Case {
        const char* what;
        bool replace;
        // Prepares the folder and returns the output path.
        std::function<std::string(Migration&)> prepare;
        const char* message;  // "" when the run writes the file
    };
    const std::vector<Case> cases = {
        {"an existing file", false, [](Migration& m) { return m.folder.write("out.sql", "keep me"); },
         "exists already: run with --replace"},
        {"an existing file, replaced", true, [](Migration& m) { return m.folder.write("out.sql", "old"); }, ""},
        {"a symbolic link to another file", true,
         [](Migration& m) {
             const std::string other = m.folder.write("other.txt", "keep me");
             std::filesystem::create_symlink(other, m.folder / "out.sql");
             return m.folder.file("out.sql");
         },
         "is a symbolic link: it is not written through"},
        {"a dangling symbolic link", true,
         [](Migration& m) {
             std::filesystem::create_symlink(m.folder / "made.txt", m.folder / "out.sql");
             return m.folder.file("out.sql");
         },
         "is a symbolic link"},
        {"the source database", true, [](Migration& m) { return m.folder.file("source.db"); },
         "is the source database"},
        {"the source database by another name (a hard link)", true,
         [](Migration& m) {
             std::filesystem::create_hard_link(m.folder / "source.db", m.folder / "alias.db");
             return m.folder.file("alias.db");
         },
         "is the source database"},
        {"a folder", true,
         [](Migration& m) {
             std::filesystem::create_directory(m.folder / "out.sql");
             return m.folder.file("out.sql");
         },
         "exists and is no regular file"},
        {"a missing folder", true, [](Migration& m) { return m.folder.file("missing/out.sql"); },
         "/missing/out.sql: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Migration m;
        smallSource(m);
        const std::string output = c.prepare(m);
        const auto before = folderState(m.folder.path());
        m.info.OutputType = otText;
        m.info.OutputFileName = output;
        m.info.DeleteExisting = c.replace;
        const std::string failure = m.run();
        if (*c.message == '\0') {
            EXPECT_EQ(failure, "");
            EXPECT_NE(readTextFile(output).find("INSERT INTO SHOP (ID, NAME) VALUES (2, 'b')"), std::string::npos);
            continue;
        }
        EXPECT_NE(failure.find(c.message), std::string::npos) << failure;
        EXPECT_NE(failure.find(output), std::string::npos) << failure;
        EXPECT_EQ(folderState(m.folder.path()), before);  // nothing made, changed or left
    }
}

TEST(SqlFileSafety, TheScriptFileIsNeverItsOutput) {
    TempFolder folder;
    TConvertInfo info;
    info.OutputType = otText;
    info.OutputFileName = folder.write("run.tsl", "settings");
    std::filesystem::create_hard_link(folder / "run.tsl", folder / "same.tsl");
    for (const std::string& script :
         std::vector<std::string>{folder.file("run.tsl"), folder.file("same.tsl"), folder.file("./run.tsl")}) {
        try {
            RefuseOutputOver(info, script, "the script file");
            ADD_FAILURE() << "not refused: " << script;
        } catch (const Exception& e) {
            EXPECT_NE(e.message().find("is the script file " + script), std::string::npos) << e.message();
        }
    }
    EXPECT_NO_THROW(RefuseOutputOver(info, folder.write("other.tsl", "x"), "the script file"));
}

// A run that fails half way (interrupted at its first failing row) and a write the disk refuses both leave no
// file that looks complete, and no temporary file either.
TEST(SqlFileSafety, AFailedRunOrWriteLeavesNoFile) {
    MemorySource::Table table;
    table.fields = {Field{"ID", source::adInteger, {}}, Field{"X", source::adDouble, {}}};
    for (int i = 0; i < 2000; ++i) {
        table.rows.push_back({Variant::fromInt(i), Variant::fromDouble(i == 1500 ? std::nan("") : i * 1.5)});
    }
    {
        Migration m;
        m.memorySource({{"T", table}});
        m.writeSqlFile("out.sql");
        m.info.InterruptOnErrors = true;
        m.script("PUMP: (T)", "INSERT INTO T (ID, X) VALUES (:ID, :X)");
        EXPECT_NE(m.run().find("Column X: The value nan cannot be stored"), std::string::npos);
        EXPECT_EQ(folderState(m.folder.path()), (std::map<std::string, std::string>{}));
    }
    {
        table.rows[1500][1] = Variant::fromDouble(1);
        Migration m;
        m.memorySource({{"T", table}});
        m.writeSqlFile("out.sql");
        m.script("PUMP: (T)", "INSERT INTO T (ID, X) VALUES (:ID, :X)");
        // A file system that takes 16 KB and no more, as a full disk would.
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = 16384;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const std::string failure = m.run();
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);
        EXPECT_NE(failure.find("Cannot write the SQL file " + m.info.OutputFileName + ": File too large"),
                  std::string::npos)
            << failure << "|" << m.errorText();
        EXPECT_EQ(folderState(m.folder.path()), (std::map<std::string, std::string>{}));
    }
}

TEST(SqlFileSafety, DashWritesStandardOutput) {
    TempFolder folder;
    const std::string captured = folder.file("stdout.txt");
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    ASSERT_GE(saved, 0);
    ASSERT_NE(std::freopen(captured.c_str(), "w", stdout), nullptr);
    {
        TSqlOutput out("-", false);
        out.write("SELECT 1 FROM RDB$DATABASE;\r\n");
        out.commit();
    }
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    EXPECT_EQ(readTextFile(captured), "SELECT 1 FROM RDB$DATABASE;\r\n");
    EXPECT_FALSE(std::filesystem::exists("-"));
}
