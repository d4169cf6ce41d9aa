// The wizard window's flow as a user meets it, on the offscreen platform: the start values of a new migration,
// a source that is no database stopped on its page, the table restriction shown, the target judged and its
// replacement asked, Cancel and Escape asking before work is lost, a window that grows, shrinks back and keeps
// its size, and the keyboard (Alt+B, Return, no mnemonic twice on a page). Also run at 200% scale.

#include <QAbstractButton>
#include <QCompleter>
#include <QLabel>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <map>

#include "PageTestSupport.h"
#include "support/TestDatabase.h"
#include "wizard/CheckListDialog.h"
#include "wizard/CustomizeRules.h"
#include "wizard/MainForm.h"
#include "wizard/TextSchemaForm.h"

using namespace tessel;
using namespace tessel::wizard;

namespace {

// The letters after "&" in the texts of the buttons and buddied labels visible in the window, each with the texts
// that use it.
std::map<QChar, QStringList> mnemonics(QWidget& window) {
    std::map<QChar, QStringList> used;
    const auto add = [&used](const QString& text) {
        for (qsizetype i = text.indexOf('&'); i >= 0 && i + 1 < text.size(); i = text.indexOf('&', i + 2)) {
            if (text[i + 1] != '&') {
                used[text[i + 1].toLower()] << text;
            }
        }
    };
    for (auto* button : window.findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(&window)) {
            add(button->text());
        }
    }
    for (auto* label : window.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&window) && label->buddy() != nullptr) {
            add(label->text());
        }
    }
    return used;
}

QString clashes(QWidget& window) {
    QStringList found;
    for (const auto& [letter, texts] : mnemonics(window)) {
        if (texts.size() > 1) {
            found << QString("Alt+%1: %2").arg(letter, texts.join(", "));
        }
    }
    return found.join("; ");
}

}  // namespace

class WizardFlowWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void newMigrationStartsSafe();
    void sourcePageStopsAtATextFileGivenAsSqlite();
    void tableRestrictionIsShown();
    void targetIsJudgedAndReplacementAsked();
    void cancelAndEscapeAskBeforeWorkIsLost();
    void windowGrowsShrinksBackAndKeepsItsPlace();
    void keyboard();
    void scriptsListIsSearchable();

  private:
    std::unique_ptr<TMainForm> newForm() {
        return std::make_unique<TMainForm>(TDefaultSourceFolders{m_dir.filePath("config/tessel").toStdString(),
                                                                 m_dir.filePath("program").toStdString()},
                                           m_answers.dialogs(), false);
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    Answers m_answers;
};

void WizardFlowWindowTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    // The credential store, sealing key and window settings of this test run, not of the user running it.
    qputenv("XDG_CONFIG_HOME", m_dir.filePath("config").toUtf8());
}

void WizardFlowWindowTest::newMigrationStartsSafe() {
    m_answers = {};
    auto form = newForm();
    QVERIFY(!form->targetPage->chkDeleteExisting->isChecked());
    QVERIFY(!form->targetPage->chkUseExisting->isChecked());
    auto& options = *form->optionsPage;
    QVERIFY(options.option(optUseDialect3));
    QVERIFY(options.option(optMigrateAutoNumber));
    QVERIFY(!options.option(optSkipTriggers));
    QCOMPARE(options.cmbCharSet->currentText(), QString("UTF8"));
    QVERIFY(options.chkExtendedMapping->isChecked());
    QCOMPARE(options.cmbMapMethod->currentText(), QString("Use underscores"));
    QVERIFY(!form->windowIcon().isNull());
    QVERIFY(m_answers.messages.isEmpty());
}

void WizardFlowWindowTest::sourcePageStopsAtATextFileGivenAsSqlite() {
    m_answers = {};
    auto form = newForm();
    form->show();
    const QString text = path("notes.db");
    std::ofstream(text.toStdString()) << "This is a text file, not a SQLite database";
    QCOMPARE(QFileInfo(text).size(), 42);
    form->btnNext->click();
    form->sourcePage->txtConnectionString->setPlainText("Provider=MSDASQL.1;Driver={SQLite3};Database=" + text);
    form->btnNext->click();
    QCOMPARE(form->flow().currentPage(), TPageIndex::Source);
    QCOMPARE(m_answers.messages.size(), 1);
    QVERIFY2(m_answers.messages[0].contains(text) && m_answers.messages[0].contains("is not a SQLite database"),
             qPrintable(m_answers.messages[0]));
}

