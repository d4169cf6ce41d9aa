#include "Dialogs.h"

#include <QApplication>
#include <QFileDialog>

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

TDialogs TDialogs::standard() {
    TDialogs dialogs;
    dialogs.message = [](QWidget* parent, QMessageBox::Icon icon, const QString& text,
                         QMessageBox::StandardButtons buttons) {
        QMessageBox box(icon, kWizardTitle, text, buttons, parent);
        return static_cast<QMessageBox::StandardButton>(box.exec());
    };
    dialogs.fileName = [](QWidget* parent, const TFileDialogRequest& request) {
        QFileDialog dialog(parent, request.title, QString(), request.filter);
        dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(request.defaultSuffix);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return QString();
        }
        return dialog.selectedFiles().constFirst();
    };
    dialogs.folderName = [](QWidget* parent, const QString& title, const QString& start) {
        return QFileDialog::getExistingDirectory(parent, title, start);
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
