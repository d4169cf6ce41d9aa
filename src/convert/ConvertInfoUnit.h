#pragma once

// TConvertInfo: everything of one migration (where the source is, what the target is, every option)
// and the scripts generated for it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "source/Source.h"

namespace tessel {

class TConvertInfo;
class TNameMap;

// What a generation says of a source without tables when AllowEmptySource asked for an empty migration.
inline constexpr std::string_view kEmptyMigrationNote = "The source holds no tables; an empty migration was asked for";
struct TNameMapOptions;

enum TOutputType : uint8_t { otIB = 0, otText = 1 };
enum TMapMethod : uint8_t { mmUnderscores = 0, mmRemoveWhiteSpace = 1, mmUseQuoted = 2 };
enum TSourceProvider : uint8_t { spJet = 0, spSQLServer = 1, spOther = 2 };

// A one-byte set of TMapMethod.
class TMapMethods {
  public:
    TMapMethods() = default;
    TMapMethods(std::initializer_list<TMapMethod> members) {
        for (auto m : members) {
            include(m);
        }
    }
    bool contains(TMapMethod m) const { return (m_bits & bit(m)) != 0; }
    void include(TMapMethod m) { m_bits = static_cast<uint8_t>(m_bits | bit(m)); }
    void exclude(TMapMethod m) { m_bits = static_cast<uint8_t>(m_bits & ~bit(m)); }
    bool empty() const { return m_bits == 0; }
    uint8_t bits() const { return m_bits; }
    bool operator==(const TMapMethods&) const = default;

  private:
    static uint8_t bit(TMapMethod m) { return static_cast<uint8_t>(1u << m); }
    uint8_t m_bits = 0;
};

// Events: an empty function is not called.
using TNotifyEvent = std::function<void(const TConvertInfo& sender)>;
using TFeedbackEvent = std::function<void(const std::string& text)>;
using TShowErrorsEvent = std::function<void(const TConvertInfo& sender, const std::vector<std::string>& errors)>;

// One entry of the script list: a section tag and the lines of one statement (no closing semicolon).
struct TScript {
    std::string tag;
    std::vector<std::string> lines;

    std::string text() const;  // the lines joined with CR LF
};

// A table that one generation left out, and why: the source could not describe it (a name its own queries
// cannot take, a column it reports under another name). The other tables are generated as usual.
struct TFailedTable {
    std::string table;  // the source name
    std::string reason;
};

class TConvertInfo {
  public:
    TConvertInfo();
    // Reserved words from another file, or the missing-file notice delivered elsewhere (tests, front ends).
    explicit TConvertInfo(const TNameMapOptions& nameMapOptions);
    ~TConvertInfo();
    TConvertInfo(const TConvertInfo&) = delete;
    TConvertInfo& operator=(const TConvertInfo&) = delete;

    // Settings. The string lists are owned copies.
    // A source without tables gives an empty migration instead of an error: the user says it is meant.
    bool AllowEmptySource = false;
    std::string CharSet;
    // Text output: the SQL file begins with the statements that create the target database.
    bool CreateDatabase = false;
    bool CreateGUIDDomain = false;
    bool DeleteExisting = false;
    std::vector<std::string> DefaultValues;
    // Maps the types, auto-numbers and rules the original mapping refused (64-bit and unsigned integers,
    // binaries with a size, decimals wider than 18 digits, any source's auto-numbers, Jet rule syntax).
    // A script file without the key reads as false, so stored files keep their old behaviour.
    bool ExtendedMapping = false;
    std::string IBFileName;
    std::string IBPassword;
    std::string IBUserName;
    bool InterruptOnErrors = false;
    std::vector<std::string> Libraries;
    TMapMethods MapMethods;
    bool MigrateAutoNumber = false;
    std::string OutputFileName;
    TOutputType OutputType = otIB;
    // How many tables a run into a database loads at once (and a verification compares). A script file without
    // the key reads as 1: one table after another, as before.
    int ParallelTables = 1;
    std::vector<std::string> RestrictToTables;
    bool SkipMetadata = false;
    bool SkipTriggers = false;
    std::string SourceConnectionString;
    bool UseDialect3 = false;
    bool UseExisting = false;

    TFeedbackEvent OnExecutionFeedback;
    TNotifyEvent OnFinish;
    TFeedbackEvent OnScriptingFeedback;
    TShowErrorsEvent OnShowErrors;

    // Opens the source catalog for GenerateScripts; empty means source::openCatalog.
    std::function<std::unique_ptr<source::Catalog>(const std::string& connectionText)> CatalogOpener;

    // Kind of the source provider, set by GenerateScripts from the connection text.
    TSourceProvider SourceProvider = spOther;

