/*
 * Carries out "tessel-cli run": reads the options into RunOptions, loads and prepares the script's
 * TConvertInfo, and runs the migration under a TMigrationManager whose stages and tables feed a
 * RunDisplay while StopSignals can stop it. prepare has to finish first: it generates scripts when
 * the file has none, generates them again for script-shaping --set keys only when the file's
 * scripts match its own settings, and refuses an occupied target unless resuming. Afterwards the
 * outcome becomes an exit status, an error report file, and either a text summary or a single JSON
 * document, with an optional verification. Refusals that changed nothing exit with the usage
 * status and leave any earlier report alone. The report file is written whole, appended to, or
 * removed, depending on whether the run streamed entries and whether it resumed an earlier report.
 */
#include "entry/CliRun.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>

#include "convert/ConvertInfoUnit.h"
#include "convert/ScriptFile.h"
#include "core/Json.h"
#include "core/Strings.h"
#include "core/TextFile.h"
#include "entry/CliCommands.h"
#include "entry/CliOptions.h"
#include "entry/CliSupport.h"
#include "entry/CliVerify.h"
#include "entry/FerroxCmdLineUnit.h"
#include "entry/Notices.h"
#include "entry/RunDisplay.h"
#include "entry/StopSignals.h"
#include "firebird/ServerName.h"
#include "migrate/MigrationUnit.h"
#include "migrate/RejectFiles.h"
#include "migrate/RowText.h"
#include "migrate/Run.h"
#include "migrate/SqlFileWriter.h"
#include "migrate/TargetProgress.h"

