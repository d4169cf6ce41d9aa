// The text schema wizard window driven as a user drives it, on the offscreen platform: a whole pass over a
// fixed-width file whose written section then makes the text source read the file right, file drops on the
// preview, and the welcome page's button that opens the window.

#include <QComboBox>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include "core/TextFile.h"
#include "source/Source.h"
#include "wizard/MainForm.h"
#include "wizard/TextSchemaForm.h"

using namespace tessel;
using namespace tessel::wizard;

namespace {

// Records every error box; file dialogs take the next prepared name.
struct Answers {
    QStringList errors;
    QStringList informations;
    QStringList fileNames;
    QStringList starts;  // where each file dialog was asked to open

    TDialogs dialogs() {
        TDialogs d;
        d.message = [this](QWidget*, QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons) {
            if (icon == QMessageBox::Critical) {
                errors << text;
            } else if (icon == QMessageBox::Information) {
                informations << text;
            }
            return QMessageBox::Ok;
        };
        d.fileName = [this](QWidget*, const TFileDialogRequest& request) {
            starts << request.start;
            return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
        };
        return d;
    }
};

void writeFile(const QString& path, const std::string& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// A stock list in columns of 5, 10, 4 and 5 characters, with letters beyond ASCII.
const char* kStock =
    "Code Item      Qty Price\n"
    "A1   Apples    12  1.50 \n"
    "B22  Süße Birne7   12.25\n"
    "C3   Plums     100 0.99 \n";

void clickBoundary(TKiteTextColEditor& editor, int position) {
    const QPoint at(position * editor.CharWidth() + 4 - editor.horizontalScrollBar()->value(), 10);
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

std::vector<int> positions(const TKiteTextColEditor& editor) {
    std::vector<int> out;
    for (int i = 0; i < editor.ColumnLineCount(); ++i) {
        out.push_back(editor.ColumnLine(i).Position);
    }
    return out;
}

QString cell(const TTextFieldsFrame& page, int row, int column) {
    const QTableWidgetItem* item = page.grdFieldDefs->item(row, column);
    return item ? item->text() : QString();
}

// Sends a drag of these URLs over the widget and drops it; true when the drag was accepted.
bool drop(QWidget* target, const QList<QUrl>& urls, const QString& text = {}) {
    QMimeData data;
    if (!urls.isEmpty()) {
        data.setUrls(urls);
    }
    if (!text.isEmpty()) {
        data.setText(text);
    }
    const QPointF at(10, 10);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) {
        return false;
    }
    QDropEvent dropEvent(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropEvent);
    return true;
}

}  // namespace

class TextSchemaWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void describesAFixedWidthFileThatTheTextSourceThenReads();
    void dropsOpenTheFirstFileAndRefuseText();
    void welcomePageOpensTheWindowModally();
    void typeColumnOffersTheListOfTypes();
    void finishFillsTheSourcePageWithTheFolder();
    void layoutPageKeysReachTheirControls();
};

