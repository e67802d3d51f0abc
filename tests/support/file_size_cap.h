// A file-size limit for saves into a "full" file system without a mount.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

namespace testsupport {

// While it lives, no file may grow past `bytes`; the write that would fails
// with EFBIG instead of raising SIGXFSZ.
struct FileSizeCap {
    explicit FileSizeCap(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        Set({bytes, old.rlim_max});
    }
    ~FileSizeCap() { Set(old); }
    static void Set(const rlimit& limit) { EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0); }
    rlimit old{};
};

}  // namespace testsupport
