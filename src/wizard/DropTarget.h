#pragma once

// TDropTargetManager: makes one widget accept files dragged from a file manager, and turns a drop into a
// list of local file names sorted without regard to case. Text drags are refused (the no-drop cursor), so
// that the editors it watches keep their own text.

#include <QObject>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

namespace tessel::wizard {

class TDropTargetManager : public QObject {
  public:
    using TFilesDroppedEvent = std::function<void(const std::vector<std::string>& files)>;

    // Watches target (the viewport of a scrolling widget, where drops land); owned by the target.
    TDropTargetManager(QWidget* target, TFilesDroppedEvent onFilesDropped);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    TFilesDroppedEvent m_onFilesDropped;
};

}  // namespace tessel::wizard
