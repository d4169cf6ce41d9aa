#pragma once

// TWizardFlow: the six-page flow of the wizard window without any widget. It owns the one TConvertInfo of
// the program run, decides which page shows and how the Back/Next/Cancel buttons stand, checks a page when
// the user moves on and copies its values into the settings, runs script generation, loads and saves
// script files. The pages and the window are reached through the small interfaces below, so the flow is
// tested with plain objects in their place.

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PreflightPrompt.h"
#include "convert/ConvertInfoUnit.h"
#include "core/Exception.h"
#include "migrate/TargetCheck.h"

namespace tessel::wizard {

enum class TPageIndex : int { Welcome = 0, Source = 1, Target = 2, Options = 3, Scripts = 4, Migrate = 5 };
inline constexpr int kPageCount = 6;

// The three wizard buttons as the window shows them.
struct TWizardButtons {
    bool backEnabled = false;
    bool nextEnabled = true;
    bool cancelEnabled = true;
    std::string nextText = "&Next >";
    bool operator==(const TWizardButtons&) const = default;
};

// The source selection page: its connection text, the lines of its editor joined with line breaks.
class TSourcePageValues {
  public:
    virtual ~TSourcePageValues() = default;
    virtual std::string connectionString() const = 0;
    virtual void setConnectionString(const std::string& text) = 0;
};

// The target database page.
class TTargetPageValues {
  public:
    virtual ~TTargetPageValues() = default;
    virtual std::string databasePath() const = 0;
    virtual bool outputToFile() const = 0;
    virtual std::string outputFile() const = 0;
    virtual bool deleteExisting() const = 0;
    virtual bool useExisting() const = 0;
    virtual std::string userName() const = 0;
    virtual std::string password() const = 0;
    virtual void setDatabasePath(const std::string& path) = 0;
    // Also enables and disables the page's fields as a click on the box would.
    virtual void setOutputToFile(bool on) = 0;
    virtual void setOutputFile(const std::string& path) = 0;
    virtual void setDeleteExisting(bool on) = 0;
    virtual void setUseExisting(bool on) = 0;
};

// The customize migration page: the six options, the name-map method, the character set and three lists.
struct TMigrationOptions {
    bool interruptOnErrors = false;
    bool createGuidDomain = false;
    bool migrateAutoNumber = false;
    bool skipMetadata = false;
    bool skipTriggers = false;
    bool useDialect3 = false;
    // Ticked for a new migration; a loaded script file sets it as it stands there.
    bool extendedMapping = true;
    TMapMethod mapMethod = mmUnderscores;
    std::string charSet;
    std::vector<std::string> tables;
    std::vector<std::string> defaultValues;
    std::vector<std::string> libraries;
};

class TOptionsPageValues {
  public:
    virtual ~TOptionsPageValues() = default;
    virtual TMigrationOptions options() const = 0;
    // Sets values without running the page's implication rules (those follow user clicks only).
    virtual void setOptions(const TMigrationOptions& options) = 0;
    virtual void showScriptingFeedback(const std::string& text) = 0;
    // The busy look while scripts are generated: the feedback label instead of the options.
    virtual void setBusyLook(bool busy) = 0;
};

// The customize scripts page, which edits the settings' script list in place.
class TScriptsPageValues {
  public:
    virtual ~TScriptsPageValues() = default;
    virtual void refreshScripts() = 0;
    virtual void storeScript() = 0;
};

// The migrate page.
class TMigratePageValues {
  public:
    virtual ~TMigratePageValues() = default;
    virtual void showExecutionFeedback(const std::string& text) = 0;
    virtual void showErrors(const std::vector<std::string>& errors) = 0;
};

// What the window does for the flow. Everything is called on the UI thread except postToUi.
class TWizardView {
  public:
    virtual ~TWizardView() = default;
    virtual void showPage(TPageIndex page) = 0;
    virtual void setButtons(const TWizardButtons& buttons) = 0;
    // A question with Yes and No; true for Yes.
    virtual bool askYesNo(const std::string& question) = 0;
    virtual void setBusyCursor(bool busy) = 0;
    // The check's findings before the options page is left: true for Continue, false for Back. A view that
    // shows nothing goes on.
    virtual bool confirmPreflight(const TPreflightPrompt& /*prompt*/) { return true; }
    // A note that stops nothing but that the user should read (what was changed for them, and why).
    virtual void showNote(const std::string& /*text*/) {}
    // Finish: ends the program.
    virtual void closeWizard() = 0;
    // Runs work on the UI thread later; called from the migration thread. Must not wait for the UI thread.
    virtual void postToUi(std::function<void()> work) = 0;
};

struct TWizardPages {
    TSourcePageValues* source = nullptr;
    TTargetPageValues* target = nullptr;
    TOptionsPageValues* options = nullptr;
    TScriptsPageValues* scripts = nullptr;
    TMigratePageValues* migrate = nullptr;
};

// Where "source.txt" is read and written: the first folder holding it is read; it is written to the
// program's folder when that folder is writable, else to the user's configuration folder.
struct TDefaultSourceFolders {
    std::filesystem::path configFolder;   // $XDG_CONFIG_HOME/tessel (or ~/.config/tessel)
    std::filesystem::path programFolder;  // the running executable's folder

