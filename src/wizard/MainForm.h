#pragma once

// TMainForm: the wizard's top-level window. The side panel, the content panel with the six pages, and the
// Back/Next/Cancel row, all in layouts so that nothing is cut off at any font size or scale.

#include <QPushButton>
#include <QStackedWidget>
#include <QWidget>
#include <memory>

#include "BrandPanel.h"
#include "Dialogs.h"
#include "Frames.h"
#include "WizFlowUnit.h"

namespace tessel::wizard {

class TMainForm : public QWidget, public TWizardView {
  public:
    // folders: where the default source file lives (tests pass their own).
    explicit TMainForm(TDefaultSourceFolders folders = TDefaultSourceFolders::forCurrentUser(),
                       TDialogs dialogs = TDialogs::standard());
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

    // TWizardView
    void showPage(TPageIndex page) override;
    void setButtons(const TWizardButtons& buttons) override;
    bool askYesNo(const std::string& question) override;
    void setBusyCursor(bool busy) override;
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

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    TDialogs m_dialogs;
    std::unique_ptr<TWizardFlow> m_flow;
    int m_busy = 0;
};

}  // namespace tessel::wizard
