#include <QHBoxLayout>
#include <QVBoxLayout>

#include "MainForm.h"

namespace tessel::wizard {

TSelectSourceFrame::TSelectSourceFrame(TMainForm& form) : QWidget(form.Panel1), m_form(form) {
    txtConnection = new QPlainTextEdit(this);
    txtConnection->setTabChangesFocus(true);
    btnSaveDefault = new QPushButton("Save as &default", this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pageTitle("Select Source Database", this));
    layout->addWidget(
        wrappedLabel("Type the connection text of the source database: key=value pairs, separated "
                     "by \";\" or one per line (for example Driver={SQLite3};Database=/data/shop.db).",
                     this));
    layout->addWidget(txtConnection, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(btnSaveDefault);
    layout->addLayout(row);

    connect(btnSaveDefault, &QPushButton::clicked, this, [this] {
        m_form.guarded([this] {
            std::vector<std::string> lines;
            for (const QString& line : txtConnection->toPlainText().split('\n')) {
                lines.push_back(fromQt(line));
            }
            m_form.flow().SaveDefaultSource(lines);
        });
    });
}

std::string TSelectSourceFrame::connectionString() const {
    return fromQt(txtConnection->toPlainText());
}

void TSelectSourceFrame::setConnectionString(const std::string& text) {
    txtConnection->setPlainText(toQt(text));
}

}  // namespace tessel::wizard