namespace tessel::cli {

namespace {

// Defaults: rows are counted unless --no-count, an unset progress lets progressMode choose from
// the terminal, and an unset jobs keeps the script's own ParallelTables.
struct RunOptions {
    std::string script;
    std::string errorFile;
    std::vector<std::string> sets;
    bool passwordFromInput = false;
    bool replace = false;
    bool resume = false;
    bool json = false;
    bool quiet = false;
    bool verbose = false;
    bool count = true;
    bool verify = false;
    std::optional<ProgressMode> progress;
    bool help = false;  // -h bundled with other short options ("-qh")
    std::optional<int> jobs;
};

RunOptions parseOptions(const std::vector<std::string>& args) {
    const ParsedArguments parsed = parseArguments(*findCommand("run"), args);
    RunOptions o;
    o.help = parsed.help;
    // Help returns before the operand checks, so "run -qh" without a script still shows help.
    if (o.help) {
        return o;
    }
    o.errorFile = parsed.value("--errors").value_or("");
    o.sets = parsed.values("--set");
    o.passwordFromInput = parsed.has("--password-stdin");
    o.replace = parsed.has("--replace");
    o.resume = parsed.has("--resume");
    o.json = parsed.has("--json");
    o.quiet = parsed.has("--quiet");
    o.verbose = parsed.has("--verbose");
    o.verify = parsed.has("--verify");
    o.count = !parsed.has("--no-count");
    if (const auto jobs = parsed.value("--jobs")) {
        o.jobs = jobsOption(*jobs);
    }
    // An unset --progress compares unequal to both texts and leaves progress empty.
    if (const auto mode = parsed.value("--progress"); mode == "lines") {
        o.progress = ProgressMode::Lines;
    } else if (mode == "terminal") {
        o.progress = ProgressMode::Terminal;
    }
    // More than one operand is refused outright; none leaves script empty and is refused just
    // below.
    if (parsed.operands.size() > 1) {
        throw UsageError("only one script file can be run at a time");
    }
    if (!parsed.operands.empty()) {
        o.script = parsed.operands.front();
    }
    if (o.script.empty()) {
        throw UsageError("the script file to run is missing");
    }
    if (o.resume && o.replace) {
        throw UsageError(
            "--resume and --replace exclude each other: --resume keeps what the stopped run loaded, "
            "--replace starts over");
    }
    if (o.quiet && o.verbose) {
        throw UsageError("-q and -v exclude each other");
    }
    // The password and the script cannot both be read from the one standard input.
    if (o.script == "-" && o.passwordFromInput) {
        throw UsageError("--password-stdin cannot be used with the script file on standard input (\"-\")");
    }
    return o;
}

int terminalWidth() {
    winsize size{};
    // Asks the terminal behind standard error for its columns; 80 stands when standard error is
    // not a terminal or reports 0 columns.
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return 80;
}

ProgressMode progressMode(const RunOptions& o, const std::ostream& err) {
    // --quiet wins over --progress, which wins over the guess.
    if (o.quiet) {
        return ProgressMode::Quiet;
    }
    if (o.progress) {
        return *o.progress;
    }
    // Terminal drawing only when err is the process's own std::cerr and descriptor 2 is a
    // terminal; any other stream, or a redirected standard error, gets lines.
    return &err == &std::cerr && ::isatty(STDERR_FILENO) ? ProgressMode::Terminal : ProgressMode::Lines;
}

// A word of a command line as a shell reads it back: quoted when it holds anything but plain characters.
std::string shellWord(const std::string& word) {
    // Characters a shell leaves alone; anything else, and an empty word, is put in single quotes.
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("_-./+,:=@%").find(c) != std::string_view::npos;
    });
    if (plain) {
        return word;
    }
    std::string quoted = "'";
    for (char c : word) {
        // A single quote closes the quoting, adds an escaped quote and reopens it: "it's" becomes
        // 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// The commands that go on from a target holding part of this migration.
std::string nextCommands(const std::string& script) {
    // Quoted for the shell first, then made safe for the terminal.
    const std::string file = terminalText(shellWord(script));
    return "Next: tessel-cli run --resume " + file +
           "    (keeps the complete tables, loads the rest, runs the stages not run)\n"
           "  or: tessel-cli run --replace " +
           file + "   (starts over with an empty target)\n";
}

// A target that is there already would make the engine fail late with "File exists": say it before
// anything runs, and how to go on. One that holds part of a migration is never offered to be migrated into
// again: its rows would be loaded twice.
void checkTargetIsFree(const TConvertInfo& info) {
    // Nothing to check when the output is not a database file, when an existing target is allowed
    // (UseExisting) or will be deleted (DeleteExisting, set by --replace), or when the name is a
    // server name, which the local file system cannot be asked about.
    if (info.OutputType != otIB || info.UseExisting || info.DeleteExisting || firebird::isServerName(info.IBFileName)) {
        return;
    }
    std::error_code ec;
    // An error while checking counts as no file.
    if (!std::filesystem::exists(info.IBFileName, ec)) {
        return;
    }
    std::optional<TRecordedRun> recorded;
    try {
        recorded = ReadRecordedRun(info);
    } catch (const Exception&) {
        // Not readable as a database of ours: the general refusal below stands.
    }
    // The same settings digest means this script's own unfinished run (EUnfinishedRun); a record
    // with another digest means another script's (EResumeRefused); a file with no readable record
    // gets the plain refusal. runCommand exits with 2 for the first two.
    if (recorded && recorded->digest == SettingsDigest(info)) {
        const TKeptWork kept = DescribeKeptWork(info, *recorded);
        throw EUnfinishedRun("The target database " + info.IBFileName +
                             " holds part of this same migration, from a run that did not finish (" +
                             std::to_string(kept.complete.size()) +
                             " tables complete): running it again would load its rows twice. Nothing was changed.");
    }
    if (recorded) {
        throw EResumeRefused("The target database " + info.IBFileName +
                             " holds part of the migration of another script, from a run that did not finish. "
                             "Nothing was changed. Run with --replace to start over with this script.");
    }
    throw Exception("The target database " + info.IBFileName +
                    " exists already: run with --replace to replace it, or with --set UseExisting=True to "
                    "migrate into it");
}

std::string signalName(int number) {
    // SIGINT and SIGTERM by name; any other number as "signal N".
    return number == SIGINT ? "SIGINT" : number == SIGTERM ? "SIGTERM" : "signal " + std::to_string(number);
}

std::string secondsText(double seconds) {
    char text[32];
    // Two decimals: 3.14159 seconds prints as "3.14".
    std::snprintf(text, sizeof text, "%.2f", seconds);
    return text;
}

// A row of the summary: the table name and four right-aligned columns.
std::string summaryLine(const std::string& table, const std::string& read, const std::string& written,
                        const std::string& failed, const std::string& seconds, size_t nameWidth) {
    char numbers[96];
    // Columns of 12, 12, 10 and 9 characters, right-aligned, each preceded by two blanks.
    std::snprintf(numbers, sizeof numbers, "  %12s  %12s  %10s  %9s", read.c_str(), written.c_str(), failed.c_str(),
                  seconds.c_str());
    std::string line = table;
    // Padded by UTF-8 length so names with multibyte letters line up; a name longer than nameWidth
    // gets no padding and is not cut.
    line.append(nameWidth > utf8Length(table) ? nameWidth - utf8Length(table) : 0, ' ');
    return line + numbers;
}

// References to objects in runCommand: a summary must not outlive the info, outcome and display it
// is built from; signal is 0 when none stopped the run.
struct RunSummary {
    const TConvertInfo& info;
    const TMigrationOutcome& outcome;
    const RunDisplay& display;
    int signal;
    int status;
    std::string reportFile;  // empty when no report file was written
};

void printSummary(std::ostream& out, const RunSummary& s) {
    const auto& results = s.outcome.tables;
    if (!results.empty()) {
        // 5 is the width of "Table" and "Total"; names are measured as they are printed, after
        // terminalText.
        size_t width = 5;
        for (const auto& r : results) {
            width = std::max(width, utf8Length(terminalText(r.table)));
        }
        out << summaryLine("Table", "rows read", "rows written", "rows failed", "seconds", width) << "\n";
        TTableResult total;
        for (const auto& r : results) {
            std::string failed = std::to_string(r.rowsFailed);
            // A failed table or a kept one is marked in the failed column; the totals still add
            // their counts, kept ones included.
            if (r.tableFailed) {
                failed += " (table failed)";
            } else if (r.kept) {
                failed += " (kept)";  // loaded completely by the run this one resumed
            }
            out << summaryLine(terminalText(r.table), std::to_string(r.rowsRead), std::to_string(r.rowsWritten), failed,
                               secondsText(r.seconds), width)
                << "\n";
            total.rowsRead += r.rowsRead;
            total.rowsWritten += r.rowsWritten;
            total.rowsFailed += r.rowsFailed;
            total.seconds += r.seconds;
        }
        out << summaryLine("Total", std::to_string(total.rowsRead), std::to_string(total.rowsWritten),
                           std::to_string(total.rowsFailed), secondsText(total.seconds), width)
            << "\n";
        out << "A table's seconds cover moving its rows; its indexes, keys and triggers are in the stages below.\n";
    }
    // The stages line appears only when the display timed at least one stage.
    if (!s.display.stageSeconds().empty()) {
        out << "Stages:";
        const char* separator = " ";
        for (const auto& [stage, seconds] : s.display.stageSeconds()) {
            out << separator << RunStageName(stage) << " " << secondsText(seconds) << "s";
            separator = ", ";
        }
        out << "; whole run " << secondsText(s.display.totalSeconds()) << "s\n";
    }
    if (const auto& stop = s.outcome.stopped) {
        out << "Stopped by " << signalName(s.signal) << " in the stage " << RunStageName(stop->stage);
        if (!stop->table.empty()) {
            out << " at table " << terminalText(stop->table) << " after " << stop->rowsCommitted << " committed rows";
        }
        // Also printed for a stop outside any table, without the table part.
        out << ": the open batch was rolled back; what was committed stays in the target.\n";
    }
}

// Where the rows that failed are kept and how to load them, when the run left them there.
void printRejectsNote(std::ostream& out, const std::filesystem::path& rejects) {
    std::error_code ec;
    // Shown only when the rejects folder holds its load script; an error while checking counts as
    // absent.
    if (!rejects.empty() && std::filesystem::exists(rejects / TRejectFiles::kLoadScriptName, ec)) {
        out << "The rows that failed are kept in " << terminalText(rejects.string())
            << ": fix them there, then load them with: tessel-cli run "
            << terminalText(shellWord((rejects / TRejectFiles::kLoadScriptName).string())) << "\n";
    }
}

std::string keptTableList(const std::vector<TKeptTable>& tables) {
    std::string text;
    for (const auto& t : tables) {
        // Gives "A (10 rows), B (3 rows)".
        text += (text.empty() ? "" : ", ") + terminalText(t.table) + " (" + std::to_string(t.rows) + " rows)";
    }
    return text;
}

// What a run that did not finish left in its target, and the commands that go on from there.
void printKept(std::ostream& out, const TKeptWork& kept, const std::string& target, const std::string& script) {
    // Lists complete, cut and unloaded tables and the stages not run, then the two commands that
    // go on.
    out << "In the target " << terminalText(target) << ":\n";
    out << "  tables complete: " << (kept.complete.empty() ? "none" : keptTableList(kept.complete)) << "\n";
    if (kept.cut) {
        out << "  table cut: " << terminalText(kept.cut->table) << " with " << kept.cut->rows
            << " committed rows (emptied and loaded again on resume)\n";
    }
    if (!kept.notLoaded.empty()) {
        std::string names;
        for (const auto& n : kept.notLoaded) {
            names += (names.empty() ? "" : ", ") + terminalText(n);
        }
        out << "  tables not loaded: " << names << "\n";
    }
    std::string stages;
    for (TRunStage stage : kept.stagesNotRun) {
        stages += (stages.empty() ? "" : ", ") + std::string(RunStageName(stage));
    }
    out << "  stages not run: " << (stages.empty() ? "none" : stages) << "\n";
    out << nextCommands(script);
}

// The run's one JSON document; `verification` is the verification's own document when --verify ran.
void writeJson(std::ostream& out, const std::string& script, const RunSummary& s,
               const std::string* verification = nullptr) {
    const TMigrationOutcome& o = s.outcome;
    JsonWriter json(out);
    json.beginObject();
    json.key("script").value(script);
    // Checked in this order: a stop wins over a failure, and "completed" needs both no errors and
    // no report file, which a resumed run's kept report counts as.
    json.key("status").value(o.stopped                                   ? "stopped"
                             : o.failure                                 ? "failed"
                             : o.errorCount == 0 && s.reportFile.empty() ? "completed"
                                                                         : "completed with errors");
    json.key("exitStatus").value(int64_t{s.status});
    json.key("tables").beginArray();
    for (const auto& r : o.tables) {
        // Only the last table result is marked stopped, and only when the stop named a table.
        const bool stoppedHere = o.stopped && !o.stopped->table.empty() && &r == &o.tables.back();
        json.beginObject();
        json.key("source").value(SourceNameOfPumpTable(r.table));
        json.key("target").value(storedTargetName(s.info, r.targetTable));
        json.key("rowsRead").value(r.rowsRead);
        json.key("rowsWritten").value(r.rowsWritten);
        json.key("rowsFailed").value(r.rowsFailed);
        json.key("seconds").value(r.seconds);
        // A stop wins over kept, which wins over a failed table, which wins over failed rows.
        json.key("status").value(stoppedHere     ? "stopped"
                                 : r.kept        ? "kept"
                                 : r.tableFailed ? "table failed"
                                 : r.rowsFailed  ? "rows failed"
                                                 : "ok");
        json.endObject();
    }
    json.endArray();
    json.key("stages").beginArray();
    for (const auto& [stage, seconds] : s.display.stageSeconds()) {
        json.beginObject().key("stage").value(RunStageName(stage)).key("seconds").value(seconds).endObject();
    }
    json.endArray();
    json.key("seconds").value(s.display.totalSeconds());
    json.key("errors").beginArray();
    for (const auto& e : o.errors) {
        json.beginObject().key("kind").value(e.kind).key("table").value(e.table);
        json.key("row").value(e.row).key("message").value(e.message).endObject();
    }
    json.endArray();
    json.key("failure");
    if (o.failure) {
        json.beginObject().key("kind").value(o.failure->kind).key("message").value(o.failure->message).endObject();
    } else {
        json.null();
    }
    json.key("stopped");
    if (o.stopped) {
        json.beginObject().key("stage").value(RunStageName(o.stopped->stage)).key("table").value(o.stopped->table);
        json.key("rowsCommitted").value(o.stopped->rowsCommitted).key("signal").value(signalName(s.signal));
        json.endObject();
    } else {
        json.null();
    }
    json.key("kept");
    if (o.kept) {
        json.beginObject().key("complete").beginArray();
        for (const auto& t : o.kept->complete) {
            json.beginObject().key("table").value(t.table).key("rows").value(t.rows).endObject();
        }
        json.endArray().key("cut");
        if (o.kept->cut) {
            json.beginObject().key("table").value(o.kept->cut->table).key("rows").value(o.kept->cut->rows).endObject();
        } else {
            json.null();
        }
        json.key("notLoaded").beginArray();
        for (const auto& n : o.kept->notLoaded) {
            json.value(n);
        }
        json.endArray().key("stagesNotRun").beginArray();
        for (TRunStage stage : o.kept->stagesNotRun) {
            json.value(RunStageName(stage));
        }
        json.endArray();
        // The same shell-quoted commands that printKept shows, for a caller to run.
        json.key("resume").value("tessel-cli run --resume " + shellWord(script));
        json.key("replace").value("tessel-cli run --replace " + shellWord(script));
        json.endObject();
    } else {
        json.null();
    }
    json.key("errorReport");
    if (s.reportFile.empty()) {
        json.null();
    } else {
        json.value(s.reportFile);
    }
    if (o.failure) {
        // The same member every command's failure document has.
        json.key("error").beginObject().key("kind").value(o.failure->kind);
        json.key("message").value(o.failure->message).endObject();
    }
    json.key("verification");
    if (verification) {
        // The verification's own document is inserted as it stands, not as a string.
        json.json(*verification);
    } else {
        json.null();
    }
    json.endObject();
    out << "\n";
}

// The settings that shape the scripts: a --set of one of them makes the file's scripts stale for this run.
bool shapesScripts(std::string_view key) {
    // Matched without regard to case, so "usedialect3" counts as UseDialect3.
    static constexpr std::string_view kShaping[] = {
        "CreateGUIDDomain",       "ExtendedMapping",  "Libraries",    "MapMethods",
        "MigrateAutoNumber",      "RestrictToTables", "SkipMetadata", "SkipTriggers",
        "SourceConnectionString", "UseDialect3",
    };
    return std::any_of(std::begin(kShaping), std::end(kShaping),
                       [key](std::string_view k) { return equalsIgnoreCase(k, key); });
}

// The keys of the --set options that shape the scripts, as a list for a message ("" for none).
std::string shapingKeys(const std::vector<std::string>& sets) {
    std::string keys;
    for (const auto& set : sets) {
        // The key is the text before the first '=', trimmed, or the whole text when there is none:
        // " UseDialect3 =True" gives "UseDialect3".
        const std::string key = trim(std::string_view(set).substr(0, set.find('=')));
        if (shapesScripts(key)) {
            keys += (keys.empty() ? "" : ", ") + key;
        }
    }
    return keys;
}

// A --set that shapes the scripts generates them again from the file's settings, so that the run does what
// the option says. Scripts edited by hand would be lost that way: when the file's scripts are not what its
// own settings generate, the run is refused and nothing changes.
void regenerateForSets(TConvertInfo& info, const RunOptions& o, RunDisplay& display, std::ostream& err) {
    const std::string keys = shapingKeys(o.sets);
    // A file without scripts gets them generated by prepare anyway, so there is nothing to
    // compare.
    if (keys.empty() || info.Scripts().empty()) {
        return;
    }
    if (o.script == "-") {
        // Standard input was read already and cannot be read again for the comparison.
        throw UsageError("--set " + keys +
                         " changes how the scripts are generated: give the script file by its name (not \"-\"), so "
                         "that its scripts can be compared with those its settings generate");
    }
    display.feedback("--set " + keys +
                     " changes the scripts: comparing the file's scripts with those its settings "
                     "generate.");
    // Loads the file again without the --set values, so its scripts are compared with what its own
    // settings generate.
    TConvertInfo plain(entry::nameMapOptionsForConsole(err));
    plain.LoadScriptFile(o.script);
    plain.GenerateScripts();
    const auto same = [](const TScript& a, const TScript& b) { return a.tag == b.tag && a.lines == b.lines; };
    const auto& edited = info.Scripts();
    // Both count and order must match, each script by tag and lines.
    if (plain.Scripts().size() != edited.size() ||
        !std::equal(edited.begin(), edited.end(), plain.Scripts().begin(), same)) {
        throw UsageError("--set " + keys + " changes how the scripts are generated, but the scripts of " + o.script +
                         " were edited by hand (they differ from what its settings generate): generating them "
                         "again would lose the edits. Nothing was run. Change the setting in the file and edit the "
                         "scripts there, or make a new file with \"tessel-cli generate " +
                         shellWord(o.script) + " NEW.tessel.sql --set KEY=VALUE\".");
    }
    display.feedback("--set " + keys +
                     ": generating the scripts again from the file's settings for this run (the "
                     "file stays as it is).");
    // Set before generating so that its messages reach the display; display lives in runCommand
    // beside info.
    info.OnScriptingFeedback = [&display](const std::string& text) { display.feedback(text); };
    info.GenerateScripts();
}

// Loads the script (standard input for "-"), applies the command's settings and makes sure there is
// something to run.
void prepare(TConvertInfo& info, const RunOptions& o, std::istream& in, RunDisplay& display, std::ostream& err) {
    // The --set values and the password are applied while loading, before anything below reads the
    // settings.
    loadScriptFile(info, o.script, o.sets, o.passwordFromInput, in);
    if (o.replace) {
        // Lets checkTargetIsFree pass over an existing target, which the run then deletes.
        info.DeleteExisting = true;
        info.UseExisting = false;
    }
    if (info.Scripts().empty()) {
        // A file of settings only (tessel-cli init --settings-only): the scripts are made from the source now.
        display.feedback("The script file holds no scripts: generating them from the source.");
        info.OnScriptingFeedback = [&display](const std::string& text) { display.feedback(text); };
        info.GenerateScripts();
    } else {
        regenerateForSets(info, o, display, err);
    }
    if (o.resume && info.OutputType != otIB) {
        throw UsageError(
            "--resume goes on with a run into a database: this script writes an SQL file, which is "
            "written whole each time");
    }
    // A resumed run goes on in the target it finds, so the check is left out.
    if (!o.resume) {
        checkTargetIsFree(info);
    }
    if (o.script != "-") {
        RefuseOutputOver(info, o.script, "the script file");
    }
    if (o.jobs) {
        // --jobs overrides the script's own setting for this run only.
        info.ParallelTables = *o.jobs;
    }
}

}  // namespace

std::string runUsageText() {
    return commandHelpText(*findCommand("run"));
}

int runCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    // Checked before parsing, so help works even when the other arguments are wrong.
    if (asksForHelp(args)) {
        out << runUsageText();
        return kExitOk;
    }
    RunOptions options;
    try {
        options = parseOptions(args);
    } catch (const UsageError& e) {
        // The options are not parsed, so asksForJson reads the raw arguments to choose the
        // failure's form.
        return reportFailure(out, err, "run", e, kExitUsage, asksForJson(args));
    }
    if (options.help) {
        out << runUsageText();
        return kExitOk;
    }
    if (options.errorFile.empty() && options.script != "-") {
        // A named script gets its report path by default; "-" has none, so without --errors its
        // entries go to standard error.
        options.errorFile = ErrorReportPath(options.script).string();
    }

