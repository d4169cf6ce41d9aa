// The commands of tessel-cli and their options: the one place they are declared.

#include <algorithm>

#include "entry/CliOptions.h"

namespace tessel::cli {

namespace {

// Group labels given through grouped(): options carrying the same string belong to one group, so
// the source options share kSource and init's target options share kTarget.
constexpr std::string_view kSource = "Source (one of)";
constexpr std::string_view kTarget = "Target (one of)";

// A flag with no value; shortName 0 means no one-letter form, and 'q' gives --quiet its one-letter
// form. Designated initializers must follow OptionSpec's member order, so a new field goes in that
// order.
OptionSpec flag(std::string_view name, std::string_view help, char shortName = 0) {
    return OptionSpec{.name = name, .shortName = shortName, .help = help};
}

// An option that takes a value; valueName is the word standing for it, such as FILE. The kind
// defaults to Text, and callers pass File or Folder for paths.
OptionSpec text(std::string_view name, std::string_view valueName, std::string_view help,
                ValueKind kind = ValueKind::Text) {
    return OptionSpec{.name = name, .kind = kind, .valueName = valueName, .help = help};
}

// Takes the spec by value, so a shared spec is not changed when grouped.
OptionSpec grouped(OptionSpec option, std::string_view group) {
    option.group = group;
    return option;
}

// Shared specs keep one text for every command that uses them: kQuiet is used by run, kJson by
// verify and check, kSet by generate, run, verify and check, and kPasswordStdin by run and verify.
// init defines its own --quiet, --json, --set and --password-stdin, and generate, verify and check
// their own --quiet, each with help that fits that command.
const OptionSpec kQuiet =
    flag("--quiet", "No progress on standard error, and nothing on standard output on success.", 'q');
// Used only where the command's help needs no wording of its own about what the JSON holds.
const OptionSpec kJson = flag("--json", "Print the result as one JSON document on standard output (also on failure).");
// Repeatable: a command reads every occurrence of it as a list, as checkCommand does with
// values("--set").
const OptionSpec kSet = text("--set", "KEY=VALUE",
                             "Override a setting of the file for this command (see \"Settings\" in the README); "
                             "repeatable.");
// Not grouped, unlike init's option of the same name, which sits in the kTarget group with help
// about the credential store.
const OptionSpec kPasswordStdin = flag("--password-stdin",
                                       "Read the target database's password from the first line of standard input "
                                       "instead of the credential store (see \"tessel-cli password\").");

// Builds every command in the order init, generate, run, verify, check, tables, password; each
// name is distinct, so findCommand never depends on this order.
std::vector<CommandSpec> makeTable() {
    std::vector<CommandSpec> table;

    // The sources init and tables both take.
    const std::vector<OptionSpec> sources = {
        grouped(text("--source", "TEXT",
                     "A connection text (see \"Connection texts\" in the README); \"-\" reads it from standard "
                     "input, which keeps a password off the command line."),
                kSource),
        grouped(text("--access", "FILE", "An Access/Jet database file (.mdb).", ValueKind::File), kSource),
        grouped(text("--sqlite", "FILE", "A SQLite database file.", ValueKind::File), kSource),
        grouped(text("--postgres", "URL|TEXT",
                     "A PostgreSQL database: postgresql://[user@]host[:port]/database or a connection text "
                     "(Server=...;Port=...;Database=...;UID=...). The password comes from PGPASSWORD or ~/.pgpass, "
                     "or give the whole text with --source -."),
                kSource),
        grouped(text("--mariadb", "URL|TEXT",
                     "A MariaDB or MySQL database: mariadb://[user@]host[:port]/database or a connection text; the "
                     "password as for --postgres (--source -)."),
                kSource),
        grouped(text("--text-folder", "DIR", "A folder of text files (Schema.ini, when there, describes them).",
                     ValueKind::Folder),
                kSource),
        grouped(text("--ext", "LIST", "With --text-folder: its table files' extensions (default .txt,.csv,.tab,.asc)."),
                kSource),
        grouped(text("--odbc", "DSN|TEXT", "An ODBC data source name, or an ODBC text (\"Driver={...};...\")."),
                kSource),
    };

    // Built as a named variable rather than pushed directly, because its options are put together
    // in two steps below.
    CommandSpec init{
        .name = "init",
        .synopsis = "[OPTIONS] OUT",
        .summary = "Make the script file OUT from options (source, target, settings) and generate its scripts.",
        .description =
            "Makes the script file OUT (\"-\": standard output) from the options: the settings, and the scripts "
            "generated from the source, ready for \"tessel-cli run OUT\"; OUT's folder is made when missing. "
            "Progress goes to standard error; the check a run would make follows the saved file's line.",
    };
    // The source options come first in init's option list, followed by the target and script
    // options.
    init.options = sources;
    // The initializer list is copied to the end in the order written: the target group, then the
    // ungrouped settings. --dialect and --map are Choice options whose values must be among their
    // choices; the valueName only stands for them.
    init.options.insert(
        init.options.end(),
        {
            grouped(text("--target", "PATH",
                         "The Firebird database: a local file (embedded, no server needed), or a database on a "
                         "server as host:/path or host/port:/path (the port when it is not 3050)."),
                    kTarget),
            grouped(text("--user", "NAME", "The target's user (default SYSDBA)."), kTarget),
            grouped(flag("--password-stdin",
                         "Read the target's password from standard input; it is kept in the credential store, never "
                         "in the file (or store it with \"tessel-cli password\")."),
                    kTarget),
            grouped(text("--output-sql", "FILE",
                         "Write one SQL file with the data as INSERT statements instead (\"-\": standard output "
                         "when run).",
                         ValueKind::File),
                    kTarget),
            grouped(flag("--create-database",
                         "With --output-sql and --target: the SQL file begins by creating that database, so "
                         "\"isql-fb -i FILE\" makes the whole target alone."),
                    kTarget),
            text("--tables", "A,B", "Only these source tables."),
            OptionSpec{.name = "--dialect",
                       .kind = ValueKind::Choice,
                       .valueName = "1|3",
                       .help = "The target's SQL dialect (default 3).",
                       .choices = {"1", "3"}},
            text("--charset", "NAME", "The target's character set (default UTF8)."),
            OptionSpec{.name = "--map",
                       .kind = ValueKind::Choice,
                       .valueName = "METHOD",
                       .help = "How source names become target names: underscores (blanks become underscores, the "
                               "default), whitespace (blanks removed) or quotes (names kept in double quotes).",
                       .choices = {"underscores", "whitespace", "quotes"}},
            text("--libraries", "A,B", "UDF libraries to declare."),
            text("--default-value", "RULE", "A default-value rule (Table.Column=value); repeatable."),
            flag("--guid-domain", "Make the GUID domain."),
            flag("--no-auto-numbers", "No generators and triggers for auto-numbered columns."),
            flag("--no-extended-mapping", "Only the original type mapping."),
            flag("--skip-metadata", "Only the data pump scripts."),
            flag("--skip-triggers", "No triggers."),
            flag("--delete-existing", "Replace an existing target when run."),
            flag("--use-existing", "Migrate into an existing target."),
            flag("--interrupt-on-errors", "End the run at the first error."),
            flag("--allow-empty",
                 "A source without tables gives an empty migration instead of an error (AllowEmptySource=True)."),
            text("--set", "KEY=VALUE", "Any setting of the file, as the settings block writes it; repeatable."),
            flag("--settings-only", "Write the settings without generating scripts (run generates them)."),
            flag("--force", "Replace OUT when it exists."),
            flag("--json",
                 "Print what was saved and the check's findings as one JSON document on standard output (not with "
                 "OUT \"-\")."),
            flag("--quiet", "No progress, and nothing on standard output on success.", 'q'),
        });
    // Moved, since init is not used after this.
    table.push_back(std::move(init));

    // generate takes two operands, SETTINGS and OUT, and only --set and its own --quiet. The "-"
    // handling in its description refers to both operands.
    table.push_back(CommandSpec{
        .name = "generate",
        .synopsis = "SETTINGS OUT [OPTIONS]",
        .summary = "Generate the scripts afresh from the settings of the script file SETTINGS and save them to OUT.",
        .description = "Reads the settings of the script file SETTINGS (\"-\": standard input), generates every "
                       "script afresh from its source, and saves settings and scripts to the script file OUT "
                       "(\"-\": standard output). Progress goes to standard error.",
        .options = {kSet, flag("--quiet", "No progress, and nothing on standard output on success.", 'q')},
    });

    // run has the most options; its description uses "\n\n" between paragraphs, and its exitStatus
    // lists 130 and 143 for the two signals. --jobs is declared as Text, so this spec has no
    // minimum or maximum, and the 1 to 64 range appears only in its help. --progress is a Choice
    // of auto, lines and terminal, and --verbose has the one-letter form 'v'.
    table.push_back(CommandSpec{
        .name = "run",
        .synopsis = "SCRIPT [OPTIONS]",
        .summary = "Execute the script file SCRIPT: progress on standard error, a summary per table; the exit "
                   "status is non-zero when anything failed.",
        .description =
            "Executes the saved script file SCRIPT (\"-\": standard input): progress on standard error, then a "
            "summary per table (rows read, written, failed, seconds) and per stage on standard output. A file "
            "without scripts (init --settings-only) has them generated from its source first.\n\n"
            "A --set of a setting that shapes the scripts (RestrictToTables, MapMethods, UseDialect3 and the "
            "like) generates the scripts again from the file's settings for this run, and says so; when the "
            "file's scripts were edited by hand, such a --set is refused (edit the file, or use \"tessel-cli "
            "generate\").\n\n"
            "Ctrl-C or SIGTERM stops the run: the open batch is rolled back, committed rows stay, and the summary "
            "says where it stopped, what the target holds and the command that goes on; a second Ctrl-C ends at "
            "once. A run into a database records its progress in the target (a table TESSEL$RUN, dropped when "
            "the run finishes), so that a run stopped, failed or killed can be resumed with --resume.\n\n"
            "Rows that fail are kept with their reason in the folder SCRIPT_rejects beside SCRIPT (its extension "
            "replaced; for \"-\" beside the SQL file or the local target, else ./tessel_rejects): a .csv file per "
            "table, its Schema.ini and load.tessel.sql. Fix the rows in any editor, then load them into the same "
            "target with \"tessel-cli run SCRIPT_rejects/load.tessel.sql\". A run without failed rows removes "
            "the files an earlier run left there, and an earlier error report of the same script; a resumed run "
            "keeps those of the tables it keeps, and its error report goes on after that of the run it "
            "resumes.",
        .options =
            {
                text("--errors", "FILE",
                     "Write the error report to FILE (default: SCRIPT with its extension replaced by "
                     "\"_errors.txt\"; standard error when SCRIPT is \"-\"). Written only when something failed.",
                     ValueKind::File),
                kPasswordStdin,
                flag("--replace", "Replace an existing target database (DeleteExisting for this run)."),
                flag("--resume",
                     "Finish the run that stopped in the target: keeps its complete tables (their row counts "
                     "checked), empties and loads again the table it was cut in, loads the rest and runs the "
                     "stages not run. Refused (exit status 2, nothing changed) for a target of another script, one "
                     "without an unfinished run, and with --replace or an SQL file. Without --resume, a target "
                     "that holds part of a migration is refused: its rows would be loaded twice."),
                kSet,
                flag("--json",
                     "Print the summary as one JSON document on standard output (with --verify, the verification "
                     "inside it; also on failure)."),
                kQuiet,
                flag("--verbose", "Also show the statements of each stage.", 'v'),
                OptionSpec{.name = "--progress",
                           .kind = ValueKind::Choice,
                           .valueName = "MODE",
                           .help = "auto (default), lines (one text per line) or terminal (a line per table "
                                   "rewritten in place).",
                           .choices = {"auto", "lines", "terminal"}},
                flag("--no-count", "On a terminal, do not count each table's rows first (no % and ETA then)."),
                OptionSpec{.name = "--jobs",
                           .kind = ValueKind::Text,
                           .valueName = "N",
                           .help = "Load up to N tables at once, each on connections of its own (1 to 64; default: "
                                   "the file's ParallelTables, else 1). An SQL file is written in order."},
                flag("--verify",
                     "After the load, compare every table with its source (as \"tessel-cli verify\" does)."),
            },
        .exitStatus = "0 when everything was migrated, 1 when anything failed, 2 for wrong arguments or a target "
                      "refused as above, 130 after Ctrl-C (SIGINT), 143 after SIGTERM.",
    });

    // verify's --max-rows is an Integer with bounds 0 to 1000000, so 0 is a valid value; its
    // --jobs is Text like run's.
    table.push_back(CommandSpec{
        .name = "verify",
        .synopsis = "SCRIPT [OPTIONS]",
        .summary = "Compare every table SCRIPT migrated with its source: row counts, a digest of every row's "
                   "values, and the rows that differ, by key.",
        .description =
            "Compares every table the script file SCRIPT (\"-\": standard input) migrated into its target database "
            "with its source: the row counts and a digest of every row's values, in the form the migration meant "
            "them to take (default values for NULLs, Booleans as 1/0, timestamps to 1/10,000 s, mapped names). "
            "Where a table differs, the rows that differ are named by primary key with source and target values.\n\n"
            "Every table and view of the source is listed: equal, different, structure only (a view, which the "
            "migration makes an empty table: its columns are compared), or not compared with the reason (not "
            "selected, no target table...). A column of a type the comparison has no form for is named and left "
            "out; the rest of its table is compared. The source is read through the same reader as the run: the "
            "verification proves the load, not the reader.\n\n"
            "Ctrl-C or SIGTERM stops the verification: the tables compared so far are shown; a second Ctrl-C ends "
            "at once.",
        .options =
            {
                OptionSpec{.name = "--max-rows",
                           .kind = ValueKind::Integer,
                           .valueName = "N",
                           .help = "Show at most N differing rows per table (default 10).",
                           .minimum = 0,
                           .maximum = 1000000},
                OptionSpec{.name = "--jobs",
                           .kind = ValueKind::Text,
                           .valueName = "N",
                           .help = "Compare up to N tables at once (1 to 64; default: the file's ParallelTables)."},
                kPasswordStdin,
                kSet,
                kJson,
                flag("--quiet", "No progress on standard error (the result is still shown).", 'q'),
            },
        .exitStatus = "0 when every table compared matches (a table the settings leave out is no fault), 1 when "
                      "any table differs or a selected one cannot be compared, 2 for wrong arguments, 130 after "
                      "Ctrl-C (SIGINT), 143 after SIGTERM.",
    });

    // The option names here must match the names checkCommand asks the parsed arguments for:
    // "--scan", "--quiet" and "--set", plus --json for asksForJson.
    table.push_back(CommandSpec{
        .name = "check",
        .synopsis = "SCRIPT [OPTIONS]",
        .summary = "List what a run of SCRIPT would fail at or lose, before anything is created; exit status 1 "
                   "when something will fail.",
        .description =
            "Reads the scripts of the script file SCRIPT (\"-\": standard input) and its source's catalog, and "
            "lists before anything is created what a run would fail at or lose: an index or key over a BLOB or "
            "wider than the engine's key limit, a row wider than 64 KB, a type the engine lacks, a name the map "
            "cut or renamed, a decimal kept as text, a number kept as a double in dialect 1, a source column longer "
            "than its target column, a character set that cannot hold the source's text. Each finding names the "
            "table and column and the change (a setting or an edit of a script) that avoids it.",
        .options =
            {
                flag("--scan",
                     "Also read each column's longest text, smallest and largest number with one aggregate query "
                     "per column (SQLite, PostgreSQL, MariaDB, SQL Server sources)."),
                kSet,
                kJson,
                flag("--quiet", "No progress on standard error.", 'q'),
            },
        .exitStatus = "0 when nothing will fail (warnings only, or none), 1 when something will fail, 2 for wrong "
                      "arguments or a script file that cannot be read.",
    });

    // Like init, tables is built as a named variable because its options are the shared source
    // options plus one more.
    CommandSpec tables{
        .name = "tables",
        .synopsis = "[CONNECTION | SOURCE OPTION | FILE]",
        .summary = "List the tables of a source, one line each: name, type and column count, separated by tabs.",
        .description =
            "Lists the tables of a source, one line each: name, type and column count, separated by tabs. The "
            "source is a connection text, a database file (.mdb/.accdb as Access, else SQLite), a folder of text "
            "files, or one of init's source options. CONNECTION \"-\" reads the connection text from standard "
            "input, which keeps a password off the command line.",
    };
    // The same source options as init, copied from the sources vector, so a change to a source
    // option reaches both commands.
    tables.options = sources;
    // A --json with help of its own, not kJson.
    tables.options.push_back(
        flag("--json", "Print the tables as one JSON document on standard output (also on failure)."));
    // Moved, since tables is not used after this.
    table.push_back(std::move(tables));

    // password takes words as operands, limited to store, list and remove; --target is of kind
    // File even when it names a database on a server.
    table.push_back(CommandSpec{
        .name = "password",
        .synopsis = "[store|list|remove] [--target PATH --user NAME]",
        .summary = "Store, list or remove the target passwords in your credential store.",
        .description =
            "store (the default) keeps the target database's password in your credential store, where script "
            "files look it up: read from standard input, or asked for without echo on a terminal. list shows the "
            "target and user of every stored password (never a password). remove deletes the password of a "
            "target and user. The store is the folder tessel under $XDG_CONFIG_HOME (default ~/.config), so a "
            "job run by cron needs HOME (or XDG_CONFIG_HOME) set to find it.",
        .options =
            {
                text("--target", "PATH",
                     "The target database, as the script file names it (a local path or host:/path).", ValueKind::File),
                text("--user", "NAME", "The target's user."),
            },
        .operands = OperandKind::Words,
        .operandWords = {"store", "list", "remove"},
    });

    // The local vector is returned by value and moved or elided into the caller's static.
    return table;
}

}  // namespace

// Every later call returns the same vector, so references and pointers into it stay valid until
// the program ends.
const std::vector<CommandSpec>& commandTable() {
    // A function-local static: built on the first call, and its initialization is thread-safe by
    // the language's rules.
    static const std::vector<CommandSpec> table = makeTable();
    return table;
}

const CommandSpec* findCommand(std::string_view name) {
    const auto& table = commandTable();
    // Linear search by exact, case-sensitive name; names are distinct, so the first match is the
    // only one.
    const auto it = std::find_if(table.begin(), table.end(), [name](const CommandSpec& c) { return c.name == name; });
    // nullptr for an unknown name; otherwise a pointer into the static table.
    return it == table.end() ? nullptr : &*it;
}

}  // namespace tessel::cli
