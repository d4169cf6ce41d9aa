#pragma once

#include <QDialog>
#include <QListWidget>
#include <string>
#include <vector>

namespace tessel::wizard {

// The check-list selection dialog: the offered items, those chosen before ticked.
class TCheckListForm : public QDialog {
  public:
    TCheckListForm(QWidget* parent, const std::vector<std::string>& items, const std::vector<std::string>& chosen,
                   const QString& caption);
    // The ticked items in item order.
    std::vector<std::string> ticked() const;

    QListWidget* lstItems = nullptr;
};

// Shows the dialog modally; on OK `chosen` becomes the ticked items in item order, on Cancel it stays.
bool PickFromCheckList(QWidget* parent, const std::vector<std::string>& items, std::vector<std::string>& chosen,
                       const QString& caption);

}  // namespace tessel::wizard
