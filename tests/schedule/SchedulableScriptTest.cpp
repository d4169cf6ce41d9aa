/*
 * Checks the generator of a shell script that runs the migration and of a companion script that
 * mails the migrated database. A Fixture makes a folder whose name holds spaces, quotes, $(...),
 * $HOME and backticks, and puts a stub executable there that records its working folder and each
 * argument NUL-separated in $STUB_OUT. The tests build files with makeSchedulableFiles, write them
 * with writeSchedulableFiles and run them with /bin/sh through std::system. They then compare the
 * recorded arguments with the exact paths, and they check that no "pwned" file appeared, which
 * would show that part of a path ran as shell code.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/Exception.h"
#include "core/Strings.h"
#include "core/TextFile.h"
#include "schedule/SchedulableScript.h"
#include "support/TempFolder.h"

using namespace tessel;
using tessel::testing::TempFolder;
namespace fs = std::filesystem;

namespace {

// A folder name that would run a command or split a word if it reached the shell raw.
const std::string kHostile = "a b'c$(touch pwned)$HOME`touch pwned2`d";

// A file that can't be opened reads as an empty string.
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes an executable stub that records its working folder and its arguments, NUL-separated, in $STUB_OUT.
void writeStub(const fs::path& file) {
    // The stub may sit in a bin, tools or b subfolder that doesn't exist yet.
    fs::create_directories(file.parent_path());
    // printf '%s\0' ends each item with a NUL, so an argument that holds spaces, quotes or
    // newlines stays whole. The first item is the output of pwd, and the rest are "$@" in order.
    // The > redirection truncates $STUB_OUT on every run.
    std::ofstream(file) << "#!/bin/sh\n{ printf '%s\\0' \"$(pwd)\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; }"
                           " > \"$STUB_OUT\"\n";
    // The permissions are replaced by owner_all, mode 0700, so the stub can be run as a program.
    fs::permissions(file, fs::perms::owner_all);
}

std::vector<std::string> recorded(const fs::path& file) {
    std::vector<std::string> parts;
    std::string all = readAll(file);
    size_t start = 0;
    // Splits at each NUL, and any text after the last NUL is dropped. For example, "/x\0a\0" gives
    // {"/x", "a"}. The stub ends every item with a NUL, so nothing it writes is lost.
    for (size_t zero; (zero = all.find('\0', start)) != std::string::npos; start = zero + 1) {
        parts.push_back(all.substr(start, zero - start));
    }
    return parts;
}

// Runs a shell command line (our own quoting, with plain test paths); its exit status.
int run(const std::string& command) {
    // std::system returns a wait status. A shell killed by a signal is mapped to -1, which can
    // never match the exit codes the tests expect.
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Quotes a path for the command lines given to run, so the hostile folder name reaches the shell
// as one word.
std::string q(const fs::path& p) {
    return shellQuote(p.string());
}

struct Fixture {
    TempFolder temp;
    // hostile is declared after temp, so temp is already built when this initialiser reads its
    // path; swapping the two declarations would break that.
    fs::path hostile = temp.path() / kHostile;
    SchedulableFilesInput input;

    Fixture() {
        fs::create_directories(hostile / "data");
        input.scriptFile = hostile / "m.sql";
        input.executable = hostile / "bin" / "tessel";
        // The database name holds "$1" and a space, which must survive into the generated files
        // unexpanded.
        input.databasePath = (hostile / "data" / "shop $1.fdb").string();
        input.generatedAt = "2026-12-14 10:00:00";
        // The stub stands in for the program, so running the generated script records the
        // arguments instead of migrating.
        writeStub(input.executable);
    }
};

}  // namespace

// The whole value goes inside single quotes, and each embedded single quote becomes '\'' (close
// the quote, add an escaped quote, reopen). For example, it's gives 'it'\''s'. An empty value
// still gives '', so it stays one argument.
TEST(SchedulableScript, ShellQuoteAlwaysUsesSingleQuotes) {
    EXPECT_EQ(shellQuote("plain"), "'plain'");
    EXPECT_EQ(shellQuote("it's"), "'it'\\''s'");
    EXPECT_EQ(shellQuote(""), "''");
}

TEST(SchedulableScript, NamesBesideTheScriptFile) {
    SchedulableFilesInput input;
    input.scriptFile = "/data/jobs/m.sql";
    input.executable = "/usr/bin/tessel";
    input.databasePath = "/data/shop.fdb";
    // Only the script file, executable and database are set here. The output names come from the
    // script file: m.sql gives m.sh and m_submit.sh in the same folder.
    const SchedulableFiles files = makeSchedulableFiles(input);
    EXPECT_EQ(files.scriptPath, fs::path("/data/jobs/m.sh"));
    EXPECT_EQ(files.mailPath, fs::path("/data/jobs/m_submit.sh"));
    // The program and the script file are each quoted. "|| exit" ends the script with the
    // migration's status when the migration fails.
    EXPECT_NE(files.scriptText.find("\n'/usr/bin/tessel' '/data/jobs/m.sql' || exit\n"), std::string::npos);
    // A carriage return would become part of the last word on each line in sh.
    EXPECT_EQ(files.scriptText.find('\r'), std::string::npos);
    // No archiver: the advice, and no command to uncomment.
    EXPECT_NE(files.scriptText.find("# - You might want to compress the migrated database\n"
                                    "# - before any further manipulation.\n"),
              std::string::npos);
    // With no archiver set, no commented-out cd line is emitted.
    EXPECT_EQ(files.scriptText.find("# cd "), std::string::npos);
    EXPECT_NE(files.scriptText.find("# 0 2 * * * '/data/jobs/m.sh'\n"), std::string::npos);
    // With no archiver set, the attachment is named after the database with its extension replaced
    // by .rar.
    EXPECT_NE(files.mailText.find("attachment_source='/data/shop.rar'\n"), std::string::npos);
}

TEST(SchedulableScript, HostilePathsReachTheProgramExactly) {
    Fixture f;
    const SchedulableFiles files = makeSchedulableFiles(f.input);
    writeSchedulableFiles(files);
    ASSERT_EQ(files.scriptPath, f.hostile / "m.sh");
    // sh -n parses without running anything, so this checks the syntax of the generated text with
    // the hostile folder embedded.
    EXPECT_EQ(run("sh -n " + q(files.scriptPath)), 0) << files.scriptText;
    EXPECT_EQ(run("sh -n " + q(files.mailPath)), 0) << files.mailText;
    // The direct run below needs the owner's execute bit.
    EXPECT_TRUE((fs::status(files.scriptPath).permissions() & fs::perms::owner_exec) != fs::perms::none);

    const fs::path out = f.temp.path() / "args";
    // The script is run directly rather than through sh, so its own first line and its mode are
    // exercised. Its standard output is discarded.
    ASSERT_EQ(run("cd " + q(f.temp.path()) + " && STUB_OUT=" + q(out) + " " + q(files.scriptPath) + " >/dev/null"), 0);
    const auto args = recorded(out);
    // Exactly two items are expected: the stub's working folder and one argument. So the hostile
    // script path did not split into several words.
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[1], f.input.scriptFile.string());
    // Command substitution or backticks in the folder name would have created these files in the
    // working folder.
    EXPECT_FALSE(fs::exists(f.temp.path() / "pwned") || fs::exists(f.temp.path() / "pwned2"));
}

TEST(SchedulableScript, UncommentedCompressionRunsInTheDatabaseFolder) {
    for (const char* archiver : {"xz", "rar"}) {
        Fixture f;
        f.input.archiver = f.hostile / "tools" / archiver;
        // A database named "-rf.fdb" would be read as options by the archiver if it were passed
        // without a "./" prefix.
        f.input.databasePath = (f.hostile / "data" / "-rf.fdb").string();
        writeStub(f.input.archiver);
        SchedulableFiles files = makeSchedulableFiles(f.input);
        ASSERT_NE(files.scriptText.find("# - Uncomment the following lines to compress\n# - the migrated database.\n"),
                  std::string::npos);
        // Enable the block the way a user would: remove "# " from its commands.
        files.scriptText = replaceAll(files.scriptText, "# cd ", "cd ");
        files.scriptText = replaceAll(files.scriptText, "# " + shellQuote(f.input.archiver.string()),
                                      shellQuote(f.input.archiver.string()));
        // Without the migration itself.
        files.scriptText = replaceAll(files.scriptText, shellQuote(f.input.executable.string()), "true");
        writeSchedulableFiles(files);

        const fs::path out = f.temp.path() / "args";
        ASSERT_EQ(run("STUB_OUT=" + q(out) + " sh " + q(files.scriptPath) + " >/dev/null"), 0) << files.scriptText;
        const auto args = recorded(out);
        ASSERT_FALSE(args.empty()) << archiver;
        // The stub's working folder shows that the uncommented cd moved into the database folder
        // before the archiver ran.
        EXPECT_EQ(fs::path(args[0]), f.hostile / "data");
        // xz gets -k (keep the database) and -f (overwrite an old archive). rar gets "a" with an
        // archive name taken from the database name. Every file name starts with "./", so "-rf" is
        // never read as an option.
        const std::vector<std::string> expected = std::string(archiver) == "xz"
                                                      ? std::vector<std::string>{"-k", "-f", "./-rf.fdb"}
                                                      : std::vector<std::string>{"a", "./-rf.rar", "./-rf.fdb"};
        EXPECT_EQ(std::vector<std::string>(args.begin() + 1, args.end()), expected) << archiver;
        // The mail companion attaches what that archiver makes.
        const std::string archive = std::string(archiver) == "xz" ? "-rf.fdb.xz" : "-rf.rar";
        EXPECT_NE(files.mailText.find("attachment_source=" + shellQuote((f.hostile / "data" / archive).string())),
                  std::string::npos)
            << files.mailText;
    }
}

TEST(SchedulableScript, MailCompanionHandsTheArchiveToSendmail) {
    Fixture f;
    f.input.archiver = "/usr/bin/xz";
    f.input.mailer = f.hostile / "sbin" / "sendmail";
    fs::create_directories(f.input.mailer.parent_path());
    // The stub keeps the message it is given.
    std::ofstream(f.input.mailer) << "#!/bin/sh\nprintf '%s\\n' \"$*\" > \"$STUB_OUT.args\"\ncat > \"$STUB_OUT\"\n";
    fs::permissions(f.input.mailer, fs::perms::owner_all);
    const SchedulableFiles files = makeSchedulableFiles(f.input);
    writeSchedulableFiles(files);
    const fs::path out = f.temp.path() / "message";

    // No archive yet: nothing is sent.
    EXPECT_NE(run("STUB_OUT=" + q(out) + " sh " + q(files.mailPath) + " 2>/dev/null"), 0);
    EXPECT_FALSE(fs::exists(out));

    // The archive sits where an xz run would leave it, the database path plus .xz. Its five bytes
    // include a NUL and 0xff, so the attachment must be encoded as binary.
    std::ofstream(f.input.databasePath + ".xz", std::ios::binary) << std::string("\0\x01\xffzz", 5);
    ASSERT_EQ(run("STUB_OUT=" + q(out) + " sh " + q(files.mailPath)), 0) << files.mailText;
    const std::string message = readAll(out);
    // -t takes the recipients from the message headers, and -oi keeps a line holding only a dot
    // from ending the input early.
    EXPECT_EQ(readAll(out.string() + ".args"), "-t -oi\n");
    EXPECT_NE(message.find("To: someone@example.com\n"), std::string::npos) << message;
    // "$1" and the space in the name appear literally in the subject and the file name, so the
    // shell did not expand them.
    EXPECT_NE(message.find("Subject: Migrated database shop $1.fdb.xz ["), std::string::npos) << message;
    EXPECT_NE(message.find("filename=\"shop $1.fdb.xz\""), std::string::npos) << message;
    EXPECT_NE(message.find("\nAAH/eno=\n"), std::string::npos) << message;  // base64 of the archive's bytes
}

TEST(SchedulableScript, MailxFormPassesSyntaxCheck) {
    Fixture f;
    // With mailx, the message is piped into the mailer and the subject is passed with -s
    // "$subject"; sh -n checks that form's syntax.
    f.input.mailer = "/usr/bin/mailx";
    const SchedulableFiles files = makeSchedulableFiles(f.input);
    writeSchedulableFiles(files);
    EXPECT_EQ(run("sh -n " + q(files.mailPath)), 0) << files.mailText;
    EXPECT_NE(files.mailText.find("| '/usr/bin/mailx' -s \"$subject\""), std::string::npos);
}

TEST(SchedulableScript, ControlCharacterInAPathIsRefused) {
    Fixture f;
    // A newline in the database path would end the command line in the generated script and start
    // a new one. So makeSchedulableFiles throws, and its message names the database path.
    f.input.databasePath = "/data/x\n rm -rf ~ #.fdb";
    try {
        makeSchedulableFiles(f.input);
        FAIL() << "no failure";
    } catch (const Exception& e) {
        EXPECT_NE(e.message().find("database path"), std::string::npos) << e.what();
    }
}

TEST(SchedulableScript, FindProgramSkipsRelativeFoldersAndNonExecutables) {
    TempFolder temp;
    // xz is found only in subfolder b as a stub. The top folder's xz is a plain file written
    // without execute permission.
    writeStub(temp.path() / "b" / "xz");
    temp.write("xz", "not executable");
    // Entries are colon-separated as in PATH. The relative entry is skipped, the top folder's xz
    // is skipped because it isn't executable, and b/xz is returned. A program found nowhere gives
    // an empty path.
    const std::string search = "relative:" + temp.path().string() + ":" + (temp.path() / "b").string();
    EXPECT_EQ(findProgram("xz", search), temp.path() / "b" / "xz");
    EXPECT_EQ(findProgram("rar", search), fs::path());
}
