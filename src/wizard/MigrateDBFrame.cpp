#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "MainForm.h"
#include "MigrateTexts.h"
#include "core/TextFile.h"
#include "migrate/MigrationUnit.h"
#include "migrate/RejectFiles.h"
#include "migrate/RunPace.h"
#include "schedule/SchedulableScript.h"
#include "verify/Verification.h"
#include "wizard/ResumeChoice.h"
#include "wizard/RunProgressView.h"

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
    barTable = new QProgressBar(this);
    barTable->setRange(0, 1000);
    barTable->setTextVisible(false);
    barTable->setMaximumHeight(QFontMetrics(font()).height() * 2 / 3);
    barTable->setVisible(false);
    lblTable = new QLabel(this);
    lblTable->setTextFormat(Qt::PlainText);
    lblTable->setVisible(false);
    treeTables = new TRunTablesView(this);
    treeTables->setVisible(false);
    btnDetails = new QPushButton("Show &details", this);
    btnDetails->setCheckable(true);
    btnDetails->setToolTip("Show the failing statement of the selected cause, or the whole error report");
    btnDetails->setVisible(false);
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
    layout->addWidget(barTable);
    layout->addWidget(lblTable);
    layout->addWidget(treeTables, 1);
    auto* detailsRow = new QHBoxLayout;
    detailsRow->addWidget(btnDetails);
    detailsRow->addStretch(1);
    layout->addLayout(detailsRow);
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
    connect(btnDetails, &QPushButton::toggled, this, [this] { showDetails(); });
    connect(treeTables, &QTreeWidget::itemSelectionChanged, this, [this] { showDetails(); });
}

TMigrateDBFrame::~TMigrateDBFrame() {
    stopAndWait();
}

void TMigrateDBFrame::showExecutionFeedback(const std::string& text) {
    // The bars count the rows as they go: the text after each committed batch would be a second count.
    if (IsBatchCommitText(text)) {
        return;
    }
    lblFeedback->setText(toQt(text));
    lblFeedback->setVisible(true);
}

void TMigrateDBFrame::showErrors(const std::vector<std::string>& errors) {
    setReport(errors);
    showExecutionFeedback(errors.empty() ? "Successful conversion." : "Errors reported:");
}

void TMigrateDBFrame::setReport(const std::vector<std::string>& lines) {
    // The report of an earlier run must not stand under this run's outcome.
    m_report.clear();
    for (const auto& line : lines) {
        m_report << toQt(line);
    }
    btnDetails->setVisible(!m_report.isEmpty());
    btnSaveReport->setVisible(!m_report.isEmpty());
    showDetails();
}

void TMigrateDBFrame::showDetails() {
    btnDetails->setText(btnDetails->isChecked() ? "Hide &details" : "Show &details");
    const bool shown = btnDetails->isChecked() && !m_report.isEmpty();
    if (shown) {
        const QString selected = treeTables->selectedDetails();
        Memo1->setPlainText(selected.isEmpty() ? m_report.join('\n') : selected);
    } else {
        Memo1->clear();
    }
    Memo1->setVisible(shown);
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
    ShowOnBar(*barProgress, 0, BarLook::Normal, QString());
    barProgress->setVisible(true);
    lblProgress->clear();
    lblProgress->setVisible(true);
    btnStop->setEnabled(true);
    btnStop->setVisible(true);
}

void TMigrateDBFrame::endWork() {
    if (m_thread) {
        m_thread->wait();
        m_thread.reset();
    }
    m_form.flow().EnableWizardButtons();
    m_form.setBusyCursor(false);
    setPageButtonsEnabled(true);
    btnStop->setVisible(false);
    barTable->setVisible(false);
    lblTable->setVisible(false);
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
    // statement and runEnded says what was kept. A verification ends at its next table or few thousand rows
    // with the tables compared so far; the wizard stays open either way.
    m_stop.request_stop();
    btnStop->setEnabled(false);
    lblTable->setText("Stopping...");
    lblTable->setVisible(true);
}

