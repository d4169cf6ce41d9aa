#pragma once

// The reader process: the only place libmdb runs. A damaged file can crash libmdb, loop in it or make it
// allocate without end; in a process of its own, under limits, that ends the process and not the program.

namespace tessel::source::jet {

// main() of the reader program. Arguments: the number of the connected socket, the address-space limit in
// bytes, the processor seconds each request may take, the file's path. Answers the backend's requests until
// the backend closes the socket.
int jetReaderMain(int argc, char** argv);

}  // namespace tessel::source::jet
