// The main dialog driven through its lists and buttons: loading, selecting,
// adding, renaming and deleting head types and dot modes, the panels' edits
// reaching the shown dot mode, saving and cancelling.
#include <sys/stat.h>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QTest>
#include <cstring>

#include "common/ini_file.h"
#include "lumidor_fixture.h"
#include "uikit/codepage.h"
#include "uikit/dialog_controls.h"
#include "uikit/dialog_units.h"
#include "waveparam/ui/hex_edit.h"
#include "waveparam/ui/param_panels.h"

using namespace lumidortest;
using quorvel::PRINT_WAVE_PARAM;
using testsupport::ReadFile;

namespace {

// These are the exact question texts the dialog must give the prompts; tests compare whole
// recorded lists against them, so any change in wording fails.
const QString kAskDeleteHeadType = QStringLiteral("删除喷头类型会删除此喷头类型包含的所有配置参数,确定要删除?!");
const QString kAskDeleteDotMode = QStringLiteral("确定要删除当前的点类型?!");
const QString kAskExit = QStringLiteral("保存完毕,是否退出?");

// memcmp over the whole struct also compares unused name bytes and padding, so it passes only when
// a head type was moved as a block, not rebuilt field by field.
bool SameBytes(const PRINT_WAVE_PARAM& a, const PRINT_WAVE_PARAM& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every edit box of the panel is empty and disabled, and it is linked to none.
void ExpectShowsNoDotMode(const lumidor::CDlgHeadParamPanel& panel) {
    EXPECT_EQ(panel.LinkedParam(), nullptr);
    // findChildren searches at every depth, so edits nested inside the panel's sub-widgets are
    // checked too.
    for (const lumidor::CHexEdit* edit : panel.findChildren<lumidor::CHexEdit*>()) {
        EXPECT_TRUE(edit->text().isEmpty()) << edit->objectName().toStdString();
        EXPECT_FALSE(edit->isEnabled()) << edit->objectName().toStdString();
    }
}

// Reads the file anew on each call, so it sees what the dialog last wrote; the default -12345
// makes a missing key fail the comparison instead of matching 0.
int SavedInt(const std::string& path, const std::string& section, const std::string& key) {
    quorvel::CIniFile ini(quorvel::CIniFile::ByteOrderMark::kSkip);
    ini.SetFileName(path);
    EXPECT_TRUE(ini.ReadIniFile());
    return ini.GetInt(section, key, -12345);
}

class MainDialog : public MainDialogTest {
protected:
    const quorvel::CPrintWaveParamSet& Set() const { return dlg->ParamSet(); }
    lumidor::CDlgHeadParamSpt& Spt() const { return dlg->SptPanel(); }
    lumidor::CDlgHeadParamEpson& Epson() const { return dlg->EpsonPanel(); }

    // List 1000 holds the model's head type names in model order, and list
    // 1015 the selected head type's dot-mode names.
    void ExpectListsAtModelIndexes() const {
        QStringList heads;
        for (int i = 0; i < Set().m_nHeadTypeNums; ++i) heads << uikit::FromCodePage(Set().m_arrHeadType[i].szHeadName);
        EXPECT_EQ(Entries(List(1000)), heads);
        QStringList modes;
        // With no head type selected the index is -1, and the dot-mode list must then be empty as
        // well.
        const int h = List(1000)->currentIndex();
        if (h >= 0) {
            const PRINT_WAVE_PARAM& head = Set().m_arrHeadType[h];
            for (int j = 0; j < head.nPrintDotModeNum; ++j) modes << uikit::FromCodePage(head.arrDotMode[j].szWaveName);
        }
        EXPECT_EQ(Entries(List(1015)), modes);
    }

    // Returns an address inside the model, so comparing it with LinkedParam checks that the panel
    // is bound to that very slot.
    const quorvel::DOT_MODE_PARAM* DotMode(int head, int mode) const {
        return &Set().m_arrHeadType[head].arrDotMode[mode];
    }
};

}  // namespace

TEST_F(MainDialog, AtStartOnlyLoadAndCancelCanBeUsed) {
    EXPECT_TRUE(Button(1017)->isEnabled());
    EXPECT_TRUE(Button(2)->isEnabled());
    for (QWidget* control : EditingControls())
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    // Before any load, the Spt panel is the one shown, blank and unbound.
    EXPECT_FALSE(Spt().isHidden());
    EXPECT_TRUE(Epson().isHidden());
    ExpectShowsNoDotMode(Spt());
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("喷打波形参数设置工具"));

    Click(1017);  // the open-file dialog cancelled
    for (QWidget* control : EditingControls())
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    // The button's mnemonic presses it, shown pressed for a moment first.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::AltModifier);
    // The mnemonic's press is shown before the click fires, so this polls up to 100 times, 10 ms
    // each, for the second open prompt: one from the click above and one from Alt+L.
    for (int wait = 0; wait < 100 && prompts.openModes.size() < 2; ++wait) QTest::qWait(10);
    EXPECT_EQ(prompts.openModes.size(), 2u);
}