void TextSchemaWindowTest::describesAFixedWidthFileThatTheTextSourceThenReads() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("Stock.txt");
    writeFile(file, kStock);
    Answers answers;
    TTextForm form(nullptr, answers.dialogs());
    form.resize(640, 480);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.windowTitle(), QString("Text File Schema Wizard"));
    QVERIFY(!form.btnBack->isEnabled());

    // Next before a file is chosen: the error box, and the page stays.
    form.btnNext->click();
    QCOMPARE(answers.errors, QStringList{"You must select a text file to continue."});
    QCOMPARE(form.TextPanel->currentIndex(), 0);

    answers.fileNames << file;
    form.previewPage->btnBrowse->click();
    QVERIFY(form.previewPage->memo->toPlainText().startsWith("Code Item      Qty Price\nA1   Apples"));
    QVERIFY(form.previewPage->memo->toPlainText().contains(QString::fromUtf8("Süße Birne")));
    // Browsing again opens at the chosen file; a cancelled dialog keeps it.
    form.previewPage->btnBrowse->click();
    QCOMPARE(answers.starts, (QStringList{QString(), file}));
    QCOMPARE(QString::fromStdString(form.flow().TextInfo().TextFileName()), file);

    // A ".txt" file is proposed as fixed width, with column lines at 0 and after the longest line.
    form.btnNext->click();
    QCOMPARE(form.TextPanel->currentIndex(), 1);
    auto& layout = *form.layoutPage;
    QVERIFY(layout.rbFixedWidth->isChecked());
    QVERIFY(layout.chkFirstRowHasNames->isChecked());
    QVERIFY(layout.colEditor->isVisible());
    QVERIFY(!layout.grpDelimiter->isVisible());
    QCOMPARE(positions(*layout.colEditor), (std::vector<int>{0, 24}));
    QCOMPARE(layout.colEditor->MaxLineLength(), 24);
    // Delimited shows the delimiter group instead, and back.
    layout.rbDelimited->click();
    QVERIFY(layout.grpDelimiter->isVisible());
    QVERIFY(!layout.colEditor->isVisible());
    layout.rbFixedWidth->click();
    QVERIFY(layout.colEditor->isVisible());

    // Two boundaries by mouse, one by keyboard.
    layout.colEditor->viewport()->repaint();
    QVERIFY(layout.colEditor->CharWidth() > 0);
    clickBoundary(*layout.colEditor, 5);
    clickBoundary(*layout.colEditor, 15);
    layout.colEditor->setFocus();
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(layout.colEditor, Qt::Key_Right);
    }
    QTest::keyClick(layout.colEditor, Qt::Key_Space);
    QCOMPARE(positions(*layout.colEditor), (std::vector<int>{0, 24, 5, 15, 19}));

    form.btnNext->click();
    QCOMPARE(answers.errors.size(), 1);
    QCOMPARE(form.TextPanel->currentIndex(), 2);
    QCOMPARE(form.btnNext->text(), QString("&Finish"));
    QVERIFY(!form.btnNext->isEnabled());
    auto& fields = *form.fieldsPage;
    QCOMPARE(fields.grdFieldDefs->rowCount(), 23);
    const QStringList expected[] = {{"#1", "Code", "Char", "5"},
                                    {"#2", "Item", "Char", "10"},
                                    {"#3", "Qty", "Integer", "4"},
                                    {"#4", "Price", "Float", "5"},
                                    {"#5", "", "", ""}};
    for (int r = 0; r < 5; ++r) {
        QCOMPARE((QStringList{cell(fields, r, 0), cell(fields, r, 1), cell(fields, r, 2), cell(fields, r, 3)}),
                 expected[r]);
    }
    // The user renames a column: a name with a blank.
    fields.grdFieldDefs->item(3, 1)->setText("Unit Price");

    fields.btnSave->click();
    QVERIFY(answers.errors.size() == 1);
    QCOMPARE(answers.informations,
             QStringList{"The description of \"Stock.txt\" (4 fields) was written to the section [Stock.txt] of " +
                         dir.filePath("Schema.ini") + "."});
    QVERIFY(form.btnNext->isEnabled());
    QVERIFY(!form.btnCancel->isEnabled());
    QTest::keyClick(&form, Qt::Key_Escape);
    QVERIFY(form.isVisible());
    form.btnNext->click();
    QVERIFY(!form.isVisible());
    QCOMPARE(form.result(), int(QDialog::Accepted));

    QCOMPARE(QString::fromStdString(readTextFile(dir.filePath("Schema.ini").toStdString())),
             QString("[Stock.txt]\r\nFormat=FixedLength\r\nFirstRowHasNames=True\r\nCol1=Code Char Width 5\r\n"
                     "Col2=Item Char Width 10\r\nCol3=Qty Integer Width 4\r\nCol4=\"Unit Price\" Float Width 5\r\n"));

    // The text source reads the file through the written section: the right columns and values.
    auto connection = source::openConnection("Provider=MSDASQL.1;Driver={Microsoft Text Driver (*.txt; *.csv)};DBQ=" +
                                             dir.path().toStdString() + ";Extensions List=txt");
    auto rows = connection->execute("SELECT * FROM [Stock.txt]");
    QCOMPARE(rows->fieldCount(), size_t(4));
    QStringList names;
    for (size_t i = 0; i < rows->fieldCount(); ++i) {
        names << QString::fromStdString(rows->field(i).name);
    }
    QCOMPARE(names, (QStringList{"Code", "Item", "Qty", "Unit Price"}));
    QStringList values;
    for (; !rows->eof(); rows->moveNext()) {
        QVERIFY2(rows->rowError().empty(), rows->rowError().c_str());
        QStringList row;
        for (size_t i = 0; i < rows->fieldCount(); ++i) {
            row << QString::fromStdString(rows->field(i).value.toText());
        }
        values << row.join("|");
    }
    QCOMPARE(values,
             (QStringList{"A1|Apples|12|1.5", QString::fromUtf8("B22|Süße Birne|7|12.25"), "C3|Plums|100|0.99"}));
}

