# Debian's s390x, cross-compiled with g++-s390x-linux-gnu and run under qemu-s390x.
set(triplet s390x-linux-gnu)
set(multiarch s390x-linux-gnu)
set(processor s390x)
set(qemu qemu-s390x)
include("${CMAKE_CURRENT_LIST_DIR}/debian.cmake")
