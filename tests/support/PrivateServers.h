#pragma once

// Private database servers for tests: a PostgreSQL cluster and a MariaDB server, each made in a temp folder
// and listening on a free loopback port of its own, stopped and removed when the guard goes. Where the
// server programs or the ODBC driver are missing, the guard says why (skipReason) and the tests skip.
// Everything that reaches a shell here is a path this file made itself (mkdtemp) or a number.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/TempFolder.h"

extern char** environ;

namespace tessel::testing {

namespace servers {

// A port nothing listens on right now (the kernel's pick for a socket bound to port 0).
inline int freeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return 0;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

inline bool odbcDriverRegistered(const std::string& name) {
    return std::system(("odbcinst -q -d -n '" + name + "' >/dev/null 2>&1").c_str()) == 0;
}

inline std::string quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

// Server programs refuse to run as root: as root they run as their own system account, which must own the
// folder they write to.
inline std::string asUser(const char* account) {
    return ::geteuid() == 0 ? std::string("runuser -u ") + account + " -- " : std::string();
}

inline void giveTo(const char* account, const std::filesystem::path& path) {
    if (::geteuid() != 0) {
        return;
    }
    if (const passwd* user = ::getpwnam(account)) {
        std::filesystem::permissions(path.parent_path(), std::filesystem::perms::owner_all |
                                                             std::filesystem::perms::group_exec |
                                                             std::filesystem::perms::others_exec);
        if (::chown(path.c_str(), user->pw_uid, user->pw_gid) != 0) {
            ADD_FAILURE() << "chown " << path;
        }
    }
}

}  // namespace servers

// A PostgreSQL cluster of its own (initdb into a temp folder, pg_ctl with listen_addresses=127.0.0.1 and its
// own socket folder), trusting the user "tessel". It needs only the server programs: a connection text naming the
// driver reaches the engine's own client; tests of the ODBC path check odbcSkipReason() as well.
class PrivatePostgres {
  public:
    PrivatePostgres() {
        std::filesystem::path bin;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
            if (std::filesystem::exists(entry.path() / "bin" / "initdb")) {
                bin = std::max(bin, entry.path() / "bin");
            }
        }
        if (bin.empty()) {
            m_skipReason = "PostgreSQL server programs not installed (initdb under /usr/lib/postgresql)";
            return;
        }
        m_port = servers::freeLoopbackPort();
        m_data = m_folder.path() / "cluster";
        std::filesystem::create_directory(m_data);
        servers::giveTo("postgres", m_data);
        const std::string user = servers::asUser("postgres");
        const std::string log = servers::quoted(m_folder.path() / "initdb.log");
        if (std::system((user + servers::quoted(bin / "initdb") + " -D " + servers::quoted(m_data / "data") +
                         " -A trust -U tessel -E UTF8 --locale=C >" + log + " 2>&1")
                            .c_str()) != 0) {
            m_skipReason = "initdb failed (see " + (m_folder.path() / "initdb.log").string() + ")";
            return;
        }
        m_pgCtl = user + servers::quoted(bin / "pg_ctl") + " -D " + servers::quoted(m_data / "data");
        const std::string options =
            "-c listen_addresses=127.0.0.1 -p " + std::to_string(m_port) + " -k " + m_data.string() + " -c fsync=off";
        if (std::system((m_pgCtl + " -o \"" + options + "\" -l " + servers::quoted(m_data / "server.log") +
                         " -w start >/dev/null 2>&1")
                            .c_str()) != 0) {
            m_skipReason = "the PostgreSQL server did not start (see " + (m_data / "server.log").string() + ")";
            return;
        }
        m_running = true;
        m_psql = servers::quoted(bin / "psql") + " -X -q -h 127.0.0.1 -p " + std::to_string(m_port) +
                 " -U tessel -v ON_ERROR_STOP=1";
    }
    ~PrivatePostgres() {
        if (m_running) {
            (void)std::system((m_pgCtl + " -m immediate stop >/dev/null 2>&1").c_str());
        }
    }
    PrivatePostgres(const PrivatePostgres&) = delete;
    PrivatePostgres& operator=(const PrivatePostgres&) = delete;

