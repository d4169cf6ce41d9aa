// The wizard's dialogs as a user meets them, on the offscreen platform: in the connection dialog the source
// page's prompts stay hints, passwords stay hidden on "All properties" and the labels' mnemonics reach their
// fields; file dialogs open near the file a field names or where the last one was chosen (settings in a
// temporary folder); a check list's caption fits its title bar.

#include <QFileDialog>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "wizard/CheckListDialog.h"
#include "wizard/ConnectionDialog.h"

using namespace tessel::wizard;

namespace {

// The page's sample text, prompts in place of values.
const char* kSample =
    "Provider=SQLOLEDB.1;Password=your password;\n"
    "Persist Security Info=True;User ID=your user name;\n"
    "Initial Catalog=Northwind;\n"
    "Data Source=your server";

// Records every message box and every file dialog request, answering none.
struct Answers {
    QStringList messages;
    QList<TFileDialogRequest> requests;
    QStringList folderStarts;

    TDialogs dialogs() {
        TDialogs d;
        d.message = [this](QWidget*, QMessageBox::Icon, const QString& text, QMessageBox::StandardButtons) {
            messages << text;
            return QMessageBox::Ok;
        };
        d.fileName = [this](QWidget*, const TFileDialogRequest& request) {
            requests << request;
            return QString();
        };
        d.folderName = [this](QWidget*, const QString&, const QString& start) {
            folderStarts << start;
            return QString();
        };
        return d;
    }
};

void touch(const QString& path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// The row of "All properties" whose name is key, or -1.
int propertyRow(const QTableWidget& table, const QString& key) {
    for (int row = 0; row < table.rowCount(); ++row) {
        if (table.item(row, 0) != nullptr && table.item(row, 0)->text() == key) {
            return row;
        }
    }
    return -1;
}

}  // namespace

class DialogsTest : public QObject {
    Q_OBJECT

  private slots:
    void promptsAreHintsNeverValues();
    void passwordsStayHiddenOnAllProperties();
    void mnemonicsReachTheirFields();
    void browseStartsAtTheFieldsFile();
    void standardFileDialogsOpenWhereTheLastFileWasChosen();
    void checkListIsWideEnoughForItsCaption();
    void messagesShowNamesAsTheyAreNeverAsMarkup();
};

void DialogsTest::promptsAreHintsNeverValues() {
    Answers answers;
    const TDialogs dialogs = answers.dialogs();
    TConnectionDialog dialog(nullptr, dialogs, kSample);
    QCOMPARE(dialog.cmbKind->currentText(), QString("SQL Server"));
    QCOMPARE(dialog.txtUser->text(), QString());
    QCOMPARE(dialog.txtPassword->text(), QString());
    QCOMPARE(dialog.txtServer->text(), QString());
    QCOMPARE(dialog.txtUser->placeholderText(), QString("your user name"));
    QCOMPARE(dialog.txtPassword->placeholderText(), QString("your password"));
    QCOMPARE(dialog.txtDatabase->text(), QString("Northwind"));  // a real value stays
    QVERIFY(!QString::fromStdString(dialog.connectionText()).contains("your"));

    // Another kind: the prompts do not come along into its text.
    dialog.setKind(TSourceKind::JetFile);
    dialog.txtFile->setText("/data/nw.mdb");
    const QString jet = QString::fromStdString(dialog.connectionText());
    QCOMPARE(jet, QString("Provider=Microsoft.Jet.OLEDB.4.0;\nData Source=/data/nw.mdb;\nPersist Security Info=True;"));
    dialog.tabs->setCurrentIndex(1);
    QCOMPARE(propertyRow(*dialog.tblProperties, "Jet OLEDB:Database Password"), -1);
    QCOMPARE(propertyRow(*dialog.tblProperties, "User ID"), -1);

    // Untouched and still SQL Server: the text without the prompts' pairs.
    TConnectionDialog untouched(nullptr, dialogs, kSample);
    QCOMPARE(QString::fromStdString(untouched.connectionText()),
             QString("Provider=SQLOLEDB.1;\nPersist Security Info=True;\nInitial Catalog=Northwind;"));
    QCOMPARE(answers.messages, QStringList());
}

void DialogsTest::passwordsStayHiddenOnAllProperties() {
    Answers answers;
    const TDialogs dialogs = answers.dialogs();
    TConnectionDialog dialog(nullptr, dialogs,
                             "Provider=SQLOLEDB.1;Data Source=db;User ID=reader;Password=s3cret;PWD=x");
    dialog.show();
    dialog.tabs->setCurrentIndex(1);
    QTableWidget& table = *dialog.tblProperties;
    auto* delegate = dynamic_cast<TPropertyValueDelegate*>(table.itemDelegateForColumn(1));
    QVERIFY(delegate != nullptr);
    const int password = propertyRow(table, "Password");
    QVERIFY(password >= 0);
    QCOMPARE(delegate->shownText(table.model()->index(password, 1)), QString(6, QChar(0x25CF)));
    QCOMPARE(delegate->shownText(table.model()->index(propertyRow(table, "PWD"), 1)), QString(QChar(0x25CF)));
    QCOMPARE(delegate->shownText(table.model()->index(propertyRow(table, "User ID"), 1)), QString("reader"));
    // The value itself is kept, and typed unseen.
    QCOMPARE(table.item(password, 1)->text(), QString("s3cret"));
    table.setCurrentCell(password, 1);
    table.editItem(table.item(password, 1));
    auto* editor = table.viewport()->findChild<QLineEdit*>();
    QVERIFY(editor != nullptr);
    QCOMPARE(editor->echoMode(), QLineEdit::Password);
    QVERIFY(QString::fromStdString(dialog.connectionText()).contains("Password=s3cret;"));
}

void DialogsTest::mnemonicsReachTheirFields() {
    Answers answers;
    const TDialogs dialogs = answers.dialogs();
    TConnectionDialog dialog(nullptr, dialogs, "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/data/nw.mdb");
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QTest::keyClick(&dialog, Qt::Key_F, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), dialog.txtFile);
    QTest::keyClick(&dialog, Qt::Key_S, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), dialog.txtSystemDatabase);
    dialog.setKind(TSourceKind::TextFolder);
    QTest::keyClick(&dialog, Qt::Key_O, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), dialog.txtFolder);
}