void WizardFlowWindowTest::tableRestrictionIsShown() {
    m_answers = {};
    const std::vector<std::string> nine = {"A", "B", "C", "D", "E", "F", "G", "H", "I"};
    TCheckListForm dialog(nullptr, nine, {"B"}, QString(), tableRestrictionText);
    QCOMPARE(dialog.lblSummary->text(), QString("1 of 9 tables"));
    dialog.lstItems->item(0)->setCheckState(Qt::Checked);
    dialog.lstItems->item(2)->setCheckState(Qt::Checked);
    QCOMPARE(dialog.lblSummary->text(), QString("3 of 9 tables"));
    for (int i = 0; i < dialog.lstItems->count(); ++i) {
        dialog.lstItems->item(i)->setCheckState(Qt::Unchecked);
    }
    QCOMPARE(dialog.lblSummary->text(), QString("All tables"));
    QVERIFY(dialog.ticked().empty());
    // A list without a summary (the libraries) shows none.
    TCheckListForm libraries(nullptr, nine, {}, "Select libraries to declare");
    QVERIFY(libraries.lblSummary == nullptr);

    auto form = newForm();
    auto& page = *form->optionsPage;
    QCOMPARE(page.lblTables->text(), QString("Tables to migrate: All tables"));
    auto options = page.options();
    options.tables = {"Orders", "Customers"};
    page.setOptions(options);
    QCOMPARE(page.lblTables->text(), QString("Tables to migrate: 2 tables"));
    options.tables.clear();
    page.setOptions(options);
    QCOMPARE(page.lblTables->text(), QString("Tables to migrate: All tables"));
}

void WizardFlowWindowTest::targetIsJudgedAndReplacementAsked() {
    m_answers = {};
    const QString shop = path("shop.fdb");
    tessel::testing::TestDatabase db(shop.toStdString(), 3);
    auto form = newForm();
    form->show();
    form->flow().GoToPage(TPageIndex::Source);  // Back comes on here
    form->flow().GoToPage(TPageIndex::Target);
    auto& page = *form->targetPage;
    page.txtIB->setText(shop);

    // Test tells what the run would do, or what stops it.
    page.btnTest->click();
    QCOMPARE(m_answers.messages.size(), 1);
    QVERIFY2(m_answers.messages[0].contains("exists already"), qPrintable(m_answers.messages[0]));
    page.chkDeleteExisting->setChecked(true);
    page.btnTest->click();
    QVERIFY2(m_answers.messages[1].contains("the run deletes it and creates it anew"),
             qPrintable(m_answers.messages[1]));

    // Leaving the page asks once, naming the database; No keeps the page.
    m_answers.yes = false;
    form->btnNext->click();
    QCOMPARE(form->flow().currentPage(), TPageIndex::Target);
    QCOMPARE(m_answers.messages.size(), 3);
    QVERIFY2(m_answers.messages[2].startsWith("The database " + shop + " exists. Delete it"),
             qPrintable(m_answers.messages[2]));
    m_answers.yes = true;
    form->btnNext->click();
    QCOMPARE(form->flow().currentPage(), TPageIndex::Options);
    form->btnBack->click();
    form->btnNext->click();
    QCOMPARE(form->flow().currentPage(), TPageIndex::Options);
    QCOMPARE(m_answers.messages.size(), 4);  // not asked again for the same database

    // A name of blanks stops at once with the reason.
    form->btnBack->click();
    page.txtIB->setText("   ");
    form->btnNext->click();
    QCOMPARE(form->flow().currentPage(), TPageIndex::Target);
    QVERIFY2(m_answers.messages.last().contains("is only blanks"), qPrintable(m_answers.messages.last()));
}