    const ProgressMode mode = progressMode(options, err);
    TConvertInfo info(entry::nameMapOptionsForConsole(err));
    RunDisplay display(err, mode, options.verbose, info, terminalWidth());
    TMigrationOutcome outcome;
    int signal = 0;
    std::filesystem::path rejects;
    try {
        prepare(info, options, in, display, err);
        // Made after prepare, so the signals are watched during the migration itself; each new
        // stage rearms them.
        StopSignals signals;
        TRunControl control;
        control.progress.onStage = [&display, &signals](TRunStage stage) {
            signals.rearm();
            display.stage(stage);
        };
        control.progress.onTable = [&display](const TTableProgress& table) { display.table(table); };
        control.stop = signals.token();
        // Rows are counted only for terminal progress, and not with --no-count.
        control.countRows = options.count && mode == ProgressMode::Terminal;
        control.errorReportFile = options.errorFile;
        rejects = options.script != "-" ? RejectsFolderFor(options.script) : RejectsFolderWithoutScript(info);
        control.rejectsFolder = rejects.string();
        control.resume = options.resume;
        TMigrationManager manager;
        manager.OnFeedback = [&display](const std::string& text) { display.feedback(text); };
        outcome = manager.Execute(info, control);
        // Read after the run: 0 when no signal stopped it.
        signal = signals.signal();
    } catch (const UsageError& e) {
        // Wrong settings found while preparing exit at once with 2.
        return reportFailure(out, err, "run", e, kExitUsage, options.json);
    } catch (const Exception& e) {
        // Any other failure is kept in the outcome and reported like a failed run, so a summary
        // and a status still follow.
        outcome.failure = TRunFailure{e.kindName(), e.message()};
    } catch (const std::exception& e) {
        outcome.failure = TRunFailure{FailureKindName(e), e.what()};
    }
    display.finish();
    // A refusal to resume, or to migrate again into a target that holds part of a migration, changed nothing:
    // like wrong arguments, it exits with 2.
    const bool unfinished = outcome.failure && outcome.failure->kind == "EUnfinishedRun";
    const bool refused = unfinished || (outcome.failure && outcome.failure->kind == "EResumeRefused");

