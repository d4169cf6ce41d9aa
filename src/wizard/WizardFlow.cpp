#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "CustomizeRules.h"
#include "WizFlowUnit.h"
#include "convert/NewMigration.h"
#include "core/Format.h"
#include "core/Strings.h"
#include "core/TextFile.h"
#include "secrets/PasswordProtection.h"

namespace fs = std::filesystem;

namespace tessel::wizard {

namespace {

std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        text += (i == 0 ? "" : "\n") + lines[i];
    }
    return text;
}

// Restores the cursor and the page's look when generation ends, also by a failure.
class BusyGeneration {
  public:
    BusyGeneration(TWizardView& view, TOptionsPageValues& page) : m_view(view), m_page(page) {
        m_view.setBusyCursor(true);
        m_page.setBusyLook(true);
    }
    ~BusyGeneration() {
        m_page.setBusyLook(false);
        m_view.setBusyCursor(false);
    }
    BusyGeneration(const BusyGeneration&) = delete;
    BusyGeneration& operator=(const BusyGeneration&) = delete;

  private:
    TWizardView& m_view;
    TOptionsPageValues& m_page;
};

// The first method of a set in the order the page offers them; fails on an empty set.
TMapMethod firstMapMethod(const TMapMethods& methods) {
    for (auto m : {mmUnderscores, mmRemoveWhiteSpace, mmUseQuoted}) {
        if (methods.contains(m)) {
            return m;
        }
    }
    throw Exception("No valid method");
}

// "a", "a and b", "a, b and c".
std::string spokenList(const std::vector<std::string>& items) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    }
    return text;
}

class BusyCursor {
  public:
    explicit BusyCursor(TWizardView& view) : m_view(view) { m_view.setBusyCursor(true); }
    ~BusyCursor() { m_view.setBusyCursor(false); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

  private:
    TWizardView& m_view;
};

}  // namespace

TDefaultSourceFolders TDefaultSourceFolders::forCurrentUser() {
    TDefaultSourceFolders folders;
    // Without a home folder only the program's folder is left.
    if (const fs::path config = userConfigFolder(); !config.empty()) {
        folders.configFolder = config / "tessel";
    }
    folders.programFolder = tessel::programFolder();
    return folders;
}

fs::path TDefaultSourceFolders::readPath() const {
    for (const auto& folder : {configFolder, programFolder}) {
        std::error_code ec;
        if (!folder.empty() && fs::is_regular_file(folder / kDefaultSourceFile, ec)) {
            return folder / kDefaultSourceFile;
        }
    }
    return {};
}

fs::path TDefaultSourceFolders::writePath() const {
    if (!programFolder.empty() && ::access(programFolder.c_str(), W_OK) == 0) {
        return programFolder / kDefaultSourceFile;
    }
    if (configFolder.empty()) {
        throw Exception("Cannot save the default source: the program's folder " + programFolder.string() +
                        " is not writable and there is no configuration folder");
    }
    return configFolder / kDefaultSourceFile;
}

TWizardFlow::TWizardFlow(TWizardView& view, const TWizardPages& pages, TDefaultSourceFolders folders)
    : m_view(view), m_pages(pages), m_folders(std::move(folders)), m_info(std::make_unique<TConvertInfo>()) {}

TWizardFlow::~TWizardFlow() = default;

void TWizardFlow::start() {
    // A missing default source file is no error: the page keeps its own initial text.
    if (auto lines = LoadDefaultSource(); !lines.empty()) {
        m_pages.source->setConnectionString(joinLines(lines));
    }
    // A new migration starts from the engine's defaults, the same as the command line's.
    ApplyNewMigrationDefaults(*m_info);
    auto options = m_pages.options->options();
    options.mapMethod = firstMapMethod(m_info->MapMethods);
    options.useDialect3 = m_info->UseDialect3;
    options.migrateAutoNumber = m_info->MigrateAutoNumber;
    options.charSet = m_info->CharSet;
    options.extendedMapping = m_info->ExtendedMapping;
    m_pages.options->setOptions(options);
    m_pages.target->setDeleteExisting(m_info->DeleteExisting);
    m_pages.target->setUseExisting(m_info->UseExisting);
    m_current = TPageIndex::Welcome;
    GoToPage(TPageIndex::Welcome);
    installHandlers();
    markSaved();
}

