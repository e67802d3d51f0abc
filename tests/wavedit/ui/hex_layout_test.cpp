// The hexadecimal view's arithmetic on a fixed cell of 10 x 16 pixels: an
// 800 x 320 client area shows 20 lines (the header row included) of 80 cells.
#include <gtest/gtest.h>

#include "wavedit/ui/hex_layout.h"

using fentaro::CHexLayout;
using fentaro::ScrollRequest;

namespace {

// Cell width and line height in pixels for every layout built here; the expected numbers below are
// worked from these two values.
constexpr int kCw = 10;
constexpr int kLh = 16;

// 2048 bytes make 2048 / 16 = 128 lines, and the default 800 x 320 client area gives 800 / 10 = 80
// cells across.
CHexLayout MakeLayout(int width = 800, int height = 320) {
    CHexLayout layout;
    layout.SetData(2048);
    layout.SetCell(kCw, kLh);
    layout.SetClientSize(width, height);
    return layout;
}

// A point inside hex column `column` of screen row `row` (row 0 is the header).
int HexPointX(const CHexLayout& layout, int column) { return layout.HexX() + 3 * column * kCw + 3; }
// Like HexPointX, which steps three cells (30 pixels) per hex column and adds 3 to land inside the
// first digit, this adds 5 pixels to land inside a 16-pixel row: row 2 gives y = 37.
int RowPointY(int row) { return row * kLh + 5; }

}  // namespace

// The client size is deliberately not a whole number of cells, so the counts show that partial
// cells and lines are dropped.
TEST(HexLayout, MeasuresWholeLinesAndCells) {
    const CHexLayout layout = MakeLayout(805, 335);
    // 335 / 16 = 20.9 rounds down to 20 lines, and 805 / 10 = 80.5 rounds down to 80 cells.
    EXPECT_EQ(layout.VisibleLines(), 20);
    EXPECT_EQ(layout.VisibleCols(), 80);
    EXPECT_EQ(layout.TotalLines(), 128);
    // The hex area starts 14 cells in and the text column 50 cells in: 48 cells for 16 hex columns
    // of three cells each, plus two more.
    EXPECT_EQ(layout.HexX(), 140);
    EXPECT_EQ(layout.AsciiX(), 640);
    EXPECT_EQ(layout.AddressX(), 20);
    // A header digit sits 5 pixels into its column, and each column is 30 pixels past the one
    // before it.
    EXPECT_EQ(layout.HeaderDigitX(1), 140 + 30 + 5);
    // Rows begin 18 pixels down and are 16 pixels apart, so row 2 starts at 18 + 2 * 16 = 50.
    EXPECT_EQ(layout.RowY(2), 18 + 32);
}

TEST(HexLayout, ScrollingToTheBottomShowsLine128Last) {
    CHexLayout layout = MakeLayout();
    layout.VerticalRequest(ScrollRequest::Last, 0);
    EXPECT_EQ(layout.TopLine(), 128 - 20 + 1);
    const int lastRow = layout.VisibleLines() - 1;
    EXPECT_EQ(layout.RowOffset(lastRow), 2032);
    // 2032 is 0x7F0, written as eight upper-case hex digits followed by "h:".
    EXPECT_EQ(fentaro::AddressText(layout.RowOffset(lastRow)), "000007F0h:");
}

