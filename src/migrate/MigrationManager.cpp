#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/Format.h"
#include "core/Strings.h"
#include "firebird/Database.h"
#include "firebird/DatabaseFile.h"
#include "firebird/Query.h"
#include "firebird/ServerName.h"
#include "firebird/Transaction.h"
#include "migrate/DataPump.h"
#include "migrate/MigrationUnit.h"
#include "migrate/ParallelPump.h"
#include "migrate/RowText.h"
#include "migrate/Run.h"
#include "migrate/SqlFileWriter.h"
#include "migrate/TargetProgress.h"

namespace tessel {

namespace {

// The character set the target is created and connected with. A character set name goes into a statement as it
// stands, so it must be a plain name. Without one the target gets UTF8: every source hands its text over as
// UTF-8 here, and under NONE a VARCHAR(n) would count bytes, failing rows whose n characters are not all ASCII.
std::string targetCharSet(const TConvertInfo& ci) {
    if (ci.CharSet.empty()) {
        return firebird::kConnectionCharSet;
    }
    for (char c : ci.CharSet) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) {
            throw Exception(Format("The character set name \"%s\" is not valid", ci.CharSet));
        }
    }
    return ci.CharSet;
}

// The statement stages in their order around the data stage: the progress text (none for domains) and the stage.
constexpr std::array kStagesBeforeData{
    StageStep{"Declaring UDFs...", TRunStage::Udfs},
    StageStep{nullptr, TRunStage::Domains},
    StageStep{"Creating tables...", TRunStage::Tables},
};
constexpr std::array kStagesAfterData{
    StageStep{"Creating indexes...", TRunStage::Indexes},
    StageStep{"Creating checks...", TRunStage::Checks},
    StageStep{"Creating generators...", TRunStage::Generators},
    StageStep{"Initializing generators...", TRunStage::GeneratorValues},
    StageStep{"Creating triggers...", TRunStage::Triggers},
    StageStep{"Creating keys...", TRunStage::Keys},
};

// Lists the source's tables (which reads the source for real: some sources open lazily) and fails naming the
// first table a pump script reads that the source lacks. Run before an existing target is deleted, so that a
// source that opens but is not the one the scripts were made from leaves the target as it was.
void checkSourceHasPumpTables(const TConvertInfo& info, source::Connection& connection) {
    std::vector<std::string> tables;
    for (auto rows = connection.tables(); !rows->eof(); rows->moveNext()) {
        tables.push_back(rows->field("TABLE_NAME").value.toText());
    }
    for (const TScript& script : info.Scripts()) {
        if (script.tag.compare(0, kPumpTag.size(), kPumpTag) != 0) {
            continue;
        }
        const std::string table = PumpSourceName(script.tag);
        if (std::none_of(tables.begin(), tables.end(),
                         [&](const std::string& t) { return equalsIgnoreCase(t, table); })) {
            throw Exception(
                Format("The source has no table \"%s\"; nothing was done to the target %s", table, info.IBFileName));
        }
    }
}

// Drops the database a server holds under the target's name, so that it can be made anew.
void dropServerDatabase(const TConvertInfo& ci) {
    firebird::Database existing;
    existing.setName(ci.IBFileName);
    existing.params() = {"user_name=" + ci.IBUserName, "password=" + ci.IBPassword};
    try {
        existing.connect();
    } catch (const Exception&) {
        return;  // nothing to drop, or nothing we may reach: the creation reports the server's reason
    }
    existing.dropDatabase();
}

// Whether the run makes the target itself. Only such a database is loaded with forced writes off: should the
// machine lose power during the load, what is lost is a database that the run makes anew, never one that was
// there before.
bool runCreatesTarget(const TConvertInfo& ci, bool resume) {
    return ci.OutputType == otIB && !ci.UseExisting && !resume;
}

