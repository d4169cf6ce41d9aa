#include <algorithm>
#include <charconv>
#include <thread>

#include "convert/ConvertInfoUnit.h"
#include "core/Exception.h"
#include "core/Format.h"
#include "core/Strings.h"
#include "source/Routing.h"

namespace tessel {

std::string TScript::text() const {
    return join(lines, "\r\n");
}

TConvertInfo::TConvertInfo() : TConvertInfo(TNameMapOptions{}) {}

TConvertInfo::TConvertInfo(const TNameMapOptions& nameMapOptions)
    : m_nameMap(std::make_unique<TNameMap>(*this, nameMapOptions)) {}

TConvertInfo::~TConvertInfo() = default;

void TConvertInfo::ClearScripts() {
    m_scripts.clear();
}

void TConvertInfo::AddScript(const std::string& tag, std::string_view text) {
    AddScript(tag, splitLines(text));
}

void TConvertInfo::AddScript(const std::string& tag, std::vector<std::string> lines) {
    m_scripts.push_back(TScript{tag, std::move(lines)});
}

void TConvertInfo::DetectSourceProvider() {
    // The kind that decides generation is the backend that reads the source, so that every spelling the
    // source layer opens as an Access file (Jet 4.0, ACE 12.0, any letter case) or as SQL Server is that kind
    // here too. A text the source layer cannot route fails when it is opened, with its own message.
    SourceProvider = spOther;
    try {
        switch (source::routeConnection(SourceConnectionString).backend) {
            case source::Backend::Jet:
                SourceProvider = spJet;
                break;
            case source::Backend::SqlServer:
                SourceProvider = spSQLServer;
                break;
            default:
                break;
        }
    } catch (const Exception&) {
    }
}

void TConvertInfo::OpenCatalog() {
    // A failed open leaves no catalog behind: the opener either hands one over whole or throws.
    m_catalog = CatalogOpener ? CatalogOpener(SourceConnectionString) : source::openCatalog(SourceConnectionString);
}

void TConvertInfo::CloseCatalog() {
    m_catalog.reset();
}

void TConvertInfo::GenerateScripts() {
    DetectSourceProvider();
    ClearScripts();
    m_failedTables.clear();
    m_nameMap->ResetPlaceholderCounter();
    m_nameMap->Clear();
    m_nameMap->SetMethods(MapMethods);

    DoScriptingFeedback("Connecting to source...");
    OpenCatalog();
    struct CatalogCloser {
        TConvertInfo& info;
        ~CatalogCloser() { info.CloseCatalog(); }
    } closer{*this};
    // The source's notes come when it is opened and when a table is first described.
    auto reportSourceNotes = [this] {
        for (const std::string& note : m_catalog->takeNotes()) {
            DoScriptingFeedback("Note: " + note);
        }
    };
    reportSourceNotes();
    CheckSourceHoldsTables();
    CheckRestrictedTablesExist();

    if (!SkipMetadata) {
        DoScriptingFeedback("Generating UDF scripts...");
        GenerateUDFScripts();
        DoScriptingFeedback("Generating domain scripts...");
        GenerateDomainScripts();
        DoScriptingFeedback("Generating table scripts...");
        GenerateTableScripts();
    }
    DoScriptingFeedback("Generating pumping scripts...");
    GeneratePumpScripts();
    if (!SkipMetadata) {
        DoScriptingFeedback("Generating index scripts...");
        GenerateIndexScripts();
        DoScriptingFeedback("Generating check scripts...");
        GenerateCheckScripts();
        DoScriptingFeedback("Generating key scripts...");
        GenerateKeyScripts();
        DoScriptingFeedback("Generating generator scripts...");
        GenerateGeneratorScripts();
        if (!SkipTriggers) {
            GenerateTriggerScripts();
        }
    }
    reportSourceNotes();
    DoScriptingFeedback("Scripts generated.");
}

void TConvertInfo::CheckSource() {
    OpenCatalog();
    struct CatalogCloser {
        TConvertInfo& info;
        ~CatalogCloser() { info.CloseCatalog(); }
    } closer{*this};
    CheckSourceHoldsTables();
}

void TConvertInfo::DoScriptingFeedback(const std::string& text) {
    if (OnScriptingFeedback) {
        OnScriptingFeedback(text);
    }
}

void TConvertInfo::CheckSourceHoldsTables() {
    // What generation takes: tables and views, every type from "TABLE" upward. The engine's own tables (a Jet
    // file's MSys tables, SQLite's through ODBC) and links make no migration.
    const source::Catalog& catalog = *m_catalog;
    for (size_t i = 0; i < catalog.tableCount(); ++i) {
        if (catalog.table(i).type() >= "TABLE") {
            return;
        }
    }
    // Every backend opens an empty source as an empty catalog; here alone it is judged. A migration of
    // nothing would pass every step and end in success without a word, so it must be asked for.
    if (!AllowEmptySource) {
        throw source::SourceError(m_catalog->emptyMessage() +
                                  " (an empty migration is made only where AllowEmptySource=True asks for one)");
    }
    DoScriptingFeedback(std::string(kEmptyMigrationNote));
}

void TConvertInfo::CheckRestrictedTablesExist() const {
    const source::Catalog& catalog = *m_catalog;
    for (const std::string& wanted : RestrictToTables) {
        if (trim(wanted).empty()) {
            continue;  // an empty entry names nothing
        }
        bool found = false;
        for (size_t i = 0; i < catalog.tableCount() && !found; ++i) {
            found = equalsIgnoreCase(catalog.table(i).name(), wanted);
        }
        if (!found) {
            // A mistyped name would otherwise migrate fewer tables under a run that reports no error.
            throw Exception(Format("The table \"%s\" of the table list is not in the source", wanted));
        }
    }
}

bool TConvertInfo::IsTableIncluded(std::string_view sourceName) const {
    return RestrictToTables.empty() ||
           std::any_of(RestrictToTables.begin(), RestrictToTables.end(),
                       [&](const std::string& table) { return equalsIgnoreCase(table, sourceName); });
}

bool TConvertInfo::IsTableFailed(std::string_view sourceName) const {
    return std::any_of(m_failedTables.begin(), m_failedTables.end(),
                       [&](const TFailedTable& failed) { return failed.table == sourceName; });
}

void TConvertInfo::FailTable(const std::string& sourceName, const std::string& reason) {
    m_failedTables.push_back(TFailedTable{sourceName, reason});
    DoScriptingFeedback(Format("Note: table %s left out: %s", sourceName, reason));
}

namespace {

// A name written as a double-quoted identifier, every double quote inside doubled.
std::string QuotedName(std::string_view name) {
    return '"' + replaceAll(name, "\"", "\"\"") + '"';
}

}  // namespace

std::string TConvertInfo::MapColumnName(const std::string& table, const std::string& name, bool bare) {
    std::string target = m_nameMap->MapColumn(table, name);
    if (!MapMethods.contains(mmUseQuoted)) {
        return target;
    }
    return bare ? m_nameMap->ReplaceNonIdentifierCharacters(target, "_") : QuotedName(target);
}

std::string TConvertInfo::MapTableName(const std::string& name, bool bare) {
    std::string target = m_nameMap->MapTable(name);
    if (!MapMethods.contains(mmUseQuoted)) {
        return target;
    }
    return bare ? m_nameMap->ReplaceNonIdentifierCharacters(target, "_") : QuotedName(target);
}

std::string TConvertInfo::ColumnParamName(const std::string& table, const std::string& name) {
    return m_nameMap->MapColumn(table, name);
}

std::string TConvertInfo::KnownTableName(const std::string& name) const {
    return m_nameMap->KnownTable(name).value_or(name);
}

std::string TConvertInfo::KnownColumnParamName(const std::string& table, const std::string& name) const {
    return m_nameMap->KnownColumn(table, name).value_or(name);
}

std::string TConvertInfo::KnownColumnName(const std::string& table, const std::string& name) const {
    std::string target = KnownColumnParamName(table, name);
    return MapMethods.contains(mmUseQuoted) ? QuotedName(target) : target;
}

std::string TConvertInfo::SourceColumnName(const std::string& table, const std::string& targetName) const {
    return m_nameMap->SourceColumn(table, targetName);
}

int ParseParallelTables(std::string_view text, std::string_view what) {
    const std::string value = trim(text);
    int number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (value.empty() || error != std::errc() || end != value.data() + value.size() || number < 1 ||
        number > kMaxParallelTables) {
        std::string shown;
        for (char c : std::string_view(value).substr(0, 40)) {
            shown +=
                static_cast<unsigned char>(c) < 32 || c == 127 ? '?' : c;  // no control character reaches a terminal
        }
        throw Exception(
            Format("%s: \"%s\" is not a number of tables from 1 to %d", std::string(what), shown, kMaxParallelTables));
    }
    return number;
}

int DefaultParallelTables() {
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores, 1U, 4U));
}

std::string BracketName(std::string_view name) {
    return '[' + replaceAll(name, "]", "]]") + ']';
}

std::string ShortenName(std::string_view name, size_t maxLength) {
    return utf8RightBytes(name, maxLength);
}

}  // namespace tessel
