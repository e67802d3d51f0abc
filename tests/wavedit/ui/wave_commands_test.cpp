// The wave commands with their dialogs, wizard and the visual wave view,
// driven through the real widgets. Modal dialogs are worked by a script that
// acts on whichever modal window is open, one step per window state.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "common/fixed_text.h"
#include "frame_fixture.h"
#include "modal_script.h"
#include "wavedit/ui/visual_wave.h"
#include "wavedit/ui/wave_dialogs.h"
#include "wavedit/ui/wave_wizard.h"

using namespace fentarotest;
using fentaro::CNodePage;
using fentaro::CWizard;

namespace {

// True only when every byte of the record, padding included, is zero; the tests use it to check
// that a command clears its working slot for a new, edited or deleted wave once it ends.
bool SlotIsZero(const quorvel::WAVE_RECORD& slot) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&slot);
    return std::all_of(bytes, bytes + sizeof slot, [](uint8_t b) { return b == 0; });
}

// Each int is converted to uint8_t modulo 256, so the literals passed here stay within 0..255 to
// read as the bytes they spell.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    return std::vector<uint8_t>(values.begin(), values.end());
}

}  // namespace

// Adds to the frame fixture a way to run a main-frame command against a script of modal steps, and
// a byte slice of the table image.
class WaveCommandTest : public FrameTest {
protected:
    // The script is built before the command, so its timer is already running when the command
    // opens its first modal window. The timer keeps firing inside each modal loop, so steps run
    // while the command is blocked. Done() is read after the command returns, and the script dies
    // with this call, which stops the timer. m_stepsDone therefore tells how many window states
    // the command went through.
    void Run(void (fentaro::CMainFrame::*command)(), std::vector<Step> steps) {
        ModalScript script(std::move(steps));
        (Frame().*command)();
        m_stepsDone = script.Done();
    }
    // Copies count bytes starting at offset; the caller keeps offset + count inside m_image.
    std::vector<uint8_t> ImageAt(size_t offset, size_t count) {
        return std::vector<uint8_t>(Table().m_image.begin() + offset, Table().m_image.begin() + offset + count);
    }
    size_t m_stepsDone = 0;
};

TEST_F(WaveCommandTest, NameAndNodeCountChecksShowTheirMessageAndFocus) {
    // The two waves are named Wave1 and Wave2, which the duplicate-name cases rely on.
    OpenFixture("a.bin", WaveImage({{{1, 1, 1}}, {{2, 2, 2}}}));  // Wave1, Wave2
    // message is the one prompt expected, or nullptr when the dialog should accept. focusName
    // picks the field that gets focus after a refusal, and nodes is the accepted node count. The
    // cases show that the count is read from its leading number ("5x" gives 5, " 7" gives 7) and
    // that 32 is allowed while 33 is not. They also show that names match case-sensitively
    // ("wave2" passes beside Wave2) and that 259 characters pass while 260 do not.
    struct Case {
        QString name;
        QString count;
        const char* message;  // nullptr: accepted
        bool focusName;
        int nodes;
    } cases[] = {
        {"", "3", "请输入波形的名字!", true, 0},
        {"Wave2", "3", "已存在相同的波形名字!", true, 0},
        {"wave2", "3", nullptr, false, 3},
        {"N", "", "请输入波形的节点数!", false, 0},
        {"N", "0", "节点数必需大于0!", false, 0},
        {"N", "-3", "节点数必需大于0!", false, 0},
        {"N", "abc", "节点数必需大于0!", false, 0},
        {"N", "33", "节点数必需小于32!", false, 0},
        {"N", "32", nullptr, false, 32},
        {"N", "5x", nullptr, false, 5},
        {"N", " 7", nullptr, false, 7},
        {QString(260, 'n'), "3", "波形的名字太长,最多259个字节!", true, 0},
        {QString(259, 'n'), "3", nullptr, false, 3},
        {QStringLiteral("雪人☃"), "3", "波形的名字中含有无法保存的字符!", true, 0},
        {QStringLiteral("波形"), "3", nullptr, false, 3},
    };
    // A fresh dialog per case and cleared prompt lists keep one case's messages and state out of
    // the next.
    for (const Case& c : cases) {
        m_prompts.messages.clear();
        m_prompts.messageCaptions.clear();
        fentaro::CNewWave dialog(m_prompts, &Frame());
        // Shown so that isVisible and focusWidget reflect what the click left behind.
        dialog.show();
        dialog.m_editName->setText(c.name);
        dialog.m_editNodeCount->setText(c.count);
        dialog.m_buttonOK->click();
        // The name is cut to 10 characters so the 260-character cases keep the failure label
        // short.
        const std::string what = c.name.left(10).toStdString() + " / " + c.count.toStdString();
        if (c.message) {
            EXPECT_EQ(m_prompts.messages, QStringList{QString::fromUtf8(c.message)}) << what;
            EXPECT_EQ(m_prompts.messageCaptions, QStringList{QStringLiteral("fentaro")}) << what;
            EXPECT_TRUE(dialog.isVisible()) << what;
            // A refusal leaves the dialog open with focus on the field at fault, either the name
            // or the node count.
            EXPECT_EQ(dialog.focusWidget(), c.focusName ? dialog.m_editName : dialog.m_editNodeCount) << what;
        } else {
            EXPECT_TRUE(m_prompts.messages.isEmpty()) << what;
            EXPECT_EQ(dialog.result(), QDialog::Accepted) << what;
            EXPECT_EQ(dialog.m_nNodeCount, c.nodes) << what;
        }
    }
}

