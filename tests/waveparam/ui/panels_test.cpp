// The two parameter panels driven through their edit boxes: display formats,
// normalisation when an edit box loses the focus, writing back into the
// linked dot mode, the Epson enable sets and unlinking.
#include <QLabel>
#include <QTest>
#include <cstring>
#include <set>

#include "lumidor_fixture.h"
#include "uikit/dialog_units.h"
#include "waveparam/ui/hex_edit.h"
#include "waveparam/ui/param_panels.h"

using namespace lumidortest;
using lumidor::CDlgHeadParamEpson;
using lumidor::CDlgHeadParamPanel;
using lumidor::CDlgHeadParamSpt;
using quorvel::DOT_MODE_PARAM;

namespace {

// A dot mode with a distinct non-zero value in every field.
DOT_MODE_PARAM FilledDotMode() {
    // Byte i gets 0x11 + 7*i, truncated to a byte (byte 0 is 0x11, byte 1 is 0x18). Neighbouring
    // fields therefore differ, and a write into the wrong field shows in a byte comparison. The
    // wave name is then overwritten with a short C string.
    DOT_MODE_PARAM mode;
    auto* bytes = reinterpret_cast<unsigned char*>(&mode);
    for (size_t i = 0; i < sizeof mode; ++i) bytes[i] = static_cast<unsigned char>(0x11 + 7 * i);
    std::strcpy(mode.szWaveName, "wave");
    return mode;
}

// Compares every byte, padding included, so each expected value must start as a byte copy of the
// same filled mode, as the tests here make it.
bool SameBytes(const DOT_MODE_PARAM& a, const DOT_MODE_PARAM& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

enum class Panel { Spt, Epson };

// A panel of the kind, shown active and linked to `mode` (Epson panels with
// the head type ID).
std::unique_ptr<CDlgHeadParamPanel> ShowPanel(Panel kind, DOT_MODE_PARAM& mode, int32_t headTypeId) {
    EnsureApp();
    std::unique_ptr<CDlgHeadParamPanel> panel;
    // The SPT panel takes no head type ID. Only the Epson panel uses it, to decide which of its
    // boxes are enabled.
    if (kind == Panel::Spt) {
        auto spt = std::make_unique<CDlgHeadParamSpt>(nullptr);
        spt->DisplayParam(&mode);
        panel = std::move(spt);
    } else {
        auto epson = std::make_unique<CDlgHeadParamEpson>(nullptr);
        epson->DisplayParam(&mode, headTypeId);
        panel = std::move(epson);
    }
    // Showing the panel active lets its edit boxes take the focus, which the typing and leaving
    // checks rely on.
    ShowActive(panel.get());
    return panel;
}

}  // namespace

TEST(ParamPanels, ShowFieldsInTheirWidthsFormatInCapitals) {
    DOT_MODE_PARAM mode = FilledDotMode();
    // Each value is narrower than its field, so the leading zeros show the field's width: a byte
    // shows two digits, a 16-bit word four and a 32-bit word eight, e.g. 0x0f in wWaveLevel shows
    // as 0X000F.
    mode.byWaveNum = 0xab;
    mode.wWaveLevel = 0x0f;
    mode.dwWaveSel_0 = 0x1234abcd;
    mode.wActOnEnd[5] = 0xbeef;
    mode.g_level = 0x7;
    struct Case {
        Panel panel;
        int control;
        const char* shown;
    } cases[] = {
        {Panel::Epson, 1001, "0XAB"}, {Panel::Epson, 1006, "0X000F"}, {Panel::Epson, 1002, "0X1234ABCD"},
        {Panel::Spt, 1032, "0XBEEF"}, {Panel::Spt, 1062, "0X07"},
    };
    for (const Case& c : cases) {
        auto panel = ShowPanel(c.panel, mode, 0x2000);
        EXPECT_EQ(panel->Edit(c.control)->text(), QString(c.shown)) << c.control;
    }
    // With head type ID 0, the SPT panel has 44 edit boxes and the Epson panel 14.
    EXPECT_EQ(ShowPanel(Panel::Spt, mode, 0)->EditCount(), 44);
    EXPECT_EQ(ShowPanel(Panel::Epson, mode, 0)->EditCount(), 14);
}

TEST(ParamPanels, EditBoxesStandWithTheirLabelsWhereTheTemplatesPutThem) {
    DOT_MODE_PARAM mode = FilledDotMode();
    struct Case {
        Panel panel;
        int control;
        const char* label;
        int x, y, width;
    } cases[] = {
        {Panel::Spt, 1063, "pck_cfg_num:", 59, 2, 40},        {Panel::Spt, 1062, "g_level:", 252, 2, 40},
        {Panel::Spt, 1048, "drop_tick:", 158, 36, 40},        {Panel::Spt, 1017, "act_on_start_1:", 59, 61, 40},
        {Panel::Spt, 1024, "act_on_end_2:", 59, 109, 40},     {Panel::Spt, 1045, "act_off_start_6:", 158, 221, 40},
        {Panel::Spt, 1060, "inact_end_6:", 252, 237, 40},     {Panel::Epson, 1001, "wave_num:", 79, 2, 64},
        {Panel::Epson, 1004, "wave_conf_bits:", 221, 25, 64}, {Panel::Epson, 1014, "wave_conf_bits_B:", 221, 140, 64},
    };
    for (const Case& c : cases) {
        auto panel = ShowPanel(c.panel, mode, 0x4000);
        // Dialog units come from the panel's own font, and every box checked is 14 units high.
        const uikit::DialogUnits units(panel->font());
        QWidget* edit = panel->Edit(c.control);
        ASSERT_NE(edit, nullptr) << c.control;
        EXPECT_EQ(edit->geometry(), units.Rect(c.x, c.y, c.width, 14)) << c.control;
        QLabel* label = nullptr;
        // A box's label is the one whose buddy is that box; if several point at it, the last one
        // found is kept.
        for (QLabel* candidate : panel->findChildren<QLabel*>()) {
            if (candidate->buddy() == edit) label = candidate;
        }
        ASSERT_NE(label, nullptr) << c.control;
        EXPECT_EQ(label->text(), QString(c.label));
        EXPECT_LE(label->geometry().right(), edit->geometry().left()) << c.control;
    }
}

TEST(ParamPanels, LeavingAnEditBoxNormalisesItAndWritingBackKeepsTheFieldsLowBits) {
    struct Case {
        Panel panel;
        int control;
        const char* typed;
        const char* shown;
        // field reads the edited member as uint32_t so a failure prints a number. expect applies
        // to a copy of the original the one change that StoreParam must make.
        uint32_t (*field)(const DOT_MODE_PARAM&);
        void (*expect)(DOT_MODE_PARAM&);
    } cases[] = {
        {Panel::Epson, 1001, "ff", "0XFF", [](const DOT_MODE_PARAM& m) -> uint32_t { return m.byWaveNum; },
         [](DOT_MODE_PARAM& m) { m.byWaveNum = 255; }},
        {Panel::Epson, 1001, "1ff", "0X1FF", [](const DOT_MODE_PARAM& m) -> uint32_t { return m.byWaveNum; },
         [](DOT_MODE_PARAM& m) { m.byWaveNum = 0xff; }},
        {Panel::Epson, 1001, "xyz", "0X00", [](const DOT_MODE_PARAM& m) -> uint32_t { return m.byWaveNum; },
         [](DOT_MODE_PARAM& m) { m.byWaveNum = 0; }},
        {Panel::Epson, 1006, "xyz", "0X0000", [](const DOT_MODE_PARAM& m) -> uint32_t { return m.wWaveLevel; },
         [](DOT_MODE_PARAM& m) { m.wWaveLevel = 0; }},
        {Panel::Epson, 1002, "xyz", "0X00000000", [](const DOT_MODE_PARAM& m) -> uint32_t { return m.dwWaveSel_0; },
         [](DOT_MODE_PARAM& m) { m.dwWaveSel_0 = 0; }},
        {Panel::Epson, 1002, "-1", "0XFFFFFFFF", [](const DOT_MODE_PARAM& m) -> uint32_t { return m.dwWaveSel_0; },
         [](DOT_MODE_PARAM& m) { m.dwWaveSel_0 = 0xffffffffu; }},
        {Panel::Spt, 1017, "12345", "0X12345", [](const DOT_MODE_PARAM& m) -> uint32_t { return m.wActOnStart[0]; },
         [](DOT_MODE_PARAM& m) { m.wActOnStart[0] = 0x2345; }},
        {Panel::Spt, 1060, " 0xbeef", "0XBEEF", [](const DOT_MODE_PARAM& m) -> uint32_t { return m.wInactEnd[5]; },
         [](DOT_MODE_PARAM& m) { m.wInactEnd[5] = 0xbeef; }},
        {Panel::Spt, 1034, "7q", "0X07", [](const DOT_MODE_PARAM& m) -> uint32_t { return m.drop_3; },
         [](DOT_MODE_PARAM& m) { m.drop_3 = 7; }},
    };
    // Leaving a box shows what was scanned, keeping every typed digit even past the field's width
    // (1ff shows 0X1FF), while StoreParam writes only the low bits: 0x1ff becomes the byte 0xff
    // and 0x12345 the word 0x2345. Scanning stops at the first non-hex character (7q gives 7),
    // text with no digits gives zero, and -1 fills all 32 bits.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " in " + std::to_string(c.control));
        DOT_MODE_PARAM mode = FilledDotMode();
        const DOT_MODE_PARAM before = mode;
        auto panel = ShowPanel(c.panel, mode, 0x2000);
        TypeAndLeave(panel->Edit(c.control), c.typed);
        EXPECT_EQ(panel->Edit(c.control)->text(), QString(c.shown));
        EXPECT_TRUE(SameBytes(mode, before)) << "nothing is written before StoreParam";
        panel->StoreParam();
        DOT_MODE_PARAM expected = before;
        c.expect(expected);
        EXPECT_EQ(c.field(mode), c.field(expected));
        EXPECT_TRUE(SameBytes(mode, expected)) << "only the edited field changes";
    }
}

