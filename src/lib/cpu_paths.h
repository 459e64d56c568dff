// Every choice the library makes by the CPU it runs on, in one place: the
// generator's batches, the index each word draws, the decoder's blocks and
// the seed search, one row of functions for each instruction set, in one
// table (cpu_paths.cpp).  The plain paths are the reference, and run on
// every CPU; the others run where the CPU has their instructions (cpu.h),
// each from files of its own.  Tests and fuzz targets ask for each
// instruction set's row in turn and hold it to the plain one.
#ifndef PRIMEPAIRS_CPU_PATHS_H
#define PRIMEPAIRS_CPU_PATHS_H

#include "kernels.h"

#include <span>

namespace primepairs_detail {

enum class InstructionSet : unsigned char {
    plain,   // the reference, on every CPU
    sse2,    // x86-64's own
    avx2,    // with BMI, BMI2 and PCLMUL
    avx512,  // with what cpu_has_avx512 asks for
    simd128, // WebAssembly's 128-bit vectors, in a module built with them
};

struct CpuPaths {
    InstructionSet set;
    const char *name;         // as PRIMEPAIRS_CPU names it
    bool (*cpu_has)();        // whether the CPU running has what the row's functions need
    NextBatch next_batch;     // the generator's words, a batch at a time
    DrawIndices draw_indices; // the table index each word draws
    KeepPairs keep_pairs;     // the pairs kept of 32 attempts, null where taken one at a time
    TakePairs take_pairs;     // the decoder's pairs many bytes at a time, null where it takes them one at a time
    TakeLines take_lines;     // ...and its short lines, null with it
    SearchRun search_run;     // the seed search's runs
    SearchRun search_lines_run = nullptr; // ...and its runs for many lines: search_run where null
};

// The environment variable that forces a path: a row's name.
inline constexpr const char *cpu_variable = "PRIMEPAIRS_CPU";

// The rows this build has, plain first, each after the narrower ones of
// its kind (x86-64's, or WebAssembly's): a CPU that has one has those
// before it.
std::span<const CpuPaths> cpu_path_table();

// The row named name, of those this CPU has; null when there is none.
const CpuPaths *cpu_paths_named(const char *name);

// The widest instruction set this CPU has.
InstructionSet widest_instruction_set();

// The row of set, or of the widest this CPU has when it lacks set: for
// tests and fuzz targets, whatever PRIMEPAIRS_CPU says.
const CpuPaths &cpu_paths_for(InstructionSet set);

// The row the library takes: the one PRIMEPAIRS_CPU names when this CPU
// has it, or else (unset, empty, or a name it lacks) the widest; the
// WebAssembly module reads no variable.  The variable is read the first time, and
// the row kept for the process; callers still ask once for many calls.
const CpuPaths &cpu_paths();

// The run of a search of many lines on paths.
inline SearchRun lines_run_of(const CpuPaths &paths)
{
    return paths.search_lines_run != nullptr ? paths.search_lines_run : paths.search_run;
}

} // namespace primepairs_detail

#endif
