// The migrate page while a run goes and after it, driven as a user drives it on the offscreen platform: a
// migration held at a known row shows its overall and table progress, Stop ends it with what was committed,
// Resume finishes it, Verify finds every row once, and a verification's Stop ends only the verification. Rows
// that fail are listed under their table with the engine's cause, the statement behind the details toggle,
// and a bar that says failure; a run that fails ends on what happened, with Finish no longer the default.

#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <semaphore>

#include "PageTestSupport.h"
#include "support/TargetRows.h"
#include "wizard/CustomizeRules.h"
#include "wizard/MainForm.h"
#include "wizard/RunProgressView.h"

using namespace tessel;
using namespace tessel::wizard;

class RunPageTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void stopResumeAndVerifyThroughThePage();
    void failedRowsAreListedUnderTheirTables();
    void aFailedRunSaysSoAndFinishIsNotTheDefault();

  private:
    std::unique_ptr<TMainForm> newForm() { return newShownForm(m_dir, m_answers); }
    // Source, target and dialect 3 (and the interruption on errors when asked), through generation to the
    // migrate page.
    void toMigratePage(TMainForm& form, const QString& source, const QString& target, bool interrupt = false);
    std::string value(const QString& target, const std::string& sql) {
        return testing::readRows(target.toStdString(), 3, sql).at(0).at(0);
    }
    static QTreeWidgetItem* tableItem(TMigrateDBFrame& page, const QString& name) {
        const auto found = page.treeTables->findItems(name, Qt::MatchExactly, TRunTablesView::colTable);
        return found.size() == 1 ? found.front() : nullptr;
    }

    QTemporaryDir m_dir;
    Answers m_answers;
};

void RunPageTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    qputenv("XDG_CONFIG_HOME", m_dir.filePath("config").toUtf8());
}

void RunPageTest::toMigratePage(TMainForm& form, const QString& source, const QString& target, bool interrupt) {
    clickNext(form);
    form.sourcePage->txtConnectionString->setPlainText("Provider=MSDASQL.1;Driver={SQLite3};Database=" + source);
    clickNext(form);
    QCOMPARE(form.Panel1->currentWidget(), form.targetPage);
    form.targetPage->txtIB->setText(target);
    clickNext(form);
    QCOMPARE(form.Panel1->currentWidget(), form.optionsPage);
    form.optionsPage->lstOptions->item(optUseDialect3)->setCheckState(Qt::Checked);
    if (interrupt) {
        form.optionsPage->lstOptions->item(optInterruptOnErrors)->setCheckState(Qt::Checked);
    }
    form.optionsPage->cmbCharSet->setCurrentText("UTF8");
    // One table after another, so that the run is held in a known table with the ones before it done.
    form.flow().ConvertInfo().ParallelTables = 1;
    clickNext(form);  // generation
    clickNext(form);
    QCOMPARE(form.Panel1->currentWidget(), form.migratePage);
}

