#include <array>
#include <filesystem>

#include "core/Format.h"
#include "core/Strings.h"
#include "firebird/Database.h"
#include "firebird/Query.h"
#include "firebird/ServerName.h"
#include "firebird/Transaction.h"
#include "migrate/DataPump.h"
#include "migrate/MigrationUnit.h"
#include "migrate/Run.h"
#include "migrate/SqlFileWriter.h"

namespace tessel {

namespace {

// A character set name goes into a statement as it stands, so it must be a plain name.
const std::string& checkedCharSet(const std::string& charSet) {
    for (char c : charSet) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) {
            throw Exception(Format("The character set name \"%s\" is not valid", charSet));
        }
    }
    return charSet;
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
    // Nothing of this run is kept for the next one.
    m_query.reset();
    m_transaction.reset();
    m_database.reset();
    return std::move(run.outcome());
}

void TMigrationManager::runStages(TRun& run) {
    const TConvertInfo& info = run.info();
    if (info.OutputType == otIB && !info.UseExisting) {
        createTargetDatabase(run);
    }
    openConnections(run);
    try {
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
        try {
            closeConnections(run);
        } catch (...) {
            // The failure or stop that ended the stages is the one to report.
        }
        throw;
    }
    closeConnections(run);
    run.enterStage(TRunStage::Finished);
}

void TMigrationManager::createTargetDatabase(TRun& run) {
    const TConvertInfo& ci = run.info();
    run.enterStage(TRunStage::CreatingDatabase);
    run.feedback("Creating InterBase database...");
    std::error_code ec;
    // A server name is no local path: no file or folder here may be removed or made for it (an existing
    // database on the server makes the creation fail with the server's reason).
    const bool onServer = firebird::isServerName(ci.IBFileName);
    if (ci.DeleteExisting && !onServer && std::filesystem::exists(ci.IBFileName, ec)) {
        // Not checked: a file that stays makes the creation below fail with the engine's reason.
        std::filesystem::remove(ci.IBFileName, ec);
    }
    m_database->setName(ci.IBFileName);
    auto& params = m_database->params();
    params.clear();
    params.push_back("USER " + SqlLiteral(ci.IBUserName));
    params.push_back("PASSWORD " + SqlLiteral(ci.IBPassword));
    params.push_back("PAGE_SIZE = 4096");
    if (!ci.CharSet.empty()) {
        params.push_back("DEFAULT CHARACTER SET " + checkedCharSet(ci.CharSet));
    }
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
        m_writer = std::make_unique<TSqlFileWriter>(run, ci.OutputFileName);
    } else {
        m_database->setSqlDialect(ci.UseDialect3 ? 3 : 1);
        m_database->setName(ci.IBFileName);
        auto& params = m_database->params();
        params.clear();
        params.push_back("user_name=" + ci.IBUserName);
        params.push_back("password=" + ci.IBPassword);
        if (!ci.CharSet.empty()) {
            params.push_back("lc_ctype=" + checkedCharSet(ci.CharSet));
        }
        m_database->onDialectDowngradeWarning = [] { throw EDialectDowngrade(); };
        m_database->connect();
    }
    m_source = ConnectionOpener ? ConnectionOpener(ci.SourceConnectionString)
                                : source::openConnection(ci.SourceConnectionString);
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
