#include "RunWizard.h"

#include <QApplication>
#include <cstdlib>
#include <iostream>

#include "MainForm.h"

namespace tessel::wizard {

namespace {

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

int RunWizard(int& argc, char** argv) {
    // Without a display the platform layer would abort the program; a plain hint serves the user better.
    if (!isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY") && !isSet("QT_QPA_PLATFORM")) {
        std::cout << "Tessel Wizard: there is no display to open the wizard window on; run \"tessel SCRIPTFILE\" to "
                     "execute a saved script file, or see \"tessel-cli --help\".\n";
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("tessel");
    QApplication::setApplicationDisplayName(kWizardTitle);
    TMainForm form;
    form.show();
    return QApplication::exec();
}

}  // namespace tessel::wizard