void TWizardFlow::installHandlers() {
    m_info->OnScriptingFeedback = [this](const std::string& text) { m_pages.options->showScriptingFeedback(text); };
    // The run's events come on the migration thread: each is handed to the UI thread, never waited for.
    m_info->OnExecutionFeedback = [this](const std::string& text) {
        m_view.postToUi([this, text] { m_pages.migrate->showExecutionFeedback(text); });
    };
    m_info->OnShowErrors = [this](const TConvertInfo&, const std::vector<std::string>& errors) {
        m_view.postToUi([this, errors] { m_pages.migrate->showErrors(errors); });
    };
    m_info->OnFinish = [this](const TConvertInfo&) {
        m_view.postToUi([this] {
            auto b = m_buttons;
            b.nextEnabled = true;
            b.backEnabled = false;
            b.cancelEnabled = false;
            setButtons(b);
        });
    };
}

void TWizardFlow::setButtons(const TWizardButtons& buttons) {
    m_buttons = buttons;
    m_view.setButtons(m_buttons);
}

void TWizardFlow::GoToPage(TPageIndex page) {
    auto b = m_buttons;
    switch (page) {
        case TPageIndex::Welcome:
            b.backEnabled = false;
            break;
        case TPageIndex::Source:
            b.backEnabled = true;
            break;
        case TPageIndex::Scripts:
            b.nextText = "&Next >";
            b.nextEnabled = true;
            break;
        case TPageIndex::Migrate:
            b.nextText = "&Finish";
            b.nextEnabled = false;
            break;
        default:
            break;
    }
    setButtons(b);
    m_current = page;
    m_view.showPage(page);
}

void TWizardFlow::NextPage() {
    if (m_current == TPageIndex::Migrate) {
        m_view.closeWizard();
        return;
    }
    ValidatePage(m_current);
    if (m_current == TPageIndex::Target && !confirmTargetReplacement()) {
        return;  // No: the page stays for another name or another choice
    }
    if (m_current == TPageIndex::Options && !ConfirmPreflight(*m_info, m_view)) {
        return;  // Back: the options stay to be changed
    }
    GoToPage(static_cast<TPageIndex>(static_cast<int>(m_current) + 1));
}

void TWizardFlow::PreviousPage() {
    if (m_current == TPageIndex::Welcome) {
        return;
    }
    GoToPage(static_cast<TPageIndex>(static_cast<int>(m_current) - 1));
}

void TWizardFlow::ValidatePage(TPageIndex page) {
    switch (page) {
        case TPageIndex::Welcome:
        case TPageIndex::Migrate:
            return;
        case TPageIndex::Source: {
            const auto text = m_pages.source->connectionString();
            if (text.empty()) {
                throw Exception("You must select a source database to continue");
            }
            m_info->SourceConnectionString = text;
            // A file that is not what the text claims, or a source without tables, is told here, on the page
            // where it can be mended, not after the whole migration seemed to succeed.
            BusyCursor busy(m_view);
            m_info->CheckSource();
            if (text != m_tablesSource) {
                dropTablesNotIn(text);
                m_tablesSource = text;
            }
            return;
        }
        case TPageIndex::Target:
            validateTarget();
            return;
        case TPageIndex::Options:
            validateOptions();
            return;
        case TPageIndex::Scripts:
            m_pages.scripts->storeScript();
            return;
    }
}

void TWizardFlow::dropTablesNotIn(const std::string& connectionText) {
    auto options = m_pages.options->options();
    if (options.tables.empty()) {
        return;
    }
    const auto present = sourceTableNames(connectionText);
    std::vector<std::string> kept;
    std::vector<std::string> dropped;
    for (const auto& name : options.tables) {
        const bool found = std::any_of(present.begin(), present.end(),
                                       [&name](const std::string& p) { return equalsIgnoreCase(p, name); });
        (found ? kept : dropped).push_back(name);
    }
    if (dropped.empty()) {
        return;
    }
    options.tables = kept;
    m_pages.options->setOptions(options);
    m_info->RestrictToTables = kept;
    const std::string rest =
        kept.empty() ? std::string("the table list is empty now, so every table of the new source is migrated.")
                     : Format("the table list keeps %s.", spokenList(kept));
    m_view.showNote(Format("The new source has no table %s: %s left the table list, and %s", spokenList(dropped),
                           dropped.size() == 1 ? "it" : "they", rest));
}

void TWizardFlow::validateTarget() {
    m_targetCheck.reset();
    copyTarget();
    // A server may take a moment to answer.
    BusyCursor busy(m_view);
    m_targetCheck = CheckTarget(*m_info);
}

