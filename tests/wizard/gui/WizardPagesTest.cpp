// The source page's drops and connection dialog, the customize migration page with its dialogs and the
// default-values editor, driven on the offscreen platform; and a whole run of the Jet fixture with two tables
// picked and a default rule set. Modal dialogs are answered by a timer that finds them once they are up.

#include <QApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/TextFile.h"
#include "support/TargetRows.h"
#include "wizard/CheckListDialog.h"
#include "wizard/ConnectionDialog.h"
#include "wizard/CustomizeRules.h"
#include "wizard/DefaultsEditor.h"
#include "wizard/MainForm.h"
#include "wizard/PreflightDialog.h"

using namespace tessel;
using namespace tessel::wizard;

namespace {

// The fixture path is joined from a macro that the build must define as a string literal; the Jet
// migration test skips itself when the file is absent.
const QString kNorthwind = TESSEL_FIXTURE_DIR "/northwind.mdb";

// Records every message box (answering questions with Yes); file dialogs take the next prepared name.
struct Answers {
    // Each message box text in the order shown; icons keeps the matching icon at the same index,
    // since the message lambda appends to both together.
    QStringList messages;
    QList<QMessageBox::Icon> icons;
    // Prepared answers for file and folder dialogs alike, consumed from the front; when the queue
    // is empty a dialog gets an empty QString.
    QStringList fileNames;

    // The lambdas capture this, so they record into whatever m_answers holds at the time;
    // resetting with m_answers = {} empties the lists in place, and forms already built keep
    // writing to it.
    TDialogs dialogs() {
        TDialogs d;
        d.message = [this](QWidget*, QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons b) {
            messages << text;
            icons << icon;
            // A question that offers Yes gets Yes; anything else gets Ok. For example Yes|No gives
            // Yes, and a plain Ok notice gives Ok.
            return (b & QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
        };
        d.fileName = [this](QWidget*, const TFileDialogRequest&) {
            return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
        };
        d.folderName = [this](QWidget*, const QString&, const QString&) {
            return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
        };
        return d;
    }
    // Only the Critical messages, joined with " | ". With no errors it returns an empty string,
    // which is what the tests compare against QString().
    QString errors() const {
        QStringList list;
        for (int i = 0; i < messages.size(); ++i) {
            if (icons[i] == QMessageBox::Critical) {
                list << messages[i];
            }
        }
        return list.join(" | ");
    }
};

// Runs action on the modal dialog of type D as soon as it is up (the caller then opens it).
template <typename D, typename F>
void onModal(F action) {
    // The timer has no parent, because the caller's click blocks in the dialog's own event loop;
    // polling every 10 ms from inside that loop is how the action reaches the dialog. The timer
    // keeps polling until a dialog of type D is the active modal widget.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        // The cast skips any other modal widget that happens to be up, so the action runs only on
        // a D.
        if (auto* dialog = dynamic_cast<D*>(QApplication::activeModalWidget())) {
            // Stopping first keeps the action from running twice if it spins the event loop, for
            // example while closing the dialog.
            timer->stop();
            timer->deleteLater();
            action(*dialog);
        }
    });
    timer->start();
}

