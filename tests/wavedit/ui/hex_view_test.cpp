// The hexadecimal view as a person uses it: scroll bars, clicks, drags and
// keys on the real widget, and what it draws.
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include "frame_fixture.h"

using namespace fentarotest;

namespace {

// Every byte differs from its neighbours and its line.
std::vector<uint8_t> Pattern() {
    // Neighbouring bytes differ by 7. The i / 256 term adds 1 per 256 bytes, so bytes 256 apart
    // still differ: byte 0 is 0, and byte 256 is (1792 + 1) mod 256 = 1.
    std::vector<uint8_t> bytes(2048);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
    return bytes;
}

}  // namespace

// Each test starts with the pattern in the view, not the fixture's zero image.
class HexViewTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        const std::vector<uint8_t> bytes = Pattern();
        // Writes straight into the table's image, so the view shows the pattern without any file
        // being opened.
        std::copy(bytes.begin(), bytes.end(), Table().m_image.begin());
        // Asks for a repaint, so later grabs and row reads reflect the pattern.
        View().viewport()->update();
    }
    // The view's layout, read back after real events to see what they changed.
    const fentaro::CHexLayout& L() { return View().Layout(); }
    // A point in hex column `column` of hit-test row `row` (0 is the header).
    QPoint HexPoint(int column, int row) { return {L().HexColumnX(column) + 2, row * L().LineHeight() + 1}; }
    void Click(const QPoint& at) { QTest::mouseClick(View().viewport(), Qt::LeftButton, {}, at); }
    // Grabs the viewport as it is currently painted and reads one pixel from it.
    QColor PixelAt(int x, int y) { return View().viewport()->grab().toImage().pixelColor(x, y); }
};

TEST_F(HexViewTest, ScrollingToTheBottomShowsTheLastLine) {
    ASSERT_GT(L().VisibleLines(), 5);
    // Uses the real scroll bar's action, so the widget has to pass it on to the layout.
    View().verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(L().TopLine(), 128 - L().VisibleLines() + 1);
    const std::vector<fentaro::HexRow> rows = View().Rows();
    ASSERT_EQ(static_cast<int>(rows.size()), L().VisibleLines());
    const fentaro::HexRow& last = rows.back();
    EXPECT_EQ(last.address, "000007F0h:");
    ASSERT_EQ(last.hex.size(), 16u);
    // Each hex cell of the last row is ByteText of the pattern byte at 2032 + column.
    for (int c = 0; c < 16; ++c) EXPECT_EQ(last.hex[c], fentaro::ByteText(Pattern()[2032 + c]));
    // The bar value stays one below the top line, in the same relation the layout keeps.
    EXPECT_EQ(View().verticalScrollBar()->value(), L().TopLine() - 1);

    View().verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(L().TopLine(), 1);
    EXPECT_EQ(View().Rows().front().address, "00000000h:");
}

TEST_F(HexViewTest, ClicksSnapToTheDataAndTheColumns) {
    // A click in the header selects byte 0 whichever hex column is under the pointer.
    Click(HexPoint(6, 0));
    EXPECT_EQ(L().SelStart(), 0) << "the header above line 1";
    EXPECT_EQ(L().Caret(), 0);
    Click({L().AsciiX() + 16 * L().CharWidth() + 20, 3 * L().LineHeight() + 1});
    EXPECT_EQ(L().Caret(), 32 + 15) << "right of the text column: column 15";
    Click({L().AsciiX() + 5 * L().CharWidth() + 1, 2 * L().LineHeight() + 1});
    EXPECT_EQ(L().Caret(), 16 + 5) << "text column 5 of line 2";
}

TEST_F(HexViewTest, DraggingBackwardsSelectsTheRangeWithTheCaretAtItsEnd) {
    // Real press, move and release events on the viewport, following the same path as the layout's
    // own drag.
    QTest::mousePress(View().viewport(), Qt::LeftButton, {}, HexPoint(8, 3));  // byte 40
    QTest::mouseMove(View().viewport(), HexPoint(4, 2));                       // byte 20
    QTest::mouseRelease(View().viewport(), Qt::LeftButton, {}, HexPoint(4, 2));
    EXPECT_EQ(L().SelStart(), 20);
    EXPECT_EQ(L().SelEnd(), 40);
    EXPECT_EQ(L().Caret(), 40);
    EXPECT_FALSE(L().MouseIsDown());
}

