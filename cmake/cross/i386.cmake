# Debian's i386, cross-compiled with g++-i686-linux-gnu and run under qemu-i386.
set(triplet i686-linux-gnu)
set(multiarch i386-linux-gnu)
set(processor i686)
set(qemu qemu-i386)
# The cross compiler's C library (2.36-8cross1 in Debian 12) spins for good
# under qemu-i386 in pthread_create, walking its list of cached stacks; the
# same program runs with the amd64 system's own 32-bit one (libc6-i386,
# with lib32stdc++6 and lib32gcc-s1), whose loader is /lib/ld-linux.so.2:
# the programs are run with that, so that the threads run here too.
set(qemu_root /)
include("${CMAKE_CURRENT_LIST_DIR}/debian.cmake")