// Sends the drag-enter and drop events straight to the widget, so no real drag or window manager
// is involved.
void dropFiles(QWidget* target, const QStringList& files) {
    QMimeData data;
    QList<QUrl> urls;
    for (const auto& file : files) {
        urls << QUrl::fromLocalFile(file);
    }
    data.setUrls(urls);
    // The events carry the widget's centre in its own coordinates, so any viewport size works.
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A refused drag ends the helper at this point. QVERIFY returns only from dropFiles, so the
    // test goes on, but the failure has already been recorded.
    QVERIFY(enter.isAccepted());
    // The MIME data lives on this stack frame, which is enough because sendEvent delivers both
    // events before it returns.
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

// Splits on '\n' alone, so a trailing newline would add an empty last entry; the line counts
// checked below depend on this.
QStringList editorLines(const QPlainTextEdit* editor) {
    return editor->toPlainText().split('\n');
}

// Toggles the state instead of setting it, so ticking an item that is already ticked unticks it.
// The match is exact and case-sensitive.
void tick(QListWidget* list, const QString& text) {
    const auto found = list->findItems(text, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable("no entry " + text));
    found.first()->setCheckState(found.first()->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

// Builds a shell command with the file in single quotes and the script in double quotes, so it
// needs sqlite3 on the PATH and scripts without double quotes. A non-zero exit fails the calling
// test.
void makeSqlite(const std::string& file, const std::string& script) {
    const std::string command = "sqlite3 '" + file + "' \"" + script + "\"";
    QCOMPARE(std::system(command.c_str()), 0);
}

// The one-line form of a SQLite source, as the source page reads it.
std::string sqliteConnection(const std::string& file) {
    return "Provider=MSDASQL.1;Driver={SQLite3};Database=" + file;
}

std::string targetValue(const QString& file, const std::string& sql) {
    auto rows = tessel::testing::readRows(file.toStdString(), 3, sql);
    return rows.empty() || rows[0].empty() ? std::string("<none>") : rows[0][0];
}

}  // namespace

class WizardPagesTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void sourcePageTakesDroppedFiles();
    void buildDialogReplacesOrKeepsTheText();
    void connectionDialogBuildsAndTestsSources();
    void optionRulesFollowClicks();
    void listsAndDefaultsComeFromTheirDialogs();
    void defaultValuesEditorKeepsItsRules();
    void migratesTwoPickedTablesWithADefaultRule();
    void checksTheScriptsBeforeLeavingTheOptions();

  private:
    // Each call builds a new main form whose default-source folders lie inside the temporary
    // directory and whose dialogs answer through m_answers.
    std::unique_ptr<TMainForm> newForm() {
        return std::make_unique<TMainForm>(TDefaultSourceFolders{m_dir.filePath("config/tessel").toStdString(),
                                                                 m_dir.filePath("program").toStdString()},
                                           m_answers.dialogs(), false);
    }
    // Written in binary mode so that "\r\n" reaches the file unchanged on every platform.
    QString writeFile(const QString& name, const std::string& text) {
        const QString path = m_dir.filePath(name);
        std::ofstream(path.toStdString(), std::ios::binary) << text;
        return path;
    }

    QTemporaryDir m_dir;
    Answers m_answers;
};

void WizardPagesTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    // Points the configuration at the temporary directory before any form is built, so saved
    // defaults and window settings stay inside this run.
    qputenv("XDG_CONFIG_HOME", m_dir.filePath("config").toUtf8());
}

