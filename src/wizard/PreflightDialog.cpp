/*
 * Builds a modal dialog that shows a preflight prompt's heading above its lines, one per row in a
 * read-only box, with Back and Continue buttons. Back rejects the dialog and Continue accepts it.
 * ShowPreflightDialog runs the dialog and turns acceptance into true.
 */
#include "PreflightDialog.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Dialogs.h"

namespace tessel::wizard {

TPreflightForm::TPreflightForm(QWidget* parent, const TPreflightPrompt& prompt) : QDialog(parent) {
    setWindowTitle(QString(kWizardTitle) + " - " + tr("Check before the migration"));
    auto* layout = new QVBoxLayout(this);
    lblHeading = new QLabel(toQt(prompt.heading), this);
    // Plain text, so no character in the heading is read as rich-text markup.
    lblHeading->setTextFormat(Qt::PlainText);
    lblHeading->setWordWrap(true);
    layout->addWidget(lblHeading);
    txtFindings = new QPlainTextEdit(this);
    txtFindings->setReadOnly(true);
    std::string text;
    for (const auto& line : prompt.lines) {
        text += line + "\n";
    }
    txtFindings->setPlainText(toQt(text));
    txtFindings->setMinimumSize(560, 240);
    // Stretch factor 1 gives the findings box whatever room the dialog gains when it is resized.
    layout->addWidget(txtFindings, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    btnBack = new QPushButton(tr("< &Back"), this);
    btnContinue = new QPushButton(tr("&Continue"), this);
    buttons->addWidget(btnBack);
    buttons->addWidget(btnContinue);
    layout->addLayout(buttons);
    (prompt.backIsDefault ? btnBack : btnContinue)->setDefault(true);
    connect(btnBack, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnContinue, &QPushButton::clicked, this, &QDialog::accept);
}

bool ShowPreflightDialog(QWidget* parent, const TPreflightPrompt& prompt) {
    TPreflightForm form(parent, prompt);
    return form.exec() == QDialog::Accepted;
}

}  // namespace tessel::wizard
