// For targets that reach code writing debug bitmaps: with the dump folder
// unset nothing is written, which keeps every run in memory.
#pragma once

#include <stdlib.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    unsetenv("QUORVEL_DUMP_DIR");
    return 0;
}