TEST_F(MainDialog, ControlsStandWhereTheTemplatePutsThemAndThePanelsFillTheParameterGroup) {
    // DialogUnits scales template coordinates by the dialog's font, so each expected rectangle is
    // written in template units and then converted; the dialog itself, for example, is 319 by 383
    // units.
    const uikit::DialogUnits units(dlg->font());
    EXPECT_EQ(dlg->size(), QSize(units.X(319), units.Y(383)));
    const struct Case {
        int id;
        const char* text;
        QRect rect;
    } cases[] = {
        {1021, "增加(&A)", {203, 20, 31, 14}},         {1024, "编辑(&E)", {235, 20, 31, 14}},
        {1025, "删除(&D)", {267, 20, 31, 14}},         {1016, "增加(&N)", {203, 56, 31, 14}},
        {1018, "编辑(&R)", {235, 56, 31, 14}},         {1019, "删除(&X)", {267, 56, 31, 14}},
        {1017, "装载配置文件(&L)", {78, 361, 51, 14}}, {1, "保存(&S)", {136, 361, 50, 14}},
        {2, "取消(&C)", {190, 361, 50, 14}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Button(c.id)->text(), QString::fromUtf8(c.text)) << c.id;
        EXPECT_EQ(Button(c.id)->geometry(), units.Rect(c.rect.x(), c.rect.y(), c.rect.width(), c.rect.height()))
            << c.id;
    }
    EXPECT_EQ(List(1000)->geometry().topLeft(), QPoint(units.X(19), units.Y(20)));
    EXPECT_EQ(List(1015)->geometry().topLeft(), QPoint(units.X(19), units.Y(56)));
    auto* group = uikit::FindControl<QGroupBox>(dlg.get(), 1020);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title(), QStringLiteral("波形参数设置"));
    EXPECT_EQ(group->geometry(), units.Rect(9, 81, 298, 273));
    EXPECT_EQ(Spt().parentWidget(), group);
    // The panel fills the group minus 1 pixel on the left, 23 at the top, and 3 on the right and
    // at the bottom.
    EXPECT_EQ(Spt().geometry(), group->rect().adjusted(1, 23, -3, -3));
    EXPECT_EQ(Epson().geometry(), Spt().geometry());
}

TEST_F(MainDialog, EveryLoadEnablesTheEditingControlsForGood) {
    const std::string text = ParamFileText({{"A", 1, {SeededDotMode("a", 1)}}});
    testsupport::WriteFile(dir / "empty.ini", {});
    testsupport::WriteFile(dir / "one.ini", std::vector<uint8_t>(text.begin(), text.end()));
    // A missing file, a file with one head type, an empty file and the missing file again: each
    // load, even one after a real load, must leave the editing controls enabled and the lists
    // matching the model.
    for (const char* name : {"missing.ini", "one.ini", "empty.ini", "missing.ini"}) {
        SCOPED_TRACE(name);
        prompts.paths.push_back(QString::fromStdString(dir / name));
        Click(1017);
        EXPECT_EQ(dlg->ParamFile(), QString::fromStdString(dir / name));
        for (QWidget* control : EditingControls())
            EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
        ExpectListsAtModelIndexes();
        if (Set().m_nHeadTypeNums == 0) ExpectShowsNoDotMode(Spt());
        else EXPECT_TRUE(Spt().Edit(1017)->isEnabled());
    }
    // No message was shown for any of the loads, so missing and empty files load silently as empty
    // sets.
    EXPECT_TRUE(prompts.messages.isEmpty());
}

TEST_F(MainDialog, LoadingSelectsTheFirstHeadTypeAndShowsItsFirstDotMode) {
    Load({{QStringLiteral("喷头甲"), 0x1000, {SeededDotMode(QStringLiteral("小点"), 1), SeededDotMode("big", 2)}},
          {"B", 1, {SeededDotMode("b", 3)}}});
    EXPECT_EQ(Entries(List(1000)), QStringList({QStringLiteral("喷头甲"), "B"}));
    EXPECT_EQ(List(1000)->currentIndex(), 0);
    EXPECT_EQ(Entries(List(1015)), QStringList({QStringLiteral("小点"), "big"}));
    EXPECT_EQ(List(1015)->currentIndex(), 0);
    EXPECT_FALSE(Epson().isHidden());
    EXPECT_TRUE(Spt().isHidden());
    // Head type id 0x1000 is shown on the Epson panel, bound to its first dot mode.
    EXPECT_EQ(Epson().LinkedParam(), DotMode(0, 0));
    EXPECT_EQ(Epson().Edit(1001)->text(), QString("0X02"));        // byWaveNum = seed + 1
    EXPECT_EQ(Epson().Edit(1002)->text(), QString("0X00010000"));  // dwWaveSel_0
    // For this dot mode only edits 1001 through 1004 are enabled; edits 1005 through 1014 are
    // disabled.
    for (int id = 1001; id <= 1014; ++id) EXPECT_EQ(Epson().Edit(id)->isEnabled(), id <= 1004) << id;

    // Head B has id 1, so the Spt panel replaces the Epson one; its dot mode has seed 3, which
    // gives g_level 0X03.
    Choose(List(1000), 1);
    EXPECT_FALSE(Spt().isHidden());
    EXPECT_TRUE(Epson().isHidden());
    EXPECT_EQ(Spt().LinkedParam(), DotMode(1, 0));
    EXPECT_EQ(Spt().Edit(1062)->text(), QString("0X03"));  // g_level = seed
    ExpectListsAtModelIndexes();
}

