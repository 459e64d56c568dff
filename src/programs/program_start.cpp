#include "program_start.h"

#include "cpu_paths.h"
#include "messages.h"
#include "options.h"
#include "platform.h"

#include <cstdlib>
#include <string>

namespace {

// A larger pipe to the reader, where standard output is one: fewer
// switches between the two.
constexpr int pipe_size = 1024 * 1024;

} // namespace

int check_cpu_variable()
{
    using primepairs_detail::cpu_variable;
    const char *name = std::getenv(cpu_variable); // NOLINT(concurrency-mt-unsafe): before any thread starts
    if (name == nullptr || *name == '\0' || primepairs_detail::cpu_paths_named(name) != nullptr) {
        return -1;
    }
    std::string what = std::string(cpu_variable) + "=" + name;
    std::string why = "not a CPU path this machine has (";
    const char *between = "";
    for (const primepairs_detail::CpuPaths &row : primepairs_detail::cpu_path_table()) {
        if (row.cpu_has()) {
            why += between;
            why += row.name;
            between = ", ";
        }
    }
    why += ")";
    say({what.c_str(), ": ", why.c_str()});
    return usage_error;
}

int start_stream_program(const char *name, int &argc, char **&argv)
{
    set_program_name(name);
    reserve_standard_descriptors();
    set_binary_stdio();
    grow_pipe(1, pipe_size);
    if (!utf8_arguments(argc, argv)) {
        return fail("out of memory");
    }
    return check_cpu_variable();
}