void RunPageTest::stopResumeAndVerifyThroughThePage() {
    m_answers = {};
    const QString source = m_dir.filePath("held.db");
    const QString target = m_dir.filePath("held.fdb");
    QVERIFY(makeSqlite(source,
                       "CREATE TABLE small (id INTEGER PRIMARY KEY);"
                       "INSERT INTO small VALUES (1), (2), (3);"
                       "CREATE TABLE big (id INTEGER PRIMARY KEY, v VARCHAR(20));"
                       "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 5000) "
                       "INSERT INTO big SELECT x, 'row ' || x FROM c;"));
    auto form = newForm();
    toMigratePage(*form, source, target);
    if (QTest::currentTestFailed()) {
        return;
    }
    auto& page = *form->migratePage;

    // The run is held on its thread at the report of big's 2,048th row, after two committed batches (999 and
    // 1,000 rows), until Stop has been pressed: the stop then comes at the next row, wherever the clock is.
    std::atomic<bool> held = false;
    std::binary_semaphore release(0);
    // A check that fails while the run is held must not leave the window waiting for it forever.
    struct Releaser {
        std::binary_semaphore& release;
        bool done = false;
        void operator()() {
            if (!done) {
                done = true;
                release.release();
            }
        }
        ~Releaser() { (*this)(); }
    } releaser{release};
    page.runObserver = [&](const TTableProgress& table) {
        if (table.sourceTable == "big" && table.rowsRead == 2048) {
            held = true;
            release.acquire();
        }
    };
    QTest::mouseClick(page.btnMigrate, Qt::LeftButton);
    QVERIFY(page.running());
    QTRY_VERIFY_WITH_TIMEOUT(held.load(), 60000);
    // While it is held the page shows where the run stands: overall, and in the current table.
    QTRY_VERIFY2(page.lblTable->text().startsWith("big: 1,920 of 5,000 rows, 38%, ETA "),
                 qPrintable(page.lblTable->text()));
    QVERIFY(page.barTable->isVisible() && page.barTable->value() == 384);
    QVERIFY2(page.lblProgress->text().startsWith("1 of 2 tables, 1,923 of 5,003 rows, "),
             qPrintable(page.lblProgress->text()));
    QVERIFY2(page.lblProgress->text().contains(" rows/s"), qPrintable(page.lblProgress->text()));
    QCOMPARE(page.barProgress->value(), 384);
    QCOMPARE(page.barProgress->format(), QString("38%"));
    QVERIFY(page.treeTables->isVisible());
    QCOMPARE(tableItem(page, "small")->text(TRunTablesView::colStatus), QString("done"));
    QCOMPARE(tableItem(page, "big")->text(TRunTablesView::colStatus), QString("loading"));
    // One count: the engine's text after each committed batch does not stand beside the page's own.
    QVERIFY2(!page.lblFeedback->text().contains("records"), qPrintable(page.lblFeedback->text()));

    QTest::mouseClick(page.btnStop, Qt::LeftButton);
    releaser();
    page.runObserver = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(page.lastOutcome().has_value() && !page.running(), 60000);
    QVERIFY(form->isVisible());
    QVERIFY(page.lastOutcome()->stopped.has_value());
    QCOMPARE(page.lblFeedback->text(), QString("Migration stopped in table big: 1,999 rows of it are committed."));
    QCOMPARE(page.barProgress->format(), QString("Stopped"));
    QVERIFY(page.barProgress->value() < 1000);
    QCOMPARE(tableItem(page, "big")->text(TRunTablesView::colStatus), QString("not finished"));
    QVERIFY(!page.btnStop->isVisible() && !page.barTable->isVisible());
    QVERIFY(page.btnResume->isVisible() && page.btnResume->isEnabled());
    QVERIFY(!form->btnNext->isDefault());
    QCOMPARE(value(target, "SELECT COUNT(*) FROM BIG"), std::string("1999"));

    QTest::mouseClick(page.btnResume, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(page.lastOutcome().has_value() && !page.running(), 60000);
    QVERIFY(page.lastOutcome()->completed());
    QCOMPARE(page.lblFeedback->text(), QString("Successful conversion."));
    QCOMPARE(page.barProgress->value(), 1000);
    QCOMPARE(page.barProgress->format(), QString("Done"));
    QCOMPARE(tableItem(page, "small")->text(TRunTablesView::colStatus), QString("kept"));
    QCOMPARE(tableItem(page, "big")->text(TRunTablesView::colWritten), QString("5,000"));
    QVERIFY(form->btnNext->isDefault());

    QVERIFY(page.btnVerify->isVisible());
    QTest::mouseClick(page.btnVerify, Qt::LeftButton);
    QVERIFY(page.btnStop->isVisible() && page.btnStop->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!page.running(), 60000);
    QVERIFY2(page.lastVerification()->ok(), page.lastVerification()->textTable().c_str());
    QCOMPARE(page.lblProgress->text(), QString("Verified: every table matches (2)."));
    QCOMPARE(page.barProgress->format(), QString("Verified"));
    // Every row once: as many rows as keys, and the keys of the source.
    QCOMPARE(value(target, "SELECT COUNT(*) || ' ' || COUNT(DISTINCT ID) || ' ' || MIN(ID) || ' ' || MAX(ID) FROM BIG"),
             std::string("5000 5000 1 5000"));
    QCOMPARE(value(target, "SELECT COUNT(*) || ' ' || COUNT(DISTINCT ID) FROM SMALL"), std::string("3 3"));

    // Stop during a verification ends the verification only: the wizard stays with what was compared.
    QTest::mouseClick(page.btnVerify, Qt::LeftButton);
    QTest::mouseClick(page.btnStop, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!page.running(), 60000);
    QVERIFY(form->isVisible());
    QVERIFY(page.lastVerification()->stopped);
    QVERIFY2(page.lblProgress->text().startsWith("Verification stopped: "), qPrintable(page.lblProgress->text()));
    QCOMPARE(page.barProgress->format(), QString("Stopped"));
    QVERIFY(!page.btnStop->isVisible());
    QVERIFY(form->btnNext->isEnabled() && form->btnBack->isEnabled() && page.btnVerify->isEnabled());
    QCOMPARE(m_answers.messages, QStringList());
}

void RunPageTest::failedRowsAreListedUnderTheirTables() {
    m_answers = {};
    const QString source = m_dir.filePath("bad.db");
    const QString target = m_dir.filePath("bad.fdb");
    // SQLite keeps text in an INTEGER column; the target does not take it.
    QVERIFY(makeSqlite(source,
                       "CREATE TABLE nums (id INTEGER PRIMARY KEY, n INTEGER);"
                       "INSERT INTO nums VALUES (1, 5), (2, 'abc'), (3, 7);"
                       "CREATE TABLE allbad (id INTEGER PRIMARY KEY, n INTEGER);"
                       "INSERT INTO allbad VALUES (1, 'x'), (2, 'y');"));
    auto form = newForm();
    toMigratePage(*form, source, target);
    if (QTest::currentTestFailed()) {
        return;
    }
    auto& page = *form->migratePage;
    QTest::mouseClick(page.btnMigrate, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(page.lastOutcome().has_value() && !page.running(), 60000);
    QCOMPARE(page.lblFeedback->text(),
             QString("Conversion ended with errors: 3 rows failed in 2 tables. Errors reported:"));
    // The bar says failure in its words and its colour, and is not full.
    QCOMPARE(page.barProgress->format(), QString("Done, 3 rows failed"));
    QVERIFY(page.barProgress->isTextVisible());
    QCOMPARE(page.barProgress->value(), 400);  // 2 of 5 rows written
    QCOMPARE(page.barProgress->palette().color(QPalette::Highlight), QColor(190, 30, 30));
    QVERIFY(!form->btnNext->isDefault());

    QTreeWidgetItem* nums = tableItem(page, "nums");
    QTreeWidgetItem* allbad = tableItem(page, "allbad");
    QVERIFY(nums != nullptr && allbad != nullptr);
    QCOMPARE(nums->text(TRunTablesView::colWritten), QString("2"));
    QCOMPARE(nums->text(TRunTablesView::colFailed), QString("1"));
    QCOMPARE(nums->text(TRunTablesView::colStatus), QString("done, rows failed"));
    QCOMPARE(allbad->text(TRunTablesView::colWritten), QString("0"));
    QCOMPARE(allbad->text(TRunTablesView::colFailed), QString("2"));
    // The first causes under each table: the engine's message and the row's values, before any statement.
    QCOMPARE(nums->childCount(), 1);
    QVERIFY(nums->isExpanded());
    const QString cause = nums->child(0)->text(TRunTablesView::colTable);
    QCOMPARE(cause, QString("Column \"n\" of table \"nums\": the value 'abc' is no number | Values: id [2]; n [abc];"));
    QVERIFY2(!cause.contains("INSERT"), qPrintable(cause));
    QCOMPARE(allbad->childCount(), 2);

    // The statement is behind the details toggle: the whole report, or the selected cause's entry.
    QVERIFY(page.btnDetails->isVisible() && !page.Memo1->isVisible());
    QTest::mouseClick(page.btnDetails, Qt::LeftButton);
    QVERIFY(page.Memo1->isVisible());
    QCOMPARE(page.btnDetails->text(), QString("Hide &details"));
    const QString report = page.Memo1->toPlainText();
    QCOMPARE(report.count("------"), 3);
    QVERIFY2(report.contains("INSERT INTO"), qPrintable(report));
    page.treeTables->setCurrentItem(nums->child(0));
    const QString entry = page.Memo1->toPlainText();
    QVERIFY2(entry.contains("INSERT INTO") && entry.contains("n [abc]") && !entry.contains("[x]"), qPrintable(entry));
    QTest::mouseClick(page.btnDetails, Qt::LeftButton);
    QVERIFY(!page.Memo1->isVisible());
    QCOMPARE(m_answers.messages, QStringList());
}

void RunPageTest::aFailedRunSaysSoAndFinishIsNotTheDefault() {
    m_answers = {};
    const QString source = m_dir.filePath("stop.db");
    const QString target = m_dir.filePath("stop.fdb");
    QVERIFY(makeSqlite(source,
                       "CREATE TABLE nums (id INTEGER PRIMARY KEY, n INTEGER);"
                       "INSERT INTO nums VALUES (1, 5), (2, 'abc'), (3, 7);"));
    auto form = newForm();
    toMigratePage(*form, source, target, true);
    if (QTest::currentTestFailed()) {
        return;
    }
    auto& page = *form->migratePage;
    QTest::mouseClick(page.btnMigrate, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(page.lastOutcome().has_value() && !page.running(), 60000);
    QVERIFY(page.lastOutcome()->failure.has_value());
    // The last line says what happened, never the first step's progress.
    QVERIFY2(page.lblFeedback->text().startsWith("Conversion failed: "), qPrintable(page.lblFeedback->text()));
    QVERIFY2(page.barProgress->format().startsWith("Failed"), qPrintable(page.barProgress->format()));
    QCOMPARE(page.barProgress->palette().color(QPalette::Highlight), QColor(190, 30, 30));
    QVERIFY(!form->btnNext->isDefault());
    QVERIFY(form->btnNext->isEnabled());
    QCOMPARE(m_answers.messages.size(), 1);
    QVERIFY2(m_answers.messages.front().startsWith("The following error has occurred."),
             qPrintable(m_answers.messages.front()));
}

QTEST_MAIN(RunPageTest)
#include "RunPageTest.moc"
