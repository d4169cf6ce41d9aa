// The migrate page's verification, driven as a user drives it on the offscreen platform: a SQLite migration
// into an embedded Firebird database, then Verify, which shows every table matching; a value changed in the
// target afterwards is named on the next Verify; a run into an SQL file offers no verification; closing the
// window stops a verification. And a clean run clears the error report of the run before it.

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

namespace {

const char* kShop =
    "CREATE TABLE customers (id INTEGER PRIMARY KEY, name VARCHAR(40) NOT NULL, city VARCHAR(30),"
    "  balance NUMERIC(12,2));"
    "INSERT INTO customers VALUES (1, 'Müller', 'Zürich', 12.5), (2, 'Ng', NULL, NULL), (3, 'O''Brien', 'Cork', 0);"
    "CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER, placed TIMESTAMP);"
    "INSERT INTO orders VALUES (10, 1, '2024-02-29 10:00:00'), (11, 3, NULL);";

void changeTarget(const QString& file, const std::string& sql) {
    testing::executeStatement(*testing::connectTestUser(file.toStdString(), 3, "UTF8"), sql);
}

}  // namespace

class VerifyPageTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void verifiesAMigrationAndNamesAChangedRow();
    void offersNoVerificationForAnSqlFile();
    void closingTheWindowStopsAVerification();
    void aCleanRunHidesTheErrorsOfTheRunBefore();

  private:
    std::unique_ptr<TMainForm> newForm() { return newShownForm(m_dir, m_answers); }
    // Source, target (a database, or an SQL file when toFile) and dialect 3, through generation to the migrate
    // page, then Migrate until the run has ended.
    void migrate(TMainForm& form, const QString& source, const QString& target, bool toFile = false);

    QTemporaryDir m_dir;
    Answers m_answers;
};

void VerifyPageTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    qputenv("XDG_CONFIG_HOME", m_dir.filePath("config").toUtf8());
}