// A connection to the target on an attachment of its own, for reading it before the run writes.
std::unique_ptr<firebird::Database> probeTarget(const TConvertInfo& ci) {
    auto db = std::make_unique<firebird::Database>();
    db->setName(ci.IBFileName);
    db->params() = {"user_name=" + ci.IBUserName, "password=" + ci.IBPassword,
                    std::string("lc_ctype=") + firebird::kConnectionCharSet};
    db->setSqlDialect(ci.UseDialect3 ? 3 : 1);
    db->connect();
    return db;
}

int64_t targetRowCount(firebird::Database& db, const std::string& quotedTable) {
    firebird::Transaction transaction(db);
    transaction.start();
    firebird::Query query(db, transaction);
    query.setSql("SELECT COUNT(*) FROM " + quotedTable);
    query.execute();
    const int64_t rows = query.fetch() ? std::stoll(query.asText(0)) : 0;
    query.close();
    transaction.commit();
    return rows;
}

// Reads what the unfinished run left and checks that this run may go on with it; nothing is written. Refused:
// a target without records (never begun by a run, or finished), one of another script, one whose complete
// tables no longer hold the rows recorded for them.
TRecordedRun checkResumable(const TConvertInfo& ci) {
    if (ci.OutputType != otIB) {
        throw EResumeRefused("Only a run into a database can be resumed: an SQL file is written whole each time");
    }
    if (!firebird::isServerName(ci.IBFileName) &&
        firebird::inspectDatabasePath(ci.IBFileName) == firebird::PathKind::Missing) {
        throw EResumeRefused(Format("The target %s does not exist: there is no run to resume", ci.IBFileName));
    }
    std::optional<TRecordedRun> recorded;
    try {
        recorded = ReadRecordedRun(ci);
    } catch (const Exception& e) {
        throw EResumeRefused(
            Format("The target %s could not be read to resume its run: %s", ci.IBFileName, e.message()));
    }
    if (!recorded) {
        throw EResumeRefused(
            Format("The target %s holds no unfinished run to resume: its run finished, or it was not made by a "
                   "run of this program. Nothing was changed.",
                   ci.IBFileName));
    }
    if (recorded->digest != SettingsDigest(ci)) {
        throw EResumeRefused(
            Format("The target %s holds an unfinished run of another script (its settings or scripts differ from "
                   "these). Nothing was changed; run with --replace to start over with this script.",
                   ci.IBFileName));
    }
    auto db = probeTarget(ci);
    const auto& scripts = ci.Scripts();
    for (const TRecordedTable& table : recorded->tables) {
        if (!table.complete || table.script < 0 || static_cast<size_t>(table.script) >= scripts.size()) {
            continue;
        }
        const std::string& tag = scripts[static_cast<size_t>(table.script)].tag;
        const std::string quoted = QuotedTargetTable(ci, PumpSourceName(tag));
        int64_t rows = 0;
        try {
            rows = targetRowCount(*db, quoted);
        } catch (const Exception& e) {
            throw EResumeRefused(
                Format("The complete table %s could not be counted in the target: %s. Nothing was "
                       "changed; run with --replace to start over.",
                       table.name, e.message()));
        }
        if (rows != table.rows) {
            throw EResumeRefused(
                Format("The table %s was loaded completely with %d rows, but the target now holds %d: it was changed "
                       "since the run stopped. Nothing was changed; run with --replace to start over.",
                       table.name, table.rows, rows));
        }
    }
    db->disconnect();
    return *recorded;
}

// A fresh run into an existing target that holds part of a migration would load its rows a second time.
void refuseUnfinishedRun(const TConvertInfo& ci, const std::string& digest) {
    std::optional<TRecordedRun> recorded = ReadRecordedRun(ci);
    if (!recorded) {
        return;
    }
    if (recorded->digest == digest) {
        throw EUnfinishedRun(
            Format("The target %s holds part of this same migration, from a run that did not finish: migrating into it "
                   "again would load its rows twice. Nothing was changed; resume that run to finish it, or replace the "
                   "target to start over.",
                   ci.IBFileName));
    }
    throw EResumeRefused(
        Format("The target %s holds part of the migration of another script, from a run that did not finish. Nothing "
               "was changed; replace the target (--replace) to start over with this script.",
               ci.IBFileName));
}

