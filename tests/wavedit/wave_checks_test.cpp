/*
 * Runs tables of name and node-count inputs through CheckWaveNameAndCount against a table built by
 * the fixtures. Each case names the message and the dialog field it expects to get focus, or
 * expects no failure. Name rules are checked before count rules. An edit index of -1 means a new
 * wave, while the index of an existing wave lets that wave keep its own name and its own room.
 */
#include "wavedit/model/wave_checks.h"

#include <gtest/gtest.h>

#include "wave_fixtures.h"

namespace {

using namespace quorvel;
using Field = WaveDialogField;

struct Case {
    const char* name;
    std::string waveName;
    const char* nodeCount;
    int editIndex;
    const char* message;  // null: accepted
    Field focus;
};

// A case with a null message must be accepted; otherwise the failure must carry exactly that
// message and that focus.
void Check(const CWaveTable& table, const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<WaveCheckFailure> failure =
            CheckWaveNameAndCount(table, c.waveName, c.nodeCount, c.editIndex);
        if (!c.message) {
            // gtest streams the message only when the check fails, which is when failure holds a
            // value, so the dereference is never reached for an accepted case.
            EXPECT_FALSE(failure.has_value()) << failure->message;
            continue;
        }
        // Being an ASSERT inside a void helper, a failure here returns from Check and skips the
        // remaining cases.
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->message, c.message);
        EXPECT_EQ(failure->focus, c.focus);
    }
}

TEST(WaveChecks, NameAndNodeCountInOrder)
{
    auto table = wavetest::TableOf({wavetest::CountedWave("A", 2), wavetest::CountedWave("Bee", 3)});
    // The empty name is reported ahead of the empty count, and names of up to 259 bytes are
    // allowed. "a" and "Be" pass beside "A" and "Bee", so a duplicate is a whole, case-sensitive
    // match. "5x" passes on its leading digits, while "abc" counts as not above zero.
    Check(*table, {
        {"empty name first", "", "", -1, "请输入波形的名字!", Field::kName},
        {"name too long for its field", std::string(260, 'n'), "1", -1, "波形名字不能超过259个字节!", Field::kName},
        {"longest name", std::string(259, 'n'), "1", -1, nullptr, Field::kName},
        {"duplicate name", "Bee", "1", -1, "已存在相同的波形名字!", Field::kName},
        {"names compared whole and by case", "a", "1", -1, nullptr, Field::kName},
        {"prefix of a name", "Be", "1", -1, nullptr, Field::kName},
        {"edit keeps its own name", "Bee", "1", 1, nullptr, Field::kName},
        {"edit takes another's name", "A", "1", 1, "已存在相同的波形名字!", Field::kName},
        {"empty count", "C", "", -1, "请输入波形的节点数!", Field::kNodeCount},
        {"zero", "C", "0", -1, "节点数必需大于0!", Field::kNodeCount},
        {"negative", "C", "-3", -1, "节点数必需大于0!", Field::kNodeCount},
        {"not a number", "C", "abc", -1, "节点数必需大于0!", Field::kNodeCount},
        {"33", "C", "33", -1, "节点数必需小于32!", Field::kNodeCount},
        {"huge", "C", "99999999999", -1, "节点数必需小于32!", Field::kNodeCount},
        {"32 accepted", "C", "32", -1, nullptr, Field::kNodeCount},
        {"leading digits", "C", "5x", -1, nullptr, Field::kNodeCount},
    });
}

// Near the end of the image the limit is the room left.
TEST(WaveChecks, NodeCountLimitedByRoomInTheImage)
{
    auto table = wavetest::TableOf(wavetest::NumberedWaves(std::vector<int>(10, 32)));  // ends at byte 1984: 10 nodes left
    Check(*table, {
        {"appended, fits", "n", "10", -1, nullptr, Field::kNodeCount},
        {"appended, too many", "n", "11", -1, "节点数必需小于10!", Field::kNodeCount},
        {"edited, may keep 32", "w3", "32", 3, nullptr, Field::kNodeCount},
    });
    // Appending an 11th wave of 10 nodes at index 10 uses up the room. Editing that wave is still
    // measured against its own 10 nodes, so it may shrink but not grow.
    table->m_waveNew = wavetest::CountedWave("x", 10);
    table->AppendWave();
    Check(*table, {
        {"edited last, may shrink", "x", "4", 10, nullptr, Field::kNodeCount},
        {"edited last, may not grow", "x", "11", 10, "节点数必需小于10!", Field::kNodeCount},
    });
}

}  // namespace
