#pragma once

#include <QWidget>

namespace tessel::wizard {

// The branding side panel: the product texts and a logo of tiles, drawn in the platform's font.
class TBrandPanel : public QWidget {
  public:
    explicit TBrandPanel(QWidget* parent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QFont titleFont() const;
};

}  // namespace tessel::wizard
