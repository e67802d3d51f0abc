// Key and menu sequences on the file commands, each run in a fresh window
// started on A.bin and checked against every file of its folder, byte for
// byte, and against the window title: no sequence writes a file the title
// does not name, and none drops unsaved waves unless the user answers no.
#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <map>
#include <set>

#include "frame_fixture.h"
#include "modal_script.h"

using namespace fentarotest;
using testsupport::ReadFile;
using testsupport::WriteFile;
using uikit::Answer;

namespace {

// The unsaved-changes question. Each time it is asked it is recorded in m_prompts.questions, which
// is compared with `asked` copies of it.
const QString kSaveCurrent = QStringLiteral("是否保存当前文件");

// One user step. Menu commands and their shortcut keys are separate steps, so each route is
// checked on its own.
enum class Act { kMenuOpen, kCtrlO, kMenuNew, kCtrlN, kMenuSaveAs, kCtrlS, kAddWave, kClose };

// A file the sequence leaves: these exact bytes, or a companion INI that
// holds these waves and this save path and rebuilds its waveform file.
struct Want {
    // The exact expected content, used only when ini is false.
    std::vector<uint8_t> bytes;
    // When true, the file is checked by loading it as an INI and comparing with names, savePath
    // and its .bin file.
    bool ini = false;
    std::vector<std::string> names;
    // A name relative to the sequence's folder. Empty expects an empty save path.
    std::string savePath;
};

// Expects a file with exactly these bytes.
Want File(std::vector<uint8_t> bytes) { return {std::move(bytes), false, {}, {}}; }
// Expects an INI with these wave names in order and this save path, whose rebuilt image equals the
// .bin of the same stem.
Want Ini(std::vector<std::string> names, std::string savePath) {
    return {{}, true, std::move(names), std::move(savePath)};
}

// A.bin holds one wave and no INI (it opens as Wave1); B.bin and B.ini hold
// the wave "Beta". Added waves have one node (17, 2, 3) each.
const std::vector<Node> kA = {{100, 2, -1}};
// Two nodes, one with a negative offset, so B's image holds a two's-complement word.
const std::vector<Node> kBeta = {{5, 6, 7}, {8, 9, -10}};
// The node the modal script types for every added wave.
const std::vector<Node> kAdded = {{17, 2, 3}};

// B.ini as the program saves it, with CRLF line ends, matching B.bin: one wave at data 64, vector
// 0, start byte 32.
const char kBetaIni[] =
    "[PARAMS_MAIN]\r\nuiWaveCount = 1\r\nszSavePath=B.bin\r\n[PARAMS_WAVE1]\r\nszWaveName = Beta\r\n"
    "uiDataActualAddress=64\r\nuiVectorActualAddress=0\r\nbyStartAddress=32\r\nbyNodeCount=2\r\n"
    "byReserve1=0\r\nbyReserve2=0\r\nwValue1=5\r\nwSampling1=6\r\nnValueOffset1=7\r\n"
    "wValue2=8\r\nwSampling2=9\r\nnValueOffset2=-10\r\n";

// The array ends in a NUL, which end - 1 drops so the bytes equal the file text.
std::vector<uint8_t> BetaIni() { return std::vector<uint8_t>(std::begin(kBetaIni), std::end(kBetaIni) - 1); }

class FileSequenceTest : public FrameTest {
protected:
    // Performs one step. `added` counts waves added in this sequence, so they are named N1, N2 and
    // so on.
    void Do(Act act, int& added) {
        switch (act) {
        case Act::kMenuOpen: Frame().CommandAction(fentaro::ID_OPEN_WAVE_FILE)->trigger(); break;
        case Act::kCtrlO: Key(Qt::Key_O, Qt::ControlModifier); break;
        case Act::kMenuNew: Frame().CommandAction(fentaro::ID_NEW_WAVE_FILE)->trigger(); break;
        case Act::kCtrlN: Key(Qt::Key_N, Qt::ControlModifier); break;
        case Act::kMenuSaveAs: Frame().CommandAction(fentaro::ID_SAVE_WAVE_FILE)->trigger(); break;
        case Act::kCtrlS: Key(Qt::Key_S, Qt::ControlModifier); break;
        // Closing runs the window's close handling, which may ask the question and, on cancel,
        // leave the window open.
        case Act::kClose: Frame().close(); break;
        case Act::kAddWave: {
            // Answers the three dialogs of a new wave in order: name with a count of one, the
            // node's values, then finish. Done gives how many steps were used.
            ModalScript script({NameAndCount(QString("N%1").arg(++added), "1"), TypeNode("17", "2", "3"), Finish()});
            Frame().OnNewWave();
            EXPECT_EQ(script.Done(), 3u);
            // The modal dialogs took focus, and the offscreen platform does not give it back. So
            // the view is made active again before the next key.
            Activate();
            break;
        }
        }
    }

