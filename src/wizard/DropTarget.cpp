#include "DropTarget.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "Dialogs.h"
#include "SourceDrops.h"

namespace tessel::wizard {

namespace {

std::vector<std::string> localFiles(const QMimeData* data) {
    std::vector<std::string> files;
    if (data == nullptr || !data->hasUrls()) {
        return files;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            files.push_back(fromQt(url.toLocalFile()));
        }
    }
    return files;
}

}  // namespace

TDropTargetManager::TDropTargetManager(QWidget* target, TFilesDroppedEvent onFilesDropped)
    : QObject(target), m_onFilesDropped(std::move(onFilesDropped)) {
    target->setAcceptDrops(true);
    target->installEventFilter(this);
}

bool TDropTargetManager::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (localFiles(drag->mimeData()).empty()) {
                drag->ignore();
            } else {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            auto files = localFiles(drop->mimeData());
            if (files.empty()) {
                drop->ignore();
                return true;
            }
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            if (m_onFilesDropped) {
                m_onFilesDropped(sortedDropNames(std::move(files)));
            }
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
    }
}

}  // namespace tessel::wizard
