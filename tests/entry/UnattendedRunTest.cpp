// The unattended run of tessel and its error log: the log format in-process, the run through the real
// program started as a child process in a folder of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "ChildProcess.h"
#include "EntryTestSupport.h"
#include "convert/ConvertInfoUnit.h"
#include "core/Exception.h"
#include "core/Strings.h"
#include "entry/FerroxCmdLineUnit.h"

using namespace tessel;
using namespace tessel::test;
namespace fs = std::filesystem;

namespace {

// Whether the line begins with a time stamp "[yyyy.mm.dd hh:nn:ss] ".
bool isStamped(std::string_view line) {
    constexpr std::string_view shape = "[0000.00.00 00:00:00] ";
    if (line.size() < shape.size()) {
        return false;
    }
    for (size_t i = 0; i < shape.size(); ++i) {
        bool digitWanted = shape[i] == '0';
        bool isDigit = line[i] >= '0' && line[i] <= '9';
        if (digitWanted ? !isDigit : line[i] != shape[i]) {
            return false;
        }
    }
    return true;
}

std::time_t localMoment(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// A tessel program of its own in a fresh folder, with a private credential store.
class UnattendedRun : public ::testing::Test {
  protected:
    ChildResult run(const std::vector<std::string>& args, int status = kUnattendedUnreadable) {
        auto result = runChild(m_program, args, privateEnvironment(m_folder.path()), m_folder.path(), 60);
        EXPECT_FALSE(result.timedOut) << "the run waited for something";
        EXPECT_EQ(result.exitStatus, status) << ::testing::PrintToString(args) << "\n" << result.err;
        return result;
    }
    fs::path logFile() const { return m_folder / "tessel_err.txt"; }
    std::vector<std::string> logLines() const {
        std::string bytes = fileBytes(logFile());
        EXPECT_TRUE(bytes.empty() || bytes.ends_with("\r\n"));
        EXPECT_EQ(replaceAll(bytes, "\r\n", "").find_first_of("\r\n"), std::string::npos) << "lines end with CR LF";
        return splitLines(bytes);
    }

    TempFolder m_folder;
    fs::path m_program = placeProgram("tessel", m_folder.path());
};

}  // namespace

TEST(ErrorLog, PathReplacesTheProgramsExtension) {
    const std::vector<std::pair<fs::path, fs::path>> cases = {
        {"/opt/tessel/tessel", "/opt/tessel/tessel_err.txt"},
        {"/opt/tools/wizard.exe", "/opt/tools/wizard_err.txt"},
        {"/opt/v1.2/tessel", "/opt/v1.2/tessel_err.txt"},
    };
    for (const auto& [program, log] : cases) {
        EXPECT_EQ(ErrorLogPath(program), log);
    }
    EXPECT_EQ(ErrorLogPath(), programFolder() / "entry_tests_err.txt");
}

TEST(ErrorLog, EntryIsStampedLocalTimeAndTextAsItIs) {
    std::time_t moment = localMoment(2024, 3, 5, 7, 8, 9);
    EXPECT_EQ(FormatLogEntry("Exception Exception: boom", moment),
              "[2024.03.05 07:08:09] Exception Exception: boom\r\n");
    EXPECT_EQ(FormatLogEntry("first\r\nsecond", localMoment(1999, 12, 31, 23, 59, 58)),
              "[1999.12.31 23:59:58] first\r\nsecond\r\n");
}

TEST(ErrorLog, AppendsToTheFileAndCreatesIt) {
    TempFolder tmp;
    auto log = tmp / "x_err.txt";
    AppendLogEntry(log, "one", localMoment(2024, 1, 2, 3, 4, 5));
    AppendLogEntry(log, "two", localMoment(2024, 1, 2, 3, 4, 6));
    EXPECT_EQ(fileBytes(log), "[2024.01.02 03:04:05] one\r\n[2024.01.02 03:04:06] two\r\n");
}

TEST(ErrorLog, KindNamesOfOwnAndPlatformFailures) {
    EXPECT_EQ(FailureKindName(Exception("x")), "Exception");
    EXPECT_EQ(FailureKindName(Exception("x", "EDialectDowngrade")), "EDialectDowngrade");
    EXPECT_EQ(FailureKindName(std::runtime_error("x")), "runtime_error");
    EXPECT_EQ(FailureKindName(fs::filesystem_error("x", std::error_code())), "filesystem_error");
}

TEST_F(UnattendedRun, WithoutArgumentPrintsAHintAndLogsNothing) {
    auto result = run({}, kUnattendedOk);
    EXPECT_NE(result.out.find("tessel SCRIPTFILE"), std::string::npos) << result.out;
    EXPECT_FALSE(fs::exists(logFile()));
}

TEST_F(UnattendedRun, EachFailedRunAppendsOneEntryOlderFirst) {
    auto missing = (m_folder / "missing.sql").string();
    auto noMarker = m_folder / "no_marker.sql";
    writeFile(noMarker, "/* Tessel Wizard Script */\r\nselect 1;\r\n");
    auto unknownLine = m_folder / "unknown_line.sql";
    writeFile(unknownLine,
              "/* WIZARD INFORMATION STARTS HERE\r\nBogusSetting=1\r\nWIZARD INFORMATION STOPS HERE */\r\n");

    auto first = run({missing});
    // The program folder holds no reserved words: the notice goes to standard error and waits for nothing.
    EXPECT_NE(first.err.find("Reserved words could not be found"), std::string::npos) << first.err;
    EXPECT_EQ(first.out, "");
    // Only the first argument counts; the missing file after it is never looked at.
    run({noMarker.string(), missing});
    // A relative path is taken against the current folder.
    run({"unknown_line.sql"});
    auto badSet = m_folder / "bad_set.sql";
    writeFile(badSet,
              "/* WIZARD INFORMATION STARTS HERE\r\nMapMethods=[mmBogus]\r\nWIZARD INFORMATION STOPS HERE */\r\n");
    run({badSet.string()});
    // A fault older builds read silently has no older text: the log names the file and line.
    auto badBoolean = m_folder / "bad_boolean.sql";
    writeFile(badBoolean,
              "/* WIZARD INFORMATION STARTS HERE\r\nUseDialect3=yes\r\nWIZARD INFORMATION STOPS HERE */\r\n");
    run({badBoolean.string()});

    auto lines = logLines();
    ASSERT_EQ(lines.size(), 6u) << fileBytes(logFile());
    for (size_t i : {0, 1, 2}) {
        EXPECT_TRUE(isStamped(lines[i])) << lines[i];
    }
    EXPECT_NE(lines[0].find("] Exception Exception: "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("missing.sql"), std::string::npos) << lines[0];
    EXPECT_TRUE(lines[1].ends_with("] Exception Exception: No wizard start marker found")) << lines[1];
    // A message with a line break goes on in the next line of the file, without a time stamp of its own.
    EXPECT_TRUE(lines[2].ends_with("] Exception Exception: Unknown wizard marker in line:")) << lines[2];
    EXPECT_EQ(lines[3], "BogusSetting=1");
    EXPECT_TRUE(isStamped(lines[4])) << lines[4];
    EXPECT_TRUE(lines[4].ends_with("] Exception Exception: Invalid property element: mmBogus")) << lines[4];
    EXPECT_TRUE(lines[5].ends_with("] Exception Exception: " + badBoolean.string() +
                                   ", line 2: UseDialect3: 'yes' is not one of True, False"))
        << lines[5];
}

TEST_F(UnattendedRun, ExecutionLogsWhatEndsTheRunAndWhatItCollected) {
    fs::copy_file(programFolder() / "reserved.txt", m_folder / "reserved.txt");
    auto source = m_folder / "empty.db";
    makeSqliteDatabase(source, "CREATE TABLE unused (x INTEGER);");
    writeFile(m_folder / "not_a_folder", "");
    struct Case {
        const char* name;
        bool interruptOnErrors;
        fs::path target;
        const char* logged;  // nullptr: nothing is logged
    };
    const std::vector<Case> cases = {
        {"a failing statement is collected and reported", false, m_folder / "collected.fdb", "EMigrationErrors"},
        {"a failing statement ends the run", true, m_folder / "interrupted.fdb", "NO_SUCH_TYPE"},
        {"the target cannot be created", false, m_folder / "not_a_folder" / "x.fdb", "not_a_folder"},
        // Port 1 of the loopback: no server there, and no local folder "localhost" may appear for it.
        {"a server name is not a local path", false, fs::path("localhost/1:" + (m_folder / "srv.fdb").string()),
         "localhost"},
    };
    // The script is saved in-process into the same private credential store the child reads.
    ScopedEnvironment config("XDG_CONFIG_HOME", privateEnvironment(m_folder.path()).at("XDG_CONFIG_HOME"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(logFile());
        auto script = m_folder / "script.sql";
        auto report = m_folder / "script_errors.txt";
        fs::remove(report);
        {
            TConvertInfo info;
            info.SourceConnectionString = sqliteConnection(source);
            info.IBFileName = c.target.string();
            info.IBUserName = "SYSDBA";
            info.IBPassword = "masterkey";
            info.UseDialect3 = true;
            info.InterruptOnErrors = c.interruptOnErrors;
            info.AddScript("TABLE: GOOD", "CREATE TABLE GOOD (X INTEGER)");
            info.AddScript("TABLE: BAD", "CREATE TABLE BAD (X NO_SUCH_TYPE)");
            info.SaveScriptFile(script.string());
        }
        auto result = run({script.string()}, kUnattendedFailed);
        EXPECT_EQ(result.err.find("Reserved words"), std::string::npos) << "reserved.txt is there, so no notice";
        EXPECT_FALSE(fs::exists(m_folder / "localhost")) << "a server name made local folders";
        std::string log = fileBytes(logFile());
        // Every entry of the log is on standard error too.
        EXPECT_NE(result.err.find(log.substr(0, log.find("\r\n"))), std::string::npos) << result.err;
        if (c.logged == std::string("EMigrationErrors")) {
            EXPECT_TRUE(fs::exists(c.target)) << "the run went on after the collected failure";
            // The collected error goes to a report beside the script, and one log line says where.
            EXPECT_NE(fileBytes(report).find("NO_SUCH_TYPE"), std::string::npos) << fileBytes(report);
            auto lines = logLines();
            ASSERT_EQ(lines.size(), 1u) << log;
            EXPECT_TRUE(isStamped(lines[0])) << lines[0];
            EXPECT_EQ(lines[0].substr(22), "Exception EMigrationErrors: 1 errors reported, see " + report.string());
            continue;
        }
        EXPECT_FALSE(fs::exists(report)) << "nothing was collected: " << fileBytes(report);
        auto lines = logLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(isStamped(lines[0]) && lines[0].substr(22).starts_with("Exception ")) << lines[0];
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return isStamped(l); }), 1)
            << "one entry: " << log;
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
}

// Rows that fail do not end the unattended run, but they make it a failed one: exit status 1, the report beside the
// script, and the log's entry, which is also the last line on standard error.
TEST_F(UnattendedRun, FailedRowsMakeAFailedRun) {
    fs::copy_file(programFolder() / "reserved.txt", m_folder / "reserved.txt");
    auto source = m_folder / "dates.db";
    makeSqliteDatabase(source,
                       "CREATE TABLE events (id INTEGER PRIMARY KEY, due DATE);\n"
                       "INSERT INTO events VALUES (1, '12/31/2024'), (2, '2024-12-31');\n");
    auto script = m_folder / "dates.sql";
    {
        ScopedEnvironment config("XDG_CONFIG_HOME", privateEnvironment(m_folder.path()).at("XDG_CONFIG_HOME"));
        TConvertInfo info;
        info.SourceConnectionString = sqliteConnection(source);
        info.IBFileName = (m_folder / "dates.fdb").string();
        info.IBUserName = "SYSDBA";
        info.IBPassword = "masterkey";
        info.UseDialect3 = true;
        info.CharSet = "UTF8";
        info.GenerateScripts();
        info.SaveScriptFile(script.string());
    }
    auto result = run({script.string()}, kUnattendedFailed);
    const auto report = m_folder / "dates_errors.txt";
    EXPECT_NE(fileBytes(report).find("12/31/2024"), std::string::npos) << fileBytes(report);
    auto lines = logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(22), "Exception EMigrationErrors: 1 errors reported, see " + report.string());
    const std::string err = trim(result.err);
    EXPECT_TRUE(err.substr(err.rfind('\n') + 1).ends_with(lines[0])) << result.err;
}

