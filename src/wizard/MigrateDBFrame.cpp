#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <filesystem>

#include "MainForm.h"
#include "MigrateTexts.h"
#include "core/TextFile.h"
#include "migrate/MigrationUnit.h"
#include "schedule/SchedulableScript.h"

namespace tessel::wizard {

TMigrateDBFrame::TMigrateDBFrame(TMainForm& form) : QWidget(form.Panel1), m_form(form) {
    btnMigrate = new QPushButton("&Migrate", this);
    btnSaveScripts = new QPushButton("&Save scripts...", this);
    btnSaveReport = new QPushButton("Save &report...", this);
    btnSaveReport->setVisible(false);
    lblFeedback = new QLabel(this);
    lblFeedback->setVisible(false);
    barProgress = new QProgressBar(this);
    barProgress->setRange(0, 1000);
    barProgress->setTextVisible(false);
    barProgress->setVisible(false);
    lblProgress = new QLabel(this);
    lblProgress->setVisible(false);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Memo1->setBackgroundRole(QPalette::Window);
    Memo1->setVisible(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pageTitle("Migrate Database", this));
    layout->addWidget(wrappedLabel("This wizard is ready to migrate your database.", this));
    layout->addWidget(
        wrappedLabel("Click on the Migrate button to begin the process, and then click on the Finish "
                     "button to close this wizard.",
                     this));
    auto* row = new QHBoxLayout;
    row->addWidget(btnMigrate);
    row->addWidget(btnSaveScripts);
    row->addWidget(btnSaveReport);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addWidget(lblFeedback);
    layout->addWidget(barProgress);
    layout->addWidget(lblProgress);
    layout->addWidget(Memo1, 1);
    layout->addStretch(0);

    connect(btnMigrate, &QPushButton::clicked, this, [this] { m_form.guarded([this] { migrate(); }); });
    connect(btnSaveScripts, &QPushButton::clicked, this, [this] { m_form.guarded([this] { saveScripts(); }); });
    connect(btnSaveReport, &QPushButton::clicked, this, [this] { m_form.guarded([this] { saveReport(); }); });
}

TMigrateDBFrame::~TMigrateDBFrame() {
    stopAndWait();
}

void TMigrateDBFrame::showExecutionFeedback(const std::string& text) {
    lblFeedback->setText(toQt(text));
    lblFeedback->setVisible(true);
}

void TMigrateDBFrame::showErrors(const std::vector<std::string>& errors) {
    if (errors.empty()) {
        showExecutionFeedback("Successful conversion.");
        return;
    }
    showExecutionFeedback("Errors reported:");
    QStringList lines;
    for (const auto& line : errors) {
        lines << toQt(line);
    }
    Memo1->setPlainText(lines.join('\n'));
    Memo1->setVisible(true);
    btnSaveReport->setVisible(true);
}

void TMigrateDBFrame::setPageButtonsEnabled(bool on) {
    btnMigrate->setEnabled(on);
    btnSaveScripts->setEnabled(on);
    btnSaveReport->setEnabled(on);
}

void TMigrateDBFrame::migrate() {
    if (m_thread) {
        return;
    }
    m_stop = std::stop_source();
    TRunControl control;
    control.stop = m_stop.get_token();
    control.countRows = true;
    // Called on the migration thread: the values travel to the UI thread by copy.
    control.progress.onTable = [this](const TTableProgress& table) {
        m_form.postToUi([this, table] { showTableProgress(table); });
    };
    const TConvertInfo& info = m_form.flow().ConvertInfo();

    setPageButtonsEnabled(false);
    m_form.flow().DisableWizardButtons();
    m_form.setBusyCursor(true);
    barProgress->setValue(0);
    barProgress->setVisible(true);
    lblProgress->clear();
    lblProgress->setVisible(true);
    m_thread.reset(QThread::create([this, &info, control] {
        TMigrationOutcome outcome;
        try {
            outcome = Execute(info, control);
        } catch (const std::exception& e) {
            // The run keeps its failures in the outcome; anything else must not end the program on this thread.
            outcome.failure = TRunFailure{FailureKindName(e), e.what()};
        }
        m_form.postToUi([this, outcome] { runEnded(outcome); });
    }));
    m_thread->start();
}

void TMigrateDBFrame::showTableProgress(const TTableProgress& table) {
    lblProgress->setText(toQt(TableProgressText(table)));
    const int permille = TableProgressPermille(table);
    if (permille < 0) {
        barProgress->setRange(0, 0);  // busy, with no end known
    } else {
        barProgress->setRange(0, 1000);
        barProgress->setValue(permille);
    }
}

void TMigrateDBFrame::runEnded(const TMigrationOutcome& outcome) {
    if (m_thread) {
        m_thread->wait();
        m_thread.reset();
    }
    m_lastOutcome = outcome;
    m_form.flow().EnableWizardButtons();
    m_form.setBusyCursor(false);
    barProgress->setRange(0, 1000);
    if (outcome.stopped) {
        showExecutionFeedback(StoppedRunText(*outcome.stopped));
    }
    if (outcome.failure) {
        m_form.dialogs().message(this, QMessageBox::Critical,
                                 toQt(RunFailureText(outcome.failure->kind, outcome.failure->message)),
                                 QMessageBox::Ok);
    }
    setPageButtonsEnabled(true);
}

void TMigrateDBFrame::stopAndWait() {
    if (!m_thread) {
        return;
    }
    m_stop.request_stop();
    m_thread->wait();
}

void TMigrateDBFrame::saveScripts() {
    const QString file = m_form.dialogs().fileName(
        this, {true, "Save Scripts", "SQL Files (*.sql);;Text Files (*.txt *.log);;All Files (*)", "sql"});
    if (file.isEmpty()) {
        return;
    }
    const std::string fileName = fromQt(file);
    m_form.flow().SaveWizardScript(fileName);
    const auto input = schedulableFilesInput(fileName, m_form.flow().ConvertInfo().IBFileName);
    const auto files = makeSchedulableFiles(input);
    if (!m_form.dialogs().askYesNo(
            this, "Would you like to create a schedulable file?\r\nBatch file name: " + files.scriptPath.string())) {
        return;
    }
    writeSchedulableFiles(files);
    m_form.dialogs().showInformation(this, "Schedulable file created.\r\nInspect " + files.scriptPath.string() +
                                               " for details and advanced options.");
}

void TMigrateDBFrame::saveReport() {
    const QString file =
        m_form.dialogs().fileName(this, {true, "Save Report", "Text Files (*.txt);;All Files (*)", "txt"});
    if (file.isEmpty()) {
        return;
    }
    std::vector<std::string> lines;
    for (const QString& line : Memo1->toPlainText().split('\n')) {
        lines.push_back(fromQt(line));
    }
    writeLines(fromQt(file), lines);
}

}  // namespace tessel::wizard
