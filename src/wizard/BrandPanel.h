#pragma once

#include <QWidget>
#include <functional>

namespace tessel::wizard {

// The branding side panel: the product texts and a logo of tiles, drawn in the platform's font.
// A click anywhere on it asks for updates (its text says so).
class TBrandPanel : public QWidget {
  public:
    explicit TBrandPanel(QWidget* parent);
    std::function<void()> OnClick;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QFont titleFont() const;
};

}  // namespace tessel::wizard
