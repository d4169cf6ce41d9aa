#include "UpdateWindow.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "Dialogs.h"

namespace tessel::wizard {

TUpdateWindow::TUpdateWindow(QWidget* parent, const std::vector<std::string>& lines) : QDialog(parent) {
    setWindowTitle("Update");
    txtUpdate = new QPlainTextEdit(this);
    txtUpdate->setReadOnly(true);
    txtUpdate->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    txtUpdate->setBackgroundRole(QPalette::Window);
    txtUpdate->viewport()->setBackgroundRole(QPalette::Window);
    txtUpdate->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QStringList text;
    for (const auto& line : lines) {
        text << toQt(line);
    }
    txtUpdate->setPlainText(text.join('\n'));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(txtUpdate);
    // Two thirds of the screen each way, fixed.
    const QScreen* screen =
        parent != nullptr && parent->screen() != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
    const QSize size = screen->size() / 3 * 2;
    setFixedSize(size);
}

void ShowUpdate(QWidget* parent, const std::vector<std::string>& lines, UpdateCheckMode mode) {
    if (mode == UpdateCheckMode::Interactive) {
        TUpdateWindow window(parent, lines);
        const QRect screen = window.screen()->geometry();
        window.move(screen.center() - window.rect().center());
        window.exec();
        return;
    }
    // Not modal: it is deleted when the user closes it, or with the main window.
    auto* window = new TUpdateWindow(parent, lines);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->move(0, 0);
    window->show();
}

}  // namespace tessel::wizard
