#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ConnectionDialog.h"
#include "DropTarget.h"
#include "MainForm.h"
#include "SourceDrops.h"
#include "core/Strings.h"

namespace tessel::wizard {

namespace {

// A SQL Server connection with neutral values: what the editor shows until a default is saved.
const char* const kSampleConnection =
    "Provider=SQLOLEDB.1;Password=your password;\n"
    "Persist Security Info=True;User ID=your user name;\n"
    "Initial Catalog=Northwind;\n"
    "Data Source=your server";

}  // namespace

TSelectSourceFrame::TSelectSourceFrame(TMainForm& form) : QWidget(form.Panel1), m_form(form) {
    txtConnectionString = new QPlainTextEdit(kSampleConnection, this);
    txtConnectionString->setTabChangesFocus(true);
    txtConnectionString->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    btnSaveAsDefault = new QPushButton("Save as default", this);
    // Alt+B belongs to Back.
    btnBuild = new QPushButton("B&uild...", this);

    auto* prompt =
        wrappedLabel("Select the &source database you wish to use to create a new InterBase database:", this);
    prompt->setBuddy(txtConnectionString);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pageTitle("Select Source Database", this));
    layout->addWidget(prompt);
    layout->addWidget(txtConnectionString, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(btnSaveAsDefault);
    row->addWidget(btnBuild);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addWidget(
        wrappedLabel("Hint: you can drop MDB, MDW, CSV or TXT files (or SQLite and ACCDB files) on the "
                     "text area above to set them up/load their info.",
                     this));

    new TDropTargetManager(txtConnectionString->viewport(),
                           [this](const std::vector<std::string>& files) { FilesDropped(files); });
    connect(btnSaveAsDefault, &QPushButton::clicked, this, &TSelectSourceFrame::btnSaveAsDefaultClick);
    connect(btnBuild, &QPushButton::clicked, this, &TSelectSourceFrame::btnBuildClick);
}

std::vector<std::string> TSelectSourceFrame::lines() const {
    std::vector<std::string> result;
    for (const QString& line : txtConnectionString->toPlainText().split('\n')) {
        result.push_back(fromQt(line));
    }
    return result;
}

void TSelectSourceFrame::FilesDropped(const std::vector<std::string>& files) {
    if (auto replaced = droppedSourceLines(lines(), files)) {
        setConnectionString(join(*replaced, "\n"));
    }
}

void TSelectSourceFrame::btnBuildClick() {
    m_form.guarded([this] {
        std::string text = connectionString();
        if (BuildConnectionString(this, m_form.dialogs(), text)) {
            setConnectionString(text);
        }
    });
}

void TSelectSourceFrame::btnSaveAsDefaultClick() {
    m_form.guarded([this] { m_form.flow().SaveDefaultSource(lines()); });
}

std::string TSelectSourceFrame::connectionString() const {
    return fromQt(txtConnectionString->toPlainText());
}

void TSelectSourceFrame::setConnectionString(const std::string& text) {
    txtConnectionString->setPlainText(toQt(text));
}

}  // namespace tessel::wizard
