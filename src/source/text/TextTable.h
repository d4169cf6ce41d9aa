#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "source/Source.h"
#include "source/text/RecordReader.h"
#include "source/text/TextValues.h"
#include "text/SchemaIni.h"

namespace tessel::source::text {

struct TextColumn {
    std::string name;
    std::string typeName;  // as "Schema.ini" names it
    ValueKind kind = ValueKind::Text;
    int adoType = adVarWChar;
    int64_t definedSize = 255;
    // How the section says the column's values are written, for a message about a value that is not; empty
    // where they are written in the plain form.
    std::string written;
};

// How to read one text file as a table.
struct TextTable {
    std::filesystem::path file;
    RecordLayout records;
    bool firstRowHasNames = false;
    std::vector<TextColumn> columns;
    ValueFormat format;
    // What the user should hear about the description (a guess that the file's lines put in doubt).
    std::vector<std::string> notes;
};

// The data types a column definition may name.
const std::vector<std::string_view>& textTypeNames();

// Describes a text file from its section of the folder's "Schema.ini" (schema) or, when there is none, by
// guessing the layout from the extension and the columns from the beginning of the file. Fails with a
// SourceError naming the file, line and key of a section it cannot use.
TextTable describeTextTable(const std::filesystem::path& file, const SchemaIniFile& schema);

// The column as the catalog shows it.
Column catalogColumn(const TextColumn& column);

}  // namespace tessel::source::text
