#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QVBoxLayout>

#include "MainForm.h"

namespace tessel::wizard {

namespace {

// The name-map methods in the order of the drop-down.
constexpr TMapMethod kMethodOrder[] = {mmUseQuoted, mmUnderscores, mmRemoveWhiteSpace};

std::vector<std::string> nonEmptyLines(const QPlainTextEdit* editor) {
    std::vector<std::string> lines;
    for (const QString& line : editor->toPlainText().split('\n')) {
        if (!line.trimmed().isEmpty()) {
            lines.push_back(fromQt(line.trimmed()));
        }
    }
    return lines;
}

void setLines(QPlainTextEdit* editor, const std::vector<std::string>& lines) {
    QStringList list;
    for (const auto& line : lines) {
        list << toQt(line);
    }
    editor->setPlainText(list.join('\n'));
}

QPlainTextEdit* listEditor(QWidget* parent) {
    auto* editor = new QPlainTextEdit(parent);
    editor->setTabChangesFocus(true);
    editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    return editor;
}

}  // namespace

TCustomizeMigrationFrame::TCustomizeMigrationFrame(QWidget* parent) : QWidget(parent) {
    m_options = new QGroupBox("Optional Customizations", this);
    chkDialect3 = new QCheckBox("Use dialect 3.", m_options);
    chkAutoNumber = new QCheckBox("Migrate autonumeric fields.", m_options);
    chkSkipMetadata = new QCheckBox("Skip metadata generation.", m_options);
    chkSkipTriggers = new QCheckBox("Skip trigger generation.", m_options);
    chkGuidDomain = new QCheckBox("Create GUID domain.", m_options);
    chkInterrupt = new QCheckBox("Interrupt on errors.", m_options);
    cmbMapMethod = new QComboBox(m_options);
    cmbMapMethod->addItems({"Use quotes (dialect 3 only)", "Use underscores", "Remove whitespace"});
    cmbCharSet = new QComboBox(m_options);
    cmbCharSet->setEditable(true);
    cmbCharSet->addItems({"", "NONE", "UTF8", "ISO8859_1", "WIN1252"});
    txtTables = listEditor(m_options);
    txtDefaults = listEditor(m_options);
    txtLibraries = listEditor(m_options);
    lblScriptingFeedback = new QLabel(this);

    auto* checks = new QGridLayout;
    const QCheckBox* order[] = {chkDialect3,     chkAutoNumber, chkSkipMetadata,
                                chkSkipTriggers, chkGuidDomain, chkInterrupt};
    for (int i = 0; i < 6; ++i) {
        checks->addWidget(const_cast<QCheckBox*>(order[i]), i % 3, i / 3);
    }
    auto* form = new QFormLayout;
    form->addRow("Name map method:", cmbMapMethod);
    form->addRow("Cha&racter Set:", cmbCharSet);
    auto* lists = new QGridLayout;
    lists->addWidget(new QLabel("Tables (or all):", m_options), 0, 0);
    lists->addWidget(new QLabel("Default values:", m_options), 0, 1);
    lists->addWidget(new QLabel("UDF libraries:", m_options), 0, 2);
    lists->addWidget(txtTables, 1, 0);
    lists->addWidget(txtDefaults, 1, 1);
    lists->addWidget(txtLibraries, 1, 2);
    for (int column = 0; column < 3; ++column) {
        lists->setColumnStretch(column, 1);
    }
    auto* group = new QVBoxLayout(m_options);
    group->addLayout(checks);
    group->addLayout(form);
    group->addLayout(lists, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pageTitle("Customize Migration", this));
    layout->addWidget(
        wrappedLabel("This wizard will generate scripts to create database objects, and then execute "
                     "them.",
                     this));
    layout->addWidget(m_options, 1);
    layout->addWidget(lblScriptingFeedback);
}

TMigrationOptions TCustomizeMigrationFrame::options() const {
    TMigrationOptions o;
    o.useDialect3 = chkDialect3->isChecked();
    o.migrateAutoNumber = chkAutoNumber->isChecked();
    o.skipMetadata = chkSkipMetadata->isChecked();
    o.skipTriggers = chkSkipTriggers->isChecked();
    o.createGuidDomain = chkGuidDomain->isChecked();
    o.interruptOnErrors = chkInterrupt->isChecked();
    o.mapMethod = kMethodOrder[std::max(0, cmbMapMethod->currentIndex())];
    o.charSet = fromQt(cmbCharSet->currentText().trimmed());
    o.tables = nonEmptyLines(txtTables);
    o.defaultValues = nonEmptyLines(txtDefaults);
    o.libraries = nonEmptyLines(txtLibraries);
    return o;
}

void TCustomizeMigrationFrame::setOptions(const TMigrationOptions& o) {
    chkDialect3->setChecked(o.useDialect3);
    chkAutoNumber->setChecked(o.migrateAutoNumber);
    chkSkipMetadata->setChecked(o.skipMetadata);
    chkSkipTriggers->setChecked(o.skipTriggers);
    chkGuidDomain->setChecked(o.createGuidDomain);
    chkInterrupt->setChecked(o.interruptOnErrors);
    for (int i = 0; i < 3; ++i) {
        if (kMethodOrder[i] == o.mapMethod) {
            cmbMapMethod->setCurrentIndex(i);
        }
    }
    cmbCharSet->setCurrentText(toQt(o.charSet));
    setLines(txtTables, o.tables);
    setLines(txtDefaults, o.defaultValues);
    setLines(txtLibraries, o.libraries);
}

void TCustomizeMigrationFrame::showScriptingFeedback(const std::string& text) {
    lblScriptingFeedback->setText(toQt(text));
    // Generation blocks the UI thread: paint the label now so that the user sees it.
    lblScriptingFeedback->repaint();
}

void TCustomizeMigrationFrame::setBusyLook(bool busy) {
    m_options->setVisible(!busy);
    lblScriptingFeedback->setVisible(true);
}

}  // namespace tessel::wizard