void WizardPagesTest::sourcePageTakesDroppedFiles() {
    m_answers = {};
    auto form = newForm();
    form->show();
    auto* editor = form->sourcePage->txtConnectionString;
    // The sample: a SQL Server connection in four lines.
    QCOMPARE(editorLines(editor).size(), 4);
    QVERIFY(editor->toPlainText().startsWith("Provider=SQLOLEDB.1;"));

    // The drop files below are written into this subfolder, which must exist first.
    QDir().mkpath(m_dir.filePath("text"));
    const QString csv = writeFile("text/orders.csv", "ID,Name\r\n1,A\r\n");
    const QString doc = writeFile("text/letter.doc", "x");
    // A .doc file is of no kind the page knows, so the editor keeps its sample text.
    dropFiles(editor->viewport(), {doc});
    QVERIFY(editor->toPlainText().startsWith("Provider=SQLOLEDB.1;"));  // a kind the page does not know
    dropFiles(editor->viewport(), {csv});
    // A CSV drop builds a text-driver source whose folder is the file's directory and whose
    // extension comes from the file.
    QCOMPARE(editorLines(editor), (QStringList{"Provider=MSDASQL.1;", "Driver={Microsoft Text Driver (*.txt; *.csv)};",
                                               "Extensions List=.csv", "DBQ=" + m_dir.filePath("text") + ";",
                                               "DefaultDir=" + m_dir.filePath("text") + ";", "FIL=text;"}));
    // Two at once: the first without regard to case ("Orders.mdb" before "orders.csv" would be wrong).
    const QString mdb = writeFile("text/Zeta.mdb", "");
    // "Zeta.mdb" is named so that a case-sensitive order would put it first ('Z' sorts before
    // 'o'), while ignoring case puts "orders.csv" first ('o' before 'z'). The text result on the
    // next line shows the case-insensitive pick.
    dropFiles(editor->viewport(), {mdb, csv});
    QCOMPARE(editorLines(editor).at(2), "Extensions List=.csv");
    dropFiles(editor->viewport(), {mdb});
    QCOMPARE(editorLines(editor).at(0), "Provider=Microsoft.Jet.OLEDB.4.0;");
    const QString mdw = writeFile("text/system.mdw", "");
    // A workgroup file dropped onto a Jet source adds a system-database line instead of replacing
    // the text, giving six lines with that one fifth.
    dropFiles(editor->viewport(), {mdw});
    QCOMPARE(editorLines(editor).size(), 6);
    QCOMPARE(editorLines(editor).at(4), "Jet OLEDB:System database=" + mdw + ";");

    // Text dragged over the editor is refused.
    QMimeData text;
    text.setText("DSN=dragged");
    // The drag carries only text, no URLs, so the page must not accept it.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor->viewport(), &enter);
    QVERIFY(!enter.isAccepted());

    // Save as default keeps the text for the next window, its password sealed in the file.
    form->sourcePage->setConnectionString("Provider=SQLOLEDB.1;\nPassword=s3cret;\nData Source=db");
    QTest::mouseClick(form->sourcePage->btnSaveAsDefault, Qt::LeftButton);
    QCOMPARE(m_answers.errors(), QString());
    auto next = newForm();
    QCOMPARE(next->sourcePage->txtConnectionString->toPlainText(),
             QString("Provider=SQLOLEDB.1;\nPassword=s3cret;\nData Source=db"));
    // Both places a default may be saved to are cleared, so later forms in this run do not start
    // from this text.
    std::filesystem::remove(m_dir.filePath("program/source.txt").toStdString());
    std::filesystem::remove(m_dir.filePath("config/tessel/source.txt").toStdString());
}

void WizardPagesTest::buildDialogReplacesOrKeepsTheText() {
    m_answers = {};
    auto form = newForm();
    form->show();
    auto& page = *form->sourcePage;
    page.setConnectionString("Provider=MSDASQL.1;Driver={SQLite3};Database=/data/a.db");
    // Cancel: the editor stays as it was.
    onModal<TConnectionDialog>([](TConnectionDialog& d) {
        QCOMPARE(d.cmbKind->currentText(), QString("SQLite database file"));
        QCOMPARE(d.txtFile->text(), QString("/data/a.db"));
        d.txtFile->setText("/data/other.db");
        d.reject();
    });
    QTest::mouseClick(page.btnBuild, Qt::LeftButton);
    QCOMPARE(page.txtConnectionString->toPlainText(),
             QString("Provider=MSDASQL.1;Driver={SQLite3};Database=/data/a.db"));
    // OK: the built text, one key per line.
    onModal<TConnectionDialog>([](TConnectionDialog& d) {
        // The file name contains ';', and the built text below wraps it in braces so that it stays
        // a single value.
        d.txtFile->setText("/data/b;c.db");
        d.accept();
    });
    QTest::mouseClick(page.btnBuild, Qt::LeftButton);
    QCOMPARE(page.txtConnectionString->toPlainText(),
             QString("Provider=MSDASQL.1;\nDriver={SQLite3};\nDatabase={/data/b;c.db};"));
    QCOMPARE(m_answers.errors(), QString());
}

