#include "seed_search.h"

namespace primepairs_detail {

bool search_run_avx2(const SearchLine &line, std::uint32_t first, std::uint32_t last, const Found &found)
{
    return search_run_plain(line, first, last, found);
}

bool search_run_avx512(const SearchLine &line, std::uint32_t first, std::uint32_t last, const Found &found)
{
    return search_run_plain(line, first, last, found);
}

} // namespace primepairs_detail
