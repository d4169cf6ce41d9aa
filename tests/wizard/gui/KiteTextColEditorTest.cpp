// The fixed-width column editor on the offscreen platform: where clicks land, the colours boundaries take,
// the keyboard caret, and boundaries turned into widths.

#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QtTest>

#include "wizard/KiteTextColEditor.h"
#include "wizard/TextSchemaFlow.h"

using namespace tessel::wizard;

namespace {

// A press of the primary button at x (viewport pixels) on the text's first line.
void clickAt(TKiteTextColEditor& editor, int x, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QPointF at(x, 10);
    QMouseEvent press(QEvent::MouseButtonPress, at, editor.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      modifiers);
    QApplication::sendEvent(editor.viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, editor.viewport()->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, modifiers);
    QApplication::sendEvent(editor.viewport(), &release);
}

std::vector<int> positions(const TKiteTextColEditor& editor) {
    std::vector<int> out;
    for (int i = 0; i < editor.ColumnLineCount(); ++i) {
        out.push_back(editor.ColumnLine(i).Position);
    }
    return out;
}

// Where painting puts boundary i in the viewport: content x = i * CharWidth + 2, shown 2 pixels in.
int lineX(const TKiteTextColEditor& editor, int i) {
    return i * editor.CharWidth() + 4 - editor.horizontalScrollBar()->value();
}

}  // namespace

class KiteTextColEditorTest : public QObject {
    Q_OBJECT

  private slots:
    void clicksBeforeTheFirstPaintDoNothing();
    void aClickSelectsTheGridLineFrom4PixelsLeftToCharWidthLess4Right();
    void clicksToggleAndTakeThePaletteInTurn();
    void emptyLinesGiveOneGridLineAndNoScrolling();
    void wideAndNarrowCharactersTakeOneCellEach();
    void theKeyboardMovesTheCaretAndSpaceToggles();
    void sortedBoundariesGiveWidths();
};

void KiteTextColEditorTest::clicksBeforeTheFirstPaintDoNothing() {
    TKiteTextColEditor editor;
    editor.SetLines({"abcdef"});
    QCOMPARE(editor.CharWidth(), 0);
    clickAt(editor, 20);
    QCOMPARE(editor.ColumnLineCount(), 0);
    QCOMPARE(editor.NextColorIndex, 0);
}

void KiteTextColEditorTest::aClickSelectsTheGridLineFrom4PixelsLeftToCharWidthLess4Right() {
    TKiteTextColEditor editor;
    editor.resize(300, 120);
    QString longLine(120, QChar('x'));
    editor.SetLines({"abcdefghij", longLine});
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.viewport()->repaint();
    const int cw = editor.CharWidth();
    QVERIFY(cw > 4);
    QVERIFY(editor.LineHeight() > 0);
    QVERIFY(editor.horizontalScrollBar()->maximum() > 0);

    for (int scroll : {0, 5 * cw + 3}) {
        editor.horizontalScrollBar()->setValue(scroll);
        for (int i : {1, 9, 11}) {
            const int line = lineX(editor, i);
            // The first and last pixel that select line i, and the pixels just outside select its neighbours.
            const std::pair<int, int> cases[] = {
                {line - 4, i}, {line + cw - 5, i}, {line - 5, i - 1}, {line + cw - 4, i + 1}};
            for (auto [x, expected] : cases) {
                clickAt(editor, x);
                QCOMPARE(positions(editor), std::vector<int>{expected});
                clickAt(editor, x);
                QCOMPARE(editor.ColumnLineCount(), 0);
            }
        }
    }
    // The boundary is painted where the click selects it: over the grid line, in its own colour.
    editor.horizontalScrollBar()->setValue(0);
    editor.CycleColors = false;
    clickAt(editor, lineX(editor, 3) + 1);
    const QImage image = editor.viewport()->grab().toImage();
    QCOMPARE(image.pixelColor(lineX(editor, 3), 20), QColor(Qt::black));
    QCOMPARE(image.pixelColor(lineX(editor, 4), 20), editor.GridColor);
}

void KiteTextColEditorTest::clicksToggleAndTakeThePaletteInTurn() {
    TKiteTextColEditor editor;
    editor.resize(600, 100);
    editor.SetLines({QString(40, QChar('a'))});
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.viewport()->repaint();

    // A second click on the same place removes the boundary without using a colour.
    clickAt(editor, lineX(editor, 2) + 1);
    clickAt(editor, lineX(editor, 2) + 1);
    QCOMPARE(editor.ColumnLineCount(), 0);
    QCOMPARE(editor.NextColorIndex, 1);
    editor.NextColorIndex = 0;

    for (int i = 0; i < 10; ++i) {
        clickAt(editor, lineX(editor, i * 2) + 1);
    }
    QCOMPARE(editor.ColumnLineCount(), 10);
    const QColor expected[] = {Qt::black,           Qt::blue,          QColor(0, 128, 0),   Qt::red,
                               QColor(255, 0, 255), QColor(0, 255, 0), QColor(128, 0, 128), QColor(0, 128, 128),
                               QColor(255, 255, 0), Qt::black};
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(editor.ColumnLine(i).Color, expected[i]);
    }
    // Beyond the longest line a boundary is still added, and drawn.
    clickAt(editor, lineX(editor, 45) + 1);
    QCOMPARE(editor.ColumnLine(10).Position, 45);
    const QImage image = editor.viewport()->grab().toImage();
    QCOMPARE(image.pixelColor(lineX(editor, 45), 10), editor.ColumnLine(10).Color);
}