TEST_F(WaveCommandTest, TheEditDialogAcceptsTheWavesOwnNameOnly) {
    OpenFixture("a.bin", WaveImage({{{1, 1, 1}}, {{2, 2, 2}, {3, 3, 3}}}));
    // The edit index and the copy in m_waveEdit are set before the dialog is built, since its
    // title and fields are checked before show and come from this wave.
    Table().m_nEditIndex = 1;
    Table().m_waveEdit = Table().m_arrWave[1];
    fentaro::CFentaroDlg dialog(m_prompts, &Frame());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("修改波形"));
    EXPECT_EQ(dialog.m_editName->text(), QStringLiteral("Wave2"));
    EXPECT_EQ(dialog.m_editNodeCount->text(), QStringLiteral("2"));
    dialog.show();
    dialog.m_editName->setText(QStringLiteral("Wave1"));
    // Another wave's name is refused, while the wave's own name, Wave2, is accepted below.
    dialog.m_buttonOK->click();
    EXPECT_EQ(m_prompts.messages, QStringList{QStringLiteral("已存在相同的波形名字!")});
    dialog.m_editName->setText(QStringLiteral("Wave2"));
    dialog.m_buttonOK->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_strWaveName, "Wave2");
}

// No fixture is opened, so the table starts empty. A count of 2 gives a wizard of three pages: two
// node pages and a final page. With the name dialog, the command goes through four window states.
TEST_F(WaveCommandTest, TheFirstWaveOfAnEmptyTableLandsAtByte64AndShowsInTheView) {
    QStringList titles;
    QString caption;
    Run(&fentaro::CMainFrame::OnNewWave,
        {NameAndCount("W1", "2"),
         [&](QWidget* modal) {
             caption = modal->windowTitle();
             CNodePage* page = Page(modal);
             titles << page->m_staticTitle->text();
             EXPECT_EQ(page->m_editData->text(), QString());
             EXPECT_EQ(page->m_editSampling->text(), QString());
             // A new node page starts with value and sampling empty and offset 0. Back is disabled
             // on the first page, and Next is shown rather than Finish.
             EXPECT_EQ(page->m_editOffset->text(), QStringLiteral("0"));
             EXPECT_FALSE(As<CWizard>(modal)->button(QWizard::BackButton)->isEnabled());
             EXPECT_TRUE(As<CWizard>(modal)->button(QWizard::NextButton)->isVisible());
             EXPECT_FALSE(As<CWizard>(modal)->button(QWizard::FinishButton)->isVisible());
             TypeNode("100", "2", "-1")(modal);
         },
         [&](QWidget* modal) {
             titles << Page(modal)->m_staticTitle->text();
             EXPECT_TRUE(As<CWizard>(modal)->button(QWizard::BackButton)->isEnabled());
             TypeNode("200", "4", "3")(modal);
         },
         [&](QWidget* modal) {
             CNodePage* page = Page(modal);
             titles << page->m_staticTitle->text();
             EXPECT_TRUE(page->m_editData->isHidden());
             EXPECT_TRUE(page->m_staticOffset->isHidden());
             EXPECT_TRUE(As<CWizard>(modal)->button(QWizard::FinishButton)->isVisible());
             EXPECT_EQ(Table().uiWaveCount, 0) << "the table changes on Finish";
             Finish()(modal);
         }});
    EXPECT_EQ(m_stepsDone, 4u);
    // The caption is compared exactly, trailing space included.
    EXPECT_EQ(caption, QStringLiteral("新建波形向导 "));
    EXPECT_EQ(titles, QStringList({QStringLiteral("第1个节点:"), QStringLiteral("第2个节点:"),
                                   QStringLiteral("新建波形成功!")}));
    EXPECT_TRUE(m_prompts.messages.isEmpty());
    ASSERT_EQ(Table().uiWaveCount, 1);
    EXPECT_EQ(Table().m_arrWave[0].uiDataActualAddress, 64u);
    // Byte 1 holds the node count 2.
    EXPECT_EQ(ImageAt(0, 4), Bytes({0x20, 0x02, 0x00, 0x00}));
    // Each node takes six bytes: value, sampling and offset as 16-bit little-endian. 100 is 64 00,
    // 2 is 02 00 and -1 is FF FF, then come 200 as C8 00, 4 and 3.
    EXPECT_EQ(ImageAt(64, 12), Bytes({0x64, 0, 0x02, 0, 0xFF, 0xFF, 0xC8, 0, 0x04, 0, 0x03, 0}));
    const auto rows = View().Rows();
    EXPECT_EQ(rows[0].hex[0], "20");
    EXPECT_EQ(rows[0].hex[1], "02");
    // With 16 bytes per row, row 4 starts at byte 64 and column 4 is byte 68, the low byte of the
    // offset -1.
    EXPECT_EQ(rows[4].hex[4], "FF");
    EXPECT_TRUE(SlotIsZero(Table().m_waveNew));
    EXPECT_EQ(Frame().m_pWizard, nullptr);
}

