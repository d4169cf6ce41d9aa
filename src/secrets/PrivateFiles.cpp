#include "secrets/PrivateFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "core/Format.h"
#include "secrets/SecretsError.h"

namespace tessel::secrets::detail {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void failSystem(const char* what, const fs::path& path, int err) {
    throw SecretsError(Format("Cannot %s \"%s\": %s", what, path.string(), std::strerror(err)));
}

std::string modeText(mode_t mode) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
    return buf;
}

// Closes a descriptor on every path.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

  private:
    int m_fd;
};

void writeAll(int fd, std::string_view content, const fs::path& path) {
    while (!content.empty()) {
        ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            failSystem("write", path, errno);
        }
        content.remove_prefix(static_cast<size_t>(n));
    }
}

// A 0600 temporary file beside `path` holding `content`, removed by the destructor unless it was moved
// into place.
class TemporaryPrivateFile {
  public:
    TemporaryPrivateFile(const fs::path& path, std::string_view content) {
        std::string pattern = path.string() + ".XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        FileDescriptor fd(::mkstemp(name.data()));
        if (fd.get() < 0) {
            failSystem("create a file beside", path, errno);
        }
        m_path = name.data();
        if (::fchmod(fd.get(), 0600) != 0) {
            failSystem("set the mode of", m_path, errno);
        }
        writeAll(fd.get(), content, m_path);
        if (::fsync(fd.get()) != 0) {
            failSystem("write", m_path, errno);
        }
        if (::close(fd.release()) != 0) {
            failSystem("write", m_path, errno);
        }
    }
    ~TemporaryPrivateFile() {
        if (!m_path.empty()) {
            ::unlink(m_path.c_str());
        }
    }
    TemporaryPrivateFile(const TemporaryPrivateFile&) = delete;
    TemporaryPrivateFile& operator=(const TemporaryPrivateFile&) = delete;

    const fs::path& path() const { return m_path; }
    void keep() { m_path.clear(); }

  private:
    fs::path m_path;
};

}  // namespace

void ensurePrivateFolder(const fs::path& folder) {
    fs::path partial;
    for (const auto& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            failSystem("create the folder", partial, errno);
        }
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        failSystem("open the folder", folder, errno);
    }
    if (!S_ISDIR(st.st_mode)) {
        throw SecretsError(Format("\"%s\" is not a folder", folder.string()));
    }
    if (st.st_uid != ::geteuid()) {
        throw SecretsError(Format("The folder \"%s\" belongs to another user", folder.string()));
    }
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        failSystem("make private the folder", folder, errno);
    }
}

std::optional<std::string> readPrivateFile(const fs::path& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        failSystem("open", path, errno);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        failSystem("read", path, errno);
    }
    if (!S_ISREG(st.st_mode)) {
        throw SecretsError(Format("\"%s\" is not a plain file", path.string()));
    }
    if (st.st_uid != ::geteuid()) {
        throw SecretsError(Format("The file \"%s\" belongs to another user", path.string()));
    }
    if ((st.st_mode & 077) != 0) {
        throw SecretsError(
            Format("The file \"%s\" is open to other users (mode %s); make it private with "
                   "\"chmod 600\" if it was never exposed, or remove it",
                   path.string(), modeText(st.st_mode)));
    }
    std::string content;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            failSystem("read", path, errno);
        }
        if (n == 0) {
            break;
        }
        content.append(buf, static_cast<size_t>(n));
    }
    return content;
}

void writePrivateFile(const fs::path& path, std::string_view content) {
    TemporaryPrivateFile temp(path, content);
    if (::rename(temp.path().c_str(), path.c_str()) != 0) {
        failSystem("replace", path, errno);
    }
    temp.keep();
}

bool createPrivateFileOnce(const fs::path& path, std::string_view content) {
    TemporaryPrivateFile temp(path, content);
    // link() fails when the name exists, so two processes creating the file at once agree on one.
    if (::link(temp.path().c_str(), path.c_str()) != 0) {
        if (errno == EEXIST) {
            return false;
        }
        failSystem("create", path, errno);
    }
    return true;
}

FolderLock::FolderLock(const fs::path& folder) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) {
        failSystem("open the folder", folder, errno);
    }
    while (::flock(fd.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            failSystem("lock the folder", folder, errno);
        }
    }
    m_fd = fd.release();
}

FolderLock::~FolderLock() {
    ::close(m_fd);
}

}  // namespace tessel::secrets::detail
