#include "wizard/RunProgressView.h"

#include <QHeaderView>

#include "migrate/RunPace.h"
#include "wizard/Dialogs.h"

namespace tessel::wizard {

namespace {

const QColor kFailedColour(190, 30, 30);

}  // namespace

void ShowOnBar(QProgressBar& bar, std::optional<int> permille, BarLook look, const QString& text) {
    if (!permille) {
        bar.setRange(0, 0);  // busy, with no end known
    } else {
        bar.setRange(0, 1000);
        bar.setValue(*permille);
    }
    QPalette palette = bar.style()->standardPalette();
    if (look == BarLook::Failed) {
        palette.setColor(QPalette::Highlight, kFailedColour);
    }
    bar.setPalette(palette);
    bar.setFormat(text);
    bar.setTextVisible(!text.isEmpty());
}

TRunTablesView::TRunTablesView(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(4);
    setHeaderLabels({"Table", "Written", "Failed", "Status"});
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The names take the room; the counts and the status as wide as their texts.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(colTable, QHeaderView::Stretch);
    header()->setSectionResizeMode(colWritten, QHeaderView::ResizeToContents);
    header()->setSectionResizeMode(colFailed, QHeaderView::ResizeToContents);
    header()->setSectionResizeMode(colStatus, QHeaderView::ResizeToContents);
    headerItem()->setTextAlignment(colWritten, Qt::AlignRight | Qt::AlignVCenter);
    headerItem()->setTextAlignment(colFailed, Qt::AlignRight | Qt::AlignVCenter);
}

QTreeWidgetItem* TRunTablesView::tableItem(int index) {
    while (topLevelItemCount() <= index) {
        auto* item = new QTreeWidgetItem(this);
        item->setTextAlignment(colWritten, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(colFailed, Qt::AlignRight | Qt::AlignVCenter);
    }
    return topLevelItem(index);
}

void TRunTablesView::fill(QTreeWidgetItem* item, const RunTableState& table, bool ended) {
    // Names come from the source: item texts are plain, never markup.
    item->setText(colTable, toQt(table.name()));
    item->setText(colWritten, toQt(GroupedCount(table.rowsWritten)));
    item->setText(colFailed, toQt(GroupedCount(table.rowsFailed)));
    item->setText(colStatus, toQt(table.status(ended)));
    const QBrush brush = table.failed() ? QBrush(kFailedColour) : QBrush();
    for (int column = 0; column < columnCount(); ++column) {
        item->setForeground(column, brush);
    }
}

void TRunTablesView::addCauses(QTreeWidgetItem* item, const std::vector<RunCause>& causes, int64_t total) {
    qDeleteAll(item->takeChildren());
    for (const RunCause& cause : causes) {
        auto* child = new QTreeWidgetItem(item);
        const std::string text = cause.row.empty() ? cause.message : cause.message + " | " + cause.row;
        child->setText(colTable, toQt(text));
        child->setToolTip(colTable, toQt(text));
        child->setData(colTable, kDetailsRole, toQt(cause.details));
        child->setFirstColumnSpanned(true);
    }
    if (total > static_cast<int64_t>(causes.size())) {
        auto* more = new QTreeWidgetItem(item);
        more->setText(colTable, toQt("... and " + GroupedCount(total - static_cast<int64_t>(causes.size())) +
                                     " more in the report"));
        more->setFirstColumnSpanned(true);
    }
    item->setExpanded(!causes.empty());
}

void TRunTablesView::showModel(const RunProgressModel& model) {
    const auto& tables = model.tables();
    const bool others = model.otherCausesTotal() > 0;
    const int rows = static_cast<int>(tables.size()) + (others ? 1 : 0);
    while (topLevelItemCount() > rows) {
        delete takeTopLevelItem(topLevelItemCount() - 1);
    }
    for (int i = 0; i < static_cast<int>(tables.size()); ++i) {
        QTreeWidgetItem* item = tableItem(i);
        fill(item, tables[i], model.hasEnded());
        if (model.hasEnded()) {
            addCauses(item, tables[i].causes, tables[i].causesTotal);
        }
    }
    if (others) {
        QTreeWidgetItem* item = tableItem(static_cast<int>(tables.size()));
        item->setText(colTable, "Other steps");
        item->setText(colWritten, "");
        item->setText(colFailed, toQt(GroupedCount(model.otherCausesTotal())));
        item->setText(colStatus, "statements failed");
        for (int column = 0; column < columnCount(); ++column) {
            item->setForeground(column, QBrush(kFailedColour));
        }
        addCauses(item, model.otherCauses(), model.otherCausesTotal());
    }
}

QString TRunTablesView::selectedDetails() const {
    const auto items = selectedItems();
    return items.isEmpty() ? QString() : items.front()->data(colTable, kDetailsRole).toString();
}

}  // namespace tessel::wizard