TEST(ParamPanels, TypedLettersShowInCapitalsAndTextStillBeingTypedIsWrittenAsItScans) {
    DOT_MODE_PARAM mode = FilledDotMode();
    auto panel = ShowPanel(Panel::Epson, mode, 0x2000);
    // The box capitalises letters as they are typed, not only when it loses the focus.
    lumidor::CHexEdit* edit = panel->Edit(1006);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, "0xab");
    EXPECT_EQ(edit->text(), QString("0XAB"));
    ASSERT_TRUE(edit->hasFocus());
    // StoreParam runs while the box still has the focus, so the value comes from the current text
    // with no normalisation first.
    panel->StoreParam();
    EXPECT_EQ(mode.wWaveLevel, 0xab);

    edit->selectAll();
    QTest::keyClicks(edit, "zz");
    panel->StoreParam();
    EXPECT_EQ(mode.wWaveLevel, 0) << "text that does not scan is written as 0, as leaving the box shows it";
}

TEST(ParamPanels, EpsonPanelEnablesTheSetOfTheHeadTypeId) {
    // The inclusive set of IDs from first to last.
    auto range = [](int first, int last) {
        std::set<int> ids;
        for (int id = first; id <= last; ++id) ids.insert(id);
        return ids;
    };
    // Type 0x3000 enables 1007 to 1011 plus 1013 and 1014, leaving 1012 disabled.
    std::set<int> type3000 = range(1007, 1011);
    type3000.insert({1013, 1014});
    const struct Case {
        int32_t headTypeId;
        std::set<int> enabled;
    } cases[] = {
        {0x30, range(1001, 1003)},
        {0x1000, range(1001, 1004)},
        {0x2000, range(1001, 1006)},
        {0x8000, range(1001, 1006)},
        {0x3000, type3000},
        {0x4000, range(1007, 1014)},
        {0x1234, {}},
        {0x100, {}},
    };
    // Type 0x30 enables 1001 to 1003, and 0x1000 adds 1004. Types 0x2000 and 0x8000 enable 1001 to
    // 1006, and 0x4000 enables 1007 to 1014. IDs with no set of their own, such as 0x1234 or
    // 0x100, leave every box disabled.
    for (const Case& c : cases) {
        DOT_MODE_PARAM mode = FilledDotMode();
        auto panel = ShowPanel(Panel::Epson, mode, c.headTypeId);
        // All fourteen boxes are checked, so a box wrongly enabled fails just as one wrongly
        // disabled does.
        for (int id = 1001; id <= 1014; ++id)
            EXPECT_EQ(panel->Edit(id)->isEnabled(), c.enabled.count(id) == 1) << c.headTypeId << " " << id;
    }
}

