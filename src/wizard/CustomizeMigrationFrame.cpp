/*
 * The wizard page where the user picks migration options: six ticked options, the name-map method,
 * the character set, extended type mapping, and the stored lists of tables, UDF libraries and
 * default values. A user's tick sends the whole ticked state through applyOptionRule, and whatever
 * the rule changes is written back through setOption, whose m_settingOptions guard stops those
 * writes from running the rule again. options() gathers the widgets and the three stored lists
 * into one TMigrationOptions, and setOptions() fills the page from one. The button handlers run
 * their work inside m_form.guarded, and setBusyLook swaps the options group for the feedback
 * label.
 */
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

#include "CheckListDialog.h"
#include "CustomizeRules.h"
#include "DefaultsEditor.h"
#include "MainForm.h"
#include "core/TextFile.h"

namespace tessel::wizard {

TCustomizeMigrationFrame::TCustomizeMigrationFrame(TMainForm& form) : QWidget(form.Panel1), m_form(form) {
    m_options = new QGroupBox("Optional Customizations", this);
    lstOptions = new QListWidget(m_options);
    // Each row a little taller than its check box and its text, so that the boxes of neighbouring rows never
    // touch, whatever the style's box size at a scale.
    const int indicator = lstOptions->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, lstOptions);
    // With a 13-pixel indicator and a 16-pixel font height, each row is 16 + 6 = 22 pixels tall.
    const int rowHeight = std::max(indicator, lstOptions->fontMetrics().height()) + 6;
    for (const char* text : kOptionTexts) {
        auto* item = new QListWidgetItem(text, lstOptions);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        // The width allows for the text's advance plus twice the indicator size, which leaves room
        // for the box and its gap.
        item->setSizeHint(QSize(lstOptions->fontMetrics().horizontalAdvance(text) + 2 * indicator, rowHeight));
    }
    // As tall as its six entries: the list never scrolls.
    lstOptions->setFixedHeight(rowHeight * kOptionCount + 2 * lstOptions->frameWidth() + 4);
    cmbMapMethod = new QComboBox(m_options);
    for (const char* text : kMapMethodTexts) {
        cmbMapMethod->addItem(text);
    }
    cmbCharSet = new QComboBox(m_options);
    cmbCharSet->setEditable(true);
    for (const auto& name : characterSets()) {
        cmbCharSet->addItem(toQt(name));
    }
    // The page starts with no character set chosen: index -1 and empty text. options() then
    // returns an empty charSet, which characterSets() treats as UTF8.
    cmbCharSet->setCurrentIndex(-1);
    cmbCharSet->setCurrentText(QString());
    chkExtendedMapping = new QCheckBox(
        "Map extended types (64-bit and unsigned integers, wide decimals, every auto-number).", m_options);
    // Extended type mapping is on unless setOptions says otherwise.
    chkExtendedMapping->setChecked(true);
    btnSelectTables = new QPushButton("&Select Tables...", m_options);
    btnSelectLibraries = new QPushButton("Select UDF &Libraries...", m_options);
    btnSelectDefaults = new QPushButton("Select De&faults...", m_options);
    lblTables = new QLabel(m_options);
    lblScriptingFeedback = new QLabel(this);
    lblScriptingFeedback->setTextFormat(Qt::PlainText);

    auto* fields = new QFormLayout;
    fields->addRow("Name map method:", cmbMapMethod);
    auto* charSetLabel = new QLabel("Cha&racter Set:", m_options);
    charSetLabel->setBuddy(cmbCharSet);
    fields->addRow(charSetLabel, cmbCharSet);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnSelectTables);
    buttons->addWidget(btnSelectLibraries);
    buttons->addWidget(btnSelectDefaults);
    buttons->addStretch(1);
    auto* group = new QVBoxLayout(m_options);
    group->addWidget(lstOptions);
    group->addLayout(fields);
    group->addWidget(chkExtendedMapping);
    group->addLayout(buttons);
    group->addWidget(lblTables);
    group->addStretch(1);
    // Sets the label for the table list the page starts with, before anything is picked.
    showTables();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pageTitle("Customize Migration", this));
    layout->addWidget(
        wrappedLabel("This wizard will generate scripts to create database objects, and then execute them.", this));
    layout->addWidget(m_options, 1);
    layout->addWidget(lblScriptingFeedback);

    // itemChanged fires for programmatic setCheckState calls as well as clicks, so the handler
    // checks m_settingOptions.
    connect(lstOptions, &QListWidget::itemChanged, this, &TCustomizeMigrationFrame::lstOptionsClickCheck);
    connect(btnSelectTables, &QPushButton::clicked, this, &TCustomizeMigrationFrame::btnSelectTablesClick);
    connect(btnSelectLibraries, &QPushButton::clicked, this, &TCustomizeMigrationFrame::btnSelectLibrariesClick);
    connect(btnSelectDefaults, &QPushButton::clicked, this, &TCustomizeMigrationFrame::btnSelectDefaultsClick);
}

// The index is a row in TOptionIndex order and must lie between 0 and kOptionCount - 1.
bool TCustomizeMigrationFrame::option(int index) const {
    return lstOptions->item(index)->checkState() == Qt::Checked;
}

// The previous flag is restored rather than cleared, so a call made while an outer caller is
// already setting options leaves that caller's guard in place.
void TCustomizeMigrationFrame::setOption(int index, bool on) {
    const bool wasSetting = m_settingOptions;
    m_settingOptions = true;
    lstOptions->item(index)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    m_settingOptions = wasSetting;
}

