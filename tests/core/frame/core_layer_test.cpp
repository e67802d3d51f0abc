/*
 * Checks that the core layer copies the CoreDataParam record it is given, that its template set
 * points at that copy, and that closing a job clears jobmode, sectionlines and horcount in it,
 * while a later SetCoreDataParam refills the same storage.
 */
#include "frame/core_layer.h"

#include <gtest/gtest.h>

#include "support/job_file.h"
#include "support/temp_dir.h"

using namespace testsupport;

TEST(CoreLayer, ReaderAndTemplateSetShareTheRecordCopy) {
    TempDir dir;
    ScopedEnv home("QUORVEL_HOME", dir.Path());
    WriteFile(dir / "a.prn", MakeJobBytes(MakeHeader(800, 10, 100, 2)));

    quorvel::CQuorvelCoreLayer layer;
    CoreDataParam param = MakeParam();
    param.jobmode = 5;
    param.sectionlines = 100;
    param.horcount = 3;
    layer.SetCoreDataParam(&param);
    param.jobmode = 9;  // the layer holds a copy, not the caller's record
    // Same address, so the template set sees every change the layer makes to its copy.
    ASSERT_EQ(layer.Templates().Param(), &layer.Param());
    EXPECT_EQ(layer.Templates().Param()->jobmode, 5);

    layer.OpenJob((dir / "a.prn").c_str());
    layer.CloseJob();
    EXPECT_EQ(layer.Templates().Param()->jobmode, 0);
    EXPECT_EQ(layer.Templates().Param()->sectionlines, 0u);
    EXPECT_EQ(layer.Templates().Param()->horcount, 0);

    // A second SetCoreDataParam refills the same copy in place.
    layer.SetCoreDataParam(&param);
    EXPECT_EQ(layer.Templates().Param(), &layer.Param());
    EXPECT_EQ(layer.Templates().Param()->jobmode, 9);
}
