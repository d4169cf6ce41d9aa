// The wizard window driven as a user drives it, on the offscreen platform: a whole migration of the sample
// shop into an embedded Firebird database, a run whose errors are listed and saved, and a run stopped by
// closing the window. Message boxes and file dialogs are answered through the window's dialog functions.

#include <QCheckBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/TextFile.h"
#include "support/TargetRows.h"
#include "wizard/CustomizeRules.h"
#include "wizard/MainForm.h"
#include "wizard/RunProgressView.h"

using namespace tessel;
using namespace tessel::wizard;

namespace {

// One message box as the dialogs saw it: its icon and text. Tests check the last one, or count
// them, to tell what the window asked.
struct Message {
    QMessageBox::Icon icon;
    QString text;
};

// Records every message box and answers questions with Yes; file dialogs take the next prepared name.
struct Answers {
    // Every box shown through the dialogs, oldest first. Tests compare its size before and after a
    // click to prove a click asked nothing.
    std::vector<Message> messages;
    // Names handed out front first, one per file dialog. Once empty, the dialog returns an empty
    // string, which the tests use as a cancelled dialog.
    QStringList fileNames;
    bool yes = true;  // the answer to every question

    // Both functions capture this, so they read and write these very members. Resetting with
    // m_answers = {} assigns into the same object, so a form built earlier sees the fresh state.
    TDialogs dialogs() {
        TDialogs d;
        // Each box is recorded. Only a box offering Yes counts as a question, and it is answered
        // from yes. Every other box gets Ok.
        d.message = [this](QWidget*, QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons b) {
            messages.push_back({icon, text});
            if (b & QMessageBox::Yes) {
                return yes ? QMessageBox::Yes : QMessageBox::No;
            }
            return QMessageBox::Ok;
        };
        // takeFirst removes the name it returns, so each prepared name serves exactly one dialog.
        // With two names, a third dialog gets the empty string.
        d.fileName = [this](QWidget*, const TFileDialogRequest&) {
            return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
        };
        return d;
    }
    // Joins the texts of the Critical boxes with " | ", so a failing comparison against an empty
    // string prints every error at once. It returns an empty string when none was shown.
    QString errors() const {
        QStringList list;
        for (const auto& m : messages) {
            if (m.icon == QMessageBox::Critical) {
                list << m.text;
            }
        }
        return list.join(" | ");
    }
};

// Writes the script beside the database as file + ".sql" (e.g. "shop.db" gets "shop.db.sql") and
// feeds it to the sqlite3 command-line tool through the shell. It is true only when the command
// exits with status 0.
bool makeSqlite(const QString& file, const std::string& script) {
    const std::string scriptFile = file.toStdString() + ".sql";
    // The temporary stream is destroyed, and so flushed and closed, at the end of this statement,
    // before the shell reads the file.
    std::ofstream(scriptFile) << script;
    const std::string command = "sqlite3 '" + file.toStdString() + "' < '" + scriptFile + "'";
    return std::system(command.c_str()) == 0;
}

// Copies the whole file through its stream buffer into one string.
std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Ticks an option of the customize page as a user's click does.
void checkOption(TMainForm& form, int index) {
    // Sets the item's check state directly instead of clicking, so the index must name an existing
    // item of the options list.
    form.optionsPage->lstOptions->item(index)->setCheckState(Qt::Checked);
}

std::string targetValue(const QString& file, const std::string& sql) {
    auto rows = testing::readRows(file.toStdString(), 3, sql);
    return rows.empty() || rows[0].empty() ? std::string("<none>") : rows[0][0];
}

}  // namespace

