#include "Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

#include "PreflightDialog.h"
#include "WizFlowUnit.h"

namespace tessel::wizard {

QString toQt(const std::string& text) {
    return QString::fromStdString(text);
}

std::string fromQt(const QString& text) {
    return text.toStdString();
}

TWaitCursor::TWaitCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

TWaitCursor::~TWaitCursor() {
    QApplication::restoreOverrideCursor();
}

namespace {

constexpr const char* kRecentFolderKey = "dialogs/recentFolder";

QSettings userSettings() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, "tessel", "wizard");
}

}  // namespace

QString TRecentFolder::folder() {
    const QString folder = userSettings().value(kRecentFolderKey).toString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void TRecentFolder::remember(const QString& chosen) {
    if (chosen.isEmpty()) {
        return;
    }
    const QFileInfo info(chosen);
    userSettings().setValue(kRecentFolderKey, info.isDir() ? info.absoluteFilePath() : info.absolutePath());
}

QString TRecentFolder::startFolder(const QString& start) {
    if (!start.isEmpty()) {
        const QFileInfo info(start);
        if (info.isDir()) {
            return info.absoluteFilePath();
        }
        if (QFileInfo(info.absolutePath()).isDir()) {
            return info.absolutePath();
        }
    }
    return folder();
}

TDialogs TDialogs::standard() {
    TDialogs dialogs;
    dialogs.message = [](QWidget* parent, QMessageBox::Icon icon, const QString& text,
                         QMessageBox::StandardButtons buttons) {
        QMessageBox box(icon, kWizardTitle, text, buttons, parent);
        // Messages carry names from sources and script files: shown as they are, never read as markup.
        box.setTextFormat(Qt::PlainText);
        return static_cast<QMessageBox::StandardButton>(box.exec());
    };
    dialogs.fileName = [](QWidget* parent, const TFileDialogRequest& request) {
        QFileDialog dialog(parent, request.title, TRecentFolder::startFolder(request.start), request.filter);
        dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(request.defaultSuffix);
        if (QFileInfo(request.start).isFile()) {
            dialog.selectFile(QFileInfo(request.start).fileName());
        }
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return QString();
        }
        const QString chosen = dialog.selectedFiles().constFirst();
        TRecentFolder::remember(chosen);
        return chosen;
    };
    dialogs.folderName = [](QWidget* parent, const QString& title, const QString& start) {
        const QString chosen = QFileDialog::getExistingDirectory(parent, title, TRecentFolder::startFolder(start));
        TRecentFolder::remember(chosen);
        return chosen;
    };
    dialogs.preflight = ShowPreflightDialog;
    return dialogs;
}

void TDialogs::showError(QWidget* parent, const std::string& message) const {
    this->message(parent, QMessageBox::Critical, toQt(ErrorBoxText(message)), QMessageBox::Ok);
}

bool TDialogs::askYesNo(QWidget* parent, const std::string& question) const {
    return message(parent, QMessageBox::Question, toQt(question), QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

void TDialogs::showInformation(QWidget* parent, const std::string& text) const {
    message(parent, QMessageBox::Information, toQt(text), QMessageBox::Ok);
}

}  // namespace tessel::wizard