TEST_F(MainDialog, DeletingAHeadTypeKeepsTheOthersWithTheirDotModes) {
    Load({{"A", 1, {SeededDotMode("a0", 1)}},
          {"B", 0x2000, {SeededDotMode("b0", 2), SeededDotMode("b1", 3)}},
          {"C", 0x1000, {SeededDotMode("c0", 4), SeededDotMode("c1", 5)}},
          {"D", 2, {SeededDotMode("d0", 6)}}});
    // The copies are taken before the delete, so the byte checks below prove that A stayed in
    // place and C and D moved down one slot unchanged.
    const PRINT_WAVE_PARAM a = Set().m_arrHeadType[0];
    const PRINT_WAVE_PARAM c = Set().m_arrHeadType[2];
    const PRINT_WAVE_PARAM d = Set().m_arrHeadType[3];
    Choose(List(1000), 1);

    Click(1025);  // answered no
    EXPECT_EQ(prompts.questions, QStringList{kAskDeleteHeadType});
    EXPECT_EQ(Set().m_nHeadTypeNums, 4);

    // Only the second click finds a yes queued; the question is asked both times.
    prompts.answers.push_back(true);
    Click(1025);
    EXPECT_EQ(prompts.questions, QStringList({kAskDeleteHeadType, kAskDeleteHeadType}));
    EXPECT_EQ(Entries(List(1000)), QStringList({"A", "C", "D"}));
    ASSERT_EQ(Set().m_nHeadTypeNums, 3);
    EXPECT_TRUE(SameBytes(Set().m_arrHeadType[0], a));
    EXPECT_TRUE(SameBytes(Set().m_arrHeadType[1], c));
    EXPECT_TRUE(SameBytes(Set().m_arrHeadType[2], d));
    // The head type that followed is selected and shown.
    EXPECT_EQ(List(1000)->currentIndex(), 1);
    ExpectListsAtModelIndexes();
    // The selection stays at index 1, which is now C; its first dot mode has seed 4, so byWaveNum
    // 5 shows as 0X05.
    EXPECT_EQ(Epson().LinkedParam(), DotMode(1, 0));
    EXPECT_EQ(Epson().Edit(1001)->text(), QString("0X05"));

    // Deleting the last one leaves no selection, no dot modes and no panel.
    Choose(List(1000), 2);
    prompts.answers.push_back(true);
    Click(1025);
    EXPECT_EQ(Entries(List(1000)), QStringList({"A", "C"}));
    EXPECT_EQ(List(1000)->currentIndex(), -1);
    ExpectListsAtModelIndexes();
    ExpectShowsNoDotMode(Spt());
}

TEST_F(MainDialog, DeletingADotModeSelectsAndShowsTheOneThatFollowed) {
    Load({{"H", 1, {SeededDotMode("x", 1), SeededDotMode("y", 2), SeededDotMode("z", 3)}}});
    // Copies of x and z let the memcmp checks prove that the remaining dot modes moved without
    // change.
    const quorvel::DOT_MODE_PARAM x = *DotMode(0, 0);
    const quorvel::DOT_MODE_PARAM z = *DotMode(0, 2);
    Choose(List(1015), 1);
    EXPECT_EQ(Spt().LinkedParam(), DotMode(0, 1));

    prompts.answers.push_back(true);
    Click(1019);
    EXPECT_EQ(prompts.questions, QStringList{kAskDeleteDotMode});
    EXPECT_EQ(Entries(List(1015)), QStringList({"x", "z"}));
    ASSERT_EQ(Set().m_arrHeadType[0].nPrintDotModeNum, 2);
    EXPECT_EQ(std::memcmp(DotMode(0, 0), &x, sizeof x), 0);
    EXPECT_EQ(std::memcmp(DotMode(0, 1), &z, sizeof z), 0);
    // Index 1 now holds z, seed 3, so the panel's g_level edit shows 0X03.
    EXPECT_EQ(List(1015)->currentIndex(), 1);
    EXPECT_EQ(Spt().LinkedParam(), DotMode(0, 1));
    EXPECT_EQ(Spt().Edit(1062)->text(), QString("0X03"));

    // Deleting the last one leaves no dot mode to show: the panel goes blank
    // and nothing typed before reaches another dot mode.
    TypeAndLeave(Spt().Edit(1062), "77");
    prompts.answers.push_back(true);
    Click(1019);
    EXPECT_EQ(Entries(List(1015)), QStringList{"x"});
    EXPECT_EQ(List(1015)->currentIndex(), -1);
    ExpectShowsNoDotMode(Spt());
    EXPECT_EQ(std::memcmp(DotMode(0, 0), &x, sizeof x), 0);
}

