// Drives libQuorvelSell.so only through its exported factory and the slot
// table, as a host does.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

#include "quorvel/core_module.h"
#include "support/job_file.h"
#include "support/temp_dir.h"

using namespace testsupport;

namespace {

// Each test loads the library afresh: RTLD_NOW resolves all its symbols at load time, RTLD_LOCAL
// keeps them out of the global namespace, and the two exported factory functions are then looked
// up by name.
class Library : public ::testing::Test {
protected:
    void SetUp() override {
        m_handle = dlopen(QUORVEL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_handle, nullptr) << dlerror();
        m_create = reinterpret_cast<CreateObjectCoreModuleFn>(dlsym(m_handle, "CreateObject_CoreModule"));
        m_destroy = reinterpret_cast<DestroyObjectCoreModuleFn>(dlsym(m_handle, "DestroyObject_CoreModule"));
        ASSERT_NE(m_create, nullptr);
        ASSERT_NE(m_destroy, nullptr);
    }
    void TearDown() override {
        // SetUp's ASSERT can return before the handle is set, so dlclose runs only on a loaded
        // library.
        if (m_handle != nullptr) dlclose(m_handle);
    }
    CCoreModuleVirtual* Create() {
        CCoreModuleVirtual* object = nullptr;
        // The factory reports success with 1 and writes the new object through its out-parameter;
        // a failed call leaves null.
        EXPECT_EQ(m_create(&object), 1);
        return object;
    }

    void* m_handle = nullptr;
    CreateObjectCoreModuleFn m_create = nullptr;
    DestroyObjectCoreModuleFn m_destroy = nullptr;
};

}  // namespace

TEST_F(Library, TwoObjectsKeepSeparateRecordsAndReaders) {
    TempDir dir;
    ScopedEnv home("QUORVEL_HOME", dir.Path());
    const JobHeader header = MakeHeader(800, 10, 100, 2);
    WriteFile(dir / "a.prn", MakeJobBytes(header));

    CCoreModuleVirtual* first = Create();
    CCoreModuleVirtual* second = Create();
    ASSERT_NE(first, second);
    CoreDataParam param = MakeParam();
    // SetCoreDataParam returns the object itself, so the result shows which object took the
    // record.
    EXPECT_EQ(first->SetCoreDataParam(&param), first);
    // The second record differs only in jobmode 3, the setting that asks for the job file to be
    // deleted on close.
    param.jobmode = 3;
    EXPECT_EQ(second->SetCoreDataParam(&param), second);

    first->OpenJob((dir / "a.prn").c_str());
    // The size word starts at 1 so that the 0 written by the second object, which has no job open,
    // can be seen.
    uint64_t size = 1;
    EXPECT_EQ(first->GetJobDataSize(&size), 1);
    EXPECT_EQ(size, JobCompleteSize(header));
    EXPECT_EQ(second->GetJobDataSize(&size), 0);
    EXPECT_EQ(size, 0u);

    // Only the second object's record asks for the job file to be deleted.
    first->CloseJob();
    EXPECT_TRUE(Exists(dir / "a.prn"));
    second->OpenJob((dir / "a.prn").c_str());
    second->CloseJob();
    EXPECT_FALSE(Exists(dir / "a.prn"));

    m_destroy(first);
    m_destroy(second);
}

TEST_F(Library, EmptySlotsDoNothing) {
    CCoreModuleVirtual* core = Create();
    CoreDataParam param = MakeParam();
    core->SetCoreDataParam(&param);
    EXPECT_EQ(core->Reserved0(), 0);
    EXPECT_EQ(core->Reserved1(), 0);
    EXPECT_EQ(core->Reserved2(), 0);
    EXPECT_EQ(core->Reserved3(), 0);
    EXPECT_EQ(core->Reserved5(), 0);
    core->Reserved4(1, 2, 3, 4);
    core->Reserved19(7);
    uint64_t size = 5;
    // With no job open, GetJobDataSize returns 0 and clears the size word.
    EXPECT_EQ(core->GetJobDataSize(&size), 0);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(core->GetCompletedCopies(), 0);
    m_destroy(core);
}

TEST_F(Library, SettingsReachTheReader) {
    CCoreModuleVirtual* core = Create();
    CoreDataParam param = MakeParam();
    core->SetCoreDataParam(&param);
    EXPECT_EQ(core->SetJobHeader(nullptr), 0);
    const JobHeader header = MakeHeader(800, 10, 100, 2);
    EXPECT_EQ(core->SetJobHeader(&header), 1);
    // SetTempDirectory returns the path's length, 11 here; 259 characters are accepted, 260 are
    // refused with 0.
    EXPECT_EQ(core->SetTempDirectory("/tmp/dumps/"), 11);
    EXPECT_EQ(core->SetTempDirectory(std::string(260, 'x').c_str()), 0);
    EXPECT_EQ(core->SetTempDirectory(std::string(259, 'x').c_str()), 259);
    uint8_t* row = core->AllocRowBuffer(64);
    ASSERT_NE(row, nullptr);
    std::memset(row, 0xFF, 64);
    // A negative size gives no buffer.
    EXPECT_EQ(core->AllocRowBuffer(-1), nullptr);
    m_destroy(core);
}
