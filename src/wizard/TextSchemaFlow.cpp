#include "TextSchemaFlow.h"

#include <algorithm>

#include "ConnectionBuilder.h"
#include "core/Format.h"
#include "core/Strings.h"
#include "text/BufferedFile.h"
#include "text/IniFile.h"
#include "text/SchemaIni.h"
#include "text/TextCuts.h"
#include "text/TextDecoder.h"

namespace tessel::wizard {

namespace {

// A preview shows the beginning of lines; a file without line ends (any file may be dropped) must not be
// read whole into one line.
constexpr size_t kMaxShownLineBytes = 64 * 1024;

bool hasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// The keys that say how the file writes its characters, numbers and dates: the wizard does not edit them, and
// the text source needs them to read the file, so a save keeps them.
IniFile::KeyValues keptKeys(const IniFile& ini, const std::string& section) {
    IniFile::KeyValues kept;
    for (std::string_view key : schemaValueKeys()) {
        if (auto value = ini.value(section, key)) {
            kept.emplace_back(std::string(key), *value);
        }
    }
    return kept;
}

}  // namespace

std::vector<std::string> LoadFirstLines(const std::string& fileName, int lastIndex, const std::string& encoding) {
    std::vector<std::string> lines;
    BufferedFile file(fileName, 64 * 1024, encoding);
    std::string_view line;
    while (static_cast<int>(lines.size()) <= lastIndex && file.readLine(line, kMaxShownLineBytes)) {
        lines.emplace_back(line);
    }
    return lines;
}

std::string TextFileEncoding(const TTextInfo& info) {
    const IniFile ini = IniFile::load(info.SchemaFileName());
    return TextDecoder::encodingOf(ini.value(info.TableName(), "CharacterSet").value_or(std::string()));
}

std::vector<int> WidthsFromBoundaries(std::vector<int> positions) {
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    if (positions.size() < 2) {
        throw Exception("At least two column lines are required to define a field");
    }
    std::vector<int> widths;
    for (size_t c = 1; c < positions.size(); ++c) {
        widths.push_back(positions[c] - positions[c - 1]);
    }
    return widths;
}

std::vector<int> BoundariesFromDefinitions(const std::vector<std::string>& definitions, int maxLineLength) {
    std::vector<int> positions{0};
    if (definitions.empty()) {
        positions.push_back(maxLineLength);
        return positions;
    }
    int running = 0;
    for (const auto& definition : definitions) {
        const int width = ParseColumnDefinition(definition).Width;
        if (width > 0) {
            running += width;
            positions.push_back(running);
        }
    }
    return positions;
}

int DelimiterIndex(TFieldSeparator separator) {
    switch (separator) {
        case fsTab:
            return 0;
        case fsSpace:
            return 1;
        case fsSemiColon:
            return 2;
        case fsComma:
            return 3;
        case fsDash:
            return 4;
    }
    return 1;
}

TFieldSeparator SeparatorOfIndex(int index) {
    constexpr TFieldSeparator kByIndex[] = {fsTab, fsSpace, fsSemiColon, fsComma, fsDash};
    return index >= 0 && index < 5 ? kByIndex[index] : fsSpace;
}

const std::vector<std::string>& TextFieldTypes() {
    static const std::vector<std::string> types = {"Bit",   "Byte",    "Char", "Currency", "DateTime",
                                                   "Float", "Integer", "Long", "LongChar", "Single"};
    return types;
}

std::vector<TTextFieldRow> GridRowsFromDefinitions(const std::vector<std::string>& definitions) {
    std::vector<TTextFieldRow> rows;
    rows.reserve(std::max<size_t>(definitions.size(), kTextGridRows));
    for (const auto& definition : definitions) {
        const TColInfo col = ParseColumnDefinition(definition);
        rows.push_back({col.Name, col.DataType, col.Width != 0 ? std::to_string(col.Width) : std::string()});
    }
    rows.resize(std::max<size_t>(rows.size(), kTextGridRows));
    return rows;
}

std::vector<std::string> DefinitionsFromGridRows(const std::vector<TTextFieldRow>& rows) {
    std::vector<std::string> definitions;
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        if (hasLineBreak(row.name) || hasLineBreak(row.dataType) || hasLineBreak(row.size)) {
            throw Exception(Format("Field #%d holds a line break, which Schema.ini cannot keep", i + 1));
        }
        const std::string name = trim(row.name);
        if (name.empty()) {
            continue;
        }
        // A name with a blank must be quoted, or its second word would read as the data type.
        const bool quoted = name.size() >= 2 && name.front() == '"' && name.back() == '"';
        std::string definition = name.find_first_of(" \t") != std::string::npos && !quoted
                                     ? '"' + replaceAll(name, "\"", "\"\"") + '"'
                                     : name;
        definition += " " + trim(row.dataType);
        if (const std::string size = trim(row.size); !size.empty()) {
            definition += " Width " + size;
        }
        definitions.push_back(std::move(definition));
    }
    return definitions;
}