TEST_F(MainDialog, EditingAHeadTypeShowsItsValuesAndANewIdSwitchesThePanelAtOnce) {
    Load({{"E", 0x1000, {SeededDotMode("e0", 1)}}});
    QString shownName, shownId;
    // The name and ID are read before FillAndSave overwrites them, to check that the edit dialog
    // opens with the current values; the ID appears as 0X1000.
    runModal = [&](QDialog& dialog) {
        shownName = uikit::FindControl<QLineEdit>(&dialog, 1023)->text();
        shownId = uikit::FindControl<QLineEdit>(&dialog, 1022)->text();
        return FillAndSave({{1022, "0X0100"}, {1023, "E2"}})(dialog);
    };
    Click(1024);
    EXPECT_EQ(shownName, QString("E"));
    EXPECT_EQ(shownId, QString("0X1000"));
    // 0X0100 scans as hex 0x100, an id the Spt panel serves, so the panel switches from Epson
    // without any reselection.
    EXPECT_EQ(Set().m_arrHeadType[0].nHeadTypeID, 0x100);
    EXPECT_EQ(Entries(List(1000)), QStringList{"E2"});
    EXPECT_FALSE(Spt().isHidden());
    EXPECT_TRUE(Epson().isHidden());
    EXPECT_EQ(Spt().LinkedParam(), DotMode(0, 0));
    EXPECT_TRUE(Spt().Edit(1017)->isEnabled());

    // An ID that does not scan keeps the one the head type had.
    runModal = FillAndSave({{1022, "zz"}});
    Click(1024);
    EXPECT_EQ(Set().m_arrHeadType[0].nHeadTypeID, 0x100);
    ExpectListsAtModelIndexes();
}

TEST_F(MainDialog, AValueTypedStaysInItsDotModeWhenAnotherIsSelectedAndIsSaved) {
    Load({{"E", 0x2000, {SeededDotMode("m0", 1), SeededDotMode("m1", 2)}}});
    // ab is typed into byWaveNum of m0; selecting m1 must first write 0xab back into m0 and then
    // show m1, whose seed 2 gives byWaveNum 3.
    TypeAndLeave(Epson().Edit(1001), "ab");
    Choose(List(1015), 1);
    EXPECT_EQ(DotMode(0, 0)->byWaveNum, 0xab);
    EXPECT_EQ(Epson().LinkedParam(), DotMode(0, 1));
    EXPECT_EQ(Epson().Edit(1001)->text(), QString("0X03"));

    // A yes to the exit question accepts and hides the dialog after the file has been written.
    prompts.answers.push_back(true);
    Click(1);
    EXPECT_EQ(prompts.questions, QStringList{kAskExit});
    EXPECT_TRUE(prompts.messages.isEmpty());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_FALSE(dlg->isVisible());
    // The saved file holds both the edited value and the untouched value of the other dot mode.
    EXPECT_EQ(SavedInt(ParamPath(), "PRINT_WAVE_PARAM_0_DOT_MODE_0", "byWaveNum"), 0xab);
    EXPECT_EQ(SavedInt(ParamPath(), "PRINT_WAVE_PARAM_0_DOT_MODE_1", "byWaveNum"), 3);
}

TEST_F(MainDialog, SaveAnsweredNoKeepsTheDialogWithItsSelectionsAndPanel) {
    Load({{"A", 1, {SeededDotMode("a0", 1)}}, {"B", 2, {SeededDotMode("b0", 2), SeededDotMode("b1", 3)}}});
    Choose(List(1000), 1);
    Choose(List(1015), 1);
    TypeAndLeave(Spt().Edit(1048), "3c");
    // No answer is queued, so the exit question counts as no; the file already holds 0x3c, which
    // shows that the write comes before the question.
    Click(1);
    EXPECT_EQ(prompts.questions, QStringList{kAskExit});
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_NE(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(List(1000)->currentIndex(), 1);
    EXPECT_EQ(List(1015)->currentIndex(), 1);
    EXPECT_EQ(Spt().LinkedParam(), DotMode(1, 1));
    EXPECT_EQ(Spt().Edit(1048)->text(), QString("0X3C"));
    EXPECT_EQ(SavedInt(ParamPath(), "PRINT_WAVE_PARAM_1_DOT_MODE_1", "drop_tick"), 0x3c);

    // Enter in an edit box takes its value into the dot mode; it neither
    // presses "保存" nor asks anything.
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("params.ini - 喷打波形参数设置工具"));
    lumidor::CHexEdit* edit = Spt().Edit(1048);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, "5d");
    // Typing alone marks the title with an asterisk, before anything is committed.
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("params.ini* - 喷打波形参数设置工具"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(prompts.questions, QStringList{kAskExit});
    EXPECT_EQ(edit->text(), QString("0X5D"));
    EXPECT_EQ(DotMode(1, 1)->drop_tick, 0x5d);
    // Enter committed 0x5d to the model only; the file still holds the value saved earlier.
    EXPECT_EQ(SavedInt(ParamPath(), "PRINT_WAVE_PARAM_1_DOT_MODE_1", "drop_tick"), 0x3c);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(edit->hasFocus());
}

