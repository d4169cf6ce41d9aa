#pragma once

// Shared by the tests that drive the wizard's pages on the offscreen platform: dialogs that answer by
// themselves, a shown window over a private configuration folder, Next as a user clicks it, and a SQLite source
// made from a script with the engine's own shell.

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "wizard/Dialogs.h"
#include "wizard/MainForm.h"

namespace tessel::wizard {

// Records every message box and answers every question with Yes (or No where a test says so); no file is
// ever chosen.
struct Answers {
    QStringList messages;
    bool yes = true;
    TDialogs dialogs() {
        TDialogs d;
        d.message = [this](QWidget*, QMessageBox::Icon, const QString& text, QMessageBox::StandardButtons b) {
            messages << text;
            if (b & QMessageBox::Yes) {
                return yes ? QMessageBox::Yes : QMessageBox::No;
            }
            return QMessageBox::Ok;
        };
        d.fileName = [](QWidget*, const TFileDialogRequest&) { return QString(); };
        return d;
    }
};

// The wizard window, shown, with its configuration and program folders inside `dir` and its dialogs answered
// by `answers`.
inline std::unique_ptr<TMainForm> newShownForm(const QTemporaryDir& dir, Answers& answers) {
    auto form = std::make_unique<TMainForm>(
        TDefaultSourceFolders{dir.filePath("config/tessel").toStdString(), dir.filePath("program").toStdString()},
        answers.dialogs(), false);
    form->show();
    return form;
}

// Next, clicked as a user clicks it: the test fails when the button is disabled.
inline void clickNext(TMainForm& form) {
    QVERIFY(form.btnNext->isEnabled());
    QTest::mouseClick(form.btnNext, Qt::LeftButton);
}

inline bool makeSqlite(const QString& file, const std::string& script) {
    const std::string scriptFile = file.toStdString() + ".sql";
    std::ofstream(scriptFile) << script;
    const std::string command = "sqlite3 '" + file.toStdString() + "' < '" + scriptFile + "'";
    return std::system(command.c_str()) == 0;
}

}  // namespace tessel::wizard
