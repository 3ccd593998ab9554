// The processor features of each vector kernel, written once: the code of a
// kernel is compiled for exactly this list (SUMPLEKS_KERNEL_TARGET), and the
// kernel is chosen only on a processor that has all of it (kernels.cpp), so
// every path of the kernel in use (recoding, marking, dropping line breaks,
// decoding UTF-8) runs what the processor has.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SUMPLEKS_X86 1

#define SUMPLEKS_AVX512_FEATURES "avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt"
#define SUMPLEKS_AVX2_FEATURES "avx2,bmi,popcnt"
#define SUMPLEKS_AVX512_TARGET __attribute__((target(SUMPLEKS_AVX512_FEATURES)))
#define SUMPLEKS_AVX2_TARGET __attribute__((target(SUMPLEKS_AVX2_FEATURES)))
#endif