void WizardPagesTest::connectionDialogBuildsAndTestsSources() {
    m_answers = {};
    const auto db = m_dir.filePath("dialog.db").toStdString();
    // Three tables, so the test message must report 3.
    makeSqlite(db, "CREATE TABLE a (x INTEGER); CREATE TABLE b (y TEXT); CREATE TABLE c (z TEXT);");
    TDialogs dialogs = m_answers.dialogs();
    TConnectionDialog dialog(nullptr, dialogs, "");
    dialog.show();
    // An empty connection text names no provider, so the dialog opens on SQL Server with its
    // server field.
    QCOMPARE(dialog.cmbKind->currentText(), QString("SQL Server"));  // a text that names no provider
    QVERIFY(dialog.txtServer->isVisible() && !dialog.txtFolder->isVisible());

    dialog.setKind(TSourceKind::SqliteFile);
    QVERIFY(dialog.txtFile->isVisible() && !dialog.txtServer->isVisible());
    dialog.txtFile->setText(QString::fromStdString(db));
    QTest::mouseClick(dialog.btnTest, Qt::LeftButton);
    QCOMPARE(m_answers.messages.last(), QString("The connection works: the source has 3 tables."));
    QCOMPARE(m_answers.icons.last(), QMessageBox::Information);

    // The text folder: two CSV files, one other file.
    QDir().mkpath(m_dir.filePath("folder"));
    writeFile("folder/one.csv", "A\r\n1\r\n");
    writeFile("folder/two.csv", "B\r\n2\r\n");
    writeFile("folder/three.txt", "C\r\n3\r\n");
    dialog.setKind(TSourceKind::TextFolder);
    // The browse button takes this folder from the prepared answers.
    m_answers.fileNames = {m_dir.filePath("folder")};
    QTest::mouseClick(dialog.btnBrowseFolder, Qt::LeftButton);
    QCOMPARE(dialog.txtFolder->text(), m_dir.filePath("folder"));
    dialog.txtExtension->setText(".csv");
    QTest::mouseClick(dialog.btnTest, Qt::LeftButton);
    // With extension ".csv" only two of the three files count as tables; three.txt is left out.
    QCOMPARE(m_answers.messages.last(), QString("The connection works: the source has 2 tables."));
    const std::string built = dialog.connectionText();
    QVERIFY(built.find("DBQ=" + m_dir.filePath("folder").toStdString() + ";") != std::string::npos);

    // All properties: the pairs of the built text; an added pair and a value with ";" travel quoted.
    dialog.tabs->setCurrentIndex(1);
    auto* table = dialog.tblProperties;
    QCOMPARE(table->item(0, 0)->text(), QString("Provider"));
    // The last row is the spare empty one. Filling it adds a new spare row, which is why the count
    // becomes spare + 2.
    const int spare = table->rowCount() - 1;
    table->setItem(spare, 0, new QTableWidgetItem("Comment"));
    table->setItem(spare, 1, new QTableWidgetItem("a;DSN=evil"));
    QCOMPARE(table->rowCount(), spare + 2);
    const std::string withComment = dialog.connectionText();
    // The value "a;DSN=evil" goes out in braces, so its DSN=... stays part of the value instead of
    // becoming a key of its own.
    QVERIFY(withComment.ends_with("\nComment={a;DSN=evil};"));
    // Back to the fields: still the folder, and the extra pair survives an untouched fields tab.
    dialog.tabs->setCurrentIndex(0);
    QCOMPARE(dialog.cmbKind->currentText(), QString("Folder of text files"));
    QCOMPARE(dialog.connectionText(), withComment);
    // A failing source tells the driver's message.
    dialog.setKind(TSourceKind::SqliteFile);
    // The kind is switched back to SQLite and pointed at a file that does not exist, so the test
    // must fail with a Critical box that names it.
    dialog.txtFile->setText(m_dir.filePath("missing.db"));
    QTest::mouseClick(dialog.btnTest, Qt::LeftButton);
    QCOMPARE(m_answers.icons.last(), QMessageBox::Critical);
    QVERIFY(m_answers.messages.last().contains("missing.db"));
}

