#pragma once

// The six wizard pages. Each holds its controls and speaks to the flow through the values interface the flow
// names; the checks and the copying are the flow's.

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

#include "WizFlowUnit.h"
#include "migrate/RunOutcome.h"
#include "verify/VerifyOutcome.h"
#include "wizard/RunProgressModel.h"

namespace tessel {
struct TVerifyProgress;
}

namespace tessel::wizard {

class TMainForm;
class TRunTablesView;

// A page's bold title and its wrapped texts.
QLabel* pageTitle(const QString& text, QWidget* parent);
QLabel* wrappedLabel(const QString& text, QWidget* parent);

class TWelcomeFrame : public QWidget {
  public:
    explicit TWelcomeFrame(TMainForm& form);
    QLineEdit* txtScriptName = nullptr;
    QPushButton* btnBrowse = nullptr;
    QPushButton* btnLoadScript = nullptr;
    QLabel* lblScriptLoaded = nullptr;
    QPushButton* btnSchema = nullptr;

  private:
    void loadScript();
    TMainForm& m_form;
};

// The source selection page: the connection text typed, built in the connection dialog or written by a file
// dropped on the editor.
class TSelectSourceFrame : public QWidget, public TSourcePageValues {
  public:
    explicit TSelectSourceFrame(TMainForm& form);
    std::string connectionString() const override;
    void setConnectionString(const std::string& text) override;
    // The drop handler: the editor's text after a drop of these files (names sorted without regard to case).
    void FilesDropped(const std::vector<std::string>& files);

    QPlainTextEdit* txtConnectionString = nullptr;
    QPushButton* btnSaveAsDefault = nullptr;
    QPushButton* btnBuild = nullptr;

  private:
    void btnBuildClick();
    void btnSaveAsDefaultClick();
    std::vector<std::string> lines() const;
    TMainForm& m_form;
};

// Where the target page starts: an example database under the user's home, "sysdba" and the administrator
// password the server documentation gives.
std::string exampleDatabasePath();
inline constexpr const char* kDefaultUserName = "sysdba";
inline constexpr const char* kDefaultPassword = "masterkey";

class TSelectIBFrame : public QWidget, public TTargetPageValues {
  public:
    explicit TSelectIBFrame(TMainForm& form);
    std::string databasePath() const override;
    bool outputToFile() const override;
    std::string outputFile() const override;
    bool deleteExisting() const override;
    bool useExisting() const override;
    std::string userName() const override;
    std::string password() const override;
    void setDatabasePath(const std::string& path) override;
    void setOutputToFile(bool on) override;
    void setOutputFile(const std::string& path) override;
    void setDeleteExisting(bool on) override;
    void setUseExisting(bool on) override;

    QLineEdit* txtIB = nullptr;
    QPushButton* btnBrowseIB = nullptr;
    QCheckBox* chkDeleteExisting = nullptr;
    QCheckBox* chkUseExisting = nullptr;
    QLineEdit* txtIBUserName = nullptr;
    QLineEdit* txtIBPassword = nullptr;
    QCheckBox* chkOutputFile = nullptr;
    QLineEdit* txtOutputFile = nullptr;
    QPushButton* btnBrowseOutputFile = nullptr;
    // Judges the target as it stands and tells what the run will do with it.
    QPushButton* btnTest = nullptr;

  private:
    void applyOutputSwitch();
    TMainForm& m_form;
};

// The customize migration page: the six options with the rules that keep them consistent, the name-map
// method, the character set, the extended mapping, and the tables, libraries and default values chosen in
// their dialogs.
class TCustomizeMigrationFrame : public QWidget, public TOptionsPageValues {
  public:
    explicit TCustomizeMigrationFrame(TMainForm& form);
    TMigrationOptions options() const override;
    void setOptions(const TMigrationOptions& options) override;
    void showScriptingFeedback(const std::string& text) override;
    void setBusyLook(bool busy) override;

    QListWidget* lstOptions = nullptr;
    QComboBox* cmbMapMethod = nullptr;
    QComboBox* cmbCharSet = nullptr;
    QCheckBox* chkExtendedMapping = nullptr;
    QPushButton* btnSelectTables = nullptr;
    QPushButton* btnSelectLibraries = nullptr;
    QPushButton* btnSelectDefaults = nullptr;
    // The table restriction in force: "All tables" or "3 of 9 tables".
    QLabel* lblTables = nullptr;
    QLabel* lblScriptingFeedback = nullptr;

    // Ticks or unticks an option as the flow does: the rules do not run.
    void setOption(int index, bool on);
    bool option(int index) const;
    const std::vector<std::string>& tables() const { return m_tables; }
    const std::vector<std::string>& libraries() const { return m_libraries; }
    const std::vector<std::string>& defaultValues() const { return m_defaultValues; }

  private:
    void lstOptionsClickCheck(QListWidgetItem* item);
    void btnSelectTablesClick();
    void btnSelectLibrariesClick();
    void btnSelectDefaultsClick();
    void showTables();