TEST(HexLayout, HitTestSnapsToTheColumnsAndTheData) {
    CHexLayout layout = MakeLayout();
    struct Case {
        const char* what;
        int x, y, index;
    } cases[] = {
        {"header above line 1, hex column 5", HexPointX(layout, 5), RowPointY(0), 0},
        {"header, text column", layout.AsciiX() + 3, RowPointY(0), 0},
        {"row 1, hex column 3", HexPointX(layout, 3), RowPointY(1), 3},
        {"row 2, left of the hex columns", 5, RowPointY(2), 16},
        {"row 2, text column 7", layout.AsciiX() + 7 * kCw + 2, RowPointY(2), 23},
        {"row 3, right of the text column", layout.AsciiX() + 16 * kCw + 40, RowPointY(3), 47},
    };
    // Row 0 is the header and maps to byte 0 wherever the point lies. Below it, screen row r shows
    // line r, so the index is (r - 1) * 16 + column. Row 2, text column 7 gives 16 + 7 = 23. A
    // point left of the hex columns clamps to column 0, and one right of the text column clamps to
    // 15 (row 3 gives 32 + 15 = 47).
    for (const Case& c : cases) EXPECT_EQ(layout.HitTest(c.x, c.y), c.index) << c.what;

    // After scrolling to the bottom, y = 2000 lies below every row and is held to the last byte.
    layout.VerticalRequest(ScrollRequest::Last, 0);
    EXPECT_EQ(layout.HitTest(layout.AsciiX() + 16 * kCw + 40, 2000), 2047) << "below the data";
}

TEST(HexLayout, DraggingBackwardsSelectsFromTheAnchorWithTheCaretAtTheLargerEnd) {
    CHexLayout layout = MakeLayout();
    // Byte 40 is column 8 of line 3 (row 3); byte 20 is column 4 of line 2.
    layout.MouseDown(HexPointX(layout, 8), RowPointY(3));
    // The press alone anchors a selection at the pressed byte: row 3, column 8 is (3 - 1) * 16 + 8
    // = 40.
    EXPECT_EQ(layout.SelStart(), 40);
    layout.MouseMove(HexPointX(layout, 4), RowPointY(2));
    layout.MouseUp(HexPointX(layout, 4), RowPointY(2));
    // Dragging back to byte 20 orders the range from low to high, and the caret stays at the
    // anchor, which is the larger end.
    EXPECT_EQ(layout.SelStart(), 20);
    EXPECT_EQ(layout.SelEnd(), 40);
    EXPECT_EQ(layout.Caret(), 40);
    EXPECT_FALSE(layout.MouseIsDown());

    // Once MouseIsDown is false, movement no longer extends the selection.
    layout.MouseMove(HexPointX(layout, 0), RowPointY(1));
    EXPECT_EQ(layout.SelStart(), 20) << "moves after the release change nothing";
}

TEST(HexLayout, LeftAndRightWalkTheNibbles) {
    CHexLayout layout = MakeLayout();
    struct Step {
        // A pointer to a member function, so each row of the table names the key to apply.
        void (CHexLayout::*move)();
        int caret;
        bool high;
    } steps[] = {
        {&CHexLayout::CaretLeft, 0, true},    // nothing before byte 0
        {&CHexLayout::CaretRight, 0, false},  // low digit of byte 0
        {&CHexLayout::CaretRight, 1, true},   // high digit of byte 1
        {&CHexLayout::CaretLeft, 0, false},   // back to the low digit of byte 0
        {&CHexLayout::CaretLeft, 0, true},
    };
    // The caret walks half a byte per step: high digit, low digit, then the next byte's high
    // digit. Left from byte 0's high digit stays put.
    for (const Step& step : steps) {
        (layout.*step.move)();
        EXPECT_EQ(layout.Caret(), step.caret);
        EXPECT_EQ(layout.HighNibble(), step.high);
    }
}

TEST(HexLayout, UpAndDownStayInsideTheDataAndCollapseTheSelection) {
    CHexLayout layout = MakeLayout();
    layout.MouseDown(HexPointX(layout, 10), RowPointY(1));  // byte 10
    layout.MouseUp(HexPointX(layout, 10), RowPointY(1));
    layout.CaretUp();
    EXPECT_EQ(layout.Caret(), 10);

    layout.MouseDown(HexPointX(layout, 4), RowPointY(2));  // byte 20
    layout.MouseUp(HexPointX(layout, 8), RowPointY(3));    // selection 20 .. 40
    // Down moves from the caret at the larger end of the range, 40 + 16 = 56, and collapses the
    // selection onto it.
    layout.CaretDown();
    EXPECT_EQ(layout.Caret(), 56);
    EXPECT_EQ(layout.SelStart(), 56);

    for (int i = 0; i < 200; ++i) layout.CaretDown();
    EXPECT_EQ(layout.Caret(), 2047) << "Down from byte 2040 or later ends on the last byte";
    EXPECT_EQ(layout.TopLine(), 127 - 20 + 2) << "line 128 on the last row";
}