double TMigrateDBFrame::runSeconds() const {
    return static_cast<double>(m_clock.elapsed()) / 1000.0;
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
    control.progress.onStage = [this](TRunStage stage) { m_form.postToUi([this, stage] { showStage(stage); }); };
    control.progress.onTable = [this, observer = runObserver](const TTableProgress& table) {
        if (observer) {
            observer(table);
        }
        m_form.postToUi([this, table] { showTableProgress(table); });
    };
    const TConvertInfo& info = m_form.flow().ConvertInfo();
    int pumpScripts = 0;
    for (const TScript& script : info.Scripts()) {
        pumpScripts += script.tag.compare(0, kPumpTag.size(), kPumpTag) == 0 ? 1 : 0;
    }
    m_model = std::make_unique<RunProgressModel>(pumpScripts);
    m_clock.start();
    m_lastShown = -1;
    // The wizard's settings need not be saved: the failed rows go beside the output or the target.
    control.rejectsFolder = RejectsFolderWithoutScript(info).string();

    // A new run makes an earlier verification stale.
    btnVerify->setVisible(false);
    txtVerification->clear();
    txtVerification->setVisible(false);
    m_lastVerification.reset();
    btnResume->setVisible(false);
    lblKept->setVisible(false);
    setReport({});
    treeTables->clear();
    treeTables->setVisible(false);
    lblFeedback->clear();
    beginWork();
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

void TMigrateDBFrame::showStage(TRunStage stage) {
    if (m_model) {
        m_model->stage(stage, runSeconds());
        showProgress(true);
    }
}

void TMigrateDBFrame::showTableProgress(const TTableProgress& table) {
    if (m_model) {
        m_model->table(table, runSeconds());
        showProgress(table.finished);
    }
}

void TMigrateDBFrame::showProgress(bool force) {
    const qint64 now = m_clock.elapsed();
    if (!force && m_lastShown >= 0 && now - m_lastShown < kRedrawMs) {
        // A few redraws a second are enough to watch, however fast the rows come; the latest report still
        // shows, should the run go quiet after it.
        if (!m_redrawPending) {
            m_redrawPending = true;
            QTimer::singleShot(static_cast<int>(kRedrawMs - (now - m_lastShown)), this, [this] {
                if (m_redrawPending && m_model) {
                    showProgress(true);
                }
            });
        }
        return;
    }
    m_redrawPending = false;
    m_lastShown = now;
    drawProgress(*m_model);
}

void TMigrateDBFrame::drawProgress(const RunProgressModel& model) {
    ShowOnBar(*barProgress, model.overallPermille(), model.barLook(), toQt(model.barText()));
    lblProgress->setText(toQt(model.overallText()));
    // Once Stop is pressed the run's last reports must not hide that it is stopping.
    const bool stopping = m_thread && m_stop.stop_requested();
    const std::string table = stopping ? "Stopping..." : model.tableText();
    lblTable->setText(toQt(table));
    lblTable->setVisible(!table.empty());
    if (!table.empty()) {
        ShowOnBar(*barTable, model.tablePermille(), BarLook::Normal, QString());
    }
    barTable->setVisible(!table.empty());
    treeTables->showModel(model);
    treeTables->setVisible(!model.tables().empty() || model.otherCausesTotal() > 0);
}

void TMigrateDBFrame::runEnded(const TMigrationOutcome& outcome) {
    endWork();
    m_lastOutcome = outcome;
    m_model->ended(outcome, runSeconds());
    showProgress(true);
    // Stopped and failed runs send no report of their own; the entries they collected still explain rows.
    setReport(outcome.reportLines());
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
    // Return must not close the wizard over a run that did not do all it was asked.
    m_form.btnNext->setDefault(outcome.completed() && outcome.errorCount == 0);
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
    // Within a table, every few thousand rows of either side: how far the comparison has read.
    options.onProgress = [this](const TVerifyProgress& progress) {
        if (!progress.finished) {
            m_form.postToUi([this, progress] { showVerifyRows(progress); });
        }
    };
    m_tablesToVerify = 0;
    for (const TScript& script : info.Scripts()) {
        m_tablesToVerify += script.tag.compare(0, kPumpTag.size(), kPumpTag) == 0 ? 1 : 0;
    }
    m_tablesStarted = 0;

    txtVerification->clear();
    txtVerification->setVisible(false);
    beginWork();
    // The verification only reads: Cancel stays, and closing the window stops it; Stop ends the verification
    // only.
    m_form.btnCancel->setEnabled(true);
    btnStop->setToolTip("Stop the verification: the tables compared so far are shown");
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
    // The verification tells when it begins a table: the overall bar counts the tables begun before this one,
    // and the table's own bar is busy, with no end known.
    const int done = std::min(m_tablesStarted, m_tablesToVerify);
    ShowOnBar(*barProgress, m_tablesToVerify > 0 ? std::optional<int>(done * 1000 / m_tablesToVerify) : std::nullopt,
              BarLook::Normal, QString());
    lblProgress->setText(
        toQt("Verifying: " + std::to_string(done) + " of " + std::to_string(m_tablesToVerify) + " tables compared"));
    ShowOnBar(*barTable, std::nullopt, BarLook::Normal, QString());
    barTable->setVisible(true);
    lblTable->setText(m_stop.stop_requested() ? QString("Stopping...") : toQt(text));
    lblTable->setVisible(true);
    ++m_tablesStarted;
}

void TMigrateDBFrame::showVerifyRows(const TVerifyProgress& progress) {
    if (m_verifying && !m_stop.stop_requested()) {
        lblTable->setText(toQt("Verifying " + progress.table + ": " + GroupedCount(progress.sourceRows) +
                               " source rows and " + GroupedCount(progress.targetRows) + " target rows read"));
    }
}

void TMigrateDBFrame::verifyEnded(const TVerifyOutcome& outcome) {
    endWork();
    m_verifying = false;
    btnStop->setToolTip("Stop the migration: what was committed stays, and Resume finishes it later");
    showVerification(outcome);
}

void TMigrateDBFrame::showVerification(const TVerifyOutcome& outcome) {
    m_lastVerification = outcome;
    const bool complete = outcome.failure.empty() && !outcome.stopped;
    const int compared = static_cast<int>(outcome.tables.size());
    const int permille =
        complete || m_tablesToVerify == 0 ? 1000 : std::min(compared, m_tablesToVerify) * 1000 / m_tablesToVerify;
    const char* words = !outcome.failure.empty() ? "Could not verify"
                        : outcome.stopped        ? "Stopped"
                        : outcome.ok()           ? "Verified"
                                                 : "Differences found";
    ShowOnBar(*barProgress, permille, outcome.ok() || outcome.stopped ? BarLook::Normal : BarLook::Failed, words);
    barProgress->setVisible(true);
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
    // The whole report, whichever entry the details show.
    std::vector<std::string> lines;
    for (const QString& line : m_report) {
        lines.push_back(fromQt(line));
    }
    writeLines(fromQt(file), lines);
}

}  // namespace tessel::wizard