// Esc never closes the window; "取消" and the close box close it at once
// when nothing changed, and otherwise ask whether to save: yes saves and
// closes, no closes, cancel (the question's Esc and close box) keeps the
// window with its changes. The file changes only by a yes.
TEST_F(MainDialog, EscCancelAndTheCloseBoxNeverLoseAnEdit) {
    enum class Close { kEsc, kCancelButton, kCloseBox };
    const QString kAskSave = QStringLiteral("参数已修改,是否保存到文件?\n");
    // Each row gives the close route, the prompt answers queued, and whether a question is
    // expected, the window closes and the file is written.
    struct Case {
        const char* what;
        bool edit;
        Close close;
        std::vector<uikit::Answer> answers;
        bool asked;
        bool closed;
        bool saved;
    } cases[] = {
        {"unchanged, 取消", false, Close::kCancelButton, {}, false, true, false},
        {"unchanged, close box", false, Close::kCloseBox, {}, false, true, false},
        {"unchanged, Esc", false, Close::kEsc, {}, false, false, false},
        {"edited, Esc in the edit box", true, Close::kEsc, {}, false, false, false},
        {"edited, 取消, answered 取消", true, Close::kCancelButton, {uikit::Answer::kCancel}, true, false, false},
        {"edited, close box, question closed", true, Close::kCloseBox, {}, true, false, false},
        {"edited, 取消, answered 否", true, Close::kCancelButton, {uikit::Answer::kNo}, true, true, false},
        {"edited, close box, answered 是", true, Close::kCloseBox, {uikit::Answer::kYes}, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets a fresh dialog, since earlier rows close the window or leave edits behind.
        Restart();
        Load({{"A", 1, {SeededDotMode("a0", 1), SeededDotMode("a1", 2)}}});
        const std::vector<uint8_t> before = ReadFile(ParamPath());
        lumidor::CHexEdit* edit = Spt().Edit(1017);  // act_on_start_1
        const QString shown = edit->text();
        edit->setFocus();
        if (c.edit) {
            edit->selectAll();
            // 1234 replaces the selected text, so a saved value reads 0x1234.
            QTest::keyClicks(edit, "1234");
        }
        prompts.choices.assign(c.answers.begin(), c.answers.end());
        switch (c.close) {
        case Close::kEsc: QTest::keyClick(edit, Qt::Key_Escape); break;
        case Close::kCancelButton: Click(2); break;
        // close() goes through the same close event as the window's close box.
        case Close::kCloseBox: dlg->close(); break;
        }
        // The save question carries the file's path after its newline.
        EXPECT_EQ(prompts.questions,
                  c.asked ? QStringList{kAskSave + QString::fromStdString(ParamPath())} : QStringList{});
        EXPECT_EQ(dlg->isVisible(), !c.closed);
        if (c.saved) {
            // wActOnStart_0 is written under the first dot mode's section, with the value typed as
            // hex.
            EXPECT_EQ(SavedInt(ParamPath(), "PRINT_WAVE_PARAM_0_DOT_MODE_0", "wActOnStart_0"), 0x1234);
        } else {
            EXPECT_EQ(ReadFile(ParamPath()), before);
        }
        if (!c.closed) {
            // Only the typed digits are checked, not how the edit formats them.
            EXPECT_TRUE(c.edit ? edit->text().endsWith("1234") : edit->text() == shown) << edit->text().toStdString();
            EXPECT_EQ(dlg->windowTitle(), c.edit ? QStringLiteral("params.ini* - 喷打波形参数设置工具")
                                                 : QStringLiteral("params.ini - 喷打波形参数设置工具"));
        }
    }
}

TEST_F(MainDialog, AddingAndRenamingKeepListPositionsAtModelIndexes) {
    Load({{"A", 1, {SeededDotMode("a0", 1), SeededDotMode("a1", 2)}}});
    // A new dot mode starts with every parameter 0, even in a slot that a
    // deleted dot mode used.
    Choose(List(1015), 1);
    prompts.answers.push_back(true);
    Click(1019);
    runModal = FillAndSave({{1021, QStringLiteral("新点")}});
    Click(1016);
    ExpectListsAtModelIndexes();
    EXPECT_EQ(List(1015)->currentIndex(), 1);
    quorvel::DOT_MODE_PARAM fresh{};
    // Only the first four bytes of the encoded name are set; everything else in the expected dot
    // mode stays zero.
    std::memcpy(fresh.szWaveName, uikit::ToCodePage(QStringLiteral("新点"))->c_str(), 4);
    EXPECT_EQ(std::memcmp(DotMode(0, 1), &fresh, sizeof fresh), 0);
    EXPECT_EQ(Spt().LinkedParam(), DotMode(0, 1));
    // wActOnStart_0 of 0 shows with four hex digits.
    EXPECT_EQ(Spt().Edit(1017)->text(), QString("0X0000"));

    runModal = FillAndSave({{1021, "renamed"}});
    Click(1018);
    EXPECT_EQ(Entries(List(1015)), QStringList({"a0", "renamed"}));
    ExpectListsAtModelIndexes();

    // A new head type has no dot modes: its family's panel is shown empty,
    // and what the previous panel held went into the dot mode it showed.
    TypeAndLeave(Spt().Edit(1017), "4321");
    // The ID 2000 has no 0X prefix yet is read as hex, giving 0x2000, an id shown on the Epson
    // panel.
    runModal = FillAndSave({{1023, "E"}, {1022, "2000"}});
    Click(1021);
    EXPECT_EQ(DotMode(0, 1)->wActOnStart[0], 0x4321);
    EXPECT_EQ(Set().m_nHeadTypeNums, 2);
    EXPECT_EQ(Set().m_arrHeadType[1].nHeadTypeID, 0x2000);
    EXPECT_EQ(List(1000)->currentIndex(), 1);
    ExpectListsAtModelIndexes();
    EXPECT_FALSE(Epson().isHidden());
    ExpectShowsNoDotMode(Epson());

    runModal = FillAndSave({{1021, "e0"}});
    Click(1016);
    ExpectListsAtModelIndexes();
    EXPECT_EQ(Epson().LinkedParam(), DotMode(1, 0));
    // Once a dot mode is added, the Epson panel binds to it and its edit 1006 becomes enabled.
    EXPECT_EQ(Epson().Edit(1006)->isEnabled(), true);

    // This runner cancels, so the head type add and the dot mode add both leave the counts as they
    // were.
    runModal = [](QDialog& dialog) {
        dialog.reject();
        return dialog.result();
    };
    Click(1021);
    Click(1016);
    EXPECT_EQ(Set().m_nHeadTypeNums, 2);
    EXPECT_EQ(Set().m_arrHeadType[1].nPrintDotModeNum, 1);
}

TEST_F(MainDialog, AHeadTypeOfNoFamilyListsItsDotModesButShowsNone) {
    // 0x9999 matches neither panel: its dot modes are listed, but no panel binds to them.
    Load({{"A", 1, {SeededDotMode("a0", 1)}}, {"Q", 0x9999, {SeededDotMode("q0", 2), SeededDotMode("q1", 3)}}});
    const PRINT_WAVE_PARAM q = Set().m_arrHeadType[1];
    Choose(List(1000), 1);
    ExpectListsAtModelIndexes();
    ExpectShowsNoDotMode(Spt());
    Choose(List(1015), 1);
    ExpectShowsNoDotMode(Spt());
    Click(1);  // saved, answered no
    // Saving must leave a head type that no panel showed unchanged, byte for byte.
    EXPECT_TRUE(SameBytes(Set().m_arrHeadType[1], q));
    Choose(List(1000), 0);
    EXPECT_EQ(Spt().LinkedParam(), DotMode(0, 0));
}

TEST_F(MainDialog, FullListsRefuseAnotherEntry) {
    std::vector<HeadSpec> heads;
    // 128 head types, and 16 dot modes in the first, fill both lists to the limits the messages
    // name.
    for (int i = 0; i < 128; ++i) heads.push_back({QString("H%1").arg(i), 1, {}});
    for (int j = 0; j < 16; ++j) heads[0].modes.push_back({QString("m%1").arg(j), {}});
    Load(heads);
    Click(1021);
    Click(1016);
    // Neither add opened its dialog; each was refused with a message instead.
    EXPECT_EQ(modalRuns, 0);
    EXPECT_EQ(prompts.messages, QStringList({QStringLiteral("喷头类型已有 128 个,不能再增加。"),
                                             QStringLiteral("此喷头类型已有 16 个点型,不能再增加。")}));
    EXPECT_EQ(Set().m_nHeadTypeNums, 128);
    EXPECT_EQ(Set().m_arrHeadType[0].nPrintDotModeNum, 16);
    ExpectListsAtModelIndexes();

    // Room again after a delete.
    prompts.answers.push_back(true);
    Click(1019);
    runModal = FillAndSave({{1021, "again"}});
    Click(1016);
    EXPECT_EQ(Set().m_arrHeadType[0].nPrintDotModeNum, 16);
    ExpectListsAtModelIndexes();
}

TEST_F(MainDialog, AFailedSaveSaysSoWithThePathAndAsksNothing) {
    struct Case {
        const char* name;
        bool readOnlyFile;
    } cases[] = {{"missing-folder", false}, {"read-only-file", true}};
    // The rows share one dialog without Restart, so state left by the first row carries into the
    // second.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.messages.clear();
        prompts.questions.clear();
        // The path lies inside a folder that does not exist, so the write can only fail.
        std::string path = dir / "no-such-folder/params.ini";
        if (c.readOnlyFile) {
            prompts.choices.push_back(uikit::Answer::kNo);  // the unsaved head type of the case before
            Load({{"A", 1, {SeededDotMode("a0", 1)}}});
            prompts.questions.clear();
            path = ParamPath();
            // Mode 0444 makes the loaded file read-only for its owner too.
            ASSERT_EQ(chmod(path.c_str(), 0444), 0);
        } else {
            prompts.paths.push_back(QString::fromStdString(path));
            Click(1017);
            runModal = FillAndSave({{1023, "A"}});
            Click(1021);
        }
        // Only the read-only file exists to compare; the missing-folder file must simply stay
        // absent.
        const std::vector<uint8_t> before = c.readOnlyFile ? ReadFile(path) : std::vector<uint8_t>{};
        Click(1);
        EXPECT_EQ(prompts.messages,
                  QStringList{QStringLiteral("保存失败,无法写入文件:\n") + QString::fromStdString(path)});
        EXPECT_TRUE(prompts.questions.isEmpty());
        EXPECT_TRUE(dlg->isVisible());
        if (c.readOnlyFile) EXPECT_EQ(ReadFile(path), before);
        else EXPECT_FALSE(testsupport::Exists(path));
    }
}