TEST(HexLayout, DownOnTheLastVisibleLineScrollsOneLine) {
    CHexLayout layout = MakeLayout();
    const int lastRow = layout.VisibleLines() - 1;  // line 20, bytes 304 .. 319
    layout.MouseDown(HexPointX(layout, 2), RowPointY(lastRow + 1));
    layout.MouseUp(HexPointX(layout, 2), RowPointY(lastRow + 1));
    ASSERT_EQ(layout.Caret(), 306);
    layout.CaretDown();
    EXPECT_EQ(layout.TopLine(), 2);
    layout.CaretUp();
    layout.CaretUp();
    EXPECT_EQ(layout.TopLine(), 2) << "line 19 is still on screen";
}

TEST(HexLayout, CaretKeysScrollANarrowWindowSideways) {
    // 400 / 10 = 40 visible cells, narrower than the hex area.
    CHexLayout layout = MakeLayout(400, 320);          // 40 cells
    // Thirty-one half-byte steps from byte 0 end on byte 15.
    for (int i = 0; i < 31; ++i) layout.CaretRight();  // high digit of byte 15
    EXPECT_EQ(layout.Caret(), 15);
    // Column 15's digits sit at cells 14 + 45 and 14 + 45 + 1. Scrolling to 14 + 45 + 2 - 40 = 21
    // makes the second of them the last visible cell.
    EXPECT_EQ(layout.HScrollPos(), 3 * 15 - 40 + 16);
    for (int i = 0; i < 31; ++i) layout.CaretLeft();
    EXPECT_EQ(layout.Caret(), 0);
    // Returning to byte 0 scrolls until its first digit, at cell 14, is the first visible cell.
    EXPECT_EQ(layout.HScrollPos(), 14) << "column 0's hex digits sit at cell 14";
}

TEST(HexLayout, VerticalRequestsFollowTheirRulesAndClamp) {
    struct Case {
        const char* what;
        int startTop;
        ScrollRequest request;
        int track;
        int top;
    } cases[] = {
        {"line up at the top", 1, ScrollRequest::LineBack, 0, 1},
        {"line down", 1, ScrollRequest::LineForward, 0, 2},
        {"page down", 1, ScrollRequest::PageForward, 0, 20},
        {"page up", 30, ScrollRequest::PageBack, 0, 11},
        {"thumb", 1, ScrollRequest::Thumb, 50, 51},
        {"thumb past the end", 1, ScrollRequest::Thumb, 200, 128 - 20 + 2},
        {"top", 60, ScrollRequest::First, 0, 1},
        {"bottom", 1, ScrollRequest::Last, 0, 109},
        {"other", 7, ScrollRequest::Other, 0, 7},
    };
    for (const Case& c : cases) {
        CHexLayout layout = MakeLayout();
        // The thumb value is the top line minus one, so this sets the top line to startTop before
        // the request under test.
        layout.VerticalRequest(ScrollRequest::Thumb, c.startTop - 1);
        layout.VerticalRequest(c.request, c.track);
        // Pages move by VisibleLines - 1 = 19 (1 to 20, and 30 to 11). A thumb beyond the end
        // clamps to 110, one line further than Last's 109. Other leaves the top line as it was.
        EXPECT_EQ(layout.TopLine(), c.top) << c.what;
    }
}