void TextSchemaWindowTest::dropsOpenTheFirstFileAndRefuseText() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char* name : {"c.txt", "A.csv", "b.mdb"}) {
        writeFile(dir.filePath(name), std::string("from ") + name + "\n");
    }
    Answers answers;
    TTextForm form(nullptr, answers.dialogs());
    form.show();
    QWidget* memo = form.previewPage->memo->viewport();
    QVERIFY(!drop(memo, {}, "some text"));
    QVERIFY(form.flow().TextInfo().TextFileName().empty());
    QVERIFY(drop(memo, {QUrl::fromLocalFile(dir.filePath("c.txt")), QUrl::fromLocalFile(dir.filePath("A.csv")),
                        QUrl::fromLocalFile(dir.filePath("b.mdb"))}));
    QCOMPARE(QString::fromStdString(form.flow().TextInfo().TextFileName()), dir.filePath("A.csv"));
    QCOMPARE(form.previewPage->memo->toPlainText(), QString("from A.csv"));
    // A file of any kind may be dropped; one that cannot be read is named in the error box.
    QVERIFY(drop(memo, {QUrl::fromLocalFile(dir.filePath("gone.bin"))}));
    QCOMPARE(answers.errors.size(), 1);
    QVERIFY(answers.errors[0].contains(dir.filePath("gone.bin")));
}

void TextSchemaWindowTest::welcomePageOpensTheWindowModally() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
    Answers answers;
    TMainForm main({dir.filePath("config/tessel").toStdString(), dir.filePath("program").toStdString()},
                   answers.dialogs());
    main.show();
    QVERIFY(main.welcomePage->btnSchema->isEnabled());
    QString title;
    bool sameSize = false;
    QTimer::singleShot(0, [&] {
        auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (window == nullptr) {
            return;
        }
        title = window->windowTitle();
        sameSize = window->size() == main.size().expandedTo(window->sizeHint());
        auto* form = static_cast<TTextForm*>(window);
        form->btnCancel->click();
    });
    main.welcomePage->btnSchema->click();
    QCOMPARE(title, QString("Text File Schema Wizard"));
    QVERIFY(sameSize);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

