#!/usr/bin/env bash
# Installs the library into a scratch prefix and builds a C program against
# it as callers would: a C-only CMake project with find_package, plain cc
# with the flags pkg-config gives (the shared library), and plain cc with
# the static library; then once more from the source tree, taken in with
# add_subdirectory.  All must run, the shared ones by the library's SONAME.
#   library.sh BUILD_DIR
set -euo pipefail
build=$(realpath "${1:?usage: library.sh BUILD_DIR}")
source_dir=$(realpath "$(dirname "$0")/..")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null

cmake -S "$source_dir/tests/consumer" -B "$scratch/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$scratch/cmake" >/dev/null
needs_shared() {
    readelf -d "$1" | grep -q 'NEEDED.*\[libprimepairs\.so\.1\]' ||
        { echo "library: $1 does not load libprimepairs.so.1" >&2; exit 1; }
}
needs_shared "$scratch/cmake/consumer"
out=$("$scratch/cmake/consumer")
echo "find_package: $out"

pc_dir=$(dirname "$(find "$prefix" -name primepairs.pc)")
flags=$(PKG_CONFIG_PATH=$pc_dir pkg-config --cflags --libs primepairs)
# Plain paths, which pkg-config can tell for system folders.
[[ $flags == "-I$prefix/include "* && $flags != *..* ]] ||
    { echo "library: pkg-config gives '$flags', not plain paths under $prefix" >&2; exit 1; }
cc -std=c99 -Wall -Werror -o "$scratch/consumer" "$source_dir/tests/consumer/main.c" $flags
needs_shared "$scratch/consumer"
out=$(LD_LIBRARY_PATH=$(dirname "$(find "$prefix" -name libprimepairs.so.1)") "$scratch/consumer")
echo "pkg-config ($flags): $out"
static_library=$(find "$prefix" -name libprimepairs.a)
cc -std=c99 -Wall -Werror -o "$scratch/static_consumer" "$source_dir/tests/consumer/main.c" \
    "-I$prefix/include" "$static_library"
out=$("$scratch/static_consumer")
echo "static library: $out"

mkdir -p "$scratch/sub"
touch "$scratch/private_header.c"
cat >"$scratch/sub/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(primepairs_subfolder_consumer LANGUAGES C)
add_subdirectory("$source_dir" primepairs)
add_executable(consumer "$source_dir/tests/consumer/main.c")
target_link_libraries(consumer PRIVATE primepairs::primepairs)
# The library's own headers are not for its callers: including one fails.
add_executable(private_header "$scratch/private_header.c")
target_link_libraries(private_header PRIVATE primepairs::primepairs)
CMAKE
cmake -S "$scratch/sub" -B "$scratch/sub/build" -G Ninja >/dev/null
cmake --build "$scratch/sub/build" --target consumer >/dev/null
out=$("$scratch/sub/build/consumer")
echo "add_subdirectory: $out"
printf '#include <primepairs/decode.h>\n#include <primepairs/random.h>\n#include <primepairs/seeds.h>\nint main(void) { return 0; }\n' \
    >"$scratch/private_header.c"
cmake --build "$scratch/sub/build" --target private_header >/dev/null
# As installed: the public headers only under primepairs/, the rest nowhere.
for header in transform.h decode.h random.h prime_table.h pair_lookup.h pair_vector.h refusal.h field.h cpu.h \
    draw_index.h generate.h decode_path.h load.h messages.h options.h output.h inputs.h platform.h quoting.h value_line.h \
    line_encoder.h seed_search.h cpu_paths.h pair_blocks.h when.h seed_window.h utc_dates.h kernels.h generator.h \
    stream_decoder.h program_start.h; do
    printf '#include "%s"\nint main(void) { return 0; }\n' "$header" >"$scratch/private_header.c"
    if cmake --build "$scratch/sub/build" --target private_header >/dev/null 2>&1; then
        echo "library: a caller could include the private header $header" >&2
        exit 1
    fi
done
echo "add_subdirectory: the library's private headers stay out of reach"