void DialogsTest::browseStartsAtTheFieldsFile() {
    Answers answers;
    const TDialogs dialogs = answers.dialogs();
    TConnectionDialog dialog(nullptr, dialogs, "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/data/nw.mdb");
    dialog.btnBrowseFile->click();
    dialog.btnBrowseSystem->click();
    QCOMPARE(answers.requests.size(), 2);
    QCOMPARE(answers.requests[0].start, QString("/data/nw.mdb"));
    QCOMPARE(answers.requests[1].start, QString());  // empty: the dialog opens where the last file was chosen
    dialog.setKind(TSourceKind::TextFolder);
    dialog.txtFolder->setText(" /data/exports ");
    dialog.btnBrowseFolder->click();
    QCOMPARE(answers.folderStarts, QStringList{"/data/exports"});
}

void DialogsTest::standardFileDialogsOpenWhereTheLastFileWasChosen() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("settings"));
    QDir().mkpath(dir.filePath("first"));
    QDir().mkpath(dir.filePath("second"));
    touch(dir.filePath("first/one.csv"));
    touch(dir.filePath("second/two.db"));
    QCOMPARE(TRecentFolder::folder(), QString());

    const TDialogs dialogs = TDialogs::standard();
    // Each time the dialog is up: where it opened, what it selected, then the next answer (or Cancel).
    QStringList openedIn;
    QStringList selected;
    QStringList choices;
    const auto answerNext = [&] {
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                return;
            }
            openedIn << dialog->directory().absolutePath();
            selected << dialog->selectedFiles().value(0);
            const QString choice = choices.isEmpty() ? QString() : choices.takeFirst();
            if (choice.isEmpty()) {
                dialog->reject();
            } else {
                dialog->selectFile(choice);
                static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept checks the choice
            }
        });
    };
    TFileDialogRequest request;
    request.title = "Database file";
    choices << dir.filePath("first/one.csv");
    answerNext();
    QCOMPARE(dialogs.fileName(nullptr, request), dir.filePath("first/one.csv"));
    QCOMPARE(TRecentFolder::folder(), dir.filePath("first"));
    QVERIFY(QFile::exists(dir.filePath("settings/tessel/wizard.ini")));

    // Nothing to start from: the folder of the last choice.
    answerNext();
    QCOMPARE(dialogs.fileName(nullptr, request), QString());
    QCOMPARE(openedIn.last(), dir.filePath("first"));
    // A field's file: its folder, the file selected.
    request.start = dir.filePath("second/two.db");
    answerNext();
    QCOMPARE(dialogs.fileName(nullptr, request), QString());
    QCOMPARE(openedIn.last(), dir.filePath("second"));
    QCOMPARE(selected.last(), dir.filePath("second/two.db"));
    // A cancelled dialog changes nothing; a folder that is gone is no start.
    QCOMPARE(TRecentFolder::folder(), dir.filePath("first"));
    QVERIFY(QDir(dir.filePath("first")).removeRecursively());
    QCOMPARE(TRecentFolder::folder(), QString());
    QCOMPARE(TRecentFolder::startFolder(dir.filePath("gone/x.db")), QString());
}

void DialogsTest::checkListIsWideEnoughForItsCaption() {
    QGuiApplication::setApplicationDisplayName(kWizardTitle);
    for (const QString& caption : {QString("Select libraries to declare"), QString("x")}) {
        TCheckListForm form(nullptr, {"ib_udf", "rfunc"}, {}, caption);
        const QFontMetrics metrics(form.font());
        const int text = metrics.horizontalAdvance(caption + QString(" \u2014 ") + kWizardTitle);
        QVERIFY2(form.width() >= text + metrics.lineSpacing() * 4, qPrintable(caption));
        QVERIFY(form.width() >= metrics.averageCharWidth() * 48);
    }
}

void DialogsTest::messagesShowNamesAsTheyAreNeverAsMarkup() {
    // A table named with markup, as a hostile source can name one: the box must show the characters.
    const TDialogs dialogs = TDialogs::standard();
    QString shownText;
    Qt::TextFormat shownFormat = Qt::AutoText;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != nullptr) {
            shownText = box->text();
            shownFormat = box->textFormat();
            box->accept();
        }
    });
    dialogs.showInformation(nullptr, "The table <b>Orders</b><img src=x> was left out.");
    QCOMPARE(shownFormat, Qt::PlainText);
    QVERIFY(shownText.contains("<b>Orders</b><img src=x>"));
}

QTEST_MAIN(DialogsTest)
#include "DialogsTest.moc"
