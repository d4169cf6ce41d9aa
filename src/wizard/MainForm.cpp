#include "MainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QSettings>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <system_error>

#include "UpdateWindow.h"
#include "WizardChrome.h"

namespace tessel::wizard {

TMainForm::TMainForm(TDefaultSourceFolders folders, TDialogs dialogs, bool automaticUpdateCheck)
    : m_dialogs(std::move(dialogs)), m_automaticUpdateCheck(automaticUpdateCheck) {
    setWindowTitle(kWizardTitle);
    setWindowIcon(wizardIcon());
    setAttribute(Qt::WA_QuitOnClose, true);
    if (!folders.configFolder.empty()) {
        m_windowSettings = folders.configFolder / "window.ini";
    }

    PaintBox1 = new TBrandPanel(this);
    Panel1 = new QStackedWidget(this);
    const QFontMetrics metrics(font());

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
    // At least what every page needs across: wrapped texts then take the height they need instead of cutting
    // words. The height follows the page shown (see showPage).
    int width = metrics.averageCharWidth() * 64;
    for (int i = 0; i < Panel1->count(); ++i) {
        width = std::max(width, Panel1->widget(i)->minimumSizeHint().width());
    }
    Panel1->setMinimumWidth(width);
    // Never below the design size: struts across the window and along the content row.
    window->addStrut(kMinimumSize.width() - window->contentsMargins().left() - window->contentsMargins().right());
    const int besideContent = window->totalMinimumSize().height() - content->minimumSize().height();
    content->addStrut(std::max(0, kMinimumSize.height() - besideContent));

    TWizardPages pages{sourcePage, targetPage, optionsPage, scriptsPage, migratePage};
    m_flow = std::make_unique<TWizardFlow>(*this, pages, std::move(folders));
    guarded([this] { m_flow->start(); });

    connect(btnNext, &QPushButton::clicked, this, [this] { guarded([this] { m_flow->NextPage(); }); });
    connect(btnBack, &QPushButton::clicked, this, [this] { guarded([this] { m_flow->PreviousPage(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QWidget::close);
    // Escape is Cancel, and like it does nothing while Cancel is disabled (a run is going on).
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] {
        if (btnCancel->isEnabled()) {
            btnCancel->click();
        }
    });
    PaintBox1->OnClick = [this] { StartUpdateCheck(UpdateCheckMode::Interactive); };
    restoreWindowGeometry();
}

void TMainForm::restoreWindowGeometry() {
    if (m_windowSettings.empty()) {
        return;
    }
    const QSettings settings(toQt(m_windowSettings.string()), QSettings::IniFormat);
    // Nothing kept yet, or a value that is no geometry: the window takes its own size.
    if (!restoreGeometry(settings.value("window/geometry").toByteArray())) {
        resize(minimumSizeHint().expandedTo(kMinimumSize));
    }
}

void TMainForm::saveWindowGeometry() const {
    if (m_windowSettings.empty()) {
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(m_windowSettings.parent_path(), ec);
    QSettings settings(toQt(m_windowSettings.string()), QSettings::IniFormat);
    settings.setValue("window/geometry", saveGeometry());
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
    const int index = static_cast<int>(page);
    // A page that grew the window (the migrate page's verification) gives the room back when another page comes:
    // the window grew exactly to its minimum then, which a user's own resizing hardly ever meets.
    const bool normal = isVisible() && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
    const QSize now = size();
    const bool grown = normal && m_pageEntrySize.isValid() &&
                       ((now.height() > m_pageEntrySize.height() && now.height() == minimumHeight()) ||
                        (now.width() > m_pageEntrySize.width() && now.width() == minimumWidth()));
    // Only the page shown counts for the window's size: hidden pages ask for no room.
    for (int i = 0; i < Panel1->count(); ++i) {
        const auto policy = i == index ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        Panel1->widget(i)->setSizePolicy(policy, policy);
    }
    Panel1->setCurrentIndex(index);
    if (grown) {
        layout()->activate();
        resize(m_pageEntrySize.expandedTo(minimumSize()));
    }
    m_pageEntrySize = normal ? size() : QSize();
}

void TMainForm::setButtons(const TWizardButtons& buttons) {
    btnBack->setEnabled(buttons.backEnabled);
    btnNext->setEnabled(buttons.nextEnabled);
    btnNext->setText(toQt(buttons.nextText));
    btnCancel->setEnabled(buttons.cancelEnabled);
    btnNext->setDefault(returnPressesNext());
}

bool TMainForm::returnPressesNext() const {
    if (!btnNext->isEnabled()) {
        return false;
    }
    if (m_flow == nullptr || m_flow->currentPage() != TPageIndex::Migrate) {
        return true;
    }
    // Finish ends the program: Return presses it only after a run that went well, never over a failure.
    const auto& outcome = migratePage->lastOutcome();
    return outcome && outcome->completed() && outcome->errorCount == 0;
}

void TMainForm::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    QWidget* focus = focusWidget();
    if (auto* button = qobject_cast<QPushButton*>(focus); button != nullptr && button->isEnabled()) {
        button->click();
        return;
    }
    // In a drop-down that takes typed text, Return picks the entry typed: it moves no page.
    for (QWidget* w = focus; w != nullptr && w != this; w = w->parentWidget()) {
        if (auto* combo = qobject_cast<QComboBox*>(w); combo != nullptr && combo->isEditable()) {
            return;
        }
    }
    if (returnPressesNext()) {
        btnNext->click();
    }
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

void TMainForm::showNote(const std::string& text) {
    m_dialogs.showInformation(this, text);
}

void TMainForm::closeWizard() {
    m_finishing = true;
    close();
    m_finishing = false;
}

void TMainForm::postToUi(std::function<void()> work) {
    // Queued, never blocking: the migration thread must not wait for a UI thread that may be waiting for it.
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (migratePage->running()) {
        if (!m_dialogs.askYesNo(this, migratePage->stopQuestion())) {
            event->ignore();
            return;
        }
        migratePage->stopAndWait();
    } else if (!m_finishing) {
        std::string question;
        try {
            question = m_flow->UnsavedWorkQuestion();
        } catch (const std::exception&) {
            // A page that cannot even be read holds the user's input all the same.
            question = "Close the wizard and lose what you entered?";
        }
        if (!question.empty() && !m_dialogs.askYesNo(this, question)) {
            event->ignore();
            return;
        }
    }
    saveWindowGeometry();
    event->accept();
}

}  // namespace tessel::wizard
