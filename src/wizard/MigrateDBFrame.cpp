#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "MainForm.h"
#include "MigrateTexts.h"
#include "core/TextFile.h"
#include "migrate/MigrationUnit.h"
#include "migrate/RejectFiles.h"
#include "schedule/SchedulableScript.h"
#include "verify/Verification.h"
#include "wizard/ResumeChoice.h"

namespace tessel::wizard {

TMigrateDBFrame::TMigrateDBFrame(TMainForm& form) : QWidget(form.Panel1), m_form(form) {
    btnMigrate = new QPushButton("&Migrate", this);
    btnSaveScripts = new QPushButton("&Save scripts...", this);
    btnSaveReport = new QPushButton("Save &report...", this);
    btnSaveReport->setVisible(false);
    btnVerify = new QPushButton("&Verify", this);
    btnVerify->setToolTip("Compare every migrated table with its source, row by row");
    btnVerify->setVisible(false);
    btnStop = new QPushButton("S&top", this);
    btnStop->setToolTip("Stop the migration: what was committed stays, and Resume finishes it later");
    btnStop->setVisible(false);
    btnResume = new QPushButton("&Resume", this);
    btnResume->setToolTip("Keep the tables the unfinished run loaded completely and finish the migration");
    btnResume->setVisible(false);
    lblKept = new QLabel(this);
    lblKept->setTextFormat(Qt::PlainText);
    lblKept->setWordWrap(true);
    lblKept->setVisible(false);
    // Table names come from the source: shown as they are, never read as markup.
    lblFeedback = new QLabel(this);
    lblFeedback->setTextFormat(Qt::PlainText);
    lblFeedback->setVisible(false);
    barProgress = new QProgressBar(this);
    barProgress->setRange(0, 1000);
    barProgress->setTextVisible(false);
    barProgress->setVisible(false);
    lblProgress = new QLabel(this);
    lblProgress->setTextFormat(Qt::PlainText);
    lblProgress->setVisible(false);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Memo1->setBackgroundRole(QPalette::Window);
    Memo1->setVisible(false);
    // The verification's table keeps its columns aligned: a fixed font and no wrapping.
    txtVerification = new QPlainTextEdit(this);
    txtVerification->setReadOnly(true);
    txtVerification->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    txtVerification->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtVerification->setBackgroundRole(QPalette::Window);
    txtVerification->setVisible(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pageTitle("Migrate Database", this));
    layout->addWidget(wrappedLabel("This wizard is ready to migrate your database.", this));
    layout->addWidget(
        wrappedLabel("Click on the Migrate button to begin the process, and then click on the Finish "
                     "button to close this wizard.",
                     this));
    auto* row = new QHBoxLayout;
    row->addWidget(btnMigrate);
    row->addWidget(btnStop);
    row->addWidget(btnResume);
    row->addWidget(btnSaveScripts);
    row->addWidget(btnSaveReport);
    row->addWidget(btnVerify);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addWidget(lblFeedback);
    layout->addWidget(lblKept);
    layout->addWidget(barProgress);
    layout->addWidget(lblProgress);
    layout->addWidget(Memo1, 1);
    layout->addWidget(txtVerification, 1);
    layout->addStretch(0);
    // The page is wide enough for the verification's table of usual names: a terminal's 80 columns.
    const QFontMetrics fixed(txtVerification->font());
    layout->addItem(new QSpacerItem(fixed.horizontalAdvance(QString(84, '0')), 0, QSizePolicy::Fixed));

    connect(btnMigrate, &QPushButton::clicked, this, [this] { m_form.guarded([this] { migrate(false); }); });
    connect(btnResume, &QPushButton::clicked, this, [this] { m_form.guarded([this] { migrate(true); }); });
    connect(btnStop, &QPushButton::clicked, this, [this] { stopRun(); });
    connect(btnSaveScripts, &QPushButton::clicked, this, [this] { m_form.guarded([this] { saveScripts(); }); });
    connect(btnSaveReport, &QPushButton::clicked, this, [this] { m_form.guarded([this] { saveReport(); }); });
    connect(btnVerify, &QPushButton::clicked, this, [this] { m_form.guarded([this] { verify(); }); });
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
        // The report of an earlier run must not stand under this run's success.
        Memo1->clear();
        Memo1->setVisible(false);
        btnSaveReport->setVisible(false);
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
    btnVerify->setEnabled(on);
    btnResume->setEnabled(on);
}

void TMigrateDBFrame::beginWork() {
    setPageButtonsEnabled(false);
    m_form.flow().DisableWizardButtons();
    m_form.setBusyCursor(true);
    barProgress->setValue(0);
    barProgress->setVisible(true);
    lblProgress->clear();
    lblProgress->setVisible(true);
}

void TMigrateDBFrame::endWork() {
    if (m_thread) {
        m_thread->wait();
        m_thread.reset();
    }
    m_form.flow().EnableWizardButtons();
    m_form.setBusyCursor(false);
    barProgress->setRange(0, 1000);
    setPageButtonsEnabled(true);
}

void TMigrateDBFrame::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_thread) {
        offerResume();
    }
}