TEST_F(UnattendedRun, UnwritableLogFallsBackToStandardError) {
    // A folder where the log should be cannot be opened for appending, whoever runs the test.
    fs::create_directory(logFile());
    auto result = run({(m_folder / "missing.sql").string()});
    EXPECT_NE(result.err.find("the error log cannot be written"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("] Exception Exception: "), std::string::npos) << result.err;
}

// The program's own options are no script files; a wrong one is refused with the usage.
TEST_F(UnattendedRun, HelpVersionAndUnknownOptions) {
    auto help = run({"--help"}, kUnattendedOk);
    EXPECT_NE(help.out.find("Usage: tessel [SCRIPTFILE]"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("Exit status"), std::string::npos) << help.out;
    auto version = run({"--version"}, kUnattendedOk);
    EXPECT_TRUE(version.out.starts_with("tessel ")) << version.out;
    auto unknown = run({"--frobnicate"}, kUnattendedUnreadable);
    EXPECT_NE(unknown.err.find("unknown option \"--frobnicate\""), std::string::npos) << unknown.err;
    EXPECT_FALSE(fs::exists(logFile())) << "options are not run as script files";
}

// An installed program's folder is not writable for its user: the log goes beside the script file, and standard
// error says where.
TEST_F(UnattendedRun, LogGoesBesideTheScriptWhenTheProgramsFolderIsNotWritable) {
    fs::create_directory(logFile());  // the log beside the program cannot be opened for appending
    fs::create_directory(m_folder / "jobs");
    writeFile(m_folder / "jobs" / "nightly.sql", "/* Tessel Wizard Script */\r\nselect 1;\r\n");
    auto result = run({(m_folder / "jobs" / "nightly.sql").string()}, kUnattendedUnreadable);
    const fs::path besideScript = m_folder / "jobs" / "tessel_err.txt";
    EXPECT_NE(fileBytes(besideScript).find("No wizard start marker found"), std::string::npos);
    EXPECT_NE(result.err.find("the error log is " + besideScript.string()), std::string::npos) << result.err;
}
