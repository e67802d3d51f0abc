/*
 * Holds the geometry, scrolling and selection of a hex view of 16 bytes per line, with no drawing
 * of its own. SetCell has to come before SetClientSize, which divides by the cell size. Mouse
 * calls pick a selection through HitTest, caret calls move the caret by half-bytes and keep it in
 * view, and the scroll requests plus UpdateVerticalBar/UpdateHorizontalBar keep the bars in step.
 * m_nTopLine counts from 1, while scroll bar positions count from 0.
 */
#include "wavedit/ui/hex_layout.h"

#include <algorithm>
#include <cstdio>

namespace fentaro {

void CHexLayout::SetData(int dataLen) {
    m_nDataLen = std::max(dataLen, 0);
    // Lines rounded up: 2048 bytes give 128 lines, and 17 bytes give 2.
    m_nTotalLines = (m_nDataLen + 15) / 16;
    m_nTopLine = 1;
    m_nHScrollPos = 0;
    m_nSelStart = m_nSelEnd = m_nAnchor = 0;
    m_bMouseDown = false;
    m_bHighNibble = true;
}

void CHexLayout::SetCell(int charWidth, int lineHeight) {
    // At least 1, so the divisions in SetClientSize and HitTest never divide by zero.
    m_nCharWidth = std::max(charWidth, 1);
    m_nLineHeight = std::max(lineHeight, 1);
}

void CHexLayout::SetClientSize(int width, int height) {
    m_nVisibleLines = std::max(height, 0) / m_nLineHeight;
    m_nVisibleCols = std::max(width, 0) / m_nCharWidth;
}

int CHexLayout::HitTest(int x, int y) const {
    // An empty view hits byte 0.
    if (m_nDataLen == 0) return 0;
    const int row = y / m_nLineHeight;
    // Past the ASCII column the hit stays on the last column.
    int column = 15;
    if (x < HexX()) column = 0;
    else if (x < HexX() + 48 * m_nCharWidth) column = (x - HexX()) / (3 * m_nCharWidth);
    else if (x < AsciiX() + 16 * m_nCharWidth) column = (x - AsciiX()) / m_nCharWidth;
    const int index = (m_nTopLine + row - 2) * 16 + column;
    return std::clamp(index, 0, m_nDataLen - 1);
}

void CHexLayout::SelectTo(int index) {
    // The anchor stays where the button went down, so the selection can run either way.
    m_nSelStart = std::min(index, m_nAnchor);
    m_nSelEnd = std::max(index, m_nAnchor);
}

void CHexLayout::MouseDown(int x, int y) {
    m_bMouseDown = true;
    m_bHighNibble = true;
    m_nSelStart = m_nSelEnd = m_nAnchor = HitTest(x, y);
}

void CHexLayout::MouseMove(int x, int y) {
    if (m_bMouseDown) SelectTo(HitTest(x, y));
}

void CHexLayout::MouseUp(int x, int y) {
    // Moves first, so the release point ends the selection.
    MouseMove(x, y);
    m_bMouseDown = false;
}

void CHexLayout::Wheel(bool awayFromUser) {
    if (awayFromUser) m_nTopLine = std::max(m_nTopLine - 1, 1);
    else if (m_nVisibleLines + m_nTopLine - 2 < m_nTotalLines) ++m_nTopLine;
}

void CHexLayout::CaretLeft() {
    // From a high half-byte the caret goes to the low half of the previous byte; from a low half
    // it goes to the high half of the same byte. At byte 0 it stays on the high half.
    if (m_bHighNibble && m_nSelEnd > 0) {
        --m_nSelEnd;
        m_bHighNibble = false;
    } else {
        m_bHighNibble = true;
    }
    EnsureCaretVisible();
}

void CHexLayout::CaretRight() {
    if (m_bHighNibble) {
        m_bHighNibble = false;
    } else if (m_nSelEnd < m_nDataLen - 1) {
        ++m_nSelEnd;
        m_bHighNibble = true;
    }
    EnsureCaretVisible();
}

void CHexLayout::CaretUp() {
    // On the first line the caret does not move.
    if (m_nSelEnd > 15) m_nSelEnd -= 16;
    EnsureCaretVisible();
}

void CHexLayout::CaretDown() {
    m_nSelEnd = std::min(m_nSelEnd + 16, m_nDataLen - 1);
    EnsureCaretVisible();
}

void CHexLayout::EnsureCaretVisible() {
    const int line = m_nSelEnd / 16;
    if (line + 1 < m_nTopLine) m_nTopLine = line + 1;
    // Scrolls so that the caret's line is the last one shown.
    if (line + 2 > m_nVisibleLines + m_nTopLine) m_nTopLine = line - m_nVisibleLines + 2;
    const int column = m_nSelEnd % 16;
    // Horizontally the caret's byte lies 3 * column + 14 cells from the line start.
    if (3 * column + 14 < m_nHScrollPos) m_nHScrollPos = 3 * column + 14;
    if (3 * column + 15 - m_nHScrollPos > m_nVisibleCols) m_nHScrollPos = 3 * column - m_nVisibleCols + 16;
    // Moving the caret collapses the selection onto it.
    m_nSelStart = m_nSelEnd;
}

namespace {

// The position a scroll request asks for, before the bar's own limits.
int RequestedPosition(ScrollRequest request, int position, int page, int track, int last) {
    switch (request) {
    case ScrollRequest::LineBack: return position - 1;
    case ScrollRequest::LineForward: return position + 1;
    // Paging keeps one line overlap: page 10 from position 5 goes back to -4 and forward to 14.
    case ScrollRequest::PageBack: return position + 1 - page;
    case ScrollRequest::PageForward: return position + page - 1;
    case ScrollRequest::Thumb: return track;
    case ScrollRequest::First: return 0;
    case ScrollRequest::Last: return last;
    case ScrollRequest::Other: break;
    }
    return position;
}

}  // namespace

void CHexLayout::VerticalRequest(ScrollRequest request, int trackPosition) {
    const int page = m_nVisibleLines;
    // The bar counts from 0 and the top line from 1, hence the +1 on the track position; Last
    // shows the final page.
    m_nTopLine = RequestedPosition(request, m_nTopLine, page, trackPosition + 1, m_nTotalLines - page + 1);
    // Limits the top line, then keeps it at 1 or more even when the data is shorter than a page.
    if (m_nTopLine + page - 2 > m_nTotalLines) m_nTopLine = m_nTotalLines - page + 2;
    if (m_nTopLine < 1) m_nTopLine = 1;
}

void CHexLayout::HorizontalRequest(ScrollRequest request, int trackPosition) {
    const int page = m_nVisibleCols;
    m_nHScrollPos = RequestedPosition(request, m_nHScrollPos, page, trackPosition, kLineCells + 1 - page);
    if (m_nHScrollPos + page - 2 > kLineCells) m_nHScrollPos = kLineCells + 2 - page;
    if (m_nHScrollPos < 0) m_nHScrollPos = 0;
}

ScrollBarState CHexLayout::UpdateVerticalBar() {
    // If fewer lines remain below the top than a page holds, the view returns to the top.
    if (m_nTotalLines - m_nTopLine + 2 < m_nVisibleLines) m_nTopLine = 1;
    ScrollBarState bar{0, m_nTotalLines, m_nVisibleLines, m_nTopLine - 1, false};
    // Enabled only when a page does not cover the whole range.
    bar.enabled = bar.page <= bar.max - bar.min;
    return bar;
}

ScrollBarState CHexLayout::UpdateHorizontalBar() {
    if (kLineCells + 2 - m_nHScrollPos < m_nVisibleCols) m_nHScrollPos = 0;
    ScrollBarState bar{0, kLineCells, m_nVisibleCols, m_nHScrollPos, false};
    bar.enabled = bar.page <= bar.max - bar.min;
    return bar;
}

bool CHexLayout::SelectedColumns(int offset, int& first, int& last) const {
    first = std::max(m_nSelStart - offset, 0);
    last = std::min(m_nSelEnd - offset, 15);
    return first <= 15 && last >= 0;
}

std::string AddressText(int offset) {
    char text[16];
    // Eight hex digits and "h:" make 10 characters, which fit the 16-byte buffer.
    std::snprintf(text, sizeof text, "%08Xh:", static_cast<unsigned>(offset));
    return text;
}

std::string ByteText(unsigned char byte) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", byte);
    return text;
}

}  // namespace fentaro