// QtTest runs the private slots in declaration order, initTestCase first. The tests share m_dir
// and m_answers, and each test resets m_answers itself.
class WizardWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void targetPageSwitchesBetweenDatabaseAndFile();
    void scriptsPageKeepsEveryEdit();
    void welcomePageLoadsAScript();
    void migratesTheSampleShop();
    void listsAndSavesTheErrorsOfARun();
    void closingTheWindowStopsARun();

  private:
    // A form whose default source folders lie inside the temporary directory, and whose message
    // boxes and file dialogs are answered by m_answers.
    std::unique_ptr<TMainForm> newForm() {
        return std::make_unique<TMainForm>(TDefaultSourceFolders{m_dir.filePath("config/tessel").toStdString(),
                                                                 m_dir.filePath("program").toStdString()},
                                           m_answers.dialogs(), false);
    }
    // Types the source and target, ticks dialect 3 and goes through generation to the migrate page.
    void driveToMigratePage(TMainForm& form, const QString& source, const QString& target);
    // Fails the current test when Next is disabled. QVERIFY returns only from this helper, so a
    // caller goes on unless it checks stopped().
    void clickNext(TMainForm& form);

    // Whether driveToMigratePage stopped the test: a failed check there ends the caller too.
    bool stopped() const { return QTest::currentTestFailed(); }

    // One directory for the whole run: configuration, source and target databases, saved scripts
    // and reports. QTemporaryDir removes it when the test object is destroyed.
    QTemporaryDir m_dir;
    // Reset at the start of each test, so message counts and prepared names never carry over from
    // an earlier test.
    Answers m_answers;
};

void WizardWindowTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    // The credential store and sealing key of this test run, not of the user running it.
    qputenv("XDG_CONFIG_HOME", m_dir.filePath("config").toUtf8());
}

void WizardWindowTest::targetPageSwitchesBetweenDatabaseAndFile() {
    m_answers = {};
    auto form = newForm();
    auto& page = *form->targetPage;
    QVERIFY(page.txtIB->text().endsWith(".fdb"));
    QVERIFY(page.txtOutputFile->text().endsWith(".sql"));
    QCOMPARE(page.txtIBUserName->text(), QString("sysdba"));
    QCOMPARE(page.txtIBPassword->echoMode(), QLineEdit::Password);
    const std::vector<QWidget*> databaseSide{page.txtIB, page.btnBrowseIB, page.chkDeleteExisting, page.txtIBUserName,
                                             page.txtIBPassword};
    const std::vector<QWidget*> fileSide{page.txtOutputFile, page.btnBrowseOutputFile};
    // The box starts unticked and each click flips it, so the expected states go ticked, unticked,
    // ticked. "Use existing" stays enabled on both sides.
    for (bool toFile : {true, false, true}) {
        page.chkOutputFile->click();
        QCOMPARE(page.chkOutputFile->isChecked(), toFile);
        for (auto* w : databaseSide) {
            QCOMPARE(w->isEnabled(), !toFile);
        }
        for (auto* w : fileSide) {
            QCOMPARE(w->isEnabled(), toFile);
        }
        QVERIFY(page.chkUseExisting->isEnabled());
    }
    // A loaded script with a database target unticks the box as a click would.
    auto& info = form->flow().ConvertInfo();
    // The settings are saved as a script and loaded back through the flow. The page must then
    // follow the loaded database output, although the last click left the box ticked.
    info.OutputType = otIB;
    info.IBFileName = m_dir.filePath("loaded.gdb").toStdString();
    info.MapMethods = TMapMethods{mmUnderscores};
    const std::string file = m_dir.filePath("target.sql").toStdString();
    info.SaveScriptFile(file);
    form->flow().LoadWizardScript(file);
    QVERIFY(!page.chkOutputFile->isChecked());
    QVERIFY(page.txtIB->isEnabled() && !page.txtOutputFile->isEnabled());
    QCOMPARE(page.txtIB->text(), m_dir.filePath("loaded.gdb"));
}

void WizardWindowTest::scriptsPageKeepsEveryEdit() {
    m_answers = {};
    auto form = newForm();
    auto& page = *form->scriptsPage;
    auto& info = form->flow().ConvertInfo();
    info.AddScript("TABLE: A", "CREATE TABLE A (X INTEGER)");
    info.AddScript("TABLE: B", "CREATE TABLE B (Y INTEGER)");
    // Refreshing selects the first script, so the editor shows A's text.
    page.refreshScripts();
    QCOMPARE(page.cmbScripts->count(), 2);
    QCOMPARE(page.txtSQLCommand->toPlainText(), QString("CREATE TABLE A (X INTEGER)"));
    page.txtSQLCommand->setPlainText("CREATE TABLE A (X INTEGER,\n  Z VARCHAR(5))");
    // Switching scripts stores the editor's text first. Coming back to A shows the typed text, and
    // the stored lines are split at the newline.
    page.cmbScripts->setCurrentIndex(1);
    QCOMPARE(page.txtSQLCommand->toPlainText(), QString("CREATE TABLE B (Y INTEGER)"));
    page.cmbScripts->setCurrentIndex(0);
    QCOMPARE(page.txtSQLCommand->toPlainText(), QString("CREATE TABLE A (X INTEGER,\n  Z VARCHAR(5))"));
    QCOMPARE(info.Scripts()[0].lines, (std::vector<std::string>{"CREATE TABLE A (X INTEGER,", "  Z VARCHAR(5))"}));

    // Clear empties only the current script's text and lines. B is left as it was.
    QTest::mouseClick(page.btnClear, Qt::LeftButton);
    QVERIFY(page.txtSQLCommand->toPlainText().isEmpty());
    QVERIFY(info.Scripts()[0].lines.empty());
    QCOMPARE(info.Scripts()[1].lines, std::vector<std::string>{"CREATE TABLE B (Y INTEGER)"});

    // No scripts: an empty list and editor, and typing changes nothing.
    info.ClearScripts();
    page.refreshScripts();
    QCOMPARE(page.cmbScripts->count(), 0);
    QVERIFY(page.txtSQLCommand->toPlainText().isEmpty());
    page.txtSQLCommand->setPlainText("typed");
    // With no current script, storing has nowhere to put the typed text, so the list stays empty.
    page.storeScript();
    QVERIFY(info.Scripts().empty());
}

