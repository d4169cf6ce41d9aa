#include "MainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "UpdateWindow.h"
#include "WizardChrome.h"

namespace tessel::wizard {

TMainForm::TMainForm(TDefaultSourceFolders folders, TDialogs dialogs, bool automaticUpdateCheck)
    : m_dialogs(std::move(dialogs)), m_automaticUpdateCheck(automaticUpdateCheck) {
    setWindowTitle(kWizardTitle);
    setAttribute(Qt::WA_QuitOnClose, true);

    PaintBox1 = new TBrandPanel(this);
    Panel1 = new QStackedWidget(this);
    // The content panel's design size, in characters and lines of the window's font rather than pixels.
    const QFontMetrics metrics(font());
    Panel1->setMinimumHeight(metrics.lineSpacing() * 24);

    auto* content = new QHBoxLayout;
    content->setSpacing(8);
    content->addWidget(PaintBox1);
    content->addWidget(bevel(QFrame::VLine, this));
    content->addWidget(Panel1, 1);

    QHBoxLayout* buttons = wizardButtonRow(this, btnBack, btnNext, btnCancel);

    auto* window = new QVBoxLayout(this);
    window->setContentsMargins(8, 8, 8, 8);
    window->setSpacing(8);
    window->addLayout(content, 1);
    window->addWidget(bevel(QFrame::HLine, this));
    window->addLayout(buttons);
    // A fixed dialog frame: the window takes the size its contents need and keeps it.
    window->setSizeConstraint(QLayout::SetFixedSize);

    welcomePage = new TWelcomeFrame(*this);
    sourcePage = new TSelectSourceFrame(*this);
    targetPage = new TSelectIBFrame(*this);
    optionsPage = new TCustomizeMigrationFrame(*this);
    scriptsPage = new TCustomizeScriptsFrame(*this);
    migratePage = new TMigrateDBFrame(*this);
    for (QWidget* page :
         std::initializer_list<QWidget*>{welcomePage, sourcePage, targetPage, optionsPage, scriptsPage, migratePage}) {
        Panel1->addWidget(page);
    }
    // A fixed width, never below what a page needs: wrapped texts then take the height they need instead of
    // widening the window.
    int width = metrics.averageCharWidth() * 64;
    for (int i = 0; i < Panel1->count(); ++i) {
        width = std::max(width, Panel1->widget(i)->minimumSizeHint().width());
    }
    Panel1->setFixedWidth(width);

    TWizardPages pages{sourcePage, targetPage, optionsPage, scriptsPage, migratePage};
    m_flow = std::make_unique<TWizardFlow>(*this, pages, std::move(folders));
    guarded([this] { m_flow->start(); });

    connect(btnNext, &QPushButton::clicked, this, [this] { guarded([this] { m_flow->NextPage(); }); });
    connect(btnBack, &QPushButton::clicked, this, [this] { guarded([this] { m_flow->PreviousPage(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QWidget::close);
    PaintBox1->OnClick = [this] { StartUpdateCheck(UpdateCheckMode::Interactive); };
}

TMainForm::~TMainForm() {
    // The checker hands its window to this form: it ends first (its fetch has a time limit).
    if (m_updateThread.joinable()) {
        m_updateThread.join();
    }
    // The run reads the flow's settings: it ends before they go.
    migratePage->stopAndWait();
    while (m_busy > 0) {
        setBusyCursor(false);
    }
}

void TMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_automaticUpdateCheck && !m_updateCheckStarted) {
        m_updateCheckStarted = true;
        // A zero timer fires once the window is up and the events of showing it are handled.
        QTimer::singleShot(0, this, [this] { StartUpdateCheck(UpdateCheckMode::Automatic); });
    }
}

void TMainForm::StartUpdateCheck(UpdateCheckMode mode) {
    const UpdateStamp stamp = parseUpdateStamp(kUpdateBuildStamp);
    if (mode == UpdateCheckMode::Automatic) {
        if (m_updateThread.joinable()) {
            return;
        }
        m_updateThread = std::jthread([this, stamp] {
            UpdateCheckEvents events;
            events.onShowUpdate = [this](const std::vector<std::string>& lines) {
                postToUi([this, lines] { ShowUpdate(this, lines, UpdateCheckMode::Automatic); });
            };
            CheckForUpdates(UpdateCheckMode::Automatic, kUpdateProductKey, stamp, events);
            m_updateCheckDone = true;
        });
        return;
    }
    // The window and the message come after the wait cursor has gone.
    std::vector<std::string> update;
    std::string message;
    UpdateCheckEvents events;
    events.onShowUpdate = [&update](const std::vector<std::string>& lines) { update = lines; };
    events.onMessage = [&message](const std::string& text) { message = text; };
    bool failed = false;
    try {
        TWaitCursor wait;
        CheckForUpdates(UpdateCheckMode::Interactive, kUpdateProductKey, stamp, events);
    } catch (const std::exception& e) {
        failed = true;
        message = e.what();
    }
    if (failed) {
        m_dialogs.showError(this, message);
    } else if (!update.empty()) {
        ShowUpdate(this, update, UpdateCheckMode::Interactive);
    } else if (!message.empty()) {
        m_dialogs.message(this, QMessageBox::NoIcon, toQt(message), QMessageBox::Ok);
    }
}

void TMainForm::showPage(TPageIndex page) {
    Panel1->setCurrentIndex(static_cast<int>(page));
}

void TMainForm::setButtons(const TWizardButtons& buttons) {
    btnBack->setEnabled(buttons.backEnabled);
    btnNext->setEnabled(buttons.nextEnabled);
    btnNext->setText(toQt(buttons.nextText));
    btnCancel->setEnabled(buttons.cancelEnabled);
}

bool TMainForm::askYesNo(const std::string& question) {
    return m_dialogs.message(this, QMessageBox::Warning, toQt(question), QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

bool TMainForm::confirmPreflight(const TPreflightPrompt& prompt) {
    return !m_dialogs.preflight || m_dialogs.preflight(this, prompt);
}

void TMainForm::setBusyCursor(bool busy) {
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++m_busy;
    } else if (m_busy > 0) {
        QApplication::restoreOverrideCursor();
        --m_busy;
    }
}

void TMainForm::closeWizard() {
    close();
}

void TMainForm::postToUi(std::function<void()> work) {
    // Queued, never blocking: the migration thread must not wait for a UI thread that may be waiting for it.
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (!migratePage->running()) {
        event->accept();
        return;
    }
    if (!m_dialogs.askYesNo(this, migratePage->stopQuestion())) {
        event->ignore();
        return;
    }
    migratePage->stopAndWait();
    event->accept();
}

}  // namespace tessel::wizard
