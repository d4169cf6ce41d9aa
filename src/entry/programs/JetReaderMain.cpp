// tessel-jet-reader: reads one Jet file for the Jet backend, in a process of its own (see JetReaderServer.h).

#include "source/jet/JetReaderServer.h"

int main(int argc, char** argv) {
    return tessel::source::jet::jetReaderMain(argc, argv);
}