void TextSchemaWindowTest::typeColumnOffersTheListOfTypes() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeFile(dir.filePath("Schema.ini"), "[a.csv]\r\nFormat=CSVDelimited\r\nCol1=A Integer\r\nCol2=B Text\r\n");
    writeFile(dir.filePath("a.csv"), "A,B\n1,x\n");
    Answers answers;
    TTextForm form(nullptr, answers.dialogs());
    form.show();
    form.flow().OpenTextFile(dir.filePath("a.csv").toStdString());
    form.btnNext->click();
    form.btnNext->click();
    QTableWidget* grid = form.fieldsPage->grdFieldDefs;
    QCOMPARE(form.fieldsPage->lblFieldTypes->text(),
             QString("Valid data types are: Bit, Byte, Char, Currency, DateTime, Float, Integer, Long, LongChar, "
                     "Single."));

    // The editor of a type cell once the cell is current (the grid edits every cell it enters); the editors
    // of cells left before are gone first.
    const auto typeEditor = [grid](int row) -> QComboBox* {
        grid->setCurrentCell(row, 2);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto editors = grid->viewport()->findChildren<QComboBox*>();
        return editors.size() == 1 ? editors.front() : nullptr;
    };
    // The type cell edits with a list of the types, starting at the row's type.
    auto* combo = typeEditor(0);
    QVERIFY(combo != nullptr);
    QVERIFY(!combo->isEditable());
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) {
        items << combo->itemText(i);
    }
    QCOMPARE(items, (QStringList{"Bit", "Byte", "Char", "Currency", "DateTime", "Float", "Integer", "Long", "LongChar",
                                 "Single"}));
    QCOMPARE(combo->currentText(), QString("Integer"));
    combo->setCurrentIndex(combo->findText("Currency"));
    grid->setCurrentCell(1, 1);  // leaving the cell commits the choice
    QCOMPARE(cell(*form.fieldsPage, 0, 2), QString("Currency"));

    // A type the section names outside the list is kept when its cell is edited and left.
    combo = typeEditor(1);
    QVERIFY(combo != nullptr);
    QCOMPARE(combo->currentText(), QString("Text"));
    grid->setCurrentCell(2, 1);
    QCOMPARE(cell(*form.fieldsPage, 1, 2), QString("Text"));
    // An empty row stays empty.
    QVERIFY(typeEditor(5) != nullptr);
    grid->setCurrentCell(6, 1);
    QCOMPARE(cell(*form.fieldsPage, 5, 2), QString());
}

void TextSchemaWindowTest::finishFillsTheSourcePageWithTheFolder() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
    QDir().mkpath(dir.filePath("data"));
    const QString file = dir.filePath("data/Orders.csv");
    writeFile(file, "Id,Name\n1,Apple\n");
    Answers answers;
    answers.fileNames << file;
    TMainForm main({dir.filePath("config/tessel").toStdString(), dir.filePath("program").toStdString()},
                   answers.dialogs());
    main.show();
    const QString before = main.sourcePage->txtConnectionString->toPlainText();
    // Cancelled: the source stays.
    QTimer::singleShot(0, [] { static_cast<TTextForm*>(QApplication::activeModalWidget())->btnCancel->click(); });
    main.welcomePage->btnSchema->click();
    QCOMPARE(main.sourcePage->txtConnectionString->toPlainText(), before);

    QTimer::singleShot(0, [] {
        auto* form = static_cast<TTextForm*>(QApplication::activeModalWidget());
        form->previewPage->btnBrowse->click();
        form->btnNext->click();
        form->btnNext->click();
        form->fieldsPage->btnSave->click();
        form->btnNext->click();  // Finish
    });
    main.welcomePage->btnSchema->click();
    QCOMPARE(answers.errors, QStringList());
    const QString folder = dir.filePath("data");
    QCOMPARE(main.sourcePage->txtConnectionString->toPlainText(),
             "Provider=MSDASQL.1;\nDriver={Microsoft Text Driver (*.txt; *.csv)};\nExtensions List=.csv;\nDBQ=" +
                 folder + ";\nDefaultDir=" + folder + ";\nFIL=text;");
}

// Alt+R is the header box, Alt+N stays Next.
void TextSchemaWindowTest::layoutPageKeysReachTheirControls() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeFile(dir.filePath("a.csv"), "A,B\n1,x\n");
    Answers answers;
    TTextForm form(nullptr, answers.dialogs());
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.flow().OpenTextFile(dir.filePath("a.csv").toStdString());
    form.btnNext->click();
    QVERIFY(form.layoutPage->chkFirstRowHasNames->isChecked());
    QTest::keyClick(&form, Qt::Key_R, Qt::AltModifier);
    QTRY_VERIFY(!form.layoutPage->chkFirstRowHasNames->isChecked());
    QTest::keyClick(&form, Qt::Key_N, Qt::AltModifier);
    QTRY_COMPARE(form.TextPanel->currentIndex(), 2);
    QCOMPARE(form.flow().TextInfo().FirstRowHasNames(), false);
    QCOMPARE(answers.errors, QStringList());
}

QTEST_MAIN(TextSchemaWindowTest)
#include "TextSchemaWindowTest.moc"
