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
#else
    return InstructionSet::plain;
#endif
}

CpuPaths cpu_paths_for(InstructionSet set)
{
    const InstructionSet widest = widest_instruction_set();
    if (static_cast<unsigned char>(set) > static_cast<unsigned char>(widest)) {
        set = widest;
    }
    switch (set) {
#if PRIMEPAIRS_X86_64
    case InstructionSet::sse2:
        return {set, next_batch_sse2, draw_indices_plain, DecodePath::scalar, search_run_plain};
    case InstructionSet::avx2:
        return {set, next_batch_avx2, draw_indices_avx2, DecodePath::avx2, search_run_avx2};
    case InstructionSet::avx512:
        // The generator's batches and draws gain nothing from AVX-512 over
        // AVX2; the decoder's blocks and the search do.
        return {set, next_batch_avx2, draw_indices_avx2, DecodePath::avx512, search_run_avx512};
#endif
    default:
        return {InstructionSet::plain, next_batch_plain, draw_indices_plain, DecodePath::scalar, search_run_plain};
    }
}

CpuPaths cpu_paths()
{
    return cpu_paths_for(widest_instruction_set());
}

} // namespace primepairs_detail
