#pragma once

// TKiteTextColEditor: the first lines of a fixed-width text file on a character grid, where the user marks
// column boundaries by clicking between characters (or with the arrow keys and Space). Every character takes
// one full cell whatever its glyph's width, so the grid lines stand where the file's columns are.

#include <QAbstractScrollArea>
#include <QColor>
#include <QStringList>
#include <vector>

namespace tessel::wizard {

// One column boundary: Position 0 is the left edge of the first character, n the edge after the n-th.
struct TColumnLine {
    int Position = 0;
    QColor Color;
};

class TKiteTextColEditor : public QAbstractScrollArea {
  public:
    static constexpr int kPaletteSize = 9;
    // The colours of clicked boundaries, in turn.
    static const QColor Palette[kPaletteSize];

    explicit TKiteTextColEditor(QWidget* parent = nullptr);

    const QStringList& Lines() const { return m_lines; }
    void SetLines(const QStringList& lines);
    // Empties the lines and the boundaries.
    void Clear();

    // Appends a boundary (another one at the same position is not looked for).
    void AddColumnLine(int position, const QColor& color);
    // Removes the first boundary at the position; true when there was one.
    bool RemoveColumnLineAt(int position);
    int ColumnLineCount() const { return static_cast<int>(m_columnLines.size()); }
    const TColumnLine& ColumnLine(int index) const { return m_columnLines.at(static_cast<size_t>(index)); }
    void SortColumnLines();

    // Characters of the longest line; 0 for no lines.
    int MaxLineLength() const { return m_maxLineLength; }
    // Pixels of one character cell and of one line, from the font at the last paint; 0 before the first.
    int CharWidth() const { return m_charWidth; }
    int LineHeight() const { return m_lineHeight; }

    QColor GridColor{192, 192, 192};
    bool CycleColors = true;
    int NextColorIndex = 0;

    // The keyboard caret: the boundary position Space toggles.
    int CaretPosition() const { return m_caret; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    // Adds a boundary at the position with the next palette colour, or removes the one there.
    void toggleAt(int position);
    void moveCaret(int position);
    void updateScrollRanges();

    QStringList m_lines;
    std::vector<QList<uint>> m_characters;  // the code points of each line, one cell each
    std::vector<TColumnLine> m_columnLines;
    int m_maxLineLength = 0;
    int m_charWidth = 0;
    int m_lineHeight = 0;
    int m_caret = 0;
};

}  // namespace tessel::wizard
