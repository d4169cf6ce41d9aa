#pragma once

// TTextForm: the "Text File Schema Wizard" window. It holds the three pages, the Back/Next/Cancel row and the
// flow over them, and shows every failure of a user action in the standard error box.

#include <QDialog>
#include <QPushButton>
#include <QStackedWidget>
#include <memory>

#include "Dialogs.h"
#include "TextSchemaFlow.h"
#include "TextSchemaFrames.h"

namespace tessel::wizard {

class TTextForm : public QDialog, public TTextWizardView {
  public:
    // parent: the main window, whose size the window takes and over whose centre it opens.
    explicit TTextForm(QWidget* parent, TDialogs dialogs = TDialogs::standard());
    ~TTextForm() override;

    TTextWizardFlow& flow() { return *m_flow; }
    // After Finish: the connection text of the saved file's folder, which the main wizard takes as its source.
    std::string sourceConnectionText() const { return m_flow->SourceConnectionText(); }

    // TTextWizardView
    void showPage(int index) override;
    void setButtons(const TWizardButtons& buttons) override;

    QStackedWidget* TextPanel = nullptr;
    QPushButton* btnBack = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnCancel = nullptr;
    TTextPreviewFrame* previewPage = nullptr;
    TTextDelimiterFrame* layoutPage = nullptr;
    TTextFieldsFrame* fieldsPage = nullptr;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    template <typename F>
    void guarded(F&& action) {
        try {
            action();
        } catch (const std::exception& e) {
            m_dialogs.showError(this, e.what());
        }
    }
    void btnBrowseClick();

    TDialogs m_dialogs;
    std::unique_ptr<TTextWizardFlow> m_flow;
};

}  // namespace tessel::wizard
