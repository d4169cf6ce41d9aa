#include "RunWizard.h"

#include <QApplication>

#include "MainForm.h"

namespace tessel::wizard {

int RunWizard(int& argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("tessel");
    QApplication::setApplicationDisplayName(kWizardTitle);
    TMainForm form;
    form.show();
    return QApplication::exec();
}

}  // namespace tessel::wizard