void WizardWindowTest::welcomePageLoadsAScript() {
    m_answers = {};
    auto form = newForm();
    // Shown so the mouse clicks below reach real, visible buttons.
    form->show();
    auto& page = *form->welcomePage;
    // An empty path fails in the error box and shows no success.
    QTest::mouseClick(page.btnLoadScript, Qt::LeftButton);
    QCOMPARE(m_answers.messages.size(), size_t(1));
    QCOMPARE(m_answers.messages[0].icon, QMessageBox::Critical);
    QVERIFY(m_answers.messages[0].text.endsWith("."));
    QVERIFY(page.lblScriptLoaded->isHidden());

    // A cancelled dialog changes nothing.
    QTest::mouseClick(page.btnBrowse, Qt::LeftButton);
    QVERIFY(page.txtScriptName->text().isEmpty());
    QCOMPARE(m_answers.messages.size(), size_t(1));

    // A picked file loads at once: the scripts page and the source page show what it holds.
    TConvertInfo saved;
    saved.SourceConnectionString = "DSN=saved";
    saved.MapMethods = TMapMethods{mmUnderscores};
    saved.AddScript("TABLE: SAVED", "CREATE TABLE SAVED (ID INTEGER)");
    const std::string file = m_dir.filePath("welcome.sql").toStdString();
    saved.SaveScriptFile(file);
    m_answers.fileNames = {QString::fromStdString(file)};
    // Picking the file fills the name and loads the script without another click. The message
    // count stays at one, so no error box was shown.
    QTest::mouseClick(page.btnBrowse, Qt::LeftButton);
    QCOMPARE(m_answers.messages.size(), size_t(1));
    QVERIFY(!page.lblScriptLoaded->isHidden());
    QCOMPARE(page.txtScriptName->text(), QString::fromStdString(file));
    QCOMPARE(form->scriptsPage->cmbScripts->currentText(), QString("TABLE: SAVED"));
    QVERIFY(form->sourcePage->txtConnectionString->toPlainText().startsWith("DSN=saved"));
}

void WizardWindowTest::clickNext(TMainForm& form) {
    QVERIFY(form.btnNext->isEnabled());
    // A real click, so the same handlers run as for a user.
    QTest::mouseClick(form.btnNext, Qt::LeftButton);
}

void WizardWindowTest::driveToMigratePage(TMainForm& form, const QString& source, const QString& target) {
    // Each step checks which page is current before typing into it. A failed check returns only
    // from this helper, so callers must test stopped().
    QCOMPARE(form.Panel1->currentWidget(), form.welcomePage);
    QVERIFY(!form.btnBack->isEnabled());
    clickNext(form);
    QCOMPARE(form.Panel1->currentWidget(), form.sourcePage);
    form.sourcePage->txtConnectionString->clear();
    // Types key by key into the cleared field, so every handler a user's typing fires also runs
    // here.
    QTest::keyClicks(form.sourcePage->txtConnectionString, "Provider=MSDASQL.1;Driver={SQLite3};Database=" + source);
    clickNext(form);
    QCOMPARE(form.Panel1->currentWidget(), form.targetPage);
    form.targetPage->txtIB->clear();
    QTest::keyClicks(form.targetPage->txtIB, target);
    // Each test runs into the target more than once: the later runs replace it.
    form.targetPage->chkDeleteExisting->setChecked(true);
    clickNext(form);
    QCOMPARE(form.Panel1->currentWidget(), form.optionsPage);
    checkOption(form, optUseDialect3);
    form.optionsPage->cmbCharSet->setCurrentText("UTF8");
    // Generation problems would appear as Critical boxes. An empty errors() proves there were none
    // before the scripts page is checked.
    clickNext(form);  // generation runs here
    QCOMPARE(m_answers.errors(), QString());
    QCOMPARE(form.Panel1->currentWidget(), form.scriptsPage);
    QVERIFY(form.scriptsPage->cmbScripts->count() > 0);
}

