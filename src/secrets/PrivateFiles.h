#pragma once

// Files readable by the current user alone: the folder of the credential store (0700) and the files in it
// (0600). Internal to the secrets layer.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessel::secrets::detail {

// Creates the folder (and missing parents) with mode 0700; an existing folder of this user is narrowed to
// 0700. A folder owned by someone else is refused.
void ensurePrivateFolder(const std::filesystem::path& folder);

// The file's bytes, or nothing when it does not exist. A file of another user, or one that others may
// read or write, is refused: a secret in it can no longer be trusted to be private.
std::optional<std::string> readPrivateFile(const std::filesystem::path& path);

// Replaces the file in one step (a 0600 temporary file renamed over it), so that a reader never sees a
// half-written file.
void writePrivateFile(const std::filesystem::path& path, std::string_view content);

// Creates the file with mode 0600 unless it exists; returns false, leaving the file alone, when another
// process got there first.
bool createPrivateFileOnce(const std::filesystem::path& path, std::string_view content);

// An exclusive lock on the folder for a read-modify-write of a file in it; released by the destructor.
class FolderLock {
  public:
    explicit FolderLock(const std::filesystem::path& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

  private:
    int m_fd = -1;
};

}  // namespace tessel::secrets::detail