void VerifyPageTest::migrate(TMainForm& form, const QString& source, const QString& target, bool toFile) {
    clickNext(form);
    form.sourcePage->txtConnectionString->setPlainText("Provider=MSDASQL.1;Driver={SQLite3};Database=" + source);
    clickNext(form);
    QCOMPARE(form.Panel1->currentWidget(), form.targetPage);
    if (toFile) {
        form.targetPage->chkOutputFile->click();
        form.targetPage->txtOutputFile->setText(target);
    } else {
        form.targetPage->txtIB->setText(target);
    }
    clickNext(form);
    QCOMPARE(form.Panel1->currentWidget(), form.optionsPage);
    form.optionsPage->lstOptions->item(optUseDialect3)->setCheckState(Qt::Checked);
    form.optionsPage->cmbCharSet->setCurrentText("UTF8");
    clickNext(form);  // generation
    clickNext(form);
    QCOMPARE(form.Panel1->currentWidget(), form.migratePage);
    QCOMPARE(m_answers.messages, QStringList());

    auto& page = *form.migratePage;
    QTest::mouseClick(page.btnMigrate, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(page.lastOutcome().has_value() && !page.running(), 120000);
    QVERIFY(page.lastOutcome()->completed());
    QCOMPARE(page.lblFeedback->text(), QString("Successful conversion."));
}

void VerifyPageTest::verifiesAMigrationAndNamesAChangedRow() {
    m_answers = {};
    const QString source = m_dir.filePath("shop.db");
    const QString target = m_dir.filePath("shop.fdb");
    QVERIFY(makeSqlite(source, kShop));
    auto form = newForm();
    auto& page = *form->migratePage;
    QVERIFY(!page.btnVerify->isVisible());
    migrate(*form, source, target);
    if (QTest::currentTestFailed()) {
        return;
    }

    QVERIFY(page.btnVerify->isVisible() && page.btnVerify->isEnabled());
    QVERIFY(!page.txtVerification->isVisible());
    QTest::mouseClick(page.btnVerify, Qt::LeftButton);
    QVERIFY(page.running());
    QVERIFY(!page.btnVerify->isEnabled() && !page.btnMigrate->isEnabled());
    QVERIFY(!form->btnNext->isEnabled() && !form->btnBack->isEnabled() && form->btnCancel->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!page.running(), 120000);

    QVERIFY(page.lastVerification().has_value());
    QVERIFY2(page.lastVerification()->ok(), page.lastVerification()->textTable().c_str());
    QVERIFY(page.txtVerification->isVisible());
    const QString table = page.txtVerification->toPlainText();
    QCOMPARE(table, QString::fromStdString(page.lastVerification()->textTable()));
    QVERIFY2(table.startsWith("Table      Target table  Source rows  Target rows  Digest  Differing rows\n"),
             qPrintable(table));
    QVERIFY2(table.contains(QRegularExpression("\\ncustomers  CUSTOMERS +3 +3  equal +0\\n")), qPrintable(table));
    QVERIFY2(table.contains(QRegularExpression("\\norders +ORDERS +2 +2  equal +0\\n")), qPrintable(table));
    QVERIFY2(table.endsWith("Every table matches (2).\n"), qPrintable(table));
    QCOMPARE(page.lblProgress->text(), QString("Verified: every table matches (2)."));
    QCOMPARE(page.lblFeedback->text(), QString("Successful conversion."));
    QVERIFY(form->btnNext->isEnabled() && form->btnBack->isEnabled() && page.btnVerify->isEnabled());
    QCOMPARE(m_answers.messages, QStringList());

    // A value changed in the target after the load is named with both values.
    changeTarget(target, "UPDATE CUSTOMERS SET CITY = 'Bern' WHERE ID = 1");
    QTest::mouseClick(page.btnVerify, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!page.running(), 120000);
    const QString changed = page.txtVerification->toPlainText();
    QVERIFY2(changed.contains(QRegularExpression("\\ncustomers  CUSTOMERS +3 +3  different +1\\n")),
             qPrintable(changed));
    QVERIFY2(changed.contains("ID=1: values differ\n    CITY: source \"Zürich\", target \"Bern\"\n"),
             qPrintable(changed));
    QCOMPARE(page.lblProgress->text(), QString("Verified: 1 of 2 tables compared match."));

    // Another run makes the verification stale: the table goes until the next Verify.
    QTest::mouseClick(page.btnMigrate, Qt::LeftButton);
    QVERIFY(!page.txtVerification->isVisible() && !page.btnVerify->isVisible());
    QVERIFY(!page.lastVerification().has_value());
    QTRY_VERIFY_WITH_TIMEOUT(!page.running(), 120000);
}

void VerifyPageTest::offersNoVerificationForAnSqlFile() {
    m_answers = {};
    const QString source = m_dir.filePath("file.db");
    QVERIFY(makeSqlite(source, kShop));
    auto form = newForm();
    migrate(*form, source, m_dir.filePath("out.sql"), true);
    if (QTest::currentTestFailed()) {
        return;
    }
    QVERIFY(QFile::exists(m_dir.filePath("out.sql")));
    QVERIFY(!form->migratePage->btnVerify->isVisible());
}

void VerifyPageTest::closingTheWindowStopsAVerification() {
    m_answers = {};
    const QString source = m_dir.filePath("big.db");
    const QString target = m_dir.filePath("big.fdb");
    QVERIFY(makeSqlite(source,
                       "CREATE TABLE big (id INTEGER PRIMARY KEY, v VARCHAR(20));"
                       "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 50000) "
                       "INSERT INTO big SELECT x, 'row ' || x FROM c;"
                       "CREATE TABLE small (id INTEGER PRIMARY KEY);"
                       "INSERT INTO small VALUES (1);"));
    auto form = newForm();
    auto& page = *form->migratePage;
    migrate(*form, source, target);
    if (QTest::currentTestFailed()) {
        return;
    }
    QTest::mouseClick(page.btnVerify, Qt::LeftButton);
    QVERIFY(page.running());
    // Cancel closes the window: the question names the verification, Yes stops it.
    QTest::mouseClick(form->btnCancel, Qt::LeftButton);
    QVERIFY(!form->isVisible());
    QCOMPARE(m_answers.messages.back(),
             QString("A verification is running. Do you want to stop it and close the wizard?"));
    QTRY_VERIFY(page.lastVerification().has_value());
    QVERIFY(page.lastVerification()->stopped);
    QVERIFY(!page.lastVerification()->ok());
    QVERIFY(page.lastVerification()->tables.size() < 2);
    QVERIFY2(page.lblProgress->text().startsWith("Verification stopped: "), qPrintable(page.lblProgress->text()));
}

void VerifyPageTest::aCleanRunHidesTheErrorsOfTheRunBefore() {
    auto form = newForm();
    auto& page = *form->migratePage;
    page.showErrors({"------", "Exception: broken", " "});
    QVERIFY(!page.btnDetails->isHidden() && !page.btnSaveReport->isHidden());
    page.btnDetails->click();
    QVERIFY(!page.Memo1->isHidden());
    QCOMPARE(page.Memo1->toPlainText(), QString("------\nException: broken\n "));
    page.showErrors({});
    QCOMPARE(page.lblFeedback->text(), QString("Successful conversion."));
    QVERIFY(page.Memo1->isHidden() && page.btnSaveReport->isHidden() && page.btnDetails->isHidden());
    QVERIFY(page.Memo1->toPlainText().isEmpty());
}

QTEST_MAIN(VerifyPageTest)
#include "VerifyPageTest.moc"
