/*
 * Builds the modal wizard window, stacks the three page frames in the order the flow counts its
 * pages (0 preview, 1 layout, 2 fields), and hands the frames and the window to a TTextWizardFlow,
 * which then drives every page change and button state. Each user action that reaches the flow
 * runs inside guarded, so an exception from the flow becomes the standard error box and the window
 * stays as it was.
 */
#include "TextSchemaForm.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "WizardChrome.h"

namespace tessel::wizard {

TTextForm::TTextForm(QWidget* parent, TDialogs dialogs) : QDialog(parent), m_dialogs(std::move(dialogs)) {
    setWindowTitle("Text File Schema Wizard");
    setModal(true);

    TextPanel = new QStackedWidget(this);
    QHBoxLayout* buttons = wizardButtonRow(this, btnBack, btnNext, btnCancel);
    auto* window = new QVBoxLayout(this);
    window->setContentsMargins(8, 8, 8, 8);
    window->setSpacing(8);
    window->addWidget(TextPanel, 1);
    window->addWidget(bevel(QFrame::HLine, this));
    window->addLayout(buttons);

    previewPage = new TTextPreviewFrame(TextPanel);
    layoutPage = new TTextDelimiterFrame(TextPanel);
    fieldsPage = new TTextFieldsFrame(TextPanel);
    TextPanel->addWidget(previewPage);
    TextPanel->addWidget(layoutPage);
    TextPanel->addWidget(fieldsPage);
    if (parent != nullptr) {
        // Takes the main window's size, grown to the size hint where that is larger, so the pages
        // never open cramped.
        resize(parent->size().expandedTo(sizeHint()));
    }

    // The flow keeps pointers to the frames, so it is made only after they exist; OnFinish is set
    // before start so a Finish can always close the window.
    m_flow = std::make_unique<TTextWizardFlow>(*this, TTextWizardPages{previewPage, layoutPage, fieldsPage});
    m_flow->OnFinish = [this] { accept(); };
    m_flow->start();

    // When leaving a page fails, Next throws, guarded shows the message and the flow keeps the
    // current page.
    connect(btnNext, &QPushButton::clicked, this, [this] { guarded([this] { m_flow->Next(); }); });
    connect(btnBack, &QPushButton::clicked, this, [this] { guarded([this] { m_flow->Back(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(previewPage->btnBrowse, &QPushButton::clicked, this, [this] { btnBrowseClick(); });
    previewPage->SetUpDropTarget(
        [this](const std::vector<std::string>& files) { guarded([&] { m_flow->FilesDropped(files); }); });
    // The confirmation Save returns goes to the information box; a failed save shows the error box
    // instead and Finish stays disabled.
    connect(fieldsPage->btnSave, &QPushButton::clicked, this,
            [this] { guarded([this] { m_dialogs.showInformation(this, m_flow->Save()); }); });
}

TTextForm::~TTextForm() = default;

void TTextForm::showPage(int index) {
    TextPanel->setCurrentIndex(index);
}

void TTextForm::setButtons(const TWizardButtons& buttons) {
    btnBack->setEnabled(buttons.backEnabled);
    btnNext->setEnabled(buttons.nextEnabled);
    btnNext->setText(toQt(buttons.nextText));
    btnCancel->setEnabled(buttons.cancelEnabled);
}

void TTextForm::keyPressEvent(QKeyEvent* event) {
    // Escape presses Cancel, which is disabled once the section has been saved.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (btnCancel->isEnabled()) {
            reject();
        }
        return;
    }
    QDialog::keyPressEvent(event);
}

void TTextForm::btnBrowseClick() {
    TFileDialogRequest request;
    request.title = "Locate Text File Data Source";
    request.filter = "Text Files (*.csv *.tsv *.txt);;All Files (*)";
    request.defaultSuffix = "csv";
    request.start = toQt(m_flow->TextInfo().TextFileName());
    const QString file = m_dialogs.fileName(this, request);
    // An empty name means the file dialog was cancelled, and the chosen file is kept.
    if (!file.isEmpty()) {
        guarded([&] { m_flow->OpenTextFile(fromQt(file)); });
    }
}

}  // namespace tessel::wizard
