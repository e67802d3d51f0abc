// A shown main window with recorded prompts and a fresh folder, and waveform
// fixtures written byte by byte from the file layout.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "uikit/prompts.h"
#include "wavedit/ui/hex_view.h"
#include "wavedit/ui/main_frame.h"

// Failure messages show texts as text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace fentarotest {

QApplication& TestApp();

// A message of the main frame about a file: the text, the file's path and,
// when given, the rule the file breaks, each on a line of its own.
QString FileMessage(const char* text, const std::string& path, const QString& rule = QString());

// One wave of a waveform file: its node triples (value, sampling, offset).
struct Node {
    uint16_t value;
    uint16_t sampling;
    int16_t offset;
};

// A 2048-byte waveform image: vector entry i for wave i with the start byte
// (data address / 2) and node count, the nodes packed from byte 64.
std::vector<uint8_t> WaveImage(const std::vector<std::vector<Node>>& waves);

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A fresh main window, shown and active, with fresh prompts.
    void Restart();
    // Makes the window active with the view focused again, as the desktop
    // does once a modal dialog has closed (the offscreen platform does not).
    void Activate();

    quorvel::CWaveTable& Table() { return m_frame->Table(); }
    fentaro::CHexEditView& View() { return *m_frame->m_pHexView; }
    fentaro::CMainFrame& Frame() { return *m_frame; }
    std::vector<uint8_t> Image() { return {Table().m_image.begin(), Table().m_image.end()}; }
    std::string Path(const std::string& name) const { return m_dir / name; }
    QString QPath(const std::string& name) const { return QString::fromStdString(Path(name)); }
    // Writes `bytes` to `name` and opens it with the open command.
    void OpenFixture(const std::string& name, const std::vector<uint8_t>& bytes);
    // Sends a key to the focused view, as a person typing would.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    std::string WaveName(int index) { return Table().m_arrWave[index].szWaveName; }

    testsupport::TempDir m_dir;
    uikit::RecordingPrompts m_prompts;
    std::unique_ptr<fentaro::CMainFrame> m_frame;
};

}  // namespace fentarotest
