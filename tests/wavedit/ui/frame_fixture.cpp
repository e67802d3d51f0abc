/*
 * Support for the main-window tests: one QApplication for the whole run, builders for file
 * messages and waveform images, and the FrameTest lifecycle. SetUp makes sure the application
 * exists before Restart builds a shown, active window on fresh prompts. Activate puts focus back
 * on the view, so Key, which sends to whatever widget has focus, reaches it.
 */
#include "frame_fixture.h"

#include <QTest>

#include "uikit/translations.h"

namespace fentarotest {

QApplication& TestApp() {
    // Static because QApplication needs argc and argv to stay valid for its whole life.
    static int argc = 1;
    static char name[] = "fentaro_test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's own globals are gone by the time static objects
    // would be, at exit.
    static QApplication* app = [] {
        auto* created = new QApplication(argc, argv);
        uikit::InstallQtTranslations(*created);  // as the program does
        return created;
    }();
    return *app;
}

QString FileMessage(const char* text, const std::string& path, const QString& rule) {
    QString message = QString::fromUtf8(text) + QLatin1Char('\n') + QString::fromStdString(path);
    if (!rule.isEmpty()) message += QLatin1Char('\n') + rule;
    return message;
}

std::vector<uint8_t> WaveImage(const std::vector<std::vector<Node>>& waves) {
    std::vector<uint8_t> image(2048, 0);
    size_t data = 64;
    for (size_t i = 0; i < waves.size(); ++i) {
        // The start byte is the data address in words, cut to 8 bits. Each node is three words,
        // low byte first, with the offset in two's complement. For example, kA gives 32, 1 at byte
        // 0 and 64 00 02 00 FF FF from 64.
        image[4 * i] = static_cast<uint8_t>(data / 2);
        image[4 * i + 1] = static_cast<uint8_t>(waves[i].size());
        for (const Node& node : waves[i]) {
            const uint16_t words[] = {node.value, node.sampling, static_cast<uint16_t>(node.offset)};
            for (const uint16_t word : words) {
                image[data++] = static_cast<uint8_t>(word & 0xFF);
                image[data++] = static_cast<uint8_t>(word >> 8);
            }
        }
    }
    return image;
}

void FrameTest::SetUp() {
    TestApp();
    Restart();
}

void FrameTest::Restart() {
    // The old window is destroyed before its prompts are replaced and a new window is built on
    // them.
    m_frame.reset();
    m_prompts = uikit::RecordingPrompts();
    m_frame = std::make_unique<fentaro::CMainFrame>(m_prompts);
    m_frame->resize(900, 700);
    m_frame->show();
    // An ASSERT in a void helper returns only from the helper; the calling test records the
    // failure and carries on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
    Activate();
}

void FrameTest::Activate() {
    m_frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    View().setFocus();
}

void FrameTest::TearDown() { m_frame.reset(); }

void FrameTest::OpenFixture(const std::string& name, const std::vector<uint8_t>& bytes) {
    testsupport::WriteFile(Path(name), bytes);
    m_frame->OpenWaveFile(QPath(name));
}

void FrameTest::Key(int key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
}

}  // namespace fentarotest