// The records' table is the run's own: a script that makes a table of that name would collide with it.
void refuseProgressTableName(const TConvertInfo& ci) {
    for (const TScript& script : ci.Scripts()) {
        if (script.tag.compare(0, kPumpTag.size(), kPumpTag) == 0 &&
            equalsIgnoreCase(ci.KnownTableName(PumpSourceName(script.tag)), kProgressTable)) {
            throw Exception(
                Format("The table %s is the name the run keeps its progress under: rename it in the "
                       "name map",
                       std::string(kProgressTable)));
        }
    }
}

// Turns forced writes on again in the target the run created, on an attachment of its own made after the run's
// own has gone. The engine writes what it holds when its last attachment goes; a file of this machine is then
// flushed to the disk as well, so that the run reports nothing before the database is safe.
void restoreForcedWrites(const TConvertInfo& ci) {
    firebird::Database db;
    db.setName(ci.IBFileName);
    db.params() = {"user_name=" + ci.IBUserName, "password=" + ci.IBPassword, "forced_writes=on"};
    db.connect();
    db.disconnect();
    if (!firebird::isServerName(ci.IBFileName)) {
        const int fd = ::open(ci.IBFileName.c_str(), O_RDONLY | O_CLOEXEC);
        const bool synced = fd >= 0 && ::fsync(fd) == 0;
        const int error = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        if (!synced) {
            throw Exception(Format("Flushing the database %s to the disk: %s", ci.IBFileName, std::strerror(error)));
        }
    }
}

// A run cut short at once (killed, or a second Ctrl-C) leaves the target it made with forced writes off. A later
// run into that database turns them on again before it writes, and says so.
void turnOnForcedWritesLeftOff(TRun& run) {
    const TConvertInfo& ci = run.info();
    bool on = true;
    {
        firebird::Database probe;
        probe.setName(ci.IBFileName);
        probe.params() = {"user_name=" + ci.IBUserName, "password=" + ci.IBPassword};
        probe.connect();
        on = probe.forcedWrites();
        probe.disconnect();
    }
    if (!on) {
        restoreForcedWrites(ci);
        run.feedback("Forced writes were off in the target database (a run into it was cut short): turned on.");
    }
}

}  // namespace

TMigrationManager::TMigrationManager() = default;

// The members go in reverse order: the statement and transaction before the database they belong to.
TMigrationManager::~TMigrationManager() = default;

TMigrationOutcome TMigrationManager::Execute(const TConvertInfo& info, const TRunControl& control) {
    TRun run(info, control, OnFeedback);
    m_recordsStarted = false;
    m_database = std::make_unique<firebird::Database>();
    m_transaction = std::make_unique<firebird::Transaction>(*m_database);
    m_query = std::make_unique<firebird::Query>(*m_database, *m_transaction);
    try {
        runStages(run);
    } catch (const TRunStopped&) {
        TStopPoint stop{run.stage(), "", 0};
        if (run.stage() == TRunStage::Data && !run.outcome().tables.empty()) {
            // The table the stop cut (the first in script order where several were loading side by side), else
            // the last one finished.
            const auto& tables = run.outcome().tables;
            const auto cut = std::find_if(tables.begin(), tables.end(), [](const TTableResult& t) { return t.cut; });
            const TTableResult& at = cut != tables.end() ? *cut : tables.back();
            stop.table = at.table;
            stop.rowsCommitted = at.rowsWritten;
        }
        run.outcome().stopped = stop;
    } catch (const Exception& e) {
        run.outcome().failure = TRunFailure{e.kindName(), e.message()};
    } catch (const std::exception& e) {
        run.outcome().failure = TRunFailure{FailureKindName(e), e.what()};
    }
    try {
        run.closeReport();
    } catch (const Exception& e) {
        if (!run.outcome().failure) {
            run.outcome().failure = TRunFailure{e.kindName(), e.message()};
        }
    }
    // A database run that did not finish says what it left for the next one, from the records in the target.
    const bool refused = run.outcome().failure && (run.outcome().failure->kind == "EResumeRefused" ||
                                                   run.outcome().failure->kind == "EUnfinishedRun");
    // Only a run that came as far as the records reads them: the target of one that failed before is left as it
    // was, not even opened.
    if (!run.outcome().completed() && !refused && m_recordsStarted) {
        try {
            m_recorder.reset();
            m_query.reset();
            m_transaction.reset();
            m_database.reset();
            std::optional<TRecordedRun> recorded = ReadRecordedRun(info);
            if (recorded && recorded->digest == SettingsDigest(info)) {
                run.outcome().kept = DescribeKeptWork(info, *recorded);
            }
        } catch (const Exception&) {
            // No target to read (it was never made): nothing was kept.
        }
    }
    // Nothing of this run is kept for the next one.
    m_recorder.reset();
    m_source.reset();
    m_query.reset();
    m_transaction.reset();
    m_database.reset();
    return std::move(run.outcome());
}

