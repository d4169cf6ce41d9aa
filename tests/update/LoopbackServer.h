#pragma once

// A tiny HTTP server on a loopback port for the update check's tests. It answers one connection at a time
// on its own thread, by the request's path:
//   /ibupdates.txt  200 with the list given     /missing  404
//   /empty          200 with no body            /zero     200, the list, a zero byte, then rubbish
//   /endless        200 with a body that never ends (until the client hangs up)
//   /silent         accepts and never answers   /moved    302 to /ibupdates.txt
//   /file           302 to a file: address

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace tessel::testing {

class LoopbackServer {
  public:
    explicit LoopbackServer(std::string list) : m_list(std::move(list)) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_listener < 0) {
            throw std::system_error(errno, std::generic_category(), "socket");
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 8) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            const int error = errno;
            ::close(m_listener);
            throw std::system_error(error, std::generic_category(), "bind/listen");
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~LoopbackServer() {
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    int port() const { return m_port; }
    // How many requests have been read so far: counted before the answer goes out, so a client that has
    // its answer always sees its request counted.
    int requests() const { return m_requests; }

    // A loopback port nobody listens on (bound, then let go).
    static int closedPort() {
        LoopbackServer probe("");
        return probe.port();
    }

  private:
    // Waits until fd is readable; false when the server is stopping.
    bool waitReadable(int fd) const {
        while (!m_stop) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                return true;
            }
        }
        return false;
    }

    void serve() {
        while (waitReadable(m_listener)) {
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                continue;
            }
            answer(client);
            ::close(client);
        }
    }

    static bool sendAll(int fd, const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    static std::string response(const std::string& status, const std::string& body, const std::string& extra = {}) {
        return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n" + extra + "\r\n" + body;
    }

    void answer(int client) {
        std::string request;
        char buffer[1024];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            if (!waitReadable(client)) {
                return;
            }
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) {
                return;
            }
            request.append(buffer, static_cast<size_t>(n));
        }
        ++m_requests;
        const auto start = request.find(' ') + 1;
        const std::string path = request.substr(start, request.find(' ', start) - start);
        if (path == "/ibupdates.txt") {
            sendAll(client, response("200 OK", m_list));
        } else if (path == "/empty") {
            sendAll(client, response("200 OK", ""));
        } else if (path == "/zero") {
            sendAll(client, response("200 OK", m_list + std::string(1, '\0') + "Status:500\r\nrubbish\r\n"));
        } else if (path == "/moved") {
            sendAll(client, response("302 Found", "", "Location: /ibupdates.txt\r\n"));
        } else if (path == "/file") {
            sendAll(client, response("302 Found", "", "Location: file:///etc/passwd\r\n"));
        } else if (path == "/endless") {
            sendAll(client, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
            const std::string chunk(65536, 'x');
            while (!m_stop && sendAll(client, chunk)) {
            }
        } else if (path == "/silent") {
            // Holds the connection until the client hangs up or the server stops.
            while (waitReadable(client) && ::recv(client, buffer, sizeof buffer, 0) > 0) {
            }
        } else {
            sendAll(client, response("404 Not Found", "not here"));
        }
    }

    std::string m_list;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    std::thread m_thread;
};

}  // namespace tessel::testing
