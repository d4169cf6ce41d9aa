/*
 * Builds and writes the two shell files kept beside a saved script: a runner that reruns the
 * migration, and a mail companion that attaches the archive or the database. schedulableFilesInput
 * gathers what it needs from the environment: this program, an archiver and a mailer found on
 * PATH, and the local time. makeSchedulableFiles turns that input into both texts without touching
 * the disk, and writeSchedulableFiles then writes them and adds execute permission. Every path
 * that reaches the text passes through shellQuote. Before anything is built, a path holding a
 * control character is refused, so no value can end a comment line and start a command.
 */
#include "schedule/SchedulableScript.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <vector>

#include "core/Exception.h"
#include "core/Format.h"
#include "core/Strings.h"
#include "core/TextFile.h"

namespace fs = std::filesystem;

namespace tessel {

namespace {

// Lines joined with LF: a shell reads a CR as part of the command.
std::string shellText(const std::vector<std::string>& lines) {
    // Every line ends with LF, the last one included, so both files end with a line break.
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

void refuseControlCharacters(std::string_view what, const std::string& value) {
    for (char c : value) {
        // Bytes from 128 up pass, so UTF-8 paths are kept; only C0 controls and DEL are refused.
        // An empty path, such as an archiver or mailer that was not found, holds none and passes.
        const auto code = static_cast<unsigned char>(c);
        if (code < 32 || code == 127) {
            throw Exception(Format("The %s \"%s\" holds a control character: it cannot be written to a shell script",
                                   std::string(what), value));
        }
    }
}

// An operand that a program cannot take for an option.
std::string operand(const std::string& name) {
    // A name starting with a dash gets "./" in front of it. "-old.fdb" becomes './-old.fdb', which
    // names the same file in the current folder but cannot be read as an option.
    return shellQuote(name.starts_with('-') ? "./" + name : name);
}

// What the archiver makes of the database, and the (commented) command that makes it in the database's folder.
struct Archive {
    // Where the archiver leaves its output; the mail companion attaches this file.
    fs::path path;
    // Already quoted; the caller puts it behind "# ", so it stays disabled until the user
    // uncomments it.
    std::string command;
};

Archive archiveOf(const fs::path& archiver, const fs::path& database) {
    const std::string program = archiver.filename().string();
    const std::string databaseName = database.filename().string();
    // rar writes a new archive named by its operand. "/data/db.fdb" gives "/data/db.rar" and the
    // command "'…/rar' a db.rar db.fdb", which runs after the cd into the database folder.
    if (program == "rar") {
        fs::path path = database;
        path.replace_extension(".rar");
        return {path, shellQuote(archiver.string()) + " a " + operand(path.filename().string()) + " " +
                          operand(databaseName)};
    }
    // xz and gzip keep the database (-k), replace last run's archive (-f) and add their own extension.
    const std::string extension = program == "xz" ? ".xz" : ".gz";
    return {database.string() + extension, shellQuote(archiver.string()) + " -k -f " + operand(databaseName)};
}

std::vector<std::string> sendmailLines(const fs::path& program) {
    // Builds a multipart MIME message by hand: a text part with the body and a base64 part with
    // the attachment, between boundaries. The attachment name drops double quotes and backslashes,
    // so it cannot close the quoted filename in its header. -t takes the recipient from the To
    // header, and -oi keeps a line holding a single dot from ending the message.
    return {
        "# Build the message with the file attached and hand it to the mail system",
        "boundary='=_tessel_attachment_='",
        "attachment_name=$(printf '%s' \"$database_name\" | tr -d '\"\\\\')",
        "{",
        "    printf 'To: %s\\n' \"$destination_address\"",
        "    printf 'Subject: %s\\n' \"$subject\"",
        "    printf 'MIME-Version: 1.0\\n'",
        "    printf 'Content-Type: multipart/mixed; boundary=\"%s\"\\n' \"$boundary\"",
        "    printf '\\n--%s\\n' \"$boundary\"",
        "    printf 'Content-Type: text/plain; charset=UTF-8\\n\\n%s\\n' \"$body\"",
        "    printf '\\n--%s\\n' \"$boundary\"",
        "    printf 'Content-Type: application/octet-stream\\n'",
        "    printf 'Content-Transfer-Encoding: base64\\n'",
        "    printf 'Content-Disposition: attachment; filename=\"%s\"\\n\\n' \"$attachment_name\"",
        "    base64 < \"$attachment_source\"",
        "    printf '\\n--%s--\\n' \"$boundary\"",
        "} | " + shellQuote(program.string()) + " -t -oi",
    };
}

std::vector<std::string> mailLines(const fs::path& program) {
    // The program's path is quoted once and reused in both the version probe and the send command.
    const std::string mail = shellQuote(program.string());
    // Mailutils and mailx take the attachment with different options, so the script picks one at
    // run time from the program's --version output; the "--" ends the options before the address.
    return {
        "# Send the message with the file attached (GNU Mailutils attaches with -A, mailx with -a)",
        "if " + mail + " --version 2>/dev/null | grep -q 'GNU Mailutils'; then",
        "    attach_option=-A",
        "else",
        "    attach_option=-a",
        "fi",
        "printf '%s\\n' \"$body\" | " + mail +
            " -s \"$subject\" \"$attach_option\" \"$attachment_source\" -- \"$destination_address\"",
    };
}

}  // namespace

std::string shellQuote(std::string_view text) {
    // Each inner quote closes the quoted run, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    return "'" + replaceAll(text, "'", "'\\''") + "'";
}

fs::path findProgram(std::string_view name, std::string_view searchPath) {
    // Entries are tried in PATH order and the first match wins, as in a shell lookup. With
    // "/usr/local/bin:/usr/bin", a program present in both resolves to /usr/local/bin.
    for (const auto& folder : split(searchPath, ':')) {
        if (folder.empty() || folder.front() != '/') {
            continue;
        }
        const fs::path candidate = fs::path(folder) / name;
        // An error from the file test only makes that candidate count as absent; the search goes
        // on.
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

SchedulableFilesInput schedulableFilesInput(const fs::path& scriptFile, const std::string& databasePath) {
    SchedulableFilesInput input;
    input.scriptFile = scriptFile;
    input.executable = programFile();
    input.databasePath = databasePath;
    const char* pathValue = std::getenv("PATH");
    // An unset PATH searches nothing here, though sendmail is still looked for in the two system
    // folders added below.
    const std::string searchPath = pathValue ? pathValue : "";
    for (const char* archiver : {"rar", "xz", "gzip"}) {
        // The assignment keeps each result, so when none of the three is found, the gzip lookup
        // leaves the archiver empty.
        if (input.archiver = findProgram(archiver, searchPath); !input.archiver.empty()) {
            break;
        }
    }
    // sendmail first: it takes the message with its attachment in one standard form. It often lives in a
    // system folder outside a user's PATH.
    const std::string mailSearch = searchPath + ":/usr/sbin:/usr/lib";
    input.mailer = findProgram("sendmail", mailSearch);
    // mailx and mail are tried only while no mailer is set, and only on PATH; a sendmail found
    // anywhere wins over both.
    for (const char* mailer : {"mailx", "mail"}) {
        if (input.mailer.empty()) {
            input.mailer = findProgram(mailer, searchPath);
        }
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[32] = {};
    // If the local time cannot be had, text stays zero-filled and the header shows an empty date.
    // The 32 bytes hold the 19 characters the format yields.
    if (::localtime_r(&now, &local)) {
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    }
    input.generatedAt = text;
    return input;
}

SchedulableFiles makeSchedulableFiles(const SchedulableFilesInput& input) {
    // Checked before anything is built, so a refused path yields no text at all, and the error
    // says which path it was.
    refuseControlCharacters("script file path", input.scriptFile.string());
    refuseControlCharacters("program path", input.executable.string());
    refuseControlCharacters("database path", input.databasePath);
    refuseControlCharacters("archiver path", input.archiver.string());
    refuseControlCharacters("mail program path", input.mailer.string());

    SchedulableFiles files;
    files.scriptPath = input.scriptFile;
    // m.sql gives m.sh; a script file with no extension gets ".sh" appended.
    files.scriptPath.replace_extension(".sh");
    // The companion takes the runner's stem, so m.sh gives m_submit.sh in the same folder.
    files.mailPath = files.scriptPath.parent_path() / (files.scriptPath.stem().string() + "_submit.sh");

    const fs::path database(input.databasePath);
    fs::path databaseFolder = database.parent_path();
    // A bare file name such as "db.fdb" has no parent, so the commented cd goes to "." rather than
    // to an empty operand.
    if (databaseFolder.empty()) {
        databaseFolder = ".";
    }
    // A crontab line turns an unescaped % into a line break.
    const std::string cronCommand = replaceAll(shellQuote(files.scriptPath.string()), "%", "\\%");

    // exit with no operand passes on the program's own non-zero status, so the echo after it runs
    // only when the migration succeeded.
    std::vector<std::string> script{
        "#!/bin/sh",
        "# - Schedulable migration script.",
        "# - Generated by tessel - " + input.generatedAt,
        "# - To run it every night at 2:00, add this line to your crontab (crontab -e):",
        "# 0 2 * * * " + cronCommand,
        "echo Migrating database...",
        // The unattended run ends with status 0 and logs its failures; a crash must not read as success.
        shellQuote(input.executable.string()) + " " + shellQuote(input.scriptFile.string()) + " || exit",
        "echo Database migrated.",
        "",
    };
    fs::path archivePath;
    // An archive command is written only for an archiver found now; without one, the text just
    // suggests compressing.
    if (!input.archiver.empty()) {
        const Archive archive = archiveOf(input.archiver, database);
        archivePath = archive.path;
        script.insert(script.end(), {
                                        "# - Uncomment the following lines to compress",
                                        "# - the migrated database.",
                                        "# cd " + operand(databaseFolder.string()),
                                        "# " + archive.command,
                                    });
    } else {
        // The archive the mail companion attaches once the user compresses the database by hand.
        archivePath = database;
        // With no archiver, the companion still points at a .rar beside the database.
        // "/data/db.fdb" gives "/data/db.rar", which the user must make by hand before sending.
        archivePath.replace_extension(".rar");
        script.insert(script.end(), {
                                        "# - You might want to compress the migrated database",
                                        "# - before any further manipulation.",
                                    });
    }
    // The mail step calls the companion by its full quoted path, so it works from any current
    // folder.
    script.insert(script.end(), {
                                    "",
                                    "# - Uncomment the following line",
                                    "# - to send the compressed file by email.",
                                    "# - Remember to modify the destination address in the",
                                    "# - submission script file.",
                                    "# sh " + shellQuote(files.mailPath.string()),
                                    "",
                                    "# - Uncomment the following line to view results interactively",
                                    "# printf 'Press Enter to continue . . . '; read -r reply",
                                });
    files.scriptText = shellText(script);

    // The companion exits with status 1 and sends nothing when the attachment cannot be read. The
    // date in the subject is taken when the mail is sent, not when this file was written.
    std::vector<std::string> mail{
        "#!/bin/sh",
        "",
        "attachment_source=" + shellQuote(archivePath.string()),
        "database_name=" + shellQuote(archivePath.filename().string()),
        "# Select these other values to attach the original migrated database",
        "# attachment_source=" + shellQuote(database.string()),
        "# database_name=" + shellQuote(database.filename().string()),
        "destination_address='someone@example.com'",
        "",
        "if [ ! -r \"$attachment_source\" ]; then",
        "    echo \"Cannot read $attachment_source: nothing was sent.\" >&2",
        "    exit 1",
        "fi",
        "",
        "# Create the message subject and body",
        "subject=\"Migrated database $database_name [$(date +%Y-%m-%d)]\"",
        "body=\"Database $database_name migrated successfully\"",
        "",
    };
    if (input.mailer.empty()) {
        mail.insert(mail.end(), {
                                    "# - No mail program was found when this file was written: install a mail",
                                    "# - transfer agent that provides sendmail, and check its path below.",
                                });
    }
    // With no mailer found, /usr/sbin/sendmail is assumed, so the sendmail form is written and the
    // note above asks the user to check the path.
    const fs::path mailer = input.mailer.empty() ? fs::path("/usr/sbin/sendmail") : input.mailer;
    // The form is chosen by file name alone: a program called sendmail at any path gets the MIME
    // form, and anything else gets the mail/mailx form.
    const auto send = mailer.filename() == "sendmail" ? sendmailLines(mailer) : mailLines(mailer);
    mail.insert(mail.end(), send.begin(), send.end());
    files.mailText = shellText(mail);
    return files;
}

void writeSchedulableFiles(const SchedulableFiles& files) {
    // The runner is written before its companion; a failure on the first throws before the second
    // is touched.
    for (const auto& [path, text] : {std::pair{files.scriptPath, files.scriptText}, {files.mailPath, files.mailText}}) {
        TextFileWriter writer(path);
        writer.write(text);
        writer.close();
        // Executable for everyone who may read it.
        std::error_code ec;
        // New execute bits follow the read bits the file already has. The owner always gets one,
        // group and others only when they can read it, so 0644 becomes 0755 and 0600 becomes 0700.
        const fs::perms current = fs::status(path, ec).permissions();
        fs::perms exec = fs::perms::owner_exec;
        if ((current & fs::perms::group_read) != fs::perms::none) {
            exec |= fs::perms::group_exec;
        }
        if ((current & fs::perms::others_read) != fs::perms::none) {
            exec |= fs::perms::others_exec;
        }
        // If reading the status failed, ec is already set, so the permissions are left alone and
        // the error below is raised.
        if (!ec) {
            fs::permissions(path, exec, fs::perm_options::add, ec);
        }
        if (ec) {
            throw Exception(Format("Cannot make \"%s\" executable: %s", path.string(), ec.message()));
        }
    }
}

}  // namespace tessel
