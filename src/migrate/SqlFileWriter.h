#pragma once

// Text output: one SQL file that isql can run, with the script head, every statement (with its own
// terminator where its body holds ";") and each table's rows as literal INSERT statements.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "migrate/RowText.h"
#include "migrate/Run.h"
#include "migrate/ScriptText.h"
#include "migrate/TableRun.h"
#include "migrate/TargetColumns.h"
#include "source/Source.h"

namespace tessel {

// The name that sends the SQL file to standard output.
inline constexpr std::string_view kStandardOutputName = "-";

// Whether two paths name the same file: by device and inode where both exist, else by their canonical paths.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// Fails naming both when the SQL file of `info` would be `file` (the script file a run was started from, or a
// file of its source): such a file is never written, whatever DeleteExisting says.
void RefuseOutputOver(const TConvertInfo& info, const std::filesystem::path& file, std::string_view what);

// The file the SQL text goes to. It is written under a temporary name beside the output (created new, never
// through a symbolic link) and takes the output's name only at commit(); without a commit, or when a write
// fails, nothing is left behind. An existing output is replaced only when `replace` is set, and never when it
// is a symbolic link or no regular file. "-" writes standard output directly.
class TSqlOutput {
  public:
    TSqlOutput(const std::filesystem::path& path, bool replace);
    ~TSqlOutput();
    TSqlOutput(const TSqlOutput&) = delete;
    TSqlOutput& operator=(const TSqlOutput&) = delete;

    void write(std::string_view text);
    // Flushes the text to the disk and puts it under the output's name.
    void commit();

  private:
    [[noreturn]] void fail(const char* what, int error);
    void discard() noexcept;

    std::filesystem::path m_path;
    std::filesystem::path m_temporary;  // empty for standard output
    bool m_replace;
    struct Closer {
        void operator()(std::FILE* f) const;
    };
    std::unique_ptr<std::FILE, Closer> m_file;
    bool m_standardOutput = false;
    std::string m_failure;  // the write that failed, if one did
};

// What the file checks of the values of one parameter of a pump statement, settled once per table: the type of
// the column it goes to, where the file knows it, and the parameter's name as the database output names it.
struct SlotCheck {
    std::optional<TColumnType> type;
    std::string name;
};

class TSqlFileWriter {
  public:
    // Opens the output (see TSqlOutput; the source's own files are refused) and writes its head: with
    // CreateDatabase the statements that make the target (dialect, connection character set, CREATE DATABASE
    // with `charSet`), then "scripthead.sql" of the program's folder when that file exists.
    TSqlFileWriter(TRun& run, const std::string& fileName, const std::string& charSet);

    // A statement as isql runs it; the columns its CREATE TABLE or CREATE DOMAIN makes are noted for the rows.
    void writeStatement(const std::vector<std::string>& lines);
    // The rows of a table as INSERT statements made from the pump statement's lines, then a commit. Each value is
    // checked first against the column the file's own statements made for it, as the engine will check it when
    // the file is loaded: a row with a value its column refuses is not written, and is reported.
    void writeRows(const std::vector<std::string>& lines, source::RowSet& rows, TTableRun& table,
                   const TDefaultRules& rules);
    // Completes the file under its name; a writer destroyed without close() leaves no file.
    void close();

  private:
    void writeLine(std::string_view line);
    void writeHead(const std::string& charSet);
    // The check of each slot of a table's pump statement; none where the file does not know the columns, as the
    // run's feedback then says.
    std::vector<SlotCheck> slotChecks(const InsertTemplate& statement, std::string_view text, const TTableRun& table);

    TRun& m_run;
    TSqlOutput m_file;
    TTargetColumns m_columns;
};

// The SQL literal of a field's value that is not NULL, as the SQL file writes it into the column named `column`
// (by its ADO type; a number its column's dialect keeps inexactly fails); false where a value has no literal form
// within the statement's limits and NULL stands in its place.
bool AppendValueLiteral(std::string& out, const source::Field& field, std::string_view column, bool dialect3);

// The terminator for a block of statement text: "^" when the text holds none, else the shortest run of "^" that
// it does not hold anywhere (inside its literals and comments too), so no text of the block can end it early.
std::string BlockTerminator(std::string_view text);

}  // namespace tessel