void WizardFlowWindowTest::cancelAndEscapeAskBeforeWorkIsLost() {
    m_answers = {};
    {
        // Nothing done: Cancel closes at once.
        auto form = newForm();
        form->show();
        form->btnCancel->click();
        QVERIFY(!form->isVisible());
        QVERIFY(m_answers.messages.isEmpty());
    }
    auto form = newForm();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->flow().GoToPage(TPageIndex::Options);
    form->optionsPage->lstOptions->item(optInterruptOnErrors)->setCheckState(Qt::Checked);
    m_answers.yes = false;
    form->btnCancel->click();
    QVERIFY(form->isVisible());
    QCOMPARE(m_answers.messages.size(), 1);
    QCOMPARE(m_answers.messages[0], QString("Your changes to the options are not saved in a script file. Close the "
                                            "wizard and lose them?"));
    QTest::keyClick(form.get(), Qt::Key_Escape);
    QVERIFY(form->isVisible());
    QCOMPARE(m_answers.messages.size(), 2);
    m_answers.yes = true;
    QTest::keyClick(form.get(), Qt::Key_Escape);
    QVERIFY(!form->isVisible());
    QCOMPARE(m_answers.messages.size(), 3);
}

void WizardFlowWindowTest::windowGrowsShrinksBackAndKeepsItsPlace() {
    m_answers = {};
    const auto settingsFile = std::filesystem::path(m_dir.filePath("config/tessel/window.ini").toStdString());
    std::filesystem::remove(settingsFile);
    {
        auto form = newForm();
        QCOMPARE(form->windowSettingsFile(), settingsFile);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QVERIFY(form->minimumWidth() >= TMainForm::kMinimumSize.width());
        QVERIFY(form->minimumHeight() >= TMainForm::kMinimumSize.height());
        QCOMPARE(form->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));  // maximising can work
        QVERIFY(form->width() >= TMainForm::kMinimumSize.width() && form->height() >= TMainForm::kMinimumSize.height());

        // Every page takes the room it is given.
        form->resize(1280, 800);
        QApplication::processEvents();
        for (int i = 0; i < kPageCount; ++i) {
            form->flow().GoToPage(static_cast<TPageIndex>(i));
            QApplication::processEvents();
            QCOMPARE(form->size(), QSize(1280, 800));
            QVERIFY(form->Panel1->currentWidget()->width() > 1280 - 400);
        }
        form->flow().GoToPage(TPageIndex::Source);
        QApplication::processEvents();
        QVERIFY2(form->sourcePage->txtConnectionString->height() > 400,
                 qPrintable(QString::number(form->sourcePage->txtConnectionString->height())));
        form->close();
    }
    QVERIFY(std::filesystem::exists(settingsFile));
    {
        auto form = newForm();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QCOMPARE(form->size(), QSize(1280, 800));  // the size comes back

        // Back to the smallest: a page that needs more room grows the window, and leaving it gives it back.
        form->resize(form->minimumSize());
        form->flow().GoToPage(TPageIndex::Migrate);
        QApplication::processEvents();
        const QSize before = form->size();
        auto& migrate = *form->migratePage;
        migrate.Memo1->setVisible(true);
        migrate.btnVerify->setVisible(true);
        migrate.lblKept->setText("Kept:\nline\nline\nline\nline\nline");
        migrate.lblKept->setVisible(true);
        migrate.txtVerification->setVisible(true);
        migrate.txtVerification->setMinimumHeight(300);
        QApplication::processEvents();
        QVERIFY2(form->height() > before.height(), "the page's new content did not get its room");
        form->flow().GoToPage(TPageIndex::Scripts);
        QApplication::processEvents();
        QCOMPARE(form->size(), before);
        form->close();
    }
}

