// tessel: with a script file as its argument, the unattended run; without one, the wizard window.
#include <iostream>
#include <string>
#include <vector>

#include "entry/FerroxCmdLineUnit.h"
#include "wizard/RunWizard.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // The unattended run needs no display: the window's application object is made only without an argument.
    if (auto status = tessel::RunFromCommandLine(args, std::cout)) {
        return *status;
    }
    return tessel::wizard::RunWizard(argc, argv);
}