void TMigrationManager::runStages(TRun& run) {
    const TConvertInfo& info = run.info();
    // The source first: a source that cannot be opened or listed (a mistyped path) must fail the run before
    // an existing target is deleted.
    m_source = ConnectionOpener ? ConnectionOpener(info.SourceConnectionString)
                                : source::openConnection(info.SourceConnectionString);
    const bool resume = run.resuming();
    if (resume) {
        run.setResumed(checkResumable(info));
    }
    const bool created = runCreatesTarget(info, resume);
    // A run that resumes loads the database a run made as that run did; one the settings say was there before
    // (UseExisting) keeps its forced writes.
    m_loadsUnforced = created || (resume && !info.UseExisting);
    if (created) {
        std::error_code ec;
        if (info.DeleteExisting &&
            (firebird::isServerName(info.IBFileName) || std::filesystem::exists(info.IBFileName, ec))) {
            checkSourceHasPumpTables(info, *m_source);
        }
        createTargetDatabase(run);
    }
    try {
        openConnections(run);
        if (!run.textOutput()) {
            startRecords(run);
        }
        for (const StageStep& step : kStagesBeforeData) {
            runStage(run, step);
        }
        run.enterStage(TRunStage::Data);
        if (run.textOutput()) {
            TDataPump(run, *m_source, *m_writer).Run();
        } else {
            recordPosition(run, TRunStage::Data, 0);
            if (info.ParallelTables > 1) {
                loadTablesSideBySide(run);
            } else {
                TDataPump(run, *m_source, *m_transaction, *m_query).Run();
            }
            recordPosition(run, kStagesAfterData.front().stage, 0);
        }
        for (const StageStep& step : kStagesAfterData) {
            runStage(run, step);
        }
    } catch (...) {
        m_writer.reset();  // a run that did not finish leaves no SQL file that looks complete
        try {
            closeConnections(run);
        } catch (...) {
            // The failure or stop that ended the stages is the one to report.
        }
        if (m_loadsUnforced) {
            try {
                restoreForcedWrites(info);
            } catch (...) {
                // As above: the database was made by this run and holds only part of the load.
            }
        }
        throw;
    }
    closeConnections(run);
    if (!run.textOutput()) {
        // Finished: nothing is left to resume. Dropped on an attachment of its own, once the run's own (whose
        // statements used the table) has gone.
        auto db = probeTarget(info);
        firebird::Transaction transaction(*db);
        TProgressRecorder(*db, transaction).drop();
        db->disconnect();
    }
    if (m_loadsUnforced) {
        restoreForcedWrites(info);
    }
    run.enterStage(TRunStage::Finished);
}