    // The run wrote its entries to the report file as they came; the failure that ended it comes last.
    const bool streamed = !options.errorFile.empty() && outcome.errorCount > 0;
    std::vector<std::string> report = streamed ? std::vector<std::string>() : outcome.reportLines();
    int status = kExitOk;
    if (outcome.failure) {
        const std::string text =
            withLoginHint(describe(outcome.failure->kind, outcome.failure->message), info.IBFileName, info.IBUserName);
        // The failure ends the report after a separator line.
        report.insert(report.end(), {"------", text, " "});
        err << "tessel-cli run: " << terminalText(text) << "\n";
    }
    // A refusal ran nothing: no report is written or removed, and only the JSON document or the
    // next commands follow.
    if (refused) {
        if (unfinished && !options.json) {
            err << nextCommands(options.script);
        }
        // Nothing ran: the report of the run before, if any, stays as it was.
        if (options.json) {
            RunSummary summary{info, outcome, display, signal, kExitUsage, {}};
            writeJson(info.OutputType == otText && info.OutputFileName == kStandardOutputName ? err : out,
                      options.script, summary);
        }
        return kExitUsage;
    }
    // The failure counts as one more entry: 3 row errors and a failure make 4.
    const int64_t entries = outcome.errorCount + (outcome.failure ? 1 : 0);
    // A resumed run whose report holds the entries of the run it resumes (rows of the tables it kept among
    // them) did not migrate everything, even when nothing of its own failed.
    const bool earlier = outcome.earlierReport && !options.errorFile.empty();
    if (outcome.stopped) {
        // 128 plus the signal's number: SIGINT (2) gives 130 and SIGTERM (15) 143; a stop with no
        // signal counts as failed.
        status = signal != 0 ? 128 + signal : kExitFailed;
    } else if (refused) {
        status = kExitUsage;
    } else if (entries > 0 || earlier) {
        status = kExitFailed;
    }

