// Renders the connection dialog as the source page's sample text opens it (hints, no values), its "All
// properties" tab with a password, and the libraries check list, into PNG files: dialog-screenshots
// OUTPUT_FOLDER [SUFFIX]. Run by scripts/screenshots on the offscreen platform.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <cstdio>

#include "wizard/CheckListDialog.h"
#include "wizard/ConnectionDialog.h"

using namespace tessel::wizard;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(kWizardTitle);
    if (argc < 2) {
        std::fprintf(stderr, "usage: dialog-screenshots OUTPUT_FOLDER [SUFFIX]\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const QString suffix = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    bool ok = true;
    const auto save = [&](QWidget& widget, const QString& name) {
        widget.show();
        QApplication::processEvents();
        ok = widget.grab().save(out.filePath(name + suffix + ".png")) && ok;
        widget.hide();
    };
    const TDialogs dialogs = TDialogs::standard();
    const char* sample =
        "Provider=SQLOLEDB.1;Password=your password;\nPersist Security Info=True;User ID=your user name;\n"
        "Initial Catalog=Northwind;\nData Source=your server";
    TConnectionDialog fromSample(nullptr, dialogs, sample);
    save(fromSample, "dialog-connection-from-sample");
    fromSample.setKind(TSourceKind::JetFile);
    save(fromSample, "dialog-connection-sample-as-jet");
    TConnectionDialog withPassword(nullptr, dialogs,
                                   "Provider=SQLOLEDB.1;Data Source=dbserver,1433;Initial Catalog=Northwind;"
                                   "User ID=reader;Password=s3cret-value");
    withPassword.tabs->setCurrentIndex(1);
    save(withPassword, "dialog-connection-properties-masked");
    TCheckListForm libraries(nullptr, {"fbudf", "ib_udf", "rfunc"}, {"ib_udf"}, "Select libraries to declare");
    save(libraries, "dialog-select-libraries");
    return ok ? 0 : 1;
}