void WizardPagesTest::optionRulesFollowClicks() {
    m_answers = {};
    auto form = newForm();
    auto& page = *form->optionsPage;
    QVERIFY(page.chkExtendedMapping->isChecked());  // ticked for a new migration
    QCOMPARE(page.cmbMapMethod->currentText(), QString("Use underscores"));
    QCOMPARE(page.cmbCharSet->itemText(0), QString("UTF8"));
    QCOMPARE(page.cmbCharSet->currentText(), QString("UTF8"));  // a new migration's default

    // Ticking Skip metadata ticks Skip triggers too, and the feedback label says why.
    tick(page.lstOptions, "Skip metadata generation.");
    QVERIFY(page.option(optSkipTriggers));
    QCOMPARE(page.lblScriptingFeedback->text(), QString("Skipping metadata implies not generating triggers."));
    // Unticking Skip triggers unticks Skip metadata as well, so both end up clear.
    tick(page.lstOptions, "Skip trigger generation.");
    QVERIFY(!page.option(optSkipTriggers) && !page.option(optSkipMetadata));
    QCOMPARE(page.lblScriptingFeedback->text(), QString("Generating triggers implies generating metadata."));

    QVERIFY(page.option(optUseDialect3));  // ticked for a new migration
    // The map method is moved to index 0 before dialect 3 is unticked; afterwards it reads Use
    // underscores again and the feedback names quoted identifiers.
    page.cmbMapMethod->setCurrentIndex(0);
    tick(page.lstOptions, "Use dialect 3.");
    QCOMPARE(page.cmbMapMethod->currentText(), QString("Use underscores"));
    QCOMPARE(page.lblScriptingFeedback->text(), QString("Not using dialect 3 implies not using quoted identifiers."));

    // Values set by the flow run no rules.
    auto options = page.options();
    // Metadata skipped while triggers are kept is a combination the click rules would never allow,
    // yet setOptions keeps it as given.
    options.skipMetadata = true;
    options.skipTriggers = false;
    page.setOptions(options);
    QVERIFY(page.option(optSkipMetadata) && !page.option(optSkipTriggers));
    // A typed character set not in the list goes on as typed.
    page.cmbCharSet->setCurrentText("KOI8R");
    QCOMPARE(page.options().charSet, std::string("KOI8R"));
}

void WizardPagesTest::listsAndDefaultsComeFromTheirDialogs() {
    m_answers = {};
    auto form = newForm();
    form->show();
    auto& page = *form->optionsPage;
    const auto db = m_dir.filePath("lists.db").toStdString();
    makeSqlite(db,
               "CREATE TABLE Orders (x INTEGER); CREATE TABLE Customers (y TEXT);"
               "CREATE VIEW Recent AS SELECT * FROM Orders;");
    // The table dialog reads its source from the flow's conversion info, not from the source
    // page's editor.
    form->flow().ConvertInfo().SourceConnectionString = sqliteConnection(db);
    auto options = page.options();
    // "customers" differs in case from the source's table, and "Gone" does not exist there at all.
    options.tables = {"customers", "Gone"};
    page.setOptions(options);

    // Cancel keeps the earlier choice, names that are gone included.
    onModal<TCheckListForm>([](TCheckListForm& d) {
        // Of the three objects in the database only the two tables are offered; the view is not.
        QCOMPARE(d.lstItems->count(), 2);  // the view is not offered
        d.reject();
    });
    QTest::mouseClick(page.btnSelectTables, Qt::LeftButton);
    QCOMPARE(page.tables(), (std::vector<std::string>{"customers", "Gone"}));
    // OK: the ticked items in item order, the one chosen earlier ticked without regard to case.
    onModal<TCheckListForm>([](TCheckListForm& d) {
        QCOMPARE(d.lstItems->findItems("Customers", Qt::MatchExactly).first()->checkState(), Qt::Checked);
        tick(d.lstItems, "Orders");
        d.accept();
    });
    QTest::mouseClick(page.btnSelectTables, Qt::LeftButton);
    // Sorted, so the check does not depend on the source's item order.
    auto tables = page.tables();
    std::sort(tables.begin(), tables.end());
    QCOMPARE(tables, (std::vector<std::string>{"Customers", "Orders"}));

    // UDF libraries from the program's folder (the build puts ib_udf_setup.sql there).
    onModal<TCheckListForm>([](TCheckListForm& d) {
        QCOMPARE(d.windowTitle(), QString("Select libraries to declare"));
        tick(d.lstItems, "ib_udf");
        d.accept();
    });
    QTest::mouseClick(page.btnSelectLibraries, Qt::LeftButton);
    QCOMPARE(page.libraries(), std::vector<std::string>{"ib_udf"});

    // A source that cannot open goes to the error box; the list stays.
    form->flow().ConvertInfo().SourceConnectionString = sqliteConnection(m_dir.filePath("none.db").toStdString());
    QTest::mouseClick(page.btnSelectTables, Qt::LeftButton);
    QVERIFY(m_answers.errors().contains("none.db"));
    QCOMPARE(page.tables().size(), size_t(2));
}