std::string TWizardFlow::TestTarget() {
    copyTarget();
    BusyCursor busy(m_view);
    return CheckTarget(*m_info).text;
}

bool TWizardFlow::confirmTargetReplacement() {
    if (!m_targetCheck || !m_targetCheck->replaces()) {
        return true;
    }
    const TTargetCheck& check = *m_targetCheck;
    const bool file = check.fate == TTargetFate::ReplaceFile;
    const std::string key = (file ? "file " : "database ") + check.name;
    if (m_replaceAllowed != key) {
        const std::string question =
            file ? Format("The SQL file %s exists. Replace it?", check.name)
                 : Format("The database %s exists. Delete it and create it anew? Everything in it will be lost.",
                          check.name);
        if (!m_view.askYesNo(question)) {
            return false;
        }
        m_replaceAllowed = key;
    }
    if (file) {
        // For an SQL file the setting means replacing it: the run refuses an existing file without it.
        m_info->DeleteExisting = true;
    }
    return true;
}

void TWizardFlow::copyTarget() {
    const auto& page = *m_pages.target;
    if (page.outputToFile()) {
        const auto file = page.outputFile();
        if (file.empty()) {
            throw Exception("You must select an output file to continue");
        }
        m_info->OutputType = otText;
        m_info->OutputFileName = file;
        return;
    }
    const auto path = page.databasePath();
    if (path.empty()) {
        throw Exception("You must select an InterBase database to continue");
    }
    if (page.deleteExisting() && page.useExisting()) {
        throw Exception("Cannot \"Delete existing\" and \"Use existing\". Select one or none.");
    }
    m_info->OutputType = otIB;
    m_info->IBFileName = path;
    m_info->IBUserName = page.userName();
    m_info->IBPassword = page.password();
    m_info->DeleteExisting = page.deleteExisting();
    m_info->UseExisting = page.useExisting();
}

void TWizardFlow::validateOptions() {
    auto options = m_pages.options->options();
    if (options.mapMethod == mmUseQuoted && !options.useDialect3) {
        throw Exception("Use of quotes requires dialect 3");
    }
    if (options.skipMetadata && !options.skipTriggers) {
        options.skipTriggers = true;
        m_pages.options->setOptions(options);
        throw Exception("Trigger skipping implied by metadata skipping");
    }
    // Nothing chosen means every table: an earlier choice never stays behind the user's back.
    m_info->RestrictToTables = options.tables;
    m_info->DefaultValues = options.defaultValues;
    m_info->Libraries = options.libraries;
    m_info->InterruptOnErrors = options.interruptOnErrors;
    m_info->MapMethods = TMapMethods{options.mapMethod};
    m_info->CharSet = options.charSet;
    m_info->CreateGUIDDomain = options.createGuidDomain;
    m_info->MigrateAutoNumber = options.migrateAutoNumber;
    m_info->SkipMetadata = options.skipMetadata;
    m_info->SkipTriggers = options.skipTriggers;
    m_info->UseDialect3 = options.useDialect3;
    m_info->ExtendedMapping = options.extendedMapping;
    if (m_info->Scripts().empty() || m_view.askYesNo("You already have scripts. Do you want to recreate them?")) {
        generateScripts();
    }
    m_pages.scripts->refreshScripts();
}

void TWizardFlow::generateScripts() {
    BusyGeneration busy(m_view, *m_pages.options);
    m_info->GenerateScripts();
}

void TWizardFlow::LoadWizardScript(const std::string& fileName) {
    m_info->LoadScriptFile(fileName);
    // Pushed in the order of the settings, so that a failure leaves the earlier ones pushed.
    auto options = m_pages.options->options();
    options.charSet = m_info->CharSet;
    options.createGuidDomain = m_info->CreateGUIDDomain;
    options.defaultValues = m_info->DefaultValues;
    options.interruptOnErrors = m_info->InterruptOnErrors;
    options.libraries = m_info->Libraries;
    m_pages.options->setOptions(options);
    options.mapMethod = firstMapMethod(m_info->MapMethods);
    options.migrateAutoNumber = m_info->MigrateAutoNumber;
    options.skipMetadata = m_info->SkipMetadata;
    options.skipTriggers = m_info->SkipTriggers;
    options.tables = m_info->RestrictToTables;
    options.useDialect3 = m_info->UseDialect3;
    options.extendedMapping = m_info->ExtendedMapping;
    m_pages.options->setOptions(options);
    m_pages.scripts->refreshScripts();
    auto& target = *m_pages.target;
    target.setDeleteExisting(m_info->DeleteExisting);
    target.setDatabasePath(m_info->IBFileName);
    target.setOutputFile(m_info->OutputFileName);
    target.setOutputToFile(m_info->OutputType == otText);
    target.setUseExisting(m_info->UseExisting);
    m_pages.source->setConnectionString(m_info->SourceConnectionString);
    // The loaded table list belongs to the loaded source.
    m_tablesSource = m_info->SourceConnectionString;
    markSaved();
}

