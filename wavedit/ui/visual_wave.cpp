/*
 * Draws one wave of the table for the visual view. DrawWave turns a record's nodes into pixel
 * points, and RenderWave paints those points onto a white image over the baseline.
 * CVisualFentaro's paintEvent renders the wave picked in the combo box into the hidden canvas
 * label's area. The dialog reads the table through g_pMainFrame on each repaint and never writes
 * to it; picking a list entry only stores the index and schedules a repaint.
 */
#include "wavedit/ui/visual_wave.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "uikit/dialog_units.h"
#include "wavedit/ui/main_frame.h"
#include "wavedit/ui/wave_dialogs.h"

namespace fentaro {

WaveDrawing DrawWave(const quorvel::WAVE_RECORD* wave, int height) {
    WaveDrawing drawing;
    // The scale is table units per pixel. For example, a height of 512 gives a scale of 2.0, and
    // the baseline becomes 512 - 277/2.0 = 373.5, which the int conversion truncates to 373.
    drawing.scale = 1024.0f / static_cast<float>(height);
    drawing.baseline = static_cast<int>(height - 277.0 / drawing.scale);
    // The node count is clamped to kMaxNodes so the reads of wValue and wSampling stay inside the
    // arrays. A null wave counts as zero nodes, so only the scale and baseline are filled.
    const int nodes = wave ? std::min<int>(wave->byNodeCount, quorvel::kMaxNodes) : 0;
    if (nodes < 1) return drawing;
    int x = 10;
    int y = drawing.baseline;
    drawing.points.push_back({x, y});
    for (int i = 1; i < nodes; ++i) {
        // The rise is taken in int from the unsigned 16-bit values, so a falling value gives a
        // negative rise. Subtracting the rise moves the point up, because screen y grows downward:
        // values 100 then 300 at scale 2.0 lift the point by 100 pixels.
        const int rise = static_cast<int>(wave->wValue[i]) - static_cast<int>(wave->wValue[i - 1]);
        // Each step is truncated to a whole pixel, so the fractions add up as lost distance. A
        // sampling of 5 at scale 2.0 moves x by 2, not 2.5.
        x = static_cast<int>(static_cast<float>(x) + static_cast<float>(wave->wSampling[i]) / drawing.scale);
        y = static_cast<int>(static_cast<float>(y) - static_cast<float>(rise) / drawing.scale);
        drawing.points.push_back({x, y});
    }
    return drawing;
}

QImage RenderWave(const quorvel::WAVE_RECORD* wave, QSize canvas) {
    QImage image(canvas, QImage::Format_RGB32);
    image.fill(Qt::white);
    const WaveDrawing drawing = DrawWave(wave, canvas.height());
    QPainter painter(&image);
    painter.setPen(QPen(QColor(0, 128, 255), 1));
    painter.drawLine(0, drawing.baseline, canvas.width(), drawing.baseline);
    // A wave with one node yields one point, so it draws no red line, only the baseline.
    if (drawing.points.size() > 1) {
        painter.setPen(QPen(QColor(255, 0, 0), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPolygon line;
        for (const WavePoint& point : drawing.points) line << QPoint(point.x, point.y);
        painter.drawPolyline(line);
    }
    return image;
}

CVisualFentaro::CVisualFentaro(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("可视化修改波形"));
    setFont(uikit::DialogFont());
    const uikit::DialogUnits du(font());
    setFixedSize(du.X(307), du.Y(257));
    m_buttonOK = new QPushButton(QStringLiteral("确定"), this);
    du.Place(m_buttonOK, 147, 15, 50, 14);
    m_buttonOK->setDefault(true);
    m_buttonCancel = new QPushButton(QStringLiteral("取消"), this);
    du.Place(m_buttonCancel, 216, 15, 50, 14);
    m_groupWave = new QGroupBox(QStringLiteral("选择要修改的波形"), this);
    du.Place(m_groupWave, 20, 7, 112, 29);
    m_comboWave = new QComboBox(this);
    m_comboWave->setGeometry(du.X(32), du.Y(17), du.X(81), m_comboWave->sizeHint().height());
    m_staticCanvas = new QLabel(this);
    du.Place(m_staticCanvas, 16, 43, 262, 179);
    m_staticCanvas->hide();
    connect(m_buttonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_buttonCancel, &QPushButton::clicked, this, &QDialog::reject);

    m_comboWave->addItems(WaveNames());
    // m_nCurSel starts at 0, so the first wave is drawn even before any change signal arrives.
    m_comboWave->setCurrentIndex(m_comboWave->count() > 0 ? 0 : -1);
    connect(m_comboWave, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_nCurSel = index;
        update();
    });
}

void CVisualFentaro::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    const quorvel::CWaveTable& table = g_pMainFrame->Table();
    // The selection must lie below both the table's count and the array bound. Otherwise
    // RenderWave gets null and only the baseline is drawn.
    const bool inUse = m_nCurSel >= 0 && m_nCurSel < table.uiWaveCount && m_nCurSel < quorvel::kMaxWaves;
    QPainter painter(this);
    // The label is hidden and serves only for its geometry: the picture is rendered at the label's
    // size and placed at its top-left corner.
    painter.drawImage(m_staticCanvas->geometry().topLeft(),
                      RenderWave(inUse ? &table.m_arrWave[m_nCurSel] : nullptr, m_staticCanvas->size()));
}

}  // namespace fentaro