void WizardPagesTest::defaultValuesEditorKeepsItsRules() {
    m_answers = {};
    TDialogs dialogs = m_answers.dialogs();
    {
        TDefaultValuesForm form(nullptr, dialogs);
        QCOMPARE(form.windowTitle(), QString("Default Values Form"));
        // The form starts with 23 data rows. fillGrid with no rules leaves a single empty row to
        // type into.
        QCOMPARE(form.grdDefaultValues->rowCount(), 23);  // 24 with the header row
        form.fillGrid({});
        QCOMPARE(form.grdDefaultValues->rowCount(), 1);
        form.show();
        // Down released in the last row adds one.
        form.grdDefaultValues->setCurrentCell(0, 0);
        // Releasing Down in the last row appends a row. Released again in row 0, which is no
        // longer the last row, it adds nothing.
        QTest::keyRelease(form.grdDefaultValues, Qt::Key_Down);
        QCOMPARE(form.grdDefaultValues->rowCount(), 2);
        QTest::keyRelease(form.grdDefaultValues, Qt::Key_Down);  // row 0 is no longer the last
        QCOMPARE(form.grdDefaultValues->rowCount(), 2);

        // Save, load and drop of rule files.
        form.fillGrid({"A.B=1", "junk", "C= two"});
        const QString saved = m_dir.filePath("rules.txt");
        m_answers.fileNames = {saved};
        QTest::mouseClick(form.btnSave, Qt::LeftButton);
        QCOMPARE(QString::fromStdString(readTextFile(saved.toStdString())), QString("A.B=1\r\nC= two\r\n"));
        form.fillGrid({});
        m_answers.fileNames = {saved};
        QTest::mouseClick(form.btnLoad, Qt::LeftButton);
        QCOMPARE(form.gridLines(), (std::vector<std::string>{"A.B=1", "C= two"}));
        // Two rules plus the empty row kept for typing make three.
        QCOMPARE(form.grdDefaultValues->rowCount(), 3);
        const QString dropped = writeFile("dropped.txt", "X.Y=9\r\n");
        // A dropped rule file replaces the grid's rules instead of adding to them.
        dropFiles(form.grdDefaultValues->viewport(), {dropped});
        QCOMPARE(form.gridLines(), std::vector<std::string>{"X.Y=9"});
        // A file that cannot be read leaves the grid and says why.
        form.loadFile(m_dir.filePath("missing.txt"));
        QCOMPARE(form.gridLines(), std::vector<std::string>{"X.Y=9"});
        QVERIFY(m_answers.errors().contains("missing.txt"));
    }
    // Cancel leaves the rules exactly as they were, also after a load in the dialog.
    std::vector<std::string> rules{"Keep=1", "no equals"};
    onModal<TDefaultValuesForm>([this](TDefaultValuesForm& d) {
        QCOMPARE(d.gridLines(), std::vector<std::string>{"Keep=1"});
        d.loadFile(m_dir.filePath("rules.txt"));
        d.reject();
    });
    QVERIFY(!EditDefaultValues(nullptr, dialogs, rules));
    QCOMPARE(rules, (std::vector<std::string>{"Keep=1", "no equals"}));
    onModal<TDefaultValuesForm>([](TDefaultValuesForm& d) {
        d.grdDefaultValues->setItem(1, 0, new QTableWidgetItem("  New.Rule "));
        d.grdDefaultValues->setItem(1, 1, new QTableWidgetItem(" x"));
        d.accept();
    });
    QVERIFY(EditDefaultValues(nullptr, dialogs, rules));
    // After OK the list holds only the grid's rules. The name "  New.Rule " is trimmed, the value
    // " x" keeps its leading space, and "no equals" is gone.
    QCOMPARE(rules, (std::vector<std::string>{"Keep=1", "New.Rule= x"}));
}

