// The migrate page's Stop and Resume, driven as a user drives them on the offscreen platform: Stop ends the
// run as Ctrl-C does and the window stays with what the target kept; Resume finishes it; a new window on the
// same settings finds the unfinished run in the target and offers Resume.

#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>
#include <fstream>

#include "PageTestSupport.h"
#include "support/TargetRows.h"
#include "wizard/CustomizeRules.h"
#include "wizard/MainForm.h"

using namespace tessel;
using namespace tessel::wizard;

class ResumePageTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void stopKeepsTheWindowWithWhatWasKeptAndResumeFinishes();

  private:
    std::unique_ptr<TMainForm> newForm() { return newShownForm(m_dir, m_answers); }
    // Source, target and dialect 3, through generation to the migrate page.
    void toMigratePage(TMainForm& form, const QString& source, const QString& target);
    std::string count(const QString& target, const std::string& table) {
        return testing::readRows(target.toStdString(), 3, "SELECT COUNT(*) FROM " + table).at(0).at(0);
    }

    QTemporaryDir m_dir;
    Answers m_answers;
};

void ResumePageTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    qputenv("XDG_CONFIG_HOME", m_dir.filePath("config").toUtf8());
}

void ResumePageTest::toMigratePage(TMainForm& form, const QString& source, const QString& target) {
    clickNext(form);
    form.sourcePage->txtConnectionString->setPlainText("Provider=MSDASQL.1;Driver={SQLite3};Database=" + source);
    clickNext(form);
    QCOMPARE(form.Panel1->currentWidget(), form.targetPage);
    form.targetPage->txtIB->setText(target);
    clickNext(form);
    QCOMPARE(form.Panel1->currentWidget(), form.optionsPage);
    form.optionsPage->lstOptions->item(optUseDialect3)->setCheckState(Qt::Checked);
    form.optionsPage->cmbCharSet->setCurrentText("UTF8");
    clickNext(form);  // generation
    clickNext(form);
    QCOMPARE(form.Panel1->currentWidget(), form.migratePage);
}

void ResumePageTest::stopKeepsTheWindowWithWhatWasKeptAndResumeFinishes() {
    const QString source = m_dir.filePath("big.db");
    const QString target = m_dir.filePath("big.fdb");
    QVERIFY(makeSqlite(source,
                       "CREATE TABLE small (id INTEGER PRIMARY KEY);"
                       "INSERT INTO small VALUES (1), (2);"
                       "CREATE TABLE big (id INTEGER PRIMARY KEY, v VARCHAR(20));"
                       "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 20000) "
                       "INSERT INTO big SELECT x, 'row ' || x FROM c;"));
    {
        auto form = newForm();
        toMigratePage(*form, source, target);
        if (QTest::currentTestFailed()) {
            return;
        }
        auto& page = *form->migratePage;
        QVERIFY(!page.btnStop->isVisible() && !page.btnResume->isVisible());
        QTest::mouseClick(page.btnMigrate, Qt::LeftButton);
        QVERIFY(page.running());
        QVERIFY(page.btnStop->isVisible() && page.btnStop->isEnabled());
        // The run honours the stop at its first row or statement: the target already holds its records then.
        QTest::mouseClick(page.btnStop, Qt::LeftButton);
        QVERIFY(!page.btnStop->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(page.lastOutcome().has_value() && !page.running(), 120000);
        QVERIFY(form->isVisible());
        QVERIFY(page.lastOutcome()->stopped.has_value());
        QVERIFY(page.lastOutcome()->kept.has_value());
        QVERIFY(!page.btnStop->isVisible());
        QVERIFY(page.btnResume->isVisible() && page.btnResume->isEnabled());
        QVERIFY2(page.lblKept->text().startsWith("The target keeps what was committed:\n  Tables complete: "),
                 qPrintable(page.lblKept->text()));
        QVERIFY2(page.lblKept->text().contains("Resume keeps the complete tables"), qPrintable(page.lblKept->text()));
        QCOMPARE(m_answers.messages, QStringList());
    }
    {
        // Another window on the same settings finds the unfinished run, and Resume finishes it.
        auto form = newForm();
        toMigratePage(*form, source, target);
        if (QTest::currentTestFailed()) {
            return;
        }
        auto& page = *form->migratePage;
        QVERIFY(page.btnResume->isVisible());
        QVERIFY2(page.lblKept->text().startsWith("The target holds part of this migration"),
                 qPrintable(page.lblKept->text()));
        QTest::mouseClick(page.btnResume, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(page.lastOutcome().has_value() && !page.running(), 120000);
        QVERIFY(page.lastOutcome()->completed());
        QVERIFY(!page.btnResume->isVisible() && !page.lblKept->isVisible());
        QCOMPARE(page.lblFeedback->text(), QString("Successful conversion."));
        QCOMPARE(count(target, "BIG"), std::string("20000"));
        QCOMPARE(count(target, "SMALL"), std::string("2"));
        QCOMPARE(count(target, "RDB$RELATIONS WHERE RDB$RELATION_NAME = 'TESSEL$RUN'"), std::string("0"));
    }
}

QTEST_MAIN(ResumePageTest)
#include "ResumePageTest.moc"
