#pragma once

// Every message box and file dialog of the wizard goes through one injectable set of functions, so that tests
// answer them without a person.

#include <QMessageBox>
#include <QString>
#include <functional>
#include <string>

#include "PreflightPrompt.h"

namespace tessel::wizard {

inline constexpr const char* kWizardTitle = "Tessel Wizard";

struct TFileDialogRequest {
    bool save = false;  // a save dialog (a file that does not exist yet may be chosen), else an open one
    QString title;
    QString filter;         // Qt's form: "SQL Files (*.sql);;All Files (*)"
    QString defaultSuffix;  // without the dot
    QString start = {};     // a file or folder to open near; empty: where the last file was chosen
};

// Where the wizard's file dialogs open: near the file a field already names, else in the folder of the last
// file or folder chosen, which the user's settings keep from one run to the next.
class TRecentFolder {
  public:
    // The folder of the last choice; empty when there was none or it is gone.
    static QString folder();
    // Keeps the folder of a chosen file, or a chosen folder itself.
    static void remember(const QString& chosen);
    // The folder a dialog opens in: start's own (start itself when it is a folder) when that exists, else the
    // folder of the last choice.
    static QString startFolder(const QString& start);
};

struct TDialogs {
    // A message box captioned with the application's title; returns the button pressed.
    std::function<QMessageBox::StandardButton(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                              QMessageBox::StandardButtons buttons)>
        message;
    // The full path the user picked, empty when the dialog was cancelled.
    std::function<QString(QWidget* parent, const TFileDialogRequest& request)> fileName;
    // An existing folder the user picked, starting at `start`; empty when cancelled.
    std::function<QString(QWidget* parent, const QString& title, const QString& start)> folderName;
    // The check's findings before the options page is left: true for Continue. Unset: the wizard goes on.
    std::function<bool(QWidget* parent, const TPreflightPrompt& prompt)> preflight;

    static TDialogs standard();

    // The standard error box: the application title, the error icon, OK, the full stop rule.
    void showError(QWidget* parent, const std::string& message) const;
    bool askYesNo(QWidget* parent, const std::string& question) const;
    void showInformation(QWidget* parent, const std::string& text) const;
};

// The wait cursor for as long as the object lives.
class TWaitCursor {
  public:
    TWaitCursor();
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

QString toQt(const std::string& text);
std::string fromQt(const QString& text);

}  // namespace tessel::wizard
