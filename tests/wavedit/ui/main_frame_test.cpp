// The main window: its menus, accelerators, status bar and about box, and
// the file commands with every message, question and answer path.
#include <sys/stat.h>
#include <QAction>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include "frame_fixture.h"
#include "uikit/dialog_units.h"
#include "wavedit/ui/about_dialog.h"
#include "wavedit/ui/fentaro_app.h"

using namespace fentarotest;
using testsupport::Exists;
using testsupport::MakeDirs;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Expected prompt texts, compared exactly. kWrongFormat is for refused contents, kNoAccess is for
// a file that cannot be opened, and kOverwrite is the question asked before replacing a file.
const char kWrongFormat[] = "文件格式不正确!";
const char kNoAccess[] = "文件可能被其它软件打开，无法读写！";
const char kOverwrite[] = "该文件已经存在,是否覆盖";

// Three nodes and two nodes: a file that decodes without its INI into
// Wave1 at byte 64 and Wave2 at byte 82.
std::vector<uint8_t> TwoWaves() {
    // Each node is stored as three little-endian 16-bit fields, which is 6 bytes. Wave1's three
    // nodes start at 64, so Wave2 starts at 64 + 3 * 6 = 82.
    return WaveImage({{{100, 2, -1}, {200, 4, 3}, {300, 6, 0}}, {{7, 8, 9}, {10, 11, -12}}});
}

// An INI for a single wave with one node: data at 64, the given value, sampling 2 and offset -1.
// Every line ends in CRLF.
std::string IniText(const std::string& name, int value) {
    return "[PARAMS_MAIN]\r\nuiWaveCount = 1\r\nszSavePath=/w/a.bin\r\n[PARAMS_WAVE1]\r\nszWaveName = " + name +
           "\r\nuiDataActualAddress=64\r\nuiVectorActualAddress=0\r\nbyStartAddress=32\r\n"
           "byNodeCount=1\r\nbyReserve1=0\r\nbyReserve2=0\r\nwValue1=" +
           std::to_string(value) + "\r\nwSampling1=2\r\nnValueOffset1=-1\r\n";
}

// Byte for byte, with no line-ending conversion, so the CRLFs reach the file as written.
void WriteText(const std::string& path, const std::string& text) {
    WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::string ReadText(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Turns UTF-8 literals into the QStringList form that the recorded prompts are compared against.
QStringList Strings(std::initializer_list<const char*> texts) {
    QStringList list;
    for (const char* text : texts) list << QString::fromUtf8(text);
    return list;
}

}  // namespace

TEST_F(FrameTest, StartsUntitledWithAZeroImageAStatusBarAndNoToolBar) {
    EXPECT_EQ(Frame().windowTitle(), QStringLiteral("无标题 - fentaro"));
    // A new document is 2048 zero bytes, so the view shows 128 lines of "00".
    EXPECT_EQ(Image(), std::vector<uint8_t>(2048, 0));
    EXPECT_TRUE(Frame().findChildren<QToolBar*>().isEmpty());
    const auto rows = View().Rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].address, "00000000h:");
    EXPECT_EQ(rows[0].hex, std::vector<std::string>(16, "00"));

    QStringList panes;
    for (QLabel* label : Frame().statusBar()->findChildren<QLabel*>()) panes << label->text();
    // The status bar has exactly four panes, and the first shows the ready text.
    EXPECT_EQ(panes.size(), 4);
    EXPECT_EQ(panes.first(), QStringLiteral("就绪"));
    EXPECT_EQ(QApplication::focusWidget(), &View());
    // The panes watch every key of the running program.
    QString shown[2];
    // The key presses run inside the event loop started by exec, because the panes are updated
    // from key handling across the whole application. quit then ends exec.
    QTimer::singleShot(0, [&] {
        Key(Qt::Key_CapsLock);
        shown[0] = Frame().IndicatorText(0);
        Key(Qt::Key_CapsLock);
        shown[1] = Frame().IndicatorText(0);
        QApplication::quit();
    });
    QApplication::exec();
    // The first pane shows an indicator while Caps Lock is on and is empty once it is toggled off.
    EXPECT_EQ(shown[0], QStringLiteral("大写"));
    EXPECT_EQ(shown[1], QString());
}

