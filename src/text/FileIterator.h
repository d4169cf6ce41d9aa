#pragma once

#include <string>
#include <vector>

namespace tessel {

// Bits of a file-search attribute mask.
enum TFileAttribute : unsigned {
    faReadOnly = 1,
    faHidden = 2,
    faSysFile = 4,
    faVolumeID = 8,
    faDirectory = 16,
    faArchive = 32,
};
// A set of TFileAttribute bits.
using TFileAttributes = unsigned;

// Lists the names in one folder that match a shell-style wildcard pattern ("*", "?", "[...]"; "*.*" matches
// every name). Ordinary files are always listed; hidden entries (names beginning with "."), system entries
// (neither a file nor a folder) and folders only when the attribute mask includes them. The names come
// sorted, so that lists stay the same from run to run.
class TKiteFileIterator {
  public:
    std::string Folder;  // a trailing "/" is optional; empty for the current folder
    std::string Filter = "*.*";
    TFileAttributes Attributes = 0;
    bool UseAttributes = false;  // when false, every attribute is in the mask
    bool IncludeFolder = true;   // each result is folder + "/" + name instead of the bare name

    // Replaces the content of `list` with the matching names; a folder that does not exist gives none.
    void GetFiles(std::vector<std::string>& list) const;
};

void ListFiles(std::vector<std::string>& list, const std::string& folder, const std::string& filter,
               TFileAttributes attributes, bool includeFolder);

}  // namespace tessel