TEST_F(HexViewTest, ArrowKeysMoveTheCaretDigitByDigit) {
    Click(HexPoint(0, 1));
    Key(Qt::Key_Right);
    EXPECT_EQ(L().Caret(), 0);
    EXPECT_FALSE(L().HighNibble());
    Key(Qt::Key_Right);
    EXPECT_EQ(L().Caret(), 1);
    EXPECT_TRUE(L().HighNibble());
    Key(Qt::Key_Left);
    EXPECT_EQ(L().Caret(), 0);
    EXPECT_FALSE(L().HighNibble());

    Click(HexPoint(10, 1));
    Key(Qt::Key_Up);
    EXPECT_EQ(L().Caret(), 10);

    Click(HexPoint(8, 1));
    for (int i = 0; i < 127; ++i) Key(Qt::Key_Down);
    EXPECT_EQ(L().Caret(), 2040);
    Key(Qt::Key_Down);
    EXPECT_EQ(L().Caret(), 2047);
    EXPECT_EQ(View().Rows().back().address, "000007F0h:") << "the caret's line is on screen";
}

TEST_F(HexViewTest, DownOnTheLastVisibleLineScrollsOneLine) {
    const int lastLine = L().VisibleLines();  // the last row drawn
    // Hit-test row lastLine is line lastLine, whose column 3 is (lastLine - 1) * 16 + 3.
    Click(HexPoint(3, lastLine));
    ASSERT_EQ(L().Caret(), (lastLine - 1) * 16 + 3);
    Key(Qt::Key_Down);
    EXPECT_EQ(L().TopLine(), 2);
    EXPECT_EQ(View().verticalScrollBar()->value(), 1);
}

TEST_F(HexViewTest, TypedCharactersChangeNothing) {
    Click(HexPoint(5, 1));
    // Hex digits and a space are typed. The image stays equal to the pattern, and the caret stays
    // on byte 5's high digit.
    QTest::keyClicks(&View(), QStringLiteral("5A f"));
    EXPECT_EQ(Image(), Pattern());
    EXPECT_EQ(L().Caret(), 5);
    EXPECT_TRUE(L().HighNibble());
}

TEST_F(HexViewTest, TheTextColumnShowsControlBytesAsDotsAndCodePageText) {
    // The array's unlisted seven bytes are zero. Control bytes (0x0A, 0x1F, 0x7F) show as ".",
    // printable ASCII shows as itself, and the pair 0xB0 0xA1 forms one character that spans cells
    // 2 and 3.
    const uint8_t line[16] = {0x0A, 0x41, 0xB0, 0xA1, 0x1F, 0x20, 0x7E, 0x30, 0x7F};
    std::copy(std::begin(line), std::end(line), Table().m_image.begin());
    const std::vector<fentaro::TextCell> cells = View().Rows().front().text;
    ASSERT_GE(cells.size(), 9u);
    struct Expected {
        int cell, span;
        QString text;
    } expected[] = {{0, 1, "."}, {1, 1, "A"}, {2, 2, QStringLiteral("啊")}, {4, 1, "."}, {5, 1, " "}, {6, 1, "~"},
                    {7, 1, "0"}, {8, 1, "."}};
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(cells[i].cell, expected[i].cell) << i;
        EXPECT_EQ(cells[i].span, expected[i].span) << i;
        EXPECT_EQ(cells[i].text, expected[i].text) << i;
    }
}

