#pragma once

// What stands at a local database path, told from the file system and the file's first page alone (no engine).

#include <string>

namespace tessel::firebird {

enum class PathKind {
    Missing,       // nothing there (a dangling symbolic link is not nothing)
    SymbolicLink,  // a link, whatever it points to
    Database,      // a regular file whose header page is that of a Firebird database
    OtherFile,     // a regular file that is something else (text, another engine's file, too short)
    NotAFile,      // a folder, a device, a socket…
};

// Looks at the path without following a symbolic link at its end. Fails with an Exception naming the path when it
// cannot be looked at (no permission to read it, an I/O error).
PathKind inspectDatabasePath(const std::string& path);

// Removes the database file at a local path so that a new one can be made there. Only a Firebird database is
// removed: a symbolic link (followed or replaced it would touch another file), a file of any other kind or
// anything that is no file fails with an Exception naming the path and what stands there, and nothing changes.
// Nothing at the path is no failure.
void removeDatabaseFile(const std::string& path);

}  // namespace tessel::firebird