TEST_F(MainDialog, AFileThatCannotBeAParameterFileIsRefusedAndTheLoadedOneStays) {
    Load({{QStringLiteral("喷头A"), 0x100, {SeededDotMode("m", 1)}}});
    const PRINT_WAVE_PARAM loaded = Set().m_arrHeadType[0];
    // 100000 bytes come from a fixed formula, so every run uses the same file.
    std::vector<uint8_t> binary(100000);
    for (size_t i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<uint8_t>(i * 131 + i / 7);  // NUL bytes among them
    const std::string random = dir / "random.bin";
    testsupport::WriteFile(random, binary);
    prompts.paths.push_back(QString::fromStdString(random));
    Click(1017);
    EXPECT_EQ(prompts.messages,
              QStringList{QStringLiteral("装载失败,此文件不是喷打波形参数文件:\n") + QString::fromStdString(random)});
    EXPECT_EQ(prompts.messageCaptions, QStringList{QStringLiteral("喷打波形参数设置工具")});
    // The refused file does not replace the loaded one: the path, model, list and panel binding
    // are all kept.
    EXPECT_EQ(dlg->ParamFile(), QString::fromStdString(ParamPath()));
    EXPECT_EQ(Set().m_nHeadTypeNums, 1);
    EXPECT_TRUE(SameBytes(Set().m_arrHeadType[0], loaded));
    EXPECT_EQ(Entries(List(1000)), QStringList{QStringLiteral("喷头A")});
    EXPECT_EQ(Spt().LinkedParam(), DotMode(0, 0)) << "the panel still shows the loaded dot mode";

    // "保存" writes the file loaded before, never the refused one.
    prompts.answers.push_back(false);
    Click(1);
    EXPECT_EQ(prompts.questionCaptions, QStringList{QStringLiteral("喷打波形参数设置工具")});
    EXPECT_EQ(ReadFile(random), binary);
    EXPECT_EQ(SavedInt(ParamPath(), "PRINT_WAVE_PARAM_0", "nHeadTypeID"), 0x100);
}

TEST_F(MainDialog, ANewFileNameStartsAnEmptySetThatSavingCreates) {
    const std::string path = dir / "new.ini";
    prompts.paths.push_back(QString::fromStdString(path));
    Click(1017);
    // The open prompt is asked in a mode that accepts a name that does not exist yet.
    EXPECT_EQ(prompts.openModes, std::deque<uikit::OpenMode>{uikit::OpenMode::kExistingOrNewFile});
    EXPECT_TRUE(prompts.messages.isEmpty());
    EXPECT_EQ(dlg->ParamFile(), QString::fromStdString(path));
    EXPECT_EQ(Set().m_nHeadTypeNums, 0);
    for (QWidget* control : EditingControls()) EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();

    // A file that does not exist yet is marked as new in the title; an edit adds an asterisk, and
    // saving removes both marks.
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("new.ini (新文件) - 喷打波形参数设置工具"));

    runModal = FillAndSave({{1023, QStringLiteral("新喷头")}, {1022, "0X1000"}});
    Click(1021);
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("new.ini* (新文件) - 喷打波形参数设置工具"));
    prompts.answers.push_back(false);
    Click(1);
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("new.ini - 喷打波形参数设置工具"));
    EXPECT_EQ(SavedInt(path, "GENERAL_PARAMS", "nHeadTypeNums"), 1);
    EXPECT_EQ(SavedInt(path, "PRINT_WAVE_PARAM_0", "nHeadTypeID"), 0x1000);

    // An empty file loads as an empty set as well.
    testsupport::WriteFile(dir / "empty.ini", {});
    prompts.paths.push_back(QString::fromStdString(dir / "empty.ini"));
    Click(1017);
    EXPECT_TRUE(prompts.messages.isEmpty());
    EXPECT_EQ(Set().m_nHeadTypeNums, 0);
    EXPECT_EQ(dlg->ParamFile(), QString::fromStdString(dir / "empty.ini"));
}