    static TDefaultSourceFolders forCurrentUser();
    std::filesystem::path readPath() const;  // empty when neither folder holds the file
    std::filesystem::path writePath() const;
};

inline constexpr const char* kDefaultSourceFile = "source.txt";

class TWizardFlow {
  public:
    // The settings are created here with the reserved words of the program's folder. The view and pages
    // must outlive the flow.
    TWizardFlow(TWizardView& view, const TWizardPages& pages, TDefaultSourceFolders folders);
    ~TWizardFlow();
    TWizardFlow(const TWizardFlow&) = delete;
    TWizardFlow& operator=(const TWizardFlow&) = delete;

    // Fills the source page from the default source file, sets the start values and shows page 0.
    void start();

    TConvertInfo& ConvertInfo() { return *m_info; }
    TPageIndex currentPage() const { return m_current; }
    const TWizardButtons& buttons() const { return m_buttons; }

    // Next/Finish. Throws the failed check's error; the page then stays.
    void NextPage();
    void PreviousPage();
    void GoToPage(TPageIndex page);
    // Checks the page and copies its values into the settings (those before a failed step stay copied).
    void ValidatePage(TPageIndex page);

    // The target page's Test button: copies the page's values into the settings and judges the target as it
    // stands (see CheckTarget); returns what the run will do with it, throws what would stop it.
    std::string TestTarget();

    // Whether closing now loses work: a source, target, options or scripts other than at the start, the last
    // script load or the last save. The question to ask, naming what would be lost; empty when nothing would.
    std::string UnsavedWorkQuestion();

    void LoadWizardScript(const std::string& fileName);
    void SaveWizardScript(const std::string& fileName);
    // Writes the lines to the default source file; a password in them is sealed for the current user.
    void SaveDefaultSource(const std::vector<std::string>& lines);
    // The lines of the default source file, passwords restored; empty when there is none.
    std::vector<std::string> LoadDefaultSource() const;

    // Around a migration run, on the UI thread.
    void DisableWizardButtons();
    void EnableWizardButtons();

  private:
    // The hash of each part of the work the user may lose: source, target, options, scripts.
    using TWorkPrint = std::array<size_t, 4>;

    void installHandlers();
    void setButtons(const TWizardButtons& buttons);
    void copyTarget();
    void validateTarget();
    // Asks before an existing target is replaced, once for each target name; false keeps the page.
    bool confirmTargetReplacement();
    void validateOptions();
    void generateScripts();
    // After a switch of the source: the chosen tables the new source lacks leave the table list, with a note.
    void dropTablesNotIn(const std::string& connectionText);
    TWorkPrint workPrint();
    void markSaved() { m_saved = workPrint(); }

    TWizardView& m_view;
    TWizardPages m_pages;
    TDefaultSourceFolders m_folders;
    std::unique_ptr<TConvertInfo> m_info;
    TPageIndex m_current = TPageIndex::Welcome;
    TWizardButtons m_buttons;
    TWorkPrint m_saved{};
    // The target judged when the target page was last left, and the name whose replacement the user allowed.
    std::optional<TTargetCheck> m_targetCheck;
    std::string m_replaceAllowed;
    // The source whose tables the table list was last held against.
    std::string m_tablesSource;
};

// The standard error box's text: the message with a full stop appended unless its last character is a full
// stop or a character of a lower code.
std::string ErrorBoxText(const std::string& message);

// The text of an error box for a failure that ended a migration run.
std::string RunFailureText(const std::string& kind, const std::string& message);

}  // namespace tessel::wizard
