/*
 * Shows a byte buffer as a read-only hexadecimal dump inside a scroll area, keeping all geometry,
 * selection and scroll state in a CHexLayout and turning Qt events into calls on it. The first
 * showing loads the image, fits the font and measures the client; a one-second timer then lets
 * later resizes re-measure. Mouse, wheel, key and scroll-bar input each change the layout, and
 * SyncScrollBars copies the layout's bar states back into the Qt bars and repaints. Painting
 * builds Rows() from the layout's top line and draws the header, the addresses, the text cells and
 * the hex digits, with the caret's digit on red.
 */
#include "wavedit/ui/hex_view.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "platform/crash_report.h"
#include "uikit/codepage.h"

namespace fentaro {

namespace {

// Pixel height that HexCellFont fits the font to; the layout's line height comes from the chosen
// font's metrics, so it can end up smaller than this.
constexpr int kCellHeight = 16;
// Resizes before this delay after the first showing are ignored, so the layout keeps the client
// size measured in OnInitialUpdate until the timer fires.
constexpr int kSizeDelayMs = 1000;
const QColor kWhite(255, 255, 255);
const QColor kRuleColour(90, 90, 90);
const QColor kCaretColour(255, 0, 0);

// Drawn for a byte that is no character of the code page, alone or with the
// byte after it: one plain cell, like the control bytes.
const QChar kNoCharacter = QLatin1Char('.');

// The one character that `count` bytes of the code page make, or nothing.
QString CodePageCharacter(const uint8_t* bytes, size_t count) {
    // Accepts the decoded text only when it is one character: a single code unit other than the
    // replacement character, or a surrogate pair; two characters or a failed conversion give an
    // empty string, which the caller treats as "no character".
    const QString text = uikit::FromCodePage(std::string(reinterpret_cast<const char*>(bytes), count));
    if (text.size() == 1 && text.at(0) != QChar::ReplacementCharacter) return text;
    if (text.size() == 2 && text.at(0).isHighSurrogate()) return text;
    return {};
}

// SliderNoAction and any other action become Other, which the layout receives like the rest.
ScrollRequest RequestOf(int action) {
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return ScrollRequest::LineBack;
    case QAbstractSlider::SliderSingleStepAdd: return ScrollRequest::LineForward;
    case QAbstractSlider::SliderPageStepSub: return ScrollRequest::PageBack;
    case QAbstractSlider::SliderPageStepAdd: return ScrollRequest::PageForward;
    case QAbstractSlider::SliderMove: return ScrollRequest::Thumb;
    case QAbstractSlider::SliderToMinimum: return ScrollRequest::First;
    case QAbstractSlider::SliderToMaximum: return ScrollRequest::Last;
    default: return ScrollRequest::Other;
    }
}

// Windows-style bar settings: positions min .. max - page + 1.
void ApplyBar(QScrollBar* bar, const ScrollBarState& state) {
    // Blocking the bar's signals keeps the setters below from notifying the view while the bar is
    // rewritten from the layout.
    const QSignalBlocker blocker(bar);
    // Qt's range counts top positions, so the last one is max - page + 1; with min 0, max 127 and
    // page 30 the bar runs 0 .. 98, and position 98 shows the last 30 lines; std::max keeps the
    // range non-empty when the page is larger than the span.
    bar->setRange(state.min, std::max(state.min, state.max - state.page + 1));
    // A page of 0 is raised to 1 for Qt's page step.
    bar->setPageStep(std::max(state.page, 1));
    bar->setSingleStep(1);
    bar->setValue(state.position);
    bar->setEnabled(state.enabled);
}

// Text drawn cell by cell on its own background, so columns stay on the
// cell grid whatever the glyphs' advances.
void DrawCells(QPainter& painter, int x, int y, const QString& text, int cellWidth, int lineHeight, const QColor& ink,
               const QColor& background) {
    // The whole run's background is filled first, then each character goes into its own cell
    // rectangle; TextDontClip lets a wide glyph overflow its cell instead of being cut.
    painter.fillRect(QRect(x, y, cellWidth * static_cast<int>(text.size()), lineHeight), background);
    painter.setPen(ink);
    for (int i = 0; i < text.size(); ++i)
        painter.drawText(QRect(x + i * cellWidth, y, cellWidth, lineHeight),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text.mid(i, 1));
}

}  // namespace

