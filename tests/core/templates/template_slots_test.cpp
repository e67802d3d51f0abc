// The template slots reach the layer's template set over its record copy.
#include "frame/core_layer.h"
#include "template_fixture.h"

namespace {

// The layer is driven only through its CCoreModuleVirtual reference, and the results must match
// what the template set gives.
TEST(TemplateSlots, LoadAndGeometryThroughTheLayer) {
    testsupport::TempDir dir;
    testsupport::ScopedEnv home("QUORVEL_HOME", dir.Path());
    testsupport::MakeDirs(dir / "Template/THREAD");
    testsupport::WriteFile(dir / "Template/THREAD/6P2_2.tb", templatetest::Pattern(960, 1));
    testsupport::WriteFile(dir / "Template/THREAD/6P2_1.tb", templatetest::Pattern(960, 2));

    quorvel::CQuorvelCoreLayer layer;
    CoreDataParam param = testsupport::MakeParam();
    param.headkind = 0x1000;
    param.rowspercolor = 2;
    param.passcount = 6;
    param.bitsperpixel = 2;
    param.nozzlesperrow = 4;
    layer.SetCoreDataParam(&param);
    CCoreModuleVirtual& core = layer;
    ASSERT_EQ(core.LoadThreadTemplate(0), 1);
    // 6 passes at 2 bits give 60 lines of 16 bytes, so each file holds exactly 960 bytes; A comes
    // from 6P2_2.tb.
    EXPECT_EQ(core.GetTemplateWidth(), 64);
    EXPECT_EQ(core.GetTemplateLines(), 60);
    EXPECT_EQ(core.GetTemplateHeight(), 60);
    EXPECT_EQ(core.GetTemplateLineBytes(), 16);
    std::vector<uint8_t> a(960), b(960);
    EXPECT_NE(core.GetTemplateDataByMode(a.data(), b.data(), 0, 0), 0);
    EXPECT_EQ(a, templatetest::Pattern(960, 1));
    EXPECT_EQ(core.FreeTemplateData(), 1);
    // After freeing, the copy through the layer returns 0.
    EXPECT_EQ(core.GetTemplateDataByMode(a.data(), b.data(), 0, 0), 0);

    // The fog-T slots hand out the set's own buffers.
    EXPECT_EQ(core.BuildFogTTemplate(0, 0), 1);
    // The pointer equals the set's own, so the slot hands out the set's buffer, not a copy.
    EXPECT_EQ(core.GetFogTDataA(), layer.Templates().GetFogTDataA());
    EXPECT_NE(core.GetFogTDataA(), nullptr);
    EXPECT_EQ(core.FreeFogTData(), 1);
    EXPECT_EQ(core.GetFogTDataA(), nullptr);
    EXPECT_EQ(core.GetSysDataBuffer0(), nullptr);
    // Freeing succeeds even when no SysData buffer is held.
    EXPECT_EQ(core.FreeSysDataBuffers(), 1);
}

}  // namespace