void KiteTextColEditorTest::emptyLinesGiveOneGridLineAndNoScrolling() {
    TKiteTextColEditor editor;
    editor.resize(200, 160);
    editor.SetLines({});
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.viewport()->repaint();
    QCOMPARE(editor.MaxLineLength(), 0);
    QCOMPARE(editor.horizontalScrollBar()->maximum(), 0);
    QCOMPARE(editor.verticalScrollBar()->maximum(), 0);
    const QImage image = editor.viewport()->grab().toImage();
    QCOMPARE(image.pixelColor(lineX(editor, 0), 6), editor.GridColor);
    QCOMPARE(image.pixelColor(lineX(editor, 1), 6), QColor(Qt::white));
}

void KiteTextColEditorTest::wideAndNarrowCharactersTakeOneCellEach() {
    TKiteTextColEditor editor;
    editor.resize(400, 100);
    // Characters are cells, not bytes, UTF-16 units nor glyph widths: an umlaut, an emoji (a surrogate pair,
    // drawn from a proportional fallback font, wider than a cell) and a narrow "i".
    editor.SetLines({"iiiii", QString::fromUtf8("Süße\U0001F600i")});
    QCOMPARE(editor.MaxLineLength(), 6);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.viewport()->repaint();
    // The emoji's glyph is wider than a cell: it is cut at its cell, so the start of the next cell (before
    // the narrow "i" drawn in its middle) stays blank.
    const QImage image = editor.viewport()->grab().toImage();
    const int row = 4 + editor.LineHeight();
    int inked = 0;
    for (int x = lineX(editor, 4) + 1; x < lineX(editor, 5); ++x) {
        for (int y = row; y < row + editor.LineHeight(); ++y) {
            inked += image.pixelColor(x, y) != QColor(Qt::white) ? 1 : 0;
        }
    }
    QVERIFY(inked > 0);
    for (int x = lineX(editor, 5) + 1; x <= lineX(editor, 5) + 2; ++x) {
        for (int y = row; y < row + editor.LineHeight(); ++y) {
            QCOMPARE(image.pixelColor(x, y), QColor(Qt::white));
        }
    }
}

void KiteTextColEditorTest::theKeyboardMovesTheCaretAndSpaceToggles() {
    TKiteTextColEditor editor;
    editor.resize(200, 100);
    editor.SetLines({QString(30, QChar('a'))});
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.setFocus();
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(&editor, Qt::Key_Right);
    }
    QCOMPARE(editor.CaretPosition(), 3);
    QTest::keyClick(&editor, Qt::Key_Space);
    QCOMPARE(positions(editor), std::vector<int>{3});
    QTest::keyClick(&editor, Qt::Key_Space);
    QCOMPARE(editor.ColumnLineCount(), 0);
    QTest::keyClick(&editor, Qt::Key_End);
    QCOMPARE(editor.CaretPosition(), 30);
    // The caret is kept in view: the control is narrower than the line.
    QVERIFY(editor.horizontalScrollBar()->value() > 0);
    QTest::keyClick(&editor, Qt::Key_Right);
    QCOMPARE(editor.CaretPosition(), 30);
    QTest::keyClick(&editor, Qt::Key_Space);
    QTest::keyClick(&editor, Qt::Key_Left, Qt::ControlModifier);
    QCOMPARE(editor.CaretPosition(), 20);
    QTest::keyClick(&editor, Qt::Key_Home);
    QCOMPARE(editor.CaretPosition(), 0);
    QCOMPARE(editor.horizontalScrollBar()->value(), 0);
    QTest::keyClick(&editor, Qt::Key_Space);
    QCOMPARE(positions(editor), (std::vector<int>{30, 0}));
}

void KiteTextColEditorTest::sortedBoundariesGiveWidths() {
    TKiteTextColEditor editor;
    for (int p : {25, 0, 10}) {
        editor.AddColumnLine(p, Qt::black);
    }
    editor.SortColumnLines();
    QCOMPARE(positions(editor), (std::vector<int>{0, 10, 25}));
    QCOMPARE(WidthsFromBoundaries(positions(editor)), (std::vector<int>{10, 15}));
    QVERIFY(editor.RemoveColumnLineAt(10));
    QVERIFY(!editor.RemoveColumnLineAt(10));
    editor.Clear();
    QCOMPARE(editor.ColumnLineCount(), 0);
    QCOMPARE(editor.Lines().size(), 0);
}

QTEST_MAIN(KiteTextColEditorTest)
#include "KiteTextColEditorTest.moc"
