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
#include "migrate/RowText.h"
#include "migrate/Run.h"
#include "migrate/SqlFileWriter.h"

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

// The statement stages in their order around the data stage: the progress text (none for domains), the stage,
// and the word the tags of its scripts begin with.
constexpr std::array kStagesBeforeData{
    StageStep{"Declaring UDFs...", TRunStage::Udfs, "UDF"},
    StageStep{nullptr, TRunStage::Domains, "DOMAIN"},
    StageStep{"Creating tables...", TRunStage::Tables, "TABLE"},
};
constexpr std::array kStagesAfterData{
    StageStep{"Creating indexes...", TRunStage::Indexes, "INDEX"},
    StageStep{"Creating checks...", TRunStage::Checks, "CHECK"},
    StageStep{"Creating generators...", TRunStage::Generators, "GENERATOR"},
    StageStep{"Initializing generators...", TRunStage::GeneratorValues, "GEN_INIT"},
    StageStep{"Creating triggers...", TRunStage::Triggers, "TRIGGER"},
    StageStep{"Creating keys...", TRunStage::Keys, "KEY"},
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
bool runCreatesTarget(const TConvertInfo& ci) {
    return ci.OutputType == otIB && !ci.UseExisting;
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
    m_database = std::make_unique<firebird::Database>();
    m_transaction = std::make_unique<firebird::Transaction>(*m_database);
    m_query = std::make_unique<firebird::Query>(*m_database, *m_transaction);
    try {
        runStages(run);
    } catch (const TRunStopped&) {
        TStopPoint stop{run.stage(), "", 0};
        if (run.stage() == TRunStage::Data && !run.outcome().tables.empty()) {
            stop.table = run.outcome().tables.back().table;
            stop.rowsCommitted = run.outcome().tables.back().rowsWritten;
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
    // Nothing of this run is kept for the next one.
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
    const bool created = runCreatesTarget(info);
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
        for (const StageStep& step : kStagesBeforeData) {
            runStage(run, step);
        }
        run.enterStage(TRunStage::Data);
        if (run.textOutput()) {
            TDataPump(run, *m_source, *m_writer).Run();
        } else {
            TDataPump(run, *m_source, *m_transaction, *m_query).Run();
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
        if (created) {
            try {
                restoreForcedWrites(info);
            } catch (...) {
                // As above: the database was made by this run and holds only part of the load.
            }
        }
        throw;
    }
    closeConnections(run);
    if (created) {
        restoreForcedWrites(info);
    }
    run.enterStage(TRunStage::Finished);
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
        if (!runCreatesTarget(ci)) {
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
        if (runCreatesTarget(ci)) {
            // The engine then leaves the pages to the system to write, instead of waiting for the disk after
            // every commit; turned on again before the run ends, however it ends.
            params.push_back("forced_writes=off");
        }
        m_database->onDialectDowngradeWarning = [] { throw EDialectDowngrade(); };
        m_database->connect();
    }
}

void TMigrationManager::closeConnections(TRun& run) {
    m_source.reset();
    if (run.textOutput()) {
        if (m_writer) {
            m_writer->close();
            m_writer.reset();
        }
    } else {
        m_query->unprepare();
        m_database->disconnect();
    }
}

void TMigrationManager::runStage(TRun& run, const StageStep& step) {
    if (step.feedback != nullptr) {
        run.feedback(step.feedback);
    }
    run.enterStage(step.stage);
    const std::string_view stageWord = step.word;
    for (const TScript& script : run.info().Scripts()) {
        if (script.tag.compare(0, stageWord.size(), stageWord) != 0) {
            continue;
        }
        const std::string trimmed = trim(script.text());
        if (trimmed.empty() || trimmed == ";") {
            continue;
        }
        run.checkStop();
        try {
            if (run.textOutput()) {
                m_writer->writeStatement(script.lines);
            } else {
                executeStatement(script);
            }
        } catch (const Exception& e) {
            TRunError entry{e.kindName(), "", "", e.message(), "Executing query " + script.tag + " with text \r\n"};
            AppendLines(entry.text, script.lines);
            entry.text += "\r\n\r\nProduced error " + e.message();
            run.report(std::move(entry));
        }
    }
}

void TMigrationManager::executeStatement(const TScript& script) {
    // One transaction per statement, committed whether the statement worked or not. The engine applies
    // most DDL at commit, so a failing commit is the statement's failure; its transaction is then undone.
    if (!m_transaction->active()) {
        m_transaction->start();
    }
    std::optional<Exception> failure;
    try {
        m_query->setSql(script.text());
        m_query->executeImmediate();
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
