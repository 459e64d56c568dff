#include "cpu_paths.h"

#include "cpu.h"

namespace primepairs_detail {

InstructionSet widest_instruction_set()
{
#if PRIMEPAIRS_X86_64
    if (cpu_has_avx512()) {
        return InstructionSet::avx512;
    }
    return cpu_has_avx2() ? InstructionSet::avx2 : InstructionSet::sse2;
#elif PRIMEPAIRS_WASM_SIMD128
    return InstructionSet::simd128;
#else
    return InstructionSet::plain;
#endif
}

namespace {

bool is_x86(InstructionSet set)
{
    return set == InstructionSet::sse2 || set == InstructionSet::avx2 || set == InstructionSet::avx512;
}

bool cpu_has(InstructionSet set, InstructionSet widest)
{
    return set == InstructionSet::plain || set == widest ||
           (is_x86(set) && is_x86(widest) && static_cast<unsigned char>(set) < static_cast<unsigned char>(widest));
}

} // namespace

CpuPaths cpu_paths_for(InstructionSet set)
{
    const InstructionSet widest = widest_instruction_set();
    if (!cpu_has(set, widest)) {
        set = widest;
    }
    switch (set) {
#if PRIMEPAIRS_X86_64
    case InstructionSet::sse2:
        return {set,     next_batch_sse2, draw_indices_plain, nullptr, DecodePath::scalar,
                nullptr, nullptr,         search_run_plain};
    case InstructionSet::avx2:
        return {set,
                next_batch_avx2,
                draw_indices_avx2,
                nullptr,
                DecodePath::avx2,
                take_pairs_avx2,
                take_lines_avx2,
                search_run_avx2};
    case InstructionSet::avx512:
        // The generator's batches and draws gain nothing from AVX-512 over
        // AVX2.  The decoder's blocks do: on an Intel Xeon (family 6, model
        // 167), 200 MB of random bytes decoded in 28% less time on the
        // AVX-512 path, which decodes a block's pairs eight at a time, than
        // on the AVX2 path (878 against 1,212 ms).  The AVX-512 path before
        // it, which took a block's pairs one at a time as the AVX2 path
        // does, took 4% more time than the AVX2 path there and 10% more on
        // an AMD Zen 5; this one has not been measured on AMD.  Short lines
        // go the AVX2 way (pair_vector.h says why).  The seed search takes
        // 16 seeds a step where AVX2 takes 8, and the pairs kept are packed
        // 32 attempts at a time.
        return {set,
                next_batch_avx2,
                draw_indices_avx2,
                keep_pairs_avx512,
                DecodePath::avx512,
                take_pairs_avx512,
                take_lines_avx2,
                search_run_avx512};
#endif
#if PRIMEPAIRS_WASM_SIMD128
    case InstructionSet::simd128:
        // Only the seed search has a path of its own here.
        return {set,     next_batch_plain, draw_indices_plain, nullptr, DecodePath::scalar,
                nullptr, nullptr,          search_run_simd128};
#endif
    default:
        return {
            InstructionSet::plain, next_batch_plain, draw_indices_plain, nullptr, DecodePath::scalar, nullptr, nullptr,
            search_run_plain};
    }
}

CpuPaths cpu_paths()
{
    return cpu_paths_for(widest_instruction_set());
}

} // namespace primepairs_detail