TEST_F(FrameTest, MenusCarryTheirTextsMnemonicsCommandNumbersAndShortcuts) {
    struct Item {
        const char* popup;
        const char* text;
        int id;
        QKeySequence shortcut;
        // Only the Ctrl+N and Ctrl+O items have a second command number reaching the same action.
        int acceleratorId;  // the same command's accelerator, 0: none
    } expected[] = {
        {"文件(&F)", "新建文件", 32785, QKeySequence(Qt::CTRL | Qt::Key_N), 57600},
        {"文件(&F)", "打开文件", 32782, QKeySequence(Qt::CTRL | Qt::Key_O), 57601},
        {"文件(&F)", "保存文件", 32783, {}, 0},
        {"波形编缉(&W)", "新建波形", 32775, {}, 0},
        {"波形编缉(&W)", "编缉波形", 32776, {}, 0},
        {"波形编缉(&W)", "删除波形", 32777, {}, 0},
        {"波形编缉(&W)", "可视化修改波形", 32781, {}, 0},
        {"帮助(&H)", "关于 fentaro(&A)...", 57664, {}, 0},
    };
    // Flattens the menu bar, in order, into pairs of popup title and item.
    std::vector<std::tuple<QString, QAction*>> found;
    for (QAction* popup : Frame().menuBar()->actions())
        for (QAction* item : popup->menu()->actions()) found.emplace_back(popup->text(), item);
    // An exact count, so any extra item also fails.
    ASSERT_EQ(found.size(), std::size(expected));
    for (size_t i = 0; i < found.size(); ++i) {
        const auto& [popup, item] = found[i];
        EXPECT_EQ(popup, QString::fromUtf8(expected[i].popup));
        EXPECT_EQ(item->text(), QString::fromUtf8(expected[i].text));
        EXPECT_EQ(item->data().toInt(), expected[i].id);
        EXPECT_EQ(item->shortcut(), expected[i].shortcut) << expected[i].text;
        // CommandAction maps each command number back to this same QAction.
        EXPECT_EQ(Frame().CommandAction(expected[i].id), item);
        if (expected[i].acceleratorId != 0) {
            EXPECT_EQ(Frame().CommandAction(expected[i].acceleratorId), item) << "one command, menu and key";
        }
    }
    // Alt and the mnemonic open a popup.
    Key(Qt::Key_W, Qt::AltModifier);
    // Alt+W must leave this popup open as the active popup widget.
    QMenu* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->title(), QStringLiteral("波形编缉(&W)"));
    open->close();
}

TEST_F(FrameTest, AcceleratorsWithoutAHandlerDoNothing) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int id;
    } cases[] = {
        {Qt::Key_P, Qt::ControlModifier, 57607},    {Qt::Key_Z, Qt::ControlModifier, 57643},
        {Qt::Key_X, Qt::ControlModifier, 57635},    {Qt::Key_C, Qt::ControlModifier, 57634},
        {Qt::Key_V, Qt::ControlModifier, 57637},    {Qt::Key_Backspace, Qt::AltModifier, 57643},
        {Qt::Key_Delete, Qt::ShiftModifier, 57635}, {Qt::Key_Insert, Qt::ControlModifier, 57634},
        {Qt::Key_Insert, Qt::ShiftModifier, 57637}, {Qt::Key_F6, Qt::NoModifier, 57680},
        {Qt::Key_F6, Qt::ShiftModifier, 57681},
    };
    OpenFixture("a.bin", TwoWaves());
    const std::vector<uint8_t> image = Image();
    // A path that no dialog should consume. If the queue still holds it at the end, no file dialog
    // opened.
    m_prompts.paths.push_back(QPath("never-asked-for.bin"));
    for (const Case& c : cases) {
        bool bound = false;
        // Every action carrying the shortcut is checked, so each key must be bound to the given
        // command number.
        for (QAction* action : Frame().actions())
            if (action->shortcut() == QKeySequence(c.key | c.modifiers)) {
                bound = true;
                EXPECT_EQ(action->data().toInt(), c.id);
            }
        EXPECT_TRUE(bound) << c.id;
        Key(c.key, c.modifiers);
    }
    // After every key, the image, wave count, title, prompts and caret are all exactly as before.
    EXPECT_EQ(Image(), image);
    EXPECT_EQ(Table().uiWaveCount, 2);
    EXPECT_EQ(Frame().windowTitle(), QStringLiteral("无标题 - fentaro"));
    EXPECT_EQ(m_prompts.paths.size(), 1u);
    EXPECT_TRUE(m_prompts.messages.isEmpty());
    EXPECT_TRUE(m_prompts.questions.isEmpty());
    EXPECT_EQ(View().Layout().Caret(), 0);
}

