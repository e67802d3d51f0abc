/*
 * Tests CheckWaveNameAndCount and RefuseNewWave on tables built with the fixture helpers. Each
 * case gives a name (or none, meaning the code page cannot hold it), the node count as typed, and
 * the index of the wave being edited. It then expects either acceptance with a parsed count, or a
 * message and the dialog field to focus. The name is checked before the count, and the count is
 * limited both to 32 and to the room left in the 2048-byte image.
 */
#include "wavedit/model/wave_checks.h"

#include <gtest/gtest.h>

#include "wave_fixtures.h"

namespace {

using namespace quorvel;
using Field = WaveDialogField;

struct Case {
    const char* name;
    std::optional<std::string> waveName;  // none: the code page cannot hold it
    const char* nodeCount;
    // An index of -1 means a new wave is being added. Otherwise it is the index of the wave being
    // edited, which is not compared against itself.
    int editIndex;
    const char* message;  // null: accepted
    Field focus;
    int accepted = 0;  // the node count taken when accepted
};

// On acceptance the message must be empty, the focus must be kNone and the count must match. On
// refusal only the message and focus are compared.
void Check(const CWaveTable& table, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WaveCheck check = CheckWaveNameAndCount(table, c.waveName, c.nodeCount, c.editIndex);
        if (!c.message) {
            EXPECT_EQ(check.message, "");
            EXPECT_EQ(check.focus, Field::kNone);
            EXPECT_EQ(check.nodeCount, c.accepted);
            continue;
        }
        EXPECT_EQ(check.message, c.message);
        EXPECT_EQ(check.focus, c.focus);
    }
}

TEST(WaveChecks, NameAndNodeCountInOrder) {
    auto table = wavetest::TableOf({wavetest::CountedWave("A", 2), wavetest::CountedWave("Bee", 3)});
    Check(*table, {
                      {"empty name first", "", "", -1, "请输入波形的名字!", Field::kName},
                      {"name the code page cannot hold", std::nullopt, "1", -1, "波形的名字中含有无法保存的字符!",
                       Field::kName},
                      {"name too long for its field", std::string(260, 'n'), "1", -1, "波形的名字太长,最多259个字节!",
                       Field::kName},
                      {"longest name", std::string(259, 'n'), "1", -1, nullptr, Field::kNone, 1},
                      {"duplicate name", "Bee", "1", -1, "已存在相同的波形名字!", Field::kName},
                      {"names compared whole and by case", "a", "1", -1, nullptr, Field::kNone, 1},
                      {"prefix of a name", "Be", "1", -1, nullptr, Field::kNone, 1},
                      {"edit keeps its own name", "Bee", "1", 1, nullptr, Field::kNone, 1},
                      {"edit takes another's name", "A", "1", 1, "已存在相同的波形名字!", Field::kName},
                      {"empty count", "C", "", -1, "请输入波形的节点数!", Field::kNodeCount},
                      {"zero", "C", "0", -1, "节点数必需大于0!", Field::kNodeCount},
                      {"negative", "C", "-3", -1, "节点数必需大于0!", Field::kNodeCount},
                      {"not a number", "C", "abc", -1, "节点数必需大于0!", Field::kNodeCount},
                      {"33", "C", "33", -1, "节点数必需小于32!", Field::kNodeCount},
                      {"huge", "C", "99999999999", -1, "节点数必需小于32!", Field::kNodeCount},
                      {"32 accepted", "C", "32", -1, nullptr, Field::kNone, 32},
                      {"leading digits", "C", "5x", -1, nullptr, Field::kNone, 5},
                  });
}

// Near the end of the image the limit is the room left.
TEST(WaveChecks, NodeCountLimitedByRoomInTheImage) {
    auto table =
        wavetest::TableOf(wavetest::NumberedWaves(std::vector<int>(10, 32)));  // ends at byte 1984: 10 nodes left
    Check(*table, {
                      {"appended, fits", "n", "10", -1, nullptr, Field::kNone, 10},
                      {"appended, too many", "n", "11", -1, "波形文件空间不足,节点数最多为10!", Field::kNodeCount},
                      {"edited, may keep 32", "w3", "32", 3, nullptr, Field::kNone, 32},
                  });
    table->m_waveNew = wavetest::CountedWave("x", 10);
    // The 10-node wave ends at 2044. When it is edited as index 10, its limit is still 10, because
    // 4 spare bytes cannot hold another node.
    table->AppendWave();
    Check(*table,
          {
              {"edited last, may shrink", "x", "4", 10, nullptr, Field::kNone, 4},
              {"edited last, may not grow", "x", "11", 10, "波形文件空间不足,节点数最多为10!", Field::kNodeCount},
          });
}

TEST(WaveChecks, ANewWaveIsRefusedWhenTheImageIsFull) {
    EXPECT_EQ(RefuseNewWave(*wavetest::TableOf({wavetest::CountedWave("A", 2)})), "");
    // Sixteen one-node waves fill the sixteen 4-byte entries of the vector table, so the refusal
    // comes from the wave count, not from space.
    EXPECT_EQ(RefuseNewWave(*wavetest::TableOf(wavetest::NumberedWaves(std::vector<int>(16, 1)))),
              "已有16个波形,无法再新建波形!");
    // 10 waves of 32 nodes and one of 10 fill the node area to its last byte.
    std::vector<int> counts(10, 32);
    counts.push_back(10);
    // The waves end at 2044, which leaves 4 bytes, fewer than one 6-byte node.
    EXPECT_EQ(RefuseNewWave(*wavetest::TableOf(wavetest::NumberedWaves(counts))), "波形文件已满,无法再新建波形!");
}

}  // namespace
