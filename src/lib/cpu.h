// Which vector instructions the CPU running the library has.  Asked of the
// CPU (through the compiler's runtime) each time, so that the library keeps
// no state of its own; the answer costs a few instructions.
#ifndef PRIMEPAIRS_CPU_H
#define PRIMEPAIRS_CPU_H

#if defined(__x86_64__) && defined(__GNUC__)
#define PRIMEPAIRS_X86_64 1

inline bool cpu_has_avx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

// AVX-512 with byte and word instructions and byte permutes.
inline bool cpu_has_avx512_vbmi()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512bw") != 0 && __builtin_cpu_supports("avx512vbmi") != 0;
}

#else
#define PRIMEPAIRS_X86_64 0

inline bool cpu_has_avx2()
{
    return false;
}

inline bool cpu_has_avx512_vbmi()
{
    return false;
}

#endif

#endif