TEST_F(WaveCommandTest, NextStoresEachFieldAsTakenAndCancelLeavesTheTable) {
    OpenFixture("a.bin", WaveImage({{{1, 1, 1}}}));
    const std::vector<uint8_t> image = Image();
    uint16_t storedValue = 0;
    // Read inside the step, while the wizard and its page still exist.
    QString focus;  // the page is gone once the wizard ends
    Run(&fentaro::CMainFrame::OnNewWave, {NameAndCount("N", "3"),
                                          [&](QWidget* modal) {
                                              // An empty sampling makes Next refuse with a prompt
                                              // and stay on page 0. The value field has already
                                              // been stored by then: 70000 wraps to 70000 - 65536
                                              // = 4464 in the 16-bit slot.
                                              TypeNode("70000", "", "0")(modal);
                                              storedValue = Table().m_waveNew.wValue[0];
                                              const QWidget* focused = Page(modal)->focusWidget();
                                              focus = focused ? focused->objectName() : QString();
                                              EXPECT_EQ(As<CWizard>(modal)->currentId(), 0)
                                                  << "the wizard stays on the page";
                                          },
                                          Cancel()});
    EXPECT_EQ(m_prompts.messages, QStringList{QStringLiteral("请输入波形的采样值!")});
    EXPECT_EQ(m_prompts.messageCaptions, QStringList{QStringLiteral("fentaro")});
    EXPECT_EQ(storedValue, 70000 - 65536) << "stored at once, cut to 16 bits";
    // The focused widget is identified by its object name, the one the sampling field carries.
    EXPECT_EQ(focus, QStringLiteral("1004")) << "focus on the sampling field";
    EXPECT_EQ(Table().uiWaveCount, 1);
    // Cancel leaves the wave count and every image byte as before, and clears the new-wave slot.
    EXPECT_EQ(Image(), image);
    EXPECT_TRUE(SlotIsZero(Table().m_waveNew));
}

