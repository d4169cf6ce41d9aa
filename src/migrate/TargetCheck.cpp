#include "migrate/TargetCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "core/Exception.h"
#include "core/Format.h"
#include "core/Strings.h"
#include "firebird/Database.h"
#include "firebird/DatabaseFile.h"
#include "firebird/FbError.h"
#include "firebird/ServerName.h"
#include "migrate/TargetProgress.h"

namespace tessel {

namespace {

namespace fs = std::filesystem;

// The engine's error numbers this check tells apart (the first number of a failed status vector).
constexpr intptr_t kIoError = 335544344;       // the server could not open the database file
constexpr intptr_t kLoginRefused = 335544472;  // user name or password not accepted
constexpr intptr_t kNetworkError = 335544721;  // no server answered at that address

// The folder a path's file goes into ("." for a bare name).
fs::path folderOf(const std::string& path) {
    const fs::path folder = fs::path(path).parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

// Whether a file can be made in the folder, found by making one: permission bits alone do not tell (a read-only
// mount, an administrator's rights, access lists).
void requireWritableFolder(const fs::path& folder, const char* what) {
    std::random_device random;
    const fs::path probe =
        folder / Format(".tessel-write-check-%d-%d", static_cast<int>(::getpid()), static_cast<unsigned>(random()));
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        const int error = errno;
        throw Exception(Format("The folder %s cannot take the %s: %s", folder.string(), what, std::strerror(error)));
    }
    ::close(fd);
    ::unlink(probe.c_str());
}

// The nearest folder of the path that exists (the run makes the missing ones below it); fails where that is no
// folder.
fs::path nearestExistingFolder(const fs::path& folder) {
    fs::path existing = folder;
    std::error_code ec;
    while (!fs::exists(existing, ec) && existing.has_relative_path()) {
        existing = existing.parent_path();
    }
    if (existing.empty()) {
        existing = ".";
    }
    if (!fs::is_directory(existing, ec)) {
        throw Exception(Format("The folder %s cannot be made: %s is no folder", folder.string(), existing.string()));
    }
    return existing;
}

void requireName(const std::string& name, const char* what) {
    if (name.empty()) {
        throw Exception(Format("No %s is named", what));
    }
    if (trim(name).empty()) {
        throw Exception(Format("The %s name \"%s\" is only blanks", what, name));
    }
}

void attach(const TConvertInfo& info) {
    firebird::Database db;
    db.setName(info.IBFileName);
    db.params() = {"user_name=" + info.IBUserName, "password=" + info.IBPassword,
                   std::string("lc_ctype=") + firebird::kConnectionCharSet};
    db.connect();
    db.disconnect();
}

// An existing database that the settings neither replace nor use: refused, unless an earlier run of the
// settings stopped in it, which the run may resume.
TTargetCheck existingNeitherReplacedNorUsed(const TConvertInfo& info) {
    const std::string& name = info.IBFileName;
    if (ReadRecordedRun(info)) {
        return {TTargetFate::ResumeDatabase, name,
                Format("The database %s holds a run that did not finish: it can be resumed on the last page. To "
                       "begin anew instead, tick \"Delete the existing database\".",
                       name)};
    }
    throw Exception(
        Format("The database %s exists already: tick \"Delete the existing database\" to replace it, or \"Use "
               "existing\" to migrate into it",
               name));
}

TTargetCheck checkSqlFile(const TConvertInfo& info) {
    const std::string& name = info.OutputFileName;
    requireName(name, "SQL file");
    TTargetCheck check{TTargetFate::WriteFile, name, {}};
    if (name == "-") {
        check.text = "The SQL goes to standard output.";
        return check;
    }
    const fs::path folder = folderOf(name);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        throw Exception(Format("The folder %s of the SQL file does not exist", folder.string()));
    }
    struct stat st {};
    if (::lstat(name.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            throw Exception(Format("The SQL file %s is a symbolic link: it is not written through", name));
        }
        if (!S_ISREG(st.st_mode)) {
            throw Exception(Format("The SQL file %s exists and is no regular file", name));
        }
        check.fate = TTargetFate::ReplaceFile;
    }
    // The file is written beside its name and renamed at the end: the folder must take a new file.
    requireWritableFolder(folder, "SQL file");
    check.text = check.fate == TTargetFate::ReplaceFile
                     ? Format("The SQL file %s exists: the run replaces it.", name)
                     : Format("The SQL file %s does not exist yet: the run writes it.", name);
    return check;
}

TTargetCheck checkServerDatabase(const TConvertInfo& info) {
    const std::string& name = info.IBFileName;
    TTargetCheck check{TTargetFate::CreateDatabase, name, {}};
    try {
        attach(info);
    } catch (const firebird::FbError& e) {
        if (e.engineCode() == kLoginRefused) {
            throw Exception(Format("The server of %s refused the user name \"%s\" or its password: %s", name,
                                   info.IBUserName, e.message()));
        }
        if (e.engineCode() == kNetworkError) {
            throw Exception(Format("The server of %s cannot be reached: %s", name, e.message()));
        }
        if (e.engineCode() != kIoError || info.UseExisting) {
            throw Exception(Format("The database %s cannot be opened: %s", name, e.message()));
        }
        // The server judges the login before it looks for the file: a wrong one never gets this far.
        check.text =
            Format("The server accepts the login; the database %s does not exist there yet: the run creates it.", name);
        return check;
    }
    if (info.UseExisting) {
        check.fate = TTargetFate::UseDatabase;
        check.text = Format("The database %s exists and takes the login: the run migrates into it.", name);
    } else if (info.DeleteExisting) {
        check.fate = TTargetFate::ReplaceDatabase;
        check.text =
            Format("The database %s exists: the run drops it and creates it anew, and everything in it is lost.", name);
    } else {
        return existingNeitherReplacedNorUsed(info);
    }
    return check;
}

TTargetCheck checkLocalDatabase(const TConvertInfo& info) {
    const std::string& name = info.IBFileName;
    TTargetCheck check{TTargetFate::CreateDatabase, name, {}};
    const fs::path folder = folderOf(name);
    const fs::path existing = nearestExistingFolder(folder);
    switch (firebird::inspectDatabasePath(name)) {
        case firebird::PathKind::SymbolicLink:
            throw Exception(
                Format("The target %s is a symbolic link: no database is made or used through it. Name the "
                       "database file itself",
                       name));
        case firebird::PathKind::NotAFile:
            throw Exception(Format("The target %s is no file (a folder or a device)", name));
        case firebird::PathKind::OtherFile:
            throw Exception(
                Format("The file %s exists and is no Firebird database: it is neither replaced nor used", name));
        case firebird::PathKind::Database:
            if (info.UseExisting) {
                try {
                    attach(info);
                } catch (const Exception& e) {
                    throw Exception(Format("The database %s cannot be opened: %s", name, e.message()));
                }
                check.fate = TTargetFate::UseDatabase;
                check.text = Format("The database %s exists: the run migrates into it.", name);
                return check;
            }
            if (!info.DeleteExisting) {
                return existingNeitherReplacedNorUsed(info);
            }
            // Removing the file and making the new one both write the folder.
            requireWritableFolder(folderOf(name), "database");
            check.fate = TTargetFate::ReplaceDatabase;
            check.text = Format(
                "The database %s exists: the run deletes it and creates it anew, and everything in it is lost.", name);
            return check;
        case firebird::PathKind::Missing:
            break;
    }
    if (info.UseExisting) {
        throw Exception(Format("The database %s does not exist: untick \"Use existing\" to create it", name));
    }
    requireWritableFolder(existing, "database");
    check.text = existing == folder
                     ? Format("The database %s does not exist yet: the run creates it.", name)
                     : Format("The database %s does not exist yet: the run creates it and its folder %s.", name,
                              folder.string());
    return check;
}

}  // namespace

TTargetCheck CheckTarget(const TConvertInfo& info) {
    if (info.OutputType == otText) {
        return checkSqlFile(info);
    }
    requireName(info.IBFileName, "database");
    if (info.DeleteExisting && info.UseExisting) {
        throw Exception("Cannot \"Delete existing\" and \"Use existing\". Select one or none.");
    }
    return firebird::isServerName(info.IBFileName) ? checkServerDatabase(info) : checkLocalDatabase(info);
}

}  // namespace tessel