TEST_F(FrameTest, CtrlOLoadsThroughTheOpenChecksAndNamesTheDocumentOnlyWhenTaken) {
    OpenFixture("a.bin", TwoWaves());
    const std::vector<uint8_t> image = Image();
    WriteText(Path("demo.ini"), IniText("Alpha", 1));
    m_prompts.paths.push_back(QPath("demo.ini"));
    Key(Qt::Key_O, Qt::ControlModifier);
    // The open dialog was asked exactly once, and only for an existing file.
    EXPECT_EQ(m_prompts.openModes, std::deque<uikit::OpenMode>{uikit::OpenMode::kExistingFile});
    EXPECT_EQ(
        m_prompts.messages,
        QStringList{FileMessage(kWrongFormat, Path("demo.ini"),
                                QString("波形文件应为 2048 字节,此文件为 %1 字节").arg(IniText("Alpha", 1).size()))});
    EXPECT_EQ(m_prompts.messageCaptions, Strings({"fentaro"}));
    // A refused open leaves the title and the loaded waves untouched.
    EXPECT_EQ(Frame().windowTitle(), QStringLiteral("无标题 - fentaro")) << "a refused file names nothing";
    EXPECT_EQ(Image(), image);
    EXPECT_EQ(WaveName(0), "Wave1");

    const std::vector<uint8_t> other = WaveImage({{{5, 6, 7}}});
    WriteFile(Path("b.bin"), other);
    m_prompts.paths.push_back(QPath("b.bin"));
    Key(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(Frame().windowTitle(), QStringLiteral("b.bin - fentaro"));
    EXPECT_EQ(Table().uiWaveCount, 1);
    EXPECT_EQ(Image(), other);
    EXPECT_EQ(View().Rows()[4].hex[0], "05") << "title and view agree";

    // Nothing was edited since the open, so Ctrl+N asks nothing, and neither file on disk changes.
    Key(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(Frame().windowTitle(), QStringLiteral("无标题 - fentaro"));
    EXPECT_EQ(Image(), std::vector<uint8_t>(2048, 0)) << "Ctrl+N is the new-file command";
    EXPECT_TRUE(m_prompts.questions.isEmpty()) << "nothing was changed";
    EXPECT_EQ(ReadFile(Path("b.bin")), other);
    EXPECT_EQ(ReadText(Path("demo.ini")), IniText("Alpha", 1));
}

TEST_F(FrameTest, CtrlSWritesTheDocumentsOwnFileAndItsIniWithoutAQuestion) {
    WriteFile(Path("b.bin"), TwoWaves());
    m_prompts.paths.push_back(QPath("b.bin"));
    Key(Qt::Key_O, Qt::ControlModifier);
    // Marks the first wave in m_waveDel and removes it, so the image differs from the file that
    // was opened.
    Table().m_waveDel = Table().m_arrWave[0];
    Table().RemoveWave();
    const std::vector<uint8_t> image = Image();
    ASSERT_NE(image, TwoWaves());

    // The document already has a path, so Ctrl+S writes b.bin and b.ini with no dialog and no
    // question.
    Key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(m_prompts.questions.isEmpty());
    EXPECT_TRUE(m_prompts.suggestedNames.isEmpty()) << "the document has its path";
    EXPECT_EQ(ReadFile(Path("b.bin")), image);
    EXPECT_EQ(
        ReadText(Path("b.ini")).rfind("[PARAMS_MAIN]\r\nuiWaveCount = 1\r\nszSavePath=" + Path("b.bin") + "\r\n", 0),
        0u);
    EXPECT_EQ(std::string(Table().szSavePath), Path("b.bin"));
    EXPECT_EQ(Frame().StatusText(), QString::fromStdString("已保存 " + Path("b.bin")));
    Key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(m_prompts.questions.isEmpty()) << "the file it saved is still its own";

    // Another program replaces the file: Ctrl+S asks before replacing it.
    WriteText(Path("b.bin"), "written by another program");
    // Answers are consumed in order by the next question, so this first replace question is
    // answered no.
    m_prompts.answers.push_back(false);
    Key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(m_prompts.questions, Strings({kOverwrite}));
    EXPECT_EQ(m_prompts.questionCaptions, Strings({"提示"}));
    EXPECT_EQ(ReadText(Path("b.bin")), "written by another program");
    m_prompts.answers.push_back(true);
    Key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(ReadFile(Path("b.bin")), image);

    // Reopened, the pair gives the waves back as they were saved.
    m_prompts.paths.push_back(QPath("b.bin"));
    // The INI saved alongside wins on reopen, so the remaining wave keeps its name Wave2.
    Frame().CommandAction(fentaro::ID_OPEN_WAVE_FILE)->trigger();
    EXPECT_EQ(WaveName(0), "Wave2");
    EXPECT_EQ(Image(), image);
}

TEST_F(FrameTest, CtrlSOnAnUntitledDocumentAsksForAPathAndBeforeReplacingAFile) {
    OpenFixture("a.bin", TwoWaves());
    m_prompts.paths.push_back(QPath("saved.bin"));
    Key(Qt::Key_S, Qt::ControlModifier);
    // The save dialog offers the untitled name and the bin suffix.
    EXPECT_EQ(m_prompts.suggestedNames, Strings({"无标题"}));
    EXPECT_EQ(m_prompts.saveSuffixes, Strings({"bin"}));
    EXPECT_TRUE(m_prompts.questions.isEmpty());
    EXPECT_EQ(ReadFile(Path("saved.bin")), TwoWaves());
    EXPECT_TRUE(Exists(Path("saved.ini")));
    EXPECT_EQ(Frame().windowTitle(), QStringLiteral("saved.bin - fentaro"));

    Key(Qt::Key_N, Qt::ControlModifier);
    WriteText(Path("other.bin"), "old");
    m_prompts.paths.push_back(QPath("other.bin"));
    // The file exists, so the replace question comes first. Answered no, nothing is written:
    // neither the old contents change nor an INI appears.
    m_prompts.answers.push_back(false);
    Key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(m_prompts.questions, Strings({kOverwrite}));
    EXPECT_EQ(m_prompts.questionCaptions, Strings({"提示"}));
    EXPECT_EQ(ReadText(Path("other.bin")), "old");
    EXPECT_FALSE(Exists(Path("other.ini")));
    EXPECT_EQ(Frame().windowTitle(), QStringLiteral("无标题 - fentaro"));
}

TEST_F(FrameTest, AFailingCtrlSSaysSoAndNamesNothing) {
    OpenFixture("a.bin", TwoWaves());
    m_prompts.paths.push_back(QPath("missing/x.bin"));
    // The parent folder does not exist, so creating the file fails.
    Key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(m_prompts.messages, QStringList{FileMessage("创建文件失败!", Path("missing/x.bin"))});
    EXPECT_EQ(m_prompts.messageCaptions, Strings({"fentaro"}));
    EXPECT_EQ(Frame().windowTitle(), QStringLiteral("无标题 - fentaro"));
    EXPECT_EQ(std::string(Table().szSavePath), "");
    // The failed save sets no path and creates no folder.
    EXPECT_FALSE(Exists(Path("missing")));

    // The next Ctrl+S asks for a path again.
    Key(Qt::Key_S, Qt::ControlModifier);
    // With no path kept, the next Ctrl+S opens the save dialog again.
    EXPECT_EQ(m_prompts.suggestedNames, Strings({"无标题", "无标题"}));
}

TEST_F(FrameTest, OpenRefusesBadFilesNamingFileAndRuleAndLeavesTheViewAsItWas) {
    std::vector<uint8_t> firstByte21 = TwoWaves();
    firstByte21[0] = 0x21;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool readOnly;
        const char* message;
        QString rule;
    } cases[] = {
        {"2047 bytes",
         [] {
             auto b = TwoWaves();
             b.pop_back();
             return b;
         }(),
         false, kWrongFormat, "波形文件应为 2048 字节,此文件为 2047 字节"},
        {"2049 bytes",
         [] {
             auto b = TwoWaves();
             b.push_back(0);
             return b;
         }(),
         false, kWrongFormat, "波形文件应为 2048 字节,此文件为 2049 字节"},
        {"first byte 0x21", firstByte21, false, kWrongFormat, "波形文件的第一个字节应为 0x20,此文件为 0x21"},
        {"all zero", std::vector<uint8_t>(2048, 0), false, kWrongFormat, "波形文件的第一个字节应为 0x20,此文件为 0x00"},
        {"read-only", TwoWaves(), true, kNoAccess, ""},
    };
    OpenFixture("good.bin", WaveImage({{{1, 2, 3}}}));
    const std::vector<uint8_t> image = Image();
    const std::vector<fentaro::HexRow> rows = View().Rows();
    for (const Case& c : cases) {
        // Cleared per case, so each comparison sees only that case's single message.
        m_prompts.messages.clear();
        WriteFile(Path("bad.bin"), c.bytes);
        // The read-only case opens a correctly formed file, so only the access check refuses it.
        chmod(Path("bad.bin").c_str(), c.readOnly ? 0444 : 0644);
        m_prompts.paths.push_back(QPath("bad.bin"));
        Frame().CommandAction(fentaro::ID_OPEN_WAVE_FILE)->trigger();
        EXPECT_EQ(m_prompts.messages, QStringList{FileMessage(c.message, Path("bad.bin"), c.rule)}) << c.what;
        EXPECT_EQ(Image(), image) << c.what;
        EXPECT_EQ(Table().uiWaveCount, 1) << c.what;
        EXPECT_EQ(View().Rows()[4].hex, rows[4].hex) << c.what;
    }

    m_prompts.messages.clear();
    m_prompts.paths.push_back(QPath("missing.bin"));
    Frame().CommandAction(fentaro::ID_OPEN_WAVE_FILE)->trigger();
    // A missing file gets the same message as an unreadable one, with no rule line.
    EXPECT_EQ(m_prompts.messages, QStringList{FileMessage(kNoAccess, Path("missing.bin"))});

    m_prompts.messages.clear();
    // With no path queued, the open dialog comes back cancelled.
    Frame().CommandAction(fentaro::ID_OPEN_WAVE_FILE)->trigger();  // cancelled
    EXPECT_TRUE(m_prompts.messages.isEmpty());
    EXPECT_EQ(Image(), image);
}

TEST_F(FrameTest, OpenWithoutAnIniNamesTheWavesByNumber) {
    OpenFixture("a.bin", TwoWaves());
    EXPECT_TRUE(m_prompts.messages.isEmpty());
    EXPECT_EQ(Table().uiWaveCount, 2);
    EXPECT_EQ(WaveName(0), "Wave1");
    EXPECT_EQ(WaveName(1), "Wave2");
    // 82 = 64 + 3 nodes * 6 bytes.
    EXPECT_EQ(Table().m_arrWave[1].uiDataActualAddress, 82u);
    EXPECT_EQ(Image(), TwoWaves());
    // Row 4 starts at offset 64, and the first node's value 100 is 0x64.
    EXPECT_EQ(View().Rows()[4].hex[0], "64") << "byte 64 holds the first node's value 100";
    EXPECT_EQ(Frame().windowTitle(), QStringLiteral("无标题 - fentaro")) << "the document is not touched";
}

TEST_F(FrameTest, OpenTakesTheWavesFromTheCompanionIni) {
    struct Case {
        const char* bin;
        const char* ini;
    } cases[] = {{"a.bin", "a.ini"}, {"a.b.bin", "a.b.ini"}};
    for (const Case& c : cases) {
        WriteText(Path(c.ini), IniText("Alpha", 0x1234));
        OpenFixture(c.bin, TwoWaves());
        EXPECT_EQ(Table().uiWaveCount, 1) << c.bin;
        EXPECT_EQ(WaveName(0), "Alpha") << c.bin;
        std::vector<uint8_t> expected(2048, 0);
        const uint8_t head[] = {0x20, 1, 0, 0};
        const uint8_t node[] = {0x34, 0x12, 2, 0, 0xFF, 0xFF};
        std::copy(std::begin(head), std::end(head), expected.begin());
        std::copy(std::begin(node), std::end(node), expected.begin() + 64);
        // The image is rebuilt from the INI: byte 0 is 0x20, one wave, and at 64 the node 0x1234,
        // 2 and -1 stored little-endian.
        EXPECT_EQ(Image(), expected) << c.bin << ": the INI's waves, whatever the file's nodes say";
        // Removed so that the next case and the final open find no INI.
        std::remove(Path(c.ini).c_str());
    }
    OpenFixture("a.b.bin", TwoWaves());
    EXPECT_EQ(WaveName(0), "Wave1") << "a.b.bin does not look for a.ini";
}

// The INI exists but cannot be read: every value reads as its default.
TEST_F(FrameTest, AnUnreadableCompanionIniEmptiesTheTableAndTheImageFollows) {
    // A folder where the INI should be: the INI exists but cannot be read as a file.
    MakeDirs(Path("a.ini"));
    OpenFixture("a.bin", TwoWaves());
    EXPECT_TRUE(m_prompts.messages.isEmpty());
    EXPECT_EQ(Table().uiWaveCount, 0);
    EXPECT_EQ(WaveName(0), "");
    // With every value at its default, the table has no waves and the image rebuilt from it is all
    // zeros.
    EXPECT_EQ(Image(), std::vector<uint8_t>(2048, 0));
    EXPECT_EQ(View().Rows()[0].hex[0], "00");
}

TEST_F(FrameTest, SaveWritesTheImageAndTheIniThatReopenAsTheyWere) {
    OpenFixture("a.bin", TwoWaves());
    m_prompts.paths.push_back(QPath("b.bin"));
    Frame().CommandAction(fentaro::ID_SAVE_WAVE_FILE)->trigger();
    EXPECT_EQ(m_prompts.suggestedNames, Strings({""}));
    EXPECT_EQ(m_prompts.saveSuffixes, Strings({"bin"}));
    EXPECT_TRUE(m_prompts.questions.isEmpty());
    EXPECT_TRUE(m_prompts.messages.isEmpty());
    EXPECT_EQ(ReadFile(Path("b.bin")), TwoWaves());
    EXPECT_EQ(std::string(Table().szSavePath), Path("b.bin"));
    const std::string ini = ReadText(Path("b.ini"));
    EXPECT_EQ(ini.rfind("[PARAMS_MAIN]\r\nuiWaveCount = 2\r\nszSavePath=" + Path("b.bin") + "\r\n", 0), 0u) << ini;
    // The second wave's section records its data address, 82.
    EXPECT_NE(ini.find("[PARAMS_WAVE2]\r\nszWaveName = Wave2\r\nuiDataActualAddress=82\r\n"), std::string::npos);

    // Renaming in the INI shows that a reopen takes the INI.
    std::string renamed = ini;
    // The first "Wave2" is the name in the PARAMS_WAVE2 section, because the section header spells
    // it in upper case and find is case-sensitive.
    renamed.replace(renamed.find("Wave2"), 5, "Beta");
    WriteText(Path("b.ini"), renamed);
    Frame().CommandAction(fentaro::ID_NEW_WAVE_FILE)->trigger();  // answered no
    m_prompts.paths.push_back(QPath("b.bin"));
    Frame().CommandAction(fentaro::ID_OPEN_WAVE_FILE)->trigger();
    EXPECT_EQ(WaveName(1), "Beta");
    EXPECT_EQ(Image(), TwoWaves());
}

TEST_F(FrameTest, SaveOverAnExistingFileAnsweredNoWritesNothing) {
    OpenFixture("a.bin", TwoWaves());
    WriteText(Path("old.bin"), "old");
    m_prompts.paths.push_back(QPath("old.bin"));
    m_prompts.answers.push_back(false);
    Frame().CommandAction(fentaro::ID_SAVE_WAVE_FILE)->trigger();
    // Answered no, the save writes neither file and sets no save path.
    EXPECT_EQ(m_prompts.questions, Strings({kOverwrite}));
    EXPECT_EQ(m_prompts.questionCaptions, Strings({"提示"}));
    EXPECT_EQ(ReadText(Path("old.bin")), "old");
    EXPECT_FALSE(Exists(Path("old.ini")));
    EXPECT_EQ(std::string(Table().szSavePath), "");

    m_prompts.paths.push_back(QPath("old.bin"));
    // Answered yes, both the image and its INI are written.
    m_prompts.answers.push_back(true);
    Frame().CommandAction(fentaro::ID_SAVE_WAVE_FILE)->trigger();
    EXPECT_EQ(ReadFile(Path("old.bin")), TwoWaves());
    EXPECT_TRUE(Exists(Path("old.ini")));
}

TEST_F(FrameTest, AnEmptyTableSavesAs2048ZeroBytesThatOpenRefuses) {
    m_prompts.paths.push_back(QPath("empty.bin"));
    Frame().CommandAction(fentaro::ID_SAVE_WAVE_FILE)->trigger();
    EXPECT_EQ(ReadFile(Path("empty.bin")), std::vector<uint8_t>(2048, 0));
    m_prompts.paths.push_back(QPath("empty.bin"));
    Frame().CommandAction(fentaro::ID_OPEN_WAVE_FILE)->trigger();
    // Byte 0 of an empty table is 0x00, not the 0x20 that open requires.
    EXPECT_EQ(m_prompts.messages,
              QStringList{FileMessage(kWrongFormat, Path("empty.bin"), "波形文件的第一个字节应为 0x20,此文件为 0x00")});
}

TEST_F(FrameTest, AFailedSaveLeavesTheOldFilesWholeAndSaysSo) {
    OpenFixture("a.bin", TwoWaves());
    // A read-only waveform file: the image cannot be written, so neither
    // file changes and the save path stays.
    WriteText(Path("locked.bin"), "locked");
    WriteText(Path("locked.ini"), IniText("Old", 1));
    chmod(Path("locked.bin").c_str(), 0444);
    m_prompts.paths.push_back(QPath("locked.bin"));
    // locked.bin exists, so the replace question comes first and is answered yes. The write then
    // fails.
    m_prompts.answers.push_back(true);
    Frame().CommandAction(fentaro::ID_SAVE_WAVE_FILE)->trigger();
    EXPECT_EQ(m_prompts.messages, QStringList{FileMessage("创建文件失败!", Path("locked.bin"))});
    EXPECT_EQ(ReadText(Path("locked.bin")), "locked");
    EXPECT_EQ(ReadText(Path("locked.ini")), IniText("Old", 1));
    EXPECT_EQ(std::string(Table().szSavePath), "");
    EXPECT_EQ(Frame().windowTitle(), QStringLiteral("无标题 - fentaro"));

    // An INI that cannot be replaced: the waveform file is saved and names
    // the document, the user is told, and the changes still count as unsaved.
    m_prompts.messages.clear();
    // A folder named c.ini makes the INI write fail after c.bin has been written.
    MakeDirs(Path("c.ini"));
    m_prompts.paths.push_back(QPath("c.bin"));
    Frame().CommandAction(fentaro::ID_SAVE_WAVE_FILE)->trigger();
    EXPECT_EQ(m_prompts.messages, QStringList{FileMessage("保存INI文件失败!", Path("c.ini"))});
    EXPECT_EQ(ReadFile(Path("c.bin")), TwoWaves());
    EXPECT_EQ(Frame().windowTitle(), QStringLiteral("c.bin - fentaro"));

    // A path longer than the 259 bytes the INI keeps is refused before writing.
    m_prompts.messages.clear();
    const std::string folder = std::string(200, 'f');
    MakeDirs(Path(folder));
    // The relative part alone is 200 + 1 + 100 + 4 = 305 bytes.
    const std::string longName = folder + "/" + std::string(100, 'n') + ".bin";
    m_prompts.paths.push_back(QPath(longName));
    Frame().CommandAction(fentaro::ID_SAVE_WAVE_FILE)->trigger();
    EXPECT_EQ(m_prompts.messages, QStringList{FileMessage("文件路径太长!", Path(longName), "路径最多 259 字节")});
    EXPECT_FALSE(Exists(Path(longName)));
    // The refused save leaves the save path from c.bin.
    EXPECT_EQ(std::string(Table().szSavePath), Path("c.bin"));
}

TEST_F(FrameTest, NewFileEmptiesTheTableAndLeavesTheDocumentUntitled) {
    WriteFile(Path("a.bin"), TwoWaves());
    // Unlike OpenFixture, OpenDocumentFile names the document.
    ASSERT_TRUE(m_frame->OpenDocumentFile(QPath("a.bin")));
    EXPECT_EQ(Frame().windowTitle(), QStringLiteral("a.bin - fentaro"));
    Frame().CommandAction(fentaro::ID_NEW_WAVE_FILE)->trigger();
    EXPECT_TRUE(m_prompts.questions.isEmpty()) << "nothing unsaved, nothing asked";
    EXPECT_EQ(Table().uiWaveCount, 0);
    EXPECT_EQ(WaveName(0), "");
    EXPECT_EQ(Image(), std::vector<uint8_t>(2048, 0));
    EXPECT_EQ(View().Rows()[4].hex[0], "00");
    EXPECT_EQ(Frame().windowTitle(), QStringLiteral("无标题 - fentaro"));
    // The new file empties the table, and the file on disk stays as it was.
    EXPECT_EQ(ReadFile(Path("a.bin")), TwoWaves());
}

TEST_F(FrameTest, AboutBoxIsLaidOutFromItsDialogUnits) {
    fentaro::CAboutDlg about(&Frame());
    const uikit::DialogUnits du(about.font());
    EXPECT_EQ(about.windowTitle(), QStringLiteral("关于 fentaro"));
    // Every size and position is converted from dialog units based on the box's own font.
    EXPECT_EQ(about.size(), QSize(du.X(170), du.Y(62)));
    EXPECT_EQ(about.m_staticVersion->text(), QStringLiteral("fentaro，1.0 版"));
    EXPECT_EQ(about.m_staticVersion->geometry(), du.Rect(42, 14, 114, 8));
    EXPECT_EQ(about.m_staticNote->geometry(), du.Rect(42, 26, 114, 8));
    EXPECT_EQ(about.m_buttonOK->text(), QStringLiteral("确定"));
    EXPECT_EQ(about.m_buttonOK->geometry(), du.Rect(113, 41, 50, 14));
    EXPECT_TRUE(about.m_buttonOK->isDefault());
    about.show();
    // Return activates the default OK button, which closes the box.
    QTest::keyClick(&about, Qt::Key_Return);
    EXPECT_FALSE(about.isVisible());
}

TEST(CommandLine, APathNamesTheDocumentAndOptionsAreSkipped) {
    const fentaro::CommandLine line =
        fentaro::ParseCommandLine({"fentaro", "--screenshot", "shot.png", "-x", "--window", "save", "a.bin", "b.bin"});
    EXPECT_EQ(line.screenshot, QStringLiteral("shot.png"));
    EXPECT_EQ(line.window, QStringLiteral("save"));
    EXPECT_EQ(line.document, QStringLiteral("a.bin"));
    // Without a path, no document is named.
    EXPECT_TRUE(fentaro::ParseCommandLine({"fentaro"}).document.isEmpty());
}

// The screenshot option never waits for a person: a refused file is told on
// standard error, the picture is taken all the same and the exit code says so.
TEST_F(FrameTest, TheProgramRendersItsWindowsAndNeverWaits) {
    WriteFile(Path("a.bin"), TwoWaves());
    WriteFile(Path("short.bin"), std::vector<uint8_t>(2047, 0x20));
    struct Case {
        const char* what;
        QStringList arguments;
        int exitCode;
        const char* error;  // in standard error
    } cases[] = {
        {"a file opened", {QPath("a.bin")}, 0, ""},
        {"a refused file", {QPath("short.bin")}, 3, "fentaro: 文件格式不正确!"},
        {"the new-file question", {QStringLiteral("--window"), QStringLiteral("question")}, 0, ""},
        {"the save dialog", {QStringLiteral("--window"), QStringLiteral("save")}, 0, ""},
        {"an unknown window", {QStringLiteral("--window"), QStringLiteral("nothing")}, 2, "unknown window"},
    };
    for (const Case& c : cases) {
        // Removed first, so a picture left from an earlier case cannot pass the check.
        std::remove(Path("shot.png").c_str());
        QProcess program;
        // Runs the built program as its own process with the screenshot option first.
        program.start(QStringLiteral(FENTARO_EXE),
                      QStringList{QStringLiteral("--screenshot"), QPath("shot.png")} + c.arguments);
        // Thirty seconds at most; a program waiting for a person would fail here.
        ASSERT_TRUE(program.waitForFinished(30000)) << c.what;
        const QString error = QString::fromUtf8(program.readAllStandardError());
        EXPECT_EQ(program.exitCode(), c.exitCode) << c.what << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << c.what << ": " << error.toStdString();
        const QImage shot(QPath("shot.png"));
        // A picture is written for every case except an unknown window, the case that exits with
        // 2.
        EXPECT_EQ(shot.isNull(), c.exitCode == 2) << c.what;
        EXPECT_TRUE(shot.isNull() || shot.width() > 100) << c.what;
    }
    // Opening and rendering leave a.bin byte for byte as it was.
    EXPECT_EQ(ReadFile(Path("a.bin")), TwoWaves()) << "rendering writes nothing";
}

TEST(CrashMessage, CarriesTheCaptionOfErrors) {
    uikit::RecordingPrompts prompts;
    fentaro::ShowCrashMessage(prompts, QStringLiteral("未知的软件异常,请与软件提供商联系!"));
    // The message text passes through unchanged, under a fixed errors caption.
    EXPECT_EQ(prompts.messageCaptions, QStringList{QStringLiteral("出错信息")});
    EXPECT_EQ(prompts.messages, QStringList{QStringLiteral("未知的软件异常,请与软件提供商联系!")});
}
