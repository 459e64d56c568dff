// Which vector instructions the CPU running the library has (x86-64 outside
// Windows, and WebAssembly's own; elsewhere the plain paths run), and the
// target attribute that lets a path's functions use them: each check asks
// for what its attribute names, so that a path runs only where its code can.
#ifndef PRIMEPAIRS_CPU_H
#define PRIMEPAIRS_CPU_H

#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define PRIMEPAIRS_X86_64 1

// The AVX2 path: AVX2 and the bit instructions it uses beside it.
#define PRIMEPAIRS_TARGET_AVX2 __attribute__((target("avx2,bmi,bmi2,pclmul")))

// The AVX-512 path: the AVX2 path's, and AVX-512 with what the decoder's
// pairs a block at a time take: the byte and word instructions (BW, VL),
// the byte permutes and word compress (VBMI, VBMI2) and the 64-bit
// population count (VPOPCNTDQ); Intel has them from Ice Lake on, AMD from
// Zen 4.
#define PRIMEPAIRS_TARGET_AVX512                                                                                       \
    __attribute__((target("avx2,bmi,bmi2,pclmul,popcnt,avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,"              \
                          "avx512vpopcntdq")))

namespace primepairs_detail {

inline bool cpu_has_avx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("bmi") != 0 &&
           __builtin_cpu_supports("bmi2") != 0 && __builtin_cpu_supports("pclmul") != 0;
}

inline bool cpu_has_avx512()
{
    __builtin_cpu_init();
    return cpu_has_avx2() && __builtin_cpu_supports("popcnt") != 0 && __builtin_cpu_supports("avx512f") != 0 &&
           __builtin_cpu_supports("avx512bw") != 0 && __builtin_cpu_supports("avx512vl") != 0 &&
           __builtin_cpu_supports("avx512vbmi") != 0 && __builtin_cpu_supports("avx512vbmi2") != 0 &&
           __builtin_cpu_supports("avx512vpopcntdq") != 0;
}

} // namespace primepairs_detail

#else
#define PRIMEPAIRS_X86_64 0
#endif

// WebAssembly's 128-bit vectors are in the module or not, as it was built
// (clang's -msimd128): a runtime without them refuses the whole module, so
// the choice is made when it is built.
#if defined(__wasm_simd128__)
#define PRIMEPAIRS_WASM_SIMD128 1
#else
#define PRIMEPAIRS_WASM_SIMD128 0
#endif

#endif