void WizardWindowTest::migratesTheSampleShop() {
    m_answers = {};
    const QString source = m_dir.filePath("shop.db");
    const QString target = m_dir.filePath("shop.fdb");
    // The sample script is read from the source tree and built into a fresh SQLite file in the
    // temporary directory.
    QVERIFY(makeSqlite(source, fileText(TESSEL_SOURCE_DIR "/examples/shop.sql")));
    TMainForm form({m_dir.filePath("config/tessel").toStdString(), m_dir.filePath("program").toStdString()},
                   m_answers.dialogs(), false);
    form.show();
    driveToMigratePage(form, source, target);
    if (stopped()) {
        return;
    }
    clickNext(form);
    QCOMPARE(form.Panel1->currentWidget(), form.migratePage);
    // On the last page Next reads Finish and stays disabled until a run has succeeded, as the
    // checks after the run confirm.
    QCOMPARE(form.btnNext->text(), QString("&Finish"));
    QVERIFY(!form.btnNext->isEnabled());

    QTest::mouseClick(form.migratePage->btnMigrate, Qt::LeftButton);
    QVERIFY(!form.migratePage->btnMigrate->isEnabled());
    // The run goes on while the event loop turns. QTRY polls the label until it matches or 120000
    // ms pass.
    QTRY_COMPARE_WITH_TIMEOUT(form.migratePage->lblFeedback->text(), QString("Successful conversion."), 120000);
    QTRY_VERIFY(!form.migratePage->running());
    QCOMPARE(m_answers.errors(), QString());
    QVERIFY(form.btnNext->isEnabled() && form.btnBack->isEnabled() && form.btnCancel->isEnabled());
    QVERIFY(form.migratePage->btnMigrate->isEnabled());
    // After a clean run the details memo and the save-report button stay hidden.
    QVERIFY(!form.migratePage->Memo1->isVisible());
    QVERIFY(!form.migratePage->btnSaveReport->isVisible());
    QVERIFY(form.migratePage->lblProgress->text().contains("rows"));

    // Row counts per table in the Firebird target after the sample shop's migration.
    QCOMPARE(targetValue(target, "SELECT COUNT(*) FROM CUSTOMERS"), std::string("4"));
    QCOMPARE(targetValue(target, "SELECT COUNT(*) FROM PRODUCTS"), std::string("4"));
    QCOMPARE(targetValue(target, "SELECT COUNT(*) FROM ORDERS"), std::string("4"));
    QCOMPARE(targetValue(target, "SELECT COUNT(*) FROM ORDER_LINES"), std::string("6"));

    clickNext(form);  // Finish
    QVERIFY(!form.isVisible());
}

