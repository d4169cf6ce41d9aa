#include "BrandPanel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tessel::wizard {

namespace {

const char* const kTitle = "InterBase";
const char* const kSubtitle = "The Open Source Database";
const char* const kUpdates = "Click above for updates";

}  // namespace

TBrandPanel::TBrandPanel(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setCursor(Qt::PointingHandCursor);
}

void TBrandPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick) {
        OnClick();
    }
}

QFont TBrandPanel::titleFont() const {
    QFont f = font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.5);
    return f;
}

QSize TBrandPanel::sizeHint() const {
    const QFontMetrics small(font());
    const QFontMetrics big(titleFont());
    const int textWidth = std::max({big.horizontalAdvance(kTitle) + 8, small.horizontalAdvance(kSubtitle) + 18,
                                    small.horizontalAdvance(kUpdates) + 8});
    const int width = std::max(textWidth + 8, small.averageCharWidth() * 24);
    return {width, big.height() + 3 * small.height() + width};
}

void TBrandPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), palette().window());
    const QFontMetrics small(font());
    const QFontMetrics big(titleFont());

    p.setPen(palette().windowText().color());
    p.setFont(titleFont());
    const int titleTop = small.height() / 2;
    p.drawText(QPoint(8, titleTop + big.ascent()), kTitle);
    p.setFont(font());
    const int subtitleTop = titleTop + big.height() + 2;
    p.drawText(QPoint(18, subtitleTop + small.ascent()), kSubtitle);
    const int updatesTop = height() - small.height() - small.height() / 2;
    p.drawText(QPoint(8, updatesTop + small.ascent()), kUpdates);

    // The logo: a tessellation of rhombi in three shades, centred in the room between the texts.
    const int top = subtitleTop + small.height() * 2;
    const int bottom = updatesTop - small.height();
    const int side = std::min(width() - 24, bottom - top);
    if (side < 24) {
        return;
    }
    const QPointF centre(width() / 2.0, (top + bottom) / 2.0);
    const double r = side / 2.0;
    const QColor shades[3] = {QColor(0xc0, 0x39, 0x2b), QColor(0xe6, 0x7e, 0x22), QColor(0x8e, 0x2a, 0x1f)};
    // A hexagon cut into three rhombi (top, left, right), drawn as a cube seen from a corner.
    const double h = r * 0.866;
    const QPointF c = centre;
    const QPointF top1(c.x(), c.y() - r), upperRight(c.x() + h, c.y() - r / 2), lowerRight(c.x() + h, c.y() + r / 2),
        bottom1(c.x(), c.y() + r), lowerLeft(c.x() - h, c.y() + r / 2), upperLeft(c.x() - h, c.y() - r / 2);
    const QPolygonF topFace({c, upperLeft, top1, upperRight});
    const QPolygonF leftFace({c, upperLeft, lowerLeft, bottom1});
    const QPolygonF rightFace({c, upperRight, lowerRight, bottom1});
    p.setPen(QPen(palette().window().color(), std::max(2.0, r / 20)));
    p.setBrush(shades[1]);
    p.drawPolygon(topFace);
    p.setBrush(shades[0]);
    p.drawPolygon(leftFace);
    p.setBrush(shades[2]);
    p.drawPolygon(rightFace);
}

}  // namespace tessel::wizard