// Walks the bytes, advancing by one cell per byte except where two bytes make one character; a
// high byte tries the two-byte form first and falls back to the one-byte form, then to the dot, so
// the cell indices follow byte positions within the line.
std::vector<TextCell> TextCells(const uint8_t* bytes, int count) {
    std::vector<TextCell> cells;
    for (int i = 0; i < count;) {
        const uint8_t byte = bytes[i];
        if (byte < 0x20 || byte == 0x7F) {  // control bytes
            cells.push_back({i, 1, QStringLiteral(".")});
        } else if (byte < 0x80) {
            cells.push_back({i, 1, QString(QChar(byte))});
        } else {
            // The pair is tried only when the next byte is in this row, so a lead byte in the
            // row's last position is decoded alone or shown as a dot and is never joined with the
            // next row's first byte.
            const QString pair = i + 1 < count ? CodePageCharacter(bytes + i, 2) : QString();
            if (!pair.isEmpty()) {
                cells.push_back({i, 2, pair});
                // Both bytes are consumed here; the continue skips the single step at the end of
                // the loop.
                i += 2;
                continue;
            }
            const QString single = CodePageCharacter(bytes + i, 1);
            cells.push_back({i, 1, single.isEmpty() ? QString(kNoCharacter) : single});
        }
        ++i;
    }
    return cells;
}

QFont HexCellFont(int cellHeight) {
    QFont font(QStringLiteral("monospace"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setWeight(QFont::Normal);
    // Tries pixel sizes from cellHeight downward and keeps the first whose line height fits; if
    // none fits the font is left at 2 pixels, and with cellHeight of 1 or less no pixel size is
    // set at all.
    for (int pixels = cellHeight; pixels > 1; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).height() <= cellHeight) break;
    }
    return font;
}

CHexEditView::CHexEditView(const uint8_t* image, int imageLength, QWidget* parent)
    : QAbstractScrollArea(parent), m_source(image), m_sourceLength(imageLength) {
    platform::InstallCrashFilter();
    // Both bars stay visible at all times; the layout's enabled flag only greys them out when the
    // range fits the page.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    // Tracking delivers moves without a button held; mouseMoveEvent itself checks whether a drag
    // is in progress.
    viewport()->setMouseTracking(true);
    viewport()->setCursor(Qt::ArrowCursor);
    m_sizeTimer.setSingleShot(true);
    m_sizeTimer.setInterval(kSizeDelayMs);
    // The timer is single-shot, so m_bSizeReady goes from false to true once and never back.
    connect(&m_sizeTimer, &QTimer::timeout, this, [this] { m_bSizeReady = true; });
    // actionTriggered is emitted before the slider applies the action, which is what lets
    // OnScrollAction's own setValue decide the final position.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { OnScrollAction(Qt::Vertical, action); });
    connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { OnScrollAction(Qt::Horizontal, action); });
}

void CHexEditView::OnInitialUpdate() {
    // showEvent runs on every showing; the guard keeps later showings from reloading the data and
    // resetting caret, selection and scroll position.
    if (m_initialised) return;
    m_initialised = true;
    SetData(m_source, m_sourceLength);
    m_sizeTimer.start();
}

void CHexEditView::SetData(const uint8_t* data, int length) {
    m_pData = data;
    // A null buffer is shown as zero bytes, and paintEvent and Rows then draw nothing but the
    // background.
    m_layout.SetData(data ? length : 0);
    m_font = HexCellFont(kCellHeight);
    const QFontMetrics metrics(m_font);
    // The cell width is the advance of 'A' in the fixed-pitch font, and the line height is the
    // font's height, which HexCellFont made at most kCellHeight.
    m_layout.SetCell(metrics.horizontalAdvance(QLatin1Char('A')), metrics.height());
    MeasureClient();
}