    const std::string& skipReason() const { return m_skipReason; }
    // Why the ODBC path cannot be tested (the driver is not registered); empty when it can.
    static std::string odbcSkipReason() {
        return servers::odbcDriverRegistered("PostgreSQL Unicode")
                   ? std::string()
                   : "ODBC driver \"PostgreSQL Unicode\" not registered (package odbc-postgresql)";
    }
    int port() const { return m_port; }

    // The rows of a query as psql prints them with --csv, without the header line: the engine's own reading
    // of its values, for comparisons independent of the source layer.
    std::string csv(const std::string& sql, const std::string& database = "postgres") const {
        const auto file = m_folder.path() / ("query" + std::to_string(m_scripts++) + ".sql");
        std::ofstream(file) << sql;
        const std::string out = file.string() + ".csv";
        const std::string command = m_psql + " --csv -t -d " + database + " -f " + servers::quoted(file) + " >" +
                                    servers::quoted(out) + " 2>" + servers::quoted(out + ".err");
        if (std::system(command.c_str()) != 0) {
            std::ifstream log(out + ".err");
            ADD_FAILURE() << "psql failed: " << std::string(std::istreambuf_iterator<char>(log), {});
            return {};
        }
        std::ifstream in(out, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Runs SQL in a database through psql (from a file, so nothing in it meets the shell); false on error.
    bool run(const std::string& sql, const std::string& database = "postgres") const {
        const auto file = m_folder.path() / ("script" + std::to_string(m_scripts++) + ".sql");
        std::ofstream(file) << sql;
        const std::string command = m_psql + " -d " + database + " -f " + servers::quoted(file) + " >" +
                                    servers::quoted(file.string() + ".log") + " 2>&1";
        const bool ok = std::system(command.c_str()) == 0;
        if (!ok) {
            std::ifstream log(file.string() + ".log");
            ADD_FAILURE() << "psql failed: " << std::string(std::istreambuf_iterator<char>(log), {});
        }
        return ok;
    }

    // The connection text of a database of this cluster, naming the ODBC driver (which routes it to the engine's
    // own client); odbc::openOdbcCatalog takes it to psqlODBC.
    std::string connection(const std::string& database = "postgres") const {
        return "Provider=MSDASQL.1;Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=" + std::to_string(m_port) +
               ";Database=" + database + ";UID=tessel";
    }

  private:
    TempFolder m_folder;
    std::filesystem::path m_data;
    std::string m_skipReason;
    std::string m_pgCtl;
    std::string m_psql;
    int m_port = 0;
    bool m_running = false;
    mutable int m_scripts = 0;
};

// A MariaDB server of its own (mariadb-install-db into a temp folder, mariadbd on 127.0.0.1 with its own
// socket), without grant tables: any user name connects. The ODBC driver is needed only by tests of the ODBC
// path (odbcSkipReason).
class PrivateMariaDb {
  public:
    PrivateMariaDb() {
        if (!std::filesystem::exists("/usr/sbin/mariadbd") || !std::filesystem::exists("/usr/bin/mariadb-install-db")) {
            m_skipReason = "MariaDB server programs not installed (package mariadb-server)";
            return;
        }
        if (!servers::odbcDriverRegistered("MariaDB Unicode")) {
            m_odbcSkipReason = "ODBC driver \"MariaDB Unicode\" not registered (package odbc-mariadb)";
        }
        m_port = servers::freeLoopbackPort();
        m_data = m_folder.path() / "server";
        std::filesystem::create_directory(m_data);
        // A temporary folder of its own: a server starting up clears the temporary tables it finds there, and two
        // test programs installing at once in the shared one broke each other's installation.
        std::filesystem::create_directory(m_data / "tmp");
        servers::giveTo("mysql", m_data);
        servers::giveTo("mysql", m_data / "tmp");
        const std::string userOption = ::geteuid() == 0 ? " --user=mysql" : "";
        const std::string log = servers::quoted(m_folder.path() / "install.log");
        if (std::system(("TMPDIR=" + servers::quoted(m_data / "tmp") +
                         " mariadb-install-db --no-defaults --datadir=" + servers::quoted(m_data / "data") +
                         userOption + " --auth-root-authentication-method=normal --skip-test-db >" + log + " 2>&1")
                            .c_str()) != 0) {
            m_skipReason = "mariadb-install-db failed (see " + (m_folder.path() / "install.log").string() + ")";
            return;
        }
        const std::string dataDir = "--datadir=" + (m_data / "data").string();
        const std::string socket = "--socket=" + (m_data / "socket").string();
        const std::string port = "--port=" + std::to_string(m_port);
        const std::string errorLog = "--log-error=" + (m_data / "server.log").string();
        const std::string pidFile = "--pid-file=" + (m_data / "server.pid").string();
        const std::string tmpDir = "--tmpdir=" + (m_data / "tmp").string();
        std::vector<std::string> args = {
            "/usr/sbin/mariadbd",  "--no-defaults",       dataDir,  socket,  port,  "--bind-address=127.0.0.1",
            "--skip-grant-tables", "--skip-networking=0", errorLog, pidFile, tmpDir};
        if (::geteuid() == 0) {
            args.emplace_back("--user=mysql");
        }
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        if (::posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            m_pid = 0;
            m_skipReason = "mariadbd could not be started";
            return;
        }
        m_client = "mariadb --no-defaults --default-character-set=utf8mb4 -h 127.0.0.1 -P " + std::to_string(m_port) +
                   " -u root";
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (std::system(("mariadb-admin --no-defaults -h 127.0.0.1 -P " + std::to_string(m_port) +
                             " -u root ping >/dev/null 2>&1")
                                .c_str()) == 0) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        m_skipReason = "the MariaDB server did not answer (see " + (m_data / "server.log").string() + ")";
    }
    ~PrivateMariaDb() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    PrivateMariaDb(const PrivateMariaDb&) = delete;
    PrivateMariaDb& operator=(const PrivateMariaDb&) = delete;

    const std::string& skipReason() const { return m_skipReason; }
    // Why a test of the ODBC path skips: the server's, or the driver's absence.
    const std::string& odbcSkipReason() const { return m_skipReason.empty() ? m_odbcSkipReason : m_skipReason; }
    int port() const { return m_port; }

    // Runs SQL through the mariadb client (from a file); false on error.
    bool run(const std::string& sql) const {
        const auto file = m_folder.path() / ("script" + std::to_string(m_scripts++) + ".sql");
        std::ofstream(file) << sql;
        const std::string command =
            m_client + " <" + servers::quoted(file) + " >" + servers::quoted(file.string() + ".log") + " 2>&1";
        const bool ok = std::system(command.c_str()) == 0;
        if (!ok) {
            std::ifstream log(file.string() + ".log");
            ADD_FAILURE() << "mariadb failed: " << std::string(std::istreambuf_iterator<char>(log), {});
        }
        return ok;
    }

    // What the mariadb client prints for a query, tab-separated rows without a heading, values as they are
    // ("NULL" for NULL): a reading of the source that owes nothing to our source layer.
    std::string query(const std::string& sql, const std::string& database) const {
        const auto file = m_folder.path() / ("query" + std::to_string(m_scripts++) + ".sql");
        std::ofstream(file) << "USE `" << database << "`;\n" << sql;
        const std::string out = file.string() + ".out";
        const std::string command = m_client + " --batch --raw --skip-column-names <" + servers::quoted(file) + " >" +
                                    servers::quoted(out) + " 2>&1";
        if (std::system(command.c_str()) != 0) {
            std::ifstream log(out);
            ADD_FAILURE() << "mariadb failed: " << std::string(std::istreambuf_iterator<char>(log), {});
            return {};
        }
        std::ifstream in(out, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The connection text of a database of this server; its driver name sends it to the native reader.
    std::string connection(const std::string& database) const {
        return "Provider=MSDASQL.1;Driver={MariaDB Unicode};Server=127.0.0.1;Port=" + std::to_string(m_port) +
               ";Database=" + database + ";UID=root";
    }
    // The ODBC connection string of the same database, for opening the ODBC backend directly.
    std::string odbcString(const std::string& database) const {
        return "Driver={MariaDB Unicode};Server=127.0.0.1;Port=" + std::to_string(m_port) + ";Database=" + database +
               ";UID=root";
    }

  private:
    TempFolder m_folder;
    std::filesystem::path m_data;
    std::string m_skipReason;
    std::string m_odbcSkipReason;
    std::string m_client;
    pid_t m_pid = 0;
    int m_port = 0;
    mutable int m_scripts = 0;
};

}  // namespace tessel::testing
