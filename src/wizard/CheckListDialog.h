#pragma once

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <functional>
#include <string>
#include <vector>

namespace tessel::wizard {

// What a check list's choice amounts to, from the number ticked and the number offered ("3 of 9 tables").
using TCheckListSummary = std::function<std::string(size_t ticked, size_t offered)>;

// The check-list selection dialog: the offered items, those chosen before ticked, and with a summary a line
// under the list that says what the ticks amount to as they change.
class TCheckListForm : public QDialog {
  public:
    TCheckListForm(QWidget* parent, const std::vector<std::string>& items, const std::vector<std::string>& chosen,
                   const QString& caption, TCheckListSummary summary = {});
    // The ticked items in item order.
    std::vector<std::string> ticked() const;

    QListWidget* lstItems = nullptr;
    QLabel* lblSummary = nullptr;  // only with a summary

  private:
    void showSummary();
    TCheckListSummary m_summary;
};

// Shows the dialog modally; on OK `chosen` becomes the ticked items in item order, on Cancel it stays.
bool PickFromCheckList(QWidget* parent, const std::vector<std::string>& items, std::vector<std::string>& chosen,
                       const QString& caption, TCheckListSummary summary = {});

}  // namespace tessel::wizard