void TMigrationManager::startRecords(TRun& run) {
    const TConvertInfo& ci = run.info();
    m_recorder = std::make_unique<TProgressRecorder>(*m_database, *m_transaction);
    if (!run.resuming()) {
        refuseProgressTableName(ci);
        const std::string digest = SettingsDigest(ci);
        if (!runCreatesTarget(ci, false)) {
            const bool found = m_recorder->exists();
            m_transaction->commit();
            if (found) {
                refuseUnfinishedRun(ci, digest);
            }
        }
        m_recorder->create(digest);
        run.removeEarlierRecords();
    }
    run.setRecorder(m_recorder.get());
    m_recordsStarted = true;
}

void TMigrationManager::recordPosition(TRun& run, TRunStage stage, int64_t statementsDone) {
    const auto& resumed = run.resumed();
    if (m_recorder == nullptr || (resumed && (stage < resumed->stage ||
                                              (stage == resumed->stage && statementsDone < resumed->statementsDone)))) {
        return;  // the run this one resumes got further: its record stands
    }
    m_recorder->position(stage, statementsDone);
    m_transaction->commit();
}

void TMigrationManager::createTargetDatabase(TRun& run) {
    const TConvertInfo& ci = run.info();
    run.enterStage(TRunStage::CreatingDatabase);
    run.feedback("Creating InterBase database...");
    std::error_code ec;
    // A server name is no local path: no file or folder here may be removed or made for it; the server drops
    // its own database.
    const bool onServer = firebird::isServerName(ci.IBFileName);
    if (ci.DeleteExisting && onServer) {
        dropServerDatabase(ci);
    } else if (ci.DeleteExisting) {
        firebird::removeDatabaseFile(ci.IBFileName);
    } else if (!onServer && firebird::inspectDatabasePath(ci.IBFileName) == firebird::PathKind::SymbolicLink) {
        // The engine would make the new database wherever the link points.
        throw Exception(
            Format("The target %s is a symbolic link: no database is made through it. Name the "
                   "database file itself.",
                   ci.IBFileName));
    }
    m_database->setName(ci.IBFileName);
    auto& params = m_database->params();
    params.clear();
    params.push_back("USER " + SqlLiteral(ci.IBUserName));
    params.push_back("PASSWORD " + SqlLiteral(ci.IBPassword));
    params.push_back("PAGE_SIZE = 4096");
    params.push_back("DEFAULT CHARACTER SET " + targetCharSet(ci));
    m_database->setSqlDialect(ci.UseDialect3 ? 3 : 1);
    if (!onServer) {
        std::filesystem::path folder = std::filesystem::path(ci.IBFileName).parent_path();
        if (!folder.empty() && !std::filesystem::exists(folder, ec)) {
            std::filesystem::create_directories(folder, ec);
            if (ec) {
                throw Exception(
                    Format("Cannot create the folder %s for the database: %s", folder.string(), ec.message()));
            }
        }
    }
    m_database->createDatabase();
    m_database->disconnect();
    params.clear();
}

void TMigrationManager::openConnections(TRun& run) {
    const TConvertInfo& ci = run.info();
    run.enterStage(TRunStage::Connecting);
    run.feedback("Connecting to databases...");
    if (run.textOutput()) {
        m_writer = std::make_unique<TSqlFileWriter>(run, ci.OutputFileName, targetCharSet(ci));
    } else {
        if (!m_loadsUnforced) {
            turnOnForcedWritesLeftOff(run);
        }
        m_database->setSqlDialect(ci.UseDialect3 ? 3 : 1);
        m_database->setName(ci.IBFileName);
        auto& params = m_database->params();
        params.clear();
        params.push_back("user_name=" + ci.IBUserName);
        params.push_back("password=" + ci.IBPassword);
        // The database's own character set (targetCharSet) is not the connection's: every value the pump
        // binds is UTF-8 text, which a WIN1252 connection would store byte by byte as other characters.
        params.push_back(std::string("lc_ctype=") + firebird::kConnectionCharSet);
        if (m_loadsUnforced) {
            // The engine then leaves the pages to the system to write, instead of waiting for the disk after
            // every commit; turned on again before the run ends, however it ends.
            params.push_back("forced_writes=off");
        }
        m_database->onDialectDowngradeWarning = [] { throw EDialectDowngrade(); };
        m_database->connect();
    }
}

