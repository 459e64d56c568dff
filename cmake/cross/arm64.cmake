# Debian's arm64, cross-compiled with g++-aarch64-linux-gnu and run under qemu-aarch64.
set(triplet aarch64-linux-gnu)
set(multiarch aarch64-linux-gnu)
set(processor aarch64)
set(qemu qemu-aarch64)
include("${CMAKE_CURRENT_LIST_DIR}/debian.cmake")
