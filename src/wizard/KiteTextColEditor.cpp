#include "KiteTextColEditor.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace tessel::wizard {

namespace {

// Content coordinates: the text starts 4 pixels in, boundary i stands 2 pixels left of character i, and the
// whole content is shown 2 pixels in from the viewport's corner.
constexpr int kTextOffset = 4;
constexpr int kLineOffset = 2;
constexpr int kMargin = 2;

QFont editorFont() {
    if (QFontDatabase::hasFamily("Courier New")) {
        return QFont("Courier New", 10);
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(10);
    return font;
}

int charWidthOf(const QFontMetrics& metrics) {
    return metrics.horizontalAdvance('W') + 2;
}

int lineHeightOf(const QFontMetrics& metrics) {
    return metrics.boundingRect("Wj").height();
}

}  // namespace

const QColor TKiteTextColEditor::Palette[kPaletteSize] = {
    QColor(0, 0, 0),   QColor(0, 0, 255),   QColor(0, 128, 0),   QColor(255, 0, 0),   QColor(255, 0, 255),
    QColor(0, 255, 0), QColor(128, 0, 128), QColor(0, 128, 128), QColor(255, 255, 0),
};

TKiteTextColEditor::TKiteTextColEditor(QWidget* parent) : QAbstractScrollArea(parent) {
    setFont(editorFont());
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    viewport()->setAutoFillBackground(true);
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(palette);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    resize(200, 160);
}

void TKiteTextColEditor::SetLines(const QStringList& lines) {
    m_lines = lines;
    m_characters.clear();
    m_maxLineLength = 0;
    for (const QString& line : m_lines) {
        m_characters.push_back(line.toUcs4());
        m_maxLineLength = std::max(m_maxLineLength, static_cast<int>(m_characters.back().size()));
    }
    m_caret = std::min(m_caret, m_maxLineLength);
    updateScrollRanges();
    viewport()->update();
}

void TKiteTextColEditor::Clear() {
    m_columnLines.clear();
    SetLines({});
}

void TKiteTextColEditor::AddColumnLine(int position, const QColor& color) {
    m_columnLines.push_back({position, color});
    viewport()->update();
}

bool TKiteTextColEditor::RemoveColumnLineAt(int position) {
    auto it = std::find_if(m_columnLines.begin(), m_columnLines.end(),
                           [position](const TColumnLine& line) { return line.Position == position; });
    if (it == m_columnLines.end()) {
        return false;
    }
    m_columnLines.erase(it);
    viewport()->update();
    return true;
}

void TKiteTextColEditor::SortColumnLines() {
    std::stable_sort(m_columnLines.begin(), m_columnLines.end(),
                     [](const TColumnLine& a, const TColumnLine& b) { return a.Position < b.Position; });
}

void TKiteTextColEditor::updateScrollRanges() {
    const QFontMetrics metrics(font());
    const int contentWidth = m_maxLineLength * charWidthOf(metrics) + 4 + 2 * kMargin;
    const int contentHeight = static_cast<int>(m_lines.size()) * lineHeightOf(metrics) + 8 + 2 * kMargin;
    const QSize view = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, contentWidth - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    horizontalScrollBar()->setSingleStep(charWidthOf(metrics));
    verticalScrollBar()->setRange(0, std::max(0, contentHeight - view.height()));
    verticalScrollBar()->setPageStep(view.height());
    verticalScrollBar()->setSingleStep(lineHeightOf(metrics));
}

void TKiteTextColEditor::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRanges();
}

