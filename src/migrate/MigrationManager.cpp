#include <filesystem>

#include "core/Format.h"
#include "core/Strings.h"
#include "migrate/MigrationUnit.h"
#include "migrate/ScriptText.h"
#include "firebird/ServerName.h"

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

}  // namespace

TMigrationManager::TMigrationManager()
    : m_database(std::make_unique<firebird::Database>()),
      m_transaction(std::make_unique<firebird::Transaction>(*m_database)),
      m_query(std::make_unique<firebird::Query>(*m_database, *m_transaction)) {}

TMigrationManager::~TMigrationManager() {
    // The statement and transaction go before the database; the database then detaches, committing nothing
    // more (the transaction was rolled back by its own destructor when still open).
    m_query.reset();
    m_transaction.reset();
    m_database.reset();
}

TConvertInfo& TMigrationManager::info() const {
    if (m_convertInfo == nullptr) {
        throw Exception("Assertion failure (MigrationUnit): no conversion settings");
    }
    return *m_convertInfo;
}

bool TMigrationManager::textOutput() const {
    return info().OutputType == otText;
}

void TMigrationManager::Feedback(const std::string& text) {
    if (OnFeedback) {
        OnFeedback(text);
    }
}

void TMigrationManager::ReportError(const std::string& text) {
    if (info().InterruptOnErrors) {
        throw Exception(text);
    }
    m_errors.push_back("------");
    m_errors.push_back(text);
    m_errors.push_back(" ");
}

void TMigrationManager::Execute(TConvertInfo& convertInfo) {
    m_convertInfo = &convertInfo;
    if (convertInfo.OutputType == otIB && !convertInfo.UseExisting) {
        CreateTargetDatabase();
    }
    OpenConnections();
    try {
        Feedback("Declaring UDFs...");
        RunStage("UDF");
        RunStage("DOMAIN");
        Feedback("Creating tables...");
        RunStage("TABLE");
        PumpData();
        Feedback("Creating indexes...");
        RunStage("INDEX");
        Feedback("Creating checks...");
        RunStage("CHECK");
        Feedback("Creating generators...");
        RunStage("GENERATOR");
        Feedback("Initializing generators...");
        RunStage("GEN_INIT");
        Feedback("Creating triggers...");
        RunStage("TRIGGER");
        Feedback("Creating keys...");
        RunStage("KEY");
    } catch (...) {
        try {
            CloseConnections();
        } catch (...) {
            // The failure that ended the stages is the one to report.
        }
        throw;
    }
    CloseConnections();
}

void TMigrationManager::CreateTargetDatabase() {
    const TConvertInfo& ci = info();
    Feedback("Creating InterBase database...");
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

void TMigrationManager::OpenConnections() {
    const TConvertInfo& ci = info();
    Feedback("Connecting to databases...");
    if (ci.OutputType == otText) {
        m_outputFile = std::make_unique<TextFileWriter>(ci.OutputFileName);
        writeScriptHead();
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
    m_connection = ConnectionOpener ? ConnectionOpener(ci.SourceConnectionString)
                                    : source::openConnection(ci.SourceConnectionString);
}

void TMigrationManager::CloseConnections() {
    m_connection.reset();
    if (textOutput()) {
        if (m_outputFile) {
            m_outputFile->close();
            m_outputFile.reset();
        }
    } else {
        m_query->unprepare();
        m_database->disconnect();
    }
}

void TMigrationManager::writeScriptHead() {
    if (!textOutput()) {
        throw Exception("Assertion failure (MigrationUnit): the script head belongs to text output");
    }
    std::filesystem::path head = programFolder() / "scripthead.sql";
    std::error_code ec;
    if (!std::filesystem::exists(head, ec)) {
        return;
    }
    for (const auto& line : readLines(head)) {
        m_outputFile->writeLine(line);
    }
    m_outputFile->writeLine("");
}

void TMigrationManager::RunStage(const std::string& stageWord) {
    auto& scripts = info().Scripts();
    const size_t count = scripts.size();
    for (size_t i = 0; i < count; ++i) {
        const TScript& script = scripts[i];
        if (script.tag.compare(0, stageWord.size(), stageWord) != 0) {
            continue;
        }
        std::string text = script.text();
        std::string trimmed = trim(text);
        if (trimmed.empty() || trimmed == ";") {
            continue;
        }
        try {
            if (textOutput()) {
                writeStatement(script.lines);
            } else {
                executeStatement(script);
            }
        } catch (const Exception& e) {
            std::string report = "Executing query " + script.tag + " with text \r\n";
            for (const auto& line : script.lines) {
                report += line + "\r\n";
            }
            report += "\r\n\r\nProduced error " + e.message();
            ReportError(report);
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

void TMigrationManager::writeStatement(const std::vector<std::string>& lines) {
    // A statement with ";" of its own (a trigger body) would end early in isql: it gets another terminator.
    bool ownTerminator = HasStatementTerminator(lines);
    if (ownTerminator) {
        m_outputFile->writeLine("SET TERM ^ ;");
    }
    for (const auto& line : lines) {
        m_outputFile->writeLine(line);
    }
    if (ownTerminator) {
        m_outputFile->writeLine("^");
        m_outputFile->writeLine("SET TERM ; ^");
    } else {
        m_outputFile->writeLine(";");
    }
}

}  // namespace tessel