// Starts from the empty table; 32 node pages plus the final page make 33 pages.
TEST_F(WaveCommandTest, ThirtyTwoNodesMakeThirtyThreePagesAndBackStoresNothing) {
    int pages = 0;
    Run(&fentaro::CMainFrame::OnNewWave, {NameAndCount("N", "32"),
                                          [&](QWidget* modal) {
                                              pages = static_cast<int>(As<CWizard>(modal)->pageIds().size());
                                              // -1 is stored as 65535 in the unsigned value, while
                                              // the offset keeps -7 as a signed number.
                                              TypeNode("-1", "5", "-7")(modal);
                                          },
                                          [&](QWidget* modal) {
                                              Page(modal)->m_editData->setText(QStringLiteral("9"));
                                              // Back does not store the 9 typed on the second
                                              // page, so wValue[1] stays 0 while node 0 keeps what
                                              // Next stored.
                                              As<CWizard>(modal)->back();
                                              EXPECT_EQ(Table().m_waveNew.wValue[1], 0) << "Back stores nothing";
                                              EXPECT_EQ(Table().m_waveNew.wValue[0], 65535);
                                              EXPECT_EQ(Table().m_waveNew.nValueOffset[0], -7);
                                          },
                                          Cancel()});
    EXPECT_EQ(pages, 33);
    EXPECT_EQ(Table().uiWaveCount, 0);
}

TEST_F(WaveCommandTest, EditingAWaveFromThreeToFiveNodesMovesTheLaterWaves) {
    // The first wave's three nodes take 18 bytes from byte 64, so the second wave starts at 82 and
    // its two nodes fill 12 bytes.
    OpenFixture("a.bin", WaveImage({{{100, 2, -1}, {200, 4, 3}, {300, 6, 0}}, {{7, 8, 9}, {10, 11, -12}}}));
    const std::vector<uint8_t> secondWave = ImageAt(82, 12);
    QStringList shown;
    // The steps are the wave choice, the name dialog, five node pages and the final page. The node
    // steps append each page's fields to shown, which outlives Run.
    std::vector<Step> steps = {Choose(0), NameAndCount("Wave1", "5")};
    for (int node = 0; node < 5; ++node)
        steps.push_back([&shown](QWidget* modal) {
            CNodePage* page = Page(modal);
            shown << page->m_editData->text() + "," + page->m_editSampling->text() + "," + page->m_editOffset->text();
            Next()(modal);
        });
    steps.push_back([](QWidget* modal) {
        EXPECT_EQ(Page(modal)->m_staticTitle->text(), QStringLiteral("修改波形成功!"));
        EXPECT_EQ(modal->windowTitle(), QStringLiteral("修改波形向导 "));
        Finish()(modal);
    });
    Run(&fentaro::CMainFrame::OnChangeWave, steps);
    // The three existing nodes come prefilled, and the two added ones start at zero.
    EXPECT_EQ(shown, QStringList({"100,2,-1", "200,4,3", "300,6,0", "0,0,0", "0,0,0"}));
    ASSERT_EQ(Table().uiWaveCount, 2);
    EXPECT_EQ(Table().m_arrWave[0].byNodeCount, 5);
    // Five nodes take 30 bytes, so the second wave moves from 82 to 64 + 30 = 94 with its bytes
    // unchanged.
    EXPECT_EQ(Table().m_arrWave[1].uiDataActualAddress, 94u);
    EXPECT_EQ(ImageAt(0, 8), Bytes({0x20, 5, 0, 0, 47, 2, 0, 0}));
    EXPECT_EQ(ImageAt(94, 12), secondWave);
    EXPECT_TRUE(SlotIsZero(Table().m_waveEdit));
}

TEST_F(WaveCommandTest, ARenamedWavesShorterNameIsADuplicate) {
    OpenFixture("a.bin", WaveImage({{{1, 1, 1}}}));
    Run(&fentaro::CMainFrame::OnChangeWave, {Choose(0), NameAndCount("W", "1"), Next(), Finish()});
    // The stored name reads exactly "W", so a new wave of that name must be refused as a
    // duplicate.
    ASSERT_EQ(std::string(Table().m_arrWave[0].szWaveName), "W");
    // The refused name dialog stays open, so the next tick's Cancel closes that same dialog and no
    // wizard opens.
    Run(&fentaro::CMainFrame::OnNewWave, {NameAndCount("W", "1"), Cancel()});
    EXPECT_EQ(m_prompts.messages, QStringList{QStringLiteral("已存在相同的波形名字!")});
    EXPECT_EQ(Table().uiWaveCount, 1);
}

