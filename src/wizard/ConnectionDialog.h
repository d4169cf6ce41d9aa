#pragma once

// TConnectionDialog: builds a connection text for each kind of source the system reads, starting from the
// page's current text. "All properties" edits the key=value pairs directly; "Test connection" opens the
// source and tells how many tables it has, or the driver's message.

#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <string>
#include <vector>

#include "ConnectionBuilder.h"
#include "Dialogs.h"

namespace tessel::wizard {

// The value column of "All properties": a password's value shows as dots and is typed unseen.
class TPropertyValueDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The text the cell shows.
    QString shownText(const QModelIndex& index) const;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

  private:
    static bool isPassword(const QModelIndex& index);
};

class TConnectionDialog : public QDialog {
  public:
    TConnectionDialog(QWidget* parent, const TDialogs& dialogs, const std::string& startText);

    // The text as built by the tab in front, one key per line. Fails naming a missing field or a bad key.
    std::string connectionText() const;
    // The text OK took.
    const std::string& builtText() const { return m_result; }
    void testConnection();
    void setKind(TSourceKind kind);

    QTabWidget* tabs = nullptr;
    QComboBox* cmbKind = nullptr;
    QLineEdit* txtFile = nullptr;
    QPushButton* btnBrowseFile = nullptr;
    QLineEdit* txtSystemDatabase = nullptr;
    QPushButton* btnBrowseSystem = nullptr;
    QComboBox* cmbDataSource = nullptr;
    QComboBox* cmbDriver = nullptr;
    QLineEdit* txtServer = nullptr;
    QLineEdit* txtPort = nullptr;
    QLineEdit* txtDatabase = nullptr;
    QLineEdit* txtUser = nullptr;
    QLineEdit* txtPassword = nullptr;
    QLineEdit* txtFolder = nullptr;
    QPushButton* btnBrowseFolder = nullptr;
    QLineEdit* txtExtension = nullptr;
    QTableWidget* tblProperties = nullptr;
    QPushButton* btnTest = nullptr;

  protected:
    void done(int result) override;

  private:
    QWidget* buildFieldsTab();
    QWidget* buildPropertiesTab();
    TConnectionFields fields() const;
    std::string fieldsText() const;
    void showFields(const TConnectionFields& f);
    void showKindRows();
    void showProperties(const std::string& text);
    std::vector<TConnectionProperty> properties() const;
    void tabChanged(int index);
    void browse(QLineEdit* target, const QString& title, const QString& filter, bool folder);

    const TDialogs& m_dialogs;
    QFormLayout* m_form = nullptr;
    std::string m_text;  // the text the fields tab stands for while its fields are untouched
    bool m_fieldsEdited = false;
    int m_shownTab = 0;
    bool m_filling = false;
    std::string m_result;
};

// The dialog over text; on OK text becomes the built text and true is returned, on Cancel text stays.
bool BuildConnectionString(QWidget* parent, const TDialogs& dialogs, std::string& text);

}  // namespace tessel::wizard