void WizardWindowTest::listsAndSavesTheErrorsOfARun() {
    m_answers = {};
    const QString source = m_dir.filePath("small.db");
    const QString target = m_dir.filePath("small.fdb");
    QVERIFY(makeSqlite(source,
                       "CREATE TABLE t (id NUMERIC(10,0) PRIMARY KEY, v VARCHAR(10));"
                       "INSERT INTO t VALUES (1, 'a'), (2, 'b');"
                       "CREATE INDEX t_v ON t (v);"));
    TMainForm form({m_dir.filePath("config/tessel").toStdString(), m_dir.filePath("program").toStdString()},
                   m_answers.dialogs(), false);
    form.show();
    driveToMigratePage(form, source, target);
    if (stopped()) {
        return;
    }

    // An edited script that the target refuses: its error is collected, the run goes on.
    auto& scripts = *form.scriptsPage;
    // Picks the first script whose name starts with "INDEX". The source's index t_v makes one
    // exist.
    const int index = scripts.cmbScripts->findText("INDEX", Qt::MatchStartsWith);
    QVERIFY(index >= 0);
    scripts.cmbScripts->setCurrentIndex(index);
    scripts.txtSQLCommand->setPlainText("CREATE INDEX BROKEN ON NO_SUCH_TABLE (X)");
    // Leaving the scripts page stores the edit in the script at the same index.
    clickNext(form);
    QCOMPARE(form.flow().ConvertInfo().Scripts()[static_cast<size_t>(index)].lines,
             std::vector<std::string>{"CREATE INDEX BROKEN ON NO_SUCH_TABLE (X)"});

    QTest::mouseClick(form.migratePage->btnMigrate, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(form.migratePage->lblFeedback->text(), QString("Errors reported:"), 120000);
    QTRY_VERIFY(!form.migratePage->running());
    // The statement's cause under "Other steps"; the whole entry behind the details toggle.
    const auto others = form.migratePage->treeTables->findItems("Other steps", Qt::MatchExactly);
    QCOMPARE(others.size(), 1);
    QCOMPARE(others.front()->childCount(), 1);
    // The failure is listed as the only child under "Other steps", with its text as the failure
    // message should the check fail.
    QVERIFY2(others.front()->child(0)->text(0).contains("CREATE INDEX BROKEN failed"),
             qPrintable(others.front()->child(0)->text(0)));
    QVERIFY(!form.migratePage->Memo1->isVisible());
    QTest::mouseClick(form.migratePage->btnDetails, Qt::LeftButton);
    QVERIFY(form.migratePage->Memo1->isVisible());
    QVERIFY(form.migratePage->btnSaveReport->isVisible());
    const QString shown = form.migratePage->Memo1->toPlainText();
    QVERIFY2(shown.contains("NO_SUCH_TABLE"), qPrintable(shown));
    // Both rows of T still arrived, so the refused statement did not stop the data copy.
    QCOMPARE(targetValue(target, "SELECT COUNT(*) FROM T"), std::string("2"));

    const QString report = m_dir.filePath("report.txt");
    m_answers.fileNames = {report};
    QTest::mouseClick(form.migratePage->btnSaveReport, Qt::LeftButton);
    QCOMPARE(m_answers.errors(), QString());
    std::vector<std::string> expected;
    // The saved report must hold the memo's text exactly, one line per line.
    for (const QString& line : shown.split('\n')) {
        expected.push_back(line.toStdString());
    }
    QCOMPARE(readLines(report.toStdString()), expected);

    // Saved scripts offer the schedulable file beside them: No writes none, Yes writes it and says so.
    m_answers.fileNames = {m_dir.filePath("m1.sql"), m_dir.filePath("m2.sql")};
    m_answers.yes = false;
    QTest::mouseClick(form.migratePage->btnSaveScripts, Qt::LeftButton);
    QVERIFY(QFile::exists(m_dir.filePath("m1.sql")));
    QVERIFY(m_answers.messages.back().text.startsWith("Would you like to create a schedulable file?"));
    // The question names a .sh file with the same base name beside the .sql, e.g. m1.sql gives
    // m1.sh, and No leaves it unwritten.
    QVERIFY(m_answers.messages.back().text.contains(m_dir.filePath("m1.sh")));
    QVERIFY(!QFile::exists(m_dir.filePath("m1.sh")));
    m_answers.yes = true;
    QTest::mouseClick(form.migratePage->btnSaveScripts, Qt::LeftButton);
    QCOMPARE(m_answers.errors(), QString());
    QVERIFY(QFile::exists(m_dir.filePath("m2.sh")));
    QVERIFY(m_answers.messages.back().text.startsWith("Schedulable file created."));
    // A cancelled dialog writes and asks nothing.
    const size_t asked = m_answers.messages.size();
    QTest::mouseClick(form.migratePage->btnSaveScripts, Qt::LeftButton);
    QCOMPARE(m_answers.messages.size(), asked);

    // Back to the options: keeping the edited scripts (No), "Interrupt on errors." ends the next run at the
    // broken statement in an error box, and the wizard's buttons come back with Finish.
    QTest::mouseClick(form.btnBack, Qt::LeftButton);
    QCOMPARE(form.btnNext->text(), QString("&Next >"));
    QTest::mouseClick(form.btnBack, Qt::LeftButton);
    QCOMPARE(form.Panel1->currentWidget(), form.optionsPage);
    checkOption(form, optInterruptOnErrors);
    // Answering No to "You already have scripts." keeps the edited scripts, so the broken
    // statement is still there for the next run.
    m_answers.yes = false;
    clickNext(form);
    QVERIFY(m_answers.messages.back().text.startsWith("You already have scripts."));
    QCOMPARE(scripts.txtSQLCommand->toPlainText().isEmpty(), false);
    clickNext(form);
    QCOMPARE(form.Panel1->currentWidget(), form.migratePage);
    const size_t before = m_answers.messages.size();
    QTest::mouseClick(form.migratePage->btnMigrate, Qt::LeftButton);
    // Waits for a new box, because an interrupted run reports through an error box.
    QTRY_VERIFY_WITH_TIMEOUT(m_answers.messages.size() > before, 120000);
    QCOMPARE(m_answers.messages.back().icon, QMessageBox::Critical);
    QVERIFY2(m_answers.messages.back().text.startsWith("The following error has occurred.\r\n"),
             qPrintable(m_answers.messages.back().text));
    QVERIFY(m_answers.messages.back().text.contains("NO_SUCH_TABLE"));
    QVERIFY(!form.migratePage->running());
    QVERIFY(form.btnNext->isEnabled() && form.btnBack->isEnabled() && form.btnCancel->isEnabled());
    QVERIFY(form.migratePage->btnMigrate->isEnabled());
    // The page says the run failed and where (the box above holds the whole message), not the last step's text.
    QVERIFY2(form.migratePage->lblFeedback->text().startsWith("Conversion failed: Executing query INDEX"),
             qPrintable(form.migratePage->lblFeedback->text()));
    clickNext(form);  // Finish
    QVERIFY(!form.isVisible());
}

void WizardWindowTest::closingTheWindowStopsARun() {
    m_answers = {};
    const QString source = m_dir.filePath("big.db");
    const QString target = m_dir.filePath("big.fdb");
    // 300000 rows, so the run is still going when its first batches are committed.
    QVERIFY(makeSqlite(source,
                       "CREATE TABLE big (id NUMERIC(10,0) PRIMARY KEY, v VARCHAR(20));"
                       "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 300000) "
                       "INSERT INTO big SELECT x, 'row ' || x FROM c;"));
    // Held by a pointer so it can be destroyed with reset before the target is read.
    auto form = std::make_unique<TMainForm>(
        TDefaultSourceFolders{m_dir.filePath("config/tessel").toStdString(), m_dir.filePath("program").toStdString()},
        m_answers.dialogs());
    form->show();
    driveToMigratePage(*form, source, target);
    if (stopped()) {
        return;
    }
    clickNext(*form);
    QTest::mouseClick(form->migratePage->btnMigrate, Qt::LeftButton);
    // Close once some batches are committed.
    QTRY_VERIFY_WITH_TIMEOUT(form->migratePage->barProgress->value() > 0, 120000);
    QVERIFY(form->migratePage->running());
    // Cancel is disabled during a run, so closing the window is the only way to stop it here.
    QVERIFY(!form->btnCancel->isEnabled());
    // The close asks a question about stopping, and m_answers answers Yes. close returns true and
    // the window hides.
    QVERIFY(form->close());
    QVERIFY(m_answers.messages.back().text.contains("stop"));
    QVERIFY(!form->isVisible());
    // The outcome is set only once the stopped run has ended, so QTRY waits for it.
    QTRY_VERIFY(form->migratePage->lastOutcome().has_value());
    const auto& outcome = *form->migratePage->lastOutcome();
    QVERIFY(outcome.stopped.has_value());
    QVERIFY(!outcome.failure.has_value());
    const int64_t committed = outcome.stopped->rowsCommitted;
    // Strictly between none and all: the run stopped partway through.
    QVERIFY(committed > 0 && committed < 300000);
    form.reset();
    // Exactly the committed rows are in the target, and they are the first ones read.
    QCOMPARE(targetValue(target, "SELECT COUNT(*) FROM BIG"), std::to_string(committed));
    // The ids run from 1 upward, so MAX(ID) equal to the count means the committed rows are ids 1
    // to committed. For example, 5000 committed rows means ids 1 to 5000.
    QCOMPARE(targetValue(target, "SELECT MAX(ID) FROM BIG"), std::to_string(committed));
}

QTEST_MAIN(WizardWindowTest)
#include "WizardWindowTest.moc"
