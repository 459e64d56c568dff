// The generator's batches the plain way: the reference, and the path of
// CPUs other than x86-64.
#include "generate.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace primepairs_detail {

void next_batch_plain(std::uint32_t *w)
{
    std::memcpy(w, w + generator_batch, generator_lag * sizeof *w);
    generate_from(w, generator_lag);
}

} // namespace primepairs_detail