void TKiteTextColEditor::paintEvent(QPaintEvent*) {
    const QFontMetrics metrics(font());
    m_charWidth = charWidthOf(metrics);
    m_lineHeight = lineHeightOf(metrics);
    const int cw = m_charWidth;
    const int lh = m_lineHeight;

    QPainter painter(viewport());
    const int dx = kMargin - horizontalScrollBar()->value();
    const int dy = kMargin - verticalScrollBar()->value();
    painter.translate(dx, dy);
    const QRect visible = viewport()->rect().translated(-dx, -dy);
    const int bottom = static_cast<int>(m_lines.size()) * lh + 8;
    auto lineX = [cw](int position) { return position * cw + kLineOffset; };

    if (hasFocus()) {
        QColor band = palette().color(QPalette::Highlight);
        band.setAlpha(70);
        painter.fillRect(QRect(lineX(m_caret) - 2, kTextOffset, 5, std::max(bottom, visible.bottom()) - kTextOffset),
                         band);
    }

    // Only the cells in view: a line may be far wider than the control.
    painter.setPen(Qt::black);
    const int firstRow = std::max(0, (visible.top() - kTextOffset) / std::max(lh, 1));
    const int lastRow =
        std::min(static_cast<int>(m_lines.size()) - 1, (visible.bottom() - kTextOffset) / std::max(lh, 1));
    const int firstCol = std::max(0, (visible.left() - kTextOffset) / std::max(cw, 1));
    const int lastCol = (visible.right() - kTextOffset) / std::max(cw, 1);
    for (int r = firstRow; r <= lastRow; ++r) {
        const QList<uint>& cells = m_characters[static_cast<size_t>(r)];
        const int end = std::min(static_cast<int>(cells.size()) - 1, lastCol);
        for (int k = firstCol; k <= end; ++k) {
            const char32_t c = cells[k];
            if (c < 0x20 || c == 0x7F) {
                continue;  // a tab or another control character takes its cell and shows nothing
            }
            const QRect cell(kTextOffset + k * cw, kTextOffset + r * lh, cw - 2, lh);
            // The cell clips a glyph wider than it, so every character keeps its own column.
            painter.drawText(cell, Qt::AlignHCenter | Qt::AlignTop, QString::fromUcs4(&c, 1));
        }
    }

    painter.setPen(GridColor);
    const int firstLine = std::max(0, (visible.left() - kLineOffset) / std::max(cw, 1));
    const int lastLine = std::min(m_maxLineLength, (visible.right() - kLineOffset) / std::max(cw, 1) + 1);
    for (int i = firstLine; i <= lastLine; ++i) {
        painter.drawLine(lineX(i), kTextOffset, lineX(i), bottom);
    }
    for (const TColumnLine& line : m_columnLines) {
        painter.setPen(line.Color);
        painter.drawLine(lineX(line.Position), kTextOffset, lineX(line.Position), bottom);
    }
}

void TKiteTextColEditor::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || event->modifiers() != Qt::NoModifier) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    if (m_charWidth == 0) {
        return;  // not painted yet: no cells to hit
    }
    const int x = horizontalScrollBar()->value() + static_cast<int>(event->position().x());
    if (x < 0) {
        return;
    }
    const int position = x / m_charWidth;
    m_caret = position;
    toggleAt(position);
}

void TKiteTextColEditor::toggleAt(int position) {
    if (RemoveColumnLineAt(position)) {
        return;
    }
    if (CycleColors) {
        AddColumnLine(position, Palette[NextColorIndex]);
        NextColorIndex = (NextColorIndex + 1) % kPaletteSize;
    } else {
        AddColumnLine(position, Qt::black);
    }
}

void TKiteTextColEditor::keyPressEvent(QKeyEvent* event) {
    const int step = event->modifiers() & Qt::ControlModifier ? 10 : 1;
    switch (event->key()) {
        case Qt::Key_Left:
            moveCaret(m_caret - step);
            return;
        case Qt::Key_Right:
            moveCaret(m_caret + step);
            return;
        case Qt::Key_Home:
            moveCaret(0);
            return;
        case Qt::Key_End:
            moveCaret(m_maxLineLength);
            return;
        case Qt::Key_Space:
            toggleAt(m_caret);
            return;
        default:
            QAbstractScrollArea::keyPressEvent(event);
    }
}

void TKiteTextColEditor::moveCaret(int position) {
    m_caret = std::clamp(position, 0, m_maxLineLength);
    // Keep the caret in view.
    const int cw = charWidthOf(QFontMetrics(font()));
    const int x = m_caret * cw + kLineOffset + kMargin;
    QScrollBar* bar = horizontalScrollBar();
    const int width = viewport()->width();
    if (x - bar->value() < cw) {
        bar->setValue(x - cw);
    } else if (x - bar->value() > width - cw) {
        bar->setValue(x - width + cw);
    }
    viewport()->update();
}

void TKiteTextColEditor::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void TKiteTextColEditor::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

}  // namespace tessel::wizard
