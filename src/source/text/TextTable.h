#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "source/Source.h"
#include "source/text/RecordReader.h"
#include "source/text/TextValues.h"

namespace tessel::source::text {

struct TextColumn {
    std::string name;
    std::string typeName;  // as "Schema.ini" names it
    ValueKind kind = ValueKind::Text;
    int adoType = adVarWChar;
    int64_t definedSize = 255;
};

// How to read one text file as a table.
struct TextTable {
    std::filesystem::path file;
    RecordLayout records;
    bool firstRowHasNames = false;
    std::vector<TextColumn> columns;
    ValueFormat format;
};

// Describes a text file from its section of the "Schema.ini" beside it or, when there is none, by guessing
// the layout from the extension and the columns from the beginning of the file. Fails with a SourceError that
// names the file for a section it cannot use.
TextTable describeTextTable(const std::filesystem::path& file);

// The column as the catalog shows it.
Column catalogColumn(const TextColumn& column);

}  // namespace tessel::source::text
