// The vector kernels' instruction set: on x86 the level files of each
// operation define their kernels, each function with the target it needs
// (the translation unit keeps the baseline, so inline code shared with the
// plain paths is never compiled for a higher level).
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUORVEL_X86_KERNELS 1
#endif
