/*
 * Lists the entries of one folder that match a wildcard pattern, keeping or dropping each by
 * attributes worked out from its stat result. GetFiles gathers every name plus "." and "..", sorts
 * them and matches each against the pattern. It then stats each match, derives its attribute bits
 * and drops it when it carries an excluding bit the mask lacks. ListFiles only fills a
 * TKiteFileIterator from its arguments and runs GetFiles.
 */
#include "text/FileIterator.h"

#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

namespace tessel {

namespace {

// The sum of all six attribute bits, 1+2+4+8+16+32 = 63, so a search with this mask excludes
// nothing.
constexpr TFileAttributes kAllAttributes = 63;
// Attributes that keep an entry out of a search whose mask lacks them.
constexpr TFileAttributes kExcluding = faHidden | faSysFile | faVolumeID | faDirectory;

// Only faHidden, faDirectory, faSysFile and faReadOnly come from here; a dangling link read
// through lstat is neither a folder nor a regular file, so it gets faSysFile.
TFileAttributes attributesOf(const std::string& name, const struct stat& st) {
    TFileAttributes a = 0;
    if (name.starts_with('.')) {
        a |= faHidden;
    }
    if (S_ISDIR(st.st_mode)) {
        a |= faDirectory;
    } else if (!S_ISREG(st.st_mode)) {
        a |= faSysFile;
    }
    // Read-only only when no one (owner, group or others) has the write bit.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        a |= faReadOnly;
    }
    return a;
}

}  // namespace

void TKiteFileIterator::GetFiles(std::vector<std::string>& list) const {
    list.clear();
    const TFileAttributes mask = UseAttributes ? Attributes : kAllAttributes;
    std::string prefix = Folder;
    if (!prefix.empty() && prefix.back() != '/') {
        prefix += '/';
    }
    // fnmatch would demand a literal dot for "*.*", so that pattern becomes "*" to match names
    // without one.
    const std::string pattern = Filter == "*.*" ? std::string("*") : Filter;
    const std::filesystem::path folder = Folder.empty() ? std::filesystem::path(".") : std::filesystem::path(Folder);

    std::vector<std::string> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) {
        return;
    }
    // The search of a folder also finds its "." and ".." entries, which directory listings leave out.
    names.emplace_back(".");
    names.emplace_back("..");
    for (const auto& entry : it) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());

    for (const auto& name : names) {
        // With flags 0 a leading dot is not special, so "*" also matches hidden names, "." and
        // ".."; the attribute mask decides on those below.
        if (::fnmatch(pattern.c_str(), name.c_str(), 0) != 0) {
            continue;
        }
        struct stat st {};
        // stat follows links; the lstat fallback keeps a link whose target is gone instead of
        // skipping it.
        if (::stat((folder / name).c_str(), &st) != 0 && ::lstat((folder / name).c_str(), &st) != 0) {
            continue;
        }
        TFileAttributes a = attributesOf(name, st);
        if (name == "." || name == "..") {
            a = faDirectory;  // the folder itself and its parent, not hidden entries
        }
        // Example: with mask faDirectory (16), a hidden file has a = 2, and 2 & ~16 & 30 = 2, so
        // it is skipped; faReadOnly never excludes.
        if ((a & ~mask & kExcluding) != 0) {
            continue;
        }
        list.push_back(IncludeFolder ? prefix + name : name);
    }
}

void ListFiles(std::vector<std::string>& list, const std::string& folder, const std::string& filter,
               TFileAttributes attributes, bool includeFolder) {
    TKiteFileIterator iterator;
    iterator.Folder = folder;
    iterator.Filter = filter;
    iterator.IncludeFolder = includeFolder;
    // An attribute set of 0 means every attribute, not none.
    iterator.UseAttributes = attributes != 0;
    iterator.Attributes = attributes;
    iterator.GetFiles(list);
}

}  // namespace tessel
