// tessel: with a script file as its argument, the unattended run; without one, the wizard.
#include <iostream>
#include <string>
#include <vector>

#include "entry/FerroxCmdLineUnit.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!tessel::RunFromCommandLine(args)) {
        std::cout << "Tessel Wizard: the wizard window is not part of this build; run \"tessel SCRIPTFILE\" to "
                     "execute a saved script file, or see \"tessel-cli --help\".\n";
    }
    // The error log is the only record of a failed run; the status is 0 in every case.
    return 0;
}
