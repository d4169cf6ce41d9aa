#include "DefaultsEditor.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "DropTarget.h"
#include "core/TextFile.h"

namespace tessel::wizard {

namespace {

constexpr int kStartRows = 23;  // below the header row: 24 rows in all

const char* const kNote =
    "Use this form to specify the default values to be used when NULL values are found.\n"
    "\n"
    "You can specify the default values in any of the following syntaxes:\n"
    "1. TableName.FieldName=ConstantValue\n"
    "2. *.FieldName=ConstantValue\n"
    "3. TableName.*=ConstantValue\n"
    "4. FieldName=ConstantValue\n"
    "\n"
    "The stars are used as a wildcard, and match any table or field name. The fourth syntax is a shorthand "
    "for the second syntax. You can save the values to an external file, or save them within the script at "
    "the end of this wizard.";

QString cellText(const QTableWidget* grid, int row, int column) {
    const auto* item = grid->item(row, column);
    return item == nullptr ? QString() : item->text();
}

}  // namespace

TDefaultValuesForm::TDefaultValuesForm(QWidget* parent, const TDialogs& dialogs) : QDialog(parent), m_dialogs(dialogs) {
    setWindowTitle("Default Values Form");
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);

    lblNote = new QPlainTextEdit(kNote, this);
    lblNote->setReadOnly(true);
    lblNote->setFrameShape(QFrame::NoFrame);
    lblNote->setFocusPolicy(Qt::NoFocus);
    lblNote->setBackgroundRole(QPalette::Window);
    lblNote->viewport()->setBackgroundRole(QPalette::Window);
    lblNote->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QFontMetrics metrics(font());
    lblNote->setFixedHeight(metrics.lineSpacing() * 11 + 8);

    grdDefaultValues = new QTableWidget(kStartRows, 2, this);
    grdDefaultValues->setHorizontalHeaderLabels({"Table/Field Name", "Constant Value"});
    grdDefaultValues->verticalHeader()->setVisible(false);
    grdDefaultValues->verticalHeader()->setDefaultSectionSize(std::max(18, metrics.height() + 4));
    grdDefaultValues->setColumnWidth(0, metrics.averageCharWidth() * 28);
    grdDefaultValues->horizontalHeader()->setStretchLastSection(true);
    grdDefaultValues->setSelectionMode(QAbstractItemView::ContiguousSelection);
    grdDefaultValues->installEventFilter(this);
    new TDropTargetManager(grdDefaultValues->viewport(),
                           [this](const std::vector<std::string>& files) { filesDropped(files); });

    btnSave = new QPushButton("&Save to file...", this);
    btnLoad = new QPushButton("&Load from file...", this);
    btnOK = new QPushButton("OK", this);
    btnCancel = new QPushButton("Cancel", this);
    btnOK->setDefault(true);
    connect(btnSave, &QPushButton::clicked, this, &TDefaultValuesForm::saveClick);
    connect(btnLoad, &QPushButton::clicked, this, &TDefaultValuesForm::loadClick);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnSave);
    buttons->addWidget(btnLoad);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(lblNote);
    layout->addWidget(grdDefaultValues, 1);
    layout->addLayout(buttons);
    // The design size where the font allows it, grown to what the note's lines need.
    resize(std::max(457, metrics.horizontalAdvance(QString(kNote).section('\n', 0, 0)) + 40),
           std::max(365, metrics.lineSpacing() * 24));
}

void TDefaultValuesForm::fillGrid(const std::vector<std::string>& lines) {
    const auto rows = gridRowsFromLines(lines);
    grdDefaultValues->clearContents();
    grdDefaultValues->setRowCount(static_cast<int>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].name.empty() || !rows[i].value.empty()) {
            grdDefaultValues->setItem(static_cast<int>(i), 0, new QTableWidgetItem(toQt(rows[i].name)));
            grdDefaultValues->setItem(static_cast<int>(i), 1, new QTableWidgetItem(toQt(rows[i].value)));
        }
    }
}

std::vector<std::string> TDefaultValuesForm::gridLines() const {
    std::vector<TRuleRow> rows;
    rows.reserve(static_cast<size_t>(grdDefaultValues->rowCount()));
    for (int row = 0; row < grdDefaultValues->rowCount(); ++row) {
        rows.push_back({fromQt(cellText(grdDefaultValues, row, 0)), fromQt(cellText(grdDefaultValues, row, 1))});
    }
    return linesFromGridRows(rows);
}

void TDefaultValuesForm::loadFile(const QString& fileName) {
    try {
        fillGrid(readLines(fromQt(fileName).c_str()));
    } catch (const std::exception& e) {
        m_dialogs.showError(this, e.what());
    }
}

TFileDialogRequest TDefaultValuesForm::request(bool save) {
    TFileDialogRequest r;
    r.save = save;
    r.title = save ? "Save default values" : "Load default values";
    r.filter = "Text Files (*.txt);;All Files (*)";
    r.defaultSuffix = "txt";
    return r;
}

void TDefaultValuesForm::saveClick() {
    const QString file = m_dialogs.fileName(this, request(true));
    if (file.isEmpty()) {
        return;
    }
    try {
        writeLines(fromQt(file).c_str(), gridLines());
    } catch (const std::exception& e) {
        m_dialogs.showError(this, e.what());
    }
}

void TDefaultValuesForm::loadClick() {
    const QString file = m_dialogs.fileName(this, request(false));
    if (file.isEmpty()) {
        return;
    }
    loadFile(file);
}

void TDefaultValuesForm::filesDropped(const std::vector<std::string>& files) {
    if (files.empty()) {
        return;
    }
    loadFile(toQt(files.front()));
}

bool TDefaultValuesForm::eventFilter(QObject* watched, QEvent* event) {
    // Down released in the last row adds a row, so the next Down moves into it.
    if (watched == grdDefaultValues && event->type() == QEvent::KeyRelease &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down) {
        const auto ranges = grdDefaultValues->selectedRanges();
        const int top = ranges.isEmpty() ? grdDefaultValues->currentRow() : ranges.constFirst().topRow();
        if (top == grdDefaultValues->rowCount() - 1) {
            grdDefaultValues->setRowCount(grdDefaultValues->rowCount() + 1);
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool EditDefaultValues(QWidget* parent, const TDialogs& dialogs, std::vector<std::string>& rules) {
    TDefaultValuesForm form(parent, dialogs);
    form.fillGrid(rules);
    if (form.exec() != QDialog::Accepted) {
        return false;
    }
    rules = form.gridLines();
    return true;
}

}  // namespace tessel::wizard
