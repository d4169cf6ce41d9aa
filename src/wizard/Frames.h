#pragma once

// The six wizard pages. Each holds its controls and speaks to the flow through the values interface the flow
// names; the checks and the copying are the flow's.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QWidget>
#include <memory>
#include <optional>
#include <stop_token>

#include "WizFlowUnit.h"
#include "migrate/RunOutcome.h"

namespace tessel::wizard {

class TMainForm;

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

// A stand-in until the source selection page lands: the connection text as plain lines.
class TSelectSourceFrame : public QWidget, public TSourcePageValues {
  public:
    explicit TSelectSourceFrame(TMainForm& form);
    std::string connectionString() const override;
    void setConnectionString(const std::string& text) override;
    QPlainTextEdit* txtConnection = nullptr;
    QPushButton* btnSaveDefault = nullptr;

  private:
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

  private:
    void applyOutputSwitch();
    TMainForm& m_form;
};

// A stand-in until the customize migration page lands: the options as check boxes, the lists as plain lines.
class TCustomizeMigrationFrame : public QWidget, public TOptionsPageValues {
  public:
    explicit TCustomizeMigrationFrame(QWidget* parent);
    TMigrationOptions options() const override;
    void setOptions(const TMigrationOptions& options) override;
    void showScriptingFeedback(const std::string& text) override;
    void setBusyLook(bool busy) override;

    QCheckBox* chkDialect3 = nullptr;
    QCheckBox* chkAutoNumber = nullptr;
    QCheckBox* chkSkipMetadata = nullptr;
    QCheckBox* chkSkipTriggers = nullptr;
    QCheckBox* chkGuidDomain = nullptr;
    QCheckBox* chkInterrupt = nullptr;
    QComboBox* cmbMapMethod = nullptr;
    QComboBox* cmbCharSet = nullptr;
    QPlainTextEdit* txtTables = nullptr;
    QPlainTextEdit* txtDefaults = nullptr;
    QPlainTextEdit* txtLibraries = nullptr;
    QLabel* lblScriptingFeedback = nullptr;

  private:
    QWidget* m_options = nullptr;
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

    QPushButton* btnMigrate = nullptr;
    QPushButton* btnSaveScripts = nullptr;
    QPushButton* btnSaveReport = nullptr;
    QLabel* lblFeedback = nullptr;
    QProgressBar* barProgress = nullptr;
    QLabel* lblProgress = nullptr;
    QPlainTextEdit* Memo1 = nullptr;

  private:
    void migrate();
    void saveScripts();
    void saveReport();
    void showTableProgress(const TTableProgress& table);
    void runEnded(const TMigrationOutcome& outcome);
    void setPageButtonsEnabled(bool on);

    TMainForm& m_form;
    std::unique_ptr<QThread> m_thread;
    std::stop_source m_stop;
    std::optional<TMigrationOutcome> m_lastOutcome;
};

}  // namespace tessel::wizard