    TNameMap& NameMap() { return *m_nameMap; }
    const TNameMap& NameMap() const { return *m_nameMap; }

    // The script list, in generation order; tags may repeat.
    std::vector<TScript>& Scripts() { return m_scripts; }
    const std::vector<TScript>& Scripts() const { return m_scripts; }
    void ClearScripts();
    // Splits text at its line breaks and appends (tag, lines).
    void AddScript(const std::string& tag, std::string_view text);
    void AddScript(const std::string& tag, std::vector<std::string> lines);

    // The open source catalog; exists only while GenerateScripts runs.
    source::Catalog* Catalog() const { return m_catalog.get(); }
    // Hands the steps a catalog that is already open, in place of OpenCatalog: lets a caller (a test with a
    // catalog double) run single generation steps.
    void AttachCatalog(std::unique_ptr<source::Catalog> catalog) { m_catalog = std::move(catalog); }

    void DetectSourceProvider();
    // Replaces the script list with freshly generated scripts; a failure ends it and keeps what was made.
    void GenerateScripts();
    // Opens the source and judges it as GenerateScripts does (a source that is not what the text claims, a
    // source without tables), then closes it: a front end's check before the user goes on.
    void CheckSource();
    void DoScriptingFeedback(const std::string& text);
    bool IsTableIncluded(std::string_view sourceName) const;
    // The tables the last generation left out, in the order they failed; each was named in a note.
    const std::vector<TFailedTable>& FailedTables() const { return m_failedTables; }
    bool IsTableFailed(std::string_view sourceName) const;
    // A table's or a column's target name as statements write it: with mmUseQuoted in double quotes unless
    // bare. A bare name is always a plain identifier: the stem of constraint, generator and trigger names.
    std::string MapColumnName(const std::string& table, const std::string& name, bool bare);
    std::string MapTableName(const std::string& name, bool bare);
    // The parameter a pump statement has for a column: its target name without quotes.
    std::string ColumnParamName(const std::string& table, const std::string& name);
    // Read-only forms for a migration run, which must not change the map: the target name the map holds for a
    // table, for a column's parameter, and for a column as statements write it (quoted under mmUseQuoted);
    // the source name itself where the map holds none.
    std::string KnownTableName(const std::string& name) const;
    std::string KnownColumnParamName(const std::string& table, const std::string& name) const;
    std::string KnownColumnName(const std::string& table, const std::string& name) const;
    // The source column of a table's target column name (or parameter name).
    std::string SourceColumnName(const std::string& table, const std::string& targetName) const;

    // Generation steps, run by GenerateScripts in this order.
    void GenerateUDFScripts();
    void GenerateDomainScripts();
    void GenerateTableScripts();
    void GeneratePumpScripts();
    void GenerateIndexScripts();
    void GenerateCheckScripts();
    void GenerateKeyScripts();
    void GenerateGeneratorScripts();
    void GenerateTriggerScripts();

    // The script file (settings block and sections).
    void SaveScriptFile(const std::string& fileName) const;
    void LoadScriptFile(const std::string& fileName);

  private:
    // Fails naming the first entry of RestrictToTables that names no table of the open catalog.
    // Fails with the catalog's own words when it holds no table, unless AllowEmptySource asks for an empty
    // migration (which is then said in the feedback).
    void CheckSourceHoldsTables();
    void CheckRestrictedTablesExist() const;
    void OpenCatalog();
    void CloseCatalog();
    // Leaves a table out of this generation with a note naming it and the reason; later steps skip it.
    void FailTable(const std::string& sourceName, const std::string& reason);

    std::unique_ptr<TNameMap> m_nameMap;
    std::vector<TScript> m_scripts;
    std::vector<TFailedTable> m_failedTables;
    std::unique_ptr<source::Catalog> m_catalog;
};

// "[" + name with every "]" doubled + "]": a source name inside a query against the source.
std::string BracketName(std::string_view name);

// The allowed values of ParallelTables (and of the command line's --jobs).
inline constexpr int kMaxParallelTables = 64;
// Reads a number of tables loaded at once; `what` names the setting or option in the message of the Exception
// thrown for anything but a whole number from 1 to kMaxParallelTables.
int ParseParallelTables(std::string_view text, std::string_view what);
// The default of a new script: the machine's cores, at most 4.
int DefaultParallelTables();
// The name itself when it has at most maxLength bytes, else its last maxLength bytes (cut at a character
// boundary): the target counts an identifier's bytes.
std::string ShortenName(std::string_view name, size_t maxLength = 31);

}  // namespace tessel

#include "convert/NameMap.h"  // TNameMap belongs to this unit