    TMainForm& m_form;
    size_t m_tablesOffered = 0;  // how many tables the last listing offered; 0 while unknown
    QWidget* m_options = nullptr;
    bool m_settingOptions = false;  // options set by the flow or by a rule run no rules
    std::vector<std::string> m_tables;
    std::vector<std::string> m_libraries;
    std::vector<std::string> m_defaultValues;
};

class TCustomizeScriptsFrame : public QWidget, public TScriptsPageValues {
  public:
    explicit TCustomizeScriptsFrame(TMainForm& form);
    void refreshScripts() override;
    void storeScript() override;

    QComboBox* cmbScripts = nullptr;
    QPlainTextEdit* txtSQLCommand = nullptr;
    QPushButton* btnClear = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showSelected();
    TMainForm& m_form;
    int m_shown = -1;  // the entry whose lines the editor holds
};

class TMigrateDBFrame : public QWidget, public TMigratePageValues {
  public:
    explicit TMigrateDBFrame(TMainForm& form);
    ~TMigrateDBFrame() override;
    void showExecutionFeedback(const std::string& text) override;
    void showErrors(const std::vector<std::string>& errors) override;

    bool running() const { return m_thread != nullptr; }
    // Asks the run to stop and waits for its thread: what was committed stays.
    void stopAndWait();
    // The outcome of the latest run that has ended.
    const std::optional<TMigrationOutcome>& lastOutcome() const { return m_lastOutcome; }
    // The question asked before the window closes while a run or a verification is going on.
    std::string stopQuestion() const;
    // A verification's table in the view and its overall line under the bar.
    void showVerification(const TVerifyOutcome& outcome);
    // The outcome of the latest verification that has ended.
    const std::optional<TVerifyOutcome>& lastVerification() const { return m_lastVerification; }

    QPushButton* btnMigrate = nullptr;
    QPushButton* btnSaveScripts = nullptr;
    QPushButton* btnSaveReport = nullptr;
    QLabel* lblFeedback = nullptr;
    QProgressBar* barProgress = nullptr;
    QLabel* lblProgress = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    // Offered once a run into a database has ended: every migrated table compared with its source.
    QPushButton* btnVerify = nullptr;
    QPlainTextEdit* txtVerification = nullptr;
    // Shown while a migration runs: stops it as Ctrl-C stops the command line's run.
    QPushButton* btnStop = nullptr;
    // Offered when the target holds an unfinished run of this migration (the last one stopped or failed).
    QPushButton* btnResume = nullptr;
    // What the target keeps after a run that did not finish, or that it holds an unfinished run.
    QLabel* lblKept = nullptr;
    // The current table's bar and line, under the overall ones (barProgress, lblProgress).
    QProgressBar* barTable = nullptr;
    QLabel* lblTable = nullptr;
    // Every table of the run with its rows written and failed, and the first causes of its failures.
    TRunTablesView* treeTables = nullptr;
    // Shows the report box: the selected cause's entry (its failing statement), else the whole report.
    QPushButton* btnDetails = nullptr;
    // The progress of the latest run, as its bars and lines show it.
    const RunProgressModel* progressModel() const { return m_model.get(); }
    // Draws a run's bars, lines and table list as the model has them.
    void drawProgress(const RunProgressModel& model);
    // Called on the migration thread with each table report before the window sees it (a test holds a run
    // there to press Stop at a known row).
    std::function<void(const TTableProgress&)> runObserver;

    // Looks at the target for an unfinished run of this migration and offers Resume when there is one.
    void offerResume();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void migrate(bool resume);
    void stopRun();
    void verify();
    // The page and the wizard's buttons while a run or a verification is going on, and after.
    void beginWork();
    void endWork();
    void showVerifyProgress(const std::string& text);
    void showVerifyRows(const TVerifyProgress& progress);
    void verifyEnded(const TVerifyOutcome& outcome);
    void saveScripts();
    void saveReport();
    void showStage(TRunStage stage);
    void showTableProgress(const TTableProgress& table);
    // The bars, lines and table list from the model; at most a few times a second unless forced.
    void showProgress(bool force);
    void runEnded(const TMigrationOutcome& outcome);
    void setPageButtonsEnabled(bool on);
    void setReport(const std::vector<std::string>& lines);
    void showDetails();
    double runSeconds() const;

    TMainForm& m_form;
    std::unique_ptr<QThread> m_thread;
    std::stop_source m_stop;
    std::optional<TMigrationOutcome> m_lastOutcome;
    std::optional<TVerifyOutcome> m_lastVerification;
    bool m_verifying = false;
    int m_tablesToVerify = 0;
    int m_tablesStarted = 0;
    std::unique_ptr<RunProgressModel> m_model;
    QElapsedTimer m_clock;
    static constexpr qint64 kRedrawMs = 100;
    qint64 m_lastShown = -1;
    bool m_redrawPending = false;
    QStringList m_report;  // the whole error report of the latest run, as Save report writes it
};

}  // namespace tessel::wizard
