#pragma once

// Shared by the tests that drive the wizard's pages on the offscreen platform: dialogs that answer by
// themselves, and a SQLite source made from a script with the engine's own shell.

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <cstdlib>
#include <fstream>
#include <string>

#include "wizard/Dialogs.h"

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

inline bool makeSqlite(const QString& file, const std::string& script) {
    const std::string scriptFile = file.toStdString() + ".sql";
    std::ofstream(scriptFile) << script;
    const std::string command = "sqlite3 '" + file.toStdString() + "' < '" + scriptFile + "'";
    return std::system(command.c_str()) == 0;
}

}  // namespace tessel::wizard