void CHexEditView::MeasureClient() {
    // Every client measurement is followed by a bar sync, because the visible lines and columns
    // feed the bars' page sizes.
    m_layout.SetClientSize(viewport()->width(), viewport()->height());
    SyncScrollBars();
}

void CHexEditView::SyncScrollBars() {
    // The layout's Update calls apply its reset rules, so they run after every change to the
    // layout, not only when the bars move.
    ApplyBar(verticalScrollBar(), m_layout.UpdateVerticalBar());
    ApplyBar(horizontalScrollBar(), m_layout.UpdateHorizontalBar());
    viewport()->update();
}

void CHexEditView::OnScrollAction(Qt::Orientation orientation, int action) {
    QScrollBar* bar = orientation == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
    // sliderPosition is the thumb's position while dragging; for the other actions the layout
    // decides from the request alone.
    if (orientation == Qt::Vertical) m_layout.VerticalRequest(RequestOf(action), bar->sliderPosition());
    else m_layout.HorizontalRequest(RequestOf(action), bar->sliderPosition());
    // Setting the bar's value here also replaces the position the action
    // would apply after this signal.
    SyncScrollBars();
}

// Returns no rows without data; otherwise one row per visible line from the top line, each row
// holding at most 16 bytes.
std::vector<HexRow> CHexEditView::Rows() const {
    std::vector<HexRow> rows;
    if (!m_pData) return rows;
    const int length = m_layout.DataLen();
    for (int row = 0; row < m_layout.VisibleLines(); ++row) {
        HexRow line;
        line.offset = m_layout.RowOffset(row);
        line.address = AddressText(line.offset);
        // Lines past the end give 0 bytes and a partial last line gives the remainder; with 2040
        // bytes the line at offset 2032 holds 8.
        const int count = std::clamp(length - line.offset, 0, 16);
        for (int c = 0; c < count; ++c) line.hex.push_back(ByteText(m_pData[line.offset + c]));
        // std::min keeps the pointer inside or one past the buffer when the line starts beyond the
        // data; with a count of 0 nothing is read.
        line.text = TextCells(m_pData + std::min(line.offset, length), count);
        rows.push_back(std::move(line));
        // When the length is a multiple of 16 and the view reaches the end, the row after the last
        // full line is added with its address and no bytes, and ends the list.
        if (count < 16) break;  // the line that reaches the end of the data is the last drawn
    }
    return rows;
}

void CHexEditView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    // The background is white whatever the palette, while ink and highlight colours come from the
    // palette.
    painter.fillRect(viewport()->rect(), kWhite);
    if (!m_pData) return;
    painter.setFont(m_font);
    const QPalette& colours = palette();
    const QColor ink = colours.color(QPalette::WindowText);
    const QColor highlight = colours.color(QPalette::Highlight);
    const QColor highlightInk = colours.color(QPalette::HighlightedText);
    const int cw = m_layout.CharWidth();
    const int lh = m_layout.LineHeight();

    for (int c = 0; c < 16; ++c)
        DrawCells(painter, m_layout.HeaderDigitX(c), 0, QString::number(c, 16), cw, lh, ink, kWhite);
    painter.setPen(kRuleColour);
    // The rule spans 47 cells: sixteen columns of three cells less the gap after the last one.
    painter.drawLine(m_layout.HexX(), CHexLayout::kHeaderRuleY, m_layout.HexX() + 47 * cw - 1,
                     CHexLayout::kHeaderRuleY);

    const std::vector<HexRow> rows = Rows();
    for (size_t r = 0; r < rows.size(); ++r) {
        const HexRow& row = rows[r];
        const int y = m_layout.RowY(static_cast<int>(r));
        DrawCells(painter, m_layout.AddressX(), y, QString::fromStdString(row.address), cw, lh, ink, kWhite);

        int first = 0, last = 0;
        // A text cell is highlighted when the cell it starts at lies in the row's selected
        // columns, so a two-byte character follows its first byte.
        const bool selected = m_layout.SelectedColumns(row.offset, first, last);
        for (const TextCell& cell : row.text) {
            const bool inSelection = selected && cell.cell >= first && cell.cell <= last;
            const int x = m_layout.AsciiX() + cell.cell * cw;
            const int width = cw * cell.span;
            painter.fillRect(QRect(x, y, width, lh), inSelection ? highlight : kWhite);
            painter.setPen(inSelection ? highlightInk : ink);
            painter.drawText(QRect(x, y, width, lh), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, cell.text);
        }

        for (size_t c = 0; c < row.hex.size(); ++c) {
            const int column = static_cast<int>(c);
            const int index = row.offset + column;
            const bool inSelection = m_layout.IsSelected(index);
            const QString digits = QString::fromStdString(row.hex[c]);
            DrawCells(painter, m_layout.HexColumnX(column), y, digits, cw, lh, inSelection ? highlightInk : ink,
                      inSelection ? highlight : kWhite);
            // The caret is the selection's end byte; only the digit it sits on is redrawn over the
            // selection colouring, red behind the high or the low digit.
            if (index != m_layout.Caret()) continue;
            if (m_layout.HighNibble())
                DrawCells(painter, m_layout.HexColumnX(column), y, digits.left(1), cw, lh, highlightInk, kCaretColour);
            else
                DrawCells(painter, m_layout.LowDigitX(column), y, digits.mid(1, 1), cw, lh, highlightInk, kCaretColour);
        }
    }
}

