#include <QGridLayout>
#include <QVBoxLayout>

#include "MainForm.h"
#include "TextSchemaForm.h"

namespace tessel::wizard {

QLabel* pageTitle(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

QLabel* wrappedLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

namespace {

QFrame* separator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace

TWelcomeFrame::TWelcomeFrame(TMainForm& form) : QWidget(form.Panel1), m_form(form) {
    txtScriptName = new QLineEdit(this);
    // Alt+B belongs to Back.
    btnBrowse = new QPushButton("B&rowse...", this);
    btnLoadScript = new QPushButton("&Load script", this);
    lblScriptLoaded = new QLabel("Script loaded successfully.", this);
    lblScriptLoaded->setVisible(false);
    btnSchema = new QPushButton("&Schema...", this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pageTitle("Welcome to the Tessel Wizard!", this));
    layout->addWidget(
        wrappedLabel("This wizard will guide you through the steps required to create an new "
                     "InterBase database from a given MS SQL database.",
                     this));
    layout->addWidget(new QLabel("Click Next to begin.", this));
    layout->addWidget(separator(this));
    layout->addWidget(
        wrappedLabel("If you have already run this wizard, you can select a script file (saved by "
                     "clicking on Save scripts in the last step) to reload all options and "
                     "customizations:",
                     this));
    auto* load = new QGridLayout;
    load->addWidget(txtScriptName, 0, 0);
    load->addWidget(btnBrowse, 0, 1);
    load->addWidget(lblScriptLoaded, 1, 0);
    load->addWidget(btnLoadScript, 1, 1);
    layout->addLayout(load);
    layout->addWidget(separator(this));
    layout->addWidget(
        wrappedLabel("You can also use a text file as the data source.\nPress Schema to build a "
                     "schema.ini file if you do not have one defined.",
                     this));
    auto* schemaRow = new QHBoxLayout;
    schemaRow->addStretch(1);
    schemaRow->addWidget(btnSchema);
    layout->addLayout(schemaRow);
    layout->addStretch(1);

    connect(btnLoadScript, &QPushButton::clicked, this, [this] { loadScript(); });
    // Finish hands the described file's folder to the source page.
    connect(btnSchema, &QPushButton::clicked, this, [this] {
        TTextForm schemaWizard(&m_form, m_form.dialogs());
        if (schemaWizard.exec() == QDialog::Accepted) {
            m_form.sourcePage->setConnectionString(schemaWizard.sourceConnectionText());
        }
    });
    connect(btnBrowse, &QPushButton::clicked, this, [this] {
        const QString file = m_form.dialogs().fileName(
            this, {false, "Open Script File", "SQL Files (*.sql);;Text Files (*.txt *.log);;All Files (*)", "sql"});
        if (file.isEmpty()) {
            return;
        }
        txtScriptName->setText(file);
        loadScript();
    });
}

void TWelcomeFrame::loadScript() {
    m_form.guarded([this] {
        m_form.flow().LoadWizardScript(fromQt(txtScriptName->text()));
        lblScriptLoaded->setVisible(true);
    });
}

}  // namespace tessel::wizard
