// The update check from the wizard window against a loopback HTTP server: a click on the side panel shows the
// update window, tells that there is none, or shows the HTTP error; the automatic check shows an update
// window without blocking, and nothing at all when there is no server.

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <fstream>

#include "update/LoopbackServer.h"
#include "wizard/MainForm.h"
#include "wizard/UpdateWindow.h"

using namespace tessel;
using namespace tessel::wizard;

namespace {

const std::string kList =
    "1.0\r\n2024.01.01.00.00\r\n1\r\n"
    "FERROX\r\nTessel Wizard\r\n2002.06.28.13.36\r\n2\r\nA newer build.\r\nGet it now.\r\n";
const std::string kListWithoutUs = "1.0\r\n2024.01.01.00.00\r\n1\r\nOTHER\r\nOther\r\n2030.1.1.0.0\r\n0\r\n";

const QString kExpected = "Update on Tessel Wizard [FERROX]\n\nLast update: 2002-06-28\n\nA newer build.\nGet it now.";

QList<TUpdateWindow*> updateWindows() {
    QList<TUpdateWindow*> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* window = dynamic_cast<TUpdateWindow*>(w); window != nullptr && window->isVisible()) {
            windows << window;
        }
    }
    return windows;
}

}  // namespace

class UpdateWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void clickOnTheSidePanelChecks();
    void automaticCheckShowsAnUpdateWithoutBlocking();
    void automaticCheckWithoutAServerShowsNothing();

  private:
    void pointTo(const std::string& address) {
        QDir().mkpath(m_dir.filePath("config/tessel"));
        std::ofstream(m_dir.filePath("config/tessel/check_here.txt").toStdString()) << address << "\n";
    }
    std::unique_ptr<TMainForm> newForm(bool automatic) {
        TDialogs d;
        d.message = [this](QWidget*, QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons) {
            m_messages << text;
            m_icons << icon;
            return QMessageBox::Ok;
        };
        d.fileName = [](QWidget*, const TFileDialogRequest&) { return QString(); };
        return std::make_unique<TMainForm>(TDefaultSourceFolders{m_dir.filePath("config/tessel").toStdString(),
                                                                 m_dir.filePath("program").toStdString()},
                                           d, automatic);
    }

    QTemporaryDir m_dir;
    QStringList m_messages;
    QList<QMessageBox::Icon> m_icons;
};

void UpdateWindowTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    qputenv("XDG_CONFIG_HOME", m_dir.filePath("config").toUtf8());
}

void UpdateWindowTest::clickOnTheSidePanelChecks() {
    testing::LoopbackServer server(kList);
    auto form = newForm(false);
    form->show();

    // An update: the modal window with the topic's text, centred, with the wait cursor gone.
    pointTo(server.url("/ibupdates.txt"));
    QString shown;
    bool modal = false;
    bool cursorGone = false;
    auto* timer = new QTimer(form.get());
    connect(timer, &QTimer::timeout, [&] {
        if (auto* window = dynamic_cast<TUpdateWindow*>(QApplication::activeModalWidget())) {
            shown = window->txtUpdate->toPlainText();
            modal = window->isModal();
            cursorGone = QApplication::overrideCursor() == nullptr;
            QCOMPARE(window->windowTitle(), QString("Update"));
            window->close();
        }
    });
    timer->start(10);
    QTest::mouseClick(form->PaintBox1, Qt::LeftButton);
    timer->stop();
    QCOMPARE(shown, kExpected);
    QVERIFY(modal && cursorGone);
    QVERIFY(m_messages.isEmpty());

    // No topic for us: the plain message.
    testing::LoopbackServer other(kListWithoutUs);
    pointTo(other.url("/ibupdates.txt"));
    QTest::mouseClick(form->PaintBox1, Qt::LeftButton);
    QCOMPARE(m_messages, QStringList{"No updates for FERROX."});
    QCOMPARE(m_icons.last(), QMessageBox::NoIcon);

    // A refused status: the HTTP error in the error box.
    pointTo(server.url("/missing"));
    QTest::mouseClick(form->PaintBox1, Qt::LeftButton);
    QCOMPARE(m_messages.last(), QString("Update HTTP Error\r\nStatus:404."));
    QCOMPARE(m_icons.last(), QMessageBox::Critical);
    QVERIFY(QApplication::overrideCursor() == nullptr);
    m_messages.clear();
    m_icons.clear();
}

void UpdateWindowTest::automaticCheckShowsAnUpdateWithoutBlocking() {
    testing::LoopbackServer server(kList);
    pointTo(server.url("/ibupdates.txt"));
    auto form = newForm(true);
    form->show();
    QTRY_VERIFY_WITH_TIMEOUT(form->automaticCheckDone(), 15000);
    QTRY_COMPARE(updateWindows().size(), 1);
    auto* window = updateWindows().first();
    QCOMPARE(window->txtUpdate->toPlainText(), kExpected);
    QVERIFY(!window->isModal());
    QCOMPARE(window->pos(), QPoint(0, 0));
    QCOMPARE(server.requests(), 1);
    // Once per start: showing the window again asks nothing more.
    form->hide();
    form->show();
    QTest::qWait(100);
    QCOMPARE(server.requests(), 1);
    window->close();  // deletes itself
    QTRY_COMPARE(updateWindows().size(), 0);
    QVERIFY(m_messages.isEmpty());
}

void UpdateWindowTest::automaticCheckWithoutAServerShowsNothing() {
    pointTo("http://127.0.0.1:" + std::to_string(testing::LoopbackServer::closedPort()) + "/ibupdates.txt");
    auto form = newForm(true);
    form->show();
    QTRY_VERIFY_WITH_TIMEOUT(form->automaticCheckDone(), 15000);
    QTest::qWait(50);
    QCOMPARE(updateWindows().size(), 0);
    QVERIFY(m_messages.isEmpty());
}

QTEST_MAIN(UpdateWindowTest)
#include "UpdateWindowTest.moc"