void TWizardFlow::SaveWizardScript(const std::string& fileName) {
    // The target password goes to the credential store; the file keeps an empty one.
    m_info->SaveScriptFile(fileName);
    markSaved();
}

std::string TWizardFlow::UnsavedWorkQuestion() {
    if (m_current == TPageIndex::Scripts) {
        m_pages.scripts->storeScript();  // the editor's text counts even before it loses the focus
    }
    const TWorkPrint now = workPrint();
    static const char* const kParts[] = {"source", "target", "options", "scripts"};
    std::vector<std::string> changed;
    for (size_t i = 0; i < now.size(); ++i) {
        if (now[i] != m_saved[i]) {
            changed.emplace_back(kParts[i]);
        }
    }
    if (changed.empty()) {
        return {};
    }
    return "Your changes to the " + spokenList(changed) +
           " are not saved in a script file. Close the wizard and lose them?";
}

TWizardFlow::TWorkPrint TWizardFlow::workPrint() {
    // Fields apart by a unit separator, which no page value holds, so that moving text between fields counts.
    constexpr char kApart = '\x1f';
    const std::hash<std::string> hash;
    const auto flag = [](bool on) { return on ? '1' : '0'; };
    const auto joined = [&](const std::vector<std::string>& items) {
        std::string text;
        for (const auto& item : items) {
            text.append(item).push_back(kApart);
        }
        return text;
    };
    TWorkPrint print{};
    print[0] = hash(m_pages.source->connectionString());
    const auto& t = *m_pages.target;
    std::string target = t.databasePath();
    target.append(1, kApart).append(t.outputFile()).append(1, kApart).append(t.userName()).append(1, kApart);
    target.append(t.password()).append(1, kApart);
    target += {flag(t.outputToFile()), flag(t.deleteExisting()), flag(t.useExisting())};
    print[1] = hash(target);
    const auto o = m_pages.options->options();
    std::string options = {flag(o.interruptOnErrors), flag(o.createGuidDomain),
                           flag(o.migrateAutoNumber), flag(o.skipMetadata),
                           flag(o.skipTriggers),      flag(o.useDialect3),
                           flag(o.extendedMapping),   static_cast<char>('0' + static_cast<int>(o.mapMethod))};
    options.append(1, kApart).append(o.charSet).append(1, kApart);
    options += joined(o.tables) + kApart + joined(o.defaultValues) + kApart + joined(o.libraries);
    print[2] = hash(options);
    std::string scripts;
    for (const auto& script : m_info->Scripts()) {
        scripts += script.tag + kApart + joined(script.lines) + kApart;
    }
    print[3] = hash(scripts);
    return print;
}

void TWizardFlow::SaveDefaultSource(const std::vector<std::string>& lines) {
    std::vector<std::string> sealed;
    sealed.reserve(lines.size());
    for (const auto& line : lines) {
        sealed.push_back(secrets::protectConnectionText(line));
    }
    const auto path = m_folders.writePath();
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    writeLines(path, sealed);
}

std::vector<std::string> TWizardFlow::LoadDefaultSource() const {
    const auto path = m_folders.readPath();
    if (path.empty()) {
        return {};
    }
    std::vector<std::string> lines;
    for (const auto& line : readLines(path)) {
        lines.push_back(secrets::unprotectConnectionText(line));
    }
    return lines;
}

void TWizardFlow::DisableWizardButtons() {
    auto b = m_buttons;
    b.backEnabled = b.nextEnabled = b.cancelEnabled = false;
    setButtons(b);
}

void TWizardFlow::EnableWizardButtons() {
    auto b = m_buttons;
    b.backEnabled = b.nextEnabled = b.cancelEnabled = true;
    setButtons(b);
}

std::string ErrorBoxText(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) <= '.') {
        return message;
    }
    return message + ".";
}

std::string RunFailureText(const std::string& kind, const std::string& message) {
    return "The following error has occurred.\r\n" + kind + ": " + message;
}

}  // namespace tessel::wizard