TTextWizardFlow::TTextWizardFlow(TTextWizardView& view, const TTextWizardPages& pages) : m_view(view), m_pages(pages) {}

void TTextWizardFlow::start() {
    setButtons(m_buttons);
    ShowPage(0);
}

void TTextWizardFlow::OpenTextFile(const std::string& path) {
    m_info.SetTextFileName(path);
    m_saved = false;
    // Emptied first: a file that cannot be read leaves none of the previous file's lines on show.
    m_pages.preview->showPreview({});
    m_pages.preview->showPreview(LoadFirstLines(path, kTextPreviewLines - 1, TextFileEncoding(m_info)));
}

void TTextWizardFlow::FilesDropped(const std::vector<std::string>& files) {
    if (!files.empty()) {
        OpenTextFile(files.front());
    }
}

void TTextWizardFlow::Next() {
    if (m_current == 2) {
        // Finish stays disabled until the section has been saved.
        if (m_buttons.nextEnabled && OnFinish) {
            OnFinish();
        }
        return;
    }
    LeavePage(m_current);
    ShowPage(m_current + 1);
}

void TTextWizardFlow::Back() {
    if (m_current > 0) {
        ShowPage(m_current - 1);
    }
}

void TTextWizardFlow::ShowPage(int index) {
    TWizardButtons b = m_buttons;
    switch (index) {
        case 0:
            b.backEnabled = false;
            break;
        case 1:
            b.backEnabled = true;
            b.nextText = "&Next >";
            b.nextEnabled = true;
            b.cancelEnabled = true;
            break;
        default:
            b.nextText = "&Finish";
            b.nextEnabled = false;
            b.cancelEnabled = true;
            break;
    }
    setButtons(b);
    m_current = index;
    m_view.showPage(index);
}

void TTextWizardFlow::LeavePage(int index) {
    if (index == 0) {
        if (m_info.TextFileName().empty()) {
            throw Exception("You must select a text file to continue");
        }
        // A section for this very file is the user's own description; a file without one (though the folder's
        // Schema.ini may describe others) gets the same proposal as a file alone. A section without columns
        // keeps its layout and has its columns guessed.
        if (IniFile::load(m_info.SchemaFileName()).hasSection(m_info.TableName())) {
            m_info.LoadSchema();
            m_info.SetGuess(m_info.SchemaColumns().empty());
        } else {
            m_info.GuessFromExtension();
            m_info.SchemaColumns().clear();  // nothing of a file chosen before
            m_info.GuessFirstRowHasNames(TextFileEncoding(m_info));
        }
        loadLayoutPage();
        return;
    }
    if (index == 1) {
        saveLayoutPage();
        if (m_info.Guess()) {
            m_info.GuessColumns(TextFileEncoding(m_info));
        }
        m_pages.fields->setRows(GridRowsFromDefinitions(m_info.SchemaColumns()));
    }
}

