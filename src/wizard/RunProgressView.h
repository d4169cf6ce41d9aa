#pragma once

// The migrate page's widgets for a run's progress and results, over RunProgressModel: a bar whose colour and
// words say failure when rows failed, and the list of tables with their rows written and failed, the first
// causes under each table that had failures.

#include <QProgressBar>
#include <QString>
#include <QTreeWidget>
#include <optional>

#include "wizard/RunProgressModel.h"

namespace tessel::wizard {

// Sets the bar: busy when permille is empty, red for BarLook::Failed, the words on it.
void ShowOnBar(QProgressBar& bar, std::optional<int> permille, BarLook look, const QString& text);

class TRunTablesView : public QTreeWidget {
  public:
    enum Column { colTable, colWritten, colFailed, colStatus };
    // The data role of a cause's item: the whole report entry, shown by the details toggle.
    static constexpr int kDetailsRole = Qt::UserRole + 1;

    explicit TRunTablesView(QWidget* parent);

    // The tables as the model has them; the causes once the run has ended.
    void showModel(const RunProgressModel& model);
    // The report entry of the selected cause, else empty.
    QString selectedDetails() const;

  private:
    QTreeWidgetItem* tableItem(int index);
    void fill(QTreeWidgetItem* item, const RunTableState& table, bool ended);
    void addCauses(QTreeWidgetItem* item, const std::vector<RunCause>& causes, int64_t total);
};

}  // namespace tessel::wizard
