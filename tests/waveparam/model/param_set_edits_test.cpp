/*
 * Checks the edits the panels make to a CPrintWaveParamSet: adding, deleting and renaming head
 * types, and adding and deleting dot modes. Adds write into the slot just past the count and clear
 * it first. Deletes move later entries up and clear the slot they free. Both refuse full arrays
 * and counts that lie outside them.
 */
#include "waveparam/model/param_set_edits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "param_fixtures.h"

namespace {

using namespace quorvel;

// Collects names only up to the count, so slots past it never show.
std::vector<std::string> HeadNames(const CPrintWaveParamSet& set) {
    std::vector<std::string> names;
    for (int i = 0; i < set.m_nHeadTypeNums; ++i) names.emplace_back(set.m_arrHeadType[i].szHeadName);
    return names;
}

std::vector<std::string> ModeNames(const PRINT_WAVE_PARAM& head) {
    std::vector<std::string> names;
    for (int i = 0; i < head.nPrintDotModeNum; ++i) names.emplace_back(head.arrDotMode[i].szWaveName);
    return names;
}

// A slot left by an earlier head type or dot mode must not show through in a
// new one.
TEST(ParamSetEdits, AddedEntriesStartCleared) {
    auto set = paramtest::SetOf(2);
    // Slot 2 lies past the count of 2; the stale values planted here must not survive the add.
    PRINT_WAVE_PARAM& stale = set->m_arrHeadType[2];
    stale.nPrintDotModeNum = 5;
    stale.arrDotMode[0].dwWaveSel_0 = 0xDEADBEEF;
    std::strcpy(stale.szHeadName, "a much longer stale name");

    // The new head type goes into index 2, the old count, and its dot-mode count is reset to 0.
    ASSERT_EQ(AddHeadType(*set, 0x3000, "new"), 2);
    EXPECT_EQ(set->m_nHeadTypeNums, 3);
    EXPECT_EQ(stale.nHeadTypeID, 0x3000);
    EXPECT_STREQ(stale.szHeadName, "new");
    EXPECT_EQ(stale.nPrintDotModeNum, 0);
    EXPECT_EQ(stale.arrDotMode[0].dwWaveSel_0, 0u);

    // Plants a stale value in the first dot mode, which AddDotMode must clear.
    stale.arrDotMode[0].wActOnEnd[5] = 77;
    ASSERT_EQ(AddDotMode(stale, "mode"), 0);
    EXPECT_EQ(stale.nPrintDotModeNum, 1);
    EXPECT_STREQ(stale.arrDotMode[0].szWaveName, "mode");
    EXPECT_EQ(stale.arrDotMode[0].wActOnEnd[5], 0);
}

TEST(ParamSetEdits, FullSetsAndBrokenCountsTakeNothing) {
    struct Case {
        const char* what;
        int heads;
        int modes;
    } cases[] = {
        {"128 head types, 16 dot modes", kMaxHeadTypes, kMaxDotModes},
        {"negative counts", -1, -1},
        {"counts beyond the arrays", kMaxHeadTypes + 1, kMaxDotModes + 1},
    };
    // In each case the adds are refused with -1 and the counts stay as they were. Deleting is
    // checked only for counts beyond the arrays.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto set = paramtest::SetOf(0);
        set->m_nHeadTypeNums = c.heads;
        // Slot 0 exists even when the count is 0 or invalid, so it can carry the test's dot-mode
        // count.
        PRINT_WAVE_PARAM& head = set->m_arrHeadType[0];
        head.nPrintDotModeNum = c.modes;
        EXPECT_FALSE(HasRoomForHeadType(*set));
        EXPECT_EQ(AddHeadType(*set, 1, "x"), -1);
        EXPECT_EQ(set->m_nHeadTypeNums, c.heads);
        EXPECT_FALSE(HasRoomForDotMode(head));
        EXPECT_EQ(AddDotMode(head, "x"), -1);
        EXPECT_EQ(head.nPrintDotModeNum, c.modes);
        if (c.heads > kMaxHeadTypes) {
            EXPECT_FALSE(DeleteHeadType(*set, 0));
            EXPECT_FALSE(DeleteDotMode(head, 0));
        }
    }
}

TEST(ParamSetEdits, DeletingMovesTheRestUpAndClearsTheFreedSlot) {
    auto set = paramtest::SetOf(3);
    ASSERT_TRUE(DeleteHeadType(*set, 1));
    EXPECT_EQ(HeadNames(*set), (std::vector<std::string>{"head 0", "head 2"}));
    // Head 2's ID 0x1002 moved into index 1, and index 2 was zeroed.
    EXPECT_EQ(set->m_arrHeadType[1].nHeadTypeID, 0x1002);
    EXPECT_EQ(set->m_arrHeadType[2].nHeadTypeID, 0);
    EXPECT_STREQ(set->m_arrHeadType[2].szHeadName, "");

    PRINT_WAVE_PARAM& head = set->m_arrHeadType[0];
    // SetOf gives two dot modes; resetting the count lets a, b and c land at indexes 0 to 2.
    head.nPrintDotModeNum = 0;
    for (const char* name : {"a", "b", "c"}) AddDotMode(head, name);
    head.arrDotMode[2].drop_tick = 9;
    ASSERT_TRUE(DeleteDotMode(head, 0));
    EXPECT_EQ(ModeNames(head), (std::vector<std::string>{"b", "c"}));
    // Mode c's drop_tick moved with it from index 2 to index 1.
    EXPECT_EQ(head.arrDotMode[1].drop_tick, 9);
    EXPECT_STREQ(head.arrDotMode[2].szWaveName, "");
    EXPECT_EQ(head.arrDotMode[2].drop_tick, 0);

    // -1 and 2, the count after the deletes, are both out of range and change nothing.
    for (int index : {-1, 2}) {
        EXPECT_FALSE(DeleteHeadType(*set, index)) << index;
        EXPECT_FALSE(DeleteDotMode(head, index)) << index;
    }
    EXPECT_EQ(set->m_nHeadTypeNums, 2);
    EXPECT_EQ(head.nPrintDotModeNum, 2);
}

TEST(ParamSetEdits, RenamingKeepsTheDotModesAndCutsLongNames) {
    auto set = paramtest::SetOf(1);
    PRINT_WAVE_PARAM& head = set->m_arrHeadType[0];
    // A 300-byte name is cut to fit szHeadName together with its terminator.
    SetHeadType(head, 0x8000, std::string(300, 'n'));
    EXPECT_EQ(head.nHeadTypeID, 0x8000);
    EXPECT_EQ(std::strlen(head.szHeadName), sizeof head.szHeadName - 1);
    EXPECT_EQ(head.nPrintDotModeNum, 2);
}

}  // namespace
