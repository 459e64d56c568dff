#include "cpu_paths.h"

#include "cpu.h"
#include "draw_index.h"
#include "generate.h"
#include "pair_vector.h"
#include "seed_search.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace primepairs_detail {

namespace {

bool every_cpu()
{
    return true;
}

// One row per instruction set, one field per line, so that a new kernel
// is a line in each row.  Which row beats which, and by how much, is in
// docs/performance.md.
constexpr CpuPaths table[] = {
    {
        .set = InstructionSet::plain,
        .name = "plain",
        .cpu_has = every_cpu,
        .next_batch = next_batch_plain,
        .draw_indices = draw_indices_plain,
        .keep_pairs = nullptr,
        .take_pairs = nullptr,
        .take_lines = nullptr,
        .search_run = search_run_plain,
    },
#if PRIMEPAIRS_X86_64
    {
        .set = InstructionSet::sse2,
        .name = "sse2",
        .cpu_has = every_cpu,
        .next_batch = next_batch_sse2,
        .draw_indices = draw_indices_plain,
        .keep_pairs = nullptr,
        .take_pairs = nullptr,
        .take_lines = nullptr,
        .search_run = search_run_plain,
    },
    {
        .set = InstructionSet::avx2,
        .name = "avx2",
        .cpu_has = cpu_has_avx2,
        .next_batch = next_batch_avx2,
        .draw_indices = draw_indices_avx2,
        .keep_pairs = nullptr,
        .take_pairs = take_pairs_avx2,
        .take_lines = take_lines_avx2,
        .search_run = search_run_avx2,
        .search_lines_run = search_lines_run_avx2,
    },
    // The generator's batches and draws gain nothing from AVX-512 over
    // AVX2, and short lines go the AVX2 way (pair_vector.h).
    {
        .set = InstructionSet::avx512,
        .name = "avx512",
        .cpu_has = cpu_has_avx512,
        .next_batch = next_batch_avx2,
        .draw_indices = draw_indices_avx2,
        .keep_pairs = keep_pairs_avx512,
        .take_pairs = take_pairs_avx512,
        .take_lines = take_lines_avx2,
        .search_run = search_run_avx512,
        .search_lines_run = search_lines_run_avx512,
    },
#endif
#if PRIMEPAIRS_WASM_SIMD128
    // Only the seed search has a path of its own here.
    {
        .set = InstructionSet::simd128,
        .name = "simd128",
        .cpu_has = every_cpu,
        .next_batch = next_batch_plain,
        .draw_indices = draw_indices_plain,
        .keep_pairs = nullptr,
        .take_pairs = nullptr,
        .take_lines = nullptr,
        .search_run = search_run_simd128,
    },
#endif
};

constexpr unsigned char rows = sizeof table / sizeof table[0];

unsigned char widest_row()
{
    unsigned char row = rows - 1;
    while (!table[row].cpu_has()) {
        --row;
    }
    return row;
}

// The row cpu_paths() takes, plus one; 0 until the first call chooses.
// Every thread that finds 0 chooses alike, so a relaxed store is enough.
std::atomic<unsigned char> chosen_row{0};

// The WebAssembly module has no environment to read: its host gives it
// none, and its paths are fixed when it is built.
unsigned char choose_row()
{
#if !defined(__wasm__)
    const char *name = std::getenv(cpu_variable); // NOLINT(concurrency-mt-unsafe): read, never set
    if (name != nullptr) {
        if (const CpuPaths *named = cpu_paths_named(name)) {
            return static_cast<unsigned char>(named - table);
        }
    }
#endif
    return widest_row();
}

} // namespace

std::span<const CpuPaths> cpu_path_table()
{
    return table;
}

const CpuPaths *cpu_paths_named(const char *name)
{
    for (const CpuPaths &row : table) {
        if (std::strcmp(row.name, name) == 0) {
            return row.cpu_has() ? &row : nullptr;
        }
    }
    return nullptr;
}

InstructionSet widest_instruction_set()
{
    return table[widest_row()].set;
}

const CpuPaths &cpu_paths_for(InstructionSet set)
{
    const CpuPaths *const row =
        std::find_if(std::begin(table), std::end(table), [set](const CpuPaths &r) { return r.set == set; });
    return row != std::end(table) && row->cpu_has() ? *row : table[widest_row()];
}

const CpuPaths &cpu_paths()
{
    unsigned char row = chosen_row.load(std::memory_order_relaxed);
    if (row == 0) {
        row = static_cast<unsigned char>(choose_row() + 1);
        chosen_row.store(row, std::memory_order_relaxed);
    }
    return table[row - 1];
}

} // namespace primepairs_detail