void TCustomizeMigrationFrame::lstOptionsClickCheck(QListWidgetItem* item) {
    // Changes made by setOption or setOptions return here, so a rule's own write-back never
    // triggers the rules again.
    if (m_settingOptions || item == nullptr) {
        return;
    }
    m_form.guarded([this, item] {
        // The snapshot already includes the user's new tick, which is what applyOptionRule
        // expects.
        TOptionState state;
        for (int i = 0; i < kOptionCount; ++i) {
            state.checked[static_cast<size_t>(i)] = option(i);
        }
        state.mapMethod = mapMethodAt(cmbMapMethod->currentIndex());
        // For example, unticking "Use dialect 3" while the method is quotes switches the state to
        // underscores and returns a message. The rows and the drop-down (now position 1) are then
        // rewritten from the state.
        const std::string message = applyOptionRule(lstOptions->row(item), state);
        // An empty message means no rule applied and the state is unchanged, so nothing is written
        // back.
        if (message.empty()) {
            return;
        }
        showScriptingFeedback(message);
        // All six rows are rewritten, including unchanged ones. setOption's guard keeps each write
        // from re-entering this handler.
        for (int i = 0; i < kOptionCount; ++i) {
            setOption(i, state.checked[static_cast<size_t>(i)]);
        }
        cmbMapMethod->setCurrentIndex(mapMethodPosition(state.mapMethod));
    });
}

TMigrationOptions TCustomizeMigrationFrame::options() const {
    TMigrationOptions o;
    o.useDialect3 = option(optUseDialect3);
    o.migrateAutoNumber = option(optMigrateAutoNumber);
    o.skipMetadata = option(optSkipMetadata);
    o.skipTriggers = option(optSkipTriggers);
    o.createGuidDomain = option(optCreateGUIDDomain);
    o.interruptOnErrors = option(optInterruptOnErrors);
    o.extendedMapping = chkExtendedMapping->isChecked();
    o.mapMethod = mapMethodAt(cmbMapMethod->currentIndex());
    // Text that is only spaces trims to empty, which means the same as no character set.
    o.charSet = fromQt(cmbCharSet->currentText().trimmed());
    o.tables = m_tables;
    o.defaultValues = m_defaultValues;
    o.libraries = m_libraries;
    return o;
}

void TCustomizeMigrationFrame::setOptions(const TMigrationOptions& o) {
    setOption(optUseDialect3, o.useDialect3);
    setOption(optMigrateAutoNumber, o.migrateAutoNumber);
    setOption(optSkipMetadata, o.skipMetadata);
    setOption(optSkipTriggers, o.skipTriggers);
    setOption(optCreateGUIDDomain, o.createGuidDomain);
    setOption(optInterruptOnErrors, o.interruptOnErrors);
    chkExtendedMapping->setChecked(o.extendedMapping);
    // A method not found among the three positions gives -1, which clears the selection. options()
    // then fails in mapMethodAt until a method is picked.
    cmbMapMethod->setCurrentIndex(mapMethodPosition(o.mapMethod));
    cmbCharSet->setCurrentText(toQt(o.charSet));
    // The comparison happens before m_tables is overwritten. Reloading the same list keeps the
    // known offered count, so the label still reads, for example, "3 of 9 tables".
    if (o.tables != m_tables) {
        m_tablesOffered = 0;  // a list from elsewhere (a script file, a new source): the offer is unknown
    }
    m_tables = o.tables;
    m_defaultValues = o.defaultValues;
    m_libraries = o.libraries;
    showTables();
}

void TCustomizeMigrationFrame::showTables() {
    // With 3 tables chosen out of 9 offered, the label reads "Tables to migrate: 3 of 9 tables".
    lblTables->setText("Tables to migrate: " + toQt(tableRestrictionText(m_tables.size(), m_tablesOffered)));
}

void TCustomizeMigrationFrame::showScriptingFeedback(const std::string& text) {
    lblScriptingFeedback->setText(toQt(text));
    // Generation blocks the UI thread: paint the label now so that the user sees it.
    lblScriptingFeedback->repaint();
}

// Busy hides the options group and shows the feedback label. Not busy does the reverse.
void TCustomizeMigrationFrame::setBusyLook(bool busy) {
    m_options->setVisible(!busy);
    lblScriptingFeedback->setVisible(busy);
}

void TCustomizeMigrationFrame::btnSelectTablesClick() {
    m_form.guarded([this] {
        std::vector<std::string> items;
        {
            // The inner block ends wait's lifetime as soon as the tables are listed, before the
            // check list opens.
            TWaitCursor wait;
            // Only objects the source types as "TABLE" are offered.
            items = listSourceTables(m_form.flow().ConvertInfo().SourceConnectionString);
        }
        // Nothing ticked means every table, which the dialog says as the ticks change.
        if (PickFromCheckList(this, items, m_tables, QString(), tableRestrictionText)) {
            // The offered count changes only when PickFromCheckList returns true. showTables runs
            // either way.
            m_tablesOffered = items.size();
        }
        showTables();
    });
}

void TCustomizeMigrationFrame::btnSelectLibrariesClick() {
    m_form.guarded([this] {
        // Throws when the program folder holds no "_setup.sql" file, so the check list never opens
        // empty.
        const auto names = listUdfLibraries(programFolder());
        PickFromCheckList(this, names, m_libraries, "Select libraries to declare");
    });
}

void TCustomizeMigrationFrame::btnSelectDefaultsClick() {
    // The editor changes m_defaultValues in place. options() picks up the new values on its next
    // call.
    m_form.guarded([this] { EditDefaultValues(this, m_form.dialogs(), m_defaultValues); });
}

}  // namespace tessel::wizard
