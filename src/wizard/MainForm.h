#pragma once

// TMainForm: the wizard's top-level window. The side panel, the content panel with the six pages, and the
// Back/Next/Cancel row, all in layouts so that nothing is cut off at any font size or scale. The window can be
// resized and maximised down to its design size; its size and place are kept in the user's configuration folder.

#include <QPushButton>
#include <QStackedWidget>
#include <QWidget>
#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "BrandPanel.h"
#include "Dialogs.h"
#include "Frames.h"
#include "WizFlowUnit.h"
#include "update/IBCheckUpdatesUnit.h"

namespace tessel::wizard {

class TMainForm : public QWidget, public TWizardView {
  public:
    // The smallest the window gets: its design size, or more where a page needs it.
    static constexpr QSize kMinimumSize{847, 393};

    // folders: where the default source file lives, and the window's size and place (tests pass their own
    // folders, so they never touch the user's). automaticUpdateCheck: whether
    // the window checks for updates by itself at its first idle moment (once; tests switch it off).
    explicit TMainForm(TDefaultSourceFolders folders = TDefaultSourceFolders::forCurrentUser(),
                       TDialogs dialogs = TDialogs::standard(), bool automaticUpdateCheck = true);
    ~TMainForm() override;

    TWizardFlow& flow() { return *m_flow; }
    TDialogs& dialogs() { return m_dialogs; }
    // Runs an action of a button; a failure goes to the error box and the action stops there.
    template <typename F>
    void guarded(F&& action) {
        try {
            action();
        } catch (const std::exception& e) {
            m_dialogs.showError(this, e.what());
        }
    }

    // Interactive: on the UI thread with the wait cursor, the absence of an update and failures told.
    // Automatic: on a thread of its own, silent; only an update window comes back to the UI thread.
    void StartUpdateCheck(UpdateCheckMode mode);
    // Whether an automatic check has run to its end.
    bool automaticCheckDone() const { return m_updateCheckDone; }

    // TWizardView
    void showPage(TPageIndex page) override;
    void setButtons(const TWizardButtons& buttons) override;
    bool askYesNo(const std::string& question) override;
    void setBusyCursor(bool busy) override;
    bool confirmPreflight(const TPreflightPrompt& prompt) override;
    void showNote(const std::string& text) override;
    void closeWizard() override;
    void postToUi(std::function<void()> work) override;

    TBrandPanel* PaintBox1 = nullptr;
    QStackedWidget* Panel1 = nullptr;
    QPushButton* btnBack = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnCancel = nullptr;
    TWelcomeFrame* welcomePage = nullptr;
    TSelectSourceFrame* sourcePage = nullptr;
    TSelectIBFrame* targetPage = nullptr;
    TCustomizeMigrationFrame* optionsPage = nullptr;
    TCustomizeScriptsFrame* scriptsPage = nullptr;
    TMigrateDBFrame* migratePage = nullptr;

    // The file that keeps the window's size and place; empty when there is no configuration folder.
    const std::filesystem::path& windowSettingsFile() const { return m_windowSettings; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Return: a focused push button is pressed, else Next (Finish only after a run that went well).
    void keyPressEvent(QKeyEvent* event) override;

  private:
    bool returnPressesNext() const;
    void restoreWindowGeometry();
    void saveWindowGeometry() const;

    TDialogs m_dialogs;
    std::unique_ptr<TWizardFlow> m_flow;
    int m_busy = 0;
    bool m_automaticUpdateCheck;
    bool m_updateCheckStarted = false;
    std::atomic<bool> m_updateCheckDone = false;
    std::jthread m_updateThread;
    std::filesystem::path m_windowSettings;
    // Finish closes without asking about unsaved work: the user ended the migration.
    bool m_finishing = false;
    // The window's size when the current page came up: where it returns when a page made it grow.
    QSize m_pageEntrySize;
};

}  // namespace tessel::wizard