// Loading another file over unsaved edits asks first: yes saves them into
// the loaded file, no drops them, cancel keeps them and the file loaded.
TEST_F(MainDialog, LoadingOverUnsavedEditsAsksFirst) {
    struct Case {
        const char* what;
        bool edit;
        std::vector<uikit::Answer> answers;
        bool asked;
        bool loaded;
        bool saved;
    } cases[] = {
        {"unchanged", false, {}, false, true, false},
        {"edited, answered 是", true, {uikit::Answer::kYes}, true, true, true},
        {"edited, answered 否", true, {uikit::Answer::kNo}, true, true, false},
        {"edited, question cancelled", true, {uikit::Answer::kCancel}, true, false, false},
    };
    // other.ini is rewritten for each row and checked unchanged afterwards, since a yes saves into
    // params.ini, never into the file being loaded.
    const std::string other = dir / "other.ini";
    const std::string otherText = ParamFileText({{"O", 0x1000, {SeededDotMode("o0", 9)}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        Load({{"A", 1, {SeededDotMode("a0", 1)}}});
        const std::vector<uint8_t> before = ReadFile(ParamPath());
        testsupport::WriteFile(other, std::vector<uint8_t>(otherText.begin(), otherText.end()));
        if (c.edit) TypeAndLeave(Spt().Edit(1017), "4321");
        prompts.choices.assign(c.answers.begin(), c.answers.end());
        prompts.paths.push_back(QString::fromStdString(other));
        Click(1017);
        // The question comes only when there are unsaved edits.
        EXPECT_EQ(prompts.questions.size(), c.asked ? 1 : 0);
        EXPECT_EQ(dlg->ParamFile(), QString::fromStdString(c.loaded ? other : ParamPath()));
        EXPECT_EQ(Entries(List(1000)), QStringList{c.loaded ? "O" : "A"});
        if (c.saved) {
            EXPECT_EQ(SavedInt(ParamPath(), "PRINT_WAVE_PARAM_0_DOT_MODE_0", "wActOnStart_0"), 0x4321);
        } else {
            EXPECT_EQ(ReadFile(ParamPath()), before);
        }
        EXPECT_EQ(ReadFile(other), std::vector<uint8_t>(otherText.begin(), otherText.end()));
        EXPECT_EQ(dlg->windowTitle(), c.loaded ? QStringLiteral("other.ini - 喷打波形参数设置工具")
                                               : QStringLiteral("params.ini* - 喷打波形参数设置工具"));
        // After a cancelled question the old file stays loaded, with the typed value still in the
        // panel.
        if (!c.loaded) {
            EXPECT_EQ(Spt().LinkedParam(), DotMode(0, 0));
            EXPECT_EQ(Spt().Edit(1017)->text(), QString("0X4321")) << "the edit is kept";
        }
    }
}

// A file with sections or keys but no parameter set (the waveform editor's
// INI here) is refused, so no saving adds sections to it.
TEST_F(MainDialog, AFileWithoutAParameterSetIsRefusedAndNeverWritten) {
    const std::string waveIni = dir / "wave.ini";
    // The INI text has a section and keys but no [GENERAL_PARAMS] section.
    const std::string text = "[PARAMS_MAIN]\r\nuiWaveCount = 1\r\nszSavePath=/w/wave.bin\r\n";
    testsupport::WriteFile(waveIni, std::vector<uint8_t>(text.begin(), text.end()));
    prompts.paths.push_back(QString::fromStdString(waveIni));
    Click(1017);
    EXPECT_EQ(
        prompts.messages,
        QStringList{QStringLiteral("装载失败,此文件中没有喷打波形参数 ([GENERAL_PARAMS] 中没有 nHeadTypeNums):\n") +
                    QString::fromStdString(waveIni)});
    // Nothing was loaded before, so refusing leaves no file and the editing controls disabled.
    EXPECT_TRUE(dlg->ParamFile().isEmpty());
    for (QWidget* control : EditingControls())
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    // The refused file's bytes must stay exactly as written.
    EXPECT_EQ(ReadFile(waveIni), std::vector<uint8_t>(text.begin(), text.end()));
}

TEST_F(MainDialog, TheAboutBoxIsInTheDialogsContextMenu) {
    EXPECT_EQ(dlg->contextMenuPolicy(), Qt::ActionsContextMenu);
    ASSERT_EQ(dlg->actions().size(), 1);
    QAction* about = dlg->actions().front();
    EXPECT_EQ(about->text(), QStringLiteral("关于 lumidor(&A)..."));
    QString caption;
    QStringList texts;
    // The runner only records the about box's caption and label texts, and accepts the box.
    runModal = [&](QDialog& dialog) {
        caption = dialog.windowTitle();
        for (const QLabel* label : dialog.findChildren<QLabel*>()) texts << label->text();
        return int(QDialog::Accepted);
    };
    about->trigger();
    // Triggering the action runs exactly one modal dialog.
    EXPECT_EQ(modalRuns, 1);
    EXPECT_EQ(caption, QStringLiteral("关于 lumidor"));
    EXPECT_TRUE(texts.contains(QStringLiteral("lumidor，1.0 版")));
}