    // The SQL file on standard output keeps it to itself: the summary goes to standard error then.
    std::ostream& summaryOut = info.OutputType == otText && info.OutputFileName == kStandardOutputName ? err : out;
    RunSummary summary{info, outcome, display, signal, status, {}};
    if (entries > 0) {
        const char* noun = entries == 1 ? " error" : " errors";
        // Streamed entries are in the file already, so they count as written.
        bool written = streamed;
        if (!options.errorFile.empty() && !report.empty()) {
            try {
                // Appending keeps what the file holds; when it holds only the resumed run's
                // report, ResumedReportLine marks where this run's entries begin.
                if (streamed || earlier) {
                    if (!streamed) {
                        appendLine(options.errorFile, ResumedReportLine());
                    }
                    for (const auto& line : report) {
                        appendLine(options.errorFile, line);
                    }
                } else {
                    // A fresh report replaces any file left before.
                    writeLines(options.errorFile, report);
                }
                written = true;
            } catch (const std::exception& e) {
                // When the report cannot be written, the entries are printed on standard error
                // instead.
                written = false;
                err << "tessel-cli run: the error report could not be written: " << describe(e) << "\n";
            }
        }
        if (written) {
            summary.reportFile = options.errorFile;
        } else {
            for (const auto& line : outcome.reportLines()) {
                err << terminalText(line) << "\n";
            }
            for (const auto& line : report) {
                err << terminalText(line) << "\n";
            }
        }
        if (!options.json) {
            printSummary(summaryOut, summary);
            // The count of errors stays the last line, so that a run that failed rows ends saying so.
            printRejectsNote(summaryOut, rejects);
            // For 1 entry: "1 error reported in FILE".
            summaryOut << entries << noun
                       << (written ? " reported in " + terminalText(options.errorFile) : " reported above")
                       << (written && earlier ? ", after those of the run this one resumed" : "") << "\n";
        }
    } else if (earlier) {
        // The report of the run this one resumed stays: its entries are still true of what this run kept.
        summary.reportFile = options.errorFile;
        if (!options.json) {
            printSummary(summaryOut, summary);
            printRejectsNote(summaryOut, rejects);
            summaryOut << "No new errors; the errors of the run this one resumed are reported in "
                       << terminalText(options.errorFile) << "\n";
        }
    } else {
        // A report left by an earlier run of the same script would tell of errors this run did not have.
        if (!options.errorFile.empty()) {
            std::error_code ec;
            // An error, such as there being no file, is ignored.
            std::filesystem::remove(options.errorFile, ec);
        }
        // --quiet silences the summary only here, when nothing failed.
        if (!options.json && !options.quiet) {
            printSummary(summaryOut, summary);
            summaryOut << "No errors.\n";
        }
    }
    if (outcome.kept && !options.json) {
        printKept(summaryOut, *outcome.kept, info.IBFileName, options.script);
    }
    std::optional<std::string> verification;
    // Verification only follows a database run that neither failed nor was stopped.
    if (options.verify && !outcome.failure && !outcome.stopped && info.OutputType == otIB) {
        std::string document;
        const int verified = verifyAfterRun(info, options.quiet, out, err, options.json ? &document : nullptr);
        if (options.json) {
            verification = std::move(document);
        }
        // A failing verification's status replaces the run's; a passing one keeps it.
        status = verified == kExitOk ? status : verified;
        summary.status = status;
    }
    if (options.json) {
        // Written last so that it carries the verification and the final status.
        writeJson(summaryOut, options.script, summary, verification ? &*verification : nullptr);
    }
    out.flush();
    return status;
}

}  // namespace tessel::cli