TEST(HexLayout, HorizontalRequestsFollowTheirRulesAndClamp) {
    struct Case {
        const char* what;
        ScrollRequest request;
        int track;
        int position;
    } cases[] = {
        {"line left at 0", ScrollRequest::LineBack, 0, 0},         {"line right", ScrollRequest::LineForward, 0, 1},
        {"page right", ScrollRequest::PageForward, 0, 39},         {"thumb", ScrollRequest::Thumb, 30, 30},
        {"thumb past the end", ScrollRequest::Thumb, 70, 82 - 40}, {"right end", ScrollRequest::Last, 0, 81 - 40},
    };
    for (const Case& c : cases) {
        CHexLayout layout = MakeLayout(400, 320);
        layout.HorizontalRequest(c.request, c.track);
        // Pages move by 40 - 1 = 39 cells. A thumb of 70 clamps to 42, while Last stops at 41, one
        // cell short of that clamp.
        EXPECT_EQ(layout.HScrollPos(), c.position) << c.what;
    }
}

TEST(HexLayout, WheelMovesOneLineWithinItsLimits) {
    CHexLayout layout = MakeLayout();
    // Wheel up at the top line cannot go higher.
    layout.Wheel(true);
    EXPECT_EQ(layout.TopLine(), 1);
    layout.Wheel(false);
    EXPECT_EQ(layout.TopLine(), 2);
    // 200 is past the end, so the thumb clamps to the bottom, and a further wheel down changes
    // nothing.
    layout.VerticalRequest(ScrollRequest::Thumb, 200);
    const int bottom = layout.TopLine();
    layout.Wheel(false);
    EXPECT_EQ(layout.TopLine(), bottom);
}

TEST(HexLayout, BarsAreDisabledWhenEverythingFitsAndResetWhenTheWindowGrows) {
    CHexLayout layout = MakeLayout();
    layout.VerticalRequest(ScrollRequest::Last, 0);
    fentaro::ScrollBarState bar = layout.UpdateVerticalBar();
    EXPECT_EQ(bar.max, 128);
    EXPECT_EQ(bar.page, 20);
    EXPECT_EQ(bar.position, 108);
    EXPECT_TRUE(bar.enabled);

    layout.SetClientSize(1000, 16 * 21);
    bar = layout.UpdateVerticalBar();
    // With 21 rows, 108 + 21 = 129 reaches only one line past the 128 lines, so the position can
    // stay.
    EXPECT_EQ(bar.position, 108) << "21 rows still reach no further than one line past the end";
    layout.SetClientSize(1000, 16 * 200);
    bar = layout.UpdateVerticalBar();
    // 200 rows hold every line, so the top line resets to 1 and the bar is disabled.
    EXPECT_EQ(layout.TopLine(), 1);
    EXPECT_FALSE(bar.enabled);

    const fentaro::ScrollBarState wide = layout.UpdateHorizontalBar();
    EXPECT_EQ(wide.max, 80);
    // 1000 / 10 = 100 cells is a page larger than the 80-cell width, so the horizontal bar is
    // disabled too.
    EXPECT_EQ(wide.page, 100);
    EXPECT_FALSE(wide.enabled);
}

TEST(HexLayout, SelectionColumnsOfARow) {
    CHexLayout layout = MakeLayout();
    layout.MouseDown(HexPointX(layout, 14), RowPointY(1));  // byte 14
    layout.MouseUp(HexPointX(layout, 3), RowPointY(3));     // byte 35
    int first = -1, last = -1;
    // The selection runs from byte 14 (row 1, column 14) to byte 35 (row 3, column 3). The first
    // argument is a line's starting offset, and the call yields the selected columns on that line.
    ASSERT_TRUE(layout.SelectedColumns(0, first, last));
    EXPECT_EQ(first, 14);
    EXPECT_EQ(last, 15);
    ASSERT_TRUE(layout.SelectedColumns(16, first, last));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 15);
    ASSERT_TRUE(layout.SelectedColumns(32, first, last));
    EXPECT_EQ(last, 3);
    // Line offset 48 lies wholly past byte 35, so the call reports no selected columns.
    EXPECT_FALSE(layout.SelectedColumns(48, first, last));
    EXPECT_EQ(fentaro::ByteText(0x0A), "0A");
}
