/*
 * The page for viewing and hand-editing each generated script. The drop-down lists the script tags
 * from ConvertInfo().Scripts(), and m_shown records which script the editor holds. storeScript
 * writes the editor's lines back to that script in three cases: on focus out, before another entry
 * is shown, and after Clear. refreshScripts rebuilds the list and resets m_shown, so it must run
 * whenever the scripts vector changes, because m_shown indexes into that vector.
 */
#include <QCompleter>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "MainForm.h"

namespace tessel::wizard {

TCustomizeScriptsFrame::TCustomizeScriptsFrame(TMainForm& form) : QWidget(form.Panel1), m_form(form) {
    // A migration has hundreds of scripts: typing part of a tag lists the scripts that hold it.
    cmbScripts = new QComboBox(this);
    cmbScripts->setEditable(true);
    // Typing only filters and finds entries, never adds one.
    cmbScripts->setInsertPolicy(QComboBox::NoInsert);
    cmbScripts->completer()->setCompletionMode(QCompleter::PopupCompletion);
    cmbScripts->completer()->setFilterMode(Qt::MatchContains);
    cmbScripts->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    cmbScripts->lineEdit()->setPlaceholderText("Type part of a script's name to find it");
    cmbScripts->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmbScripts->setMinimumContentsLength(20);
    auto* lblScripts = new QLabel("&Scripts:", this);
    lblScripts->setBuddy(cmbScripts);
    txtSQLCommand = new QPlainTextEdit(this);
    txtSQLCommand->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    txtSQLCommand->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtSQLCommand->installEventFilter(this);
    btnClear = new QPushButton("Clear &this script", this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pageTitle("Customize Scripts", this));
    layout->addWidget(
        wrappedLabel("The wizard has generated the following scripts. You can customize any of them, "
                     "but if you do, be careful: parameter binding for INSERT statements may fail.",
                     this));
    auto* row = new QHBoxLayout;
    row->addWidget(lblScripts);
    row->addWidget(cmbScripts, 1);
    layout->addLayout(row);
    layout->addWidget(txtSQLCommand, 1);
    auto* clearRow = new QHBoxLayout;
    clearRow->addStretch(1);
    clearRow->addWidget(btnClear);
    layout->addLayout(clearRow);

    connect(cmbScripts, &QComboBox::currentIndexChanged, this, [this] {
        // The editor's text belongs to the entry shown so far: keep it before showing another.
        storeScript();
        showSelected();
    });
    connect(btnClear, &QPushButton::clicked, this, [this] {
        txtSQLCommand->clear();
        // Storing right after clearing leaves the script with no lines at all.
        storeScript();
    });
}

bool TCustomizeScriptsFrame::eventFilter(QObject* watched, QEvent* event) {
    // Leaving the editor saves its text, so edits survive even without switching scripts.
    if (watched == txtSQLCommand && event->type() == QEvent::FocusOut) {
        storeScript();
    }
    return QWidget::eventFilter(watched, event);
}

void TCustomizeScriptsFrame::refreshScripts() {
    const auto& scripts = m_form.flow().ConvertInfo().Scripts();
    // m_shown is reset before the list is rebuilt, so no stale index can receive the editor's
    // text. The blocker stops the change handler from storing into the new list.
    m_shown = -1;
    const QSignalBlocker block(cmbScripts);
    cmbScripts->clear();
    for (const auto& script : scripts) {
        cmbScripts->addItem(toQt(script.tag));
    }
    cmbScripts->setCurrentIndex(scripts.empty() ? -1 : 0);
    // Called directly because the blocked signal does not run the change handler.
    showSelected();
}

void TCustomizeScriptsFrame::storeScript() {
    auto& scripts = m_form.flow().ConvertInfo().Scripts();
    if (m_shown < 0 || m_shown >= static_cast<int>(scripts.size())) {
        return;
    }
    std::vector<std::string> lines;
    const QString text = txtSQLCommand->toPlainText();
    // An empty editor stores zero lines rather than one empty line. The text "a\nb" stores two
    // lines.
    if (!text.isEmpty()) {
        for (const QString& line : text.split('\n')) {
            lines.push_back(fromQt(line));
        }
    }
    scripts[static_cast<size_t>(m_shown)].lines = std::move(lines);
}

void TCustomizeScriptsFrame::showSelected() {
    const auto& scripts = m_form.flow().ConvertInfo().Scripts();
    const int index = cmbScripts->currentIndex();
    if (index < 0 || index >= static_cast<int>(scripts.size())) {
        // With no valid entry, the editor is emptied and m_shown is -1, so storeScript writes
        // nothing.
        m_shown = -1;
        txtSQLCommand->clear();
        return;
    }
    QStringList lines;
    for (const auto& line : scripts[static_cast<size_t>(index)].lines) {
        lines << toQt(line);
    }
    // m_shown is set before the text, so a later store goes to the script now shown.
    m_shown = index;
    txtSQLCommand->setPlainText(lines.join('\n'));
}

}  // namespace tessel::wizard
