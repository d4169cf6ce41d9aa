#pragma once

// The three pages of the text schema wizard. Each holds its controls and speaks to the flow through the
// values interface the flow names; the checks and the moving of the description are the flow's.

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <functional>
#include <string>
#include <vector>

#include "KiteTextColEditor.h"
#include "TextSchemaFlow.h"

namespace tessel::wizard {

class TTextPreviewFrame : public QWidget, public TTextPreviewPageValues {
  public:
    explicit TTextPreviewFrame(QWidget* parent);
    void showPreview(const std::vector<std::string>& lines) override;
    // Makes the memo take files dropped on it (of any kind, the list sorted without regard to case), no text.
    void SetUpDropTarget(std::function<void(const std::vector<std::string>& files)> onFilesDropped);

    QPlainTextEdit* memo = nullptr;
    QPushButton* btnBrowse = nullptr;

  private:
    QObject* m_dropTarget = nullptr;  // owned by the memo's viewport
};

class TTextDelimiterFrame : public QWidget, public TTextLayoutPageValues {
  public:
    explicit TTextDelimiterFrame(QWidget* parent);
    void loadLayout(const TTextLayoutValues& values, const std::vector<std::string>& editorLines) override;
    TTextLayoutValues layout() const override;

    QRadioButton* rbDelimited = nullptr;
    QRadioButton* rbFixedWidth = nullptr;
    QCheckBox* chkFirstRowHasNames = nullptr;
    QGroupBox* grpDelimiter = nullptr;
    QButtonGroup* delimiters = nullptr;  // ids 0 Tab, 1 Space, 2 Semicolon, 3 Comma, 4 Dash
    TKiteTextColEditor* colEditor = nullptr;

  private:
    // Shows the delimiter group for a delimited layout and the column editor for a fixed-width one.
    void grpLayoutClick();
    QStackedWidget* m_lower = nullptr;
};

// The editor of the fields grid's type column: a list of the data types (a type the section names that is not
// among them is offered too, so that editing a row never changes it silently).
class TFieldTypeDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

class TTextFieldsFrame : public QWidget, public TTextFieldsPageValues {
  public:
    explicit TTextFieldsFrame(QWidget* parent);
    void setRows(const std::vector<TTextFieldRow>& rows) override;
    std::vector<TTextFieldRow> rows() const override;

    QTableWidget* grdFieldDefs = nullptr;
    QLabel* lblFieldTypes = nullptr;
    QPushButton* btnSave = nullptr;
};

}  // namespace tessel::wizard