void TTextWizardFlow::loadLayoutPage() {
    const std::vector<std::string> lines =
        LoadFirstLines(m_info.TextFileName(), kTextEditorLines - 1, TextFileEncoding(m_info));
    int longest = 0;
    for (const auto& line : lines) {
        longest = std::max(longest, static_cast<int>(utf8Length(line)));
    }
    TTextLayoutValues values;
    values.fixedWidth = m_info.DataLayout() == dlFixedWidth;
    values.delimiterIndex = DelimiterIndex(m_info.Separator());
    values.firstRowHasNames = m_info.FirstRowHasNames();
    values.boundaries = BoundariesFromDefinitions(m_info.SchemaColumns(), longest);
    m_pages.layout->loadLayout(values, lines);
}

void TTextWizardFlow::saveLayoutPage() {
    const TTextLayoutValues values = m_pages.layout->layout();
    if (values.fixedWidth) {
        m_info.SetDataLayout(dlFixedWidth);
        const std::vector<int> widths = WidthsFromBoundaries(values.boundaries);
        auto& columns = m_info.SchemaColumns();
        columns.clear();
        for (size_t c = 0; c < widths.size(); ++c) {
            columns.push_back(Format("Col%d Char Width %d", c + 1, widths[c]));
        }
    } else {
        m_info.SetDataLayout(dlDelimited);
        m_info.SetSeparator(SeparatorOfIndex(values.delimiterIndex));
    }
    m_info.SetFirstRowHasNames(values.firstRowHasNames);
}

std::string TTextWizardFlow::SourceConnectionText() const {
    if (!m_saved) {
        return {};
    }
    const std::filesystem::path file(m_info.TextFileName());
    TConnectionFields fields;
    fields.kind = TSourceKind::TextFolder;
    fields.folder = file.parent_path().string();
    fields.extension = file.extension().string();
    return join(buildConnectionLines(fields), "\n");
}

std::string TTextWizardFlow::Save() {
    // A section header ends at the first "]" and loses the blanks around its name: such a file name would
    // write a section that no reader finds again, or, with a line break, keys of its own.
    const std::string section = m_info.TableName();
    if (hasLineBreak(section) || section.find(']') != std::string::npos || trimBlanks(section) != section) {
        throw Exception(
            Format("The file name \"%s\" cannot name a section of %s: it holds a line break or \"]\", "
                   "or begins or ends with a blank",
                   section, m_info.SchemaFileName()));
    }
    m_info.SchemaColumns() = DefinitionsFromGridRows(m_pages.fields->rows());

    IniFile::KeyValues kept;
    try {
        kept = keptKeys(IniFile::load(m_info.SchemaFileName()), section);
    } catch (const Exception&) {
        // An unreadable file: the save below reports it.
    }
    m_info.SaveSchema();
    if (!kept.empty()) {
        // The description's save replaces the whole section; the settings it does not know go back in.
        IniFile ini = IniFile::load(m_info.SchemaFileName());
        IniFile::KeyValues keys;
        for (const char* key : {"Format", "FirstRowHasNames"}) {
            keys.emplace_back(key, ini.value(section, key).value_or(std::string()));
        }
        for (size_t i = 0; i < m_info.SchemaColumns().size(); ++i) {
            keys.emplace_back("Col" + std::to_string(i + 1), m_info.SchemaColumns()[i]);
        }
        keys.insert(keys.end(), kept.begin(), kept.end());
        ini.replaceSection(section, keys);
        ini.save(m_info.SchemaFileName());
    }

    m_saved = true;
    TWizardButtons b = m_buttons;
    b.cancelEnabled = false;
    b.nextEnabled = true;
    setButtons(b);
    const size_t count = m_info.SchemaColumns().size();
    return Format("The description of \"%s\" (%d %s) was written to the section [%s] of %s.", section, count,
                  count == 1 ? "field" : "fields", section, m_info.SchemaFileName());
}

void TTextWizardFlow::setButtons(const TWizardButtons& buttons) {
    m_buttons = buttons;
    m_view.setButtons(buttons);
}

}  // namespace tessel::wizard
