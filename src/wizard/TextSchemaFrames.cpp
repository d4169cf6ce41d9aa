/*
 * Implements the three page widgets, each turning its Qt controls into the plain values the flow
 * reads and back. The preview shows lines in a read-only fixed-font memo that also takes dropped
 * files; the layout page switches its lower half between the delimiter choice and the column
 * editor; the fields page is a grid of numbered rows whose type column is edited through a list of
 * the known data types.
 */
#include "TextSchemaFrames.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "Dialogs.h"
#include "DropTarget.h"
#include "Frames.h"

namespace tessel::wizard {

namespace {

// Courier New when installed, the system's fixed font otherwise, both at 8 points, so characters
// line up in columns.
QFont memoFont() {
    QFont font = QFontDatabase::hasFamily("Courier New") ? QFont("Courier New")
                                                         : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(8);
    return font;
}

}  // namespace

TTextPreviewFrame::TTextPreviewFrame(QWidget* parent) : QWidget(parent) {
    memo = new QPlainTextEdit(this);
    memo->setReadOnly(true);
    memo->setFont(memoFont());
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // One tab stop interval of 50 dialog units: a dialog unit is a quarter of the average character width.
    memo->setTabStopDistance(QFontMetricsF(memo->font()).averageCharWidth() * 50 / 4);
    btnBrowse = new QPushButton("B&rowse...", this);  // Alt+B belongs to Back

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pageTitle("Text File Preview", this));
    layout->addWidget(memo, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(btnBrowse);
    layout->addLayout(row);
}

void TTextPreviewFrame::SetUpDropTarget(std::function<void(const std::vector<std::string>& files)> onFilesDropped) {
    // Only the first call installs a target; any later call keeps the first callback and drops the
    // new one.
    if (m_dropTarget == nullptr) {
        m_dropTarget = new TDropTargetManager(memo->viewport(), std::move(onFilesDropped));
    }
}

// Lines joined by '\n' with none after the last; an empty list clears the memo.
void TTextPreviewFrame::showPreview(const std::vector<std::string>& lines) {
    QString text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            text += '\n';
        }
        text += toQt(lines[i]);
    }
    memo->setPlainText(text);
}

TTextDelimiterFrame::TTextDelimiterFrame(QWidget* parent) : QWidget(parent) {
    auto* grpLayout = new QGroupBox("Data Layout", this);
    rbDelimited = new QRadioButton("&Delimited (fields separated by tabs or commas)", grpLayout);
    rbFixedWidth = new QRadioButton("&Fixed width (fields aligned in columns)", grpLayout);
    rbDelimited->setChecked(true);
    auto* layoutBox = new QVBoxLayout(grpLayout);
    layoutBox->addWidget(rbDelimited);
    layoutBox->addWidget(rbFixedWidth);

    chkFirstRowHasNames = new QCheckBox("First &row has field names.", this);

    grpDelimiter = new QGroupBox("Delimiter", this);
    delimiters = new QButtonGroup(this);
    auto* delimiterBox = new QGridLayout(grpDelimiter);
    const char* names[] = {"&Tab", "&Space", "Se&micolon", "&Comma", "Das&h"};
    for (int i = 0; i < 5; ++i) {
        auto* button = new QRadioButton(names[i], grpDelimiter);
        // Button id i is the delimiter item the flow uses, so checkedId maps straight onto
        // DelimiterIndex; Tab, Space, Semicolon take rows 0 to 2 of column 0, Comma and Dash rows
        // 0 and 1 of column 1.
        delimiters->addButton(button, i);
        // Two columns, filled top to bottom.
        delimiterBox->addWidget(button, i % 3, i / 3);
    }
    // Space, matching the default delimiterIndex of TTextLayoutValues.
    delimiters->button(1)->setChecked(true);

    colEditor = new TKiteTextColEditor(this);
    auto* delimiterPage = new QWidget(this);
    auto* delimiterPageLayout = new QVBoxLayout(delimiterPage);
    delimiterPageLayout->setContentsMargins(0, 0, 0, 0);
    delimiterPageLayout->addWidget(grpDelimiter);
    delimiterPageLayout->addStretch(1);
    m_lower = new QStackedWidget(this);
    m_lower->addWidget(delimiterPage);
    m_lower->addWidget(colEditor);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pageTitle("Text File Characteristics", this));
    layout->addWidget(grpLayout);
    layout->addWidget(chkFirstRowHasNames);
    layout->addWidget(m_lower, 1);

    // toggled fires on both checking and unchecking, so choosing Fixed width lands here too; the
    // direct call sets the lower page for the initial state.
    connect(rbDelimited, &QRadioButton::toggled, this, [this] { grpLayoutClick(); });
    grpLayoutClick();
}

void TTextDelimiterFrame::grpLayoutClick() {
    m_lower->setCurrentWidget(rbDelimited->isChecked() ? m_lower->widget(0) : colEditor);
}

void TTextDelimiterFrame::loadLayout(const TTextLayoutValues& values, const std::vector<std::string>& editorLines) {
    // The editor starts cleared, then takes every boundary in the values' order as a black column
    // line.
    colEditor->Clear();
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(editorLines.size()));
    for (const auto& line : editorLines) {
        lines << toQt(line);
    }
    colEditor->SetLines(lines);
    for (int position : values.boundaries) {
        colEditor->AddColumnLine(position, Qt::black);
    }
    (values.fixedWidth ? rbFixedWidth : rbDelimited)->setChecked(true);
    grpLayoutClick();
    // An id outside 0 to 4 finds no button and the previous delimiter stays checked.
    if (QAbstractButton* button = delimiters->button(values.delimiterIndex)) {
        button->setChecked(true);
    }
    chkFirstRowHasNames->setChecked(values.firstRowHasNames);
}

