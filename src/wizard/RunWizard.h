#pragma once

// The wizard window's program: creates the application object, shows the main window and runs until it
// closes. Kept free of Qt headers so that the program entry builds its unattended path without them.

namespace tessel::wizard {

// Returns the exit status of the window's event loop.
int RunWizard(int& argc, char** argv);

}  // namespace tessel::wizard