TEST_F(WaveCommandTest, DeletingRemovesTheChosenWaveAndAnEmptyListChangesNothing) {
    QStringList listed;
    // With an empty table the delete dialog lists nothing, and OK leaves the wave count at zero
    // and all 2048 image bytes at zero.
    Run(&fentaro::CMainFrame::OnDeleteWave, {[&](QWidget* modal) {
        auto* dialog = As<fentaro::CWaveChoiceDlg>(modal);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("删除波形"));
        EXPECT_EQ(dialog->m_groupWave->title(), QStringLiteral("选择要删除的波形"));
        EXPECT_EQ(dialog->m_comboWave->count(), 0);
        dialog->m_buttonOK->click();
    }});
    EXPECT_EQ(Table().uiWaveCount, 0);
    EXPECT_EQ(Image(), std::vector<uint8_t>(2048, 0));
    // Choosing index -1 ends the edit command after one step, so no name dialog follows.
    Run(&fentaro::CMainFrame::OnChangeWave, {Choose(-1)});
    EXPECT_EQ(m_stepsDone, 1u) << "an empty choice ends the edit command";

    OpenFixture("a.bin", WaveImage({{{1, 1, 1}}, {{2, 2, 2}}, {{3, 3, 3}}}));
    Run(&fentaro::CMainFrame::OnDeleteWave, {[&](QWidget* modal) {
        auto* dialog = As<fentaro::CWaveChoiceDlg>(modal);
        for (int i = 0; i < dialog->m_comboWave->count(); ++i) listed << dialog->m_comboWave->itemText(i);
        // Removing the second of three waves moves Wave3 to index 1, and byte 1 holds the first
        // wave's node count 1.
        Choose(1)(modal);
    }});
    EXPECT_EQ(listed, QStringList({"Wave1", "Wave2", "Wave3"}));
    ASSERT_EQ(Table().uiWaveCount, 2);
    EXPECT_EQ(std::string(Table().m_arrWave[1].szWaveName), "Wave3");
    EXPECT_EQ(ImageAt(0, 8), Bytes({0x20, 1, 0, 0, 35, 1, 0, 0}));
    EXPECT_TRUE(SlotIsZero(Table().m_waveDel));
}

TEST_F(WaveCommandTest, WavesThatDoNotFitTheImageAreRefusedBeforeAnythingChanges) {
    // Sixteen waves use every vector entry.
    OpenFixture("full.bin", WaveImage(std::vector<std::vector<Node>>(16, {{1, 2, 3}})));
    ASSERT_EQ(Table().uiWaveCount, 16);
    // An empty step list makes any window a failure, so the refusal must come as a prompt before
    // any dialog opens.
    Run(&fentaro::CMainFrame::OnNewWave, {});
    EXPECT_EQ(m_prompts.messages, QStringList{QStringLiteral("已有16个波形,无法再新建波形!")});
    EXPECT_EQ(m_prompts.messageCaptions, QStringList{QStringLiteral("fentaro")});

    // Ten waves of 32 nodes leave room for 10 more nodes (1984 bytes hold 330).
    m_prompts.messages.clear();
    // Ten waves of 32 nodes use 320 nodes. The 2048 - 64 = 1984 data bytes hold 1984 / 6 = 330
    // whole nodes, which leaves 10.
    OpenFixture("big.bin", WaveImage(std::vector<std::vector<Node>>(10, std::vector<Node>(32, {1, 2, 3}))));
    // 11 is refused and the dialog stays open for the second step, which enters 10 and opens the
    // wizard that Cancel closes.
    Run(&fentaro::CMainFrame::OnNewWave, {NameAndCount("N", "11"), NameAndCount("N", "10"), Cancel()});
    EXPECT_EQ(m_prompts.messages, QStringList{QStringLiteral("波形文件空间不足,节点数最多为10!")});
    EXPECT_EQ(m_stepsDone, 3u) << "10 nodes are accepted";

    // An edited wave keeps the limit of 32 nodes.
    m_prompts.messages.clear();
    // Editing refuses 33 with the general node-count message rather than the space message.
    Run(&fentaro::CMainFrame::OnChangeWave, {Choose(9), NameAndCount("Wave10", "33"), Cancel()});
    EXPECT_EQ(m_prompts.messages, QStringList{QStringLiteral("节点数必需小于32!")});
    EXPECT_EQ(Table().uiWaveCount, 10);
}

