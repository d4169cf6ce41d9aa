#pragma once

// The update window: the announced update's text, read-only, in a fixed-pitch font. Modal and centred when
// the user asked for the check; at the screen's top left corner, not blocking the wizard and gone when
// closed, when the check ran by itself.

#include <QDialog>
#include <QPlainTextEdit>
#include <string>
#include <vector>

#include "update/IBCheckUpdatesUnit.h"

namespace tessel::wizard {

class TUpdateWindow : public QDialog {
  public:
    TUpdateWindow(QWidget* parent, const std::vector<std::string>& lines);
    QPlainTextEdit* txtUpdate = nullptr;
};

// Shows the window for mode: interactive waits until the user closes it; automatic returns at once.
void ShowUpdate(QWidget* parent, const std::vector<std::string>& lines, UpdateCheckMode mode);

}  // namespace tessel::wizard
