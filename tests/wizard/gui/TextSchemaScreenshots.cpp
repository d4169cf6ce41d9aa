// Renders the three pages of the text schema wizard into PNG files, over a fixed-width stock list written to
// a temp folder, then the layout and fields pages of a CSV file beside it: text-schema-screenshots
// OUTPUT_FOLDER [SUFFIX]. Run by scripts/screenshots on the offscreen platform.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <cstdio>

#include "wizard/MainForm.h"
#include "wizard/TextSchemaForm.h"

using namespace tessel::wizard;

namespace {

const char* kStock =
    "Code  Item                 Qty  Price Updated\n"
    "A1    Apples               12   1.50  2024-03-01\n"
    "B22   Süße Birnen          7    12.25 2024-03-02\n"
    "C3    Plums                100  0.99  2024-03-02\n"
    "D405  Crème fraîche        24   2.10  2024-03-04\n"
    "E5    Blood oranges        60   0.45  2024-03-05\n"
    "F66   Walnuts, shelled     15   8.90  2024-03-05\n"
    "G7    Pears (Williams)     33   1.15  2024-03-06\n";

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(kWizardTitle);
    if (argc < 2) {
        std::fprintf(stderr, "usage: text-schema-screenshots OUTPUT_FOLDER [SUFFIX]\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const QString suffix = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QTemporaryDir dir;
    QFile file(dir.filePath("Stock.txt"));
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write the sample file\n");
        return 1;
    }
    file.write(kStock);
    file.close();

    // The window takes the main window's size, as it does when the welcome page opens it.
    TMainForm main({QDir::tempPath().toStdString() + "/tessel-screenshots-none", {}});
    main.show();
    TTextForm form(&main);
    form.show();
    bool ok = true;
    auto save = [&](const char* name) {
        QApplication::processEvents();
        ok = form.grab().save(out.filePath(name + suffix + ".png")) && ok;
    };
    try {
        form.flow().OpenTextFile(file.fileName().toStdString());
        save("text-1-preview");
        form.flow().Next();
        // The user's boundaries, in the colours clicks give them.
        TKiteTextColEditor& editor = *form.layoutPage->colEditor;
        editor.RemoveColumnLineAt(editor.MaxLineLength());
        for (int position : {6, 27, 32, 37, 48}) {
            editor.AddColumnLine(position, TKiteTextColEditor::Palette[editor.NextColorIndex]);
            editor.NextColorIndex = (editor.NextColorIndex + 1) % TKiteTextColEditor::kPaletteSize;
        }
        save("text-2-layout");
        form.flow().Next();
        save("text-3-fields");

        // A second file of a folder whose Schema.ini describes another: proposed as if it were alone, then a
        // type cell open on its list.
        QFile csv(dir.filePath("Orders.csv"));
        if (!csv.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write the sample file\n");
            return 1;
        }
        csv.write(
            "OrderID,Customer,Amount,Placed\n10248,Vins et alcools,32.38,1996-07-04\n"
            "10249,Toms Spezialitäten,11.61,1996-07-05\n10250,Hanari Carnes,65.83,1996-07-08\n");
        csv.close();
        TTextForm second(&main);
        second.show();
        second.flow().OpenTextFile(csv.fileName().toStdString());
        second.flow().Next();
        QApplication::processEvents();
        ok = second.grab().save(out.filePath("text-4-second-layout" + suffix + ".png")) && ok;
        second.flow().Next();
        QTableWidget* grid = second.fieldsPage->grdFieldDefs;
        grid->setFocus();
        grid->setCurrentCell(2, 2);
        QApplication::processEvents();
        ok = second.grab().save(out.filePath("text-5-second-fields" + suffix + ".png")) && ok;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return ok ? 0 : 1;
}
