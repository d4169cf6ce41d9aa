#include <QDir>
#include <QGridLayout>
#include <QVBoxLayout>

#include "MainForm.h"

namespace tessel::wizard {

std::string exampleDatabasePath() {
    return fromQt(QDir::home().filePath("tessel/example.fdb"));
}

namespace {

std::string withExtension(const std::string& path, const std::string& extension) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? path.substr(0, dot) : path) + extension;
}

}  // namespace

TSelectIBFrame::TSelectIBFrame(TMainForm& form) : QWidget(form.Panel1), m_form(form) {
    const std::string example = exampleDatabasePath();
    auto* lblSelectIB = new QLabel("Select the &InterBase database you want to create:", this);
    txtIB = new QLineEdit(toQt(example), this);
    lblSelectIB->setBuddy(txtIB);
    btnBrowseIB = new QPushButton("Browse...", this);
    // Unticked until the flow sets it: an existing database is replaced only when the user asks for it.
    chkDeleteExisting = new QCheckBox("Delete the existing database (if any).", this);
    chkUseExisting = new QCheckBox("&Use existing.", this);
    // Alt+U belongs to "Use existing".
    auto* lblIBUserName = new QLabel("What is your u&ser name?", this);
    txtIBUserName = new QLineEdit(kDefaultUserName, this);
    lblIBUserName->setBuddy(txtIBUserName);
    auto* lblPassword = new QLabel("What is your &password?", this);
    txtIBPassword = new QLineEdit(kDefaultPassword, this);
    txtIBPassword->setEchoMode(QLineEdit::Password);
    lblPassword->setBuddy(txtIBPassword);
    chkOutputFile = new QCheckBox("&Yes, I want to migrate the database to a file.", this);
    auto* lblOutputFileName = new QLabel("&File name:", this);
    txtOutputFile = new QLineEdit(toQt(withExtension(example, ".sql")), this);
    lblOutputFileName->setBuddy(txtOutputFile);
    btnBrowseOutputFile = new QPushButton("Browse...", this);
    btnTest = new QPushButton("&Test", this);
    btnTest->setToolTip("Check the target now: its folder, what is there already, the server and the login.");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pageTitle("Select InterBase Database", this));
    layout->addWidget(lblSelectIB);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(txtIB, 1);
    pathRow->addWidget(btnBrowseIB);
    layout->addLayout(pathRow);
    auto* existing = new QHBoxLayout;
    existing->addWidget(chkDeleteExisting);
    existing->addWidget(chkUseExisting);
    existing->addStretch(1);
    layout->addLayout(existing);
    auto* credentials = new QGridLayout;
    credentials->addWidget(lblIBUserName, 0, 0);
    credentials->addWidget(txtIBUserName, 0, 1);
    credentials->addWidget(lblPassword, 1, 0);
    credentials->addWidget(txtIBPassword, 1, 1);
    layout->addLayout(credentials);
    layout->addWidget(
        wrappedLabel("The default values for your user name and password are those found in the "
                     "InterBase documentation.",
                     this));
    layout->addSpacing(QFontMetrics(font()).lineSpacing() / 2);
    layout->addWidget(
        wrappedLabel("Optionally, you can save all the information to a file, instead of creating an "
                     "InterBase database.",
                     this));
    layout->addWidget(chkOutputFile);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(lblOutputFileName);
    fileRow->addWidget(txtOutputFile, 1);
    fileRow->addWidget(btnBrowseOutputFile);
    layout->addLayout(fileRow);
    layout->addStretch(1);
    auto* testRow = new QHBoxLayout;
    testRow->addStretch(1);
    testRow->addWidget(btnTest);
    layout->addLayout(testRow);
    applyOutputSwitch();

    connect(chkOutputFile, &QCheckBox::toggled, this, [this] { applyOutputSwitch(); });
    // What the run would do with the target, told now rather than after the options and scripts pages.
    connect(btnTest, &QPushButton::clicked, this,
            [this] { m_form.guarded([this] { m_form.dialogs().showInformation(this, m_form.flow().TestTarget()); }); });
    connect(btnBrowseIB, &QPushButton::clicked, this, [this] {
        const QString file = m_form.dialogs().fileName(
            this, {true, "Select InterBase Database", "Firebird Databases (*.fdb *.gdb);;All Files (*)", "fdb"});
        if (!file.isEmpty()) {
            txtIB->setText(file);
        }
    });
    connect(btnBrowseOutputFile, &QPushButton::clicked, this, [this] {
        const QString file = m_form.dialogs().fileName(
            this, {true, "Select Output File", "Script Files (*.sql);;Text Files (*.txt);;All Files (*)", "sql"});
        if (!file.isEmpty()) {
            txtOutputFile->setText(file);
        }
    });
}

void TSelectIBFrame::applyOutputSwitch() {
    const bool toFile = chkOutputFile->isChecked();
    for (QWidget* w :
         std::initializer_list<QWidget*>{txtIB, btnBrowseIB, chkDeleteExisting, txtIBUserName, txtIBPassword}) {
        w->setEnabled(!toFile);
    }
    txtOutputFile->setEnabled(toFile);
    btnBrowseOutputFile->setEnabled(toFile);
}

std::string TSelectIBFrame::databasePath() const {
    return fromQt(txtIB->text());
}
bool TSelectIBFrame::outputToFile() const {
    return chkOutputFile->isChecked();
}
std::string TSelectIBFrame::outputFile() const {
    return fromQt(txtOutputFile->text());
}
bool TSelectIBFrame::deleteExisting() const {
    return chkDeleteExisting->isChecked();
}
bool TSelectIBFrame::useExisting() const {
    return chkUseExisting->isChecked();
}
std::string TSelectIBFrame::userName() const {
    return fromQt(txtIBUserName->text());
}
std::string TSelectIBFrame::password() const {
    return fromQt(txtIBPassword->text());
}
void TSelectIBFrame::setDatabasePath(const std::string& path) {
    txtIB->setText(toQt(path));
}
void TSelectIBFrame::setOutputToFile(bool on) {
    chkOutputFile->setChecked(on);
    applyOutputSwitch();
}
void TSelectIBFrame::setOutputFile(const std::string& path) {
    txtOutputFile->setText(toQt(path));
}
void TSelectIBFrame::setDeleteExisting(bool on) {
    chkDeleteExisting->setChecked(on);
}
void TSelectIBFrame::setUseExisting(bool on) {
    chkUseExisting->setChecked(on);
}

}  // namespace tessel::wizard