void WizardFlowWindowTest::keyboard() {
    m_answers = {};
    auto form = newForm();
    form->show();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    // No letter twice on any page, the wizard's buttons included.
    for (int i = 0; i < kPageCount; ++i) {
        form->flow().GoToPage(static_cast<TPageIndex>(i));
        QVERIFY2(clashes(*form).isEmpty(), qPrintable(QString("page %1: %2").arg(i).arg(clashes(*form))));
    }
    TTextForm schema(form.get(), form->dialogs());
    auto* pages = schema.TextPanel;
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        QVERIFY2(clashes(schema).isEmpty(), qPrintable(QString("schema page %1: %2").arg(i).arg(clashes(schema))));
    }

    // Alt+B goes back.
    form->flow().GoToPage(TPageIndex::Source);
    QTest::keyClick(form.get(), Qt::Key_B, Qt::AltModifier);
    // A mnemonic presses its button as a click that shows (released a moment later).
    QTRY_COMPARE(form->flow().currentPage(), TPageIndex::Welcome);

    // Return presses Next from a line of text, and a focused button's own action.
    form->flow().GoToPage(TPageIndex::Scripts);  // enables Next again after the migrate page of the loop above
    form->flow().GoToPage(TPageIndex::Target);
    form->targetPage->chkOutputFile->setChecked(true);
    form->targetPage->txtOutputFile->setText(path("keyboard.sql"));
    form->targetPage->txtOutputFile->setFocus();
    QTest::keyClick(form->targetPage->txtOutputFile, Qt::Key_Return);
    QCOMPARE(form->flow().currentPage(), TPageIndex::Options);
    QVERIFY(m_answers.messages.isEmpty());

    // On the migrate page Return never presses Finish unless a run went well: here none ran at all.
    form->flow().GoToPage(TPageIndex::Migrate);
    form->flow().EnableWizardButtons();
    QVERIFY(form->btnNext->isEnabled());
    QVERIFY(!form->btnNext->isDefault());
    if (QWidget* focus = form->focusWidget()) {
        focus->clearFocus();
    }
    QTest::keyClick(form.get(), Qt::Key_Return);
    QVERIFY(form->isVisible());

    // The options and the scripts pages are told apart by their titles.
    const auto title = [](QWidget* page) {
        for (auto* label : page->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
            if (label->font().bold()) {
                return label->text();
            }
        }
        return QString();
    };
    QCOMPARE(title(form->optionsPage), QString("Customize Migration"));
    QCOMPARE(title(form->scriptsPage), QString("Customize Scripts"));

    // The options' rows are tall enough for their check boxes at any scale: at least 3 pixels clear above and
    // below each box, so that no two boxes touch.
    auto* list = form->optionsPage->lstOptions;
    const int indicator = list->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, list);
    for (int i = 0; i < list->count(); ++i) {
        QVERIFY2(list->visualItemRect(list->item(i)).height() >= indicator + 6,
                 qPrintable(QString("row %1: %2 for a box of %3")
                                .arg(i)
                                .arg(list->visualItemRect(list->item(i)).height())
                                .arg(indicator)));
    }
    QVERIFY(list->verticalScrollBar()->maximum() == 0);
}

void WizardFlowWindowTest::scriptsListIsSearchable() {
    m_answers = {};
    auto form = newForm();
    auto& info = form->flow().ConvertInfo();
    info.AddScript("TABLE: CUSTOMERS", "CREATE TABLE CUSTOMERS (ID INTEGER)");
    info.AddScript("TABLE: ORDERS", "CREATE TABLE ORDERS (ID INTEGER)");
    info.AddScript("INDEX (CUSTOMERS): IX_CITY", "CREATE INDEX IX_CITY ON CUSTOMERS (CITY)");
    form->scriptsPage->refreshScripts();
    auto* combo = form->scriptsPage->cmbScripts;
    QVERIFY(combo->isEditable());
    combo->completer()->setCompletionPrefix("custom");
    QCOMPARE(combo->completer()->completionCount(), 2);  // anywhere in the tag, any case
    combo->completer()->setCompletionPrefix("ix_");
    QCOMPARE(combo->completer()->completionCount(), 1);
    // Typing finds; it renames nothing.
    combo->lineEdit()->setText("ORD");
    QCOMPARE(combo->itemText(0), QString("TABLE: CUSTOMERS"));
    QCOMPARE(combo->count(), 3);
    combo->setCurrentIndex(2);
    QCOMPARE(form->scriptsPage->txtSQLCommand->toPlainText(), QString("CREATE INDEX IX_CITY ON CUSTOMERS (CITY)"));
}

QTEST_MAIN(WizardFlowWindowTest)
#include "WizardFlowWindowTest.moc"
