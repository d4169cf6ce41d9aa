#pragma once

// The dialog the wizard shows before it leaves the options page when the check found something: the findings
// with the change for each, and Continue or Back.

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "PreflightPrompt.h"

namespace tessel::wizard {

class TPreflightForm : public QDialog {
  public:
    TPreflightForm(QWidget* parent, const TPreflightPrompt& prompt);

    QLabel* lblHeading = nullptr;
    QPlainTextEdit* txtFindings = nullptr;
    QPushButton* btnBack = nullptr;
    QPushButton* btnContinue = nullptr;
};

// Shows the dialog modally; true for Continue.
bool ShowPreflightDialog(QWidget* parent, const TPreflightPrompt& prompt);

}  // namespace tessel::wizard