void CHexEditView::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    OnInitialUpdate();
}

void CHexEditView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Resizes are applied only after the startup timer has fired.
    if (m_bSizeReady) MeasureClient();
}

// Used to drop moves and releases whose point lies outside the viewport.
bool CHexEditView::InClient(const QPoint& point) const { return viewport()->rect().contains(point); }

void CHexEditView::mousePressEvent(QMouseEvent* event) {
    QAbstractScrollArea::mousePressEvent(event);
    // Only the left button starts a selection; the base handler still sees every press.
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    m_layout.MouseDown(at.x(), at.y());
    viewport()->update();
}

// The pointer is not captured: moves and the release outside the view are
// not seen, as without a mouse capture.
void CHexEditView::mouseMoveEvent(QMouseEvent* event) {
    QAbstractScrollArea::mouseMoveEvent(event);
    const QPoint at = event->position().toPoint();
    // A move counts only during a left-button drag and only while the pointer is inside the
    // viewport.
    if (!InClient(at) || !m_layout.MouseIsDown()) return;
    m_layout.MouseMove(at.x(), at.y());
    viewport()->update();
}

void CHexEditView::mouseReleaseEvent(QMouseEvent* event) {
    QAbstractScrollArea::mouseReleaseEvent(event);
    const QPoint at = event->position().toPoint();
    // A release outside the viewport is not passed to the layout.
    if (event->button() != Qt::LeftButton || !InClient(at)) return;
    m_layout.MouseUp(at.x(), at.y());
    viewport()->update();
}

// A double click is no new press: the second click's release only ends it.
void CHexEditView::mouseDoubleClickEvent(QMouseEvent*) {}

void CHexEditView::wheelEvent(QWheelEvent* event) {
    const int distance = event->angleDelta().y();
    // Only the vertical wheel angle is read; its sign picks the direction and its size is not
    // passed on.
    if (distance == 0) return;
    m_layout.Wheel(distance > 0);
    SyncScrollBars();
    event->accept();
}

void CHexEditView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left: m_layout.CaretLeft(); break;
    case Qt::Key_Right: m_layout.CaretRight(); break;
    case Qt::Key_Up: m_layout.CaretUp(); break;
    case Qt::Key_Down: m_layout.CaretDown(); break;
    // Ignored keys go on to the parent widget, as Qt does with an ignored key event.
    default: event->ignore(); return;  // typed characters change nothing
    }
    SyncScrollBars();
    event->accept();
}

void CHexEditView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // Only recorded for HasFocusFlag; painting does not read it.
    m_bHasFocus = true;
}

void CHexEditView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    m_bHasFocus = false;
}

// The bars are driven through OnScrollAction and SyncScrollBars, so Qt's own scrolling only needs
// a repaint; nothing is moved pixel by pixel.
void CHexEditView::scrollContentsBy(int, int) { viewport()->update(); }

}  // namespace fentaro
