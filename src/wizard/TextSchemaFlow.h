#pragma once

// TTextWizardFlow: the three pages of the text schema wizard (preview, layout, fields) without any widget.
// It owns the description of the chosen text file, decides which page shows and how the buttons stand,
// moves the description between the pages when the user goes forward, and writes the file's section of
// "Schema.ini". The pages and the window are reached through the small interfaces below, so the flow is
// tested with plain objects in their place.

#include <functional>
#include <string>
#include <vector>

#include "WizFlowUnit.h"
#include "text/TextModelUnit.h"

namespace tessel::wizard {

inline constexpr int kTextPreviewLines = 256;  // lines the preview shows
inline constexpr int kTextEditorLines = 65;    // lines the column editor shows
inline constexpr int kTextGridRows = 23;       // data rows the fields grid has at least

// The file's lines with indexes 0 to lastIndex (fewer at the end of the file), read in the given character
// set (an iconv name, empty for UTF-8) and returned as UTF-8. Fails with EInOutError naming the file.
std::vector<std::string> LoadFirstLines(const std::string& fileName, int lastIndex, const std::string& encoding);

// The iconv name of the character set the file's section of "Schema.ini" names ("CharacterSet"), the way the
// text source reads the file; empty for UTF-8, the default.
std::string TextFileEncoding(const TTextInfo& info);

// Column widths from column lines: sorted by position, each column as wide as the distance between two
// neighbouring lines. Lines at the same position count once. Fails when fewer than two positions remain.
std::vector<int> WidthsFromBoundaries(std::vector<int> positions);

// The column lines the editor starts with: 0 and the running sum of the definitions' widths, or 0 and the
// longest line's length when there are no definitions.
std::vector<int> BoundariesFromDefinitions(const std::vector<std::string>& definitions, int maxLineLength);

// The delimiter group's item of a separator (0 Tab, 1 Space, 2 Semicolon, 3 Comma, 4 Dash), and back.
int DelimiterIndex(TFieldSeparator separator);
TFieldSeparator SeparatorOfIndex(int index);

// The data types the fields page offers, in its order.
const std::vector<std::string>& TextFieldTypes();

// One data row of the fields grid, as typed.
struct TTextFieldRow {
    std::string name;
    std::string dataType;
    std::string size;
    bool operator==(const TTextFieldRow&) const = default;
};

// The grid rows of the definitions: one per definition, and empty rows up to kTextGridRows.
std::vector<TTextFieldRow> GridRowsFromDefinitions(const std::vector<std::string>& definitions);
// The definitions of the named rows, top to bottom, cells trimmed of blanks: `Name Type` and ` Width Size`
// when a size is given. A cell holding a line break fails, naming its row: it would break "Schema.ini" apart.
std::vector<std::string> DefinitionsFromGridRows(const std::vector<TTextFieldRow>& rows);

// What the layout page shows and the user sets there.
struct TTextLayoutValues {
    bool fixedWidth = false;
    int delimiterIndex = 1;
    bool firstRowHasNames = false;
    std::vector<int> boundaries;  // the editor's column lines, in its order
};

class TTextPreviewPageValues {
  public:
    virtual ~TTextPreviewPageValues() = default;
    virtual void showPreview(const std::vector<std::string>& lines) = 0;
};

class TTextLayoutPageValues {
  public:
    virtual ~TTextLayoutPageValues() = default;
    // Fills the column editor with the lines and the values' column lines (all black) and sets the controls.
    virtual void loadLayout(const TTextLayoutValues& values, const std::vector<std::string>& editorLines) = 0;
    virtual TTextLayoutValues layout() const = 0;
};

class TTextFieldsPageValues {
  public:
    virtual ~TTextFieldsPageValues() = default;
    virtual void setRows(const std::vector<TTextFieldRow>& rows) = 0;
    virtual std::vector<TTextFieldRow> rows() const = 0;
};

class TTextWizardView {
  public:
    virtual ~TTextWizardView() = default;
    virtual void showPage(int index) = 0;
    virtual void setButtons(const TWizardButtons& buttons) = 0;
};

struct TTextWizardPages {
    TTextPreviewPageValues* preview = nullptr;
    TTextLayoutPageValues* layout = nullptr;
    TTextFieldsPageValues* fields = nullptr;
};

class TTextWizardFlow {
  public:
    // The view and the pages must outlive the flow.
    TTextWizardFlow(TTextWizardView& view, const TTextWizardPages& pages);

    // Shows the preview page.
    void start();

    TTextInfo& TextInfo() { return m_info; }
    int currentPage() const { return m_current; }
    const TWizardButtons& buttons() const { return m_buttons; }

    // Chooses the text file and shows its first lines on the preview page.
    void OpenTextFile(const std::string& path);
    // Opens the first file of a dropped list (sorted without regard to case); an empty list does nothing.
    void FilesDropped(const std::vector<std::string>& files);

    // Next: leaves the page (which may fail; the page then stays) and shows the next one; on the last page,
    // Finish (once enabled by a save): OnFinish.
    void Next();
    void Back();
    void ShowPage(int index);
    void LeavePage(int index);
    // The fields page's "&Save": the grid into the description, the description into "Schema.ini", then
    // Finish is enabled and Cancel disabled. Returns the confirmation: what was written, and where.
    std::string Save();
    // The connection text of the saved file's folder with its extension, for the main wizard's source page;
    // empty until a save.
    std::string SourceConnectionText() const;

    std::function<void()> OnFinish;

  private:
    void setButtons(const TWizardButtons& buttons);
    void loadLayoutPage();
    void saveLayoutPage();

    TTextWizardView& m_view;
    TTextWizardPages m_pages;
    TTextInfo m_info;
    int m_current = 0;
    TWizardButtons m_buttons;
    bool m_saved = false;
};

}  // namespace tessel::wizard
