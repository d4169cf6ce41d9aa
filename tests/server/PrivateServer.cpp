#include "PrivateServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace tessel::testing {

namespace {

const char* const kServerProgram = "/usr/sbin/firebird";
const char* const kIsql = "/usr/bin/isql-fb";
const char* const kStockSecurityDb = "/var/lib/firebird/3.0/system/security3.fdb";
// The stock configuration: the library folder links to /etc for the files an administrator edits.
const char* const kStockFolders[] = {"/usr/lib/x86_64-linux-gnu/firebird/3.0", "/etc/firebird/3.0"};
constexpr auto kStartTimeout = std::chrono::seconds(20);
// A server that has just refused logins may sit out its delay against guessing before it honours SIGTERM
// (seen for 10 s and more); its databases are throwaway, so it gets a short grace and then SIGKILL.
constexpr auto kStopGrace = std::chrono::seconds(2);

// Starts `argv[0]` in a session of its own with `extraEnv` added to this process's environment, stdin from
// /dev/null and stdout and stderr into `log`. The kernel kills it when this process dies.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, const std::string& log) {
    // Everything the child needs is built before fork: after it only async-signal-safe calls are allowed.
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) {
        // A variable given in `extraEnv` replaces this process's own (the first of two would win).
        std::string_view entry(*e);
        bool replaced = false;
        for (const auto& x : extraEnv) {
            replaced = replaced || entry.substr(0, entry.find('=') + 1) == x.substr(0, x.find('=') + 1);
        }
        if (!replaced) {
            env.push_back(*e);
        }
    }
    for (const auto& e : extraEnv) {
        env.push_back(const_cast<char*>(e.c_str()));
    }
    env.push_back(nullptr);
    const pid_t parent = ::getpid();

    pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) {
            ::_exit(127);  // the parent died before the line above took effect
        }
        int in = ::open("/dev/null", O_RDONLY);
        int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (in < 0 || out < 0) {
            ::_exit(127);
        }
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execve(args[0], args.data(), env.data());
        ::_exit(127);
    }
    return pid;
}

// The exit status of `pid` once it ends, or nothing when it still runs after `timeout`.
std::optional<int> waitFor(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno == ECHILD)) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Ends a process group we started, politely first; returns once its leader is reaped.
void killGroup(pid_t pid) {
    ::kill(-pid, SIGTERM);
    if (!waitFor(pid, kStopGrace)) {
        ::kill(-pid, SIGKILL);
        waitFor(pid, std::chrono::seconds(5));
    }
}

// A loopback port nobody listens on at the moment of asking.
int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return 0;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        port = ntohs(addr.sin_port);
    }
    ::close(fd);
    return port;
}

bool portAnswers(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

std::string readAll(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

PrivateServer::PrivateServer() {
    for (int attempt = 0; attempt < 3; ++attempt) {
        bool retry = false;
        m_reason = start(retry);
        if (m_reason.empty() || !retry) {
            return;
        }
    }
}

PrivateServer::~PrivateServer() {
    stop();
}

std::string PrivateServer::dataFile(const std::string& name) const {
    return (m_folder.path() / "data" / name).string();
}

std::string PrivateServer::target(const std::string& name) const {
    return "localhost/" + std::to_string(m_port) + ":" + dataFile(name);
}

std::string PrivateServer::start(bool& retry) {
    for (const char* program : {kServerProgram, kIsql}) {
        if (::access(program, X_OK) != 0) {
            return std::string(program) + " is not installed (scripts/setup installs it)";
        }
    }
    const fs::path root = m_folder.path();
    const fs::path conf = root / "conf";
    const fs::path lock = root / "lock";
    const fs::path log = root / "server.log";
    const fs::path securityDb = conf / "security3.fdb";
    std::error_code ec;
    fs::remove_all(conf, ec);
    fs::remove_all(lock, ec);
    fs::create_directories(conf);
    fs::create_directories(lock);
    // The server opens database paths with its own rights, whichever user it runs as.
    fs::permissions(root, fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add, ec);
    fs::create_directories(root / "data");
    fs::permissions(root / "data", fs::perms::all, ec);

    // Our own files; every other file and folder of the stock configuration is linked.
    const std::set<std::string> own = {"firebird.conf", "databases.conf", "security3.fdb", "SYSDBA.password"};
    for (const char* folder : kStockFolders) {
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            std::string name = entry.path().filename().string();
            if (own.count(name) == 0 && !fs::exists(fs::symlink_status(conf / name))) {
                fs::create_symlink(fs::canonical(entry.path(), ec), conf / name, ec);
            }
        }
    }
    fs::copy_file(kStockSecurityDb, securityDb, ec);
    if (ec) {
        return "cannot copy the security database " + std::string(kStockSecurityDb) + ": " + ec.message();
    }
    fs::permissions(securityDb, fs::perms::owner_read | fs::perms::owner_write, ec);

    m_port = freePort();
    if (m_port == 0) {
        return "no free loopback port";
    }
    std::ofstream(conf / "firebird.conf")
        << "RemoteServicePort = " << m_port
        << "\nRemoteBindAddress = localhost\nSecurityDatabase = " << securityDb.string() << "\nUdfAccess = None\n";
    std::ofstream(conf / "databases.conf") << "# nothing but the files named by path\n";

    const std::vector<std::string> env = {"FIREBIRD=" + conf.string(), "FIREBIRD_LOCK=" + lock.string()};

    // The password is set embedded while no server holds the file; with FIREBIRD set the user goes into the
    // private copy, not the system's security database.
    const fs::path script = root / "password.sql";
    std::ofstream(script) << "create or alter user SYSDBA password 'masterkey' using plugin Srp;\ncommit;\n";
    pid_t isql = spawn({kIsql, "-q", "-user", "SYSDBA", "-i", script.string(), securityDb.string()}, env, log);
    if (isql < 0) {
        return "cannot start " + std::string(kIsql);
    }
    auto isqlStatus = waitFor(isql, kStartTimeout);
    if (!isqlStatus) {
        killGroup(isql);
        return "setting the SYSDBA password timed out";
    }
    if (*isqlStatus != 0) {
        return "setting the SYSDBA password failed: " + readAll(log);
    }

    m_pid = spawn({kServerProgram}, env, log.string());
    if (m_pid < 0) {
        return "cannot start " + std::string(kServerProgram);
    }
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (!portAnswers(m_port)) {
        if (waitFor(m_pid, std::chrono::milliseconds(0))) {
            m_pid = -1;
            retry = true;  // most likely someone took the port in the meantime
            return "the server ended at start: " + readAll(log);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            stop();
            return "the server did not answer on port " + std::to_string(m_port) + " within " +
                   std::to_string(kStartTimeout.count()) + " s: " + readAll(log);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "";
}

void PrivateServer::stop() {
    if (m_pid > 0) {
        killGroup(m_pid);
        m_pid = -1;
    }
}

}  // namespace tessel::testing
