#pragma once

// A Firebird server of the test program's own, for what the embedded engine cannot show (passwords, the
// network route). It runs from a private configuration folder (the FIREBIRD variable) with its own copy of
// the security database, whose SYSDBA password is "masterkey" so that the helpers of the other tests work
// against it, and listens on a free loopback port. The destructor stops it and removes the folder; should
// the test program die first, the kernel kills the server with it.

#include <sys/types.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

#include "support/TempFolder.h"

namespace tessel::testing {

class PrivateServer {
  public:
    PrivateServer();
    ~PrivateServer();
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    bool running() const { return m_pid > 0; }
    // Why the server does not run (empty when it does).
    const std::string& whyNotRunning() const { return m_reason; }
    int port() const { return m_port; }
    // A file in the server's data folder, as a local path and as the name a client attaches to.
    std::string dataFile(const std::string& name) const;
    std::string target(const std::string& name) const;

  private:
    // Returns why it failed, empty on success; a failure that a new port may cure sets `retry`.
    std::string start(bool& retry);
    void stop();

    TempFolder m_folder;
    pid_t m_pid = -1;
    int m_port = 0;
    std::string m_reason;
};

// For scripts that time whole commands against a server: starts one, writes its target prefix (a target name
// without the file part) to `file`, and keeps it until whoever started this process closes its input.
inline int servePrivateServerUntilInputCloses(const std::string& file) {
    PrivateServer server;
    if (!server.running()) {
        throw std::runtime_error("no private Firebird server: " + server.whyNotRunning());
    }
    const std::string probe = server.target("x");
    std::ofstream(file) << probe.substr(0, probe.size() - 1);
    for (int c = std::getchar(); c != EOF; c = std::getchar()) {
    }
    return 0;
}

}  // namespace tessel::testing
