# Debian's i386, cross-compiled with g++-i686-linux-gnu and run under qemu-i386.
set(triplet i686-linux-gnu)
set(multiarch i386-linux-gnu)
set(processor i686)
set(qemu qemu-i386)
include("${CMAKE_CURRENT_LIST_DIR}/debian.cmake")
