// The main window's one view: the waveform image as a hexadecimal dump with
// a header, an address, sixteen hex columns and the bytes as text per line.
// The user selects bytes with the mouse and moves a caret with the arrow
// keys; the view never changes the data.
#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <string>
#include <vector>

#include "wavedit/ui/hex_layout.h"

namespace fentaro {

// One character of the text column: the cell it starts at (0 .. 15) and the
// text drawn there. A double-byte character of the code page spans two cells.
struct TextCell {
    int cell;
    int span;  // cells (bytes) it takes
    QString text;
};

// The text column of up to 16 bytes: control bytes (below 0x20, and 0x7F) as
// ".", bytes from 0x80 up as text of the files' code page. A byte that makes
// no character of the code page, alone or with the next byte of the line, is
// "." in one cell.
std::vector<TextCell> TextCells(const uint8_t* bytes, int count);

// What one screen row shows.
struct HexRow {
    int offset;                    // first byte of the line
    std::string address;           // "%08Xh:"
    std::vector<std::string> hex;  // "%02X" of each byte drawn
    std::vector<TextCell> text;
};

class CHexEditView : public QAbstractScrollArea {
    Q_OBJECT

public:
    // `image` stays valid and at its address for the view's lifetime.
    CHexEditView(const uint8_t* image, int imageLength, QWidget* parent = nullptr);

    // The first showing: takes the image, measures the font and, one second
    // later, starts following size changes.
    void OnInitialUpdate();

    // The rows that painting draws, top to bottom.
    std::vector<HexRow> Rows() const;

    const CHexLayout& Layout() const { return m_layout; }
    bool SizeReady() const { return m_bSizeReady; }
    bool HasFocusFlag() const { return m_bHasFocus; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void SetData(const uint8_t* data, int length);
    void MeasureClient();
    void SyncScrollBars();
    void OnScrollAction(Qt::Orientation orientation, int action);
    bool InClient(const QPoint& point) const;

    const uint8_t* m_source;
    int m_sourceLength;
    const uint8_t* m_pData = nullptr;
    CHexLayout m_layout;
    QFont m_font;
    QTimer m_sizeTimer;
    bool m_initialised = false;
    bool m_bSizeReady = false;
    bool m_bHasFocus = false;
};

// The view's fixed-pitch font: the largest whose line is at most
// `cellHeight` pixels high, as a font asked for by its cell height is.
QFont HexCellFont(int cellHeight);

}  // namespace fentaro
