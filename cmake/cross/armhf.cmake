# Debian's armhf, cross-compiled with g++-arm-linux-gnueabihf and run under qemu-arm.
set(triplet arm-linux-gnueabihf)
set(multiarch arm-linux-gnueabihf)
set(processor armv7l)
set(qemu qemu-arm)
include("${CMAKE_CURRENT_LIST_DIR}/debian.cmake")
