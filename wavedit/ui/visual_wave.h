// The visual wave view (316 "可视化修改波形"): one wave of the table drawn as
// a polyline over a blue baseline, following the choice in the list. It
// changes nothing.
#pragma once

#include <QDialog>
#include <QImage>
#include <vector>

#include "wavedit/model/wave_table.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace fentaro {

struct WavePoint {
    int x;
    int y;
};

// Where a wave goes on a canvas `height` pixels high: 1024 units span the
// height (scale in single precision), the baseline lies 277 units above the
// bottom, node 0 sits on it at x = 10, and each next node lies its sampling
// to the right and its value difference higher, each step cut to whole
// pixels. No points for a null wave or one without nodes.
struct WaveDrawing {
    float scale;
    int baseline;
    std::vector<WavePoint> points;
};
WaveDrawing DrawWave(const quorvel::WAVE_RECORD* wave, int height);

// The canvas picture: white, the baseline and the wave's red 3-pixel line.
QImage RenderWave(const quorvel::WAVE_RECORD* wave, QSize canvas);

class CVisualFentaro : public QDialog {
    Q_OBJECT

public:
    explicit CVisualFentaro(QWidget* parent);

    QComboBox* m_comboWave;  // 1001
    QLabel* m_staticCanvas;  // 1008, hidden: it only marks the drawing area
    QGroupBox* m_groupWave;
    QPushButton* m_buttonOK;
    QPushButton* m_buttonCancel;
    int m_nCurSel = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace fentaro