void WizardPagesTest::migratesTwoPickedTablesWithADefaultRule() {
    // Skipped instead of failed when the Jet fixture is absent.
    if (!QFile::exists(kNorthwind)) {
        QSKIP("the Jet fixture northwind.mdb is not on this machine");
    }
    m_answers = {};
    const QString target = m_dir.filePath("northwind.fdb");
    auto form = newForm();
    form->show();
    QTest::mouseClick(form->btnNext, Qt::LeftButton);
    QCOMPARE(form->Panel1->currentWidget(), form->sourcePage);
    auto* editor = form->sourcePage->txtConnectionString;
    // A CSV is dropped first and then the Jet file, which checks that the second drop replaces the
    // whole text.
    dropFiles(editor->viewport(), {writeFile("first.csv", "A\r\n1\r\n")});
    QCOMPARE(editorLines(editor).at(0), QString("Provider=MSDASQL.1;"));
    dropFiles(editor->viewport(), {kNorthwind});
    QCOMPARE(editorLines(editor).at(2), "Data Source=" + kNorthwind + ";");
    QTest::mouseClick(form->btnNext, Qt::LeftButton);
    QCOMPARE(form->Panel1->currentWidget(), form->targetPage);
    form->targetPage->txtIB->setText(target);
    QTest::mouseClick(form->btnNext, Qt::LeftButton);
    QCOMPARE(form->Panel1->currentWidget(), form->optionsPage);
    auto& page = *form->optionsPage;
    // tick toggles, so these two clicks untick options that a new migration starts with ticked.
    tick(page.lstOptions, "Use dialect 3.");
    tick(page.lstOptions, "Migrate autonumeric fields.");
    page.cmbCharSet->setCurrentText("UTF8");

    onModal<TCheckListForm>([](TCheckListForm& d) {
        QVERIFY(d.lstItems->count() >= 8);
        tick(d.lstItems, "Customers");
        tick(d.lstItems, "Shippers");
        d.accept();
    });
    QTest::mouseClick(page.btnSelectTables, Qt::LeftButton);
    QCOMPARE(m_answers.errors(), QString());
    // The rule goes into row 0 of the grid, and the page joins it as name=value.
    onModal<TDefaultValuesForm>([](TDefaultValuesForm& d) {
        d.grdDefaultValues->setItem(0, 0, new QTableWidgetItem("Customers.Region"));
        d.grdDefaultValues->setItem(0, 1, new QTableWidgetItem("none given"));
        d.accept();
    });
    QTest::mouseClick(page.btnSelectDefaults, Qt::LeftButton);
    QCOMPARE(page.defaultValues(), std::vector<std::string>{"Customers.Region=none given"});

    // Next on the options page runs script generation, so it can raise errors before the page
    // changes.
    QTest::mouseClick(form->btnNext, Qt::LeftButton);  // generation
    QCOMPARE(m_answers.errors(), QString());
    QCOMPARE(form->Panel1->currentWidget(), form->scriptsPage);
    QVERIFY(!page.lblScriptingFeedback->isVisible());  // the normal look after generation
    QTest::mouseClick(form->btnNext, Qt::LeftButton);
    QCOMPARE(form->Panel1->currentWidget(), form->migratePage);
    QTest::mouseClick(form->migratePage->btnMigrate, Qt::LeftButton);
    // The migration runs without blocking the GUI, so the wait may last up to 180000 ms, which is
    // three minutes.
    QTRY_COMPARE_WITH_TIMEOUT(form->migratePage->lblFeedback->text(), QString("Successful conversion."), 180000);
    // The success text may appear before the run has fully ended; the target is read only once the
    // run has stopped.
    QTRY_VERIFY(!form->migratePage->running());
    QCOMPARE(m_answers.errors(), QString());

    // Counts the user tables that are not views; exactly two means only the two picked tables were
    // created.
    QCOMPARE(
        targetValue(target, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 AND RDB$VIEW_BLR IS NULL"),
        std::string("2"));
    QCOMPARE(targetValue(target, "SELECT COUNT(*) FROM CUSTOMERS"), std::string("91"));
    QCOMPARE(targetValue(target, "SELECT COUNT(*) FROM SHIPPERS"), std::string("3"));
    // No NULL regions left, so the default rule filled every row that had none; the next check
    // shows it actually wrote its value.
    QCOMPARE(targetValue(target, "SELECT COUNT(*) FROM CUSTOMERS WHERE REGION IS NULL"), std::string("0"));
    QVERIFY(std::stoi(targetValue(target, "SELECT COUNT(*) FROM CUSTOMERS WHERE REGION = 'none given'")) > 0);
}

void WizardPagesTest::checksTheScriptsBeforeLeavingTheOptions() {
    // A text column with a unique key: its BLOB cannot be indexed, so Back is offered first and keeps the page.
    m_answers = {};
    const auto db = m_dir.filePath("codes.db").toStdString();
    makeSqlite(db, "CREATE TABLE parts (id INTEGER PRIMARY KEY, code TEXT UNIQUE);");
    // Records every preflight prompt. goOn picks the answer: false keeps the page and true goes
    // on.
    std::vector<TPreflightPrompt> asked;
    bool goOn = false;
    TDialogs dialogs = m_answers.dialogs();
    dialogs.preflight = [&](QWidget*, const TPreflightPrompt& prompt) {
        asked.push_back(prompt);
        return goOn;
    };
    // Built directly instead of through newForm, so that the form gets the dialogs with the
    // recording preflight hook.
    TMainForm form(
        TDefaultSourceFolders{m_dir.filePath("config/tessel").toStdString(), m_dir.filePath("program").toStdString()},
        dialogs, false);
    form.show();
    // The source and target are set through the flow without clicking through the earlier pages.
    form.flow().ConvertInfo().SourceConnectionString = sqliteConnection(db);
    form.targetPage->txtIB->setText(m_dir.filePath("codes.fdb"));
    form.flow().ValidatePage(TPageIndex::Target);
    form.flow().GoToPage(TPageIndex::Options);
    QTest::mouseClick(form.btnNext, Qt::LeftButton);
    QCOMPARE(m_answers.errors(), QString());
    QCOMPARE(asked.size(), size_t{1});
    // A unique key on a TEXT column is reported as an error, so Back is offered as the default.
    QVERIFY(asked[0].backIsDefault);
    const auto& lines = asked[0].lines;
    QVERIFY2(std::any_of(lines.begin(), lines.end(),
                         [](const std::string& line) { return line.rfind("Error - parts.code: ", 0) == 0; }),
             asked[0].heading.c_str());
    QCOMPARE(form.Panel1->currentWidget(), form.optionsPage);
    goOn = true;
    QTest::mouseClick(form.btnNext, Qt::LeftButton);
    QCOMPARE(form.Panel1->currentWidget(), form.scriptsPage);

    // The dialog itself: the findings shown, Back as the default where something will fail.
    TPreflightForm shown(nullptr, asked[0]);
    QVERIFY(shown.btnBack->isDefault() && !shown.btnContinue->isDefault());
    QVERIFY(shown.txtFindings->toPlainText().contains("Change: "));
    onModal<TPreflightForm>([](TPreflightForm& d) { QTest::mouseClick(d.btnBack, Qt::LeftButton); });
    // Back makes ShowPreflightDialog return false, and Continue on the next line makes it return
    // true.
    QVERIFY(!ShowPreflightDialog(nullptr, asked[0]));
    onModal<TPreflightForm>([](TPreflightForm& d) { QTest::mouseClick(d.btnContinue, Qt::LeftButton); });
    QVERIFY(ShowPreflightDialog(nullptr, asked[0]));
}

// The test class is declared in this source file, so the moc output is included here for its
// Q_OBJECT.
QTEST_MAIN(WizardPagesTest)
#include "WizardPagesTest.moc"
