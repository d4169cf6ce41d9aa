#include "WizardChrome.h"

#include <QPainter>
#include <QPixmap>

namespace tessel::wizard {

QFrame* bevel(QFrame::Shape shape, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QHBoxLayout* wizardButtonRow(QWidget* parent, QPushButton*& back, QPushButton*& next, QPushButton*& cancel) {
    back = new QPushButton("< &Back", parent);
    next = new QPushButton("&Next >", parent);
    cancel = new QPushButton("Cancel", parent);
    next->setDefault(true);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addStretch(1);
    row->addWidget(back);
    row->addWidget(next);
    row->addSpacing(8);
    row->addWidget(cancel);
    return row;
}

QIcon wizardIcon() {
    QIcon icon;
    const QColor tiles[] = {QColor(0x2e, 0x6d, 0xb4), QColor(0xe0, 0x8a, 0x1e), QColor(0x3c, 0x9a, 0x5f),
                            QColor(0xc4, 0x3d, 0x3d)};
    for (int size : {16, 24, 32, 48, 64, 128}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal gap = size / 16.0;
        const qreal tile = (size - 3 * gap) / 2;
        for (int i = 0; i < 4; ++i) {
            const QRectF box(gap + (i % 2) * (tile + gap), gap + (i / 2) * (tile + gap), tile, tile);
            painter.setPen(Qt::NoPen);
            painter.setBrush(tiles[i]);
            painter.drawRoundedRect(box, tile / 6, tile / 6);
        }
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace tessel::wizard