TEST(ParamPanels, HeadType30WritesBackOnlyItsThreeFields) {
    DOT_MODE_PARAM mode = FilledDotMode();
    const DOT_MODE_PARAM before = mode;
    auto panel = ShowPanel(Panel::Epson, mode, 0x30);
    for (int id = 1001; id <= 1014; ++id) {
        lumidor::CHexEdit* edit = panel->Edit(id);
        // Enabled boxes get 5. Disabled ones get a click and keys, which must not give them the
        // focus.
        if (edit->isEnabled()) {
            TypeAndLeave(edit, "5");
        } else {
            // Keys and clicks do not reach a disabled box.
            QTest::mouseClick(edit, Qt::LeftButton);
            QTest::keyClicks(edit, "99");
            EXPECT_FALSE(edit->hasFocus());
        }
    }
    panel->StoreParam();
    // Only the three boxes enabled for 0x30 write back, into byWaveNum, dwWaveSel_0 and
    // dwWaveSel_1; every other byte keeps its value.
    DOT_MODE_PARAM expected = before;
    expected.byWaveNum = 5;
    expected.dwWaveSel_0 = 5;
    expected.dwWaveSel_1 = 5;
    EXPECT_TRUE(SameBytes(mode, expected));
}

TEST(ParamPanels, AfterUnlinkingStoreParamChangesNoDotMode) {
    for (Panel kind : {Panel::Spt, Panel::Epson}) {
        DOT_MODE_PARAM mode = FilledDotMode();
        const DOT_MODE_PARAM before = mode;
        auto panel = ShowPanel(kind, mode, 0x2000);
        const int control = kind == Panel::Spt ? 1017 : 1001;
        // After Unlink the panel still takes typing, but StoreParam has no dot mode to write into,
        // and LinkedParam returns null.
        panel->Unlink();
        TypeAndLeave(panel->Edit(control), "42");
        panel->StoreParam();
        EXPECT_TRUE(SameBytes(mode, before));
        EXPECT_EQ(panel->LinkedParam(), nullptr);
    }
}

TEST(ParamPanels, ShowingNoDotModeEmptiesAndDisablesEveryBox) {
    for (Panel kind : {Panel::Spt, Panel::Epson}) {
        DOT_MODE_PARAM mode = FilledDotMode();
        const DOT_MODE_PARAM before = mode;
        auto panel = ShowPanel(kind, mode, 0x2000);
        // ShowNoDotMode clears and disables every CHexEdit of the panel, found here at any depth,
        // and a later StoreParam leaves the mode it was showing unwritten.
        panel->ShowNoDotMode();
        for (lumidor::CHexEdit* edit : panel->findChildren<lumidor::CHexEdit*>()) {
            EXPECT_TRUE(edit->text().isEmpty());
            EXPECT_FALSE(edit->isEnabled());
        }
        panel->StoreParam();
        EXPECT_TRUE(SameBytes(mode, before));
    }
}
