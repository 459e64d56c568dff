// Every choice the library makes by the CPU it runs on, in one place: the
// generator's batches, the index each word draws, the decoder's blocks and
// the seed search, one list of functions for each instruction set.  The
// plain paths are the reference, and run on every CPU; the others run
// where the CPU has their instructions (cpu.h), each from files of its own.
// Tests and fuzz targets ask for each instruction set's list in turn and
// hold it to the plain one.
#ifndef PRIMEPAIRS_CPU_PATHS_H
#define PRIMEPAIRS_CPU_PATHS_H

#include "draw_index.h"
#include "generate.h"
#include "pair_vector.h"
#include "seed_search.h"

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
    NextBatch next_batch;     // the generator's words, a batch at a time
    DrawIndices draw_indices; // the table index each word draws
    KeepPairs keep_pairs;     // the pairs kept of 32 attempts, null where taken one at a time
    DecodePath decode;        // the decoder's blocks: its path...
    TakePairs take_pairs;     // ...its pairs many bytes at a time, null on the scalar path
    TakeLines take_lines;     // ...and its short lines, null with it
    SearchRun search_run;     // the seed search's runs
};

// The widest instruction set this CPU has: it has every one below it of
// its kind (x86-64's, or WebAssembly's), and the plain paths.
InstructionSet widest_instruction_set();

// The paths of set, or of the widest this CPU has when it lacks set: the
// one override, for tests and fuzz targets.
CpuPaths cpu_paths_for(InstructionSet set);

// The paths the library takes: those of the widest set.  Asked of the CPU
// each time, so that the library keeps no state; the question costs more
// than a batch's answer, so callers ask once for many.
CpuPaths cpu_paths();

} // namespace primepairs_detail

#endif