void TMigrationManager::loadTablesSideBySide(TRun& run) {
    const TConvertInfo& info = run.info();
    auto openSource = [this, &info] {
        return ConnectionOpener ? ConnectionOpener(info.SourceConnectionString)
                                : source::openConnection(info.SourceConnectionString);
    };
    // Each lane attaches as the run's own attachment did: the same user, character set and forced writes.
    auto openTarget = [this] {
        auto db = std::make_unique<firebird::Database>();
        db->setName(m_database->name());
        db->params() = m_database->params();
        db->setSqlDialect(m_database->sqlDialect());
        db->onDialectDowngradeWarning = [] { throw EDialectDowngrade(); };
        db->connect();
        return db;
    };
    TParallelPump(run, *m_source, openSource, openTarget, static_cast<size_t>(info.ParallelTables)).Run();
}

void TMigrationManager::closeConnections(TRun& run) {
    m_source.reset();
    if (run.textOutput()) {
        if (m_writer) {
            m_writer->close();
            m_writer.reset();
        }
    } else {
        run.setRecorder(nullptr);
        m_recorder.reset();
        m_query->unprepare();
        m_database->disconnect();
    }
}

void TMigrationManager::runStage(TRun& run, const StageStep& step) {
    if (step.feedback != nullptr) {
        run.feedback(step.feedback);
    }
    if (run.stageDone(step.stage)) {
        return;  // done by the run this one resumes
    }
    run.enterStage(step.stage);
    const std::string_view stageWord = RunStageTagWord(step.stage);
    // Statements are counted as they come: the run this one resumes did the first `skip` of them.
    const int64_t skip = run.statementsDone(step.stage);
    int64_t done = 0;
    for (const TScript& script : run.info().Scripts()) {
        if (script.tag.compare(0, stageWord.size(), stageWord) != 0) {
            continue;
        }
        const std::string trimmed = trim(script.text());
        if (trimmed.empty() || trimmed == ";") {
            continue;
        }
        if (done < skip) {
            ++done;
            continue;
        }
        run.checkStop();
        ++done;
        try {
            if (run.textOutput()) {
                m_writer->writeStatement(script.lines);
            } else {
                executeStatement(script, step.stage, done);
            }
        } catch (const Exception& e) {
            TRunError entry{e.kindName(), "", "", e.message(), "Executing query " + script.tag + " with text \r\n"};
            AppendLines(entry.text, script.lines);
            entry.text += "\r\n\r\nProduced error " + e.message();
            run.report(std::move(entry));
            // Reported: a resumed run does not run it again.
            recordPosition(run, step.stage, done);
        }
    }
}

void TMigrationManager::executeStatement(const TScript& script, TRunStage stage, int64_t statementsDone) {
    // One transaction per statement, committed whether the statement worked or not. The engine applies
    // most DDL at commit, so a failing commit is the statement's failure; its transaction is then undone.
    // The progress record commits with the statement: a run killed at any moment has done exactly what it says.
    if (!m_transaction->active()) {
        m_transaction->start();
    }
    std::optional<Exception> failure;
    try {
        m_query->setSql(script.text());
        m_query->executeImmediate();
        if (m_recorder) {
            m_recorder->position(stage, statementsDone);
        }
    } catch (const Exception& e) {
        failure = e;
    }
    try {
        m_transaction->commit();
    } catch (const Exception& e) {
        if (!failure) {
            failure = e;
        }
        if (m_transaction->active()) {
            m_transaction->rollback();
        }
    }
    if (failure) {
        throw *failure;
    }
}

}  // namespace tessel