void TMigrateDBFrame::offerResume() {
    const TUnfinishedRun found = UnfinishedRunIn(m_form.flow().ConvertInfo());
    btnResume->setVisible(found == TUnfinishedRun::ThisScript);
    lblKept->setText(toQt(UnfinishedRunText(found)));
    lblKept->setVisible(found != TUnfinishedRun::None);
}

void TMigrateDBFrame::stopRun() {
    if (!m_thread) {
        return;
    }
    // As Ctrl-C: the open batch is rolled back, what was committed stays; the run ends at its next row or
    // statement and runEnded says what was kept.
    m_stop.request_stop();
    btnStop->setEnabled(false);
    lblProgress->setText("Stopping...");
}

void TMigrateDBFrame::migrate(bool resume) {
    if (m_thread) {
        return;
    }
    m_stop = std::stop_source();
    TRunControl control;
    control.stop = m_stop.get_token();
    control.countRows = true;
    control.resume = resume;
    // Called on the migration thread: the values travel to the UI thread by copy.
    control.progress.onTable = [this](const TTableProgress& table) {
        m_form.postToUi([this, table] { showTableProgress(table); });
    };
    const TConvertInfo& info = m_form.flow().ConvertInfo();
    // The wizard's settings need not be saved: the failed rows go beside the output or the target.
    control.rejectsFolder = RejectsFolderWithoutScript(info).string();

    // A new run makes an earlier verification stale.
    btnVerify->setVisible(false);
    txtVerification->clear();
    txtVerification->setVisible(false);
    m_lastVerification.reset();
    btnResume->setVisible(false);
    lblKept->setVisible(false);
    beginWork();
    btnStop->setEnabled(true);
    btnStop->setVisible(true);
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
    endWork();
    btnStop->setVisible(false);
    m_lastOutcome = outcome;
    // A run that did not finish: what the target keeps, and Resume to finish it.
    if (outcome.kept) {
        lblKept->setText(toQt(KeptWorkText(*outcome.kept)));
    }
    lblKept->setVisible(outcome.kept.has_value());
    btnResume->setVisible(outcome.kept.has_value());
    // Only a run that reached its end into a database has a target worth comparing.
    btnVerify->setVisible(outcome.completed() && m_form.flow().ConvertInfo().OutputType == otIB);
    // The outcome has the last word: no run that failed, failed rows or stopped ends under "Successful
    // conversion." or under the last step's progress.
    showExecutionFeedback(RunEndedText(outcome));
    if (outcome.failure) {
        m_form.dialogs().message(this, QMessageBox::Critical,
                                 toQt(RunFailureText(outcome.failure->kind, outcome.failure->message)),
                                 QMessageBox::Ok);
    }
}

void TMigrateDBFrame::verify() {
    if (m_thread) {
        return;
    }
    const TConvertInfo& info = m_form.flow().ConvertInfo();
    m_stop = std::stop_source();
    TVerifyOptions options;
    options.stop = m_stop.get_token();
    // Called on the verification thread before each table.
    options.onFeedback = [this](const std::string& text) {
        m_form.postToUi([this, text] { showVerifyProgress(text); });
    };
    m_tablesToVerify = 0;
    for (const TScript& script : info.Scripts()) {
        m_tablesToVerify += script.tag.compare(0, kPumpTag.size(), kPumpTag) == 0 ? 1 : 0;
    }
    m_tablesStarted = 0;

    txtVerification->clear();
    txtVerification->setVisible(false);
    beginWork();
    // The verification only reads: Cancel stays, and closing the window stops it.
    m_form.btnCancel->setEnabled(true);
    lblProgress->setText("Verifying...");
    m_verifying = true;
    m_thread.reset(QThread::create([this, &info, options] {
        TVerifyOutcome outcome;
        try {
            outcome = VerifyMigration(info, options);
        } catch (const std::exception& e) {
            outcome.failure = e.what();
        }
        m_form.postToUi([this, outcome] { verifyEnded(outcome); });
    }));
    m_thread->start();
}

void TMigrateDBFrame::showVerifyProgress(const std::string& text) {
    lblProgress->setText(toQt(text));
    if (m_tablesToVerify > 0) {
        barProgress->setValue(std::min(m_tablesStarted, m_tablesToVerify) * 1000 / m_tablesToVerify);
    }
    ++m_tablesStarted;
}

void TMigrateDBFrame::verifyEnded(const TVerifyOutcome& outcome) {
    endWork();
    m_verifying = false;
    barProgress->setValue(1000);
    showVerification(outcome);
}

void TMigrateDBFrame::showVerification(const TVerifyOutcome& outcome) {
    m_lastVerification = outcome;
    txtVerification->setPlainText(toQt(outcome.textTable()));
    txtVerification->setVisible(true);
    lblProgress->setText(toQt(VerifyEndedText(outcome)));
    lblProgress->setVisible(true);
}

std::string TMigrateDBFrame::stopQuestion() const {
    return m_verifying ? "A verification is running. Do you want to stop it and close the wizard?"
                       : "A migration is running. Do you want to stop it and close the wizard?";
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