TTextLayoutValues TTextDelimiterFrame::layout() const {
    TTextLayoutValues values;
    values.fixedWidth = rbFixedWidth->isChecked();
    // -1 if no button is checked.
    values.delimiterIndex = delimiters->checkedId();
    values.firstRowHasNames = chkFirstRowHasNames->isChecked();
    // Boundaries come in the editor's index order, unsorted; WidthsFromBoundaries sorts them.
    for (int i = 0; i < colEditor->ColumnLineCount(); ++i) {
        values.boundaries.push_back(colEditor->ColumnLine(i).Position);
    }
    return values;
}

QWidget* TFieldTypeDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
    auto* combo = new QComboBox(parent);
    for (const auto& type : TextFieldTypes()) {
        combo->addItem(toQt(type));
    }
    return combo;
}

void TFieldTypeDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* combo = static_cast<QComboBox*>(editor);
    const QString current = index.data(Qt::EditRole).toString().trimmed();
    // The match ignores case, so text differing only in case selects the listed entry; other
    // non-empty text is appended and selected, and an empty cell leaves no selection (index -1).
    int at = combo->findText(current, Qt::MatchFixedString);
    if (at < 0 && !current.isEmpty()) {
        combo->addItem(current);
        at = combo->count() - 1;
    }
    combo->setCurrentIndex(at);
}

void TFieldTypeDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    const auto* combo = static_cast<QComboBox*>(editor);
    // Without a selection nothing is written, so an empty cell stays empty after editing.
    if (combo->currentIndex() >= 0) {
        model->setData(index, combo->currentText(), Qt::EditRole);
    }
}

TTextFieldsFrame::TTextFieldsFrame(QWidget* parent) : QWidget(parent) {
    // Column 0 is the row number; name, type and size are columns 1 to 3, the ones rows reads.
    grdFieldDefs = new QTableWidget(kTextGridRows, 4, this);
    grdFieldDefs->setHorizontalHeaderLabels({"Field", "Field Name", "Data Type", "Size"});
    // The first column numbers the rows in place of a row header.
    grdFieldDefs->verticalHeader()->setVisible(false);
    const QFontMetrics metrics(font());
    // Rows are at least 18 pixels high, or the font height plus 6.
    grdFieldDefs->verticalHeader()->setDefaultSectionSize(std::max(18, metrics.height() + 6));
    grdFieldDefs->horizontalHeader()->setDefaultSectionSize(75);
    grdFieldDefs->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The names get the room the window has; the other columns stay resizable.
    grdFieldDefs->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // The type column holds the widest type with the list's arrow beside it.
    int widestType = 0;
    for (const auto& type : TextFieldTypes()) {
        widestType = std::max(widestType, metrics.horizontalAdvance(toQt(type)));
    }
    // Widest type text, plus twice the font height for the arrow and 12 for margins, but never
    // under 75.
    grdFieldDefs->setColumnWidth(2, std::max(75, widestType + metrics.height() * 2 + 12));
    grdFieldDefs->setEditTriggers(QAbstractItemView::AllEditTriggers);
    // Parented to the grid, which then owns the delegate.
    grdFieldDefs->setItemDelegateForColumn(2, new TFieldTypeDelegate(grdFieldDefs));
    QStringList types;
    for (const auto& type : TextFieldTypes()) {
        types << toQt(type);
    }
    lblFieldTypes = new QLabel("Valid data types are: " + types.join(", ") + ".", this);
    lblFieldTypes->setWordWrap(true);
    lblFieldTypes->setAlignment(Qt::AlignHCenter);
    btnSave = new QPushButton("&Save", this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pageTitle("Schema.ini for Text File", this));
    layout->addWidget(grdFieldDefs, 1);
    layout->addWidget(lblFieldTypes);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(btnSave);
    layout->addLayout(row);
    // Empty rows from the start, so the grid is usable before the flow fills it.
    setRows(std::vector<TTextFieldRow>(kTextGridRows));
}

void TTextFieldsFrame::setRows(const std::vector<TTextFieldRow>& rows) {
    // clearContents keeps the row count; setRowCount then grows or shrinks the grid to the rows
    // given.
    grdFieldDefs->clearContents();
    grdFieldDefs->setRowCount(static_cast<int>(rows.size()));
    const QColor fixedColor = palette().color(QPalette::Button);
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        // Row 0 reads "#1"; with only the enabled flag the number cell cannot be selected or
        // edited.
        auto* label = new QTableWidgetItem(QString("#%1").arg(r + 1));
        label->setFlags(Qt::ItemIsEnabled);
        label->setBackground(fixedColor);
        grdFieldDefs->setItem(r, 0, label);
        const auto& row = rows[static_cast<size_t>(r)];
        int c = 1;
        for (const std::string* cell : {&row.name, &row.dataType, &row.size}) {
            grdFieldDefs->setItem(r, c++, new QTableWidgetItem(toQt(*cell)));
        }
    }
}

std::vector<TTextFieldRow> TTextFieldsFrame::rows() const {
    // A cell with no item reads as empty; no trimming here, DefinitionsFromGridRows does that.
    auto cell = [this](int r, int c) {
        const QTableWidgetItem* item = grdFieldDefs->item(r, c);
        return item ? fromQt(item->text()) : std::string();
    };
    std::vector<TTextFieldRow> result;
    for (int r = 0; r < grdFieldDefs->rowCount(); ++r) {
        // Every grid row is returned, empty ones included; which rows count is left to the flow.
        result.push_back({cell(r, 1), cell(r, 2), cell(r, 3)});
    }
    return result;
}

}  // namespace tessel::wizard
