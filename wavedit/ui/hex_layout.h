// The arithmetic of the hexadecimal view without any painting: cell
// geometry, hit test, selection, caret movement and the scroll rules. The
// widget (hex_view.h) paints from it and forwards its events to it.
//
// A line is 80 character cells wide: the address at cell 2, sixteen hex
// columns of three cells from cell 14, sixteen text characters from cell 64.
// Line numbers are 1-based; screen row 0 holds the header.
#pragma once

#include <string>

namespace fentaro {

// What a scroll bar is asked to do.
enum class ScrollRequest { LineBack, LineForward, PageBack, PageForward, Thumb, First, Last, Other };

// A scroll bar as the view sets it: the range min .. max with a page, the
// position, and whether the bar is enabled (it is disabled rather than hidden
// when the whole range fits the page).
struct ScrollBarState {
    int min = 0;
    int max = 0;
    int page = 0;
    int position = 0;
    bool enabled = false;
};

class CHexLayout {
public:
    static constexpr int kLineCells = 80;
    static constexpr int kAddressCell = 2;
    static constexpr int kHexCell = 14;
    static constexpr int kTextFromHex = 50;  // cells from the first hex column to the text
    static constexpr int kHeaderRuleY = 17;  // pixels
    static constexpr int kFirstRowY = 18;    // pixels

    // Shows `dataLen` bytes (2048 for the waveform image) from line 1, with
    // the caret on the high digit of byte 0.
    void SetData(int dataLen);
    void SetCell(int charWidth, int lineHeight);
    // Whole lines and cells of a client area; returns nothing else.
    void SetClientSize(int width, int height);

    // x of the first hex column and of the text column, in pixels.
    int HexX() const { return (kHexCell - m_nHScrollPos) * m_nCharWidth; }
    int AsciiX() const { return HexX() + kTextFromHex * m_nCharWidth; }
    int AddressX() const { return (kAddressCell - m_nHScrollPos) * m_nCharWidth; }
    int HeaderDigitX(int column) const { return HexX() + 3 * column * m_nCharWidth + m_nCharWidth / 2; }
    int HexColumnX(int column) const { return HexX() + 3 * column * m_nCharWidth; }
    int LowDigitX(int column) const { return HexX() + (3 * column + 1) * m_nCharWidth; }
    // Byte offset and y of screen row r (0 is the first data row).
    int RowOffset(int row) const { return (m_nTopLine + row) * 16 - 16; }
    int RowY(int row) const { return kFirstRowY + row * m_nLineHeight; }

    // The byte under a client point; the header counts as the line above
    // the first one shown, and points left or right of the columns snap to
    // column 0 or 15.
    int HitTest(int x, int y) const;

    // Mouse selection: from the anchor to the byte under the pointer, the
    // caret at the larger end.
    void MouseDown(int x, int y);
    void MouseMove(int x, int y);
    void MouseUp(int x, int y);

    // One line per wheel notch whatever its distance.
    void Wheel(bool awayFromUser);

    // Caret keys, each followed by EnsureCaretVisible.
    void CaretLeft();
    void CaretRight();
    void CaretUp();
    void CaretDown();

    // Scroll bar requests; `trackPosition` is the thumb's position for Thumb.
    void VerticalRequest(ScrollRequest request, int trackPosition);
    void HorizontalRequest(ScrollRequest request, int trackPosition);

    // Applies the bars' reset rules and gives their settings.
    ScrollBarState UpdateVerticalBar();
    ScrollBarState UpdateHorizontalBar();

    // Selection of a row's 16 columns: false when the selection misses it.
    bool SelectedColumns(int offset, int& first, int& last) const;
    bool IsSelected(int index) const { return m_nSelStart <= index && index <= m_nSelEnd; }

    int DataLen() const { return m_nDataLen; }
    int TotalLines() const { return m_nTotalLines; }
    int TopLine() const { return m_nTopLine; }
    int HScrollPos() const { return m_nHScrollPos; }
    int VisibleLines() const { return m_nVisibleLines; }
    int VisibleCols() const { return m_nVisibleCols; }
    int CharWidth() const { return m_nCharWidth; }
    int LineHeight() const { return m_nLineHeight; }
    int SelStart() const { return m_nSelStart; }
    int SelEnd() const { return m_nSelEnd; }
    int Caret() const { return m_nSelEnd; }
    bool HighNibble() const { return m_bHighNibble; }
    bool MouseIsDown() const { return m_bMouseDown; }

private:
    void SelectTo(int index);
    void EnsureCaretVisible();

    int m_nDataLen = 0;
    int m_nTotalLines = 0;
    int m_nTopLine = 1;
    int m_nHScrollPos = 0;
    int m_nVisibleLines = 0;
    int m_nVisibleCols = 0;
    int m_nLineHeight = 1;
    int m_nCharWidth = 1;
    int m_nSelStart = 0;
    int m_nSelEnd = 0;
    int m_nAnchor = 0;
    bool m_bHighNibble = true;
    bool m_bMouseDown = false;
};

// "%08Xh:" of a byte offset, and "%02X" of a byte.
std::string AddressText(int offset);
std::string ByteText(unsigned char byte);

}  // namespace fentaro