// A byte that makes no character of the code page is a plain "." in one
// whole cell; a valid pair keeps its character, drawn whole over its two
// cells. Each is compared pixel for pixel with the text drawn alone.
TEST_F(HexViewTest, BytesOfNoCharacterTakeOneWholeCellAndPairsTwo) {
    std::vector<uint8_t> line(16, 0x20);
    line[1] = 0xFF;                  // no character
    line[3] = 0xB2, line[4] = 0xA8;  // 波
    line[6] = 0x81, line[7] = 0x20;  // a lead byte without its trail byte
    line[15] = 0xB0;                 // a lead byte at the end of the line
    std::copy(line.begin(), line.end(), Table().m_image.begin() + 16);
    struct Expected {
        int cell, span;
        QString text;
    } expected[] = {{1, 1, "."}, {3, 2, QStringLiteral("波")}, {6, 1, "."}, {15, 1, "."}};

    const std::vector<fentaro::TextCell> cells = View().Rows()[1].text;
    // Converted to RGB32 so its pixels can be compared directly with the reference strip, which is
    // drawn in the same format.
    const QImage shot = View().viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int cw = L().CharWidth(), lh = L().LineHeight();
    const QColor ink = View().palette().color(QPalette::WindowText);
    for (const Expected& e : expected) {
        const auto found = std::find_if(cells.begin(), cells.end(), [&](const auto& c) { return c.cell == e.cell; });
        ASSERT_NE(found, cells.end()) << e.cell;
        EXPECT_EQ(found->span, e.span) << e.cell;
        EXPECT_EQ(found->text, e.text) << e.cell;

        // The text alone, one cell in from the left of a white strip.
        QImage alone(cw * (e.span + 2), lh, QImage::Format_RGB32);
        // The strip is span + 2 cells wide, and the text starts one cell in without clipping, so
        // any ink that spills past the span lands in the outer cells.
        alone.fill(Qt::white);
        QPainter painter(&alone);
        painter.setFont(fentaro::HexCellFont(16));
        painter.setPen(ink);
        painter.drawText(QRect(cw, 0, cw * e.span, lh), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, e.text);
        painter.end();
        // The reference pixels for just the span's cells.
        const QImage inCells = alone.copy(cw, 0, cw * e.span, lh);
        bool inkInside = false, inkOutside = false;
        for (int x = 0; x < alone.width(); ++x)
            for (int y = 0; y < lh; ++y) {
                // Non-white pixels inside the span set inkInside, and any outside it set
                // inkOutside.
                const bool inked = alone.pixelColor(x, y) != QColor(Qt::white);
                (x >= cw && x < cw * (e.span + 1) ? inkInside : inkOutside) |= inked;
            }
        EXPECT_TRUE(inkInside) << e.cell;
        EXPECT_FALSE(inkOutside) << e.cell << ": the text fits its cells";
        // The view's painted cells at the same cell position in row 1 must match the reference
        // exactly.
        EXPECT_EQ(shot.copy(L().AsciiX() + e.cell * cw, L().RowY(1), cw * e.span, lh), inCells) << e.cell;
    }
}

TEST_F(HexViewTest, TheCaretDigitIsPaintedRed) {
    Click(HexPoint(0, 1));
    // One pixel into row 0, where the clicked byte 0 is drawn.
    const int y = L().RowY(0) + 1;
    const QColor red(255, 0, 0);
    EXPECT_EQ(PixelAt(L().HexColumnX(0) + 1, y), red);
    EXPECT_NE(PixelAt(L().LowDigitX(0) + 1, y), red);
    // Right moves the caret to the low digit, and the red moves to that digit with it.
    Key(Qt::Key_Right);
    EXPECT_NE(PixelAt(L().HexColumnX(0) + 1, y), red);
    EXPECT_EQ(PixelAt(L().LowDigitX(0) + 1, y), red);
    // y = 17 is just below the 16-pixel header, where the separating rule is drawn.
    EXPECT_EQ(PixelAt(L().HexX() + 10, 17), QColor(90, 90, 90)) << "the rule under the header";
}

TEST_F(HexViewTest, SizeChangesCountOnlyAfterTheFirstSecond) {
    const int lines = L().VisibleLines();
    // A resize within the view's first second is ignored, so the line count stays the same.
    Frame().resize(900, 900);
    QApplication::processEvents();
    EXPECT_EQ(L().VisibleLines(), lines);
    ASSERT_TRUE(QTest::qWaitFor([this] { return View().SizeReady(); }, 5000));
    Frame().resize(900, 500);
    QApplication::processEvents();
    // Once SizeReady is true, a resize recounts whole lines from the viewport height.
    EXPECT_EQ(L().VisibleLines(), View().viewport()->height() / L().LineHeight());
    EXPECT_LT(L().VisibleLines(), lines);
}
