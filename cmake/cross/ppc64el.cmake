# Debian's ppc64el, cross-compiled with g++-powerpc64le-linux-gnu and run under qemu-ppc64le.
set(triplet powerpc64le-linux-gnu)
set(multiarch powerpc64le-linux-gnu)
set(processor ppc64le)
set(qemu qemu-ppc64le)
include("${CMAKE_CURRENT_LIST_DIR}/debian.cmake")