    // Every file of `folder` against `want`, which names them all.
    void ExpectFiles(const std::string& folder, const std::map<std::string, Want>& want) {
        std::set<std::string> present;
        // Lists the folder as it really is, so an unexpected file fails the set comparison below.
        for (const auto& entry : std::filesystem::directory_iterator(Path(folder)))
            present.insert(entry.path().filename().string());
        std::set<std::string> wanted;
        for (const auto& [name, file] : want) wanted.insert(name);
        EXPECT_EQ(present, wanted);
        for (const auto& [name, file] : want) {
            const std::string path = Path(folder + "/" + name);
            if (!file.ini) {
                EXPECT_EQ(ReadFile(path), file.bytes) << name;
                continue;
            }
            // A fresh table reads the INI the program wrote.
            quorvel::CWaveTable table;
            table.LoadWaveIni(path);
            std::vector<std::string> names;
            for (int i = 0; i < table.uiWaveCount; ++i) names.push_back(table.m_arrWave[i].szWaveName);
            EXPECT_EQ(names, file.names) << name;
            // The stored save path is the absolute path of the waveform file, so the expected name
            // is first joined to the folder.
            EXPECT_EQ(std::string(table.szSavePath), file.savePath.empty() ? "" : Path(folder + "/" + file.savePath))
                << name;
            table.BuildWaveImage();
            // Swaps the 4-character ".ini" for ".bin". The waveform file written alongside must
            // equal the image this INI rebuilds.
            const std::string image = path.substr(0, path.size() - 4) + ".bin";
            EXPECT_EQ(ReadFile(image), std::vector<uint8_t>(table.m_image.begin(), table.m_image.end()))
                << name << " and its waveform file agree";
        }
    }
};

TEST_F(FileSequenceTest, NoSequenceWritesAFileTheTitleDoesNotNameOrDropsUnsavedWaves) {
    // The image of A as opened, then with one and with two added waves appended after A's.
    const auto a = WaveImage({kA});
    const auto a1 = WaveImage({kA, kAdded});
    const auto a2 = WaveImage({kA, kAdded, kAdded});
    const auto b = WaveImage({kBeta});
    // A new empty document saves as 2048 zero bytes.
    const auto zero = std::vector<uint8_t>(2048, 0);
    const Want untouchedA = File(a), untouchedB = File(b), untouchedBIni = File(BetaIni());
    using A = ::Act;
    // One case: the steps, the queued dialog paths and answers, and the expected question count,
    // window title and folder contents. A * in the title marks unsaved changes. Cases named as
    // cancelled queue no path for the file dialog that opens.
    struct Sequence {
        const char* what;
        std::vector<A> acts;
        std::vector<const char*> paths;  // given to the file dialogs, in order
        std::vector<Answer> answers;     // to "是否保存当前文件"
        // How many times the question must have been asked.
        int asked;
        const char* title;  // nullptr: the window closed
        // Every file the folder must hold afterwards, and nothing else.
        std::map<std::string, Want> files;
    } sequences[] = {
        {"menu open B, Ctrl+S",
         {A::kMenuOpen, A::kCtrlS},
         {"B.bin"},
         {},
         0,
         "B.bin - fentaro",
         {{"A.bin", untouchedA}, {"B.bin", untouchedB}, {"B.ini", Ini({"Beta"}, "B.bin")}}},
        {"Ctrl+O B, Ctrl+S",
         {A::kCtrlO, A::kCtrlS},
         {"B.bin"},
         {},
         0,
         "B.bin - fentaro",
         {{"A.bin", untouchedA}, {"B.bin", untouchedB}, {"B.ini", Ini({"Beta"}, "B.bin")}}},
        {"menu new, Ctrl+S names C",
         {A::kMenuNew, A::kCtrlS},
         {"C.bin"},
         {},
         0,
         "C.bin - fentaro",
         {{"A.bin", untouchedA},
          {"B.bin", untouchedB},
          {"B.ini", untouchedBIni},
          {"C.bin", File(zero)},
          {"C.ini", Ini({}, "C.bin")}}},
        {"Ctrl+N, Ctrl+S names C",
         {A::kCtrlN, A::kCtrlS},
         {"C.bin"},
         {},
         0,
         "C.bin - fentaro",
         {{"A.bin", untouchedA},
          {"B.bin", untouchedB},
          {"B.ini", untouchedBIni},
          {"C.bin", File(zero)},
          {"C.ini", Ini({}, "C.bin")}}},
        {"menu save as C, Ctrl+S",
         {A::kMenuSaveAs, A::kCtrlS},
         {"C.bin"},
         {},
         0,
         "C.bin - fentaro",
         {{"A.bin", untouchedA},
          {"B.bin", untouchedB},
          {"B.ini", untouchedBIni},
          {"C.bin", File(a)},
          {"C.ini", Ini({"Wave1"}, "C.bin")}}},
        {"add, save as C, add, Ctrl+S",
         {A::kAddWave, A::kMenuSaveAs, A::kAddWave, A::kCtrlS},
         {"C.bin"},
         {},
         0,
         "C.bin - fentaro",
         {{"A.bin", untouchedA},
          {"B.bin", untouchedB},
          {"B.ini", untouchedBIni},
          {"C.bin", File(a2)},
          {"C.ini", Ini({"Wave1", "N1", "N2"}, "C.bin")}}},
        {"add, Ctrl+S",
         {A::kAddWave, A::kCtrlS},
         {},
         {},
         0,
         "A.bin - fentaro",
         {{"A.bin", File(a1)},
          {"A.ini", Ini({"Wave1", "N1"}, "A.bin")},
          {"B.bin", untouchedB},
          {"B.ini", untouchedBIni}}},
        {"add, menu open B answered 是",
         {A::kAddWave, A::kMenuOpen},
         {"B.bin"},
         {Answer::kYes},
         1,
         "B.bin - fentaro",
         {{"A.bin", File(a1)},
          {"A.ini", Ini({"Wave1", "N1"}, "A.bin")},
          {"B.bin", untouchedB},
          {"B.ini", untouchedBIni}}},
        {"add, Ctrl+O B answered 否",
         {A::kAddWave, A::kCtrlO},
         {"B.bin"},
         {Answer::kNo},
         1,
         "B.bin - fentaro",
         {{"A.bin", untouchedA}, {"B.bin", untouchedB}, {"B.ini", untouchedBIni}}},
        {"add, Ctrl+O B answered 取消, Ctrl+S",
         {A::kAddWave, A::kCtrlO, A::kCtrlS},
         {"B.bin"},
         {Answer::kCancel},
         1,
         "A.bin - fentaro",
         {{"A.bin", File(a1)},
          {"A.ini", Ini({"Wave1", "N1"}, "A.bin")},
          {"B.bin", untouchedB},
          {"B.ini", untouchedBIni}}},
        {"add, menu new answered 是",
         {A::kAddWave, A::kMenuNew},
         {},
         {Answer::kYes},
         1,
         "无标题 - fentaro",
         {{"A.bin", File(a1)},
          {"A.ini", Ini({"Wave1", "N1"}, "A.bin")},
          {"B.bin", untouchedB},
          {"B.ini", untouchedBIni}}},
        {"add, Ctrl+N answered 否, Ctrl+S cancelled",
         {A::kAddWave, A::kCtrlN, A::kCtrlS},
         {},
         {Answer::kNo},
         1,
         "无标题 - fentaro",
         {{"A.bin", untouchedA}, {"B.bin", untouchedB}, {"B.ini", untouchedBIni}}},
        {"add, menu new answered 取消",
         {A::kAddWave, A::kMenuNew},
         {},
         {Answer::kCancel},
         1,
         "A.bin* - fentaro",
         {{"A.bin", untouchedA}, {"B.bin", untouchedB}, {"B.ini", untouchedBIni}}},
        {"add, close answered 是",
         {A::kAddWave, A::kClose},
         {},
         {Answer::kYes},
         1,
         nullptr,
         {{"A.bin", File(a1)},
          {"A.ini", Ini({"Wave1", "N1"}, "A.bin")},
          {"B.bin", untouchedB},
          {"B.ini", untouchedBIni}}},
        {"add, close answered 否",
         {A::kAddWave, A::kClose},
         {},
         {Answer::kNo},
         1,
         nullptr,
         {{"A.bin", untouchedA}, {"B.bin", untouchedB}, {"B.ini", untouchedBIni}}},
        {"add, close answered 取消",
         {A::kAddWave, A::kClose},
         {},
         {Answer::kCancel},
         1,
         "A.bin* - fentaro",
         {{"A.bin", untouchedA}, {"B.bin", untouchedB}, {"B.ini", untouchedBIni}}},
        {"unchanged, close",
         {A::kClose},
         {},
         {},
         0,
         nullptr,
         {{"A.bin", untouchedA}, {"B.bin", untouchedB}, {"B.ini", untouchedBIni}}},
        {"Ctrl+N, add, close answered 是 names C",
         {A::kCtrlN, A::kAddWave, A::kClose},
         {"C.bin"},
         {Answer::kYes},
         1,
         nullptr,
         {{"A.bin", untouchedA},
          {"B.bin", untouchedB},
          {"B.ini", untouchedBIni},
          {"C.bin", File(WaveImage({kAdded}))},
          {"C.ini", Ini({"N1"}, "C.bin")}}},
        {"Ctrl+N, add, close answered 是, name cancelled",
         {A::kCtrlN, A::kAddWave, A::kClose},
         {},
         {Answer::kYes},
         1,
         "无标题* - fentaro",
         {{"A.bin", untouchedA}, {"B.bin", untouchedB}, {"B.ini", untouchedBIni}}},
    };
    // Each sequence runs in its own folder (s0, s1, ...) with fresh copies of A.bin, B.bin and
    // B.ini, so no sequence sees another's writes.
    int index = 0;
    for (const Sequence& s : sequences) {
        SCOPED_TRACE(s.what);
        const std::string folder = "s" + std::to_string(index++);
        testsupport::MakeDirs(Path(folder));
        WriteFile(Path(folder + "/A.bin"), a);
        WriteFile(Path(folder + "/B.bin"), b);
        WriteFile(Path(folder + "/B.ini"), BetaIni());
        // A new window and fresh prompts, so questions and unused paths from the previous sequence
        // cannot carry over.
        Restart();
        ASSERT_TRUE(Frame().OpenDocumentFile(QPath(folder + "/A.bin")));  // fentaro A.bin
        // Queued before any step; the file dialogs and the question take them in order.
        for (const char* name : s.paths) m_prompts.paths.push_back(QPath(folder + "/" + name));
        m_prompts.choices.assign(s.answers.begin(), s.answers.end());
        int added = 0;
        for (const ::Act act : s.acts) Do(act, added);

        // QStringList(n, text) is n copies, so this checks both how often the question was asked
        // and that nothing else was asked.
        EXPECT_EQ(m_prompts.questions, QStringList(s.asked, kSaveCurrent));
        EXPECT_TRUE(m_prompts.paths.empty()) << "every file dialog the sequence needs was shown";
        // Any message the frame shows fails the sequence.
        EXPECT_TRUE(m_prompts.messages.isEmpty()) << m_prompts.messages.join('|').toStdString();
        // A null title means the window must have closed. Otherwise it stays visible with exactly
        // that title.
        EXPECT_EQ(Frame().isVisible(), s.title != nullptr);
        if (s.title) {
            EXPECT_EQ(Frame().windowTitle(), QString::fromUtf8(s.title));
        }
        ExpectFiles(folder, s.files);
    }
}

// The question's Esc and close box answer cancel, which changes nothing.
TEST_F(FileSequenceTest, TheUnsavedChangesQuestionsEscAndCloseBoxAnswerCancel) {
    // Runs once pressing Esc and once closing the box with its close button.
    for (const bool closeBox : {false, true}) {
        auto box = uikit::YesNoCancelBox(&Frame(), QStringLiteral("提示"), kSaveCurrent);
        // singleShot(0) fires only once exec has started its event loop, so the key or close
        // reaches the shown box.
        QTimer::singleShot(0, [&] {
            if (closeBox) box->close();
            else QTest::keyClick(box.get(), Qt::Key_Escape);
        });
        EXPECT_EQ(box->exec(), QMessageBox::Cancel) << closeBox;
        // The box must offer exactly these three buttons.
        EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QStringList texts;
        for (const auto button : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
            texts << box->button(button)->text();
        // Button texts come from the Qt translations TestApp installs. They must carry the same
        // words the sequences use for their answers.
        EXPECT_TRUE(texts[0].contains("是") && texts[1].contains("否") && texts[2].contains("取消"))
            << texts.join('|').toStdString();
    }
}

}  // namespace
