#pragma once

// TDefaultValuesForm: the default-value rules (what the data pump puts in place of a NULL) as a two-column
// grid, loaded from and saved to rule files, and filled by a file dropped on it.

#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <string>
#include <vector>

#include "DefaultsGrid.h"
#include "Dialogs.h"

namespace tessel::wizard {

class TDefaultValuesForm : public QDialog {
  public:
    TDefaultValuesForm(QWidget* parent, const TDialogs& dialogs);

    void fillGrid(const std::vector<std::string>& lines);
    std::vector<std::string> gridLines() const;
    // Reads a rule file into the grid; a failure leaves the grid as it was and goes to the error box.
    void loadFile(const QString& fileName);

    QPlainTextEdit* lblNote = nullptr;
    QTableWidget* grdDefaultValues = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnLoad = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void saveClick();
    void loadClick();
    void filesDropped(const std::vector<std::string>& files);
    static TFileDialogRequest request(bool save);

    const TDialogs& m_dialogs;
};

// Opens the editor on the rules; on OK `rules` becomes the grid's lines, on Cancel it stays as it was.
bool EditDefaultValues(QWidget* parent, const TDialogs& dialogs, std::vector<std::string>& rules);

}  // namespace tessel::wizard