TEST(VisualWave, DrawingFollowsTheScaleAndCutsEachStep) {
    quorvel::WAVE_RECORD wave{};
    wave.byNodeCount = 3;
    const uint16_t values[] = {100, 200, 150};
    const uint16_t samplings[] = {5, 30, 60};
    std::copy(std::begin(values), std::end(values), wave.wValue);
    std::copy(std::begin(samplings), std::end(samplings), wave.wSampling);
    // DrawWave computes only numbers and needs no application object. Scale, baseline and points
    // are checked against fixed values for a canvas height of 300.
    const fentaro::WaveDrawing drawing = fentaro::DrawWave(&wave, 300);
    EXPECT_FLOAT_EQ(drawing.scale, 3.4133334f);
    EXPECT_EQ(drawing.baseline, 218);
    ASSERT_EQ(drawing.points.size(), 3u);
    const int expected[3][2] = {{10, 218}, {18, 188}, {35, 202}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(drawing.points[i].x, expected[i][0]) << i;
        EXPECT_EQ(drawing.points[i].y, expected[i][1]) << i;
    }

    // The application is set up only before RenderWave, which paints.
    TestApp();
    const QImage picture = fentaro::RenderWave(&wave, QSize(400, 300));
    // Each node point, a point on the first segment and the baseline at row 218 are checked by
    // colour, and a point off the wave is white.
    for (const auto& point : expected) EXPECT_EQ(picture.pixelColor(point[0], point[1]), QColor(255, 0, 0));
    EXPECT_EQ(picture.pixelColor(14, 203), QColor(255, 0, 0)) << "on the first segment";
    EXPECT_EQ(picture.pixelColor(300, 218), QColor(0, 128, 255)) << "the baseline";
    EXPECT_EQ(picture.pixelColor(300, 100), QColor(255, 255, 255));

    // A null wave still draws the baseline: exactly 400 blue pixels, one row across the 400-pixel
    // width, and no red.
    const QImage empty = fentaro::RenderWave(nullptr, QSize(400, 300));
    int red = 0, blue = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            red += empty.pixelColor(x, y) == QColor(255, 0, 0);
            blue += empty.pixelColor(x, y) == QColor(0, 128, 255);
        }
    EXPECT_EQ(red, 0);
    EXPECT_EQ(blue, 400) << "only the baseline";
}

TEST_F(WaveCommandTest, TheVisualViewFollowsTheListAndChangesNothing) {
    OpenFixture("a.bin", WaveImage({{{100, 5, 0}, {200, 30, 0}}, {{10, 1, 0}, {400, 100, 0}}}));
    const std::vector<uint8_t> image = Image();
    Run(&fentaro::CMainFrame::OnVisualWave, {[&](QWidget* modal) {
        auto* view = As<fentaro::CVisualFentaro>(modal);
        EXPECT_EQ(view->windowTitle(), QStringLiteral("可视化修改波形"));
        // The canvas widget is hidden, and its geometry places the expected drawing, whose height
        // comes from it.
        EXPECT_TRUE(view->m_staticCanvas->isHidden());
        EXPECT_EQ(view->m_comboWave->count(), 2);
        EXPECT_EQ(view->m_nCurSel, 0);
        const QRect canvas = view->m_staticCanvas->geometry();
        const fentaro::WaveDrawing second = fentaro::DrawWave(&Table().m_arrWave[1], canvas.height());
        // Changing the combo updates m_nCurSel. The grabbed view then shows the second wave's last
        // point in red, offset by the canvas's top-left corner.
        view->m_comboWave->setCurrentIndex(1);
        EXPECT_EQ(view->m_nCurSel, 1);
        const QImage shot = view->grab().toImage();
        const fentaro::WavePoint end = second.points.back();
        EXPECT_EQ(shot.pixelColor(canvas.left() + end.x, canvas.top() + end.y), QColor(255, 0, 0));
        view->m_buttonOK->click();
    }});
    // Viewing and closing with OK leaves the image and the wave count unchanged.
    EXPECT_EQ(Image(), image);
    EXPECT_EQ(Table().uiWaveCount, 2);
}
